#pragma once
#include <cstdint>

namespace pn {

struct MachineCore;
struct ScriptRunner;
struct ServiceRunner;

bool run_screen_effects(MachineCore& core, ServiceRunner& runner, uint32_t budget);
// Channel i gets state 1 and the script; true unless a bad access happened.
bool start_screen_effect(MachineCore& core, uint32_t channel, uint32_t script);
// False when the channel is not below the channel count (byte 0x3002E10).
bool start_screen_effect_checked(MachineCore& core, uint32_t channel, uint32_t script);

}  // namespace pn
