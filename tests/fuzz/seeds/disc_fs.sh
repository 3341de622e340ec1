# Small mastered discs (SYSTEM.CNF in its forms, folders, executables), as
# the disc_fs target takes them: a flags byte, a path to look up, then the
# user data of every sector from 16 on, each cut after its last non-zero
# byte and preceded by its length (2 bytes, little-endian).
# Fixed dates: the same seeds on every run.
export SOURCE_DATE_EPOCH=1700000000
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

byte() { printf "$(printf '\\%03o' "$1")"; }
# A PS-X EXE of N bytes of text, from the packer.
exe() {
  yes "guest text" | head -c "$2" > "$tmp/text"
  "$BUILD/tools/vireo-exepack" "$tmp/text" "$1"
}
# seed NAME FLAGS PATH CONTENT-FOLDER
seed() {
  local bin="$tmp/disc.bin" sectors n len
  find "$4" -exec touch -d @1700000000 {} +
  "$BUILD/tools/vireo-mkdisc" --volume SEED "$bin" "$4"
  sectors=$(( $(stat -c %s "$bin") / 2352 ))
  { byte "$2"; byte ${#3}; printf '%s' "$3"
    for ((n = 16; n < sectors; n++)); do
      tail -c +$((n * 2352 + 25)) "$bin" | head -c 2048 > "$tmp/user"
      len=$(od -An -v -tu1 "$tmp/user" | awk '{ for (i = 1; i <= NF; i++) { c++; if ($i != 0) last = c } } END { print last + 0 }')
      byte $((len & 255)); byte $((len >> 8))
      head -c "$len" "$tmp/user"
    done; } > "$OUT/$1"
}

# SYSTEM.CNF naming the root's PSX.EXE; a file in a folder.
mkdir -p "$tmp/a/SUB"
printf 'BOOT = cdrom:\\PSX.EXE;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFFF0\r\n' > "$tmp/a/SYSTEM.CNF"
printf 'inside a folder\n' > "$tmp/a/SUB/INNER.TXT"
exe "$tmp/a/PSX.EXE" 100
seed cnf-root 0x21 'SUB\INNER.TXT;1' "$tmp/a"

# No SYSTEM.CNF: PSX.EXE of two text sectors is booted.
mkdir -p "$tmp/b"
exe "$tmp/b/PSX.EXE" 3000
seed no-cnf 0x00 'PSX.EXE;1' "$tmp/b"

# A European boot name in a folder, the line without blanks; the walk runs
# on the root.
mkdir -p "$tmp/c/GAME"
printf 'BOOT=cdrom:\\GAME\\SLES_123.45;1\n' > "$tmp/c/SYSTEM.CNF"
exe "$tmp/c/GAME/SLES_123.45" 2048
printf 'data\n' > "$tmp/c/GAME/DATA.BIN"
seed cnf-folder-pal 0x21 'GAME\SLES_123.45;1' "$tmp/c"

# A boot name without the backslash, found through the "cdrom:" fallback; a
# BIOS image runs.
mkdir -p "$tmp/d"
printf 'BOOT = cdrom:SLUS_999.99;1\n' > "$tmp/d/SYSTEM.CNF"
exe "$tmp/d/SLUS_999.99" 200
seed cnf-fallback 0x03 'SLUS_999.99' "$tmp/d"

# Sectors 16 and 17 packed with file records to their end, no record of
# length 0: the walk on them (k = 0) runs to the end of its buffer.
rec="\042$(printf '\\001%.0s' {1..24})\000$(printf '\\001%.0s' {1..6})\001A"
{ byte 0; byte 3; printf 'B;1'
  for s in 16 17; do
    byte 0; byte 8
    for ((i = 0; i < 61; i++)); do printf "$rec"; done | head -c 2048
  done; } > "$OUT/full-directory"
