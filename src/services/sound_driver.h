#pragma once
#include <cstdint>

namespace pn {

struct MachineCore;
struct ScriptRunner;
struct ServiceRunner;

bool init_sound_driver(MachineCore& core);
void suspend_sound_dma(MachineCore& core);
void resume_sound_dma(MachineCore& core);
void restart_sound_dma(MachineCore& core);
// Called at every V-blank by the interrupt handler.
bool run_sound_driver(MachineCore& core, ServiceRunner& runner, uint32_t budget);

// The one call game code uses for music and sound effects. Modes: 0 start,
// 1 start unless playing, 2 start or continue, 3 stop if playing, 4 continue.
bool play_song(MachineCore& core, uint32_t song, uint32_t mode);
bool reset_music_tracks(MachineCore& core, uint32_t player);
void set_music_tempo(MachineCore& core, uint32_t player, uint32_t scale);
// Kind 0 volume, 1 pitch, 2 pan, 3 modulation depth, 4 modulation speed.
void control_music_tracks(MachineCore& core, uint32_t player, uint32_t track_mask, uint32_t value, uint32_t kind);

}  // namespace pn
