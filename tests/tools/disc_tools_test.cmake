# The disc tools' refusals: cbin turns down a cooked ISO and other bad input
# with a message and a non-zero status, and never leaves a partial image or
# touches an existing one; vireo-zimage and vireo-mkdisc refuse input that is
# not sectors. A good cbin run leaves only the finished image.
# Run with -DCBIN= -DZIMAGE= -DMKDISC= -DDISC=raw-image -DWORK=scratch-folder.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# A cooked ISO: 2048-byte sectors, no sync pattern.
string(REPEAT "CD001 cooked sector data " 1966 cooked) # 49150 bytes
string(APPEND cooked "xx")                             # 24 sectors of 2048
file(WRITE ${WORK}/cooked.iso "${cooked}")
file(WRITE ${WORK}/old.cbn "an image that was here before")

# Each case: the tool and its arguments, then the text its message must hold.
set(cases
  "${CBIN}|9|${WORK}/cooked.iso|${WORK}/old.cbn@looks like a cooked ISO of 2048-byte sectors"
  "${CBIN}|0|${DISC}|${WORK}/old.cbn@bad level '0'"
  "${CBIN}|10|${DISC}|${WORK}/old.cbn@bad level '10'"
  "${CBIN}|9|${WORK}/missing.bin|${WORK}/old.cbn@cannot read"
  "${CBIN}|9|${DISC}@usage: cbin LEVEL INPUT OUTPUT"
  "${CBIN}|9|${WORK}/short.bin|${WORK}/old.cbn@too short"
  "${CBIN}|9|${WORK}/partial.bin|${WORK}/old.cbn@not a whole number of 2352-byte sectors"
  "${CBIN}|9|${DISC}|${DISC}@both input and output"
  "${CBIN}|9|${DISC}|${WORK}/nofolder/out.cbn@cannot write"
  "${ZIMAGE}|${WORK}/cooked.iso|${WORK}/out.z@not a whole number of 2352-byte sectors"
  "${ZIMAGE}|${DISC}|${WORK}/out.bin@must end in .z or .znx"
  "${MKDISC}|--raw|${WORK}/partial.bin|${WORK}/out.bin@not a whole number of 2048-byte sectors"
  "${MKDISC}|--raw|${WORK}/cooked.iso|${WORK}/out.bin@no ISO 9660 volume descriptor")
file(WRITE ${WORK}/short.bin "tiny")
# A raw image cut short in its last sector (a copy of the disc, truncated:
# CMake strings cannot carry its zero bytes).
execute_process(COMMAND ${CMAKE_COMMAND} -E copy ${DISC} ${WORK}/full.bin)
file(SIZE ${DISC} disc_size)
math(EXPR cut "${disc_size} - 1000")
execute_process(COMMAND truncate -s ${cut} ${WORK}/full.bin RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "truncate failed")
endif()
file(RENAME ${WORK}/full.bin ${WORK}/partial.bin)

foreach(case IN LISTS cases)
  string(REPLACE "@" ";" parts "${case}")
  list(GET parts 0 command)
  list(GET parts 1 want)
  string(REPLACE "|" ";" command "${command}")
  execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(status EQUAL 0 OR NOT out MATCHES "${want}")
    message(FATAL_ERROR "${command}: want a refusal saying '${want}', got ${status}: ${out}")
  endif()
endforeach()

file(READ ${WORK}/old.cbn old)
if(NOT old STREQUAL "an image that was here before")
  message(FATAL_ERROR "a refused run changed the existing output")
endif()
file(GLOB leftovers ${WORK}/*.tmp)
if(leftovers)
  message(FATAL_ERROR "refused runs left temporary files: ${leftovers}")
endif()

# A good run replaces the old image and leaves nothing else behind.
execute_process(COMMAND ${CBIN} 1 ${DISC} ${WORK}/old.cbn RESULT_VARIABLE status ERROR_VARIABLE out)
file(READ ${WORK}/old.cbn magic LIMIT 4 HEX)
file(GLOB leftovers ${WORK}/*.tmp)
if(NOT status EQUAL 0 OR NOT magic STREQUAL "4349534f" OR leftovers OR NOT out MATCHES "100%")
  message(FATAL_ERROR "cbin 1 failed (${status}, '${magic}', ${leftovers}): ${out}")
endif()

# xorriso dying of a signal is tried again: a stand-in that kills itself on
# its first run masters the disc on the second; one that always dies is
# reported after three tries, with no image and no temporary file left.
file(WRITE ${WORK}/flaky-xorriso
  "#!/bin/sh\nif [ ! -e \"$0.ran\" ]; then touch \"$0.ran\"; kill -SEGV $$; fi\nexec ${XORRISO} \"$@\"\n")
file(WRITE ${WORK}/dying-xorriso "#!/bin/sh\necho \"try\" >> \"$0.tries\"\nkill -SEGV $$\n")
file(CHMOD ${WORK}/flaky-xorriso ${WORK}/dying-xorriso PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
file(WRITE ${WORK}/NOTE.TXT "a file on the disc")
execute_process(COMMAND ${MKDISC} --xorriso ${WORK}/flaky-xorriso ${WORK}/flaky.bin NOTE.TXT=${WORK}/NOTE.TXT
                RESULT_VARIABLE status ERROR_VARIABLE out)
file(SIZE ${WORK}/flaky.bin size)
if(NOT status EQUAL 0 OR NOT EXISTS ${WORK}/flaky-xorriso.ran OR size LESS 2352)
  message(FATAL_ERROR "a run of xorriso that died was not tried again (${status}): ${out}")
endif()
execute_process(COMMAND ${MKDISC} --xorriso ${WORK}/dying-xorriso ${WORK}/dying.bin NOTE.TXT=${WORK}/NOTE.TXT
                RESULT_VARIABLE status ERROR_VARIABLE out)
file(STRINGS ${WORK}/dying-xorriso.tries tries)
list(LENGTH tries tries)
file(GLOB leftovers ${WORK}/dying.bin*)
if(status EQUAL 0 OR NOT out MATCHES "could not build" OR NOT tries EQUAL 3 OR leftovers)
  message(FATAL_ERROR "xorriso always dying: want a refusal after 3 tries, got ${status}, ${tries} tries, ${leftovers}: ${out}")
endif()
