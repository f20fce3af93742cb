/*
 * Does natively what the console firmware does for the game: block copies and fills, LZ77
 * decompression, and fixed-point and integer arithmetic. copy_or_fill_block and decompress_lz77
 * only translate their arguments and pass them to the fuller variants below them. The memory
 * routines stop on the core's bad-access flag and return false, leaving what they have already
 * written. The arithmetic routines keep no state, and the arctangent divides through
 * divide_or_zero.
 */
#include "machine/bios.h"

#include <cmath>
#include <initializer_list>
#include <cstdlib>

#include "machine/guest_math.h"
#include "machine/machine_core.h"

namespace pn {

namespace {

constexpr uint32_t kMaxBlockUnits = 0x100000;

// Palette, VRAM and OAM take each byte merged into its halfword, so none of
// the bus's single-byte rules apply to decompressed output. A halfword write
// there stores its bytes unchanged, so the merge is the plain byte store.
void output_byte(MachineCore& core, uint32_t address, uint8_t value) {
    if (address >= 0x05000000 && address <= 0x07FFFFFF) {
        if (uint8_t* p = core.byte_pointer(address, true)) *p = value;
    } else {
        core.write8(address, value);
    }
}

}  // namespace

bool copy_or_fill_block(MachineCore& core, uint32_t source, uint32_t destination, uint32_t control) {
    // For example, control 0x05000010 has bits 24 and 26 set and a count of 16, so one 32-bit
    // value fills 64 bytes.
    return copy_or_fill_units(core, source, destination, control & 0x1FFFFF, (control & (1u << 26)) ? 4 : 2,
                              (control & (1u << 24)) != 0);
}

bool copy_or_fill_units(MachineCore& core, uint32_t source, uint32_t destination, uint32_t count, uint32_t unit,
                        bool fill) {
    // The control word's 21-bit count can reach 0x1FFFFF, so it can exceed this limit; such a
    // request is refused before anything is written.
    if (count > kMaxBlockUnits) return false;
    if (unit != 4) unit = 2;
    source &= ~(unit - 1);
    destination &= ~(unit - 1);
    uint32_t value = 0;
    // A fill reads its value once, before the first write, so a destination that overlaps the
    // source cannot change it. A zero count reads nothing.
    if (fill && count > 0) value = unit == 4 ? core.read32(source) : core.read16(source);
    for (uint32_t i = 0; i < count && !core.bad_access; ++i) {
        if (!fill) value = unit == 4 ? core.read32(source) : core.read16(source);
        if (unit == 4) {
            core.write32(destination, value);
        } else {
            core.write16(destination, uint16_t(value));
        }
        destination += unit;
        if (!fill) source += unit;
    }
    return !core.bad_access;
}

bool decompress_lz77(MachineCore& core, uint32_t source, uint32_t destination, uint32_t maximum) {
    return decompress_lz77_within(core, source, destination, 0xFFFFFFFFu, maximum);
}

bool decompress_lz77_within(MachineCore& core, uint32_t source, uint32_t destination, uint32_t room,
                            uint32_t maximum) {
    const uint32_t header = core.read32(source);
    if (core.bad_access || ((header >> 4) & 0xF) != 1) return false;
    // The size sits above the type byte: header 0x00012010 gives type 1 and 0x120 = 288 output
    // bytes.
    const uint32_t size = header >> 8;
    if (size > maximum) return false;
    if (room > size) room = size;
    // The sum is taken in 64 bits so that a destination near the top of the address space is
    // refused instead of wrapping to 0.
    if (uint64_t(destination) + room > 0xFFFFFFFFull) return false;

    // References only reach back, so the stored part never needs the dropped
    // one; past the room the stream is only walked and checked.
    uint32_t in = source + 4;
    uint32_t o = 0;
    // Every item emits at least one byte, so the walk is bounded by size.
    while (o < size) {
        // Each flag byte describes up to eight items, highest bit first: 0 is a literal byte, 1 a
        // two-byte back reference.
        uint8_t flags = core.read8(in++);
        for (int bit = 7; bit >= 0 && o < size; --bit) {
            if (core.bad_access) return false;
            if (!((flags >> bit) & 1)) {
                const uint8_t value = core.read8(in++);
                if (o < room) output_byte(core, destination + o, value);
                ++o;
                continue;
            }
            uint8_t b1 = core.read8(in++);
            uint8_t b2 = core.read8(in++);
            // Bytes 0x21 0x03 give distance 0x103 + 1 = 260 and length 2 + 3 = 5.
            uint32_t distance = (uint32_t(b1 & 0x0F) << 8 | b2) + 1;
            uint32_t length = (b1 >> 4) + 3u;
            // Refuses a reference that starts before the output or runs past its declared size; o
            // is below size here, so the subtraction cannot wrap.
            if (distance > o || length > size - o) return false;
            // Copying byte by byte lets a reference read what it has just written: distance 1
            // repeats the last byte.
            for (uint32_t k = 0; k < length; ++k, ++o)
                if (o < room) output_byte(core, destination + o, core.read8(destination + o - distance));
        }
    }
    return !core.bad_access;
}

void make_affine_matrix(int16_t scale_x, int16_t scale_y, uint16_t angle, int16_t out[4]) {
    const float pi = 3.14159265358979323846f;
    // The high byte times pi/128 gives radians. Angle 0x4000 is step 64, or pi/2, so with both
    // scales at 256 the result is 0, -256, 256, 0.
    const float theta = float(angle >> 8) * 0.0078125f * pi;
    const float s = std::sin(theta);
    const float c = std::cos(theta);
    const float fx = float(scale_x) / 256.0f;
    const float fy = float(scale_y) / 256.0f;
    // Each product stays within ±2^15·2, so the int conversion is defined.
    auto cut = [](float v) { return int16_t(uint16_t(uint32_t(int32_t(v)))); };
    out[0] = cut(fx * c * 256.0f);
    out[1] = cut(-s * fx * 256.0f);
    out[2] = cut(fy * s * 256.0f);
    out[3] = cut(fy * c * 256.0f);
}

// Finds the root one binary digit at a time, starting from the largest power of four not above n.
// For n = 10, p = 4 leaves 6 with r = 4, then p = 1 leaves 1 with r = 3. Zero shifts p down to 0
// and returns 0.
uint32_t integer_sqrt(uint32_t n) {
    uint32_t p = 0x40000000;
    while (p > n) p >>= 2;
    uint32_t r = 0;
    for (; p != 0; p >>= 2) {
        if (n >= r + p) {
            n -= r + p;
            r = r / 2 + p;
        } else {
            r = r / 2;
        }
    }
    return r;
}

int32_t divide_or_zero(int32_t numerator, int32_t divisor) {
    if (divisor == 0) return 0;
    // This quotient does not fit in 32 bits and the division would be undefined in C++, so the
    // numerator itself is returned.
    if (numerator == INT32_MIN && divisor == -1) return numerator;
    return numerator / divisor;
}

int32_t remainder_or_zero(int32_t numerator, int32_t divisor) {
    if (divisor == 0 || (numerator == INT32_MIN && divisor == -1)) return 0;
    return numerator % divisor;
}

uint16_t arctan2_angle(int32_t x, int32_t y) {
    if (y == 0) return x < 0 ? 0x8000 : 0;
    if (x == 0) return y < 0 ? 0xC000 : 0x4000;
    // Widening to 64 bits first keeps the absolute value of INT32_MIN defined.
    const int64_t ax = std::llabs(int64_t(x));
    const int64_t ay = std::llabs(int64_t(y));
    const bool x_dominates = (y < 0 && x <= 0) ? ax > ay : ax >= ay;
    const int32_t n = x_dominates ? y : x;
    const int32_t m = x_dominates ? x : y;
    // The smaller coordinate is divided by the larger as a 2.14 fraction, so the polynomial only
    // has to cover an eighth of a turn either side of an axis.
    const int32_t t = divide_or_zero(int32_t(uint32_t(n) << 14), m);
    const int32_t d = -(gm::mul(t, t) >> 14);
    int32_t p = gm::mul(169, d) >> 14;
    // Evaluates a polynomial in minus t squared from the highest term down. For x = y = 1, t is
    // 16384, p ends at 32768 and r is 8192, which is 0x2000 or 45 degrees.
    for (int32_t k : {912, 2332, 4022, 5802, 8321, 13905}) p = gm::mul(gm::add(p, k), d) >> 14;
    p = gm::add(p, 41721);
    const int32_t r = int16_t(uint16_t(uint32_t(gm::mul(t, p) >> 16)));
    uint32_t angle;
    if (x_dominates) {
        angle = x < 0 ? uint32_t(r) + 0x8000 : uint32_t(r) + (y < 0 ? 0x10000 : 0);
    } else {
        // With y dominant the ratio was x/y, so the angle is counted back from the quarter turn,
        // or from 0xC000 when y is negative.
        angle = 0x4000 - uint32_t(r) + (y < 0 ? 0x8000 : 0);
    }
    return uint16_t(angle);
}

}  // namespace pn
