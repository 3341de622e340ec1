# Operation streams for the CD-ROM controller (the format is described in
# tests/fuzz/cdrom.cpp): a guest's usual command and read sequences, and
# raw sectors of a disc mastered by vireo-mkdisc as the random part of the
# disc (they follow the target's fixed sectors).
#   seed NAME HEX [FILE]: NAME holds the stream's length, the stream, then
#   the contents of FILE.
seed() {
  local ops out="$OUT/$1"
  ops=$(printf %s "$2" | tr -d " \n")
  local n=$((${#ops} / 2))
  printf "\\x$(printf %02x $((n & 255)))\\x$(printf %02x $((n >> 8)))" > "$out"
  local i
  for ((i = 0; i < ${#ops}; i += 2)); do printf "\\x${ops:i:2}"; done >> "$out"
  if [ -n "${3:-}" ]; then cat "$3" >> "$out"; fi
}

# Commands answered once, twice (init, pause, seek, table of contents), the
# test sub-commands, track numbers and starts, the positions.
seed commands "0201 09 06 04 121920 09 06 04 121922 09 06 04 121925 09 06 04 021a 09 06 04
  0213 09 06 04 121401 09 06 04 0211 09 06 04 0210 09 06 04 020f 09 06 04
  020a 09 06 04 09 06 04 0209 09 06 04 09 06 04 0215 09 04 09 04 021e 09 04 09 04 0203 09 04
  0208 09 04 0207 09 04 0204 09 04 0205 09 04 021c 09 04 0216 09 04 09 04 0200 09 04"
# Data read at double speed: sectors by port 2 and by DMA, whole sectors,
# the auto-pause at the end of a file, a save in the middle.
seed read "0d 80 08 09 04 09 06 04 05 0f 7f 09 06 04 05 07 00000480 0002 09 04 05 0a
  0d 82 0a 09 04 09 04 09 04 09 04 09 04 09 04 09 04
  0d a0 09 09 04 09 04 05 17 00fc1f80 4b02 09 04 0f ff 0f ff"
# XA audio with the channel filter and the sound on; mute and demute.
seed xa "0e 020c 09 04 220d 0101 09 04 1d c8 0c 09 04 09 04 09 04 09 04 09 04 09 04 09 04
  020b 09 04 020c 09 04 220d 0102 09 04 1d 48 11 09 04 09 04 09 04"
# Responses left unacknowledged, read again with 7 on port 2, the interrupt
# enable 0x18, parameters beyond the eighth, every port read.
seed ports "0201 0201 08 0008 04 09 06 0001 2007 1100 1100 0001 2018 0201 09 06 04
  0000 2001 2002 2003 2004 2005 2006 2007 2008 2009 0100 1100 2100 3100 0001 3007"
# A damaged blob loaded mid-read, the drive emptied and filled again.
seed blob "0d 00 08 09 04 09 3b 8609 ff 9c09 07 8e09 ff 05 07 00000480 0004 09 06 04
  0c 0d 00 09 09 04 09 06 04 1c 0d 00 09 09 04 09"

# Raw sectors of a mastered disc after the fixed ones: its volume
# descriptors and root directory land on sectors 16 to 18.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf 'BOOT = cdrom:\\PSX.EXE;1\r\n' > "$tmp/SYSTEM.CNF"
"$BUILD/tools/vireo-mkdisc" "$tmp/disc.bin" "$tmp/SYSTEM.CNF" >/dev/null
tail -c +$((16 * 2352 + 1)) "$tmp/disc.bin" | head -c $((3 * 2352)) > "$tmp/sectors"
seed mastered "0d 80 18 09 04 09 06 04 05 07 00000480 0002 09 04 09 04 05 0f ff 09 04 0d a0 1a 09 04 09 04" "$tmp/sectors"
