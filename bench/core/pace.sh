#!/usr/bin/env bash
# The guest's pace against the console's: the cycles that loops take on a
# real console (from its own logs, guest/hardware/) and in vireo at cycle
# multipliers 1, 2, 3 and 10 (the desktop's default is 2, the handheld's
# 10), on the desktop build. Cycles are guest time, so the figures are the
# same on every machine:
#   delay      the timers program's delay(1000): nop, addiu, bnez, nop from
#              the instruction cache (the console: 1011)
#   ram-loop   dma-chain-looping's work: a volatile word in RAM added to 1000
#              times (the console: 16040)
#   cache/ram/copy  bench-pace (bench/core/pace_guest.c): 1000 instructions
#              of the delay loop, 3000 of a RAM read-add-write loop, 1536 of
#              a word copy
# and, per multiplier, the geometric mean of vireo's time over the
# console's for the two loops the console measured (1.00 is the console's
# pace). Usage: bench/core/pace.sh [--no-build]
set -euo pipefail
cd "$(git -C "$(dirname "$0")" rev-parse --show-toplevel)"
dir=${VIREO_HOST_BUILD:-build/host}
if [ "${1:-}" != "--no-build" ]; then bash scripts/build.sh host >/dev/null; fi
run=$dir/vireo-run
hw=guest/hardware

# The median of the counts on the line of file $1 that starts with $2.
median() {
  grep -m1 -F "$2" "$1" | sed 's/.*: *//' | tr ',' '\n' | awk 'NF {print $1}' | sort -n |
    awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'
}

printf '%-10s %8s' loop console
for m in 1 2 3 10; do printf ' %8s' "x$m"; done
printf '\n'
declare -A got
for m in 1 2 3 10; do
  "$run" --exe $hw/timers.exe --hle --frames 150 --cycle-mult $m >"$dir/pace-timers.txt"
  got[delay,$m]=$(median "$dir/pace-timers.txt" "Timer2, clock:   System clock, 1000 cycles delay")
  "$run" --exe $hw/dma-chain-looping.exe --hle --frames 300 --cycle-mult $m >"$dir/pace-dma.txt"
  got[ram-loop,$m]=$(sed -n 's/.*Work took \([0-9]*\) ticks$/\1/p' "$dir/pace-dma.txt" | sed -n 1p)
  line=$("$run" --exe "$dir/guest/bench-pace.exe" --hle --frames 10 --cycle-mult $m | sed -n "/^pace:/p")
  read -r got[cache,$m] got[ram,$m] got[copy,$m] < <(echo "$line" |
    sed 's/pace: cache \([0-9]*\) .*ram \([0-9]*\) .*copy \([0-9]*\) .*/\1 \2 \3/')
done
declare -A console=([delay]=1011 [ram-loop]=16040 [cache]=- [ram]=- [copy]=-)
for loop in delay ram-loop cache ram copy; do
  printf '%-10s %8s' "$loop" "${console[$loop]}"
  for m in 1 2 3 10; do printf ' %8s' "${got[$loop,$m]}"; done
  printf '\n'
done
printf '%-10s %8s' pace 1.00
for m in 1 2 3 10; do
  awk -v a="${got[delay,$m]}" -v b="${got[ram-loop,$m]}" \
    'BEGIN { printf " %8.2f", sqrt((a / 1011) * (b / 16040)) }'
done
printf '\n'
