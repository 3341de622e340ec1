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

set(digits "0123456789abcdef")
# The little-endian bytes of value, n of them, appended to list out.
function(le_bytes out value n)
  set(bytes ${${out}})
  foreach(i RANGE 1 ${n})
    math(EXPR b "${value} & 255")
    math(EXPR value "${value} >> 8")
    list(APPEND bytes ${b})
  endforeach()
  set(${out} ${bytes} PARENT_SCOPE)
endfunction()

function(hex_of out)
  set(hex "")
  foreach(b ${ARGN})
    math(EXPR high "(${b} >> 4) & 15")
    math(EXPR low "${b} & 15")
    string(SUBSTRING "${digits}" ${high} 1 h)
    string(SUBSTRING "${digits}" ${low} 1 l)
    string(APPEND hex "${h}${l}")
  endforeach()
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

# A directory frame: state, size, link, name, zeros, and byte 127 the
# exclusive-or of the others.
function(frame out state size link name)
  set(bytes "")
  le_bytes(bytes ${state} 4)
  le_bytes(bytes ${size} 4)
  le_bytes(bytes ${link} 2)
  string(LENGTH "${name}" n)
  if(n GREATER 0)
    math(EXPR last "${n} - 1")
    foreach(i RANGE 0 ${last})
      string(SUBSTRING "${name}" ${i} 1 c)
      string(HEX "${c}" c)
      math(EXPR c "0x${c}")
      list(APPEND bytes ${c})
    endforeach()
  endif()
  list(LENGTH bytes used)
  math(EXPR zeros "127 - ${used}")
  foreach(i RANGE 1 ${zeros})
    list(APPEND bytes 0)
  endforeach()
  set(sum 0)
  foreach(b ${bytes})
    math(EXPR sum "${sum} ^ ${b}")
  endforeach()
  list(APPEND bytes ${sum})
  hex_of(hex ${bytes})
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

function(expect_bytes offset expected what)
  string(LENGTH "${expected}" n)
  math(EXPR n "${n} / 2")
  file(READ "${DIR}/card.mcr" got OFFSET ${offset} LIMIT ${n} HEX)
  if(NOT got STREQUAL expected)
    message(FATAL_ERROR "card.mcr ${what} (offset ${offset}):\n  got      ${got}\n  expected ${expected}")
  endif()
endfunction()

file(SIZE "${DIR}/card.mcr" size)
if(NOT size EQUAL 131072)
  message(FATAL_ERROR "card.mcr is ${size} bytes")
endif()
frame(header 0x434d 0 0 "")
expect_bytes(0 "${header}" "header frame")
frame(entry 0x51 8192 0xffff "BIVIREO-DEMO")
expect_bytes(128 "${entry}" "the file's directory frame")
frame(free 0xa0 0 0xffff "")
expect_bytes(256 "${free}" "directory frame 2")

# The record of the second run: magic "VDEM", version 1, scene 2, best
# 2000, run 7200, saves 2, zeros, and the complement of the words' sum.
set(words 0x4d454456 1 2 2000 7200 2)
set(record "")
set(sum 0)
foreach(w ${words})
  le_bytes(record ${w} 4)
  math(EXPR sum "${sum} + ${w}")
endforeach()
foreach(i RANGE 6 30)
  le_bytes(record 0 4)
endforeach()
math(EXPR check "(~${sum}) & 0xffffffff")
le_bytes(record ${check} 4)
hex_of(record ${record})
expect_bytes(8192 "${record}" "the progress record")
message("card file checked")
