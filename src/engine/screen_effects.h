#pragma once
#include <cstdint>

namespace pn {

struct MachineCore;
struct ScriptRunner;
struct ServiceRunner;

bool run_screen_effects(MachineCore& core, ServiceRunner& runner, uint32_t budget);
// False for a channel not below the channel count.
bool start_screen_effect_checked(MachineCore& core, uint32_t channel, uint32_t script);

}  // namespace pn
