#pragma once
// Scene module 0x8067: the ball toss, the sequence memory, distance-volume
// music cues, background pans, random placements and small actor routines.
// The dispatchers and the wander hook are declared in scene_dispatch.h.
#include <cstdint>

namespace pn {

struct MachineCore;

bool start_ball_toss(MachineCore& core);
// pressed = 1 when A started the catch of the ball's point.
bool check_catch_press(MachineCore& core, uint32_t& pressed);
void count_toss_frame(MachineCore& core, uint32_t limit);

}  // namespace pn
