# Runs the card program (guest/hle/cards.c) twice in an empty folder:
# without card options it must pass and leave no file behind; with
# --card1/--card2 it must pass and leave card files in the standard layout,
# checked here byte by byte: header frame, every directory frame with its
# state, size, link, name and checksum, the broken-sector list, and samples
# of the files' data.
#   cmake -DRUN=emulator|vireo-run -DEXE=hle-cards.exe -DDIR=scratch -P card_file.cmake
# RUN's words are separated by "|"; an empty first word is dropped.
string(REPLACE "|" ";" RUN "${RUN}")
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")

function(run_cards)
  execute_process(COMMAND ${RUN} --frames 600 --exe ${EXE} --hle ${ARGN}
                  WORKING_DIRECTORY "${DIR}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("${ARGN}: ${out}${err}")
  if(NOT status EQUAL 0 OR NOT out MATCHES ", guest pass\n")
    message(FATAL_ERROR "the card program did not pass (exit status ${status})")
  endif()
endfunction()

run_cards()
file(GLOB left RELATIVE "${DIR}" "${DIR}/*")
if(left)
  message(FATAL_ERROR "a run without card files left files behind: ${left}")
endif()

run_cards(--card1 card1.mcr --card2 card2.mcr)

# ---- Helpers ----

include(${CMAKE_CURRENT_LIST_DIR}/card_layout.cmake)

# The program's file data: byte i of the file with seed s.
function(file_bytes out seed)
  set(bytes "")
  foreach(i ${ARGN})
    math(EXPR b "(${i} * 13 + ${seed} + (${i} >> 7)) & 255")
    list(APPEND bytes ${b})
  endforeach()
  hex_of_bytes(hex ${bytes})
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

# ---- Card 1 ----

foreach(card card1.mcr card2.mcr)
  file(SIZE "${DIR}/${card}" size)
  if(NOT size EQUAL 131072)
    message(FATAL_ERROR "${card} is ${size} bytes")
  endif()
endforeach()

# The header frame "MC", also in frame 63; the broken-sector list empty.
frame(header 0x434d 0 0 "")
expect_bytes(card1.mcr 0 "${header}" "header frame")
expect_bytes(card1.mcr 8064 "${header}" "header copy")
frame(broken 0xffffffff 0 0xffff "")
foreach(k RANGE 16 35)
  math(EXPR at "${k} * 128")
  expect_bytes(card1.mcr ${at} "${broken}" "broken-sector frame ${k}")
endforeach()

# Frames 1-15: state size link name. VIREO-BIG takes blocks 2, 3, 4 (links
# are block - 1); FILL05 was deleted; SIXTEENTH took FILL10's block after
# FILL10 was deleted.
set(frames
    "0x51 8192 0xffff VIREO-ONE" "0x51 24576 2 VIREO-BIG" "0x52 0 3 -" "0x53 0 0xffff -"
    "0x51 8192 0xffff FILL00" "0x51 8192 0xffff FILL01" "0x51 8192 0xffff FILL02"
    "0x51 8192 0xffff FILL03" "0x51 8192 0xffff FILL04" "0xa1 8192 0xffff FILL05"
    "0x51 8192 0xffff FILL06" "0x51 8192 0xffff FILL07" "0x51 8192 0xffff FILL08"
    "0x51 8192 0xffff FILL09" "0x51 8192 0xffff SIXTEENTH")
set(k 1)
foreach(f IN LISTS frames)
  string(REPLACE " " ";" f "${f}")
  list(GET f 0 state)
  list(GET f 1 size)
  list(GET f 2 link)
  list(GET f 3 name)
  if(name STREQUAL "-")
    set(name "")
  endif()
  frame(expected ${state} ${size} ${link} "${name}")
  math(EXPR at "${k} * 128")
  expect_bytes(card1.mcr ${at} "${expected}" "directory frame ${k}")
  math(EXPR k "${k} + 1")
endforeach()

# Data: VIREO-ONE in block 1, VIREO-BIG across blocks 2-4, 128 bytes of
# each FILL file, and the sector the program wrote at 1000 (in block 15).
file_bytes(one 1 0 1 127 128 4999 5000 8190 8191)
set(got "")
foreach(i 0 1 127 128 4999 5000 8190 8191)
  math(EXPR at "8192 + ${i}")
  file(READ "${DIR}/card1.mcr" b OFFSET ${at} LIMIT 1 HEX)
  string(APPEND got "${b}")
endforeach()
if(NOT got STREQUAL one)
  message(FATAL_ERROR "VIREO-ONE's data: got ${got}, expected ${one}")
endif()
foreach(i 0 8191 8192 16383 16384 24575)
  file_bytes(b 2 ${i})
  math(EXPR at "16384 + ${i}")
  expect_bytes(card1.mcr ${at} "${b}" "VIREO-BIG byte ${i}")
endforeach()
foreach(n 0 1 2 3 4 6 7 8 9)
  math(EXPR seed "0x40 + ${n}")
  math(EXPR block "5 + ${n}")
  math(EXPR at "${block} * 8192")
  file_bytes(b ${seed} 0 1 2 3 124 125 126 127)
  file(READ "${DIR}/card1.mcr" first OFFSET ${at} LIMIT 4 HEX)
  math(EXPR at "${at} + 124")
  file(READ "${DIR}/card1.mcr" last OFFSET ${at} LIMIT 4 HEX)
  if(NOT "${first}${last}" STREQUAL b)
    message(FATAL_ERROR "FILL0${n}'s data: got ${first}${last}, expected ${b}")
  endif()
  math(EXPR at "${at} + 4")
  expect_bytes(card1.mcr ${at} "00000000" "past FILL0${n}'s data")
endforeach()
file_bytes(sector 7 0 1 2 3 4 5 6 7)
expect_bytes(card1.mcr 128000 "${sector}" "sector 1000")

# ---- Card 2: one file of 256 bytes ----

expect_bytes(card2.mcr 0 "${header}" "header frame")
frame(expected 0x51 8192 0xffff VIREO-TWO)
expect_bytes(card2.mcr 128 "${expected}" "directory frame 1")
frame(free 0xa0 0 0xffff "")
expect_bytes(card2.mcr 256 "${free}" "directory frame 2")
expect_bytes(card2.mcr 1920 "${free}" "directory frame 15")
file_bytes(two 3 0 1 254 255)
file(READ "${DIR}/card2.mcr" a OFFSET 8192 LIMIT 2 HEX)
file(READ "${DIR}/card2.mcr" b OFFSET 8446 LIMIT 2 HEX)
if(NOT "${a}${b}" STREQUAL two)
  message(FATAL_ERROR "VIREO-TWO's data: got ${a}${b}, expected ${two}")
endif()
message("card files checked")
