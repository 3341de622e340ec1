// The fields of an R3000A instruction word, shared by the interpreter and
// the recompiler's translators.
#pragma once
#include <cstdint>

// clang-format off
constexpr uint32_t fOp(uint32_t c) { return c >> 26; }
constexpr uint32_t fRs(uint32_t c) { return (c >> 21) & 31; }
constexpr uint32_t fRt(uint32_t c) { return (c >> 16) & 31; }
constexpr uint32_t fRd(uint32_t c) { return (c >> 11) & 31; }
constexpr uint32_t fSa(uint32_t c) { return (c >> 6) & 31; }
constexpr uint32_t fFunct(uint32_t c) { return c & 63; }
constexpr uint32_t fImm(uint32_t c) { return c & 0xffff; }
constexpr uint32_t fSimm(uint32_t c) { return static_cast<uint32_t>(static_cast<int16_t>(c)); }
constexpr uint32_t fTarget(uint32_t c) { return c & 0x03ffffff; }
// clang-format on
