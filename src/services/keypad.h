#pragma once
#include <cstdint>

namespace pn {

struct MachineCore;
struct ScriptRunner;
struct ServiceRunner;

using KeyMask = uint16_t;
bool reset_key_repeat(MachineCore& core);
// False only through a bad access.
bool update_keys(MachineCore& core, KeyMask keys);

}  // namespace pn
