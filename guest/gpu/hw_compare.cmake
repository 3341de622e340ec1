# A scene redrawn from a console's VRAM dump: runs its program with a VRAM
# dump of its own and compares the two region by region.
#   cmake -DRUN=emulator|vireo-run -DEXE=gpu-hw-NAME.exe -DDUMP=out.png
#         -DREFERENCE=gpu/hardware/NAME.png -DCMP=vireo-vramcmp
#         -DREGIONS=NAME=X0,Y0,X1,Y1[-...]|... [-DMIN_EXACT=P] -P hw_compare.cmake
# RUN's words and the regions are separated by "|"; an empty first word of
# RUN is dropped. Every region needs P % (default 99) of its pixels exact
# and none off by more than one step.
string(REPLACE "|" ";" RUN "${RUN}")
string(REPLACE "|" ";" REGIONS "${REGIONS}")
if(NOT DEFINED MIN_EXACT)
  set(MIN_EXACT 99)
endif()
file(REMOVE ${DUMP})
execute_process(COMMAND ${RUN} --frames 60 --exe ${EXE} --vram ${DUMP}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT status EQUAL 0 OR NOT out MATCHES ", guest pass\n")
  message(FATAL_ERROR "the drawing program did not pass (exit status ${status})")
endif()
execute_process(COMMAND ${CMP} ${REFERENCE} ${DUMP} --min-exact ${MIN_EXACT} --max-step 1 ${REGIONS}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "VRAM differs from the console's ${REFERENCE}: compare ${DUMP}")
endif()
