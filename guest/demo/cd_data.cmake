# Makes the files of the CD library's test disc in DIR: SYSTEM.CNF booting
# CDTEST.EXE, SMALL.TXT (one line of text, less than a sector) and
# PATTERN.BIN (40000 bytes, byte k = 1 + (k % 251) * 89 % 255: the period
# does not divide a sector, so a sector out of place or shifted shows).
#   cmake -DDIR=folder -P cd_data.cmake
file(MAKE_DIRECTORY ${DIR})
file(WRITE ${DIR}/SYSTEM.CNF "BOOT = cdrom:\\CDTEST.EXE;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFFF0\r\n")
file(WRITE ${DIR}/SMALL.TXT "vireo cd: a small file in the root\n")

set(block "")
set(head "")
foreach(j RANGE 0 250)
  math(EXPR b "1 + (${j} * 89) % 255")
  string(ASCII ${b} c)
  string(APPEND block "${c}")
  if(j LESS 91)
    string(APPEND head "${c}")
  endif()
endforeach()
string(REPEAT "${block}" 159 data) # 39909 bytes, then 91 more
file(WRITE ${DIR}/PATTERN.BIN "${data}${head}")
