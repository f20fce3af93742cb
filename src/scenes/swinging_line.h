#pragma once
// A line of actors swinging about a pivot like a pendulum, with the party
// carried on it, and the small routines of the same scene (landing, the box
// around the player, an arc path, moves toward fixed points, a speaker cue).
#include <cstdint>

#include "engine/dispatch_result.h"

namespace pn {

struct MachineCore;

DispatchResult run_scene_80a3_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                             int32_t& argument_bytes);
DispatchResult run_scene_80a3_actor_routine(MachineCore& core, uint32_t routine, uint32_t actor,
                                            uint32_t argument_address, int32_t& argument_bytes, uint32_t& yield);
DispatchResult run_scene_80a3_text_routine(MachineCore& core, uint32_t routine);

// Sine and cosine (16.16) of the swing angle at a phase; lives for one call.
struct SwingAngle {
    int32_t s = 0;
    int32_t c = 0;
    int32_t angle = 0;  // 256 per turn
};

void lay_swing_line(MachineCore& core, bool carry);
void lay_second_swing_line(MachineCore& core, uint32_t parameters);
void lay_six_actor_arm(MachineCore& core);
void init_swing_pivot(MachineCore& core);
SwingAngle swing_angle(MachineCore& core, uint32_t phase, bool negate);
void lay_line_of_five(MachineCore& core, uint32_t list, const SwingAngle& a, uint32_t x, uint32_t height, uint32_t y);
int32_t test_player_box(MachineCore& core, uint32_t mode);
void add_rotated_offset(MachineCore& core, uint32_t actor_address, int32_t s, int32_t c, int32_t u, int32_t v);

}  // namespace pn
