# Call sequences for the high-level BIOS's string, memory, heap, console and
# card calls, written byte by byte in the target's input format (see
# tests/fuzz/hle.cpp): a mode byte (card images, cards that fail to save),
# then operations, each an operation byte and its arguments.
#
# The mode byte: bits 0-1 card 1's image (blank, formatted, two files, full),
# bits 2-3 card 2's, bits 4-5 cards whose file cannot be written, bits 6-7
# the card events' handler (returns, changes registers, nests).
#
# Tokens: two hex digits are a byte; s:TEXT is TEXT's characters.
seed() {
  local name=$1
  shift
  local t
  for t in "$@"; do
    case $t in
      s:*) printf '%s' "${t#s:}" ;;
      *) printf "\\x$t" ;;
    esac
  done > "$OUT/$name"
}

# Operations (byte values).
STRCAT=00 STRNCAT=01 STRCMP=02 STRNCMP=03 STRCPY=04 STRNCPY=05 STRLEN=06 INDEX=07
RINDEX=08 STRCHR=09 STRRCHR=0a STRPBRK=0b STRSPN=0c STRCSPN=0d STRTOK=0e STRSTR=0f
ATOI=10 ATOL=11 ABS=12 TOUPPER=13 TOLOWER=14 BCOPY=15 BZERO=16 BCMP=17 MEMCPY=18
MEMSET=19 MEMMOVE=1a MEMCMP=1b MEMCHR=1c RAND=1d SRAND=1e MALLOC=1f FREE=20
CALLOC=21 REALLOC=22 INITHEAP=23 PRINTF=24 PUTS=25 OPEN=26 LSEEK=27 READ=28
WRITE=29 CLOSE=2a FIRSTFILE=2b NEXTFILE=2c DELETE=2d CARD_READ=2e CARD_WRITE=2f
BU_INIT=30 CARD_INFO=31 POKE=32 PATH=33 CARD_POKE=34 ROUND_TRIP=35

# Arguments: string slot k (0-15) in KSEG0, KSEG1, KUSEG and a RAM mirror,
# with an offset byte; a small number; an interesting number (index);
# an interesting pointer (index) with an offset byte; the latest result and
# the one before; a raw little-endian word.
slot() { echo "4$1 00"; }
slot1() { echo "5$1 00"; }
slotu() { echo "6$1 00"; }
slotm() { echo "7$1 00"; }
small() { echo "80 $1"; }
num() { printf '%02x' $((0xa0 + $1)); } # NUMBERS[0-31] -> a0-bf
ptr() { printf '%02x %s' "$1" "${2:-00}"; } # POINTERS[0-31]
LAST="c0 00"
PREV="c1 00"
word() { echo "e0 $1 $2 $3 $4"; }

# Strings and characters over strings placed in RAM.
seed strings.bin 00 \
  $POKE $(slot 0) 10 s:hello,world\;foo 00 \
  $POKE $(slot 1) 03 s:,\; 00 \
  $POKE $(slot 2) 04 s:wor 00 \
  $POKE $(slot 5) 09 20 20 s:-1234x 00 \
  $STRLEN $(slot 0) \
  $STRCHR $(slot 0) $(small 6f) $STRRCHR $(slot1 0) $(small 6f) \
  $INDEX $(slotu 0) $(small 00) $RINDEX $(slotm 0) $(small 77) \
  $STRPBRK $(slot 0) $(slot 1) $STRSPN $(slot 0) $(slot 2) $STRCSPN $(slot 0) $(slot 1) \
  $STRSTR $(slot 0) $(slot 2) $STRSTR $(slot 2) $(slot 0) \
  $STRCMP $(slot 0) $(slot 2) $STRNCMP $(slot 0) $(slot1 0) $(num 6) \
  $STRCPY $(slot 3) $(slot 0) $STRNCPY $(slot 4) $(slot 0) $(num 7) \
  $STRCAT $(slot 3) $(slot 2) $STRNCAT $(slot 3) $(slot 1) $(small 01) \
  $STRTOK $(slot 0) $(slot 1) $STRTOK $(small 00) $(slot 1) $STRTOK $(small 00) $(slot 1) \
  $STRTOK $(small 00) $(slot 1) \
  $ATOI $(slot 5) $ATOL $(slot 5) $ABS $(word 00 00 00 80) $ABS $(num 28) \
  $TOUPPER $(small 61) $TOLOWER $(small 5a) $TOUPPER $(word 7a 01 00 00)

# Copies, fills, comparisons and searches of memory, overlapping too.
seed memory.bin 00 \
  $MEMSET $(slot 0) $(small 41) $(small 64) \
  $MEMCPY $(slot 1) $(slot 0) $(small 32) \
  $POKE $(slot 2) 0a s:0123456789 \
  $MEMMOVE 42 02 $(slot 2) $(small 06) \
  $BCOPY 42 02 $(slot 2) $(small 06) \
  $BZERO 41 10 $(small 04) \
  $MEMCMP $(slot 0) $(slot 1) $(small 3c) $BCMP $(slot 1) $(slot 0) $(num 28) \
  $MEMCHR $(slot 2) $(small 37) $(num 24) $MEMCHR $(slot 0) $(small 00) $(num 28)

# The edges of guest memory: the end of RAM, its mirrors, the scratchpad and
# the I/O page after it, the ROM, unmapped addresses, negative lengths.
seed edges.bin 00 \
  $MEMSET $(ptr 3) $(small 78) $(small 10) \
  $STRLEN $(ptr 3) $STRCHR $(ptr 3) $(small 00) $STRCAT $(ptr 3) $(slot 0) \
  $STRCPY $(ptr 3 0c) $(slot 0) \
  $STRCPY $(ptr 16) $(slot 0) $STRCPY $(slot 1) $(ptr 16) $STRLEN $(ptr 16) \
  $MEMSET $(ptr 13) $(small 55) $(num 24) $MEMCMP $(ptr 13) $(slot 0) $(num 13) \
  $MEMCPY $(ptr 14) $(slot 0) $(num 12) $MEMCPY $(ptr 10) $(ptr 16) $(num 29) \
  $STRSTR $(ptr 16) $(ptr 17) $STRCMP $(ptr 0) $(ptr 21) \
  $MEMSET $(ptr 5) $(small 7a) $(num 24) $STRNCPY $(ptr 6 fe) $(ptr 5) $(num 28) \
  $MEMCHR $(ptr 15) $(small 00) $(num 20) $BZERO $(ptr 22) $(num 28) \
  $MEMMOVE $(ptr 13 f0) $(ptr 3) $(num 12) $STRLEN $(ptr 24)

# The heap: blocks taken, freed, merged, cleared and moved; a heap near the
# end of RAM; requests that cannot fit.
seed heap.bin 00 \
  $INITHEAP $(ptr 28) $(word 00 00 01 00) \
  $MALLOC $(small 64) $MALLOC $(small 10) $FREE $PREV \
  $CALLOC $(small 04) $(small 08) $REALLOC $LAST $(word c8 00 00 00) \
  $MALLOC $(small 05) $FREE $LAST $REALLOC $(small 00) $(small 20) \
  $REALLOC $LAST $(small 00) $MALLOC $(num 21) $CALLOC $(num 28) $(num 28) \
  $INITHEAP $(ptr 3 08) $(num 28) $MALLOC $(small 04) $MALLOC $(small 00)

# The generator, from its reset seed and after srand.
seed rand.bin 00 \
  $RAND $RAND $SRAND $(word 78 56 34 12) $RAND $RAND $SRAND $(small 01) $RAND

# printf's conversions, flags, widths, precisions and sizes; arguments
# from the stack, and a stack pointer from the input.
seed printf.bin 00 \
  $POKE $(slot 0) 38 s:%d\|%5s\|%-08x\|%c\|%p\|%\*d\|%.3s\|%hhd\|%lu\|%#o\|%%\|%n\|%+i\|%.\*s 00 \
  $POKE $(slot 1) 05 s:text 00 \
  $PRINTF $(slot 0) $(num 28) $(slot 1) $(small 41) $(small 42) $(ptr 16) $(num 27) $(slot 1) 00 \
  $PRINTF $(slot 0) $(word 00 10 00 00) $(num 12) $(ptr 12) $(word ff ff ff ff) $(slot 1) \
  $(small 05) $(small 06) 01 $(ptr 13 f8) \
  $PUTS $(slot 1) $PUTS $(ptr 16)

# Card files on a formatted card: create, write, read back, seek, close,
# search, delete; sectors read and written; the card events.
seed cards.bin 01 \
  $PATH 00 05 s:SAVE1 \
  $OPEN $(slot 0) $(word 00 02 01 00) \
  $WRITE $LAST $(slot 2) $(small 80) \
  $ROUND_TRIP $(small 02) $(small 00) $(slot 3) $(num 13) \
  $LSEEK $(small 02) $(small 00) $(small 02) $LSEEK $(small 02) $(small 00) $(small 00) \
  $LSEEK $(small 02) $(small 80) $(small 01) \
  $READ $(small 02) $(slot 4) $(small 40) $CLOSE $(small 02) $CLOSE $(small 02) \
  $PATH 04 01 s:\* $FIRSTFILE $(slot 1) $(slot 5) $NEXTFILE $(slot 5) $NEXTFILE $(slot 5) \
  $DELETE $(slot 0) $OPEN $(slot 0) $(small 00) \
  $CARD_WRITE $(small 00) $(small 03) $(slot 2) $CARD_READ $(small 10) $(small 03) $(slot 4) \
  $CARD_READ $(small 00) $(word 00 04 00 00) $(slot 4) $BU_INIT $CARD_INFO $(small 00)

# Cards with files on them: a file of three blocks written across a block's
# end, patterns with ? and *, the second card, an asynchronous descriptor.
seed cards-files.bin 4a \
  $PATH 00 10 s:BESLUS-00002DATA \
  $OPEN $(slot 0) $(small 00) \
  $ROUND_TRIP $(small 02) $(word a4 1f 00 00) $(slot 2) $(word 2c 01 00 00) \
  $LSEEK $(small 02) $(small 00) $(small 02) $LSEEK $(small 02) $(num 24) $(small 00) \
  $PATH 05 0d s:BESLUS?00001\* $FIRSTFILE $(slot 1) $(slot 6) $NEXTFILE $(slot 6) \
  $PATH 09 06 s:BESLUS $FIRSTFILE $(slot 2) $(ptr 3 f8) \
  $PATH 0c 10 s:BESLUS-00001SAVE $OPEN $(slot 3) $(word 00 80 00 00) \
  $READ $LAST $(slot 7) $(num 8) $WRITE $(small 03) $(slot 7) $(num 8) \
  $PATH 10 05 s:OTHER $OPEN $(slot 4) $(small 00)

# Cards whose files cannot be written: every change is refused and undone.
seed cards-failing.bin 31 \
  $PATH 00 04 s:NEW1 $OPEN $(slot 0) $(word 00 02 02 00) \
  $PATH 04 04 s:NEW2 $OPEN $(slot 1) $(word 00 02 00 00) \
  $CARD_WRITE $(small 00) $(small 01) $(slot 2) $CARD_WRITE $(small 20) $(small 05) $(slot 2)

# A directory with bad links and states: a chain that loops, a link out of
# range, a middle block with no first.
seed card-dir.bin 02 \
  $CARD_POKE 01 08 02 01 00 \
  $CARD_POKE 01 88 02 0e 00 \
  $CARD_POKE 03 00 01 52 \
  $PATH 00 10 s:BESLUS-00002DATA $OPEN $(slot 0) $(small 00) \
  $ROUND_TRIP $(small 02) $(small 00) $(slot 2) $(word 00 80 00 00) \
  $LSEEK $(small 02) $(small 00) $(small 02) \
  $PATH 04 01 s:\* $FIRSTFILE $(slot 1) $(slot 5) $NEXTFILE $(slot 5) $NEXTFILE $(slot 5) \
  $DELETE $(slot 0)

# Card calls whose events run a handler that reads a sector itself, nested
# to the kernel's limit.
seed cards-nested.bin 81 \
  $CARD_READ $(small 00) $(small 00) $(slot 0) \
  $PATH 00 04 s:NEST $OPEN $(slot 0) $(word 00 02 01 00) \
  $ROUND_TRIP $(small 02) $(small 10) $(slot 1) $(small 40) \
  $CARD_WRITE $(small 00) $(small 40) $(slot 1) $FIRSTFILE $(slot 0) $(slot 2)
