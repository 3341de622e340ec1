# Sector sequences (the format of tests/fuzz/xa.cpp: a flag byte, then
# sectors, each a form byte and its bytes), written out as hex. The
# project's tools make no XA audio, so the sectors are built here: a
# subheader (file, channel, submode 0x64 for real-time form-2 audio,
# coding) and sound groups from a pattern.
hex() { printf "$(printf '%s' "$*" | tr -d ' \n' | sed 's/../\\x&/g')"; }
sub() { hex 01 01 64 "$1" 01 01 64 "$1"; }

# Each format, a stream of two sectors: 37.8 and 18.9 kHz, mono and
# stereo, 4 and 8 bits.
for coding in 00 01 04 05 10 11; do
  { hex 00 09; sub $coding; hex 01000000 08; sub $coding; hex 02000000; } > "$OUT/stream-$coding"
done
# A reserved rate refused, the controller's -1 after it, then a new start.
{ hex 00 09; sub 08; hex 05000000 0a; sub 0c; hex 06000000 09; sub 00; hex 07000000; } > "$OUT/refused"
# Sound-group parameters from the input: every filter, shifts up to 15.
{ hex 00 05; sub 00; hex 08000000
  for g in $(seq 18); do hex 0c 1d 2e 3f 4f 5f 0a 1b 0c 1d 2e 3f 4f 5f 0a 1b; done; } > "$OUT/parameters"
# A raw sector (its bytes, the rest zero).
{ hex 00 01; sub 01; hex 0c 1d 2e 3f 0c 1d 2e 3f 0c 1d 2e 3f 0c 1d 2e 3f 77 88 99 aa bb cc dd ee; } > "$OUT/raw"
# A decoder record as a state file may hold it (histories at the edges
# of 32 bits), continued without a new start.
hex 01 a8930000 04000000 01000000 c00f0000 ffffff7f 00000080 01000000 ffffffff \
  08 01016400 01016400 09000000 > "$OUT/state-record"
