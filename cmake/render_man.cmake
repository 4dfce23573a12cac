# Renders one manual page with groff and fails on any warning or error, so that a page
# that would show wrong in man(1) breaks the test suite. Also checks that the page's .TH
# names the page. Run as: cmake -D GROFF=PATH -D PAGE=FILE -P render_man.cmake
# Limits: checks the roff, not what the text says. Cost: one groff run.
if(NOT GROFF OR NOT PAGE)
  message(FATAL_ERROR "usage: cmake -D GROFF=PATH -D PAGE=FILE -P render_man.cmake")
endif()

# Both renderings: as man(1) shows it, and as the Windows ZIP's text page
# (-rwindows=1, see man_text.cmake).
foreach(windows 0 1)
  execute_process(COMMAND "${GROFF}" -mandoc -ww -z -rwindows=${windows} "${PAGE}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "groff -mandoc -ww -z -rwindows=${windows} ${PAGE} (status ${status}):\n${err}")
  endif()
endforeach()

# The title line names the page in capitals and puts it in the section of its suffix.
get_filename_component(name "${PAGE}" NAME_WE)
get_filename_component(suffix "${PAGE}" LAST_EXT)
string(TOUPPER "${name}" title)
string(SUBSTRING "${suffix}" 1 -1 section)
file(STRINGS "${PAGE}" th REGEX "^\\.TH ")
if(NOT th MATCHES "^\\.TH ${title} ${section} ")
  message(FATAL_ERROR "${PAGE}: the title line is '${th}', not '.TH ${title} ${section} ...'")
endif()
