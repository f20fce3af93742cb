#pragma once
// What a message window's text does, byte by byte.
#include <cstdint>

namespace pn {

struct MachineCore;

// Draws one 16x16 glyph of 2-bit pixels into a buffer of 4-bit tiles that is
// `width` tiles wide and two tiles high; false for a null buffer, a failed
// scratch allocation or a bad access.
bool draw_glyph(MachineCore& core, uint32_t glyph, uint32_t buffer, uint32_t width, uint32_t x, uint32_t colour);
// Copies a text into capital scratch slot `slot` with its first letter raised; the slot's address.
uint32_t copy_capitalized_string(MachineCore& core, uint32_t text, uint32_t slot);

}  // namespace pn
