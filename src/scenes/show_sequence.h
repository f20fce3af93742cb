#pragma once
// The show of three stages, the wheel of six cars, the ride seats, the
// fades of song 55 and the fall of actor 22.
#include <cstdint>

namespace pn {

struct MachineCore;

bool start_show(MachineCore& core);
bool advance_show_stage(MachineCore& core);
bool set_up_wheel(MachineCore& core);
bool test_wheel_clear_away(MachineCore& core);

bool fade_in_show_song(MachineCore& core);
bool fade_out_show_song(MachineCore& core);
bool step_ride_counter(MachineCore& core, uint8_t seat);
bool step_ride(MachineCore& core, uint32_t actor, uint8_t seat);
bool step_wheel_counter(MachineCore& core);
bool step_wheel(MachineCore& core, uint32_t actor, uint8_t car);
bool step_fall(MachineCore& core, uint32_t actor);

}  // namespace pn
