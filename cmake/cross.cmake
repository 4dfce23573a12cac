# Which programs the end-to-end tests run, and how they start them.
#
# By default the tests run this build's programs. With CAB_CROSS_TOOLCHAIN set to a CMake
# toolchain file (cmake/aarch64-linux-gnu.cmake, say), the four programs are built a
# second time with it, by a configure of this source tree in BINARY_DIR/cross without
# tests, and the tests run those instead, each started through CAB_PROGRAM_LAUNCHER (an
# emulator command such as `qemu-aarch64;-L;/usr/aarch64-linux-gnu`). The test programs,
# the library they call in process and the plain references stay host builds, so the
# bytes the other machine prints are checked against what this one computes.
#
# Include after `programs` is set. Sets cab_program_<name> (the path a test runs),
# cab_program_deps (the targets the tests wait for) and cab_program_launcher (the
# launcher's words as C string literals, for tests/process.hpp; empty without one).
set(CAB_CROSS_TOOLCHAIN "" CACHE FILEPATH
    "Toolchain file to build the programs that the end-to-end tests run (empty: this build's)")
set(CAB_PROGRAM_LAUNCHER "" CACHE STRING
    "Command (a list) the end-to-end tests put before each program, e.g. an emulator")
set(CAB_PROGRAM_SUFFIX "" CACHE STRING "The programs' file name suffix on the cross target")
option(CAB_CROSS_LIBRARY_TESTS "Also build the library's quick tests for the cross target and run them" OFF)
option(CAB_CROSS_PACKAGE "Also make the cross target's packages, in BINARY_DIR/cross/packages" OFF)
option(CAB_CROSS_TESTS "Set in the inner cross build: build the library's quick tests for the target" OFF)

if(CAB_CROSS_TOOLCHAIN)
  include(ExternalProject)
  set(cab_cross_dir ${PROJECT_BINARY_DIR}/cross)
  set(cab_cross_outputs "")
  foreach(prog IN LISTS programs)
    set(cab_program_${prog} ${cab_cross_dir}/${prog}${CAB_PROGRAM_SUFFIX})
    list(APPEND cab_cross_outputs ${cab_cross_dir}/${prog}${CAB_PROGRAM_SUFFIX})
  endforeach()
  set(cab_cross_targets ${programs})
  if(CAB_CROSS_LIBRARY_TESTS)
    list(APPEND cab_cross_targets cross_tests)
  endif()
  # Always handed to the inner build, which knows whether anything changed.
  ExternalProject_Add(cab_cross
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${cab_cross_dir}
    CMAKE_ARGS -D CMAKE_TOOLCHAIN_FILE=${CAB_CROSS_TOOLCHAIN}
               -D CMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
               -D CAB_TESTS=OFF
               -D CAB_CROSS_TESTS=${CAB_CROSS_LIBRARY_TESTS}
    CMAKE_CACHE_ARGS -DCMAKE_CROSSCOMPILING_EMULATOR:STRING=${CAB_PROGRAM_LAUNCHER}
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${cab_cross_dir} --target ${cab_cross_targets}
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${cab_cross_outputs}
    INSTALL_COMMAND "")
  if(CAB_CROSS_PACKAGE)
    ExternalProject_Add_Step(cab_cross package
      COMMAND ${CMAKE_COMMAND} --build ${cab_cross_dir}
      COMMAND ${CMAKE_CPACK_COMMAND} --config ${cab_cross_dir}/CPackConfig.cmake -B ${cab_cross_dir}/packages
      DEPENDEES build
      ALWAYS ON
      COMMENT "Packages of the cross-built programs")
  endif()
  set(cab_program_deps cab_cross)
else()
  foreach(prog IN LISTS programs)
    set(cab_program_${prog} $<TARGET_FILE:${prog}>)
  endforeach()
  set(cab_program_deps ${programs})
endif()

set(cab_program_launcher "")
foreach(word IN LISTS CAB_PROGRAM_LAUNCHER)
  string(APPEND cab_program_launcher "\"${word}\",")
endforeach()
