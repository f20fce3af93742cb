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
#include "engine/background_scripts.h"
#include "engine/event_script.h"
#include "engine/screen_effects.h"
#include "engine/script_threads.h"
#include "machine/machine_core.h"
#include "scenes/race_scene.h"
#include "services/message_windows.h"
#include "services/text_printer.h"
#include "services/window_effects.h"

namespace pn {

// --- engine: event scripts, threads, scenes, actors, layers, effects

bool run_script_threads(MachineCore&, ScriptRunner&, uint32_t) { return false; }

bool run_background_scripts(MachineCore&, ServiceRunner&, uint32_t) { return false; }

bool run_screen_effects(MachineCore&, ServiceRunner&, uint32_t) { return false; }

bool start_screen_effect(MachineCore&, uint32_t, uint32_t) { return false; }

bool start_screen_effect_checked(MachineCore&, uint32_t, uint32_t) { return false; }

// --- services: message windows

bool run_message_windows(MachineCore&, ServiceRunner&, uint32_t) { return false; }

uint32_t create_message_window(MachineCore&) { return 0; }

bool init_message_window(MachineCore&, uint32_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t,
                         uint32_t, uint32_t) {
    return false;
}

bool start_window_text(MachineCore&, uint32_t, uint32_t) { return false; }

bool destroy_message_window(MachineCore&, uint32_t) { return false; }

// --- services: text printer

bool draw_glyph(MachineCore&, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { return false; }

// --- services: H-blank and V-count effects

bool service_hblank(MachineCore&) { return false; }

bool service_vcount(MachineCore&) { return false; }

// --- scenes: the race scene's per-frame step

bool run_race_frame_step(MachineCore&) { return false; }

}  // namespace pn
