# The menu driven by a button script in vireo-run, on a disc named by a cue
# sheet: the chord opens the menu over the pad viewer, FILE OPTIONS, SAVE
# GAME STATE writes IMAGE-0001.svs beside the image, L and L resume; the game
# runs on and sees the chord's frame only (Select). The state then loads.
#   cmake -DRUN=emulator|vireo-run -DDISC=pad.bin -DDIR=work -P menu_save.cmake
string(REPLACE "|" ";" RUN "${RUN}")
list(FILTER RUN EXCLUDE REGEX "^$")
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
file(COPY_FILE ${DISC} ${DIR}/PAD.BIN)
file(WRITE ${DIR}/pad.cue "FILE \"PAD.BIN\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n")

execute_process(COMMAND ${RUN} --frames 60 ${DIR}/pad.cue
                  --buttons 10:START+SELECT,11:,13:DOWN,14:,15:DOWN,16:,17:B,18:,19:B,20:,21:L,22:,23:L,24:
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(want "pad viewer ready\npad ffff\npad fffe\npad ffff\nvireo-run: 60 of 60 frames run")
if(NOT status EQUAL 0 OR NOT out MATCHES "${want}" OR NOT EXISTS ${DIR}/PAD.BIN-0001.svs)
  message(FATAL_ERROR "the scripted menu did not save and resume (${status}):\n${out}${err}")
endif()

execute_process(COMMAND ${RUN} --frames 5 ${DIR}/PAD.BIN --load-state ${DIR}/PAD.BIN-0001.svs
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out MATCHES "5 of 5 frames run")
  message(FATAL_ERROR "the state saved from the menu does not load (${status}):\n${out}${err}")
endif()
