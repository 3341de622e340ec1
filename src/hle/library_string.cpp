// The C library's strings, memory, characters and numbers over guest memory.
// Every pointer goes through the guest-memory layer: strings end at their 0
// or at the end of their region, ranges are clipped to their region, and a
// routine that finds a position returns it as a guest address (the argument
// plus the distance), or 0.
#include "hle/library.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

uint32_t &v0() {
    return hleReg(R_V0);
}
uint32_t arg(unsigned n) {
    return hleReg(R_A0 + n);
}

// The byte at i of a string, 0 at and past its end.
uint8_t charAt(const GuestString &s, uint32_t i) {
    return i < s.len ? s.p[i] : 0;
}

// The bytes of a guest range as the layer sees them: its region's bytes,
// then zeros.
struct GuestBytes {
    const uint8_t *p;
    uint32_t left;
    uint8_t at(uint32_t i) const { return i < left ? p[i] : 0; }
};
GuestBytes bytes(uint32_t a) {
    const GuestSpan s = hleSpan(a);
    return {s.host, s.host ? s.left : 0};
}

// The characters of a set (strpbrk, strspn, strcspn, strtok).
struct CharSet {
    bool in[256];
};
CharSet charSet(uint32_t a) {
    CharSet set{};
    const GuestString s = hleString(a);
    for (uint32_t i = 0; i < s.len; i++)
        set.in[s.p[i]] = true;
    return set;
}

int32_t compare(uint8_t a, uint8_t b) {
    return static_cast<int32_t>(a) - static_cast<int32_t>(b);
}

// Compares two strings over at most n characters.
int32_t compareStrings(uint32_t a, uint32_t b, uint32_t n) {
    const GuestString sa = hleString(a), sb = hleString(b);
    const uint32_t limit = std::min(n, std::max(sa.len, sb.len) + 1);
    for (uint32_t i = 0; i < limit; i++) {
        const uint8_t ca = charAt(sa, i), cb = charAt(sb, i);
        if (ca != cb || ca == 0) return compare(ca, cb);
    }
    return 0;
}

// The end of the run of bytes from i on (before limit) where p matches q,
// or matches zeros when q is null, give or take one block: the host's
// memcmp passes over equal blocks.
uint32_t skipEqual(const uint8_t *p, const uint8_t *q, uint32_t i, uint32_t limit) {
    static constexpr uint8_t ZEROS[64] = {};
    while (i < limit) {
        const uint32_t k = std::min<uint32_t>(sizeof ZEROS, limit - i);
        if (std::memcmp(p + i, q ? q + i : ZEROS, k) != 0) break;
        i += k;
    }
    return i;
}

// Compares n bytes of two ranges.
int32_t compareBytes(uint32_t a, uint32_t b, uint32_t n) {
    const GuestBytes ba = bytes(a), bb = bytes(b);
    // Past both regions every byte reads 0 on either side.
    const uint32_t limit = std::min(n, std::max(ba.left, bb.left));
    // Where both have bytes, then where only the longer one has.
    const uint32_t both = std::min({limit, ba.left, bb.left});
    uint32_t i = skipEqual(ba.p, bb.p, 0, both);
    if (i == both) i = skipEqual(ba.left > bb.left ? ba.p : bb.p, nullptr, i, limit);
    for (; i < limit; i++)
        if (ba.at(i) != bb.at(i)) return compare(ba.at(i), bb.at(i));
    return 0;
}

// The first position of needle in haystack, or -1. The host's memchr and
// memcmp try each place the first character occurs while the bytes compared
// stay within the two lengths; past that, Knuth-Morris-Pratt: linear,
// whatever a guest passes.
int64_t findString(const GuestString &hay, const GuestString &needle) {
    const uint32_t m = needle.len;
    if (m == 0) return 0;
    if (m > hay.len) return -1;
    const uint32_t last = hay.len - m; // the last place a match can start
    uint64_t budget = static_cast<uint64_t>(hay.len) + m;
    for (uint32_t i = 0; budget >= m; budget -= m) {
        const void *c = std::memchr(hay.p + i, needle.p[0], last + 1 - i);
        if (!c) return -1;
        i = static_cast<uint32_t>(static_cast<const uint8_t *>(c) - hay.p);
        if (std::memcmp(hay.p + i, needle.p, m) == 0) return i;
        if (i++ == last) return -1;
    }
    // Every entry is set before it is read: no clearing of up to 8 MiB.
    const std::unique_ptr<uint32_t[]> border(new uint32_t[m]);
    border[0] = 0;
    for (uint32_t i = 1, k = 0; i < m; i++) {
        while (k && needle.p[i] != needle.p[k])
            k = border[k - 1];
        if (needle.p[i] == needle.p[k]) k++;
        border[i] = k;
    }
    for (uint32_t i = 0, k = 0; i < hay.len; i++) {
        while (k && hay.p[i] != needle.p[k])
            k = border[k - 1];
        if (hay.p[i] == needle.p[k]) k++;
        if (k == m) return static_cast<int64_t>(i) + 1 - m;
    }
    return -1;
}

// Appends up to n characters of src to the string at dst and ends it with
// a 0, within dst's region. A dst with no 0 in its region is left alone.
void append(uint32_t dst, uint32_t src, uint32_t n) {
    const GuestString d = hleString(dst);
    if (!d.terminated) return;
    const uint32_t at = dst + d.len;
    const uint32_t k = std::min(n, hleString(src).len);
    const uint32_t room = hleSpan(at).left;
    hleMove(at, src, std::min(k, room));
    if (k < room) hleWrite8(at + k, 0);
}

// The length of the leading run of characters that are (or are not) in set.
uint32_t leadingRun(uint32_t a, uint32_t setAddress, bool inSet) {
    const GuestString s = hleString(a);
    const CharSet set = charSet(setAddress);
    uint32_t i = 0;
    while (i < s.len && set.in[s.p[i]] == inSet)
        i++;
    return i;
}

bool isSpace(uint8_t c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// C's atoi over guest memory: blanks, a sign, decimal digits; the value
// wraps at 32 bits.
uint32_t parseInt(uint32_t a) {
    const GuestString s = hleString(a);
    uint32_t i = 0;
    while (i < s.len && isSpace(s.p[i]))
        i++;
    bool negative = false;
    if (i < s.len && (s.p[i] == '+' || s.p[i] == '-')) negative = s.p[i++] == '-';
    uint32_t value = 0;
    for (; i < s.len && s.p[i] >= '0' && s.p[i] <= '9'; i++)
        value = value * 10 + (s.p[i] - '0');
    return negative ? 0u - value : value;
}

} // namespace

GuestString hleString(uint32_t a, uint32_t cap) {
    const GuestSpan s = hleSpan(a);
    if (!s.host) return {nullptr, 0, true};
    const uint32_t limit = std::min(s.left, cap);
    const void *zero = std::memchr(s.host, 0, limit);
    if (zero)
        return {s.host, static_cast<uint32_t>(static_cast<const uint8_t *>(zero) - s.host), true};
    return {s.host, limit, false};
}

// ---- Strings ----

void psxBios_strcat() {
    append(arg(0), arg(1), HLE_RAM_MASK + 1);
    v0() = arg(0);
    hleReturn();
}

void psxBios_strncat() {
    append(arg(0), arg(1), hleLength(arg(2)));
    v0() = arg(0);
    hleReturn();
}

void psxBios_strcmp() {
    v0() = static_cast<uint32_t>(compareStrings(arg(0), arg(1), UINT32_MAX));
    hleReturn();
}

void psxBios_strncmp() {
    v0() = static_cast<uint32_t>(compareStrings(arg(0), arg(1), hleLength(arg(2))));
    hleReturn();
}

void psxBios_strcpy() {
    // The 0 comes from the source, or from past its region when it has none.
    hleMove(arg(0), arg(1), hleString(arg(1)).len + 1);
    v0() = arg(0);
    hleReturn();
}

void psxBios_strncpy() {
    const uint32_t dst = arg(0), src = arg(1);
    const uint32_t n = std::min(hleLength(arg(2)), hleSpan(dst).left);
    const uint32_t k = std::min(n, hleString(src).len);
    hleMove(dst, src, k);
    hleFill(dst + k, 0, n - k);
    v0() = dst;
    hleReturn();
}

void psxBios_strlen() {
    v0() = hleString(arg(0)).len;
    hleReturn();
}

void psxBios_strchr() {
    const GuestString s = hleString(arg(0));
    const uint8_t c = arg(1) & 0xff;
    const void *at = c ? (s.p ? std::memchr(s.p, c, s.len) : nullptr)
                       : (s.terminated && s.p ? s.p + s.len : nullptr);
    v0() = at ? arg(0) + static_cast<uint32_t>(static_cast<const uint8_t *>(at) - s.p) : 0;
    hleReturn();
}

void psxBios_strrchr() {
    const GuestString s = hleString(arg(0));
    const uint8_t c = arg(1) & 0xff;
    v0() = 0;
    if (!c) {
        if (s.terminated && s.p) v0() = arg(0) + s.len;
    } else {
        for (uint32_t i = s.len; i-- > 0;)
            if (s.p[i] == c) {
                v0() = arg(0) + i;
                break;
            }
    }
    hleReturn();
}

void psxBios_index() {
    psxBios_strchr();
}

void psxBios_rindex() {
    psxBios_strrchr();
}

void psxBios_strpbrk() {
    const GuestString s = hleString(arg(0));
    const CharSet set = charSet(arg(1));
    v0() = 0;
    for (uint32_t i = 0; i < s.len; i++)
        if (set.in[s.p[i]]) {
            v0() = arg(0) + i;
            break;
        }
    hleReturn();
}

void psxBios_strspn() {
    v0() = leadingRun(arg(0), arg(1), true);
    hleReturn();
}

void psxBios_strcspn() {
    v0() = leadingRun(arg(0), arg(1), false);
    hleReturn();
}

void psxBios_strtok() {
    if (arg(0)) hleLib.strtokNext = arg(0);
    const uint32_t at = hleLib.strtokNext;
    v0() = 0;
    if (at) {
        const GuestString s = hleString(at);
        const CharSet delimiters = charSet(arg(1));
        uint32_t start = 0;
        while (start < s.len && delimiters.in[s.p[start]])
            start++;
        uint32_t end = start;
        while (end < s.len && !delimiters.in[s.p[end]])
            end++;
        if (start == s.len) {
            hleLib.strtokNext = 0;
        } else {
            v0() = at + start;
            if (end < s.len) {
                hleWrite8(at + end, 0);
                hleLib.strtokNext = at + end + 1;
            } else {
                hleLib.strtokNext = 0;
            }
        }
    }
    hleReturn();
}

void psxBios_strstr() {
    const int64_t at = findString(hleString(arg(0)), hleString(arg(1)));
    v0() = at < 0 ? 0 : arg(0) + static_cast<uint32_t>(at);
    hleReturn();
}

// ---- Memory ----

void psxBios_bcopy() {
    hleMove(arg(1), arg(0), hleLength(arg(2)));
    hleReturn();
}

void psxBios_bzero() {
    hleFill(arg(0), 0, hleLength(arg(1)));
    hleReturn();
}

void psxBios_memcmp() {
    v0() = static_cast<uint32_t>(compareBytes(arg(0), arg(1), hleLength(arg(2))));
    hleReturn();
}

void psxBios_bcmp() {
    psxBios_memcmp();
}

void psxBios_memmove() {
    hleMove(arg(0), arg(1), hleLength(arg(2)));
    v0() = arg(0);
    hleReturn();
}

void psxBios_memcpy() {
    psxBios_memmove();
}

void psxBios_memset() {
    hleFill(arg(0), arg(1) & 0xff, hleLength(arg(2)));
    v0() = arg(0);
    hleReturn();
}

void psxBios_memchr() {
    const GuestBytes b = bytes(arg(0));
    const uint32_t n = std::min(hleLength(arg(2)), b.left);
    const void *at = n ? std::memchr(b.p, arg(1) & 0xff, n) : nullptr;
    v0() = at ? arg(0) + static_cast<uint32_t>(static_cast<const uint8_t *>(at) - b.p) : 0;
    hleReturn();
}

// ---- Characters and numbers ----

void psxBios_abs() {
    const uint32_t x = arg(0);
    v0() = static_cast<int32_t>(x) < 0 ? 0u - x : x; // 0x80000000 stays
    hleReturn();
}

void psxBios_labs() {
    psxBios_abs();
}

void psxBios_atoi() {
    v0() = parseInt(arg(0));
    hleReturn();
}

void psxBios_atol() {
    psxBios_atoi();
}

void psxBios_toupper() {
    const uint32_t c = arg(0) & 0xff;
    v0() = c >= 'a' && c <= 'z' ? c - 0x20 : c;
    hleReturn();
}

void psxBios_tolower() {
    const uint32_t c = arg(0) & 0xff;
    v0() = c >= 'A' && c <= 'Z' ? c + 0x20 : c;
    hleReturn();
}

// rand(): the console BIOS's linear congruential generator, so a seeded
// sequence comes out as it does on the console: 0-32767.
void psxBios_rand() {
    hleLib.randSeed = hleLib.randSeed * 0x41c64e6du + 0x3039u;
    v0() = (hleLib.randSeed >> 16) & 0x7fff;
    hleReturn();
}

// srand(seed)
void psxBios_srand() {
    hleLib.randSeed = arg(0);
    hleReturn();
}
