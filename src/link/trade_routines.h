#pragma once
// The game half of the Cable Link, reached by guest address.
#include <cstdint>

#include "engine/dispatch_result.h"

namespace pn {

struct MachineCore;

// The trading menu's routines: post, stop offering, poll.
DispatchResult link_trade_routine(MachineCore& core, uint32_t routine, int32_t& argument_bytes);
// Ends this side's trade with a result code (1 traded, 2 cancelled, 3 nothing
// exchanged, 4 the peer's offer was refused).
void finish_trade(MachineCore& core, uint8_t result);

}  // namespace pn
