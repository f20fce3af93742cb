#pragma once
// Scene routines of several modules that share one set of dispatchers:
// general scene set-ups, a distance test, the rotating BG2 camera, the
// party's L-shaped walk and floor-zone height, and short scene steps that
// hide actor pairs and start scripts.
#include <cstdint>

#include "engine/dispatch_result.h"

namespace pn {

struct MachineCore;

inline constexpr uint32_t kBg2Transform = 0x3002E98;  // LayerTransform 2
namespace layer_transform {
inline constexpr uint32_t kSize = 44;
inline constexpr uint32_t kPositionX = 0;    // s32 16.16
inline constexpr uint32_t kPositionY = 4;
inline constexpr uint32_t kReferenceX = 8;   // s32
inline constexpr uint32_t kReferenceY = 12;
inline constexpr uint32_t kScrollX = 16;     // s32 16.16
inline constexpr uint32_t kScrollY = 20;
inline constexpr uint32_t kScaleX = 24;      // s16, 256 = 1.0
inline constexpr uint32_t kScaleY = 26;
inline constexpr uint32_t kAngle = 28;       // 0-255 per turn
inline constexpr uint32_t kCentreX = 30;     // s16
inline constexpr uint32_t kCentreY = 32;
inline constexpr uint32_t kMatrix = 34;      // pa, pb, pc, pd as s16
}  // namespace layer_transform

// Floor-zone height modes: 0 follows the zone, 1 sinks, 2 rises.
bool step_floor_zone_height(MachineCore& core, uint32_t actor_address, uint32_t mode);
// One frame of the L-shaped walk: 1 while the actor walks, 0 once it stands.
uint32_t walk_l_path_step(MachineCore& core, uint32_t actor_address, uint32_t first_leg, uint32_t second_leg,
                          uint32_t first_stand, uint32_t second_stand);
void update_bg2_rotation(MachineCore& core);
// Actors i and i + 2 inactive.
void hide_actor_pair(MachineCore& core, uint32_t i);

DispatchResult run_mixed_scene_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                              int32_t& argument_bytes);
DispatchResult run_mixed_scene_actor_routine(MachineCore& core, uint32_t routine, uint32_t actor,
                                             uint32_t argument_address, int32_t& argument_bytes, uint32_t& yield);
DispatchResult run_mixed_scene_text_routine(MachineCore& core, uint32_t routine);

}  // namespace pn
