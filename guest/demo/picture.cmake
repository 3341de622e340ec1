# The demo's drawing program, end to end: runs it, then compares the screen
# it leaves with the committed baseline.
#   cmake -DRUN=emulator|vireo-run -DEXE=demo-gfx.exe -DOUT=dir
#         -DBASELINE=gfx.png -DDIFF=vireo-picdiff -P picture.cmake
# RUN's words are separated by "|"; an empty first word is dropped. The
# screenshot and the VRAM dump stay in OUT for a look.
string(REPLACE "|" ";" RUN "${RUN}")
file(MAKE_DIRECTORY ${OUT})
set(screen ${OUT}/gfx-screen.png)
set(vram ${OUT}/gfx-vram.png)
file(REMOVE ${screen} ${vram})
execute_process(COMMAND ${RUN} --frames 200 --exe ${EXE} --hle --screenshot ${screen} --vram ${vram}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT status EQUAL 0 OR NOT out MATCHES ", guest pass\n")
  message(FATAL_ERROR "the drawing program did not pass (exit status ${status})")
endif()
# A channel may be off by 8 (one step of VRAM's 5 bits); at most 0.5% of
# the pixels may differ beyond that.
execute_process(COMMAND ${DIFF} ${BASELINE} ${screen} 8 5
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the screen differs from ${BASELINE}: compare ${screen}")
endif()
