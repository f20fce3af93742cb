/*
 * Declares the pass over all actors and the call that gives one a script.
 */
#pragma once
#include <cstdint>

namespace pn {

struct MachineCore;
struct ScriptRunner;
struct ServiceRunner;

bool run_actors(MachineCore& core, ScriptRunner& runner, uint32_t budget);
bool set_actor_script(MachineCore& core, uint32_t i, uint32_t script);

}  // namespace pn
