#pragma once
// The orbit routines (guest 0x801EBBC-0x801F118): an actor or background
// layers circling a centre on a shrinking spiral, preset centres, and the
// full-screen window. They share one script-form dispatcher with the
// projectile scene.
#include <cstdint>

namespace pn {

struct MachineCore;

inline constexpr uint32_t kBg2CentreX = 0x03002EB6;  // BG2's LayerTransform centre
inline constexpr uint32_t kBg2CentreY = 0x03002EB8;

void set_orbit_centre(MachineCore& core, uint16_t x, uint16_t y, uint8_t a, uint8_t b, uint8_t c);
void set_bg2_centre(MachineCore& core, uint16_t x, uint16_t y);
// One frame of the orbit: phase, position of the target, spiral.
void step_orbit(MachineCore& core);

}  // namespace pn
