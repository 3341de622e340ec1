# A program from a real console's test collection, run under the high-level
# BIOS, its output compared with what the console printed by a checker
# (CHECK LOG OUT, or CHECK NAME LOG OUT when NAME is given). MULT, when
# given, sets the cycles an instruction (1 is the console's pace for code
# in its cache).
#   cmake -DRUN=emulator|vireo-run -DEXE=NAME.exe -DFRAMES=N -DOUT=NAME.txt
#         -DCHECK=checker [-DNAME=name] -DLOG=NAME.console.log [-DMULT=n]
#         -P console_compare.cmake
# RUN's words are separated by "|"; an empty first word is dropped.
string(REPLACE "|" ";" RUN "${RUN}")
set(pace)
if(DEFINED MULT)
  set(pace --cycle-mult ${MULT})
endif()
execute_process(COMMAND ${RUN} --exe ${EXE} --hle ${pace} --frames ${FRAMES}
                RESULT_VARIABLE status OUTPUT_FILE ${OUT} ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "vireo-run ended with status ${status}: ${err}")
endif()
execute_process(COMMAND ${CHECK} ${NAME} ${LOG} ${OUT} RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
message("${out}${err}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the output differs from the console's: compare ${OUT} with ${LOG}")
endif()
