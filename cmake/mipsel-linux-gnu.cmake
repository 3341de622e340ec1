# The handheld build: MIPS32 little-endian Linux through Debian's cross
# compiler. Libraries (SDL 1.2, zlib, libpng) come from a sysroot unpacked by
# scripts/sysroot.sh; tests run under qemu-mipsel.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR mips)

set(CMAKE_C_COMPILER mipsel-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER mipsel-linux-gnu-g++)

if(DEFINED ENV{VIREO_SYSROOT})
  set(VIREO_SYSROOT "$ENV{VIREO_SYSROOT}")
else()
  get_filename_component(VIREO_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../build/sysroot-mipsel" ABSOLUTE)
endif()
set(ENV{VIREO_SYSROOT} "${VIREO_SYSROOT}")

set(CMAKE_FIND_ROOT_PATH "${VIREO_SYSROOT}" /usr/mipsel-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_LIBRARY_ARCHITECTURE mipsel-linux-gnu)

# Position-dependent code with PLT calls (-mplt): globals are reached with
# lui/lw instead of through the GOT and no function sets up gp, which makes
# every handler of the interpreter and the GPU a few instructions shorter.
# The image base stays far below the guest RAM window at 0x10000000.
set(CMAKE_C_FLAGS_INIT "-fno-pie -mplt")
set(CMAKE_CXX_FLAGS_INIT "-fno-pie -mplt")
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-no-pie -Wl,-rpath-link,${VIREO_SYSROOT}/usr/lib/mipsel-linux-gnu:${VIREO_SYSROOT}/lib/mipsel-linux-gnu:${VIREO_SYSROOT}/usr/lib/mipsel-linux-gnu/pulseaudio")

# Under qemu the C runtime comes from the cross compiler's folder and the
# libraries the programs link (zlib, libpng) from the sysroot.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-mipsel -L /usr/mipsel-linux-gnu
    -E LD_LIBRARY_PATH=${VIREO_SYSROOT}/lib/mipsel-linux-gnu:${VIREO_SYSROOT}/usr/lib/mipsel-linux-gnu)
