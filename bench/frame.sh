#!/usr/bin/env bash
# Frame benchmark: what one emulated frame of the reference workload costs.
#   handheld: MIPS instructions per emulated frame (qemu-mipsel with the
#             qemu-insncount plugin; the difference of N and 2N frames, so
#             start-up cancels out), as a share of the device's budget of
#             about 4 million instructions per 60 Hz frame;
#   desktop:  the same frames under callgrind, split by part (CPU back-end,
#             GPU drawing, display conversion, GTE, DMA, the rest), from a
#             build with symbols in build/bench-desktop.
# The workload is the demo disc booted through the high-level BIOS: after the
# title (START at frame 200, the measured frames start at 240), the view turns
# with LEFT held through scene 1 (lit, textured, Gouraud-shaded objects and
# a glass panel) and, from the middle of the measured frames, scene 2 (nine
# fogged crates): the GTE, DMA 2 linked lists, double buffering. Frames
# 240 + N and 240 + 2N are counted, so the difference is N frames of play.
# VIREO_FRAME_ARGS replaces the workload's vireo-run arguments (the frame
# counts stay the same).
# Usage: bench/frame.sh [--no-build] [N]   (default 40)
set -euo pipefail
export LC_ALL=C
source "$(dirname "$0")/qemu.sh"

bench_prepare 40 vireo-run guest-demo-disc =vireo-run =guest/vireo-demo.bin -- "$@"
lead=240
short=$((lead + count))
long=$((lead + count * 2))
budget=4000000

workload() { # build folder
  if [ -n "${VIREO_FRAME_ARGS:-}" ]; then
    echo "$VIREO_FRAME_ARGS"
  else
    echo "--buttons 0:SELECT+LEFT,2:,200:START,202:,204:LEFT,$((short + count / 2)):LEFT+X,$((short + count / 2 + 2)):LEFT $1/guest/vireo-demo.bin"
  fi
}
frames_run() { sed -n 's/^vireo-run: \([0-9]*\) of.*/\1/p' "$1" | tail -1; }

# ---- handheld ----
declare -A mips
for n in "$short" "$long"; do
  # shellcheck disable=SC2046
  bench_qemu "$bench_tmp/h$n.count" "$bench_mipsel/vireo-run" --frames "$n" \
    $(workload "$bench_mipsel") >"$bench_tmp/h$n.out"
  mips[$n]=$(sed -n 's/^insns \([0-9]*\)/\1/p' "$bench_tmp/h$n.count")
  if [ "$(frames_run "$bench_tmp/h$n.out")" != "$n" ]; then
    echo "the workload stopped before $n frames:" >&2
    cat "$bench_tmp/h$n.out" >&2
    exit 1
  fi
done
per_frame=$(((mips[$long] - mips[$short]) / count))
awk -v f="$per_frame" -v b="$budget" -v s="$short" -v l="$long" 'BEGIN {
  printf "handheld: %d MIPS instructions per emulated frame = %.0f%% of the %d budget (frames %d vs %d)\n",
    f, 100 * f / b, b, s, l }'

# ---- desktop, by part ----
if ! command -v valgrind >/dev/null || ! command -v callgrind_annotate >/dev/null; then
  echo "desktop: valgrind not found, no split by part"
  exit 0
fi
prof=build/bench-desktop
if [ "${1:-}" != "--no-build" ] || [ ! -x "$prof/vireo-run" ]; then
  cmake -S . -B "$prof" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g >/dev/null
  if ! cmake --build "$prof" -j "$(nproc)" --target vireo-run guest-demo-disc >"$bench_tmp/build.log" 2>&1; then
    cat "$bench_tmp/build.log" >&2
    exit 1
  fi
fi
for n in "$short" "$long"; do
  # shellcheck disable=SC2046
  valgrind --tool=callgrind --callgrind-out-file="$bench_tmp/d$n.cg" "$prof/vireo-run" \
    --frames "$n" $(workload "$prof") >/dev/null 2>&1
  callgrind_annotate --auto=no --inclusive=no --threshold=100 "$bench_tmp/d$n.cg" >"$bench_tmp/d$n.txt"
done
# Sums the exclusive counts of each part, by the source file of each
# function; the difference of the two runs is N frames' worth.
split() {
  awk '
    /^ *[0-9,]+ .*[^ ]+:[^ ]+/ {
      n = $1; gsub(",", "", n); f = $0
      part = "rest (devices, BIOS, libraries)"
      if (f ~ /src\/core\/(interpreter|r3000a)/) part = "CPU back-end"
      else if (f ~ /src\/gpu\/gpu_display/) part = "display conversion"
      else if (f ~ /src\/gpu\//) part = "GPU drawing"
      else if (f ~ /src\/gte\//) part = "GTE"
      else if (f ~ /src\/core\/psxdma/) part = "DMA"
      else if (f ~ /src\/core\/psxmem/) part = "memory map"
      sum[part] += n
    }
    END { for (p in sum) printf "%s\t%.0f\n", p, sum[p] }' "$1"
}
split "$bench_tmp/d$short.txt" | sort >"$bench_tmp/a"
split "$bench_tmp/d$long.txt" | sort >"$bench_tmp/b"
echo "desktop: x86-64 instructions per emulated frame, by part (callgrind, frames $short vs $long):"
join -t $'\t' "$bench_tmp/a" "$bench_tmp/b" | awk -F'\t' -v f="$((long - short))" '
  { d = ($3 - $2) / f; part[$1] = d; total += d }
  END {
    for (p in part) printf "%.0f\t%s\t%.1f\n", part[p], p, 100 * part[p] / total
    printf "%.0f\ttotal\t100.0\n", total
  }' | sort -t $'\t' -k1,1nr | awk -F'\t' '{ printf "  %-34s %12d  %5.1f%%\n", $2, $1, $3 }'
# The functions that cost most, by the same difference.
functions() {
  awk '/^ *[0-9,]+ .*[^ ]+:[^ ]+/ {
      n = $1; gsub(",", "", n); f = $0; sub(/^ *[0-9,]+ *(\([^)]*\))? */, "", f)
      sub(/ \[[^]]*\]$/, "", f); sub(/^[^:]*\//, "", f); gsub(/\(anonymous namespace\)::/, "", f)
      sum[substr(f, 1, 100)] += n
    }
    END { for (f in sum) printf "%s\t%.0f\n", f, sum[f] }' "$1" | sort
}
functions "$bench_tmp/d$short.txt" >"$bench_tmp/fa"
functions "$bench_tmp/d$long.txt" >"$bench_tmp/fb"
echo "desktop: the costliest functions, x86-64 instructions per emulated frame:"
join -t $'\t' "$bench_tmp/fa" "$bench_tmp/fb" | awk -F'\t' -v f="$((long - short))" '
  { printf "%.0f\t%s\n", ($3 - $2) / f, $1 }' | sort -t $'\t' -k1,1nr | head -8 |
  awk -F'\t' '{ printf "  %10d  %s\n", $1, $2 }'
