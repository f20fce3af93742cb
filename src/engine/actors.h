#pragma once
#include <cstdint>

namespace pn {

struct MachineCore;
struct ScriptRunner;
struct ServiceRunner;

bool run_actors(MachineCore& core, ScriptRunner& runner, uint32_t budget);

}  // namespace pn
