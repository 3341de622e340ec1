#!/usr/bin/env bash
# GTE benchmark: MIPS instructions per call of each GTE command on the
# handheld build, counted under qemu-mipsel with the qemu-insncount plugin.
# bench-gte runs one command COUNT and 2 x COUNT times; the difference of the
# two counts divided by COUNT is the cost of one call with its loop, and the
# same figure for an empty routine (the loop and call alone) is taken off.
# MVMVA is called through a routine that passes its instruction word, as
# translated code does.
# Targets: RTPS <= 200, RTPT <= 550, NCLIP <= 30.
# Usage: bench/gte/gte.sh [--no-build] [COUNT]   (default 1000). Build folder:
# build/mipsel, or VIREO_MIPSEL_BUILD.
set -euo pipefail
shopt -s inherit_errexit
root=$(git -C "$(dirname "$0")" rev-parse --show-toplevel 2>/dev/null || (cd "$(dirname "$0")/.." && pwd))
cd "$root"

build=1
if [ "${1:-}" = "--no-build" ]; then build=0; shift; fi
count=${1:-1000}
dir=${VIREO_MIPSEL_BUILD:-build/mipsel}

if [ "$build" = 1 ]; then
  if [ -f scripts/sysroot.sh ]; then bash scripts/sysroot.sh build/sysroot-mipsel; fi
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mipsel-linux-gnu.cmake" >/dev/null
  cmake --build "$dir" -j "$(nproc)" --target bench-gte >/dev/null
fi

if [ ! -x "$dir/bench/bench-gte" ]; then
  echo "no $dir/bench/bench-gte: build the handheld tree first" >&2
  exit 1
fi
tools="$root/../shared/tools/qemu-insncount"
if [ ! -x "$tools/build.sh" ]; then
  echo "no qemu-insncount at $tools" >&2
  exit 1
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
plugin=$("$tools/build.sh" "$tmp" | tail -1)

sysroot="${VIREO_SYSROOT:-$root/build/sysroot-mipsel}"

# MIPS instructions for COMMAND run N times.
insns() { # command n
  rm -f "$tmp/count"
  QEMU_SET_ENV="LD_LIBRARY_PATH=$sysroot/lib/mipsel-linux-gnu:$sysroot/usr/lib/mipsel-linux-gnu" \
    qemu-mipsel -L /usr/mipsel-linux-gnu -plugin "$plugin,out=$tmp/count" \
    "$dir/bench/bench-gte" "$1" "$2" >/dev/null
  local n
  n=$(sed -n 's/^insns \([0-9]*\)/\1/p' "$tmp/count")
  if [ -z "$n" ]; then
    echo "bench-gte $1 $2: no instruction count" >&2
    exit 1
  fi
  echo "$n"
}
# Instructions per call, loop included.
per_call() { # command
  local a b
  a=$(insns "$1" "$count")
  b=$(insns "$1" $((count * 2)))
  awk -v a="$a" -v b="$b" -v n="$count" 'BEGIN { printf "%.1f", (b - a) / n }'
}

loop=$(per_call none)
echo "MIPS instructions per GTE call (handheld build, loop and call of $loop taken off):"
for pair in rtps:200 rtpt:550 nclip:30 avsz3: ncds: ncdt: mvmva:; do
  name=${pair%%:*}
  target=${pair#*:}
  raw=$(per_call "$name")
  net=$(awk -v r="$raw" -v l="$loop" 'BEGIN { printf "%.1f", r - l }')
  printf '  %-6s %7s%s\n' "$(echo "$name" | tr a-z A-Z)" "$net" "${target:+   (target <= $target)}"
done
