#!/usr/bin/env bash
# Where the handheld build's instructions go on the recompiler: runs
# bench-cpu (or the demo disc with --demo) for N and 2N frames under
# qemu-mipsel with a per-address counting plugin and prints, per guest
# instruction of the difference, the MIPS instructions spent
#   in translated code (the code buffer), target <= 2.5
#   translating (the translators, emitter and register cache; also given per
#     guest instruction translated, target <= 300)
#   dispatching and linking, and in the guest's time (update_hw and the
#     root counters)
# and the costliest functions; with --listing, the hottest translated code
# disassembled with the count of every instruction.
# Usage: bench/recompiler/profile.sh [--no-build] [--demo] [--listing] [FRAMES]
# Build folder: build/mipsel, or VIREO_MIPSEL_BUILD.
set -euo pipefail
source "$(dirname "$0")/../qemu.sh"

build=1
demo=0
listing=0
while [ $# -gt 0 ]; do
  case $1 in
  --no-build) build=0 ;;
  --demo) demo=1 ;;
  --listing) listing=1 ;;
  *) break ;;
  esac
  shift
done
short=${1:-60}
long=$((short * 2))
if [ "$build" = 1 ]; then bench_build_mipsel vireo-run guest-bench-cpu guest-demo-disc; fi
run="$bench_mipsel/vireo-run"
if [ "$demo" = 1 ]; then
  # The demo as bench/frame.sh plays it: frames 240 + N and 240 + 2N.
  n=$short
  short=$((240 + n))
  long=$((240 + 2 * n))
  args=(--buttons "0:SELECT+LEFT,2:,200:START,202:,204:LEFT,$((short + n / 2)):LEFT+X,$((short + n / 2 + 2)):LEFT"
    "$bench_mipsel/guest/vireo-demo.bin")
else
  args=(--exe "$bench_mipsel/guest/bench-cpu.exe")
fi

plugin="$bench_tmp/pcprofile.so"
cc -shared -fPIC -O2 -o "$plugin" "$bench_root/bench/recompiler/pcprofile.c"
for n in "$short" "$long"; do
  QEMU_SET_ENV="LD_LIBRARY_PATH=$bench_sysroot/lib/mipsel-linux-gnu:$bench_sysroot/usr/lib/mipsel-linux-gnu" \
    VIREO_REC_DUMP="$bench_tmp/code" qemu-mipsel -L /usr/mipsel-linux-gnu \
    -plugin "$plugin,out=$bench_tmp/p$n" "$run" --stats --frames "$n" "${args[@]}" >"$bench_tmp/o$n"
done

guest() { sed -n 's/.*frames run, \([0-9]*\) guest instructions.*/\1/p' "$1" | tail -1; }
translated() { sed -n 's/.*, \([0-9]*\) instructions translated.*/\1/p' "$1" | tail -1; }

# Functions by address, each tagged with its group.
nmtool=mipsel-linux-gnu-nm
objs="$bench_mipsel/CMakeFiles/vireo-core.dir/src/recompiler"
{
  for o in "$objs"/translate_*.o "$objs"/loop.cpp.o "$objs"/mips/emit.cpp.o "$objs"/mips/regcache.cpp.o; do
    "$nmtool" -C --defined-only "$o" | awk '$2 ~ /^[tTW]$/ { $1 = ""; $2 = ""; sub(/^  /, ""); print "translate\t" $0 }'
  done
} | sort -u >"$bench_tmp/groups"
"$nmtool" -C -n -S --defined-only "$run" >"$bench_tmp/syms"

awk -v groups="$bench_tmp/groups" -v syms="$bench_tmp/syms" \
  -v gs="$(guest "$bench_tmp/o$short")" -v gl="$(guest "$bench_tmp/o$long")" \
  -v tl="$(translated "$bench_tmp/o$long")" \
  -v fs="$bench_tmp/p$short" -v fl="$bench_tmp/p$long" '
function hex(s,   i, v, c) {
  v = 0
  s = tolower(s)
  for (i = 1; i <= length(s); i++) { c = index("0123456789abcdef", substr(s, i, 1)) - 1; v = v * 16 + c }
  return v
}
function group(name) {
  if (name ~ /callHook|writeStatusCause/) return "other" # routines the translated code calls
  if (name in tag) return tag[name]
  if (name ~ /recRecompile|recordBlock|checkBlock|writeStubs|recEmit|recTranslateDelaySlot|recFetch|emitTimeCheck/) return "translate"
  if (name ~ /recDispatch|recNext|linkExit|recInterpretHere|blockAt|unlinkIncoming|recLoopReport/) return "dispatch"
  if (name ~ /update_hw|rcnt|psxBranchTest|psxRcnt/) return "time"
  return "other"
}
BEGIN {
  FS = "\t"
  while ((getline line < groups) > 0) { split(line, f, "\t"); tag[f[2]] = f[1] }
  FS = " "
  n = 0
  while ((getline line < syms) > 0) {
    if (split(line, f, " ") < 4 || f[3] !~ /^[tTWbBdD]$/) continue
    a = hex(f[1]); s = hex(f[2]); name = line; sub(/^[^ ]+ [^ ]+ [^ ]+ /, "", name)
    if (name ~ /recMemBase/) { bufLo = a; bufHi = a + s; continue }
    if (f[3] !~ /^[tTW]$/) continue
    lo[n] = a; hi[n] = a + s; nm[n] = name; n++
  }
  # Instructions by function, long run minus short run.
  while ((getline line < fl) > 0) { split(line, f, " "); cnt[f[1]] += f[2] }
  for (k in cnt) whole[k] = cnt[k]
  while ((getline line < fs) > 0) { split(line, f, " "); cnt[f[1]] -= f[2] }
  # Translation over the whole long run, per guest instruction translated.
  for (k in whole) {
    a = hex(k)
    if (a >= bufLo && a < bufHi) continue
    l = 0; h = n - 1; w = -1
    while (l <= h) { m = int((l + h) / 2); if (lo[m] <= a) { w = m; l = m + 1 } else h = m - 1 }
    if (w >= 0 && a < hi[w] && group(nm[w]) == "translate") {
      translating += whole[k]
      byTranslator[nm[w]] += whole[k]
    }
  }
  for (k in cnt) {
    a = hex(k); c = cnt[k]
    if (a >= bufLo && a < bufHi) { by["translated code"] += c; total += c; continue }
    l = 0; h = n - 1; w = -1
    while (l <= h) { m = int((l + h) / 2); if (lo[m] <= a) { w = m; l = m + 1 } else h = m - 1 }
    name = (w >= 0 && a < hi[w]) ? nm[w] : "(libraries)"
    fn[name] += c; total += c
    g = (name == "(libraries)") ? "other" : group(name)
    by[g] += c
  }
  g = gl - gs
  printf "handheld recompiler, frames %d vs %d: %d guest instructions, %d MIPS instructions = %.2f per guest instruction\n", 0, 0, g, total, total / g
  printf "  translated code   %6.2f per guest instruction (target <= 2.5)\n", by["translated code"] / g
  printf "  translation       %6.2f per guest instruction; over the whole run %.0f per guest instruction translated (%d translated, target <= 300)\n", by["translate"] / g, tl ? translating / tl : 0, tl
  printf "  dispatch, linking %6.2f\n  guest time        %6.2f\n  the rest          %6.2f\n", by["dispatch"] / g, by["time"] / g, by["other"] / g
  printf "costliest translation functions (MIPS instructions per guest instruction translated):\n"
  for (k in byTranslator) printf "%.6f\t%s\n", byTranslator[k] / tl, k | "sort -rn | head -8 | awk -F\"\\t\" \"{ printf \\\"  %6.1f  %s\\\\n\\\", \\$1, \\$2 }\""
  close("sort -rn | head -8 | awk -F\"\\t\" \"{ printf \\\"  %6.1f  %s\\\\n\\\", \\$1, \\$2 }\"")
  printf "costliest functions (MIPS instructions per guest instruction):\n"
  for (k in fn) printf "%.6f\t%s\n", fn[k] / g, k | "sort -rn | head -12 | awk -F\"\\t\" \"{ printf \\\"  %6.3f  %s\\n\\\", \\$1, \\$2 }\""
}' | sed "s/frames 0 vs 0/frames $short vs $long/"

# The hottest translated code of the longer run: runs of executed words in
# the code buffer, the costliest first, each word with its count.
if [ "$listing" = 1 ] && [ -s "$bench_tmp/code" ]; then
  base=$(awk '$NF ~ /recMemBase/ { print $1 }' "$bench_tmp/syms")
  mipsel-linux-gnu-objdump -b binary -m mips:isa32 -EL -D --adjust-vma="0x$base" "$bench_tmp/code" |
    awk -v counts="$bench_tmp/p$long" '
      function hex(s,   i, v) { v = 0; s = tolower(s); for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return v }
      BEGIN { while ((getline line < counts) > 0) { split(line, f, " "); c[hex(f[1])] += f[2] } }
      /^ +[0-9a-f]+:/ {
        a = $1; sub(":", "", a); v = hex(a)
        if (!(v in c)) next
        if (v - prev > 64) { run++; first[run] = a }
        prev = v; total[run] += c[v]
        line = $0; sub(/^ +/, "", line)
        text[run] = text[run] sprintf("%12d  %s\n", c[v], line)
      }
      END {
        for (r = 1; r <= run; r++) order[r] = r
        for (i = 1; i <= run; i++) for (j = i + 1; j <= run; j++)
          if (total[order[j]] > total[order[i]]) { t = order[i]; order[i] = order[j]; order[j] = t }
        for (i = 1; i <= run && i <= 3; i++) {
          r = order[i]
          printf "translated code at %s: %d MIPS instructions run\n%s", first[r], total[r], text[r]
        }
      }'
fi
