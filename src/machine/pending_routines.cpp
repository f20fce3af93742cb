// Operations the machine calls that have no native version yet.
//
// Each one answers failure, so the machine ends in the fault its caller
// records for it, exactly as it does for any guest routine without a native
// version. When an operation is built in its own module, its entry here is
// deleted. Hardware entries (DMA, sound unit, renderer) do nothing: no
// transfer, no sound, no picture.
#include "engine/actors.h"
#include "engine/background_scripts.h"
#include "engine/event_script.h"
#include "engine/scene_loading.h"
#include "engine/screen_effects.h"
#include "engine/script_threads.h"
#include "machine/dma.h"
#include "machine/machine_core.h"
#include "machine/renderer.h"
#include "machine/sound_unit.h"
#include "scenes/race_scene.h"
#include "services/display_shadows.h"
#include "services/dma_queue.h"
#include "services/field_movement.h"
#include "services/heap.h"
#include "services/keypad.h"
#include "services/message_windows.h"
#include "services/random.h"
#include "services/save_data.h"
#include "services/sound_driver.h"
#include "services/window_effects.h"

namespace pn {

// --- machine: DMA channels

void latch_dma(MachineCore&, int) {}

void start_timed_dmas(MachineCore&, uint32_t) {}

void request_fifo_dma(MachineCore&, int) {}

// --- machine: scanline renderer

void render_scanline(const MachineCore&, uint32_t, uint32_t*) {}

// --- engine: event scripts, threads, scenes, actors, layers, effects

bool run_event_script(MachineCore&, ScriptRunner&, uint32_t) { return false; }

bool run_script_threads(MachineCore&, ScriptRunner&, uint32_t) { return false; }

bool copy_initialised_data(MachineCore&) { return false; }

bool enter_first_scene(MachineCore&) { return false; }

bool init_window_list(MachineCore&) { return false; }

void reset_game_variables(MachineCore&) {}

bool run_background_scripts(MachineCore&, ServiceRunner&, uint32_t) { return false; }

bool run_actors(MachineCore&, ScriptRunner&, uint32_t) { return false; }

bool run_screen_effects(MachineCore&, ServiceRunner&, uint32_t) { return false; }

// --- services: DMA queue

bool init_dma_queue(MachineCore&) { return false; }

bool dma_fill_now(MachineCore&, uint32_t, uint32_t, uint32_t) { return false; }

void drain_dma_queue(MachineCore&) {}

// --- services: keypad

bool reset_key_repeat(MachineCore&) { return false; }

bool update_keys(MachineCore&, KeyMask) { return false; }

// --- services: heap

bool init_heap(MachineCore&) { return false; }

// --- services: display shadows

bool init_display_shadows(MachineCore&) { return false; }

bool reset_mosaic(MachineCore&) { return false; }

void commit_display_registers(MachineCore&) {}

bool update_mosaic(MachineCore&) { return false; }

// --- services: save data

bool install_sram_routines(MachineCore&) { return false; }

bool ensure_save_formatted(MachineCore&) { return false; }

// --- services: field movement

bool update_partner_follow(MachineCore&) { return false; }

// --- services: message windows

bool run_message_windows(MachineCore&, ServiceRunner&, uint32_t) { return false; }

// --- services: random numbers

uint32_t step_random(MachineCore&) { return 0; }

// --- services: H-blank and V-count effects

bool service_hblank(MachineCore&) { return false; }

bool service_vcount(MachineCore&) { return false; }

// --- scenes: the race scene's per-frame step

bool run_race_frame_step(MachineCore&) { return false; }

}  // namespace pn
