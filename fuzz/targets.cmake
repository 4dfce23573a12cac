# The fuzz targets: each has a harness fuzz/TARGET_fuzz.cpp and a corpus fuzz/corpus/TARGET/.
set(cab_fuzz_targets brackets_brute brackets_dp brackets_greedy nearest_crossing token records fixed radix)
# The portable extended type against long double: only where long double is the x87
# type, and only once its harness is in the tree.
if(EXISTS ${PROJECT_SOURCE_DIR}/fuzz/extended_fuzz.cpp
   AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86|X86)$")
  list(APPEND cab_fuzz_targets extended)
endif()

# A replay driver: TARGET's harness linked with fuzz/replay.cpp instead of libFuzzer and
# with the library LIB, as the executable EXE, and the test TEST that runs it on every
# file of the target's corpus.
function(cab_fuzz_replay exe target lib test)
  add_executable(${exe} ${PROJECT_SOURCE_DIR}/fuzz/${target}_fuzz.cpp ${PROJECT_SOURCE_DIR}/fuzz/replay.cpp)
  cab_options(${exe})
  target_link_libraries(${exe} PRIVATE ${lib})
  target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz ${PROJECT_SOURCE_DIR}/tests/plain
                                            ${PROJECT_SOURCE_DIR})
  # The references repeat the library's x87 evaluation step by step.
  target_compile_options(${exe} PRIVATE -ffp-contract=off -fno-fast-math)
  add_test(NAME ${test} COMMAND ${exe} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${target})
  set_tests_properties(${test} PROPERTIES TIMEOUT 600)
endfunction()
