#pragma once
// Host services that other units provide: the audio output with its launcher
// tab, the file dialogs, the runtime-error log and the Cable Link tab. The
// interim definitions in app_services_pending.cpp keep the program working
// without them: no audio device, no dialogs, no log written.
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "session/settings.h"

namespace pn {

struct AppState;
struct MachineCore;

// Audio output on the default playback device; without a device every
// operation does nothing (pushes are refused, pausing succeeds).
struct AudioOutput;
struct AudioOutputDeleter {
    void operator()(AudioOutput* output) const;
};
using AudioOutputOwner = std::unique_ptr<AudioOutput, AudioOutputDeleter>;

AudioOutputOwner open_audio_output();
bool audio_has_stream(const AudioOutput& output);
// Interleaved signed 16-bit stereo samples; false when refused.
bool push_audio_samples(AudioOutput& output, const int16_t* samples, size_t count);
uint32_t queued_audio_frames(const AudioOutput& output);
void set_audio_gain(AudioOutput& output, int32_t volume, bool mute);
bool set_audio_paused(AudioOutput& output, bool pause);
void clear_audio_output(AudioOutput& output);
void draw_video_audio_tab(AppState& app, SDL_Window* window);

// File dialogs and the imports they lead to.
struct DialogState;
enum DialogKind : int32_t { kDialogRom = 0, kDialogSave = 1 };
std::shared_ptr<DialogState> make_dialog_state();
bool file_dialog_open(DialogState& state);
void open_file_dialog(SDL_Window* window, const std::shared_ptr<DialogState>& state, DialogKind kind,
                      AppLanguage language);
void apply_dialog_result(AppState& app);
// Loads "game.gba" of the data folder when it exists; a bad image becomes an
// error status.
void load_rom_at_startup(AppState& app);

// Replaces "runtime-error.log" in the data folder with the machine's fault;
// any failure is ignored.
void write_runtime_error_log(const std::filesystem::path& data_folder, const MachineCore& machine);

void draw_cable_link_tab(AppState& app);

}  // namespace pn
