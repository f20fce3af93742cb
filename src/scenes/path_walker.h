#pragma once
// The path walker: moves a scene actor along a command list in the
// cartridge image (walks, waits, wanders, face-box walks), one step a frame.
#include <cstdint>

#include "engine/dispatch_result.h"

namespace pn {

struct MachineCore;

inline constexpr uint32_t kWalkerRandomTarget = 0x0300114C;  // u16, 0x8000 = none
inline constexpr uint16_t kNoWalkerTarget = 0x8000;

// 0x806D38C (11 parameter bytes), 0x806D794 (12) and 0x806DD50 (16).
DispatchResult run_path_walker_actor_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                             int32_t& argument_bytes, uint32_t& yield);

bool step_path_walker(MachineCore& core, uint32_t routine, uint32_t argument_address);
bool advance_path_command(MachineCore& core, uint32_t index_address, uint32_t list, bool directed, bool backwards);
bool step_path_index(MachineCore& core, uint32_t index_address, uint32_t list, bool backwards);
bool is_path_blocked(int32_t x, int32_t y, int32_t px, int32_t py, uint32_t kind);
bool set_walker_animation(MachineCore& core, uint32_t walker, uint32_t animation, uint32_t companion, uint32_t w);

}  // namespace pn
