#pragma once
#include <cstdint>

namespace pn {

struct MachineCore;
struct ScriptRunner;
struct ServiceRunner;

// Runner records start with clear error fields; a set error is final until the next boot.
void init_script_runner(ScriptRunner& runner, MachineCore& core, const struct NativeRoutineEntry* table,
                        uint64_t count);
void init_service_runner(ServiceRunner& runner, MachineCore& core);
// Records a service runner's error (the first one stays) and answers false.
bool fail_service_runner(ServiceRunner& runner, uint32_t error, uint32_t opcode, uint32_t address);

}  // namespace pn
