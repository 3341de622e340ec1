# A program from a real console's test collection, run under the high-level
# BIOS at one cycle an instruction (the console's pace for code in its
# cache), its output compared with what the console printed.
#   cmake -DRUN=emulator|vireo-run -DEXE=NAME.exe -DFRAMES=N -DOUT=NAME.txt
#         -DCHECK=checker -DLOG=NAME.console.log -P console_compare.cmake
# RUN's words are separated by "|"; an empty first word is dropped.
string(REPLACE "|" ";" RUN "${RUN}")
execute_process(COMMAND ${RUN} --exe ${EXE} --hle --cycle-mult 1 --frames ${FRAMES}
                RESULT_VARIABLE status OUTPUT_FILE ${OUT} ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "vireo-run ended with status ${status}: ${err}")
endif()
execute_process(COMMAND ${CHECK} ${LOG} ${OUT} RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
message("${out}${err}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the output differs from the console's: compare ${OUT} with ${LOG}")
endif()
