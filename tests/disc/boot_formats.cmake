# Boots one disc stored in several formats and checks that every run passes
# with the same summary line: the storage must not change what the guest
# program sees, down to the instructions it executes.
#   cmake -DRUN=emulator|vireo-run -DFRAMES=N -DIMAGES=a|b|c -P boot_formats.cmake
# RUN's words are separated by "|"; an empty first word is dropped.
string(REPLACE "|" ";" RUN "${RUN}")
string(REPLACE "|" ";" IMAGES "${IMAGES}")
unset(first)
foreach(image ${IMAGES})
  execute_process(COMMAND ${RUN} --frames ${FRAMES} ${image}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("${image}: ${out}${err}")
  if(NOT status EQUAL 0 OR NOT out MATCHES ", guest pass\n")
    message(FATAL_ERROR "${image} did not boot to a pass (exit status ${status})")
  endif()
  if(NOT DEFINED first)
    set(first "${out}")
  elseif(NOT out STREQUAL first)
    message(FATAL_ERROR "${image} ran differently from the first image:\n${first}${out}")
  endif()
endforeach()
