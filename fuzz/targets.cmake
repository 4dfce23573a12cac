# The fuzz targets: each has a harness fuzz/TARGET_fuzz.cpp and a corpus fuzz/corpus/TARGET/.
set(cab_fuzz_targets brackets_brute brackets_dp brackets_greedy nearest_crossing token records fixed)
# The portable extended type against long double: only where long double is the x87
# type, and only once its harness is in the tree.
if(EXISTS ${PROJECT_SOURCE_DIR}/fuzz/extended_fuzz.cpp
   AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86|X86)$")
  list(APPEND cab_fuzz_targets extended)
endif()
