#!/usr/bin/env bash
# Installs everything the project needs on a Debian 12 machine: the desktop
# toolchain and libraries, the MIPS32 cross toolchain, qemu-user and the
# mipsel package lists (for the handheld sysroot). Safe to run repeatedly.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

packages=(
  build-essential cmake pkg-config clang-format
  libsdl1.2-dev zlib1g-dev libpng-dev libgtest-dev libbenchmark-dev
  g++-mipsel-linux-gnu gcc-mipsel-linux-gnu binutils-mipsel-linux-gnu
  qemu-user valgrind
  g++-mingw-w64-x86-64 wine fonts-wine xvfb xdotool x11-apps
  xorriso libz-mingw-w64-dev
  clang-14 libclang-rt-14-dev
)

need_update=0
if ! dpkg --print-foreign-architectures | grep -qx mipsel; then
  $SUDO dpkg --add-architecture mipsel
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# The handheld sysroot needs the mipsel package lists.
if ! apt-cache show libsdl1.2debian:mipsel >/dev/null 2>&1; then need_update=1; fi

if [ "${#missing[@]}" -gt 0 ] || [ "$need_update" -eq 1 ]; then
  $SUDO apt-get update -qq
fi
if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
