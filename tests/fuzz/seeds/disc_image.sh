# Disc images: a tiny mastered disc (SYSTEM.CNF, an executable, a file in a
# folder) in every storage the reader takes, and cue sheets with a bin. An
# input is a storage byte, the image's length (4 bytes, little-endian), the
# image, then its side file (table or bin); see tests/fuzz/disc_image.cpp.
# Fixed dates: the same seeds on every run.
export SOURCE_DATE_EPOCH=1700000000
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/c/SUB"
printf 'BOOT = cdrom:\\PSX.EXE;1\r\nTCB = 4\r\n' > "$tmp/c/SYSTEM.CNF"
printf 'inside a folder\n' > "$tmp/c/SUB/INNER.TXT"
printf 'a tiny program\n' > "$tmp/program.bin"
"$BUILD/tools/vireo-exepack" "$tmp/program.bin" "$tmp/c/PSX.EXE"
find "$tmp/c" -exec touch -d @1700000000 {} +
"$BUILD/tools/vireo-mkdisc" --volume TINY "$tmp/disc.bin" "$tmp/c"
"$BUILD/tools/cbin" 9 "$tmp/disc.bin" "$tmp/disc.cbn" 2>/dev/null
"$BUILD/tools/vireo-zimage" "$tmp/disc.bin" "$tmp/disc.z"
"$BUILD/tools/vireo-zimage" "$tmp/disc.bin" "$tmp/disc.znx"
# A raw image of a few sectors from the volume descriptor on, the last one
# cut short: the reader does not care what the sectors hold.
tail -c +$((16 * 2352 + 1)) "$tmp/disc.bin" | head -c $((3 * 2352 + 1000)) > "$tmp/short.bin"

byte() { printf "$(printf '\\%03o' "$1")"; }
# seed NAME STORAGE IMAGE [SIDE]
seed() {
  local n
  n=$(stat -c %s "$3")
  { byte "$2"; byte $((n & 255)); byte $((n >> 8 & 255)); byte $((n >> 16 & 255)); byte $((n >> 24))
    cat "$3" "${4:-/dev/null}"; } > "$OUT/$1"
}
seed raw 0 "$tmp/short.bin"
seed z 1 "$tmp/disc.z" "$tmp/disc.z.table"
seed znx-upper $((2 | 8)) "$tmp/disc.znx" "$tmp/disc.znx.table"
seed cbn 3 "$tmp/disc.cbn"
seed cso-upper $((4 | 8)) "$tmp/disc.cbn"
seed z-no-table $((1 | 32)) "$tmp/disc.z" "$tmp/disc.z.table"
printf 'FILE "disc.bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 00 00:10:00\n    INDEX 01 00:12:00\n' > "$tmp/a.cue"
printf 'REM a sheet from elsewhere\r\nFILE C:\\games\\disc.bin BINARY\r\ntrack 1 mode1/2352\r\nPREGAP 00:02:00\r\nindex 1 00:00:00\r\n' > "$tmp/b.cue"
seed cue 5 "$tmp/a.cue" "$tmp/short.bin"
seed cue-foreign 5 "$tmp/b.cue" "$tmp/short.bin"
printf '\006' > "$OUT/empty-drive"
