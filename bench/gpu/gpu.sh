#!/usr/bin/env bash
# GPU benchmarks on the handheld build, counted under qemu-mipsel with the
# qemu-insncount plugin. Each figure is the difference of two run lengths,
# so start-up cancels out.
# Usage: bench/gpu/gpu.sh [--no-build]. Build folder: build/mipsel, or
# VIREO_MIPSEL_BUILD; the drawing throughput on the desktop uses build/host,
# or VIREO_HOST_BUILD.
set -euo pipefail
source "$(dirname "$0")/../qemu.sh"

build=1
if [ "${1:-}" = "--no-build" ]; then build=0; shift; fi
dir=$bench_mipsel

if [ "$build" = 1 ]; then bench_build_mipsel bench-gpu_display bench-gpu_raster_count; fi
bench_plugin
insns() { bench_insns "$@"; }

# --- Display conversion -----------------------------------------------------
# bench-gpu_display converts the 320x240 picture N and 2N times; the
# difference per converted screen pixel is the figure. Target <= 2.
display() {
  local n=20 width a b
  echo "Display conversion, MIPS instructions per screen pixel (target <= 2):"
  for width in 256 320 368 384 512 640 "320 24" "640 24"; do
    # shellcheck disable=SC2086
    set -- $width
    a=$(insns "$dir/bench/bench-gpu_display" "$1" "$n" ${2:-})
    b=$(insns "$dir/bench/bench-gpu_display" "$1" $((n * 2)) ${2:-})
    printf '  %-8s %6s\n' "$1${2:+ 24-bit}" \
      "$(awk -v a="$a" -v b="$b" -v n="$n" 'BEGIN { printf "%.2f", (b - a) / (n * 320 * 240) }')"
  done
}
display

# --- Drawing ----------------------------------------------------------------
# bench-gpu_raster_count draws one case (a 256 x 256 primitive, 65536
# pixels, setup included) N and 2N times; the difference per pixel is the
# figure. Targets: flat fill <= 4, 4-bit textured and modulated <= 30,
# Gouraud textured semi-transparent <= 40.
drawing() {
  local n=4 c a b
  echo "Drawing, MIPS instructions per pixel:"
  for c in fill:4 fill-semi gouraud line sprite-4bit-modulated:30 sprite-15bit \
    poly-4bit-modulated:30 poly-4bit-raw poly-8bit-modulated poly-15bit-modulated \
    poly-gouraud-4bit-semi:40 poly-gouraud-15bit-semi:40 gouraud-dithered \
    poly-4bit-modulated-dithered poly-gouraud-4bit-semi-dithered \
    poly-gouraud-15bit-semi-dithered; do
    a=$(insns "$dir/bench/bench-gpu_raster_count" "${c%%:*}" "$n")
    b=$(insns "$dir/bench/bench-gpu_raster_count" "${c%%:*}" $((n * 2)))
    printf '  %-24s %6s%s\n' "${c%%:*}" \
      "$(awk -v a="$a" -v b="$b" -v n="$n" 'BEGIN { printf "%.2f", (b - a) / (n * 65536) }')" \
      "$([ "${c#*:}" != "$c" ] && echo "   (target <= ${c#*:})")"
  done
}
drawing

# Desktop throughput of the same cases (Google Benchmark), as ratios of
# pixels per second against the flat fill.
host_dir=${VIREO_HOST_BUILD:-build/host}
drawing_desktop() {
  if [ "$build" = 1 ]; then
    cmake -S . -B "$host_dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$host_dir" -j "$(nproc)" --target bench-gpu_raster >/dev/null
  fi
  if [ ! -x "$host_dir/bench/bench-gpu_raster" ]; then
    echo "Drawing on the desktop: no $host_dir/bench/bench-gpu_raster (Google Benchmark missing?)"
    return
  fi
  echo "Drawing on the desktop, pixels per second as a share of the flat fill:"
  "$host_dir/bench/bench-gpu_raster" --benchmark_format=csv 2>/dev/null | awk -F, '
    /^"?name/ { for (i = 1; i <= NF; i++) if ($i == "items_per_second") col = i; next }
    col && NF >= col { gsub(/"/, "", $1); name[++n] = $1; rate[n] = $col; if ($1 == "fill") fill = $col }
    END { for (i = 1; i <= n; i++) printf "  %-24s %6.3f\n", name[i], rate[i] / fill }'
}
drawing_desktop
