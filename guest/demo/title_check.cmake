# The title picture end to end: runs the title program with the high-level
# BIOS, a screenshot and a VRAM dump, and compares the picture on the screen
# (at 0, 0) and its second copy in VRAM (at 320, 256) with the source, by
# the mean error of each macroblock and of the whole picture. The held
# SELECT+LEFT from the first frame hides the statistics line, which would
# cover the picture's top rows on the screen.
#   cmake -DRUN=emulator|vireo-run -DEXE=demo-title-test.exe -DOUT=dir
#         -DPICTURE=title.png -DTOOL=title-picture -DBLOCK=N -DMEAN=N
#         -P title_check.cmake
# RUN's words are separated by "|"; an empty first word is dropped.
string(REPLACE "|" ";" RUN "${RUN}")
set(screen ${OUT}/title-screen.png)
set(vram ${OUT}/title-vram.png)
file(REMOVE ${screen} ${vram})
execute_process(COMMAND ${RUN} --frames 120 --exe ${EXE} --hle --buttons 0:SELECT+LEFT,2: --screenshot ${screen} --vram ${vram}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT status EQUAL 0 OR NOT out MATCHES ", guest pass\n")
  message(FATAL_ERROR "the title program did not pass (exit status ${status})")
endif()
foreach(where "${screen}|0|0" "${vram}|320|256")
  string(REPLACE "|" ";" where "${where}")
  list(GET where 0 file)
  list(GET where 1 x)
  list(GET where 2 y)
  execute_process(COMMAND ${TOOL} compare ${PICTURE} ${file} ${x} ${y} ${BLOCK} ${MEAN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("${file} at ${x},${y}: ${out}${err}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the title in ${file} is not the encoded picture (a macroblock at most ${BLOCK}, mean ${MEAN})")
  endif()
endforeach()
