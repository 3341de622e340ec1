// The high-level BIOS's string, memory, heap, console and card calls with
// guest pointers and lengths of every kind: the input is a sequence of
// calls, each a service and its arguments, among host writes of strings
// into guest memory and of bytes into the card images.
//
// The cards' events run a guest handler (one that returns, one that changes
// registers, one that makes a card call of its own).
//
// Every call returns to ra with the registers a callee keeps intact; the ROM
// image and the zero page never change; host memory stays intact. Where the
// answer is cheap to know, the result is checked against a model of guest
// memory (RAM in any segment and mirror masked to 2 MiB, the 1 KiB
// scratchpad, the read-only ROM, zeros elsewhere): string and memory
// results, what a copy or fill wrote, the random generator, heap blocks
// (inside the heap, apart from each other, zeroed by calloc, their data kept
// by realloc) while the guest has not written over the headers, card file
// data read back as written, sectors, and cards whose file cannot be written
// left as they were.
//
// Each run starts from the same machine: RAM, scratchpad, the library's and
// the cards' state, the card images and the CPU registers are put back (no
// machine reset).
#include "core/mcd.h"
#include "core/psxmem.h"
#include "core/r3000a.h"
#include "hle/card_dir.h"
#include "hle/format.h"
#include "hle/hle.h"
#include "hle/library.h"
#include "hle/psxbios.h"
#include "shell/config.h"
#include "support/fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

// The model's own loops over guest memory take no part in coverage: they
// would only slow the runs down.
#define MODEL __attribute__((no_sanitize("coverage")))

namespace {

// ---- Input ----

struct Input {
    const uint8_t *p;
    size_t n, i;
    bool more() const { return i < n; }
    uint8_t byte() { return i < n ? p[i++] : 0; }
    uint32_t word() {
        uint32_t v = 0;
        for (int k = 0; k < 4; k++)
            v |= static_cast<uint32_t>(byte()) << (8 * k);
        return v;
    }
};

// Guest addresses worth trying: RAM's ends and mirrors in each segment, the
// scratchpad and the I/O page after it, the ROM, and unmapped places.
constexpr uint32_t POINTERS[] = {
    0x00000000, 0x80000000, 0xa0000000, 0x801ffff0, 0x80200000, 0xa01ffff8, 0x001ffffc, 0x00200000,
    0x80600000, 0x807ffffc, 0x80800000, 0x00800000, 0x1f800000, 0x9f8003f0, 0x1f800400, 0x1f801070,
    0xbfc00000, 0xbfc7fff8, 0x9fc00100, 0xbfc80000, 0x1f000000, 0xfffe0130, 0xfffffffc, 0x7ffffffc,
    0x20000000, 0x60000000, 0xc0000000, 0x80010000, 0x800f0000, 0x80100000, 0x801fff00, 0x00000500,
};
// Lengths and values worth trying: zero, one, region sizes and their
// neighbours, the ends of the signed and unsigned ranges.
constexpr uint32_t NUMBERS[] = {
    0,          1,          2,          3,          4,          15,         16,       17,
    127,        128,        255,        256,        0x3ff,      0x400,      0x401,    0x1fff,
    0x2000,     0x2001,     0x1ffff,    0x20000,    0x1fffff,   0x200000,   0x200001, 0x7ffffffe,
    0x7fffffff, 0x80000000, 0x80000001, 0xfffffffe, 0xffffffff, 0xfffffff0, 0x8000,   0x10200,
};

// Guest RAM areas for strings: slot k at 0x80100000 + k * 0x1000, reachable
// through several segments.
constexpr uint32_t SLOT_BASE = 0x100000, SLOT_SIZE = 0x1000;
constexpr uint32_t SEGMENTS[] = {0x80000000, 0xa0000000, 0x00000000, 0x00600000};
// Where round trips read card data back.
constexpr uint32_t READ_BACK = 0x80180000;

constexpr size_t HISTORY = 8;
uint32_t history[HISTORY]; // v0 of the latest calls
unsigned historyNext;

// One argument: an interesting pointer, a string slot or an earlier result
// (each plus a small signed offset), a small or interesting number, or a
// raw word.
uint32_t argument(Input &in) {
    const uint8_t kind = in.byte();
    auto offset = [&] { return static_cast<uint32_t>(static_cast<int8_t>(in.byte())); };
    if (kind < 64) return POINTERS[kind % std::size(POINTERS)] + offset();
    if (kind < 128) {
        const uint32_t slot = SLOT_BASE + (kind & 15) * SLOT_SIZE;
        return SEGMENTS[(kind >> 4) & 3] + slot + offset();
    }
    if (kind < 160) return in.byte();
    if (kind < 192) return NUMBERS[kind - 160];
    if (kind < 224) return history[(historyNext - 1 - (kind & 7)) % HISTORY] + offset();
    return in.word();
}

// ---- A model of guest memory ----

struct View {
    uint8_t *p; // null: unmapped
    uint32_t left;
    bool writable;
    uint8_t at(uint32_t i) const { return p && i < left ? p[i] : 0; }
};

MODEL View view(uint32_t a) {
    const uint32_t physical = a & 0x1fffffff;
    if (physical < 0x800000)
        return {psxM + (physical & 0x1fffff), 0x200000 - (physical & 0x1fffff), true};
    if (physical >= 0x1f800000 && physical < 0x1f800400)
        return {psxH + (physical - 0x1f800000), 0x1f800400 - physical, true};
    if (physical >= 0x1fc00000 && physical < 0x1fc80000)
        return {psxR + (physical - 0x1fc00000), 0x1fc80000 - physical, false};
    return {nullptr, 0, false};
}

// A string: up to its 0 or its region's end.
struct Str {
    View v;
    uint32_t len;
    bool terminated;
    uint8_t at(uint32_t i) const { return i < len ? v.p[i] : 0; }
};
MODEL Str str(uint32_t a) {
    const View v = view(a);
    if (!v.p) return {v, 0, true};
    const void *z = std::memchr(v.p, 0, v.left);
    return z ? Str{v, static_cast<uint32_t>(static_cast<const uint8_t *>(z) - v.p), true}
             : Str{v, v.left, false};
}

uint32_t length(uint32_t n) {
    return static_cast<int32_t>(n) < 0 ? 0 : n;
}

int sign(int64_t x) {
    return (x > 0) - (x < 0);
}

// The bytes a call is expected to leave at a guest address (one call's
// worth at a time, in a buffer of RAM's size).
uint8_t expectedBytes[0x200000];
struct Expected {
    uint32_t at = 0, n = 0;
    uint8_t *bytes = expectedBytes;
};
MODEL void check(const Expected &e) {
    if (!e.n) return;
    const View v = view(e.at);
    FUZZ_CHECK(v.p && v.writable && v.left >= e.n);
    FUZZ_CHECK(std::memcmp(v.p, e.bytes, e.n) == 0);
}
// A copy of n bytes from src into dst (zeros past src's region), clipped
// to dst's region.
MODEL Expected copied(uint32_t dst, uint32_t src, uint32_t n) {
    Expected e;
    const View d = view(dst), s = view(src);
    if (!d.writable) return e;
    e.at = dst;
    e.n = std::min(n, d.left);
    const uint32_t got = s.p ? std::min(e.n, s.left) : 0;
    if (got) std::memcpy(e.bytes, s.p, got);
    std::memset(e.bytes + got, 0, e.n - got);
    return e;
}
MODEL Expected filled(uint32_t dst, uint8_t value, uint32_t n) {
    Expected e;
    const View d = view(dst);
    if (!d.writable) return e;
    e.at = dst;
    e.n = std::min(n, d.left);
    std::memset(e.bytes, value, e.n);
    return e;
}

// ---- The heap as the guest has been given it ----

struct Heap {
    uint32_t start = 0, end = 0;       // 0: no heap
    std::map<uint32_t, uint32_t> live; // data address -> size asked for
    bool tainted = false;              // headers may have been written over
};
Heap heap;

// A write of n bytes at a: headers are safe from it when it misses the heap
// or stays inside one live block's data.
MODEL void wrote(uint32_t a, uint32_t n) {
    if (!n || !heap.start || heap.tainted) return;
    const View v = view(a);
    if (!v.p || v.p < psxM || v.p >= psxM + 0x200000) return;
    const uint32_t from = static_cast<uint32_t>(v.p - psxM);
    const uint32_t to = from + std::min(n, v.left);
    const uint32_t hs = heap.start & 0x1fffff, he = hs + (heap.end - heap.start);
    if (to <= hs || from >= he) return;
    for (const auto &[p, size] : heap.live) {
        const uint32_t o = p & 0x1fffff;
        if (from >= o && to <= o + size) return;
    }
    heap.tainted = true;
}
void wrote(const Expected &e) {
    wrote(e.at, e.n);
}

// The address free and realloc take a block by: RAM in any segment is its
// cached address.
uint32_t blockKey(uint32_t a) {
    return (a & 0x1fffffff) < 0x800000 ? 0x80000000 | (a & 0x1fffff) : a;
}

// A block malloc, calloc or realloc handed out.
MODEL void handedOut(uint32_t p, uint32_t size) {
    if (!p) return;
    FUZZ_CHECK(heap.start);
    FUZZ_CHECK(p >= heap.start + 16 && p <= heap.end && size <= heap.end - p);
    if (!heap.tainted) {
        // Sizes are rounded up to words from wherever the guest put the heap.
        FUZZ_CHECK((p - heap.start) % 4 == 0);
        for (const auto &[q, qsize] : heap.live)
            FUZZ_CHECK(p + std::max(size, 4u) <= q - 16 || q + std::max(qsize, 4u) <= p - 16);
    }
    heap.live[p] = size;
}

// ---- Calls ----

std::vector<uint8_t> ramStart; // RAM as every run starts with it

constexpr uint32_t RETURN = 0x80012340;
constexpr uint32_t STACK = 0x801ff000;
constexpr uint32_t KEPT[] = {R_S0, R_S1, R_S2, R_S3, R_S4, R_S5, R_S6, R_S7, R_GP, R_SP, R_FP};

// HLE_FUZZ_TRACE set: each call, its arguments and its result on stderr.
const bool trace = std::getenv("HLE_FUZZ_TRACE") != nullptr;

uint32_t call(uint32_t table, uint32_t n, const uint32_t *args, unsigned count,
              uint32_t sp = STACK) {
    CpuRegisterFile &r = *psxRegs;
    for (unsigned i = 0; i < 4; i++)
        r.gpr[R_A0 + i] = i < count ? args[i] : 0;
    for (unsigned i = 4; i < count; i++) {
        const View v = view(sp + 4 * i);
        for (unsigned b = 0; b < 4; b++)
            if (v.writable && b < v.left) v.p[b] = static_cast<uint8_t>(args[i] >> (8 * b));
        wrote(sp + 4 * i, 4);
    }
    for (unsigned k = 0; k < std::size(KEPT); k++)
        r.gpr[KEPT[k]] = 0x5eed0000 + k;
    r.gpr[R_SP] = sp;
    r.gpr[R_T1] = n;
    r.gpr[R_RA] = RETURN;
    r.pc = 0;
    void (**t)() = table == 0xa0 ? biosA0 : table == 0xb0 ? biosB0 : biosC0;
    FUZZ_CHECK(t[n]);
    t[n]();
    FUZZ_CHECK(r.pc == RETURN);
    for (unsigned k = 0; k < std::size(KEPT); k++)
        FUZZ_CHECK(r.gpr[KEPT[k]] == (KEPT[k] == R_SP ? sp : 0x5eed0000 + k));
    const uint32_t v0 = r.gpr[R_V0];
    history[historyNext++ % HISTORY] = v0;
    if (trace) {
        std::fprintf(stderr, "%02x:%02x(", table, n);
        for (unsigned i = 0; i < count; i++)
            std::fprintf(stderr, "%s%08x", i ? ", " : "", args[i]);
        std::fprintf(stderr, ") = %08x\n", v0);
    }
    return v0;
}

uint32_t modelSeed;
uint32_t modelTokenNext;

// Cards whose file cannot be written, and their images at the run's start.
bool saveFails[2];
uint8_t cardStart[2][MCD_SIZE];
uint8_t *card(unsigned c) {
    return c == 0 ? Mcd1Data : Mcd2Data;
}

enum Op : uint8_t {
    // Strings and characters.
    STRCAT,
    STRNCAT,
    STRCMP,
    STRNCMP,
    STRCPY,
    STRNCPY,
    STRLEN,
    INDEX,
    RINDEX,
    STRCHR,
    STRRCHR,
    STRPBRK,
    STRSPN,
    STRCSPN,
    STRTOK,
    STRSTR,
    ATOI,
    ATOL,
    ABS,
    TOUPPER,
    TOLOWER,
    // Memory.
    BCOPY,
    BZERO,
    BCMP,
    MEMCPY,
    MEMSET,
    MEMMOVE,
    MEMCMP,
    MEMCHR,
    // Generator, heap, console.
    RAND,
    SRAND,
    MALLOC,
    FREE,
    CALLOC,
    REALLOC,
    INITHEAP,
    PRINTF,
    PUTS,
    // Cards.
    OPEN,
    LSEEK,
    READ,
    WRITE,
    CLOSE,
    FIRSTFILE,
    NEXTFILE,
    DELETE,
    CARD_READ,
    CARD_WRITE,
    BU_INIT,
    CARD_INFO,
    // Host actions: bytes into guest memory, a card path into a slot, bytes
    // into a card image, a file round trip.
    POKE,
    PATH,
    CARD_POKE,
    ROUND_TRIP,
    OPS
};

struct Service {
    uint8_t table, number, args;
};
constexpr Service SERVICES[] = {
    {0xa0, 0x15, 2}, {0xa0, 0x16, 3}, {0xa0, 0x17, 2}, {0xa0, 0x18, 3}, {0xa0, 0x19, 2},
    {0xa0, 0x1a, 3}, {0xa0, 0x1b, 1}, {0xa0, 0x1c, 2}, {0xa0, 0x1d, 2}, {0xa0, 0x1e, 2},
    {0xa0, 0x1f, 2}, {0xa0, 0x20, 2}, {0xa0, 0x21, 2}, {0xa0, 0x22, 2}, {0xa0, 0x23, 2},
    {0xa0, 0x24, 2}, {0xa0, 0x10, 1}, {0xa0, 0x11, 1}, {0xa0, 0x0e, 1}, {0xa0, 0x25, 1},
    {0xa0, 0x26, 1}, {0xa0, 0x27, 3}, {0xa0, 0x28, 2}, {0xa0, 0x29, 3}, {0xa0, 0x2a, 3},
    {0xa0, 0x2b, 3}, {0xa0, 0x2c, 3}, {0xa0, 0x2d, 3}, {0xa0, 0x2e, 3}, {0xa0, 0x2f, 0},
    {0xa0, 0x30, 1}, {0xa0, 0x33, 1}, {0xa0, 0x34, 1}, {0xa0, 0x37, 2}, {0xa0, 0x38, 2},
    {0xa0, 0x39, 2}, {0xa0, 0x3f, 8}, {0xa0, 0x3e, 1}, {0xa0, 0x00, 2}, {0xa0, 0x01, 3},
    {0xa0, 0x02, 3}, {0xa0, 0x03, 3}, {0xa0, 0x04, 1}, {0xb0, 0x42, 2}, {0xb0, 0x43, 1},
    {0xb0, 0x45, 1}, {0xb0, 0x4f, 3}, {0xb0, 0x4e, 3}, {0xa0, 0x70, 0}, {0xa0, 0xab, 1},
};
static_assert(std::size(SERVICES) == POKE);

// The host's view of a string's characters as a set.
struct Set {
    bool in[256] = {};
};
MODEL Set set(uint32_t a) {
    Set s;
    const Str t = str(a);
    for (uint32_t i = 0; i < t.len; i++)
        s.in[t.v.p[i]] = true;
    return s;
}

MODEL uint32_t parseInt(uint32_t a) {
    const Str s = str(a);
    uint32_t i = 0;
    while (i < s.len && (s.at(i) == ' ' || (s.at(i) >= 9 && s.at(i) <= 13)))
        i++;
    bool negative = false;
    if (s.at(i) == '+' || s.at(i) == '-') negative = s.at(i++) == '-';
    uint32_t v = 0;
    for (; s.at(i) >= '0' && s.at(i) <= '9'; i++)
        v = v * 10 + (s.at(i) - '0');
    return negative ? 0u - v : v;
}

// The heap call op with arguments a; checks what it can.
MODEL void heapCall(Op op, const uint32_t *a) {
    const Service &s = SERVICES[op];
    switch (op) {
    case INITHEAP: {
        call(s.table, s.number, a, s.args);
        heap = Heap{};
        heap.start = hleLib.heapStart;
        heap.end = hleLib.heapEnd;
        if (heap.start) wrote(heap.start, 16);
        break;
    }
    case MALLOC: handedOut(call(s.table, s.number, a, s.args), a[0]); break;
    case FREE:
        call(s.table, s.number, a, s.args);
        heap.live.erase(blockKey(a[0]));
        break;
    case CALLOC: {
        const uint32_t p = call(s.table, s.number, a, s.args);
        const uint64_t total = static_cast<uint64_t>(a[0]) * a[1];
        if (p) {
            FUZZ_CHECK(total <= 0x200000);
            handedOut(p, static_cast<uint32_t>(total));
            const uint8_t *d = view(p).p;
            FUZZ_CHECK(!total || (d[0] == 0 && std::memcmp(d, d + 1, total - 1) == 0));
        }
        break;
    }
    case REALLOC: {
        const auto old = heap.live.find(blockKey(a[0]));
        std::vector<uint8_t> kept;
        if (old != heap.live.end() && !heap.tainted) {
            const View v = view(a[0]);
            kept.assign(v.p, v.p + std::min(old->second, a[1]));
        }
        const uint32_t p = call(s.table, s.number, a, s.args);
        if (!a[0]) {
            handedOut(p, a[1]);
        } else if (!a[1]) {
            FUZZ_CHECK(p == 0);
            heap.live.erase(blockKey(a[0]));
        } else if (p) {
            heap.live.erase(blockKey(a[0]));
            handedOut(p, a[1]);
            if (!kept.empty()) FUZZ_CHECK(std::memcmp(view(p).p, kept.data(), kept.size()) == 0);
        }
        break;
    }
    default: break;
    }
}

// A string, memory or character call op with arguments a.
MODEL void libraryCall(Op op, const uint32_t *a) {
    const Service &s = SERVICES[op];
    Expected e;
    int64_t want = 0; // expected v0, or its sign for comparisons
    bool exact = false, signOnly = false;
    switch (op) {
    case STRLEN:
        want = str(a[0]).len;
        exact = true;
        break;
    case STRCMP:
    case STRNCMP: {
        const Str x = str(a[0]), y = str(a[1]);
        const uint32_t n = op == STRCMP ? UINT32_MAX : length(a[2]);
        const uint32_t limit = std::min(n, std::max(x.len, y.len) + 1);
        for (uint32_t i = 0; i < limit; i++)
            if (x.at(i) != y.at(i) || !x.at(i)) {
                want = x.at(i) - y.at(i);
                break;
            }
        signOnly = true;
        break;
    }
    case MEMCMP:
    case BCMP: {
        const View x = view(a[0]), y = view(a[1]);
        const uint32_t limit = std::min(length(a[2]), std::max(x.left, y.left));
        for (uint32_t i = 0; i < limit; i++)
            if (x.at(i) != y.at(i)) {
                want = x.at(i) - y.at(i);
                break;
            }
        signOnly = true;
        break;
    }
    case INDEX:
    case STRCHR:
    case RINDEX:
    case STRRCHR: {
        const Str t = str(a[0]);
        const uint8_t c = a[1] & 0xff;
        const bool last = op == RINDEX || op == STRRCHR;
        if (!c) {
            want = t.terminated && t.v.p ? a[0] + t.len : 0;
        } else {
            for (uint32_t k = 0; k < t.len; k++) {
                const uint32_t i = last ? t.len - 1 - k : k;
                if (t.v.p[i] == c) {
                    want = a[0] + i;
                    break;
                }
            }
        }
        want = static_cast<uint32_t>(want);
        exact = true;
        break;
    }
    case MEMCHR: {
        const View v = view(a[0]);
        const uint32_t n = std::min(length(a[2]), v.p ? v.left : 0);
        const void *at = n ? std::memchr(v.p, a[1] & 0xff, n) : nullptr;
        want = at ? static_cast<uint32_t>(a[0] + (static_cast<const uint8_t *>(at) - v.p)) : 0;
        exact = true;
        break;
    }
    case STRPBRK:
    case STRSPN:
    case STRCSPN: {
        const Str t = str(a[0]);
        const Set chars = set(a[1]);
        uint32_t i = 0;
        if (op == STRPBRK) {
            while (i < t.len && !chars.in[t.v.p[i]])
                i++;
            want = i < t.len ? static_cast<uint32_t>(a[0] + i) : 0;
        } else {
            while (i < t.len && chars.in[t.v.p[i]] == (op == STRSPN))
                i++;
            want = i;
        }
        exact = true;
        break;
    }
    case STRTOK: {
        if (a[0]) modelTokenNext = a[0];
        want = 0;
        if (const uint32_t at = modelTokenNext) {
            const Str t = str(at);
            const Set d = set(a[1]);
            uint32_t start = 0;
            while (start < t.len && d.in[t.v.p[start]])
                start++;
            uint32_t end = start;
            while (end < t.len && !d.in[t.v.p[end]])
                end++;
            modelTokenNext = 0;
            if (start < t.len) {
                want = at + start;
                if (end < t.len) {
                    modelTokenNext = at + end + 1;
                    if (t.v.writable) e = filled(at + end, 0, 1);
                }
            }
        }
        want = static_cast<uint32_t>(want);
        exact = true;
        break;
    }
    case ATOI:
    case ATOL:
        want = parseInt(a[0]);
        exact = true;
        break;
    case ABS:
        want = static_cast<int32_t>(a[0]) < 0 ? 0u - a[0] : a[0];
        exact = true;
        break;
    case TOUPPER:
    case TOLOWER: {
        const uint32_t c = a[0] & 0xff;
        want = op == TOUPPER ? (c >= 'a' && c <= 'z' ? c - 32 : c)
                             : (c >= 'A' && c <= 'Z' ? c + 32 : c);
        exact = true;
        break;
    }
    case STRCPY:
        e = copied(a[0], a[1], str(a[1]).len + 1);
        want = a[0];
        exact = true;
        break;
    case STRNCPY: {
        const Str t = str(a[1]);
        e = copied(a[0], a[1], length(a[2]));
        if (t.len < e.n) std::memset(e.bytes + t.len, 0, e.n - t.len);
        want = a[0];
        exact = true;
        break;
    }
    case STRCAT:
    case STRNCAT: {
        const Str d = str(a[0]);
        if (d.terminated && d.v.writable) {
            const uint32_t at = a[0] + d.len;
            const uint32_t k = std::min(op == STRCAT ? 0x200000u : length(a[2]), str(a[1]).len);
            e = copied(at, a[1], k + 1);
            if (k < e.n) e.bytes[k] = 0;
        }
        want = a[0];
        exact = true;
        break;
    }
    case MEMCPY:
    case MEMMOVE:
        e = copied(a[0], a[1], length(a[2]));
        want = a[0];
        exact = true;
        break;
    case BCOPY: e = copied(a[1], a[0], length(a[2])); break;
    case MEMSET:
        e = filled(a[0], a[1] & 0xff, length(a[2]));
        want = a[0];
        exact = true;
        break;
    case BZERO: e = filled(a[0], 0, length(a[1])); break;
    case STRSTR: {
        const uint32_t v0 = call(s.table, s.number, a, s.args);
        if (v0) {
            // A match, inside the haystack, at the position returned.
            const Str h = str(a[0]), n = str(a[1]);
            const uint32_t at = v0 - a[0];
            FUZZ_CHECK(at <= h.len && n.len <= h.len - at);
            FUZZ_CHECK(!n.len || std::memcmp(h.v.p + at, n.v.p, n.len) == 0);
        }
        return;
    }
    case RAND: {
        modelSeed = modelSeed * 0x41c64e6du + 0x3039u;
        want = (modelSeed >> 16) & 0x7fff;
        exact = true;
        break;
    }
    case SRAND: modelSeed = a[0]; break;
    default: break;
    }
    wrote(e);
    const uint32_t v0 = call(s.table, s.number, a, s.args);
    if (exact) FUZZ_CHECK(v0 == static_cast<uint32_t>(want));
    if (signOnly) FUZZ_CHECK(sign(static_cast<int32_t>(v0)) == sign(want));
    check(e);
}

void plantHandler();
bool overwritesHandler(uint32_t a, uint32_t n);
bool handlerWrites(uint32_t a, uint32_t n);
void cardCallChecked(Op op, const Service &s, const uint32_t *a);

// A card call op with arguments a.
// The directory frames of card c whose checksum holds, one bit each.
MODEL uint64_t soundFrames(unsigned c) {
    uint64_t bits = 0;
    for (unsigned k = 0; k < 64; k++) {
        const uint8_t *frame = card(c) + k * CARD_FRAME_SIZE;
        uint8_t sum = 0;
        for (unsigned i = 0; i < CARD_FRAME_SIZE; i++)
            sum ^= frame[i];
        if (sum == 0) bits |= uint64_t{1} << k;
    }
    return bits;
}

MODEL void cardCall(Op op, const uint32_t *a) {
    const Service &s = SERVICES[op];
    // A call that would read card data over the handler or the kernel's
    // hooks before its events runs whatever that makes of them for the
    // handlers' whole budget: a run passes over such calls.
    const uint32_t into = op == CARD_READ ? a[2] : op == READ || op == FIRSTFILE ? a[1] : a[0];
    const uint32_t size = op == CARD_READ ? MCD_SECTOR_SIZE : op == READ ? length(a[2]) : 28;
    if ((op == CARD_READ || op == READ || op == FIRSTFILE || op == NEXTFILE) &&
        overwritesHandler(into, size))
        return;
    plantHandler();
    // Whatever frames the file calls write carry their checksum.
    const uint64_t sound[2] = {soundFrames(0), soundFrames(1)};
    cardCallChecked(op, s, a);
    if (op != CARD_WRITE)
        for (unsigned c = 0; c < 2; c++)
            FUZZ_CHECK((sound[c] & ~soundFrames(c)) == 0);
}

MODEL void cardCallChecked(Op op, const Service &s, const uint32_t *a) {
    switch (op) {
    case OPEN: {
        const uint32_t fd = call(s.table, s.number, a, s.args);
        FUZZ_CHECK(fd == 2 || fd == 3 || fd == 0xffffffff);
        break;
    }
    case LSEEK: {
        const uint32_t at = call(s.table, s.number, a, s.args);
        FUZZ_CHECK(at <= 0x7fffffff || at == 0xffffffff);
        break;
    }
    case READ:
    case WRITE: {
        if (op == READ) wrote(a[1], length(a[2]));
        const uint32_t n = call(s.table, s.number, a, s.args);
        FUZZ_CHECK(n == 0xffffffff || n <= length(a[2]));
        break;
    }
    case CARD_READ:
    case CARD_WRITE: {
        const unsigned c = a[0] < 16 ? 0 : 1;
        const uint32_t sector = a[1];
        uint8_t before[MCD_SECTOR_SIZE] = {}, buffer[MCD_SECTOR_SIZE];
        const View b = view(a[2]);
        for (uint32_t i = 0; i < MCD_SECTOR_SIZE; i++)
            buffer[i] = b.at(i);
        if (sector < MCD_SECTORS)
            std::memcpy(before, card(c) + sector * MCD_SECTOR_SIZE, sizeof before);
        Expected e;
        if (op == CARD_READ && sector < MCD_SECTORS && b.writable) {
            e.at = a[2];
            e.n = std::min(MCD_SECTOR_SIZE, b.left);
            std::memcpy(e.bytes, before, e.n);
        }
        wrote(e);
        const uint32_t v0 = call(s.table, s.number, a, s.args);
        FUZZ_CHECK(v0 == (sector < MCD_SECTORS && !(op == CARD_WRITE && saveFails[c]) ? 1u : 0u));
        if (!handlerWrites(e.at, e.n)) check(e);
        if (op == CARD_WRITE && sector < MCD_SECTORS) {
            const uint8_t *now = card(c) + sector * MCD_SECTOR_SIZE;
            FUZZ_CHECK(std::memcmp(now, v0 ? buffer : before, MCD_SECTOR_SIZE) == 0);
        }
        break;
    }
    case FIRSTFILE:
    case NEXTFILE: {
        const uint32_t entry = a[op == FIRSTFILE ? 1 : 0];
        wrote(entry, 28);
        const uint32_t v0 = call(s.table, s.number, a, s.args);
        FUZZ_CHECK(v0 == 0 || v0 == entry);
        break;
    }
    case CLOSE: {
        const uint32_t v0 = call(s.table, s.number, a, s.args);
        FUZZ_CHECK(v0 == a[0] || v0 == 0xffffffff);
        break;
    }
    default: call(s.table, s.number, a, s.args); break;
    }
}

// Writes bytes from the input at a guest address, as a loader would.
void poke(Input &in) {
    const uint32_t at = argument(in);
    const uint32_t n = in.byte();
    const View v = view(at);
    for (uint32_t i = 0; i < n; i++) {
        const uint8_t b = in.byte();
        if (v.writable && i < v.left) v.p[i] = b;
    }
    wrote(at, n);
}

// "bu00:", "bu10:" or another device, and a name from the input, in a slot.
void path(Input &in) {
    static const char *const DEVICES[] = {"bu00:", "bu10:", "bu00", "bu20:"};
    const uint8_t k = in.byte();
    char text[64];
    size_t n = std::strlen(DEVICES[k & 3]);
    std::memcpy(text, DEVICES[k & 3], n);
    const uint32_t length = in.byte() % 32;
    for (uint32_t i = 0; i < length; i++)
        text[n++] = static_cast<char>(in.byte());
    text[n++] = 0;
    const uint32_t at = 0x80000000 + SLOT_BASE + ((k >> 2) & 15) * SLOT_SIZE;
    std::memcpy(psxM + (at & 0x1fffff), text, n);
    wrote(at, static_cast<uint32_t>(n));
}

// Bytes into a card image (its directory, mostly).
void cardPoke(Input &in) {
    const uint8_t k = in.byte();
    uint32_t offset = in.byte() | (k & 0x1f) << 8;
    const uint32_t n = in.byte() % 64;
    for (uint32_t i = 0; i < n; i++, offset++) {
        const uint8_t b = in.byte();
        if (offset < MCD_SIZE) card(k >> 7)[offset] = b;
    }
    // The image as the run starts: a card that fails to save keeps it.
    std::memcpy(cardStart[k >> 7], card(k >> 7), MCD_SIZE);
}

// Writes to a file at a position and reads back what was written.
MODEL void roundTrip(Input &in) {
    const uint32_t fd = argument(in), position = argument(in), buffer = argument(in);
    const uint32_t count = argument(in);
    if ((fd != 2 && fd != 3) || position > 0x7fffffff) return;
    plantHandler();
    const View b = view(buffer);
    const uint32_t seek[] = {fd, position, 0};
    if (call(0xa0, 0x01, seek, 3) != position) return;
    std::vector<uint8_t> data;
    if (b.p) data.assign(b.p, b.p + std::min(length(count), b.left));
    const uint32_t wargs[] = {fd, buffer, count};
    const uint32_t n = call(0xa0, 0x03, wargs, 3);
    if (n == 0 || n == 0xffffffff) return;
    FUZZ_CHECK(n <= data.size());
    call(0xa0, 0x01, seek, 3);
    const uint32_t rargs[] = {fd, READ_BACK, n};
    wrote(READ_BACK, n);
    FUZZ_CHECK(call(0xa0, 0x02, rargs, 3) == n);
    FUZZ_CHECK(std::memcmp(view(READ_BACK).p, data.data(), n) == 0);
}

// ---- printf ----

// What C's printf makes of the guest's format and arguments, the host's
// snprintf formatting each number: 32-bit values (l changes nothing), h
// and hh as in C (on %p too), %p as 0x and eight hex digits, %s a guest string, any
// other conversion (and %n) copied as it stands, all cut at the output cap.
// A width or precision too large to hand the host ends the reference there:
// complete is false then.
MODEL std::string referencePrintf(bool &complete) {
    complete = true;
    const Str f = str(hleReg(R_A0));
    const uint32_t n = std::min<uint32_t>(f.len, HLE_FORMAT_CAP);
    auto at = [&](uint32_t i) { return static_cast<char>(f.v.p[i]); };
    unsigned next = 1;
    std::string out;
    char buf[64];
    constexpr int64_t BIG = 3 * HLE_OUTPUT_CAP, HUGE_FIELD = BIG + 1;
    // body padded to width; length is the field's own (body may be cut).
    auto pad = [&](const std::string &body, int64_t width, bool left, int64_t length) {
        const std::string spaces(width > length ? width - length : 0, ' ');
        out += left ? body + spaces : spaces + body;
    };
    for (uint32_t i = 0; i < n && out.size() < HLE_OUTPUT_CAP;) {
        if (at(i) != '%') {
            out += at(i++);
            continue;
        }
        const uint32_t start = i++;
        std::string flags;
        while (i < n && std::strchr("-0+ #", at(i)))
            flags += at(i++);
        int64_t width = 0, precision = -1;
        if (i < n && at(i) == '*') {
            i++;
            const int32_t w = static_cast<int32_t>(hleArg(next++));
            if (w < 0) flags += '-';
            width = std::min<int64_t>(w < 0 ? -static_cast<int64_t>(w) : w, HUGE_FIELD);
        } else {
            for (; i < n && at(i) >= '0' && at(i) <= '9'; i++)
                width = std::min<int64_t>(width * 10 + (at(i) - '0'), HUGE_FIELD);
        }
        // Flags may follow the width too (a 0 there belongs to it).
        while (i < n && std::strchr("-+ #", at(i)))
            flags += at(i++);
        if (i < n && at(i) == '.') {
            i++;
            precision = 0;
            if (i < n && at(i) == '*') {
                i++;
                const int32_t p = static_cast<int32_t>(hleArg(next++));
                precision = p < 0 ? -1 : std::min<int64_t>(p, HUGE_FIELD);
            } else {
                for (; i < n && at(i) >= '0' && at(i) <= '9'; i++)
                    precision = std::min<int64_t>(precision * 10 + (at(i) - '0'), HUGE_FIELD);
            }
        }
        unsigned shorts = 0;
        for (; i < n && (at(i) == 'h' || at(i) == 'l'); i++)
            shorts += at(i) == 'h';
        if (i >= n) {
            for (uint32_t k = start; k < n; k++)
                out += at(k);
            break;
        }
        const char conv = at(i++);
        if (std::strchr("diuxXopcs", conv) && (width > BIG || precision > BIG)) {
            complete = false;
            break;
        }
        const bool left = flags.find('-') != std::string::npos;
        if (std::strchr("diuxXo", conv)) {
            std::string spec = "%" + flags;
            if (width) spec += std::to_string(width);
            if (precision >= 0) spec += "." + std::to_string(precision);
            spec += shorts == 1 ? "h" : shorts >= 2 ? "hh" : "";
            spec += conv;
            const uint32_t v = hleArg(next++);
            const int size = std::snprintf(nullptr, 0, spec.c_str(), v);
            std::string body(static_cast<size_t>(size) + 1, '\0');
            std::snprintf(body.data(), body.size(), spec.c_str(), v);
            body.resize(static_cast<size_t>(size));
            out += body;
        } else if (conv == 'p') {
            const uint32_t v = hleArg(next++);
            std::snprintf(buf, sizeof buf, "0x%08x",
                          shorts == 1 ? v & 0xffff
                          : shorts    ? v & 0xff
                                      : v);
            pad(buf, width, left, 10);
        } else if (conv == 'c') {
            pad(std::string(1, static_cast<char>(hleArg(next++))), width, left, 1);
        } else if (conv == 's') {
            const Str t = str(hleArg(next++));
            const uint32_t k = precision >= 0
                                   ? std::min<uint32_t>(t.len, static_cast<uint32_t>(precision))
                                   : t.len;
            pad(std::string(reinterpret_cast<const char *>(t.v.p),
                            std::min<size_t>(k, HLE_OUTPUT_CAP)),
                width, left, k);
        } else if (conv == '%') {
            out += '%';
        } else {
            for (uint32_t k = start; k < i; k++)
                out += at(k);
        }
    }
    if (out.size() > HLE_OUTPUT_CAP) out.resize(HLE_OUTPUT_CAP);
    return out;
}

// The service's count, and the formatter's text (the service's own, with
// the registers of the call still in place) against the reference.
MODEL void checkPrintf(uint32_t n) {
    static char out[HLE_OUTPUT_CAP];
    FUZZ_CHECK(n <= HLE_OUTPUT_CAP);
    FUZZ_CHECK(hleFormat(hleReg(R_A0), hleArg, 1, out, sizeof out) == n);
    bool complete;
    const std::string want = referencePrintf(complete);
    FUZZ_CHECK(complete ? want.size() == n : want.size() <= n);
    FUZZ_CHECK(std::memcmp(want.data(), out, want.size()) == 0);
}

// ---- Card event handlers ----
// The cards' four events (hardware and software, done and error) are open
// in every run, each running the guest handler at HANDLER. The mode byte
// picks its code: return at once; change every register a callee keeps
// and write below sp; or call _card_read, whose own event runs the handler
// again, nested until the kernel's limit.

constexpr uint32_t HANDLER = 0x80001400, HANDLER_SECTOR = 0x80001800;
constexpr uint32_t HANDLER_STACK = 0x200; // bytes the handlers use below sp, nested too
constexpr uint32_t HANDLERS[3][16] = {
    {0x03e00008, 0},
    {0x3c10dead, 0x3c11dead, 0x3c12dead, 0x3c13dead, 0x3c14dead, 0x3c15dead, 0x3c16dead, 0x3c17dead,
     0x3c1cdead, 0x3c1edead, 0x27bdffc0, 0xafb00000, 0x03e00008, 0},
    {0x27bdffe0, 0xafbf0010, 0x2409004f, 0x24040000, 0x24050000, 0x3c068000, 0x0c00002c, 0x34c61800,
     0x8fbf0010, 0x03e00008, 0x27bd0020},
};
unsigned handlerKind;

// Before a card call: the handler's code and the kernel's hook words as
// they were (the guest may have written over them), and what the handler
// may write.
MODEL void plantHandler() {
    for (unsigned i = 0; i < 16; i++) {
        const uint32_t w = HANDLERS[handlerKind][i];
        std::memcpy(psxM + (HANDLER & 0x1fffff) + 4 * i, &w, 4);
    }
    wrote(HANDLER, 64);
    std::memcpy(psxM + 0xa0, ramStart.data() + 0xa0, 0x30);
    wrote(0xa0, 0x30);
    if (handlerKind == 0) return;
    wrote(STACK - HANDLER_STACK, HANDLER_STACK);
    if (handlerKind == 2) wrote(HANDLER_SECTOR, MCD_SECTOR_SIZE);
}

// Whether [a, a + n) meets the handler's code or the kernel's hooks.
MODEL bool overwritesHandler(uint32_t a, uint32_t n) {
    const View v = view(a);
    if (!n || !v.p || v.p < psxM || v.p >= psxM + 0x200000) return false;
    const uint32_t from = static_cast<uint32_t>(v.p - psxM), to = from + std::min(n, v.left);
    const uint32_t code = HANDLER & 0x1fffff;
    return (from < 0xd0 && 0xa0 < to) || (from < code + 64 && code < to);
}

// Whether the handler may write some of [a, a + n) during a card call.
MODEL bool handlerWrites(uint32_t a, uint32_t n) {
    if (handlerKind == 0 || !n) return false;
    const View v = view(a);
    if (!v.p || v.p < psxM || v.p >= psxM + 0x200000) return false;
    const uint32_t from = static_cast<uint32_t>(v.p - psxM), to = from + std::min(n, v.left);
    auto meets = [&](uint32_t at, uint32_t size) {
        return from < (at & 0x1fffff) + size && (at & 0x1fffff) < to;
    };
    return meets(STACK - HANDLER_STACK, HANDLER_STACK) ||
           (handlerKind == 2 && meets(HANDLER_SECTOR, MCD_SECTOR_SIZE));
}

// ---- The machine each run starts from ----

std::vector<uint8_t> scratchStart;
CpuRegisterFile registersStart;
uint8_t cardTemplates[4][MCD_SIZE]; // blank, formatted, with files, full
std::string failingPath;

void makeTemplates() {
    uint8_t *formatted = cardTemplates[1];
    cardFormat(formatted);
    std::memcpy(cardTemplates[2], formatted, MCD_SIZE);
    unsigned lo, hi;
    cardCreate(cardTemplates[2], "BESLUS-00001SAVE", 1, lo, hi);
    cardCreate(cardTemplates[2], "BESLUS-00002DATA", 3, lo, hi);
    for (unsigned b = 1; b < 5; b++)
        std::memset(cardTemplates[2] + b * CARD_BLOCK_SIZE, 0x40 + b, CARD_BLOCK_SIZE);
    std::memcpy(cardTemplates[3], formatted, MCD_SIZE);
    cardCreate(cardTemplates[3], "FULL", 15, lo, hi);
}

void startRun(uint8_t mode) {
    std::memcpy(psxM, ramStart.data(), ramStart.size());
    std::memcpy(psxH, scratchStart.data(), scratchStart.size());
    hleLibraryReset();
    hleCardsReset();
    for (unsigned c = 0; c < 2; c++) {
        std::memcpy(card(c), cardTemplates[(mode >> (2 * c)) & 3], MCD_SIZE);
        std::memcpy(cardStart[c], card(c), MCD_SIZE);
        saveFails[c] = mode & (0x10 << c);
        char *path = c == 0 ? Config.mcd1Path : Config.mcd2Path;
        std::snprintf(path, sizeof Config.mcd1Path, "%s", saveFails[c] ? failingPath.c_str() : "");
    }
    heap = Heap{};
    *psxRegs = registersStart;
    handlerKind = (mode >> 6) % std::size(HANDLERS);
    std::fill(std::begin(history), std::end(history), 0);
    historyNext = 0;
    modelSeed = HLE_RAND_SEED;
    modelTokenNext = 0;
}

void start() {
    fuzzStartMachine(true);
    // Interrupts stay off, as after a reset: none is taken while a handler
    // runs. The events' blocks are in the ROM image, guarded from here on.
    FUZZ_CHECK((psxRegs->cp0[CP0_STATUS] & 1) == 0);
    for (uint32_t cls : {0xf0000011u, 0xf4000001u})
        for (uint32_t spec : {0x0004u, 0x8000u}) {
            const uint32_t open[] = {cls, spec, 0x1000, HANDLER}; // the handler is called
            const uint32_t desc[] = {call(0xb0, 0x08, open, 4)};
            FUZZ_CHECK(call(0xb0, 0x0c, desc, 1) == 1);
        }
    registersStart = *psxRegs;
    fuzzGuardMemory();
    ramStart.assign(psxM, psxM + 0x200000);
    scratchStart.assign(psxH, psxH + 0x400);
    makeTemplates();
    // A folder that does not exist: saving to a card file there fails at
    // once and touches nothing.
    failingPath = fuzzScratchPath("missing") + "/card.mcd";
}

constexpr size_t MAX_OPS = 256;

// A string call reads its strings a byte at a time: one over strings that
// fill RAM takes milliseconds. A run makes a few such calls and passes over
// the rest, so that runs stay fast whatever the input fills memory with.
constexpr uint32_t LONG_STRINGS = 0x4000;
constexpr unsigned MAX_LONG_CALLS = 2;
MODEL bool longCall(Op op, const uint32_t *a) {
    if (op > ATOL) return false;
    const uint32_t first = op == STRTOK && !a[0] ? modelTokenNext : a[0];
    return str(first).len + str(a[1]).len > LONG_STRINGS;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = (start(), true);
    (void)started;
    Input in{data, size, 0};
    startRun(in.byte());
    unsigned longCalls = 0;
    for (size_t ops = 0; ops < MAX_OPS && in.more(); ops++) {
        const Op op = static_cast<Op>(in.byte() % OPS);
        if (op == POKE) {
            poke(in);
            continue;
        }
        if (op == PATH) {
            path(in);
            continue;
        }
        if (op == CARD_POKE) {
            cardPoke(in);
            continue;
        }
        if (op == ROUND_TRIP) {
            roundTrip(in);
            continue;
        }
        uint32_t a[8] = {};
        const Service &s = SERVICES[op];
        for (unsigned i = 0; i < s.args; i++)
            a[i] = argument(in);
        if (op == PRINTF) {
            // The stack the arguments after a3 are read from.
            const uint32_t sp = in.byte() & 1 ? argument(in) : STACK;
            const uint32_t n = call(s.table, s.number, a, s.args, sp);
            checkPrintf(n);
        } else if (op >= MALLOC && op <= INITHEAP) {
            heapCall(op, a);
        } else if (op >= OPEN) {
            cardCall(op, a);
        } else if (longCall(op, a) && ++longCalls > MAX_LONG_CALLS) {
            continue; // the run has had its share of slow calls
        } else {
            libraryCall(op, a);
        }
    }
    for (unsigned c = 0; c < 2; c++)
        if (saveFails[c]) FUZZ_CHECK(std::memcmp(card(c), cardStart[c], MCD_SIZE) == 0);
    fuzzCheckMemory();
    fuzzForgetMessages();
    return 0;
}
