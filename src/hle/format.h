// The guest printf's formatter: the project's own, bounded, over guest
// memory. The host's printf never sees a guest format.
#pragma once
#include <cstddef>
#include <cstdint>

// Longest format read from the guest, and most characters one call makes.
constexpr size_t HLE_FORMAT_CAP = 2048;
constexpr size_t HLE_OUTPUT_CAP = 4096;

// Argument n of the call being formatted (hleArg for a guest call).
using HleFormatArg = uint32_t (*)(unsigned n);

// Formats the guest string at fmt with the arguments arg(first),
// arg(first + 1)... into out, at most cap characters, no 0 added; returns
// the count written. Conversions: d i u x X o c s p %, with the flags
// - 0 + space #, a width and a precision (digits or *), and h, hh or l.
// %s reads a guest string; %p prints 0x and eight hex digits. Any other
// conversion (%n among them) is printed as it stands.
size_t hleFormat(uint32_t fmt, HleFormatArg arg, unsigned first, char *out, size_t cap);
