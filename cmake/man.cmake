# Manual pages: installs docs/man/*.1 of the four programs and the tools into
# section 1, compressed, and, with the tests on, adds one test per page that renders it
# with groff and fails on any warning.
# Include after GNUInstallDirs (for CMAKE_INSTALL_MANDIR) and after the tests switch is
# set (CAB_TESTS). Without groff the tests are left out
# with a message. Cost: one groff run per page and test.
set(man_pages nearest_crossing brackets_brute brackets_dp brackets_greedy)
set(man_tools compare-brackets draw-crossing)  # POSIX shell and Python: not on Windows
list(TRANSFORM man_pages PREPEND "${PROJECT_SOURCE_DIR}/docs/man/" OUTPUT_VARIABLE man_files)
list(TRANSFORM man_files APPEND ".1")
# Windows has no man: there the pages go out as plain text (groff -Tascii, backspaced
# emphasis removed) beside README.md.
if(WIN32)
  find_program(GROFF groff REQUIRED)
  set(man_texts "")
  foreach(page IN LISTS man_pages)
    set(text "${PROJECT_BINARY_DIR}/man/${page}.txt")
    add_custom_command(OUTPUT "${text}"
      COMMAND "${CMAKE_COMMAND}" -D "GROFF=${GROFF}" -D "PAGE=${PROJECT_SOURCE_DIR}/docs/man/${page}.1"
              -D "OUT=${text}" -P "${PROJECT_SOURCE_DIR}/cmake/man_text.cmake"
      DEPENDS "${PROJECT_SOURCE_DIR}/docs/man/${page}.1" "${PROJECT_SOURCE_DIR}/cmake/man_text.cmake")
    list(APPEND man_texts "${text}")
  endforeach()
  add_custom_target(man_texts ALL DEPENDS ${man_texts})
  install(FILES ${man_texts} "${PROJECT_SOURCE_DIR}/README.md" DESTINATION doc COMPONENT programs)
else()
  # Installed compressed, as Debian policy asks (gzip -9n: no name or time stamp, so the
  # same bytes on every build), with the pages of the tools beside them.
  find_program(GZIP gzip)
  set(man_installed "")
  foreach(page IN LISTS man_pages man_tools)
    set(source "${PROJECT_SOURCE_DIR}/docs/man/${page}.1")
    if(GZIP)
      set(packed "${PROJECT_BINARY_DIR}/man/${page}.1.gz")
      add_custom_command(OUTPUT "${packed}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${PROJECT_BINARY_DIR}/man"
        COMMAND "${GZIP}" -9n -c "${source}" > "${packed}"
        DEPENDS "${source}" VERBATIM)
      list(APPEND man_installed "${packed}")
    else()
      list(APPEND man_installed "${source}")
    endif()
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${man_installed})
  install(FILES ${man_installed} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT programs)
endif()

if(CAB_TESTS)
  find_program(GROFF groff)
  if(GROFF)
    foreach(page IN LISTS man_pages man_tools)
      add_test(NAME man_${page}
               COMMAND "${CMAKE_COMMAND}" -D "GROFF=${GROFF}"
                       -D "PAGE=${PROJECT_SOURCE_DIR}/docs/man/${page}.1"
                       -P "${PROJECT_SOURCE_DIR}/cmake/render_man.cmake")
    endforeach()
  else()
    message(STATUS "groff not found: the manual page tests are left out "
                   "(Debian: apt-get install groff)")
  endif()
endif()
