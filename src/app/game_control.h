#pragma once
// What the host does with each window-system event, and the moves of the
// game between playing, paused behind the launcher, stopped and the end.
// Each step works over the few parts of the application state it needs; the
// AppState entry points used by the loop and the launcher hand those parts
// over. The event handler's decisions (focus loss, a lost gamepad, Escape,
// binding captures) are plain functions.
#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "app/app_state.h"
#include "app/audio_output.h"
#include "app/frame_pacing.h"
#include "app/translation.h"
#include "session/game_session.h"
#include "session/settings.h"

namespace pn {

// What pausing behind the launcher touches.
struct MenuControls {
    uint8_t& menu_shown;
    AudioOutput& audio;
    FramePacing& pacing;
    std::function<void()> clear_input;
};

// Menu shown, input cleared, audio paused (its answer ignored), pacing reset;
// the same with or without a game.
void show_menu(const MenuControls& controls);

// A machine exists, runs and has no fault: Resume and Escape apply to it.
bool game_playable(const GameSession& session);

// What resuming, stopping and starting a game touch.
struct GameControls {
    GameSession& session;
    const std::filesystem::path& data_folder;
    StatusMessage& status;
    const Settings& settings;
    MenuControls menu;
    uint8_t& suppress_keys_until_released;
    uint8_t& audio_pending;
    uint8_t& has_game_frame;
};

// Writes a pending save, then continues a playable game with the keys held
// since the menu suppressed and the status line cleared. Any failure keeps
// the game paused behind the menu with the error shown.
void resume_game(const GameControls& controls);
// Pauses, stops the session (writing a pending save first) and drops the
// queued sound and the last picture. A save that cannot be written is passed
// on, with the machine left in place.
void stop_game(const GameControls& controls);
// Stops any game and starts a new one from the image: resumed when it boots,
// the fault screen when it does not. A failure (a save that cannot be written
// or read, an image that is not verified) shows the menu with the error; a
// pending save stays pending.
void play_game(const GameControls& controls, const RomImage& rom, const std::string& expected_digest);

// Writes a pending save, then lets the main loop end (keep_running = 0). When
// the save cannot be written the program goes on: the menu shows, the error
// is in the status line and the save stays pending for the next try.
// True when the loop may end.
bool request_quit(GameSession& session, const std::filesystem::path& data_folder, StatusMessage& status,
                  const Settings& settings, const MenuControls& controls, uint8_t& keep_running);

// Writes "settings.ini" unless saving is off for this run; a failure becomes
// an error status.
void save_settings_if_allowed(const std::filesystem::path& data_folder, const Settings& settings, bool allowed,
                              StatusMessage& status);

// Whether an event pauses the game. A focus loss pauses only with
// "pause_unfocused"; any other event pauses when it lost the input (the active
// gamepad went away). The caller clears the input-lost flag afterwards.
bool event_pauses_game(bool focus_lost_event, bool pause_unfocused, bool input_lost);

enum class EscapeAction { kNothing, kCancelPadCapture, kResume, kShowMenu };
// Escape outside a key capture: cancels a gamepad capture; otherwise, unless a
// file dialog or a popup is open, toggles a playable game between playing and
// the menu. Without a playable game it does nothing.
EscapeAction escape_action(bool pad_capture_waiting, bool dialog_or_popup_open, bool playable, bool menu_shown);

inline constexpr int32_t kScancodeEscape = SDL_SCANCODE_ESCAPE;                   // 41
inline constexpr int32_t kScancodeF11 = SDL_SCANCODE_F11;                         // 68
inline constexpr int32_t kPadButtonRightStick = SDL_CONTROLLER_BUTTON_RIGHTSTICK;  // 8
// Keys and buttons that cancel a capture instead of being bound.
bool key_cancels_capture(int32_t scancode);
bool button_cancels_capture(int32_t button);

// The same steps on the application state.
MenuControls menu_controls(AppState& app);
GameControls game_controls(AppState& app);
void handle_event(AppState& app, const SDL_Event& event, SDL_Window* window);
void show_menu(AppState& app);
void resume_game(AppState& app);
// Play and Restart with the loaded image; failures become an error status.
void play_game(AppState& app);
// Back to menu; failures pass on with the machine kept.
void stop_game(AppState& app);
void request_quit(AppState& app);
void save_settings_if_allowed(AppState& app);
// The game cannot go on: menu, the fault message and the runtime-error log.
void show_fault_screen(AppState& app);

}  // namespace pn
