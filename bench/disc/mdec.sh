#!/usr/bin/env bash
# MDEC benchmark: MIPS instructions per decoded macroblock on the handheld
# build, counted under qemu-mipsel with the qemu-insncount plugin.
# mdec-picture makes a 320 x 240 picture (flat colours, gradients and a
# detailed pattern, a third each), vireo-mdec encodes it (300 macroblocks,
# one movie frame), and bench-mdec decodes the whole frame N and 2N times
# through the MDEC's DMA entry points; the difference of the two counts
# divided by N x 300 is the cost of one macroblock (run-length decoding,
# IDCT, colour conversion and the output). Also given: the figure for the
# detailed third alone, and a 15-frames-a-second movie's share of a 60 Hz
# frame's budget of ~4 million instructions, and the figure for the
# picture a console decoded (another encoder's stream).
# Target: <= 8,000 instructions per macroblock with 15-bit output.
# Usage: bench/disc/mdec.sh [--no-build] [N]   (default 4). Build folder:
# build/mipsel, or VIREO_MIPSEL_BUILD.
set -euo pipefail
shopt -s inherit_errexit
source "$(dirname "$0")/../qemu.sh"

bench_prepare 4 bench-mdec vireo-mdec-host mdec-picture-host =bench/bench-mdec =tools/vireo-mdec \
  =guest/mdec-picture -- "$@"
dir=$bench_mipsel

# The frame, and its detailed bottom third alone (5 rows of macroblocks).
"$dir/guest/mdec-picture" make "$bench_tmp/frame.png" 320 240
"$dir/guest/mdec-picture" make "$bench_tmp/tall.png" 320 720
for q in 1 2 4; do
  "$dir/tools/vireo-mdec" --qscale "$q" --table "$bench_tmp/tables" \
    "$bench_tmp/frame.png" "$bench_tmp/frame-q$q.mdec" >/dev/null
done
# Macroblock rows 30-44 of the tall picture: its detailed third.
"$dir/tools/vireo-mdec" --rows --qscale 2 --table "$bench_tmp/tables" \
  "$bench_tmp/tall.png" "$bench_tmp/tall.mdec" >/dev/null

# Instructions per macroblock: STREAM MACROBLOCKS DEPTH [TABLES]
per_macroblock() {
  local a b tables=${4:-$bench_tmp/tables}
  a=$(bench_insns "$dir/bench/bench-mdec" "$1" "$tables" "$2" "$count" "$3")
  b=$(bench_insns "$dir/bench/bench-mdec" "$1" "$tables" "$2" $((count * 2)) "$3")
  awk -v a="$a" -v b="$b" -v n="$count" -v m="$2" 'BEGIN { printf "%.0f", (b - a) / (n * m) }'
}

echo "MIPS instructions per macroblock (handheld build; 320x240 frame of 300 macroblocks):"
for row in "2 15" "1 15" "4 15" "2 24" "2 mono"; do
  set -- $row
  n=$(per_macroblock "$bench_tmp/frame-q$1.mdec" 300 "$2")
  share=$(awk -v n="$n" 'BEGIN { printf "%.1f", n * 300 / 4 / 4000000 * 100 }')
  label="qscale $1, $2"
  [ "$2" = mono ] && label="qscale $1, 15-bit grey"
  [ "$2" = 15 ] && label="qscale $1, 15-bit"
  [ "$2" = 24 ] && label="qscale $1, 24-bit"
  printf '  %-22s %6s   (15 frames/s movie: %s%% of a 60 Hz frame)%s\n' "$label" "$n" "$share" \
    "$([ "$row" = "2 15" ] && echo '   target <= 8000')"
done
# The detailed third: the first 30 rows of the tall picture are skipped by
# decoding them first; 600 + 300 macroblocks, less 600.
a=$(per_macroblock "$bench_tmp/tall.mdec" 600 15)
b=$(per_macroblock "$bench_tmp/tall.mdec" 900 15)
awk -v a="$a" -v b="$b" 'BEGIN { printf "  %-22s %6.0f\n", "detail only, 15-bit", (b * 900 - a * 600) / 300 }'
# The picture a console decoded (guest/mdec/hardware/): another encoder's
# stream at quantiser scale 1, its blocks ended without FE00h, decoded with
# the tables its program uploaded (the standard IDCT table).
hw=guest/mdec/hardware
n=$(per_macroblock "$hw/sunset.mdec" 300 15 "$hw/quant.bin")
printf '  %-22s %6s\n' "console's picture, 15" "$n"
