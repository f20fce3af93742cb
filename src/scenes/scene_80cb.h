/*
 * Declares the entry points through which script, actor and text code reach this scene's routines
 * by address; kNotMine means the address isn't handled here, and argument_bytes reports the script
 * bytes taken.
 */
#pragma once
// Scene module 0x80CB's dispatchers.
#include <cstdint>

#include "engine/dispatch_result.h"

namespace pn {

struct MachineCore;

DispatchResult run_scene_80cb_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                             int32_t& argument_bytes);
DispatchResult run_scene_80cb_actor_routine(MachineCore& core, uint32_t routine, uint32_t actor,
                                            uint32_t argument_address, int32_t& argument_bytes, uint32_t& yield);
DispatchResult run_scene_80cb_text_routine(MachineCore& core, uint32_t routine);

}  // namespace pn
