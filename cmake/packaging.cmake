# Packaging with CPack: on Debian-like systems three Debian packages, the programs
# (crossings-and-brackets: the four programs, compare-brackets, draw-crossing, their
# compressed manual pages, README.md), the shared library (libcab1: libcab.so.1, by
# Debian's naming after its SONAME) and the files to build with the library
# (crossings-and-brackets-dev: libcab.a, the libcab.so link, the headers, CMake package
# and pkg-config files), with CAB_PYTHON a fourth, the Python module
# (python3-crossings-and-brackets), each with its Debian changelog, and one .tar.gz holding
# everything that `cmake --install` puts in place. Every time stamp in them is the time
# of the source's last commit (SOURCE_DATE_EPOCH, which a caller may set instead), so
# that two package runs of one commit give the same bytes. Include at the end of the
# top-level CMakeLists.txt; in a parent project it does nothing. `cpack` (or the package
# preset) writes the packages to packages/ in the build folder. Limits: the .deb's
# dependencies come from dpkg-shlibdeps (Debian package dpkg-dev), so the .deb builds on
# Debian-like systems only; no copyright file, as the licence is not chosen yet. Cost:
# one install into a staging folder per generator and component.
if(NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()

# Windows gets a ZIP, with the manual pages as text; a cross build for another Linux
# machine a .tar.gz only, as dpkg-shlibdeps reads the dependencies of this machine's
# binaries alone.
if(WIN32)
  set(CPACK_GENERATOR ZIP)
elseif(CMAKE_CROSSCOMPILING)
  set(CPACK_GENERATOR TGZ)
else()
  set(CPACK_GENERATOR DEB TGZ)
endif()
set(CPACK_PACKAGE_NAME crossings-and-brackets)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Crossings and Brackets team")
set(CAB_PACKAGE_MAINTAINER "Crossings and Brackets team <crossings-and-brackets@example.org>"
    CACHE STRING "The packages' maintainer, NAME <ADDRESS>")
set(CPACK_PACKAGE_CONTACT "${CAB_PACKAGE_MAINTAINER}")
# The Debian packages' synopsis, before each component's own description.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "nearest line crossings and bracket completion")
set(CPACK_PACKAGE_DESCRIPTION
    "Four console programs. nearest_crossing prints, for each query line,
the distance to the nearest crossing of two lines of a line set.
brackets_brute, brackets_dp and brackets_greedy complete a bracket
pattern with wildcards: by the most matched pairs, by a table over prefix
length and depth, and by two-pass stack matching. Each reads one problem
from standard input and writes its answer to standard output.
compare-brackets runs the three bracket programs side by side.")
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/packages")
set(CPACK_PACKAGE_FILE_NAME
    "${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_STRIP_FILES ON)

# Debian: name_version-release_architecture.deb, one per component, the dependencies
# from the binaries. The archives hold every component in one. With CAB_PYTHON, a fourth
# package, python3-crossings-and-brackets, holds the Python module.
set(CPACK_COMPONENTS_ALL programs runtime dev)
set(cab_package_components programs runtime dev)
if(CAB_PYTHON)
  list(APPEND CPACK_COMPONENTS_ALL python)
  list(APPEND cab_package_components python)
endif()
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The shared library's package gets a shlibs file (packages built against it depend on
# libcab1 of this version or later) and the ldconfig trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(cab_runtime_package libcab${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME ${CPACK_PACKAGE_NAME})
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION math)
# compare-brackets --svg and draw-crossing are Python 3 scripts; draw-crossing draws
# with matplotlib.
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_RECOMMENDS python3)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SUGGESTS python3-matplotlib)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${cab_runtime_package})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${CPACK_PACKAGE_NAME}-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
    "${cab_runtime_package} (= ${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "libcab, the library behind the crossings-and-brackets programs:
the nearest crossing of two lines of a line set to a query line, three
bracket pattern completers, and their input formats, with no I/O of its
own. This package holds the shared library, libcab.so.${PROJECT_VERSION_MAJOR}.")
set(CPACK_DEBIAN_DEV_DESCRIPTION "libcab, the library behind the crossings-and-brackets programs:
the nearest crossing of two lines of a line set to a query line, three
bracket pattern completers, and their input formats, with no I/O of its
own. This package holds what building with it needs: the static library,
the link to the shared one in ${cab_runtime_package}, the headers, and the
CMake package and pkg-config files.")
# With the ldconfig trigger that Debian asks for, not CPack's ldconfig scripts.
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/deb_ldconfig.cmake")
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-${CPACK_PACKAGE_NAME})
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
if(CAB_PYTHON)
  # The interpreter the extension was built for, and the NumPy it hands arrays to.
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}), python3 (<< ${Python3_VERSION_MAJOR}.${cab_python_next_minor}), python3-numpy")
endif()
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "the crossings-and-brackets library from Python: import cab
The nearest crossing of two lines of a line set to each query line, on
NumPy arrays and on every core without the GIL, and the three bracket
pattern completers on bytes, lists of them or one buffer: the same answers
and completions as the programs, byte for byte, without a process per
problem.")

# Reproducible packages: cpack reads this file when it runs, so the time is that of the
# commit being packaged, not of the configure run.
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_BINARY_DIR}/cab-cpack-options.cmake")
file(CONFIGURE OUTPUT "${CPACK_PROJECT_CONFIG_FILE}" @ONLY CONTENT [=[
# Written by cmake/packaging.cmake: the packages' time stamps from the source's last
# commit, unless SOURCE_DATE_EPOCH is set; without git, the time of the project's
# CHANGELOG.md.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "@PROJECT_SOURCE_DIR@" log -1 --format=%ct
                  OUTPUT_VARIABLE cab_epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                  RESULT_VARIABLE cab_status)
  if(NOT cab_status EQUAL 0 OR NOT cab_epoch MATCHES "^[0-9]+$")
    file(TIMESTAMP "@PROJECT_SOURCE_DIR@/CHANGELOG.md" cab_epoch "%s" UTC)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${cab_epoch}")
endif()
]=])

# Each Debian package's changelog, from cmake/changelog.Debian.in, compressed as Debian
# asks (gzip -9n: the same bytes on every build).
if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
  find_program(GZIP gzip REQUIRED)
  foreach(component IN LISTS cab_package_components)
    set(package ${CPACK_PACKAGE_NAME})
    if(component STREQUAL "dev")
      set(package ${CPACK_PACKAGE_NAME}-dev)
    elseif(component STREQUAL "runtime")
      set(package ${cab_runtime_package})
    elseif(component STREQUAL "python")
      set(package python3-${CPACK_PACKAGE_NAME})
    endif()
    set(changelog "${PROJECT_BINARY_DIR}/debian/${package}/changelog.Debian")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/changelog.Debian.in" "${changelog}" @ONLY)
    add_custom_command(OUTPUT "${changelog}.gz"
      COMMAND "${GZIP}" -9n -c "${changelog}" > "${changelog}.gz"
      DEPENDS "${changelog}" VERBATIM)
    add_custom_target(changelog_${component} ALL DEPENDS "${changelog}.gz")
    install(FILES "${changelog}.gz" DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}"
            COMPONENT ${component})
  endforeach()
endif()

# A source package, should anyone make one, leaves out builds and version control.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/\\\\.cache/")

include(CPack)

# The test: tests/package_test.sh makes the packages of this build with cpack in a
# scratch folder of its own and checks them (skipped without dpkg-deb).
if(CAB_TESTS)
  find_program(DPKG_DEB dpkg-deb)
  find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(DPKG_DEB AND DPKG_SHLIBDEPS)
    add_test(NAME package.contents
             COMMAND sh "${PROJECT_SOURCE_DIR}/tests/package_test.sh" "${CMAKE_CPACK_COMMAND}"
                     "${PROJECT_BINARY_DIR}/CPackConfig.cmake" "${PROJECT_VERSION}")
    set_tests_properties(package.contents PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
  else()
    message(STATUS "dpkg-deb or dpkg-shlibdeps not found: the package tests are left out "
                   "(Debian: apt-get install dpkg-dev)")
  endif()
endif()
