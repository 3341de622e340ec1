# Helpers for the scripts that master test discs (run with cmake -P).

# Runs a command and stops the script with its output when it fails.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${status}):\n${out}")
  endif()
endfunction()

# Masters CONTENT into BASE.bin with the volume label VOLUME, then stores it
# in the other formats the reader takes: BASE.cbn (by cbin), BASE.z and
# BASE.znx with their tables. Needs MKDISC, XORRISO, CBIN and ZIMAGE.
function(master_disc_formats base volume content)
  run(${MKDISC} --volume ${volume} --xorriso ${XORRISO} ${base}.bin ${content})
  run(${CBIN} 9 ${base}.bin ${base}.cbn)
  run(${ZIMAGE} ${base}.bin ${base}.z)
  run(${ZIMAGE} ${base}.bin ${base}.znx)
endfunction()
