#pragma once
#include <cstdint>

namespace pn {

struct MachineCore;
struct ScriptRunner;
struct ServiceRunner;

uint32_t step_random(MachineCore& core);

}  // namespace pn
