# Masters the test disc and stores it in every format the reader takes:
# disc.bin (raw), disc.cbn (CISO by cbin), disc.z and disc.znx with their
# tables. The disc holds a SYSTEM.CNF, a boot EXE, a compressible text file
# of many sectors, a file of noise (stored as is in the CISO image, since
# deflate cannot shrink it) and a file in a subfolder.
# Run with -DOUT=folder -DEXEPACK= -DMKDISC= -DXORRISO= -DCBIN= -DZIMAGE=.
set(content ${OUT}/content)
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${content}/SUB)

file(WRITE ${content}/SYSTEM.CNF "BOOT = cdrom:\\PSX.EXE;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFFF0\r\n")
file(WRITE ${OUT}/program.bin "a program the reader's tests never run\n")
set(text "")
foreach(i RANGE 1 2500)
  string(APPEND text "line ${i} of the text file\n")
endforeach()
file(WRITE ${content}/TEXT.TXT "${text}")
file(WRITE ${content}/SUB/INNER.TXT "inside a folder\n")

# Noise: 20 sectors of bytes 1..255 from a linear congruential generator
# (a CMake string cannot hold a zero byte).
set(x 12345)
set(noise "")
foreach(i RANGE 1 40960)
  math(EXPR x "(${x} * 1103515245 + 12345) & 2147483647")
  math(EXPR b "(${x} >> 16) % 255 + 1")
  string(ASCII ${b} c)
  string(APPEND noise "${c}")
endforeach()
file(WRITE ${content}/NOISE.BIN "${noise}")

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/disc_images.cmake)

run(${EXEPACK} ${OUT}/program.bin ${content}/PSX.EXE)
master_disc_formats(${OUT}/disc VIREO_TEST ${content})
