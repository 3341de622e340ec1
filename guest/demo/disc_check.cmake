# The demo disc end to end, booted through SYSTEM.CNF with the high-level
# BIOS, in every stored format:
#   1. each image with a fresh card 1 and one button script (the title up
#      by frame 60, as fast as the console's drive brings it in; then a
#      full turn of scene 1, a zoom, the fog scene, a pause that saves): the
#      console lines, the same summary line from every image, pictures of the
#      title, scene 1 and the paused fog scene against the baselines, and
#      the card file's bytes after the save;
#   2. the first image again on the card the first run left: the title
#      shows the saved progress (picture and console line), and the next
#      save keeps the best score and the longest run and counts two saves;
#   3. a state saved at frame 300 (in scene 1, turning) and loaded in a new
#      run with the rest of the script: the same console lines from there
#      and the same VRAM at frame 470 as the straight run (its screen
#      differs only by the statistics line, which the new run shows).
#   cmake -DRUN=emulator|vireo-run -DIMAGES=a|b|c -DDIR=scratch
#         -DBASELINES=folder -DDIFF=vireo-picdiff -P disc_check.cmake
# RUN's and IMAGES' words are separated by "|"; an empty first word is
# dropped. The pictures stay in DIR for a look.
string(REPLACE "|" ";" RUN "${RUN}")
string(REPLACE "|" ";" IMAGES "${IMAGES}")
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")
include(${CMAKE_CURRENT_LIST_DIR}/../../tests/hle/card_layout.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/progress_record.cmake)

# SELECT+LEFT first hides the frame statistics line. The title is up from
# about frame 20 with "PRESS START" shown for 30 frames of every 60.
set(script 0:SELECT+LEFT,2:,200:START,202:,210:LEFT,350:B,372:,390:X,392:RIGHT+UP,440:,460:START,462:)
set(again 0:SELECT+LEFT,2:,200:START,202:,240:START,242:)

# Compares DIR/name.png with the baseline demo-NAME.png (or demo-BASELINE.png,
# allowing PER_MILLE of the pixels to differ instead of 5).
function(compare_picture dir name)
  cmake_parse_arguments(cmp "" "BASELINE;PER_MILLE" "" ${ARGN})
  if(NOT cmp_BASELINE)
    set(cmp_BASELINE ${name})
  endif()
  if(NOT cmp_PER_MILLE)
    set(cmp_PER_MILLE 5)
  endif()
  execute_process(COMMAND ${DIFF} ${BASELINES}/demo-${cmp_BASELINE}.png ${dir}/${name}.png 8
                          ${cmp_PER_MILLE}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("${name}: ${out}${err}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${dir}/${name}.png differs from demo-${name}.png")
  endif()
endfunction()

# ---- 1. every stored format ----
set(lines "^vireo demo: starting
vireo demo: no saved progress on card 1
vireo demo: title picture read from the disc: [0-9]+ bytes
vireo demo: scene 1: lights and glass
vireo demo: scene 2: fog
vireo demo: paused at frame ([0-9]+)
vireo demo: progress saved: scene 2, best score 100, longest run ([0-9]+) frames, saved 1 times
vireo-run: 470 of 470 frames run, ")
unset(first)
foreach(image ${IMAGES})
  get_filename_component(name ${image} LAST_EXT)
  string(SUBSTRING "${name}" 1 -1 name)
  set(dir ${DIR}/${name})
  file(MAKE_DIRECTORY ${dir})
  execute_process(COMMAND ${RUN} --frames 470 --buttons ${script} --card1 card.mcr
                          --shot 60:title-early.png --shot 175:title.png --shot 380:scene.png
                          --shot 470:paused.png
                          --vram vram.png ${image}
                  WORKING_DIRECTORY ${dir}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("${name}:\n${out}${err}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name} did not run (exit status ${status})")
  endif()
  if(NOT out MATCHES "${lines}")
    message(FATAL_ERROR "${name}: the console lines are not:\n${lines}")
  endif()
  set(run ${CMAKE_MATCH_2})
  if(NOT CMAKE_MATCH_1 EQUAL run)
    message(FATAL_ERROR "${name}: paused at frame ${CMAKE_MATCH_1} but saved a run of ${run}")
  endif()
  if(NOT DEFINED first)
    set(first "${out}")
    set(first_run ${run})
    set(first_name ${name})
  elseif(NOT out STREQUAL first)
    message(FATAL_ERROR "${name} ran differently from the first image")
  endif()
  foreach(picture title scene paused)
    compare_picture(${dir} ${picture})
  endforeach()
  # The title at frame 60, "PRESS START" shown or not (13 of every 1000
  # pixels).
  compare_picture(${dir} title-early BASELINE title PER_MILLE 20)

  # The card: its header, the file's directory frame and the record.
  frame(header 0x434d 0 0 "")
  expect_bytes(${name}/card.mcr 0 "${header}" "the card's header frame")
  frame(entry 0x51 8192 0xffff "BIVIREO-DEMO")
  expect_bytes(${name}/card.mcr 128 "${entry}" "the file's directory frame")
  progress_record_hex(record 1 100 ${run} 1)
  expect_bytes(${name}/card.mcr 8192 "${record}" "the progress record")
endforeach()

# ---- 2. the next boot on the same card ----
list(GET IMAGES 0 image)
execute_process(COMMAND ${RUN} --frames 250 --buttons ${again} --card1 card.mcr
                        --shot 175:title-saved.png ${image}
                WORKING_DIRECTORY ${DIR}/${first_name}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("again:\n${out}${err}")
set(lines "^vireo demo: starting
vireo demo: saved progress: scene 2, best score 100, longest run ${first_run} frames, saved 1 times
vireo demo: title picture read from the disc: [0-9]+ bytes
vireo demo: scene 1: lights and glass
vireo demo: paused at frame [0-9]+
vireo demo: progress saved: scene 1, best score 100, longest run ${first_run} frames, saved 2 times
")
if(NOT status EQUAL 0 OR NOT out MATCHES "${lines}")
  message(FATAL_ERROR "the second boot's console lines are not:\n${lines}")
endif()
compare_picture(${DIR}/${first_name} title-saved)
progress_record_hex(record 0 100 ${first_run} 2)
expect_bytes(${first_name}/card.mcr 8192 "${record}" "the progress record after the second boot")

# ---- 3. a state saved mid-scene ----
# The script from frame 300 on, its polls counted from the loaded state.
set(rest 0:LEFT,50:B,72:,90:X,92:RIGHT+UP,140:,160:START,162:)
set(dir ${DIR}/state)
file(MAKE_DIRECTORY ${dir})
execute_process(COMMAND ${RUN} --frames 300 --buttons ${script} --save-state mid.svs ${image}
                WORKING_DIRECTORY ${dir} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the state was not saved:
${out}${err}")
endif()
execute_process(COMMAND ${RUN} --frames 170 --buttons ${rest} --load-state mid.svs
                        --screenshot paused.png --vram vram.png ${image}
                WORKING_DIRECTORY ${dir} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("from the state:
${out}${err}")
string(REGEX MATCH "vireo demo: scene 2: fog\n.*saved 1 times\n" straight "${first}")
string(FIND "${out}" "${straight}vireo-run: 170 of 170 frames run" at)
if(NOT status EQUAL 0 OR NOT at EQUAL 0)
  message(FATAL_ERROR "the run from the state did not print what the straight run did:
${straight}")
endif()
execute_process(COMMAND ${DIFF} ${DIR}/${first_name}/vram.png ${dir}/vram.png 0 0
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("VRAM from the state: ${out}${err}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${dir}/vram.png differs from the straight run's")
endif()
message("the demo disc checked in ${IMAGES}")
