# Runs each program on its example inputs and prints input and output side by side.
file(GLOB inputs "${EXAMPLES}/*.in")
list(SORT inputs)
foreach(input IN LISTS inputs)
  get_filename_component(name "${input}" NAME_WE)
  string(REGEX REPLACE "-.*" "" prog "${name}")
  file(READ "${input}" text)
  execute_process(COMMAND "${BIN}/${prog}" INPUT_FILE "${input}"
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  message("== ${prog} < examples/${name}.in\n${text}-- output (exit status ${status}):\n${out}${err}\n")
endforeach()
