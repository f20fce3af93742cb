#pragma once
// The projectile scene (guest 0x80B9B68-0x80BA55C): a thrower on actor 30
// throws actor 26 at the midpoint of actors 10 and 13 while the view sways;
// hit tests report through byte variable 96.
#include <cstdint>

#include "engine/dispatch_result.h"

namespace pn {

struct MachineCore;

inline constexpr uint32_t kProjectileCamera = 0x03001158;  // s16 sideways view offset
inline constexpr uint32_t kSplitPairs = 0x086CE1FC;       // 7 x {u16 a, u16 b}

// The scene's script-form routines, reached through the orbit dispatcher;
// 0 for any other address.
DispatchResult run_projectile_scene_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                                   int32_t& argument_bytes);

bool test_projectile_box(MachineCore& core, uint32_t argument_address);
bool launch_projectile(MachineCore& core);
bool test_projectile_hits(MachineCore& core);
bool spawn_projectile_set(MachineCore& core);
bool step_projectile_split(MachineCore& core);

}  // namespace pn
