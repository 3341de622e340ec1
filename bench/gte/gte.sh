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
source "$(dirname "$0")/../qemu.sh"

bench_prepare 1000 bench-gte =bench/bench-gte -- "$@"
dir=$bench_mipsel

# MIPS instructions for COMMAND run N times.
insns() { bench_insns "$dir/bench/bench-gte" "$1" "$2"; }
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
