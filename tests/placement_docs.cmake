# docs/placement.md as written: its C example is docs/examples/standing.c,
# which compiles against the C library and prints what the page shows, and
# every command of its tool block runs (with this build's tool).
# Needs DOC, EXAMPLE, C_COMPILER, FLAGS, INCLUDE_DIR, LIBRARY (the shared
# library's file), TOOL and WORK_DIR.

# The text of the fenced block that opens with `fence` after `from`.
function(fenced_block text fence from out_var)
  string(FIND "${text}" "${from}" start)
  string(SUBSTRING "${text}" ${start} -1 rest)
  string(FIND "${rest}" "${fence}\n" open)
  if(open EQUAL -1)
    message(FATAL_ERROR "${DOC}: no ${fence} block after '${from}'")
  endif()
  string(LENGTH "${fence}\n" skip)
  math(EXPR open "${open} + ${skip}")
  string(SUBSTRING "${rest}" ${open} -1 rest)
  string(FIND "${rest}" "```\n" close)
  string(SUBSTRING "${rest}" 0 ${close} block)
  set(${out_var} "${block}" PARENT_SCOPE)
endfunction()

file(READ ${DOC} doc)
file(READ ${EXAMPLE} example)
fenced_block("${doc}" "```c" "## A worked example" shown)
if(NOT shown STREQUAL example)
  message(FATAL_ERROR "the C block of ${DOC} is not ${EXAMPLE}")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
get_filename_component(library_dir ${LIBRARY} DIRECTORY)
separate_arguments(flags UNIX_COMMAND "${FLAGS}")
execute_process(COMMAND ${C_COMPILER} ${flags} ${EXAMPLE} -I${INCLUDE_DIR} -L${library_dir} -lbipedkin
                        -Wl,-rpath,${library_dir} -o ${WORK_DIR}/standing
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(rc)
  message(FATAL_ERROR "compiling ${EXAMPLE} failed:\n${out}")
endif()
execute_process(COMMAND ${WORK_DIR}/standing RESULT_VARIABLE rc OUTPUT_VARIABLE printed ERROR_VARIABLE err)
fenced_block("${doc}" "```text" "It prints" expected)
if(rc OR NOT printed STREQUAL expected)
  message(FATAL_ERROR "${EXAMPLE} exited with ${rc} and printed\n${printed}${err}\nwhere ${DOC} shows\n${expected}")
endif()

fenced_block("${doc}" "```sh" "## The tool" commands)
string(REPLACE "\n" ";" commands "${commands}")
foreach(line IN LISTS commands)
  string(REGEX REPLACE "#.*" "" line "${line}")
  string(REPLACE "build/bin/bipedkin" "${TOOL}" line "${line}")
  separate_arguments(command UNIX_COMMAND "${line}")
  if(NOT command)
    continue()
  endif()
  execute_process(COMMAND ${command} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(rc)
    message(FATAL_ERROR "'${line}' exited with ${rc}:\n${err}")
  endif()
endforeach()
