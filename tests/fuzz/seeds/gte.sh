# GTE commands (the format of tests/fuzz/gte.cpp: the command word, then the
# 64 registers): every command once with sf set, on registers from a fixed
# pseudo-random sequence whose halves lean to small values, and RTPT and
# MVMVA again on extreme ones.
for funct in 01 06 0c 10 11 12 13 14 16 1b 1c 1e 20 28 29 2a 2d 2e 30 3d 3e 3f; do
  LC_ALL=C awk -v f=$((16#$funct)) 'BEGIN {
    srand(f);
    printf "%c%c%c%c", f, 0, 8, 0;  # sf set, lm clear
    for (i = 0; i < 128; i++) {
      v = int(rand() * 65536); if (rand() < 0.7) v = int(rand() * 4096);
      printf "%c%c", v % 256, int(v / 256);
    }
  }' > "$OUT/$funct"
done
for funct in 30 12; do
  { printf "\\x$funct\\x04\\x08\\x00"; head -c 256 /dev/zero | tr '\0' '\377'; } > "$OUT/$funct-ones"
  { printf "\\x$funct\\x00\\x00\\x00"; for i in $(seq 64); do printf '\x00\x80\xff\x7f'; done; } > "$OUT/$funct-extremes"
done
