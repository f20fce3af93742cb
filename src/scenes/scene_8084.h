#pragma once
// Scene module 0x8084: the six-slot hiding game, the lane game with its
// per-frame V-blank step, the prize roll, reflections and the bobbing and
// hopping decoration actors. The dispatchers are declared in scene_dispatch.h.
#include <cstdint>

namespace pn {

struct MachineCore;

inline constexpr uint32_t kLaneGameFrame = 0x080864B4;  // the one V-blank callback with a native version
inline constexpr uint32_t kLaneTimerCap = 362439;

// One committed frame of the lane game: scroll, spot stage, the three lanes,
// the end test and the timer.
bool run_lane_game_frame(MachineCore& core);
bool step_lane(MachineCore& core, uint32_t lane);
bool step_spot_stage(MachineCore& core);
// 1 when the game is over (lost or won), else 0.
uint32_t check_lane_game_end(MachineCore& core);
void set_bg1_scroll_from_actor10(MachineCore& core);
// The mirror images of the player and the partner (actor routine 0x8085978).
void update_reflections_8084(MachineCore& core);
void stop_actor_motion(MachineCore& core, uint32_t actor_record);

}  // namespace pn
