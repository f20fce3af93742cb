#pragma once
#include <cstdint>

#include "engine/dispatch_result.h"

namespace pn {

struct MachineCore;
struct ScriptRunner;
struct ServiceRunner;

// The H-blank and V-count interrupt services.
bool service_hblank(MachineCore& core);
bool service_vcount(MachineCore& core);
// The scanline and blend effect set-ups reached by guest address.
DispatchResult dispatch_effect_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                       int32_t& argument_bytes);

}  // namespace pn
