# Guest programs of every kind: bare-metal tests, a BIOS-using program, a
# child program, a benchmark loop.
for exe in alu exception hle-child sample bench-cpu; do
  cp "$BUILD/guest/$exe.exe" "$OUT/$exe.exe"
done
