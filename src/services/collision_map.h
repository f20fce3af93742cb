#pragma once
// The field's attribute map: one halfword cell per 8 x 8 pixels.
#include <cstdint>

namespace pn {

struct MachineCore;

// The cell ahead of a point in a direction 0-3; 0 for a direction above 3.
uint32_t map_cell_ahead(MachineCore& core, uint32_t map, uint32_t x, uint32_t y, uint32_t direction);

}  // namespace pn
