# Installs the build into a scratch prefix, builds examples/library against the
# installed package, with CMake and with pkg-config, and runs library_example; the
# headers of the library's internals are not installed. Run with cmake -P and
# -D BUILD=<build dir> -D SOURCE=<source dir> -D SCRATCH=<scratch dir> -D GENERATOR=<generator>,
# and the build's own -D CXX_FLAGS and -D LINK_FLAGS. Works in a folder of its own under
# SCRATCH, so that two runs at once do not meet, and removes it once all has held.
string(RANDOM LENGTH 12 ALPHABET abcdefghijklmnopqrstuvwxyz0123456789 run)
set(SCRATCH "${SCRATCH}/${run}")
file(MAKE_DIRECTORY "${SCRATCH}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${SCRATCH}/prefix"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(status)
  message(FATAL_ERROR "install failed: ${status}")
endif()
foreach(file bin/nearest_crossing bin/brackets_brute bin/brackets_dp bin/brackets_greedy
             include/cab/nearest_crossing.hpp include/cab/status.hpp)
  if(NOT EXISTS "${SCRATCH}/prefix/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
foreach(file include/cab/dp_rows.hpp include/cab/greedy_plan.hpp include/cab/extended.hpp include/cab/two_way.hpp
             include/cab/cli.hpp)
  if(EXISTS "${SCRATCH}/prefix/${file}")
    message(FATAL_ERROR "installed, though internal: ${file}")
  endif()
endforeach()
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}/examples/library" -B "${SCRATCH}/build"
                        -G "${GENERATOR}" "-DCMAKE_PREFIX_PATH=${SCRATCH}/prefix" -DCMAKE_BUILD_TYPE=Release
                        # A sanitizer build's library needs the consumer built the same way.
                        "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(status)
  message(FATAL_ERROR "configuring the example failed:\n${out}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${SCRATCH}/build"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(status)
  message(FATAL_ERROR "building the example failed:\n${out}")
endif()
execute_process(COMMAND "${SCRATCH}/build/library_example" RESULT_VARIABLE status OUTPUT_VARIABLE out)
set(want "pattern ((?): brute (()) (2 pairs), dp (()) (2), greedy ((() (1)\ndistance from x + y = 2 to the nearest crossing: 1.41421356237309514547\n")
if(status OR NOT out STREQUAL want)
  message(FATAL_ERROR "library_example: status ${status}, printed:\n${out}\nwanted:\n${want}")
endif()

# pkg-config, from the installed cab.pc, whose prefix follows where it lies.
find_program(PKG_CONFIG pkg-config)
find_program(CXX NAMES c++ g++)
if(PKG_CONFIG AND CXX AND NOT CXX_FLAGS MATCHES "sanitize")
  set(ENV{PKG_CONFIG_PATH} "${SCRATCH}/prefix/${LIBDIR}/pkgconfig")
  execute_process(COMMAND "${PKG_CONFIG}" --cflags --libs cab OUTPUT_VARIABLE flags RESULT_VARIABLE status
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(status)
    message(FATAL_ERROR "pkg-config does not find cab")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  execute_process(COMMAND "${CXX}" -std=c++17 "${SOURCE}/examples/library/library_example.cpp" ${flags}
                          -o "${SCRATCH}/pkg_config_example"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(status)
    message(FATAL_ERROR "building the example with pkg-config's flags (${flags}) failed:\n${out}")
  endif()
  execute_process(COMMAND "${SCRATCH}/pkg_config_example" RESULT_VARIABLE status OUTPUT_VARIABLE out)
  if(status OR NOT out STREQUAL want)
    message(FATAL_ERROR "pkg_config_example: status ${status}, printed:\n${out}")
  endif()
endif()

# The library keeps no state of its own: no writable data symbols (nm types b, B, d, D).
find_program(NM NAMES nm)
if(NM)
  execute_process(COMMAND "${NM}" --defined-only "${SCRATCH}/prefix/${LIBDIR}/libcab.a" OUTPUT_VARIABLE symbols
                  RESULT_VARIABLE status)
  string(REGEX MATCHALL "\n[0-9a-f]* [bBdD] [^\n]*" writable "\n${symbols}")
  if(status OR writable)
    message(FATAL_ERROR "libcab.a holds writable data:${writable}")
  endif()
endif()

file(REMOVE_RECURSE "${SCRATCH}")
