#pragma once
#include <cstdint>

namespace pn {

struct MachineCore;
struct ScriptRunner;
struct ServiceRunner;

bool install_sram_routines(MachineCore& core);
bool ensure_save_formatted(MachineCore& core);

}  // namespace pn
