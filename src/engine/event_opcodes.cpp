// The event-script opcode switch. Built so far: fetch, the yield and wait
// opcodes, jumps, calls and returns, the message-window opcodes, routine
// calls by guest address, expressions, the variable set and compare-jump
// opcodes, the thread start and the choice menu. Every other opcode answers
// the unknown-opcode error
// until its native version exists.
#include "engine/choice_menu.h"
#include "engine/dispatch.h"
#include "engine/event_script.h"
#include "engine/expressions.h"
#include "engine/game_variables.h"
#include "engine/script_threads.h"
#include "machine/machine_core.h"
#include "services/message_windows.h"

namespace pn {

namespace {

constexpr OpcodeOutcome kOk{kScriptOk, 0};

OpcodeOutcome fail(uint32_t error, uint32_t address) { return OpcodeOutcome{error, address}; }

void set_yield(MachineCore& core) { core.write8(kYieldFlag, 1); }

// Copies a resolved operand word into the argument area and resolves it there.
uint32_t resolved_operand(MachineCore& core, uint32_t operand_address, uint32_t area_offset) {
    core.write32(kArgumentArea + area_offset, core.read32(operand_address));
    return resolve_argument(core, area_offset);
}

OpcodeOutcome fetch(MachineCore& core, uint32_t pc) {
    const uint32_t length = core.read32(kOperandLength);
    core.write8(kScriptOpcode, core.read8(pc + length));
    core.write8(kOpcodeStarted, 0);
    core.write32(kOperandLength, 0);
    core.write32(kScriptPc, pc + length + 1);
    return kOk;
}

// Opcode 2: wait a number of frames, yielding each one (0 waits 65,536).
OpcodeOutcome wait_frames(MachineCore& core, uint32_t pc) {
    if (core.read8(kOpcodeStarted) == 0) {
        core.write16(kWaitCounter, core.read16(pc));
        core.write8(kOpcodeStarted, 1);
        core.write32(kOperandLength, 2);
    }
    const uint16_t left = uint16_t(core.read16(kWaitCounter) - 1);
    core.write16(kWaitCounter, left);
    if (left == 0) core.write8(kScriptOpcode, 0);
    set_yield(core);
    return kOk;
}

OpcodeOutcome call(MachineCore& core, uint32_t pc) {
    const uint32_t target = resolved_operand(core, pc, 0);
    const uint32_t depth = core.read8(kScriptCallDepth);
    if (depth >= kMaxCallDepth) return fail(kScriptCallStack, kScriptCallDepth);
    core.write32(kReturnAddresses + 4 * depth, pc);
    core.write8(kScriptCallDepth, uint8_t(depth + 1));
    end_opcode_jump(core, target);
    return kOk;
}

OpcodeOutcome return_from_call(MachineCore& core) {
    const uint32_t depth = core.read8(kScriptCallDepth);
    if (depth == 0 || depth > kMaxCallDepth) return fail(kScriptCallStack, kScriptCallDepth);
    core.write8(kScriptCallDepth, uint8_t(depth - 1));
    core.write32(kScriptPc, core.read32(kReturnAddresses + 4 * (depth - 1)));
    end_opcode_advance(core, 4);  // past the call's target operand
    return kOk;
}

// Opcode 28: a game routine by guest address, followed by its inline
// arguments; the routine reports how many argument bytes it consumed.
OpcodeOutcome call_routine(MachineCore& core, ScriptRunner& runner, uint32_t pc) {
    core.write32(kArgumentArea, core.read32(pc));
    const uint32_t routine = core.read32(kArgumentArea);  // never register-resolved
    int32_t count = 0;
    switch (call_script_routine(core, runner, routine, pc + 4, count)) {
    case kNotMine: return fail(kScriptNoRoutine, routine);
    case kFailed: return fail(kScriptOperationFailed, routine);
    case kDone: break;
    }
    // kScriptPcMoved: the routine set script_pc itself, so the next fetch reads there.
    end_opcode_advance(core, uint32_t(count + 4));
    return kOk;
}

// Opcodes 34 (test, jump when non-zero) and 35 (assign).
OpcodeOutcome expression(MachineCore& core, uint32_t pc, bool assign) {
    const uint32_t address = resolved_operand(core, pc, 0);
    const uint32_t target = assign ? 0 : resolved_operand(core, pc + 4, 4);
    int32_t value = 0;
    if (!evaluate_expression(core, address, assign, value)) return fail(kScriptOperationFailed, address);
    if (!assign && value != 0) {
        end_opcode_jump(core, target);
    } else {
        end_opcode_advance(core, assign ? 4 : 8);
    }
    return kOk;
}

// Opcodes 48 (==), 49 (>=) and 50 (<), unsigned, on a halfword or byte variable.
OpcodeOutcome compare_jump(MachineCore& core, uint32_t opcode, uint32_t pc) {
    const bool halfword = core.read8(pc) != 0;
    const uint32_t index = core.read16(pc + 1);
    uint32_t value = core.read16(pc + 3);
    const uint32_t target = resolved_operand(core, pc + 5, 0);
    uint32_t v = 0;
    if (halfword) {
        v = read_halfword_variable(core, index);
    } else {
        v = read_byte_variable(core, index);
        value &= 0xFF;
    }
    const bool taken = opcode == 48 ? v == value : opcode == 49 ? v >= value : v < value;
    if (taken) {
        end_opcode_jump(core, target);
    } else {
        end_opcode_advance(core, 9);
    }
    return kOk;
}

// Opcodes 69 (prepare) and 36 (run): the choice menu ends them itself.
OpcodeOutcome choice_menu(MachineCore& core, uint32_t opcode, uint32_t pc) {
    if (!run_choice_menu_opcode(core, opcode, pc)) return fail(kScriptOperationFailed, pc);
    return kOk;
}

// Opcode 38: start (or, with a script of -1, free) a thread slot.
OpcodeOutcome start_thread(MachineCore& core, uint32_t pc) {
    const uint32_t slot = core.read8(pc);
    uint32_t script = resolved_operand(core, pc + 1, 0);
    if (script == 0xFFFFFFFFu) script = 0;
    if (!start_script_thread(core, slot, script)) return fail(kScriptOperationFailed, pc);
    end_opcode_advance(core, 5);
    set_yield(core);
    return kOk;
}

}  // namespace

OpcodeOutcome execute_event_opcode(MachineCore& core, ScriptRunner& runner, uint32_t opcode, uint32_t pc) {
    switch (opcode) {
    case 0: return fetch(core, pc);
    case 1:
        core.write8(kNoYieldFlag, 0);
        set_yield(core);
        return kOk;
    case 2: return wait_frames(core, pc);
    case 4:
        core.write8(kNoYieldFlag, 1);
        end_opcode_advance(core, 0);
        return kOk;
    case 5:
        core.write8(kNoYieldFlag, 0);
        set_yield(core);
        end_opcode_advance(core, 0);
        return kOk;
    case 12: end_opcode_jump(core, core.read32(pc)); return kOk;
    case 25:
    case 26:
    case 27:
    case 56:
    case 84:
        if (!run_window_opcode(core, opcode, pc)) return fail(kScriptOperationFailed, pc);
        return kOk;
    case 28: return call_routine(core, runner, pc);
    case 30: return call(core, pc);
    case 31: return return_from_call(core);
    case 34: return expression(core, pc, false);
    case 35: return expression(core, pc, true);
    case 36: return choice_menu(core, opcode, pc);
    case 38: return start_thread(core, pc);
    case 39:
        core.write8(kNoYieldFlag, 0);
        core.write32(kScriptPc, 0);
        core.write8(kScriptOpcode, 1);
        set_yield(core);
        return kOk;
    case 46:
        write_halfword_variable(core, core.read16(pc), core.read16(pc + 2));
        end_opcode_advance(core, 4);
        return kOk;
    case 48:
    case 49:
    case 50: return compare_jump(core, opcode, pc);
    case 69: return choice_menu(core, opcode, pc);
    case 91:
        core.write16(kOptionMask, core.read16(pc));
        end_opcode_advance(core, 2);
        return kOk;
    default:
        // No native version of this opcode yet.
        return fail(kScriptBadOpcode, pc);
    }
}

}  // namespace pn
