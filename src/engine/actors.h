#pragma once
#include <cstdint>

namespace pn {

struct MachineCore;
struct ScriptRunner;
struct ServiceRunner;

bool run_actors(MachineCore& core, ScriptRunner& runner, uint32_t budget);

// Actor i is the 104-byte record at [0x3002D98] + 104 i. None of these
// checks i against the actor count.
void set_actor_script(MachineCore& core, uint32_t actor, uint32_t script);
void set_actor_script_at(MachineCore& core, uint32_t record, uint32_t script);
// Positions are signed whole pixels, stored as (v << 16) + 0x8000.
bool spawn_actor(MachineCore& core, uint32_t actor, uint8_t active, uint8_t mode, int32_t x, int32_t height,
                 int32_t y, uint32_t script);
bool set_actor_mode(MachineCore& core, uint32_t actor, uint32_t mode, uint32_t b, uint32_t c);
// Flag byte +97 = (old AND NOT mask) OR value.
void set_actor_flags(MachineCore& core, uint32_t actor, uint8_t mask, uint8_t value);
// The first affine slot 0-31 whose in-use byte is 255; 32 when none is free.
uint32_t find_free_affine_slot(MachineCore& core);

}  // namespace pn
