#pragma once
// Guest 0x80A21D4-0x80A2AD4 of the 809f scene module: actor 12 steered with
// the D-pad, a throw toward it, box tests, markers sent to random points of
// a per-area point list, an actor dropping in while it grows, and a name test.
#include <cstdint>

#include "engine/dispatch_result.h"

namespace pn {

struct MachineCore;

inline constexpr uint32_t kStepTable = 0x086BF774;      // 16 x {u16 dx, u16 dy}
inline constexpr uint32_t kPointSets = 0x086BF94C;      // 7 x 16-byte PointSetRecord
inline constexpr uint32_t kPointSetCount = 7;
inline constexpr uint32_t kStoredPointSet = 0x030005E8;  // a PointSetRecord in IWRAM
inline constexpr uint32_t kNameTexts = 0x086BED68;       // 3 TextRef records
inline constexpr uint32_t kPlayerName = 0x03002BA0;
inline constexpr uint32_t kLanguageIndex = 0x0200460B;

DispatchResult run_scene_80a2_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                             int32_t& argument_bytes);
DispatchResult run_scene_80a2_actor_routine(MachineCore& core, uint32_t routine, uint32_t actor,
                                            uint32_t argument_address, int32_t& argument_bytes, uint32_t& yield);

bool step_steered_actor(MachineCore& core);
bool start_throw(MachineCore& core, uint32_t argument_address);
bool place_pair_at_random_points(MachineCore& core);
bool launch_actor_to_point(MachineCore& core, uint32_t point, uint32_t b, uint32_t c);

}  // namespace pn
