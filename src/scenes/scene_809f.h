#pragma once
// Scene module 809f (guest 0x809FE40-0x80A3C9C): a pacing character with
// four companions circling it, a grid-aligned walk, a second pacing pair,
// facing cues around the role actors, made-item search and removal,
// launches and position tests that skip script bytes.
#include <cstdint>

namespace pn {

struct MachineCore;

inline constexpr uint32_t kMadeItems = 0x0201EE40;  // 32 bytes
inline constexpr uint32_t kMadeItemCount = 32;
inline constexpr uint32_t kScriptPosition = 0x03002C60;
inline constexpr uint32_t kAngleSteps = 0x086BF6DC;   // 2 x 3 halfwords
inline constexpr uint32_t kPacingSpeeds = 0x086BF6E8;  // halfword per level, 1/256 px per frame

bool start_grid_walk(MachineCore& core, uint32_t argument_address);
bool run_scene_809f_facing_cue(MachineCore& core, uint32_t routine);
bool step_pacing_walker(MachineCore& core);
bool step_pacing_and_orbits(MachineCore& core);
bool place_orbit_companion(MachineCore& core, uint32_t actor, uint32_t halfword_variable);
// 256 = one pixel per frame.
void set_actor_velocity_8_8(MachineCore& core, uint32_t i, int32_t vx, int32_t vheight, int32_t vy);

}  // namespace pn
