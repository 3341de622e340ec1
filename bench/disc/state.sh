#!/usr/bin/env bash
# Save-state benchmark: MIPS instructions for one SaveState and one
# LoadState on the handheld build, counted under qemu-mipsel with the
# qemu-insncount plugin. vireo-run boots state-count.exe and runs no frame;
# the same run with --save-state, and with --load-state of that file, less
# the bare run, gives the cost of each. Shown as a share of the ~4 million
# instructions of a 60 Hz frame.
# Usage: bench/disc/state.sh [--no-build]. Build folder: build/mipsel, or
# VIREO_MIPSEL_BUILD.
set -euo pipefail
shopt -s inherit_errexit
source "$(dirname "$0")/../qemu.sh"

bench_prepare 0 vireo-run guest-state-count =vireo-run =guest/state-count.exe -- "$@"
dir=$bench_mipsel
exe=$dir/guest/state-count.exe

# The state loaded is one saved after 20 frames of the program.
bench_qemu "$bench_tmp/count" "$dir/vireo-run" --frames 20 --exe "$exe" \
  --save-state "$bench_tmp/loaded.svs" >/dev/null
run() { bench_insns "$dir/vireo-run" --frames 0 --exe "$exe" "$@"; }
bare=$(run)
save=$(run --save-state "$bench_tmp/saved.svs")
load=$(run --load-state "$bench_tmp/loaded.svs")
echo "MIPS instructions per state operation (handheld build):"
for pair in "SaveState:$((save - bare))" "LoadState:$((load - bare))"; do
  awk -v name="${pair%%:*}" -v n="${pair#*:}" \
    'BEGIN { printf "  %-10s %10d  (%.1f frames of 4 M)\n", name, n, n / 4000000 }'
done
