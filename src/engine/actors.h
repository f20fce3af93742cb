#pragma once
#include <cstdint>

namespace pn {

struct MachineCore;
struct ScriptRunner;
struct ServiceRunner;

bool run_actors(MachineCore& core, ScriptRunner& runner, uint32_t budget);
// One actor record back to its defaults (position kept).
bool clear_actor(MachineCore& core, uint32_t index);
// Starts actor i's animation script from its beginning.
bool set_actor_script(MachineCore& core, uint32_t index, uint32_t script);
// Resets and places actor i at whole pixels and starts its script; false
// without a table or for an index not below the count.
bool spawn_actor_checked(MachineCore& core, uint32_t index, uint8_t active, uint8_t placement, int32_t x,
                         int32_t height, int32_t y, uint32_t script);

}  // namespace pn
