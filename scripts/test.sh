#!/usr/bin/env bash
# Installs what is needed, builds the desktop and the handheld builds and runs
# every test: natively, under qemu-mipsel, and under the sanitizers; then
# runs every fuzz target briefly (bench/fuzz.sh runs them at length).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
status=0
for host in host mipsel sanitize fuzz; do
  echo "== $host"
  bash scripts/build.sh "$host"
  ctest --test-dir "build/$host" --output-on-failure -j "$(nproc)" || status=1
done
exit $status
