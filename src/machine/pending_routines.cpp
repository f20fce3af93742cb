// Operations the machine calls that have no native version yet.
//
// Each one answers failure, so the machine ends in the fault its caller
// records for it, exactly as it does for any guest routine without a native
// version. When an operation is built in its own module, its entry here is
// deleted.
//
// Interim answers kept elsewhere:
// - src/engine/event_opcodes.cpp, execute_event_opcode: an event-script
//   opcode without a native version yet answers the unknown-opcode error (1).
#include "engine/actor_helpers.h"
#include "machine/machine_core.h"
#include "scenes/race_scene.h"
#include "services/collision_map.h"
#include "services/field_movement.h"

namespace pn {

// --- services: field movement

bool update_partner_follow(MachineCore&) { return false; }

bool restore_party_x(MachineCore&) { return false; }

bool slide_party_actor_x(MachineCore&, uint32_t) { return false; }

bool set_glide_velocity(MachineCore&) { return false; }

bool update_height_by_region(MachineCore&, uint32_t) { return false; }

// --- services: collision map

uint32_t map_cell_ahead(MachineCore&, uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
bool set_standing_animations(MachineCore&, uint32_t) { return false; }

// --- engine: party snapshot

bool save_party_snapshot(MachineCore&) { return false; }

bool restore_party_snapshot(MachineCore&) { return false; }

// --- scenes: the race scene's per-frame step

bool run_race_frame_step(MachineCore&) { return false; }

}  // namespace pn
