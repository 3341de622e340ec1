# The demo's progress on a card file: runs the card program twice on the
# same card 1 file, starting with none. The first run finds no progress and
# saves the first; the second prints what the first saved and saves the
# next. The file is then checked byte by byte: the card's header, the
# file's directory frame and the record with its checksum.
#   cmake -DRUN=emulator|vireo-run -DEXE=demo-card-test.exe -DDIR=scratch
#         -P card_check.cmake
# RUN's words are separated by "|"; an empty first word is dropped.
string(REPLACE "|" ";" RUN "${RUN}")
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")

function(run_card expected)
  execute_process(COMMAND ${RUN} --frames 600 --exe ${EXE} --hle --card1 card.mcr
                  WORKING_DIRECTORY "${DIR}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("${out}${err}")
  if(NOT status EQUAL 0 OR NOT out MATCHES ", guest pass\n")
    message(FATAL_ERROR "the card program did not pass (exit status ${status})")
  endif()
  if(NOT out MATCHES "^${expected}")
    message(FATAL_ERROR "the card program's lines are not:\n${expected}")
  endif()
endfunction()

run_card("demo card: no saved progress\ndemo card: saved scene 1, best 1000, run 3600, saves 1\n")
run_card("demo card: loaded scene 1, best 1000, run 3600, saves 1\ndemo card: saved scene 2, best 2000, run 7200, saves 2\n")

# ---- The card file ----

include(${CMAKE_CURRENT_LIST_DIR}/../../tests/hle/card_layout.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/progress_record.cmake)

file(SIZE "${DIR}/card.mcr" size)
if(NOT size EQUAL 131072)
  message(FATAL_ERROR "card.mcr is ${size} bytes")
endif()
frame(header 0x434d 0 0 "")
expect_bytes(card.mcr 0 "${header}" "header frame")
frame(entry 0x51 8192 0xffff "BIVIREO-DEMO")
expect_bytes(card.mcr 128 "${entry}" "the file's directory frame")
frame(free 0xa0 0 0xffff "")
expect_bytes(card.mcr 256 "${free}" "directory frame 2")

# The record of the second run: magic "VDEM", version 1, scene 2, best
# 2000, run 7200, saves 2, zeros, and the complement of the words' sum.
progress_record_hex(record 2 2000 7200 2)
expect_bytes(card.mcr 8192 "${record}" "the progress record")
message("card file checked")
