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

}  // namespace pn
