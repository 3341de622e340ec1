#!/usr/bin/env bash
# Runs the fuzz targets of tests/fuzz and prints, per target, the inputs
# executed, the coverage reached (edges) and the findings (inputs that
# crashed, hung, ran out of memory or failed an invariant).
#
#   bench/fuzz.sh [options] [TARGET|all] [SECONDS]
#     --jobs N        targets run side by side (default: the number of cores)
#     --work DIR      working corpora and findings (default build/fuzz/work);
#                     a campaign picks up the corpus a previous one grew
#     --fresh         start from the committed seeds only (empties DIR/TARGET)
#     --build-dir DIR the fuzz build (default build/fuzz)
#     --no-build      use the build as it is
#
# Each target starts from the seeds in tests/fuzz/corpus/TARGET and the
# inputs of past findings in tests/fuzz/regressions/TARGET; all of them run
# first. A finding is written to DIR/TARGET/findings and makes the exit
# status 1. SECONDS (default 60) is per target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

jobs=$(nproc)
work=""
build=build/fuzz
do_build=1
fresh=0
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --jobs) jobs=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --build-dir) build=$2; shift 2 ;;
    --no-build) do_build=0; shift ;;
    --fresh) fresh=1; shift ;;
    -h|--help) sed -n '2,18p' "$0"; exit 0 ;;
    -*) echo "fuzz.sh: unknown option '$1'" >&2; exit 2 ;;
    *) args+=("$1"); shift ;;
  esac
done
target=${args[0]:-all}
seconds=${args[1]:-60}
case "$seconds" in ''|*[!0-9]*) echo "fuzz.sh: bad SECONDS '$seconds'" >&2; exit 2 ;; esac
work=${work:-$build/work}

if [ "$do_build" -eq 1 ]; then bash scripts/build.sh fuzz >/dev/null; fi

targets=()
if [ "$target" = all ]; then
  for f in tests/fuzz/*.cpp; do targets+=("$(basename "$f" .cpp)"); done
else
  [ -f "tests/fuzz/$target.cpp" ] || { echo "fuzz.sh: no target '$target'" >&2; exit 2; }
  targets=("$target")
fi

# One target: its log goes to DIR/TARGET/log.
run_one() {
  local name=$1 dir="$work/$1"
  local bin="$build/tests/fuzz/fuzz-$name"
  [ -x "$bin" ] || { echo "fuzz.sh: $bin is not built" >&2; return 2; }
  [ "$fresh" -eq 1 ] && rm -rf "$dir/corpus"
  mkdir -p "$dir/corpus" "$dir/findings"
  local flags=()
  if [ -f "tests/fuzz/$name.flags" ]; then read -r -a flags < "tests/fuzz/$name.flags"; fi
  local inputs=("$dir/corpus")
  for d in "tests/fuzz/corpus/$name" "tests/fuzz/regressions/$name"; do
    [ -d "$d" ] && inputs+=("$d")
  done
  # Findings of this run only: older ones stay in the folder but are not
  # counted again.
  touch "$dir/start"
  "$bin" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2560 -print_final_stats=1 \
    -artifact_prefix="$dir/findings/" "${flags[@]}" "${inputs[@]}" > "$dir/log" 2>&1 || true
}
export -f run_one
export work build fresh seconds

printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}'

status=0
printf '%-12s %14s %8s %9s\n' target executions edges findings
for name in "${targets[@]}"; do
  dir="$work/$name"
  log="$dir/log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  edges=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  found=$(find "$dir/findings" -type f -newer "$dir/start" | wc -l)
  # A run that printed no statistics ended early: count it as a finding.
  if [ -z "$runs" ] && [ "$found" -eq 0 ]; then found=1; fi
  printf '%-12s %14s %8s %9s\n' "$name" "${runs:-?}" "${edges:-?}" "$found"
  if [ "$found" -gt 0 ]; then
    status=1
    find "$dir/findings" -type f -newer "$dir/start" | sed 's/^/  finding: /'
    grep -m3 -E 'ERROR: |runtime error|fuzz invariant failed|deadly signal' "$log" | sed 's/^/  /' || true
    echo "  log: $log"
  fi
done
exit $status
