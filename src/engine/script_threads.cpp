/*
 * Gives each live script thread a turn on the one interpreter by moving its context between a
 * guest slot and the live addresses. A single table drives the copies in both directions, so
 * saving and loading cover the same fields. A script pc of zero marks a slot as free. The main
 * context is parked in slot 0 before a thread runs and brought back after it.
 */
#include "engine/script_threads.h"

#include "engine/event_script.h"
#include "engine/game_variables.h"
#include "machine/machine_core.h"

namespace pn {

const ThreadContextField thread_context_fields[10] = {
    {kSlotScriptOpcode, 1, kScriptOpcode},
    {kSlotScriptPc, 4, kScriptPc},
    {kSlotCallDepth, 1, kScriptCallDepth},
    {kSlotReturnAddresses, 4 * kMaxCallDepth, kReturnAddresses},
    {kSlotOperandLength, 4, kOperandLength},
    {kSlotOpcodeStarted, 1, kOpcodeStarted},
    {kSlotWaitCounter, 2, kWaitCounter},
    {kSlotNoYieldFlag, 1, kNoYieldFlag},
    {kSlotYieldFlag, 1, kYieldFlag},
    {kSlotResultWord, 2, kResultWord},
};

namespace {

// Raw copies, without I/O side effects; stops at the first copy that fails.
bool save_context(MachineCore& core, uint32_t slot) {
    for (const ThreadContextField& f : thread_context_fields)
        if (!core.copy_guest_bytes(slot + f.slot_offset, f.live_address, f.size)) return false;
    return true;
}

bool load_context(MachineCore& core, uint32_t slot) {
    for (const ThreadContextField& f : thread_context_fields)
        if (!core.copy_guest_bytes(f.live_address, slot + f.slot_offset, f.size)) return false;
    return true;
}

// Returns false in every case, so callers can return it directly. An error the runner already
// holds is kept.
bool threads_failed(MachineCore& core, ScriptRunner& runner) {
    if (core.bad_access && runner.error == kScriptOk)
        record_script_error(runner, kScriptBadAccess, 0, core.first_bad_address);
    return false;
}

}  // namespace

bool start_script_thread(MachineCore& core, uint32_t slot, uint32_t script) {
    if (slot > kLastThreadSlot) return false;
    if (slot != 0) {
        const uint32_t at = thread_slot_address(slot);
        // A script of 0xFFFFFFFF stores 0 and so frees the slot. The loop clears bytes 4 to 80, so
        // no old call depth or wait counter reaches the new script.
        core.write32(at + kSlotScriptPc, script == 0xFFFFFFFFu ? 0 : script);
        for (uint32_t offset = kSlotReturnAddresses; offset <= kSlotYieldFlag; ++offset) core.write8(at + offset, 0);
    }
    return !core.bad_access;
}

bool run_script_threads(MachineCore& core, ScriptRunner& runner, uint32_t budget) {
    const uint32_t main_slot = thread_slot_address(0);
    for (uint32_t n = 1; n <= kLastThreadSlot; ++n) {
        const uint32_t slot = thread_slot_address(n);
        if (core.read32(slot + kSlotScriptPc) == 0) continue;
        if (!save_context(core, main_slot)) return threads_failed(core, runner);
        if (!load_context(core, slot)) {
            load_context(core, main_slot);
            return threads_failed(core, runner);
        }
        // Each thread gets the whole budget. If the run leaves a pc of 0, the save below frees the
        // slot.
        const bool ran = run_event_script(core, runner, budget);
        // Both contexts go back to their homes even after a failed run.
        const bool stored = save_context(core, slot);
        const bool restored = load_context(core, main_slot);
        if (!ran || !stored || !restored) return threads_failed(core, runner);
    }
    return true;
}

}  // namespace pn
