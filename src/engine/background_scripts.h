#pragma once
#include <cstdint>

namespace pn {

struct MachineCore;
struct ScriptRunner;
struct ServiceRunner;

bool run_background_scripts(MachineCore& core, ServiceRunner& runner, uint32_t budget);
// Channel i runs the script over the layers of the mask; mask bit 7 keeps
// the layers' transforms.
bool start_background_script(MachineCore& core, uint32_t channel, uint8_t mask, uint32_t script);
// False when the channel is not below the channel count.
bool start_background_script_checked(MachineCore& core, uint32_t channel, uint8_t mask, uint32_t script);

}  // namespace pn
