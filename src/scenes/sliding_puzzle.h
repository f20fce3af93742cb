#pragma once
// The sliding-piece puzzle: the walker (actor 10) pushes pieces 1-9 over a
// board of ten cells and one square outside it.
#include <cstdint>

namespace pn {

struct MachineCore;

bool slide_puzzle_piece(MachineCore& core, uint32_t cell, uint32_t direction);
void reset_actor16_position(MachineCore& core);

}  // namespace pn
