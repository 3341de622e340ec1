#!/usr/bin/env bash
# Fails when the handheld objects of the recompiler hold a MIPS32 release-2
# instruction: the device is release 1, and the recompiler's hand-written
# sequences (and the compiler's code around them) must run there.
#   scripts/check_release1.sh [BUILD]   (default build/mipsel)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/mipsel}
objdump=${OBJDUMP:-mipsel-linux-gnu-objdump}

mapfile -t objects < <(find "$build/CMakeFiles/vireo-core.dir/src/recompiler" -name '*.o' 2>/dev/null | sort)
if [ "${#objects[@]}" -eq 0 ]; then
  echo "check_release1: no recompiler objects under $build (build the handheld first)" >&2
  exit 2
fi

release2='ext|ins|seb|seh|wsbh|rotr|rotrv|synci|rdhwr|di|ei|rdpgpr|wrpgpr|mfhc1|mthc1|jr\.hb|jalr\.hb|ehb|pause'
found=$("$objdump" -d "${objects[@]}" | awk -v pat="^($release2)$" '
  /^[^ ].*:$/ { file = $0 }
  /^ *[0-9a-f]+:\t/ { split($0, f, "\t"); if (f[3] ~ pat) print file ": " $0 }')
if [ -n "$found" ]; then
  echo "check_release1: release-2 instructions in the recompiler:" >&2
  echo "$found" >&2
  exit 1
fi
echo "check_release1: ${#objects[@]} objects, release 1 only"
