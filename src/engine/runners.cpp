/*
 * Sets up runner records and keeps a service runner's first error, so follow-on failures cannot
 * hide the opcode and address where it began.
 */
#include "engine/runners.h"

#include "machine/machine_core.h"

namespace pn {

void init_script_runner(ScriptRunner& runner, MachineCore& core, const NativeRoutineEntry* table, uint64_t count) {
    runner = ScriptRunner{&core, table, count, 0, 0, 0};
}

void init_service_runner(ServiceRunner& runner, MachineCore& core) { runner = ServiceRunner{&core, 0, 0, 0}; }

bool fail_service_runner(ServiceRunner& runner, uint32_t error, uint32_t opcode, uint32_t address) {
    // Zero means no error yet, so a zero code would not latch.
    if (runner.error == 0) {
        runner.error = error;
        runner.opcode = opcode;
        runner.address = address;
    }
    return false;
}

}  // namespace pn
