# Runs each program on its example inputs (with the arguments in PROGRAM-what.args, when
# there) and prints input and output side by side.
file(GLOB inputs "${EXAMPLES}/*.in")
list(SORT inputs)
foreach(input IN LISTS inputs)
  get_filename_component(name "${input}" NAME_WE)
  string(REGEX REPLACE "-.*" "" prog "${name}")
  file(READ "${input}" text)
  set(args "")
  string(REGEX REPLACE "\\.in$" ".args" args_file "${input}")
  if(EXISTS "${args_file}")
    file(READ "${args_file}" args)
    separate_arguments(args UNIX_COMMAND "${args}")
  endif()
  execute_process(COMMAND "${BIN}/${prog}" ${args} INPUT_FILE "${input}"
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  list(JOIN args " " shown)
  message("== ${prog} ${shown} < examples/${name}.in\n${text}-- output (exit status ${status}):\n${out}${err}\n")
endforeach()
