// Interim host services until their own units take over: no audio device,
// no file dialogs, no runtime-error log, and placeholder tab bodies.
#include "app/app_services_pending.h"

#include <imgui.h>

#include <exception>
#include <system_error>

#include "app/app_state.h"

namespace pn {

// Empty but complete, so that open_audio_output can allocate one and the deleter can destroy it;
// code that includes just the header sees a declaration and holds the object through
// AudioOutputOwner.
struct AudioOutput {};

// Defined here because delete needs the complete type.
void AudioOutputDeleter::operator()(AudioOutput* output) const { delete output; }

// Hands out a real object even though no device stands behind it, so the owner can be dereferenced
// for the calls below.
AudioOutputOwner open_audio_output() { return AudioOutputOwner(new AudioOutput); }
bool audio_has_stream(const AudioOutput&) { return false; }
bool push_audio_samples(AudioOutput&, const int16_t*, size_t) { return false; }
uint32_t queued_audio_frames(const AudioOutput&) { return 0; }
void set_audio_gain(AudioOutput&, int32_t, bool) {}
// Answers true where the push answers false: with no device, nothing can fail to stop or start.
bool set_audio_paused(AudioOutput&, bool) { return true; }
void clear_audio_output(AudioOutput&) {}

void draw_video_audio_tab(AppState& app, SDL_Window*) {
    ImGui::Spacing();
    ImGui::TextWrapped("%s", translate_ui(app.settings, "No audio device is available."));
}

struct DialogState {};

std::shared_ptr<DialogState> make_dialog_state() { return std::make_shared<DialogState>(); }
bool file_dialog_open(DialogState&) { return false; }
void open_file_dialog(SDL_Window*, const std::shared_ptr<DialogState>&, DialogKind, AppLanguage) {}
void apply_dialog_result(AppState&) {}

void load_rom_at_startup(AppState& app) {
    // Having no image is a normal start, not an error: app.rom stays as it was and no status is
    // set.
    if (!std::filesystem::exists(rom_file_path(app.data_folder))) return;
    try {
        // The assignment happens after load_rom has returned, so a failure leaves app.rom
        // untouched and ends up in the status line.
        app.rom = load_rom(app.data_folder, app.rom_digest);
    } catch (const std::exception& failure) {
        set_status(app.status, app.settings, failure.what(), true);
    }
}

void write_runtime_error_log(const std::filesystem::path&, const MachineCore&) {}

void draw_cable_link_tab(AppState& app) {
    ImGui::Spacing();
    ImGui::TextWrapped("%s",
                       translate_ui(app.settings, "Connect two PCs on the same network, then choose Trade in Tup-Fair."));
}

}  // namespace pn
