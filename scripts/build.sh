#!/usr/bin/env bash
# Configures and builds one host into build/HOST:
#   host     the desktop (x86-64) build
#   mipsel   the handheld build (MIPS32 little-endian), with its sysroot
#   sanitize the desktop build with AddressSanitizer and UBSan
#   fuzz     the fuzz targets (clang, libFuzzer, AddressSanitizer and UBSan)
set -euo pipefail
cd "$(dirname "$0")/.."

host=${1:-host}
jobs=$(nproc)
case "$host" in
  host)
    cmake -S . -B build/host -DCMAKE_BUILD_TYPE=Release -DVIREO_WERROR=ON >/dev/null ;;
  mipsel)
    bash scripts/sysroot.sh build/sysroot-mipsel
    VIREO_SYSROOT="$PWD/build/sysroot-mipsel" cmake -S . -B build/mipsel -DCMAKE_BUILD_TYPE=Release \
      -DVIREO_WERROR=ON -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mipsel-linux-gnu.cmake" >/dev/null ;;
  sanitize)
    # -O1 with line tables only: the sanitizers' reports keep their source
    # lines, and the build takes half the time it takes at -O2 -g.
    cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIREO_WERROR=ON \
      -DVIREO_SANITIZE=ON "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
      "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" >/dev/null ;;
  fuzz)
    CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVIREO_WERROR=ON -DVIREO_FUZZ=ON "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
      "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" >/dev/null
    cmake --build build/fuzz -j "$jobs" --target fuzz-targets
    exit 0 ;;
  *) echo "build.sh: unknown host '$host' (host, mipsel, sanitize or fuzz)" >&2; exit 2 ;;
esac
cmake --build "build/$host" -j "$jobs"
