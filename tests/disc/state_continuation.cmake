# State files through vireo-run, with the never-ending program state-count:
#  - N + M frames straight through, and N frames, a save, then M frames
#    from the loaded state, end in state files with the same bytes;
#  - a state loaded and saved again at once keeps its bytes;
#  - a damaged or missing state file is refused with a message and exit
#    status 1, and a state that cannot be written gives status 1 too.
#   cmake -DRUN=emulator|vireo-run -DEXE=state-count.exe -DDIR=scratch -P state_continuation.cmake
# RUN's words are separated by "|"; an empty first word is dropped.
string(REPLACE "|" ";" RUN "${RUN}")
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")

function(run expected)
  execute_process(COMMAND ${RUN} --exe ${EXE} ${ARGN} WORKING_DIRECTORY "${DIR}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("${ARGN}: ${out}${err}")
  if(NOT status EQUAL expected)
    message(FATAL_ERROR "exit status ${status}, expected ${expected}")
  endif()
  set(output "${out}${err}" PARENT_SCOPE)
endfunction()

function(same a b)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${DIR}/${a}" "${DIR}/${b}"
                  RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "${a} and ${b} differ")
  endif()
endfunction()

run(0 --frames 50 --save-state whole.svs)
run(0 --frames 20 --save-state first.svs)
run(0 --frames 30 --load-state first.svs --save-state rest.svs)
same(whole.svs rest.svs)
run(0 --frames 0 --load-state first.svs --save-state again.svs)
same(first.svs again.svs)

file(WRITE "${DIR}/short.svs" "")
foreach(name short missing)
  run(1 --frames 1 --load-state ${name}.svs)
  if(NOT output MATCHES "Cannot load state ${name}.svs: [^\n]+\n")
    message(FATAL_ERROR "no reason given for refusing ${name}.svs")
  endif()
endforeach()
run(1 --frames 1 --save-state no-such-folder/x.svs)
if(NOT output MATCHES "Cannot save state no-such-folder/x.svs: ")
  message(FATAL_ERROR "no reason given for the failed save")
endif()
