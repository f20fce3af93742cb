#pragma once
#include <cstdint>

namespace pn {

struct MachineCore;
struct ScriptRunner;
struct ServiceRunner;

bool run_screen_effects(MachineCore& core, ServiceRunner& runner, uint32_t budget);
// Channel i gets state 1 and the script; true unless a bad access happened.
bool start_screen_effect(MachineCore& core, uint32_t channel, uint32_t script);

}  // namespace pn
