#pragma once
// The cue routine tables: native versions of the game's short parameterless
// routines that set up one moment of a cut-scene. Each table takes a guest
// routine address (bit 0 ignored) and answers 0 when it lacks it, 1 when the
// routine ran, 2 when a step failed or a bad access happened.
#include <cstdint>

#include "engine/dispatch_result.h"

namespace pn {

struct MachineCore;

// The cue table of module 0x80CC: the text chain's last member; it hands
// every address it does not hold to the general table.
DispatchResult run_cue_routine_80cc(MachineCore& core, uint32_t routine);
// Its script form: the count becomes 0 for the addresses scripts call.
DispatchResult run_cue_script_routine_80cc(MachineCore& core, uint32_t routine, int32_t& argument_bytes);

// The general table of parameterless cue routines; its default is the
// 0x8022 table, whose default is the player's pose table.
DispatchResult run_general_cue_routine(MachineCore& core, uint32_t routine);
DispatchResult run_cue_routine_8022(MachineCore& core, uint32_t routine);

// The cue tables of scene modules 0x8067 and 0x8084 (no default chain) and
// their script forms, which pass only the addresses scripts call. The
// argument address is not used.
DispatchResult run_cue_routine_8067(MachineCore& core, uint32_t routine);
DispatchResult run_cue_script_routine_8067(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                           int32_t& argument_bytes);
DispatchResult run_cue_routine_8084(MachineCore& core, uint32_t routine);
DispatchResult run_cue_script_routine_8084(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                           int32_t& argument_bytes);

// Actor operations only the cue tables use.
// Display priority (flag bits 2-3) of actor i.
bool set_actor_priority(MachineCore& core, uint32_t i, uint8_t value);
// Partner-aware: the active byte, then a plain script.
bool set_actor_active_and_script(MachineCore& core, uint32_t i, uint8_t value, uint32_t script);
// A prop carried by its parent, index-checked; the carry is not tried after a failed spawn.
bool spawn_attached_actor_checked(MachineCore& core, uint32_t i, uint32_t parent, uint32_t script, uint8_t mode_byte);

}  // namespace pn
