#!/usr/bin/env bash
# Differential runs at length: SEEDS random guest programs (default 2000),
# from seed START (default 1000, past the fixed set the tests run), each run
# on the interpreter and on the handheld build's default back-end under
# qemu-mipsel and compared at every block exit and at the end. Prints how
# many ran and every failure with its shrunk program (the run stops after
# the third failure); exits non-zero when one failed.
# Usage: bench/recompiler/differential.sh [--no-build] [SEEDS] [START]
# Build folder: build/mipsel, or VIREO_MIPSEL_BUILD.
set -euo pipefail
source "$(dirname "$0")/../qemu.sh"

build=1
if [ "${1:-}" = "--no-build" ]; then build=0; shift; fi
seeds=${1:-2000}
start=${2:-1000}
if [ "$build" = 1 ]; then bench_build_mipsel test-recompiler; fi
test="$bench_mipsel/tests/test-recompiler"
if [ ! -x "$test" ]; then
  echo "no $test: build the handheld tree first" >&2
  exit 1
fi

status=0
VIREO_DIFF_SEEDS=$seeds VIREO_DIFF_START=$start \
  QEMU_SET_ENV="LD_LIBRARY_PATH=$bench_sysroot/lib/mipsel-linux-gnu:$bench_sysroot/usr/lib/mipsel-linux-gnu" \
  qemu-mipsel -L /usr/mipsel-linux-gnu "$test" --gtest_filter=Differential.RandomProgramsAgree \
  >"$bench_tmp/out" 2>&1 || status=$?
# The reports and the count, without the test framework's banners.
grep -v -e '^\[' -e '^Running main' -e '^Note: Google Test filter' "$bench_tmp/out" | sed '/^$/d' || true
if ! grep -q '^differential: ' "$bench_tmp/out"; then
  echo "the differential run ended early (status $status)" >&2
  exit 1
fi
exit "$status"
