# The MDEC end to end: runs the decoding program with a VRAM dump and
# compares the picture it drew with the one that was encoded, in VRAM and
# on the screen it shows.
#   cmake -DRUN=emulator|vireo-run -DEXE=mdec-decode.exe -DVRAM=out.png
#         -DPICTURE=picture.png -DTOOL=mdec-picture -DLARGEST=N -DMEAN=N
#         -P picture.cmake
# RUN's words are separated by "|"; an empty first word is dropped.
string(REPLACE "|" ";" RUN "${RUN}")
string(REGEX REPLACE "\\.png$" "-screen.png" SCREEN "${VRAM}")
file(REMOVE ${VRAM} ${SCREEN})
execute_process(COMMAND ${RUN} --frames 60 --exe ${EXE} --vram ${VRAM} --screenshot ${SCREEN}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT status EQUAL 0 OR NOT out MATCHES ", guest pass\n")
  message(FATAL_ERROR "the decoding program did not pass (exit status ${status})")
endif()
# The program draws the picture at (64, 32) and shows VRAM from (0, 0).
foreach(where VRAM SCREEN)
  execute_process(COMMAND ${TOOL} compare ${PICTURE} ${${where}} 64 32 ${LARGEST} ${MEAN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("${out}${err}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the picture in ${where} is not the encoded one (at most ${LARGEST}, mean ${MEAN})")
  endif()
endforeach()
