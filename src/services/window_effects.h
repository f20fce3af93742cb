#pragma once
#include <cstdint>

namespace pn {

struct MachineCore;
struct ScriptRunner;
struct ServiceRunner;

// The H-blank and V-count interrupt services.
bool service_hblank(MachineCore& core);
bool service_vcount(MachineCore& core);

}  // namespace pn
