# Operation sequences (the format of tests/fuzz/gpu.cpp: two option bytes,
# then operations, each an operation byte and its values, little-endian),
# written out as hex.
hex() { printf "$(printf '%s' "$*" | tr -d ' \n' | sed 's/../\\x&/g')"; }

# Every drawing command family with small coordinates: flat, shaded,
# textured and shaded textured polygons, lines, rectangles, sprites and
# both poly-lines; then the display output and the state records.
hex 00 00 \
  02 20 ff0000 1010 8010 4080 \
  02 30 ff0000 0808 00ff f010 ff00 40e0 \
  02 2c 808080 1010 0000 8010 3f85 1080 003f 8080 3f3f \
  02 3c 4080c0 1010 007f 8000 8010 3f01 0080 1080 003f ffff 8080 3f3f \
  02 40 ffffff 0000 ffef \
  02 50 ff0000 0010 00ff f0e0 \
  02 60 00ff00 2020 4030 \
  02 64 808080 3030 0000 4040 \
  02 76 808080 5050 1010 \
  02 7a 0000ff 6060 \
  03 80 ffff00 02 0000 4010 8000 c040 \
  03 90 ff0000 01 1010 00ff0000 8020 0000ff00 2080 \
  0d 0f > "$OUT/draw"

# The drawing environment, then a textured triangle inside it.
hex 00 00 \
  01 e1 050200 01 e2 218400 01 e3 000000 01 e4 ffff07 01 e5 f0873f 01 e6 030000 \
  02 24 808080 1010 0000 8010 3f05 4080 003f \
  0f > "$OUT/environment"

# VRAM transfers: loads read back through the port and through DMA, one
# at the corner of VRAM, moves apart and overlapping, a fill past the
# edges, a raw load cut at the bottom, a store read by the port, a raw move
# past the end of VRAM.
hex 00 00 \
  06 1000 2000 1f 07 00 01000000 \
  06 0001 0001 3f 3f 03 05000000 \
  06 fc03 f801 10 10 06 09000000 \
  07 1000 2000 0002 0001 1f 07 \
  07 0000 0000 0800 0000 3f 3f \
  08 ff804000 f0ff 1000 d007 2000 \
  01 a0 000000 0000f001 10002000 00 11111111 00 22222222 \
  01 c0 000000 00000000 03000100 05 02 \
  01 80 000000 00000000 10000000 10000100 \
  01 80 000000 e803ff01 00000000 64000100 > "$OUT/transfers"

# Status-port commands and display modes, each shown once.
hex 00 00 \
  04 00 000000 04 08 010000 04 05 002800 04 06 0006c8 04 07 100004 04 03 000000 0d \
  04 08 370000 0d 04 08 400000 0d 04 08 520000 0d \
  04 0a 070000 05 01 04 0a 040000 05 01 \
  04 04 020000 04 01 000000 04 09 010000 04 f5 000000 > "$OUT/status"

# Block DMA both ways: words from the input and from a pattern, through
# the three RAM mirrors and the scratchpad; a store read by DMA; a start
# on a disabled channel and a control write while it is busy.
hex 00 00 \
  09 00100000 00 03 00000000 f8000002 00000000 40004000 03 \
  09 00200000 07 40 01000000 10000400 00 \
  09 00300000 01 20 05000000 02 0000801f \
  01 c0 000000 00000000 10000400 \
  0a 00000100 03 00 20 \
  0e 03 00000000 \
  09 00100000 00 00 00000000 03 \
  0e 02 01020001 > "$OUT/dma"

# Linked lists: a list of three nodes that ends, a loop of two nodes, a
# node at the end of RAM whose words wrap and whose link leaves RAM, and a
# node whose link is its own mirror, started through a raw address.
hex 00 00 \
  0b 02 000100 000200 000300 \
     08 20ff0000 1010 8010 4080 \
     10 0200ff00 00000000 20002000 \
     02 \
     03 00000000 \
  0b 01 000400 000500 \
     18 07000000 10 \
     04 00 \
     03 00000000 \
  0b 00 fcff1f 2d 100060 60ffffff 0000 1010 03 03 00000000 \
  0c 00 000600 06 02 02 00060080 00000000 > "$OUT/lists"

# The menu's options: interlaced rows, the transparent-black sprites and
# every frame-skip class, over a few primitives and a fill.
hex 39 1f \
  02 20 ff0000 1010 8010 4080 \
  02 64 808080 3030 0000 4040 \
  02 40 ffffff 0000 ffef \
  08 ff804000 0000 0000 4000 4000 \
  0d > "$OUT/options"
