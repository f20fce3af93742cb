#pragma once
#include <cstdint>

namespace pn {

struct MachineCore;
struct ScriptRunner;
struct ServiceRunner;

bool run_screen_effects(MachineCore& core, ServiceRunner& runner, uint32_t budget);

}  // namespace pn
