# The library's own quick tests built for the target of a cross build (CAB_CROSS_TESTS),
# to run there or under its emulator: the extended type against the target's hardware
# and on its own, the fixed-point printing, and every fuzz corpus replayed through its
# harness, which checks the library against the plain versions in process (the crossing
# search also with the extended type forced to its emulation). They use no child
# processes, so they build for Windows too. GoogleTest is built from its sources
# (Debian's libgtest-dev ships them in /usr/src/googletest) with the target's compiler.
#
# Each is a test of this inner build, started through CMAKE_CROSSCOMPILING_EMULATOR; the
# outer build's test cross.library runs them all with ctest.
enable_testing()
set(CAB_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources, for the cross-built tests")
if(NOT EXISTS ${CAB_GTEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "The cross-built tests need GoogleTest's sources in CAB_GTEST_SOURCE "
                      "(Debian: apt-get install libgtest-dev)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${CAB_GTEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

set(cab_cross_tests "")
set(cab_cross_gtests fixed wide x87_precision extended_choice)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86|X86)$")
  list(APPEND cab_cross_gtests extended)  # against the x87 hardware
endif()
foreach(name IN LISTS cab_cross_gtests)
  add_executable(${name}_test ${PROJECT_SOURCE_DIR}/tests/${name}_test.cpp)
  cab_options(${name}_test)
  target_link_libraries(${name}_test PRIVATE cab gtest gtest_main)
  target_include_directories(${name}_test PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tests/plain ${PROJECT_SOURCE_DIR})
  target_compile_options(${name}_test PRIVATE -ffp-contract=off -fno-fast-math)
  list(APPEND cab_cross_tests ${name}_test)
  add_test(NAME ${name}_test COMMAND ${name}_test)
endforeach()

# On Linux targets also the in-process tests of the test programs that run the programs
# too: the token and number readers, the radix sort, the greedy completer's word pairing,
# the dp rows, the brute force's known answers and the line reader on two threads, each
# program with a filter that leaves out its tests of the programs (which the outer build
# runs under the emulator). Their timing has no bearing: nothing in them is timed.
if(NOT WIN32)
  set(cab_cross_filtered
    "records:parse_ints.*:int_reader.*:read_lines.*:read_lines_threads.*-*.program_*"
    "radix:*"
    "library:read_problem.reads_*:message.*"
    "brackets_greedy:brackets_greedy_words.*:brackets_greedy_token.*:brackets_greedy_differential.*:brackets_greedy_limits.library_*"
    "brackets_dp:brackets_dp_rows.*:brackets_dp_routines.*:brackets_dp_naive.*"
    "brackets_brute:brackets_brute_known.*:brackets_brute_exhaustive.*"
    "nearest_crossing:nearest_crossing_differential.*thread*:nearest_crossing_differential.*split*:nearest_crossing_differential.first_difference_*-*.one_query_split_over_two_threads")
  foreach(entry IN LISTS cab_cross_filtered)
    string(FIND "${entry}" ":" colon)
    string(SUBSTRING "${entry}" 0 ${colon} name)
    math(EXPR colon "${colon} + 1")
    string(SUBSTRING "${entry}" ${colon} -1 filter)
    add_executable(${name}_test ${PROJECT_SOURCE_DIR}/tests/${name}_test.cpp)
    cab_options(${name}_test)
    target_link_libraries(${name}_test PRIVATE cab gtest gtest_main)
    target_include_directories(${name}_test PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tests/plain ${PROJECT_SOURCE_DIR})
    target_compile_options(${name}_test PRIVATE -ffp-contract=off -fno-fast-math)
    # The programs' paths are never used by the tests that run here; their seeded
    # campaigns run a share of their instances, as under the emulator.
    target_compile_definitions(${name}_test PRIVATE NEAREST_CROSSING="" BRACKETS_BRUTE="" BRACKETS_DP=""
                                                    BRACKETS_GREEDY="" CAB_VERSION="${PROJECT_VERSION}"
                                                    CAB_EMULATED_TESTS)
    list(APPEND cab_cross_tests ${name}_test)
    add_test(NAME ${name}_test COMMAND ${name}_test --gtest_filter=${filter})
  endforeach()
endif()

# The library once more with the extended type forced to its emulation, for the search's
# replay: on 32-bit targets that is also the path of the 128-bit integers in two halves.
get_target_property(cab_sources cab SOURCES)
add_library(cab_emulated STATIC ${cab_sources})
cab_options(cab_emulated)
get_target_property(cab_includes cab INCLUDE_DIRECTORIES)
target_include_directories(cab_emulated PUBLIC ${cab_includes})
target_compile_options(cab_emulated PRIVATE -ffp-contract=off -fno-fast-math)
target_compile_definitions(cab_emulated PRIVATE CAB_PORTABLE_EXTENDED)
target_link_libraries(cab_emulated PUBLIC Threads::Threads)

include(${PROJECT_SOURCE_DIR}/fuzz/targets.cmake)
foreach(target IN LISTS cab_fuzz_targets)
  cab_fuzz_replay(${target}_replay ${target} cab ${target}_replay)
  list(APPEND cab_cross_tests ${target}_replay)
endforeach()
cab_fuzz_replay(nearest_crossing_emulated_replay nearest_crossing cab_emulated nearest_crossing_emulated_replay)
list(APPEND cab_cross_tests nearest_crossing_emulated_replay)
# Under an emulator the replays take longer than on this machine.
set_tests_properties(${cab_cross_tests} PROPERTIES TIMEOUT 900)
add_custom_target(cross_tests DEPENDS ${cab_cross_tests})
