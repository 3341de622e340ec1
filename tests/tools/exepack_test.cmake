# Runs vireo-exepack on a small image and checks the executable it writes,
# then checks that a load address outside RAM is refused without touching an
# existing output. Run with -DEXEPACK=tool -DWORK=scratch-folder.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
string(REPEAT "0123456789" 500 image)
file(WRITE ${WORK}/image.bin "${image}")

function(expect what got want)
  if(NOT got STREQUAL want)
    message(FATAL_ERROR "${what}: got '${got}', want '${want}'")
  endif()
endfunction()

execute_process(COMMAND ${EXEPACK} --load 0x80020000 --gp 0x80028000 ${WORK}/image.bin ${WORK}/out.exe
                RESULT_VARIABLE status)
expect("exit status" "${status}" 0)
file(SIZE ${WORK}/out.exe size)
expect("file size (header sector + text padded to 3 sectors)" "${size}" 8192)
file(READ ${WORK}/out.exe id LIMIT 8)
expect("id" "${id}" "PS-X EXE")
foreach(field "16;00000280;pc0 (defaults to the load address)" "20;00800280;gp0"
        "24;00000280;tAddr" "28;00180000;tSize" "48;00000000;sAddr")
  list(GET field 0 offset)
  list(GET field 1 want)
  list(GET field 2 name)
  file(READ ${WORK}/out.exe got OFFSET ${offset} LIMIT 4 HEX)
  expect("${name}" "${got}" "${want}")
endforeach()
file(READ ${WORK}/out.exe text OFFSET 2048 LIMIT 5000)
expect("text" "${text}" "${image}")
file(READ ${WORK}/out.exe padding OFFSET 7048 LIMIT 16 HEX)
expect("padding" "${padding}" "00000000000000000000000000000000")

file(READ ${WORK}/out.exe before HEX)
execute_process(COMMAND ${EXEPACK} --load 0x1f800000 ${WORK}/image.bin ${WORK}/out.exe
                RESULT_VARIABLE status ERROR_VARIABLE message)
if(status EQUAL 0 OR NOT message MATCHES "not in RAM")
  message(FATAL_ERROR "a load address outside RAM was accepted (${status}: ${message})")
endif()
file(READ ${WORK}/out.exe after HEX)
expect("existing output after a refused run" "${after}" "${before}")
