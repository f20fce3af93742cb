#pragma once
// The cue tables of the scene modules: each takes a guest routine address
// (bit 0 ignored) and answers 0 when it lacks it, 1 when the routine ran, 2
// when a step failed or a bad access happened. No table forwards an address
// it does not hold.
#include <cstdint>

#include "engine/dispatch_result.h"

namespace pn {

struct MachineCore;

DispatchResult run_cue_routine_802d(MachineCore& core, uint32_t routine);
DispatchResult run_cue_routine_8050(MachineCore& core, uint32_t routine);
DispatchResult run_cue_routine_802f(MachineCore& core, uint32_t routine);
DispatchResult run_cue_routine_804b(MachineCore& core, uint32_t routine);
DispatchResult run_cue_routine_809f(MachineCore& core, uint32_t routine);
// The few routines of the 809f table that scripts call: the count becomes 0.
DispatchResult run_cue_script_routine_809f(MachineCore& core, uint32_t routine, int32_t& argument_bytes);

namespace cue {

struct TableView;

// The tables' own data, for the consistency tests.
const TableView& table_802d();
const TableView& table_8050();
const TableView& table_802f();
const TableView& table_804b();
const TableView& table_809f();

}  // namespace cue
}  // namespace pn
