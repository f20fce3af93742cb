#pragma once
#include <cstdint>

namespace pn {

struct MachineCore;
struct ScriptRunner;
struct ServiceRunner;

// The main event-script context: resumes from guest state and works until it yields.
bool run_event_script(MachineCore& core, ScriptRunner& runner, uint32_t budget);

}  // namespace pn
