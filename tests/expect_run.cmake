# Runs COMMAND (a ;-list) and checks its exit status and output:
#   cmake -DSTATUS=N -DMATCH=REGEX -DCOMMAND=a|b|c -P expect_run.cmake
# COMMAND's words are separated by "|"; an empty first word is dropped.
string(REPLACE "|" ";" COMMAND "${COMMAND}")
execute_process(COMMAND ${COMMAND} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT "${status}" STREQUAL "${STATUS}")
  message(FATAL_ERROR "exit status ${status}, expected ${STATUS}\n${out}${err}")
endif()
if(DEFINED MATCH AND NOT "${out}${err}" MATCHES "${MATCH}")
  message(FATAL_ERROR "output does not match '${MATCH}':\n${out}${err}")
endif()
message("${out}${err}")
