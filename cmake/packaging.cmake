# Packaging with CPack: one Debian package and one .tar.gz holding everything that
# `cmake --install` puts in place (the four programs, their manual pages, the static
# library with its headers and CMake package files). Include at the end of the top-level
# CMakeLists.txt; in a parent project it does nothing. `cpack` (or the package preset)
# writes the packages to packages/ in the build folder. Limits: the .deb's dependencies
# come from dpkg-shlibdeps (Debian package dpkg-dev), so the .deb builds on Debian-like
# systems only. Cost: one install into a staging folder per generator.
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
set(CPACK_PACKAGE_CONTACT "Crossings and Brackets team <team@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "nearest line crossings and bracket completion, four console programs")
set(CPACK_PACKAGE_DESCRIPTION
    "nearest_crossing prints, for each query line, the distance to the
nearest crossing of two lines of a line set. brackets_brute, brackets_dp
and brackets_greedy complete a bracket pattern with wildcards: by the most
matched pairs, by a table over prefix length and depth, and by two-pass
stack matching. Each reads one problem from standard input and writes its
answer to standard output. Also holds libcab, the static library behind
the programs, with its headers and CMake package files.")
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/packages")
set(CPACK_PACKAGE_FILE_NAME
    "${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_STRIP_FILES ON)

# Debian: name_version-release_architecture.deb, the dependencies from the binaries.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

# A source package, should anyone make one, leaves out builds and version control.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/\\\\.cache/")

include(CPack)

# The tests: cpack makes both packages from this build into a scratch folder, then
# tests/package_test.sh checks them (skipped without dpkg-deb).
if(CAB_TESTS)
  find_program(DPKG_DEB dpkg-deb)
  find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(DPKG_DEB AND DPKG_SHLIBDEPS)
    set(package_test_dir "${PROJECT_BINARY_DIR}/package_test")
    add_test(NAME package.make
             COMMAND "${CMAKE_CPACK_COMMAND}" --config "${PROJECT_BINARY_DIR}/CPackConfig.cmake"
                     -B "${package_test_dir}")
    set_tests_properties(package.make PROPERTIES FIXTURES_SETUP packages)
    add_test(NAME package.contents
             COMMAND sh "${PROJECT_SOURCE_DIR}/tests/package_test.sh" "${package_test_dir}"
                     "${PROJECT_VERSION}")
    set_tests_properties(package.contents PROPERTIES FIXTURES_REQUIRED packages
                                                     SKIP_RETURN_CODE 77)
  else()
    message(STATUS "dpkg-deb or dpkg-shlibdeps not found: the package tests are left out "
                   "(Debian: apt-get install dpkg-dev)")
  endif()
endif()
