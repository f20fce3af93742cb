#pragma once

namespace pn {

struct MachineCore;

// One V-blank of the race: rival actors, finish detection, the race timer.
bool run_race_frame_step(MachineCore& core);

}  // namespace pn
