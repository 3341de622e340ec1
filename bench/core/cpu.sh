#!/usr/bin/env bash
# CPU benchmark: runs the guest program bench-cpu (integer work that keeps
# every frame busy) on the headless runner for two run lengths and prints
# the cost of one guest instruction as a ratio, so start-up cancels out:
#   desktop:  host instructions per guest instruction (valgrind callgrind), target <= 20
#   handheld: MIPS instructions per guest instruction (qemu-mipsel with the
#             qemu-insncount plugin), target <= 25
# Usage: bench/core/cpu.sh [--no-build] [FRAMES]   (FRAMES: the shorter run, default 60;
# the longer one runs twice as many). Build folders: build/host and
# build/mipsel, or VIREO_HOST_BUILD / VIREO_MIPSEL_BUILD.
set -euo pipefail
source "$(dirname "$0")/../qemu.sh"
root=$bench_root

build=1
if [ "${1:-}" = "--no-build" ]; then build=0; shift; fi
short=${1:-60}
long=$((short * 2))
host_dir=${VIREO_HOST_BUILD:-build/host}
mipsel_dir=$bench_mipsel

# Builds one host: through the project's build script when there is one.
build_host() { # name folder [cmake options...]
  local name=$1 dir=$2
  shift 2
  if [ -f scripts/build.sh ] && [ "$dir" = "build/$name" ]; then
    bash scripts/build.sh "$name"
  else
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
    cmake --build "$dir" -j "$(nproc)" --target vireo-run guest-bench-cpu
  fi
}

if [ "$build" = 1 ]; then
  build_host host "$host_dir"
  if [ -f scripts/sysroot.sh ]; then bash scripts/sysroot.sh build/sysroot-mipsel; fi
  build_host mipsel "$mipsel_dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mipsel-linux-gnu.cmake"
fi

# Guest instructions from vireo-run's summary line (on stdout).
guest_count() { sed -n 's/.*frames run, \([0-9]*\) guest instructions.*/\1/p' "$1" | tail -1; }

# ratio HOST_SHORT HOST_LONG GUEST_SHORT GUEST_LONG
ratio() { awk -v a="$1" -v b="$2" -v c="$3" -v d="$4" 'BEGIN {
  if (d - c <= 0) { print "n/a"; exit }
  printf "%.2f", (b - a) / (d - c) }'; }

tmp=$bench_tmp

# Desktop: callgrind counts every instruction the process executes.
desktop() {
  local exe="$host_dir/guest/bench-cpu.exe" run="$host_dir/vireo-run" n host guest
  for n in "$short" "$long"; do
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$run" --frames "$n" --exe "$exe" \
      >"$tmp/d$n.out" 2>"$tmp/d$n.err"
  done
  for n in "$short" "$long"; do
    host[$n]=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$tmp/d$n.err" | tail -1)
    guest[$n]=$(guest_count "$tmp/d$n.out")
  done
  echo "desktop:  $(ratio "${host[$short]}" "${host[$long]}" "${guest[$short]}" "${guest[$long]}")" \
    "host instructions per guest instruction (target <= 20;" \
    "$((host[$long] - host[$short])) host / $((guest[$long] - guest[$short])) guest, frames $short vs $long)"
}

# Handheld: qemu-mipsel with the instruction-count plugin.
handheld() {
  local exe="$mipsel_dir/guest/bench-cpu.exe" run="$mipsel_dir/vireo-run" n mips guest
  for n in "$short" "$long"; do
    bench_qemu "$tmp/h$n.count" "$run" --frames "$n" --exe "$exe" >"$tmp/h$n.out"
    mips[$n]=$(sed -n 's/^insns \([0-9]*\)/\1/p' "$tmp/h$n.count")
    guest[$n]=$(guest_count "$tmp/h$n.out")
  done
  echo "handheld: $(ratio "${mips[$short]}" "${mips[$long]}" "${guest[$short]}" "${guest[$long]}")" \
    "MIPS instructions per guest instruction (target <= 25;" \
    "$((mips[$long] - mips[$short])) MIPS / $((guest[$long] - guest[$short])) guest, frames $short vs $long)"
}

desktop
handheld
