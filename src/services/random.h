#pragma once
// The game's one random source: a three-part multiplicative congruential
// generator whose state is three words in guest IWRAM.
#include <cstdint>

namespace pn {

struct MachineCore;

// Advances the state once; the combined 32-bit value.
uint32_t step_random(MachineCore& core);
// A value in low .. high - 1, or the raw 16-bit draw when low >= high.
uint32_t random_in_range(MachineCore& core, uint32_t low, uint32_t high);

}  // namespace pn
