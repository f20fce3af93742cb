#pragma once
#include <cstdint>

namespace pn {

struct MachineCore;
struct ScriptRunner;
struct ServiceRunner;

bool init_display_shadows(MachineCore& core);
bool reset_mosaic(MachineCore& core);
void commit_display_registers(MachineCore& core);
bool update_mosaic(MachineCore& core);

}  // namespace pn
