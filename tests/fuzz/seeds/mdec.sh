# Operation sequences (the format of tests/fuzz/mdec.cpp: operations, each
# an operation byte and its values, little-endian) around a picture that
# the project's encoder made: its tables and its run-length stream.
hex() { printf "$(printf '%s' "$*" | tr -d ' \n' | sed 's/../\\x&/g')"; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$BUILD/guest/mdec-picture" make "$tmp/pic.png" 32 16 > /dev/null
"$BUILD/tools/vireo-mdec" --table "$tmp/pic.tab" "$tmp/pic.png" "$tmp/pic.mdec" > /dev/null
halfwords=$(( $(stat -c %s "$tmp/pic.mdec") / 2 ))
count=$(printf '%02x%02x' $((halfwords & 255)) $((halfwords >> 8)))
words=$(printf '%02x%02x' $((halfwords / 2 & 255)) $((halfwords / 2 >> 8)))

# Tables at offset OFFSET by DMA 0, after the table command.
tables() { hex 06 03 "$1" 00000000; cat "$tmp/pic.tab"; hex 03 00000000; }
# The stream at offset OFFSET by DMA 0, after a decode command of depth
# DEPTH (00 24-bit, 01 15-bit).
stream() { hex 05 02 "$1" "$2" "$words" 01 "$count"; cat "$tmp/pic.mdec"; hex 03 00000000; }

# 24-bit and 15-bit output of the two macroblocks, the two-stage end of
# the transfer, the status, and the state block.
{ tables 00000200; stream 00000300 00; hex 07 00 00000400 03 0b 09 09 04 0b 00; } > "$OUT/picture-24"
{ tables 00000200; stream 00000300 01; hex 07 00 00000400 03 07 09 09 04; } > "$OUT/picture-15"
# Output that wraps at the end of RAM, from a stream that wraps there too,
# in monochrome.
{ hex 0a 81; tables 00000200; stream 00ff1f00 00; hex 07 00 00fe1f00 03 0b 09 09; } > "$OUT/wrap-mono"
# Blocks built by the target (DC alone, a few coefficients, one without
# its end code), a reset through the control port, a state block of odd
# values loaded, and DMA 1 started while busy.
hex 01 00 4000 \
  05 00 00000500 00 05 \
    0004 00 \
    0008 02 01 ff01 3f 0100 \
    0002 01 00 1000 \
    0002 00 \
    0001 03 00 0100 01 fe03 02 0002 \
    0001 00 \
    03 00000000 \
  07 00 00000600 03 05 \
  07 00 00000600 03 05 \
  03 01 04 \
  0b 01 00000030 01000000 00000000 0000ffff 11000000 > "$OUT/blocks"
