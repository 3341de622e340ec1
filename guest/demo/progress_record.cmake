# The demo's progress record (card.h) as hex, for the tests that check card
# files: magic "VDEM", version 1, then the words given (last scene, best
# score, longest run, saves), zeros, and the complement of the words' sum.
# Needs card_layout.cmake's le_bytes and hex_of_bytes.
function(progress_record_hex out)
  set(bytes "")
  set(sum 0)
  foreach(w 0x4d454456 1 ${ARGN})
    le_bytes(b ${w} 4)
    list(APPEND bytes ${b})
    math(EXPR sum "${sum} + ${w}")
  endforeach()
  foreach(i RANGE 6 30)
    list(APPEND bytes 0 0 0 0)
  endforeach()
  math(EXPR check "(~${sum}) & 0xffffffff")
  le_bytes(b ${check} 4)
  list(APPEND bytes ${b})
  hex_of_bytes(hex ${bytes})
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()
