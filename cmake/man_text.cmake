# Renders the manual page PAGE as plain text into OUT with GROFF: -Tascii, then the
# overstrikes of bold and underlined text taken out, as col -b would. Lines end in CRLF,
# as Windows' own editors expect. Script mode: cmake -D GROFF= -D PAGE= -D OUT= -P this.
# -rwindows=1: the pages say what differs on Windows (no SIGPIPE, no progress line,
# examples for cmd and PowerShell) where this register is set.
execute_process(COMMAND "${GROFF}" -man -Tascii -P-c -P-b -P-u -rwindows=1 "${PAGE}"
                OUTPUT_VARIABLE text RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "groff failed on ${PAGE}")
endif()
string(ASCII 8 backspace)
string(REGEX REPLACE ".${backspace}" "" text "${text}")
string(REGEX REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
