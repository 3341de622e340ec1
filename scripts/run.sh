#!/usr/bin/env bash
# Installs what is needed, builds the desktop program and runs the bundled
# sample on the headless runner.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh host
build/host/vireo-run --frames 60 --exe build/host/guest/sample.exe
