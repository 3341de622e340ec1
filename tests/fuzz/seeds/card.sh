# Card files and directory calls, described compactly (see
# tests/fuzz/card.cpp): kind of file, base image, operation count, size
# change; operations (operation, argument, name length, name); then patches
# to the directory block or, for the raw base, the directory block itself.
seed() { printf "$2" > "$OUT/$1"; }
# A formatted card in every kind of file.
for kind in 0 1 2 3 4 5 6 7; do
  seed "formatted-kind$kind" "\\x0$kind\\x01\\x00\\x34\\x12"
done
# A blank card: creating a file formats it first.
seed blank-create '\x00\x00\x01\x00\x00\x02\x02\x03NEW'
# The target's card with files: find, create, delete, chains.
seed files-ops '\x00\x02\x05\x00\x00\x01\x00\x0fBESLES-00000BIG\x02\x03\x04SAVE\x03\x00\x0fBESLES-00000ONE\x00\x09\x00\x00\x0e\x00'
# A chain whose last block links back to the first; a name of 20 characters
# with no 0 after it.
seed files-loop '\x00\x02\x01\x00\x00\x00\x02\x00\x04\x08\x01\x01\x00'
seed files-long-name '\x00\x02\x01\x00\x00\x01\x00\x14ABCDEFGHIJKLMNOPQRST\x01\x0a\x13ABCDEFGHIJKLMNOPQRST'
# Cards the project's programs wrote: the card program's two cards and the
# demo's progress, each as the raw directory block with a few calls.
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
(cd "$dir" && "$BUILD/vireo-run" --frames 600 --exe "$BUILD/guest/hle-cards.exe" --hle \
   --card1 card1.mcr --card2 card2.mcr > /dev/null)
(cd "$dir" && "$BUILD/vireo-run" --frames 600 --exe "$BUILD/guest/demo-card-test.exe" --hle \
   --card1 demo.mcr > /dev/null)
raw() {
  { printf "$2"; head -c 8192 "$dir/$3"; } > "$OUT/$1"
}
raw hle-cards1 '\x00\x03\x03\x00\x00\x01\x00\x09VIREO-BIG\x03\x00\x09VIREO-ONE\x02\x05\x04FULL' card1.mcr
raw hle-cards2 '\x01\x03\x02\x00\x00\x03\x00\x09VIREO-TWO\x02\x0d\x03BIG' card2.mcr
raw demo-progress '\x02\x03\x01\x00\x00\x01\x00\x0cBIVIREO-DEMO' demo.mcr
# Writes while a folder stands in for the file: they fail, stay pending and
# reach the file once it is back.
seed away-ops '\x40\x02\x02\x00\x00\x02\x03\x04SAVE\x03\x00\x0fBESLES-00000ONE'
seed away-format '\x46\x00\x01\x00\x00\x02\x02\x03NEW'
