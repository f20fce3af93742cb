/*
 * Runs the script held in guest memory: each step re-reads opcode and pc, hands them to
 * execute_event_opcode and records a failure in the runner. Opcodes that are done zero the opcode
 * byte through end_opcode_advance or end_opcode_jump, so the next step fetches a new one. The loop
 * ends on an error, a yield or a spent budget.
 */
#include "engine/event_script.h"

#include "engine/game_variables.h"
#include "machine/machine_core.h"

namespace pn {

bool record_script_error(ScriptRunner& runner, uint32_t error, uint32_t opcode, uint32_t address) {
    // The first error is kept, so later ones cannot hide the cause.
    if (runner.error == kScriptOk) {
        runner.error = error;
        runner.opcode = opcode;
        runner.address = address;
    }
    return false;
}

uint32_t resolve_argument(MachineCore& core, uint32_t offset) {
    const uint32_t at = kArgumentArea + offset;
    uint32_t word = core.read32(at);
    if (word < kPointerRegisterCount) {
        word = read_pointer_register(core, word);
        core.write32(at, word);
    }
    return word;
}

void end_opcode_advance(MachineCore& core, uint32_t operand_bytes) {
    core.write32(kOperandLength, operand_bytes);
    core.write8(kScriptOpcode, 0);
}

void end_opcode_jump(MachineCore& core, uint32_t target) {
    core.write32(kScriptPc, target);
    core.write32(kOperandLength, 0);
    core.write8(kScriptOpcode, 0);
}

bool step_event_script(MachineCore& core, ScriptRunner& runner, uint32_t opcode, uint32_t pc) {
    if (runner.error != kScriptOk) return false;
    if (opcode > kLastEventOpcode) return record_script_error(runner, kScriptBadOpcode, opcode, pc);
    const OpcodeOutcome outcome = execute_event_opcode(core, runner, opcode, pc);
    if (outcome.error != kScriptOk) return record_script_error(runner, outcome.error, opcode, outcome.address);
    // Opcodes may return success after a failed guest access; it is caught here.
    if (core.bad_access) return record_script_error(runner, kScriptBadAccess, opcode, core.first_bad_address);
    return true;
}

bool run_event_script(MachineCore& core, ScriptRunner& runner, uint32_t budget) {
    core.write8(kYieldFlag, 0);
    for (uint32_t step = 0; step < budget; ++step) {
        if (!step_event_script(core, runner, core.read8(kScriptOpcode), core.read32(kScriptPc))) return false;
        // A set kNoYieldFlag keeps the loop running despite a yield.
        if (core.read8(kYieldFlag) != 0 && core.read8(kNoYieldFlag) == 0) return true;
    }
    return record_script_error(runner, kScriptBudget, core.read8(kScriptOpcode), core.read32(kScriptPc));
}

}  // namespace pn
