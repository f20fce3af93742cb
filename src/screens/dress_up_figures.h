#pragma once
// The dress-up screen's display routines, run by its dispatcher. Each takes
// the address of its parameter bytes (0 when it has none) and answers
// whether its steps succeeded; the dispatcher adds the bad-access test.
#include <cstdint>

namespace pn {

struct MachineCore;

inline constexpr uint32_t kDigitScriptsA = 0x2002208;  // u32 x 10

bool show_number_from_parameters(MachineCore& core, uint32_t parameters);
bool commit_worn_parts(MachineCore& core, uint32_t parameters);
bool restore_worn_parts(MachineCore& core, uint32_t parameters);
bool set_worn_made_part_flags(MachineCore& core, uint32_t parameters);
bool show_saved_look_figures(MachineCore& core, uint32_t parameters);
bool show_current_look_figures(MachineCore& core, uint32_t parameters);
bool show_both_figures(MachineCore& core, uint32_t parameters);
bool place_figure_actors(MachineCore& core, uint32_t parameters);
bool step_part_change(MachineCore& core, uint32_t parameters);
bool show_counts_at_tabs(MachineCore& core, uint32_t parameters);
bool show_counts_and_highlight(MachineCore& core, uint32_t parameters);
bool place_row_marker(MachineCore& core, uint32_t parameters);
bool show_tab_label(MachineCore& core, uint32_t parameters);
bool draw_look_portraits(MachineCore& core, uint32_t parameters);
bool place_look_cursor(MachineCore& core, uint32_t parameters);
bool clear_blend_mode(MachineCore& core, uint32_t parameters);
bool reset_transforms_from_parameters(MachineCore& core, uint32_t parameters);
bool set_part_text_pointers(MachineCore& core, uint32_t parameters);

}  // namespace pn
