#include "engine/runners.h"

#include "machine/machine_core.h"

namespace pn {

void init_script_runner(ScriptRunner& runner, MachineCore& core, const NativeRoutineEntry* table, uint64_t count) {
    runner = ScriptRunner{&core, table, count, 0, 0, 0};
}

void init_service_runner(ServiceRunner& runner, MachineCore& core) { runner = ServiceRunner{&core, 0, 0, 0}; }

}  // namespace pn
