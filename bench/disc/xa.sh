#!/usr/bin/env bash
# XA benchmark: MIPS instructions per decoded XA audio sector on the
# handheld build, counted under qemu-mipsel with the qemu-insncount plugin.
# bench-xa decodes one sector COUNT and 2 x COUNT times as a stream; the
# difference of the two counts divided by COUNT is the cost of one sector
# with its loop, and the same figure for a loop that decodes nothing is
# taken off. A stream plays 75 sectors a second, 1.25 a frame at 60 Hz;
# the share of the frame's ~4 million instructions is printed beside it.
# Target: <= 100,000 instructions a sector (about 3% of a frame).
# Usage: bench/disc/xa.sh [--no-build] [COUNT]   (default 200). Build folder:
# build/mipsel, or VIREO_MIPSEL_BUILD.
set -euo pipefail
shopt -s inherit_errexit
source "$(dirname "$0")/../qemu.sh"

bench_prepare 200 bench-xa =bench/bench-xa -- "$@"
dir=$bench_mipsel

# Instructions per sector, loop included.
per_sector() { # format
  local a b
  a=$(bench_insns "$dir/bench/bench-xa" "$1" "$count")
  b=$(bench_insns "$dir/bench/bench-xa" "$1" $((count * 2)))
  awk -v a="$a" -v b="$b" -v n="$count" 'BEGIN { printf "%.1f", (b - a) / n }'
}

loop=$(per_sector none)
echo "MIPS instructions per XA sector (handheld build, loop of $loop taken off):"
for format in mono stereo mono8; do
  raw=$(per_sector "$format")
  awk -v r="$raw" -v l="$loop" -v f="$format" 'BEGIN {
    net = r - l
    printf "  %-7s %9.1f   %.2f%% of a 60 Hz frame at 75 sectors a second (target <= 100000)\n",
      f, net, net * 75 / 60 / 4000000 * 100 }'
done
