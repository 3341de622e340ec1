# cbin.exe under Wine: it compresses the test disc exactly as the Linux
# build does (both link Debian's zlib of the same version), replacing an
# existing output, and refuses a cooked ISO.
# Run with -DWINE= -DCBIN_EXE= -DEXPECTED=disc.cbn -DDISC=disc.bin -DWORK=scratch-folder.
file(REMOVE_RECURSE ${WORK}/out)
file(MAKE_DIRECTORY ${WORK}/out)
set(ENV{WINEPREFIX} ${WORK}/prefix)
set(ENV{WINEDEBUG} -all)
file(WRITE ${WORK}/out/disc.cbn "an image that was here before")
execute_process(COMMAND ${WINE} ${CBIN_EXE} 9 ${DISC} ${WORK}/out/disc.cbn
                RESULT_VARIABLE status ERROR_VARIABLE err OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cbin.exe failed (${status}): ${err}")
endif()
file(SHA256 ${WORK}/out/disc.cbn got)
file(SHA256 ${EXPECTED} want)
if(NOT got STREQUAL want)
  message(FATAL_ERROR "cbin.exe wrote another image than cbin (different zlib versions?)")
endif()

string(REPEAT "cooked " 2048 cooked) # 7 sectors of 2048 bytes
file(WRITE ${WORK}/out/cooked.iso "${cooked}")
execute_process(COMMAND ${WINE} ${CBIN_EXE} 9 ${WORK}/out/cooked.iso ${WORK}/out/x.cbn
                RESULT_VARIABLE status ERROR_VARIABLE err OUTPUT_QUIET)
if(status EQUAL 0 OR NOT err MATCHES "looks like a cooked ISO" OR EXISTS ${WORK}/out/x.cbn)
  message(FATAL_ERROR "cbin.exe took a cooked ISO (${status}): ${err}")
endif()
