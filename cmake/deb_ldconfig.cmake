# Run by cpack after it has made the packages (CPACK_POST_BUILD_SCRIPTS): CPack gives a
# Debian package with a shared library in /usr/lib postinst and postrm scripts that call
# ldconfig, where Debian asks for an ldconfig trigger instead. This remakes each such
# package with the trigger and without the two scripts, by dpkg-deb, keeping every other
# byte of its contents and, as SOURCE_DATE_EPOCH is set, its time stamps. Limits: only
# packages whose scripts CPack wrote (they hold nothing but the ldconfig call) are
# touched. Cost: one extraction and one dpkg-deb --build per such package.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(work "${deb}.ldconfig")
  file(REMOVE_RECURSE "${work}")
  execute_process(COMMAND dpkg-deb -R "${deb}" "${work}" RESULT_VARIABLE status)
  if(status)
    message(FATAL_ERROR "dpkg-deb -R ${deb} failed")
  endif()
  if(EXISTS "${work}/DEBIAN/postinst")
    file(READ "${work}/DEBIAN/postinst" postinst)
    file(READ "${work}/DEBIAN/postrm" postrm)
    string(REGEX REPLACE "#![^\n]*|set -e|if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then|ldconfig|fi|[ \t\n]" "" rest "${postinst}${postrm}")
    if(NOT rest STREQUAL "")
      message(FATAL_ERROR "${deb}: postinst or postrm does more than call ldconfig:\n${postinst}\n${postrm}")
    endif()
    file(REMOVE "${work}/DEBIAN/postinst" "${work}/DEBIAN/postrm")
    file(WRITE "${work}/DEBIAN/triggers" "activate-noawait ldconfig\n")
    execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip --build "${work}" "${deb}"
                    RESULT_VARIABLE status OUTPUT_QUIET)
    if(status)
      message(FATAL_ERROR "dpkg-deb --build ${deb} failed")
    endif()
  endif()
  file(REMOVE_RECURSE "${work}")
endforeach()
