#pragma once
#include <cstdint>

namespace pn {

struct MachineCore;
struct ScriptRunner;
struct ServiceRunner;

bool run_background_scripts(MachineCore& core, ServiceRunner& runner, uint32_t budget);
// Clears channel i and starts the script on the layers of mask (bit 7 set
// keeps the layers' transforms).
bool start_background_script(MachineCore& core, uint32_t channel, uint32_t mask, uint32_t script);

}  // namespace pn
