#pragma once
#include <cstdint>

namespace pn {

struct MachineCore;
struct NativeRoutineEntry;

// Runner of the event scripts (main context and threads) and of the actors.
// A non-zero error stops every later step of the runner until the next boot.
struct ScriptRunner {
    MachineCore* core;
    const NativeRoutineEntry* routine_table;
    uint64_t routine_count;
    uint32_t error;
    uint32_t opcode;
    uint32_t address;
};

// Runner of the background scripts, screen effects, message windows and the
// sound driver.
struct ServiceRunner {
    MachineCore* core;
    uint32_t error;
    uint32_t opcode;
    uint32_t address;
};

}  // namespace pn
