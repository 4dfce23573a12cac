# Installs the build into a scratch prefix, builds examples/library against the
# installed package, with CMake and with pkg-config, and runs library_example; the
# headers of the library's internals are not installed. Run with cmake -P and
# -D BUILD=<build dir> -D SOURCE=<source dir> -D SCRATCH=<scratch dir> -D GENERATOR=<generator>,
# and the build's own -D CXX_FLAGS and -D LINK_FLAGS. Works in a folder of its own under
# SCRATCH, so that two runs at once do not meet, and removes it once all has held.
cmake_policy(VERSION 3.25)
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
foreach(file include/cab/dp_rows.hpp include/cab/greedy_plan.hpp include/cab/extended.hpp include/cab/threads.hpp
             include/cab/team.hpp
             include/cab/cli.hpp)
  if(EXISTS "${SCRATCH}/prefix/${file}")
    message(FATAL_ERROR "installed, though internal: ${file}")
  endif()
endforeach()
set(want "pattern ((?): brute (()) (2 pairs), dp (()) (2), greedy ((() (1)\ndistance from x + y = 2 to the nearest crossing: 1.41421356237309514547\n1.41421356237309514547\n5.00000000000000000000\n")
# The example against the static library (cab::cab) and, where the build has one, the
# shared one (cab::cab_shared), which it must then load: objdump shows what it needs.
set(kinds static)
if(EXISTS "${SCRATCH}/prefix/${LIBDIR}/libcab.so")
  list(APPEND kinds shared)
endif()
find_program(OBJDUMP NAMES objdump)
foreach(kind IN LISTS kinds)
  set(shared OFF)
  if(kind STREQUAL "shared")
    set(shared ON)
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}/examples/library" -B "${SCRATCH}/build-${kind}"
                          -G "${GENERATOR}" "-DCMAKE_PREFIX_PATH=${SCRATCH}/prefix" -DCMAKE_BUILD_TYPE=Release
                          -DCAB_SHARED=${shared}
                          # A sanitizer build's library needs the consumer built the same way.
                          "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(status)
    message(FATAL_ERROR "configuring the example (${kind}) failed:\n${out}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${SCRATCH}/build-${kind}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(status)
    message(FATAL_ERROR "building the example (${kind}) failed:\n${out}")
  endif()
  execute_process(COMMAND "${SCRATCH}/build-${kind}/library_example" RESULT_VARIABLE status OUTPUT_VARIABLE out)
  if(status OR NOT out STREQUAL want)
    message(FATAL_ERROR "library_example (${kind}): status ${status}, printed:\n${out}\nwanted:\n${want}")
  endif()
  if(OBJDUMP)
    execute_process(COMMAND "${OBJDUMP}" -p "${SCRATCH}/build-${kind}/library_example" OUTPUT_VARIABLE dump)
    if(shared AND NOT dump MATCHES "NEEDED +libcab\\.so\\.1\n")
      message(FATAL_ERROR "library_example (shared) does not load libcab.so.1:\n${dump}")
    elseif(NOT shared AND dump MATCHES "libcab")
      message(FATAL_ERROR "library_example (static) loads libcab:\n${dump}")
    endif()
  endif()
endforeach()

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
  # -lcab links libcab.so where it is installed beside libcab.a, as on Debian.
  set(ENV{LD_LIBRARY_PATH} "${SCRATCH}/prefix/${LIBDIR}")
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
