#pragma once
// Calls of game routines by guest address. No guest code runs: each address
// is answered by a native routine found down a fixed chain of dispatchers,
// one chain per call form; the first non-zero answer wins.
#include <cstdint>
#include <span>

#include "engine/dispatch_result.h"

namespace pn {

struct MachineCore;
struct ScriptRunner;

// Routine argument-byte count meaning "the routine set the script pc itself".
inline constexpr int32_t kScriptPcMoved = -4;

// A routine of a runner's own table: takes the address of its inline
// arguments and returns the argument bytes it consumed; it cannot fail. The
// actor runner calls the actor form when an entry has one: it also gets the
// calling actor and may set yield to 1 to end the actor's turn.
struct NativeRoutineEntry {
    uint64_t address;  // bit 0 ignored
    int32_t (*routine)(MachineCore& core, uint32_t argument_address);
    int32_t (*actor_routine)(MachineCore& core, uint32_t actor, uint32_t argument_address, uint32_t& yield) = nullptr;
};

constexpr uint32_t routine_key(uint32_t address) { return address & ~1u; }

// The built-in routines opcode 28 consults after the runner's own table.
std::span<const NativeRoutineEntry> builtin_script_routines();
const NativeRoutineEntry* find_native_routine(std::span<const NativeRoutineEntry> table, uint32_t address);

// Script form (event-script opcode 28 and native callers).
DispatchResult dispatch_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                       int32_t& argument_bytes);
// Actor form (actor-script opcode 0x8D); yield = 1 ends the actor's turn.
DispatchResult dispatch_actor_routine(MachineCore& core, uint32_t routine, uint32_t actor, uint32_t argument_address,
                                      int32_t& argument_bytes, uint32_t& yield);
// Text form (text code 0xF4): true only when a routine answered done.
bool dispatch_text_routine(MachineCore& core, uint32_t routine);

// Opcode 28's lookup: the runner's table, the built-ins, then the script
// chain. `argument_bytes` is what the routine consumed (kScriptPcMoved when
// it moved the script itself).
DispatchResult call_script_routine(MachineCore& core, const ScriptRunner& runner, uint32_t routine,
                                   uint32_t argument_address, int32_t& argument_bytes);
// Opcode 0x8D's lookup: the runner's table, then the actor chain.
DispatchResult call_actor_routine(MachineCore& core, const ScriptRunner& runner, uint32_t routine, uint32_t actor,
                                  uint32_t argument_address, int32_t& argument_bytes, uint32_t& yield);

}  // namespace pn
