# Masters the disc the CD-ROM program boots from and reads, and stores it in
# every format the reader takes: OUT.bin (raw), OUT.cbn (by cbin), OUT.z and
# OUT.znx with their tables. The disc holds SYSTEM.CNF, the program as
# PSX.EXE and DATA.BIN: 7144 bytes, byte k = 33 + (7k + 13 (k >> 11)) % 94,
# the pattern the program checks.
# Run with -DEXE= -DOUT=path-without-extension -DMKDISC= -DXORRISO= -DCBIN= -DZIMAGE=.
set(content ${OUT}-content)
file(REMOVE_RECURSE ${content})
file(MAKE_DIRECTORY ${content})
file(WRITE ${content}/SYSTEM.CNF "BOOT = cdrom:\\PSX.EXE;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFFF0\r\n")
file(COPY_FILE ${EXE} ${content}/PSX.EXE)

set(data "")
foreach(k RANGE 0 7143)
  math(EXPR b "33 + (${k} * 7 + (${k} >> 11) * 13) % 94")
  string(ASCII ${b} c)
  string(APPEND data "${c}")
endforeach()
file(WRITE ${content}/DATA.BIN "${data}")

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/disc_images.cmake)
master_disc_formats(${OUT} VIREO_CDROM ${content})
