#!/usr/bin/env bash
# Installs what is needed, builds the desktop programs and runs the bundled
# drawing sample on the headless runner; the picture it drew is written to
# build/host/sample.png.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh host
build/host/vireo-run --frames 60 --exe build/host/guest/gpu-draw.exe --screenshot build/host/sample.png
echo "picture: build/host/sample.png"
