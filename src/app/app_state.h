#pragma once
// The host's one application state, built by app_main at start-up and
// destroyed at shut-down. Members are released in the reverse of their order.
#include <SDL.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/audio_output.h"
#include "app/file_browser.h"
#include "app/file_dialog.h"
#include "app/frame_pacing.h"
#include "app/input_state.h"
#include "app/launcher_art.h"
#include "app/translation.h"
#include "platform/system_info.h"
#include "session/game_session.h"
#include "session/rom_image.h"
#include "session/settings.h"

namespace pn {

struct AppState {
    std::filesystem::path data_folder;
    Settings settings;  // the working copy; saved after each change when allowed
    InputState input;
    AudioOutput audio;  // opens the default device when SDL's audio is up
    GameSession game_session{};
    SDL_Texture* game_texture = nullptr;  // created and destroyed by app_main
    TextureOwner title_art;
    TextureOwner card_art;
    LauncherAnimation animation;
    std::shared_ptr<DialogState> dialog = std::make_shared<DialogState>();
    FileBrowser file_browser;  // the launcher's own dialog when the desktop has no picker
    std::vector<HelperProcess> folder_openers;  // "Open save folder" openers still running
    RomImage rom;
    StatusMessage status;
    std::array<char, 64> link_address{};  // typed on the Cable Link tab
    uint8_t menu_shown = 0;
    uint8_t keep_running = 1;
    uint8_t settings_save_allowed = 1;
    int32_t key_capture_row = -1;
    int32_t pad_capture_row = -1;
    int32_t tab = 0;
    uint8_t suppress_keys_until_released = 1;
    uint8_t audio_pending = 0;   // the last console frame's samples are not queued yet
    uint8_t has_game_frame = 0;  // game_texture holds a picture worth drawing
    FramePacing pacing;          // last_tick_ns 0 means the pacing was reset
    std::string rom_digest;      // the image digest this build accepts

    AppState(std::filesystem::path folder, const Settings& loaded, std::string digest);
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;
};

// A machine exists, runs without a fault, and the menu is hidden.
bool game_advances(const AppState& app);
// A machine exists and runs without a fault.
bool game_playable(const AppState& app);

}  // namespace pn
