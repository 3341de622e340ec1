#!/usr/bin/env bash
# CPU benchmark: runs the guest program bench-cpu (integer work that keeps
# every frame busy) on the headless runner for two run lengths and prints
# the cost of one guest instruction as a ratio, so start-up cancels out:
#   desktop:  host instructions per guest instruction (valgrind callgrind), target <= 20
#   handheld: MIPS instructions per guest instruction (qemu-mipsel with the
#             qemu-insncount plugin) on the interpreter, target <= 25, and on
#             the default back-end when it is the recompiler, target <= 4,
#             with its code bytes per translated guest instruction and block
#             exits per thousand guest instructions (vireo-run --stats)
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

# Handheld: qemu-mipsel with the instruction-count plugin, both back-ends.
# handheld_runs TAG ARGS...: runs the two lengths with ARGS, keeping the
# output in $tmp/TAG<frames>.out and the counts in mips[] and guest[].
handheld_runs() {
  local tag=$1 exe="$mipsel_dir/guest/bench-cpu.exe" run="$mipsel_dir/vireo-run" n
  shift
  for n in "$short" "$long"; do
    bench_qemu "$tmp/$tag$n.count" "$run" "$@" --frames "$n" --exe "$exe" >"$tmp/$tag$n.out"
    mips[$n]=$(sed -n 's/^insns \([0-9]*\)/\1/p' "$tmp/$tag$n.count")
    guest[$n]=$(guest_count "$tmp/$tag$n.out")
  done
}

# One figure of the recompiler's --stats line: stat FILE FIELD (blocks,
# instructions, code, exits).
stat() {
  sed -n "s/.*recompiler: \([0-9]*\) blocks, \([0-9]*\) instructions translated, \([0-9]*\) code bytes, \([0-9]*\) exits.*/\1 \2 \3 \4/p" "$1" |
    tail -1 | awk -v f="$2" '{ print (f == "blocks") ? $1 : (f == "instructions") ? $2 : (f == "code") ? $3 : $4 }'
}

handheld() {
  local backend
  local -a mips guest
  handheld_runs hi --interpreter
  echo "handheld: $(ratio "${mips[$short]}" "${mips[$long]}" "${guest[$short]}" "${guest[$long]}")" \
    "MIPS instructions per guest instruction (target <= 25;" \
    "$((mips[$long] - mips[$short])) MIPS / $((guest[$long] - guest[$short])) guest, frames $short vs $long)"

  handheld_runs hd --stats
  backend=$(sed -n 's/.*, back-end \([a-z]*\), .*/\1/p' "$tmp/hd$long.out" | tail -1)
  if [ "$backend" != recompiler ]; then
    echo "handheld recompiler: not in this build (the default back-end is the ${backend:-unknown})"
    return
  fi
  local code insns exits_s exits_l
  code=$(stat "$tmp/hd$long.out" code)
  insns=$(stat "$tmp/hd$long.out" instructions)
  exits_s=$(stat "$tmp/hd$short.out" exits)
  exits_l=$(stat "$tmp/hd$long.out" exits)
  echo "handheld recompiler: $(ratio "${mips[$short]}" "${mips[$long]}" "${guest[$short]}" "${guest[$long]}")" \
    "MIPS instructions per guest instruction, whole process (target <= 4;" \
    "$((mips[$long] - mips[$short])) MIPS / $((guest[$long] - guest[$short])) guest, frames $short vs $long)"
  echo "handheld recompiler: $(awk -v c="$code" -v i="$insns" 'BEGIN { printf "%.1f", i ? c / i : 0 }')" \
    "code bytes per translated guest instruction ($code bytes for $insns instructions);" \
    "$(ratio 0 "$(((exits_l - exits_s) * 1000))" "${guest[$short]}" "${guest[$long]}")" \
    "block exits per thousand guest instructions"
}

desktop
handheld
