#pragma once
// Guest values are 32-bit numbers that wrap. Host code computes sums,
// differences, products, negations and shifts of them here, in unsigned
// arithmetic, and converts to signed only to compare or store: signed
// overflow is undefined in C++ and the sanitizer build stops on it.
#include <cstdint>

namespace pn::gm {

constexpr uint32_t u(int32_t v) { return static_cast<uint32_t>(v); }
constexpr int32_t s(uint32_t v) { return static_cast<int32_t>(v); }

constexpr int32_t add(int32_t a, int32_t b) { return s(u(a) + u(b)); }
constexpr int32_t sub(int32_t a, int32_t b) { return s(u(a) - u(b)); }
constexpr int32_t mul(int32_t a, int32_t b) { return s(u(a) * u(b)); }
constexpr int32_t neg(int32_t a) { return s(0u - u(a)); }
// Left shift of the bit pattern; counts of 32 or more give 0, as on the
// console's shifter.
constexpr int32_t shl(int32_t a, uint32_t n) { return n >= 32 ? 0 : s(u(a) << n); }
// Arithmetic right shift; counts of 32 or more give the sign.
constexpr int32_t asr(int32_t a, uint32_t n) { return n >= 32 ? (a < 0 ? -1 : 0) : (a >> n); }
// Logical right shift of the bit pattern.
constexpr uint32_t lsr(uint32_t a, uint32_t n) { return n >= 32 ? 0 : a >> n; }

// Sign extension of the low 8 or 16 bits.
constexpr int32_t sx8(uint32_t v) { return static_cast<int8_t>(static_cast<uint8_t>(v)); }
constexpr int32_t sx16(uint32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

}  // namespace pn::gm
