/*
 * Passes each SDL event through input tracking, then through the quit, pause, key and gamepad
 * handling, and carries out the resulting change on the game. The AppState overloads bundle
 * references with menu_controls or game_controls and call the overload of the same name that does
 * the work. Resuming, stopping and quitting write the pending save before they give anything up,
 * so a failed write leaves the machine in place behind the menu.
 */
#include "app/game_control.h"

#include <imgui.h>

#include <exception>
#include <stdexcept>

#include "app/fault_log.h"
#include "app/file_dialog.h"
#include "app/video_audio_tab.h"
#include "session/rom_image.h"

namespace pn {

void show_menu(const MenuControls& controls) {
    controls.menu_shown = 1;
    // An empty std::function throws when called, so the callback is optional.
    if (controls.clear_input) controls.clear_input();
    (void)set_audio_paused(controls.audio, true);
    // The next tick after a reset only records the time, so the time spent in the menu is never
    // owed as console frames.
    reset_pacing(controls.pacing);
}

bool game_playable(const GameSession& session) {
    return session.machine && session.machine->running && session.machine->fault.kind == kFaultNone;
}

void resume_game(const GameControls& c) {
    try {
        // Comes before the playable test, so a pending save is written even when there is nothing
        // to resume. In that case the menu and the status line stay as they are.
        flush_pending_save(c.session, c.data_folder);
        if (!game_playable(c.session)) return;
        // The sound is the last step that reports failure, so it comes before the menu is hidden.
        // A refusal goes to the catch below with the SDL error text.
        if (!set_audio_paused(c.menu.audio, false)) throw std::runtime_error(SDL_GetError());
        c.menu.menu_shown = 0;
        if (c.menu.clear_input) c.menu.clear_input();
        c.suppress_keys_until_released = 1;
        reset_pacing(c.menu.pacing);
        c.status = StatusMessage{};
    } catch (const std::exception& failure) {
        show_menu(c.menu);
        set_status(c.status, c.settings, failure.what(), true);
    }
}

void stop_game(const GameControls& c) {
    // Pausing comes first because stop_session may throw. The game is then already behind the
    // menu, and the queued sound and has_game_frame are still untouched.
    show_menu(c.menu);
    stop_session(c.session, c.data_folder);
    clear_audio_output(c.menu.audio);
    c.audio_pending = 0;
    c.has_game_frame = 0;
}

void play_game(const GameControls& c, const RomImage& rom, const std::string& expected_digest) {
    // A save that cannot be written (or read) must not end the program: the
    // pending save stays in the session and is written at the next chance.
    try {
        // Stopping writes the old game's pending save before the new session starts. When that
        // throws, start_session is not reached and the old machine is kept.
        stop_game(c);
        if (start_session(c.session, c.data_folder, rom, expected_digest)) {
            resume_game(c);
        } else {
            show_fault_screen(c.menu, c.status, c.settings, c.session, c.data_folder);
        }
    } catch (const std::exception& failure) {
        show_menu(c.menu);
        set_status(c.status, c.settings, failure.what(), true);
    }
}

bool request_quit(GameSession& session, const std::filesystem::path& data_folder, StatusMessage& status,
                  const Settings& settings, const MenuControls& controls, uint8_t& keep_running) {
    try {
        flush_pending_save(session, data_folder);
    } catch (const std::exception& failure) {
        show_menu(controls);
        set_status(status, settings, failure.what(), true);
        return false;
    }
    // Reached only when the flush did not throw; a failed write leaves the flag alone and the loop
    // goes on.
    keep_running = 0;
    return true;
}

void save_settings_if_allowed(const std::filesystem::path& data_folder, const Settings& settings, bool allowed,
                              StatusMessage& status) {
    if (!allowed) return;
    try {
        save_settings(data_folder, settings);
    } catch (const std::exception& failure) {
        set_status(status, settings, failure.what(), true);
    }
}

bool event_pauses_game(bool focus_lost_event, bool pause_unfocused, bool input_lost) {
    if (focus_lost_event) return pause_unfocused;
    return input_lost;
}

// The order of the tests is the priority. A waiting gamepad capture wins even without a playable
// game, and an open dialog or popup keeps Escape from also resuming the game behind it.
EscapeAction escape_action(bool pad_capture_waiting, bool dialog_or_popup_open, bool playable, bool menu_shown) {
    if (pad_capture_waiting) return EscapeAction::kCancelPadCapture;
    if (dialog_or_popup_open || !playable) return EscapeAction::kNothing;
    return menu_shown ? EscapeAction::kResume : EscapeAction::kShowMenu;
}

bool key_cancels_capture(int32_t scancode) { return scancode == kScancodeEscape || scancode == kScancodeF11; }

// The right stick button opens the menu during play, so it cancels a capture and cannot be bound
// to anything else by one.
bool button_cancels_capture(int32_t button) { return button == kPadButtonRightStick; }

// The result holds references into app, and its callback captures app by reference, so it must not
// outlive app.
MenuControls menu_controls(AppState& app) {
    return MenuControls{app.menu_shown, app.audio, app.pacing, [&app] { clear_input(app.input); }};
}

GameControls game_controls(AppState& app) {
    return GameControls{app.game_session,  app.data_folder,        app.status,
                        app.settings,      menu_controls(app),     app.suppress_keys_until_released,
                        app.audio_pending, app.has_game_frame};
}

namespace {

// ImGui's popup query needs a current context, so that is tested first.
bool ui_popup_open() { return ImGui::GetCurrentContext() && ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId); }

void handle_key_down(AppState& app, const SDL_KeyboardEvent& key, SDL_Window* window) {
    const int32_t scancode = key.keysym.scancode;
    // A waiting key capture takes the key before any other meaning, so F11 cancels it without
    // switching fullscreen. A negative row means that no capture waits; the test also makes the
    // cast to size_t valid.
    if (app.key_capture_row >= 0) {
        if (!key_cancels_capture(scancode)) set_key_binding(app.settings, size_t(app.key_capture_row), scancode);
        app.key_capture_row = -1;
        // The key that ended the capture is still down, so its state is cleared rather than left
        // for the game.
        clear_input(app.input);
        save_settings_if_allowed(app);
        return;
    }
    if (scancode == kScancodeEscape) {
        const bool dialog_or_popup = dialog_busy(*app.dialog) || ui_popup_open();
        switch (escape_action(app.pad_capture_row >= 0, dialog_or_popup, game_playable(app), app.menu_shown != 0)) {
        case EscapeAction::kCancelPadCapture:
            app.pad_capture_row = -1;
            clear_input(app.input);
            break;
        case EscapeAction::kResume:
            resume_game(app);
            break;
        case EscapeAction::kShowMenu:
            show_menu(app);
            break;
        case EscapeAction::kNothing:
            break;
        }
        return;
    }
    if (scancode == kScancodeF11) {
        app.settings.fullscreen = app.settings.fullscreen ? 0 : 1;
        apply_fullscreen(window, app.settings.fullscreen != 0);
        save_settings_if_allowed(app);
    }
}

void handle_pad_button(AppState& app, const SDL_ControllerButtonEvent& button) {
    // Only the active gamepad counts; a button on a second pad neither ends a capture nor opens
    // the menu.
    if (app.input.active_gamepad_id == kNoGamepad || button.which != app.input.active_gamepad_id) return;
    if (app.pad_capture_row >= 0) {
        if (!button_cancels_capture(button.button)) app.settings.pad[size_t(app.pad_capture_row)] = button.button;
        app.pad_capture_row = -1;
        clear_input(app.input);
        save_settings_if_allowed(app);
    } else if (button_cancels_capture(button.button)) {
        // Outside a capture this button only shows the menu; unlike Escape, it does not resume
        // from there.
        show_menu(app);
    }
}

}  // namespace

void handle_event(AppState& app, const SDL_Event& event, SDL_Window* window) {
    // Tracking comes first because it may set input_lost, which the pause decision below reads.
    // The flag is cleared after each event, so one loss pauses once and does not pause again on
    // the next event.
    track_input_event(app.input, event);
    const bool focus_lost = event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_LOST;
    // Closing the window can bring both events; each is a quit request.
    if (event.type == SDL_QUIT) request_quit(app);
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) request_quit(app);
    if (event_pauses_game(focus_lost, app.settings.pause_unfocused != 0, app.input.input_lost != 0)) show_menu(app);
    app.input.input_lost = 0;
    // Key repeats are dropped: holding F11 or Escape would otherwise toggle back and forth.
    if (event.type == SDL_KEYDOWN && !event.key.repeat) handle_key_down(app, event.key, window);
    if (event.type == SDL_CONTROLLERBUTTONDOWN) handle_pad_button(app, event.cbutton);
}

void show_menu(AppState& app) { show_menu(menu_controls(app)); }

void resume_game(AppState& app) { resume_game(game_controls(app)); }

void play_game(AppState& app) { play_game(game_controls(app), app.rom, app.rom_digest); }

void stop_game(AppState& app) { stop_game(game_controls(app)); }

void request_quit(AppState& app) {
    (void)request_quit(app.game_session, app.data_folder, app.status, app.settings, menu_controls(app),
                       app.keep_running);
}

void save_settings_if_allowed(AppState& app) {
    save_settings_if_allowed(app.data_folder, app.settings, app.settings_save_allowed != 0, app.status);
}

void show_fault_screen(AppState& app) {
    show_fault_screen(menu_controls(app), app.status, app.settings, app.game_session, app.data_folder);
}

}  // namespace pn
