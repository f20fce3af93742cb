#pragma once
// The menu and collection screens' dispatchers, reached by guest address.
#include <cstdint>

#include "engine/dispatch_result.h"

namespace pn {

struct MachineCore;

// Script form, in their order in the script chain.
DispatchResult run_rank_screen_script_routine(MachineCore& core, uint32_t routine, int32_t& argument_bytes);
DispatchResult run_pending_list_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address, int32_t& argument_bytes);
DispatchResult run_sequence_record_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address, int32_t& argument_bytes);
// Where the step-sequence records send every address they do not know.
DispatchResult run_sequence_editor_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address, int32_t& argument_bytes);
DispatchResult run_shelf_dress_up_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address, int32_t& argument_bytes);
DispatchResult run_shop_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address, int32_t& argument_bytes);
DispatchResult run_menu_screen_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address, int32_t& argument_bytes);
DispatchResult run_crafting_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address, int32_t& argument_bytes);
DispatchResult run_name_entry_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address, int32_t& argument_bytes);
DispatchResult run_word_list_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address, int32_t& argument_bytes);

// Text form, in their order in the text chain.
DispatchResult run_crafting_text_routine(MachineCore& core, uint32_t routine);
DispatchResult run_shelf_dress_up_text_routine(MachineCore& core, uint32_t routine);
DispatchResult run_shop_text_routine(MachineCore& core, uint32_t routine);
DispatchResult run_sequence_record_text_routine(MachineCore& core, uint32_t routine);
DispatchResult run_menu_screen_text_routine(MachineCore& core, uint32_t routine);
DispatchResult run_pending_list_text_routine(MachineCore& core, uint32_t routine);
DispatchResult run_rank_screen_text_routine(MachineCore& core, uint32_t routine);

// The animated counter.
bool step_counter(MachineCore& core, uint32_t& yield);
bool show_counter(MachineCore& core, uint32_t value, uint32_t kind);
// Moves halfword variable 6 into (remove 0) or out of (remove 1) the counter of the kind.
bool start_counter_change(MachineCore& core, uint32_t kind, uint32_t remove);

}  // namespace pn
