# The code of guest programs (their text, without the executable's header):
# bare-metal tests and BIOS-using programs.
for exe in alu exception hle-child sample cop0 spu rcnt otc; do
  tail -c +2049 "$BUILD/guest/$exe.exe" > "$OUT/$exe.text"
done
