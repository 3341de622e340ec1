/* A stand-in BIOS image for the runner's tests: it goes straight to
   0x80030000, where a BIOS's start-up hands over to the boot of the disc. */
    .set noreorder
    .text
    .globl _start
_start:
    lui     $t0, 0x8003
    jr      $t0
    nop
