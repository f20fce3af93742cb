#pragma once
// The scrolling scene of module 80cb: map columns and text rows that follow
// the scroll value, timed spawns from per-slot countdowns, launches and the
// count of scroll thresholds reached.
#include <cstdint>

#include "engine/dispatch_result.h"

namespace pn {

struct MachineCore;

DispatchResult run_scene_80cb_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                             int32_t& argument_bytes);
DispatchResult run_scene_80cb_actor_routine(MachineCore& core, uint32_t routine, uint32_t actor,
                                            uint32_t argument_address, int32_t& argument_bytes, uint32_t& yield);
DispatchResult run_scene_80cb_text_routine(MachineCore& core, uint32_t routine);

// Text record k of the scroll (ROM, 8 bytes: u32 text, u16 threshold) shown in
// row slot b, its map strip queued at the scroll column of v.
bool show_row_text_window(MachineCore& core, uint32_t record, uint32_t slot, uint32_t scroll);
// The three velocity words as they are (16.16).
void set_actor_velocity_raw(MachineCore& core, uint32_t i, uint32_t vx, uint32_t vheight, uint32_t vy);

}  // namespace pn
