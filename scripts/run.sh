#!/usr/bin/env bash
# The main command: installs what is needed, builds the desktop programs and
# plays the project's demo disc.
#   - With a display (DISPLAY or WAYLAND_DISPLAY set), vireo opens its window
#     on the disc (keys as README "Playing" lists them: Return is START, the
#     cursor keys the d-pad, left Alt and left Ctrl zoom, Space switches
#     scenes; closing the window quits).
#   - Without one, the demo runs headless for ten seconds of frames with a
#     scripted button sequence (title, turning, zoom, the second scene,
#     a pause that saves to the card) and the pictures of its steps, and a
#     contact sheet of them, are written to build/demo/.
# VIREO_HEADLESS=1 asks for the pictures even with a display.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh host

disc=build/host/guest/vireo-demo.bin
if [ ! -f "$disc" ]; then
  echo "run.sh: the demo disc $disc was not built (is xorriso installed?)" >&2
  exit 1
fi

if [ -z "${VIREO_HEADLESS:-}" ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: starting vireo on $disc"
  exec build/host/vireo "$disc"
fi

out=build/demo
mkdir -p "$out"
rm -f "$out"/*.png "$out/card.mcr"
# SELECT+LEFT at the start hides the frame statistics line. The title is up
# by frame 150; START starts the first scene, LEFT turns it once round
# (a score of 100), B zooms in, X switches to the fog scene, RIGHT+UP turns
# and tilts it, START pauses (the progress goes to the card) and resumes.
buttons=0:SELECT+LEFT,2:,200:START,202:,210:LEFT,350:B,372:,390:X,392:RIGHT+UP,440:,500:START,502:,560:START,562:
shots=(160:title 300:scene-1 380:zoom 430:scene-2 530:paused 600:resumed)
args=()
for shot in "${shots[@]}"; do
  args+=(--shot "${shot%%:*}:$out/${shot#*:}.png")
done
build/host/vireo-run --frames 600 --buttons "$buttons" --card1 "$out/card.mcr" "${args[@]}" "$disc"
pictures=()
for shot in "${shots[@]}"; do pictures+=("$out/${shot#*:}.png"); done
build/host/guest/vireo-contact-sheet "$out/contact-sheet.png" 3 "${pictures[@]}"

echo
echo "No display: the demo ran headless for 600 frames (10 seconds of the console's time)."
echo "Pictures of its steps:"
for p in "${pictures[@]}"; do echo "  $p"; done
echo "All of them on one sheet: $out/contact-sheet.png"
echo "The demo's memory card (its progress, saved at the pause): $out/card.mcr"
