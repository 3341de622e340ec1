#!/usr/bin/env bash
# Makes the committed seed corpora of the fuzz targets again from the
# project's own tools and guest programs, all taken from the desktop build:
#   tests/fuzz/make_seeds.sh [TARGET...]
# tests/fuzz/seeds/TARGET.sh writes target TARGET's seeds into $OUT, with
# the desktop build in $BUILD and the fuzz build in $FUZZ_BUILD.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
export BUILD="$root/build/host" FUZZ_BUILD="$root/build/fuzz"
[ -x "$BUILD/vireo-run" ] || bash scripts/build.sh host
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in tests/fuzz/seeds/*.sh; do names+=("$(basename "$f" .sh)"); done
fi
for name in "${names[@]}"; do
  export OUT="$root/tests/fuzz/corpus/$name"
  rm -rf "$OUT"
  mkdir -p "$OUT"
  bash "tests/fuzz/seeds/$name.sh"
  echo "$name: $(ls "$OUT" | wc -l) seeds, $(du -sk "$OUT" | cut -f1) KiB"
done
