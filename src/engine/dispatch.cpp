/*
 * Finds and runs the native function that stands for a guest routine address. The call_ functions
 * look in the runner's own table first and fall back to the dispatch_ functions, which ask a chain
 * of handlers until one answers. Handlers report how many argument bytes they used through
 * argument_bytes.
 */
#include "engine/dispatch.h"

#include "engine/dispatch_chains.h"
#include "machine/machine_core.h"

namespace pn {

std::span<const NativeRoutineEntry> builtin_script_routines() {
    static constexpr NativeRoutineEntry kBuiltins[] = {
        {0x0801C708, set_key_filter},
        {0x0801C72C, export_held_keys},
        {0x0801D398, reset_scene_objects},
    };
    return kBuiltins;
}

const NativeRoutineEntry* find_native_routine(std::span<const NativeRoutineEntry> table, uint32_t address) {
    for (const NativeRoutineEntry& entry : table)
        if (routine_key(uint32_t(entry.address)) == routine_key(address)) return &entry;
    return nullptr;
}

DispatchResult dispatch_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                       int32_t& argument_bytes) {
    argument_bytes = 0;
    DispatchResult answer = run_inline_script_routine(core, routine, argument_address, argument_bytes);
    // The chain is asked only when the inline routines answer kNotMine; any other answer,
    // including a failure, is final.
    if (answer == kNotMine) answer = first_answer(kScriptChain, core, routine, argument_address, argument_bytes);
    return settle(core, answer);
}

DispatchResult dispatch_actor_routine(MachineCore& core, uint32_t routine, uint32_t actor, uint32_t argument_address,
                                      int32_t& argument_bytes, uint32_t& yield) {
    return settle(core, first_answer(kActorChain, core, routine, actor, argument_address, argument_bytes, yield));
}

bool dispatch_text_routine(MachineCore& core, uint32_t routine) {
    return settle(core, first_answer(kTextChain, core, routine)) == kDone;
}

DispatchResult call_script_routine(MachineCore& core, const ScriptRunner& runner, uint32_t routine,
                                   uint32_t argument_address, int32_t& argument_bytes) {
    // A null table gives an empty span whatever the count says. Searching it before the built-ins
    // lets a runner replace one of them.
    std::span<const NativeRoutineEntry> own(runner.routine_table, runner.routine_table ? runner.routine_count : 0);
    const NativeRoutineEntry* entry = find_native_routine(own, routine);
    if (!entry) entry = find_native_routine(builtin_script_routines(), routine);
    if (entry) {
        argument_bytes = entry->routine(core, argument_address);
        return kDone;
    }
    return dispatch_script_routine(core, routine, argument_address, argument_bytes);
}

DispatchResult call_actor_routine(MachineCore& core, const ScriptRunner& runner, uint32_t routine, uint32_t actor,
                                  uint32_t argument_address, int32_t& argument_bytes, uint32_t& yield) {
    std::span<const NativeRoutineEntry> own(runner.routine_table, runner.routine_table ? runner.routine_count : 0);
    if (const NativeRoutineEntry* entry = find_native_routine(own, routine)) {
        // An entry without an actor_routine runs its plain routine, which receives neither the
        // actor nor `yield`, so `yield` keeps the caller's value. Unlike script calls, the
        // built-in table is not searched here.
        argument_bytes = entry->actor_routine ? entry->actor_routine(core, actor, argument_address, yield)
                                              : entry->routine(core, argument_address);
        return kDone;
    }
    return dispatch_actor_routine(core, routine, actor, argument_address, argument_bytes, yield);
}

}  // namespace pn
