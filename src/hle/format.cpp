// The guest printf's formatter.
#include "hle/format.h"

#include "hle/library.h"

#include <algorithm>

namespace {

// Output that stops at its capacity.
struct Sink {
    char *out;
    size_t cap, n;
    void put(char c) {
        if (n < cap) out[n++] = c;
    }
    void put(const char *s, size_t k) {
        k = std::min(k, cap - n);
        for (size_t i = 0; i < k; i++)
            out[n++] = s[i];
    }
    void repeat(char c, size_t k) {
        k = std::min(k, cap - n);
        for (size_t i = 0; i < k; i++)
            out[n++] = c;
    }
};

// One conversion's flags, width, precision and size modifier.
struct Field {
    bool left = false, zero = false, plus = false, space = false, alt = false;
    size_t width = 0;
    bool hasPrecision = false;
    size_t precision = 0;
    unsigned shorts = 0; // h count
};

// Pads body (prefix, zeros, digits) to the width.
void emit(Sink &s, const Field &field, const char *prefix, size_t prefixLen, size_t zeros,
          const char *body, size_t bodyLen) {
    const size_t len = prefixLen + zeros + bodyLen;
    const size_t pad = field.width > len ? field.width - len : 0;
    if (!field.left) s.repeat(' ', pad);
    s.put(prefix, prefixLen);
    s.repeat('0', zeros);
    s.put(body, bodyLen);
    if (field.left) s.repeat(' ', pad);
}

void integer(Sink &s, Field field, char conv, uint32_t raw) {
    bool negative = false;
    uint32_t value = raw;
    if (conv == 'd' || conv == 'i') {
        int32_t v = static_cast<int32_t>(raw);
        if (field.shorts == 1) v = static_cast<int16_t>(raw);
        if (field.shorts >= 2) v = static_cast<int8_t>(raw);
        negative = v < 0;
        value = negative ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    } else {
        if (field.shorts == 1) value &= 0xffff;
        if (field.shorts >= 2) value &= 0xff;
    }
    const unsigned base = conv == 'o' ? 8 : (conv == 'x' || conv == 'X' || conv == 'p') ? 16 : 10;
    const char *digits = conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";

    char buf[12];
    size_t len = 0;
    for (uint32_t v = value; v; v /= base)
        buf[len++] = digits[v % base];
    std::reverse(buf, buf + len);
    if (conv == 'p') {
        field.hasPrecision = true;
        field.precision = 8;
    }

    size_t precision = field.hasPrecision ? field.precision : 1;
    if (conv == 'o' && field.alt && precision <= len) precision = len + 1; // a leading 0
    size_t zeros = precision > len ? precision - len : 0;

    char prefix[2];
    size_t prefixLen = 0;
    if (negative)
        prefix[prefixLen++] = '-';
    else if ((conv == 'd' || conv == 'i') && field.plus)
        prefix[prefixLen++] = '+';
    else if ((conv == 'd' || conv == 'i') && field.space)
        prefix[prefixLen++] = ' ';
    if (conv == 'p' || ((conv == 'x' || conv == 'X') && field.alt && value)) {
        prefix[prefixLen++] = '0';
        prefix[prefixLen++] = conv == 'X' ? 'X' : 'x';
    }
    // The 0 flag pads with zeros after the prefix, unless a precision or
    // the - flag says otherwise.
    if (field.zero && !field.left && !field.hasPrecision && field.width > prefixLen + zeros + len)
        zeros = field.width - prefixLen - len;
    emit(s, field, prefix, prefixLen, zeros, buf, len);
}

// Widths and precisions are held at the largest an argument can give: the
// padding is counted in full (the output is cut at its capacity, never the
// count), so a field wider than the output pads it to its end as C's would.
constexpr size_t FIELD_MAX = 0x7fffffff;

// A width or precision from the format's digits.
size_t number(const char *f, size_t n, size_t &i) {
    uint64_t v = 0;
    for (; i < n && f[i] >= '0' && f[i] <= '9'; i++)
        v = std::min<uint64_t>(v * 10 + (f[i] - '0'), FIELD_MAX);
    return static_cast<size_t>(v);
}

} // namespace

size_t hleFormat(uint32_t fmt, HleFormatArg arg, unsigned first, char *out, size_t cap) {
    const GuestString format = hleString(fmt, HLE_FORMAT_CAP);
    const char *f = reinterpret_cast<const char *>(format.p);
    const size_t n = format.len;
    Sink s{out, cap, 0};
    unsigned next = first;
    auto nextArg = [&] { return arg(next++); };

    for (size_t i = 0; i < n && s.n < cap;) {
        if (f[i] != '%') {
            s.put(f[i++]);
            continue;
        }
        const size_t start = i++;
        Field field;
        // Flags; and again after the width, where some programs write
        // them ("%2-d" is "%-2d"), except 0, which there is a digit of it.
        auto flags = [&](bool zero) {
            for (bool flag = true; flag && i < n;) {
                switch (f[i]) {
                case '-': field.left = true; break;
                case '0':
                    if (!zero) return;
                    field.zero = true;
                    break;
                case '+': field.plus = true; break;
                case ' ': field.space = true; break;
                case '#': field.alt = true; break;
                default: flag = false; continue;
                }
                i++;
            }
        };
        flags(true);
        if (i < n && f[i] == '*') {
            i++;
            const int32_t w = static_cast<int32_t>(nextArg());
            if (w < 0) field.left = true;
            field.width = std::min<size_t>(w < 0 ? 0u - static_cast<uint32_t>(w) : w, FIELD_MAX);
        } else {
            field.width = number(f, n, i);
        }
        flags(false);
        if (i < n && f[i] == '.') {
            i++;
            field.hasPrecision = true;
            if (i < n && f[i] == '*') {
                i++;
                const int32_t p = static_cast<int32_t>(nextArg());
                field.hasPrecision = p >= 0;
                field.precision = p < 0 ? 0 : static_cast<size_t>(p);
            } else {
                field.precision = number(f, n, i);
            }
        }
        for (; i < n && (f[i] == 'h' || f[i] == 'l'); i++)
            if (f[i] == 'h') field.shorts++;
        if (i >= n) { // the format ends inside a conversion
            s.put(f + start, n - start);
            break;
        }
        const char conv = f[i++];
        switch (conv) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o':
        case 'p': integer(s, field, conv, nextArg()); break;
        case 'c': {
            const char c = static_cast<char>(nextArg());
            emit(s, field, nullptr, 0, 0, &c, 1);
            break;
        }
        case 's': {
            // The whole string counts towards the width, however little of
            // it fits in the output.
            const uint32_t limit =
                field.hasPrecision ? static_cast<uint32_t>(field.precision) : HLE_RAM_MASK + 1;
            const GuestString str = hleString(nextArg(), limit);
            emit(s, field, nullptr, 0, 0, reinterpret_cast<const char *>(str.p), str.len);
            break;
        }
        case '%': s.put('%'); break;
        default: s.put(f + start, i - start); break;
        }
    }
    return s.n;
}
