#pragma once
// What a message window's text does, byte by byte.
#include <cstdint>

namespace pn {

struct MachineCore;

// Draws one 16x16 glyph of 2-bit pixels into a buffer of 4-bit tiles that is
// `width` tiles wide and two tiles high; false for a null buffer, a failed
// scratch allocation or a bad access.
bool draw_glyph(MachineCore& core, uint32_t glyph, uint32_t buffer, uint32_t width, uint32_t x, uint32_t colour);

}  // namespace pn
