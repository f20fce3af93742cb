/*
 * Steps three small remainders held in guest memory and mixes them into one draw, which
 * random_in_range scales to a span.
 */
#include "services/random.h"

#include "machine/machine_core.h"

namespace pn {

namespace {

struct Part {
    uint32_t address;
    int32_t modulus, multiplier;
    uint32_t weight;  // 2^31 / modulus
};
constexpr Part kParts[3] = {
    {0x3000000, 30269, 171, 70946},
    {0x3000004, 30307, 172, 70857},
    {0x3000008, 30323, 176, 70820},
};

}  // namespace

uint32_t step_random(MachineCore& core) {
    uint32_t combined = 0;
    for (const Part& p : kParts) {
        // Signed wrapping product, truncating remainder, as the game computes it.
        int32_t product = int32_t(uint32_t(int32_t(core.read32(p.address))) * uint32_t(p.multiplier));
        int32_t next = product % p.modulus;
        core.write32(p.address, uint32_t(next));
        combined += uint32_t(next) * p.weight;
    }
    return combined;
}

uint32_t random_in_range(MachineCore& core, uint32_t low, uint32_t high) {
    low &= 0xFFFF;
    high &= 0xFFFF;
    // The parts are fractions scaled by 2^31, so bits 15-30 leave out the whole part of their sum;
    // low 10, high 20 and r 0x8000 give 10 + 5 = 15.
    uint32_t r = (step_random(core) >> 15) & 0xFFFF;
    if (low >= high) return r;
    return low + (((high - low) * r) >> 16);
}

}  // namespace pn
