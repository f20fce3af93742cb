#include "app/game_control.h"

#include <imgui.h>

#include <exception>

namespace pn {

namespace {

constexpr int32_t kScancodeEscape = SDL_SCANCODE_ESCAPE;  // 41
constexpr int32_t kScancodeF11 = SDL_SCANCODE_F11;        // 68
constexpr int32_t kRightStickButton = SDL_CONTROLLER_BUTTON_RIGHTSTICK;  // 8

void show_error(AppState& app, const std::exception& failure) {
    set_status(app.status, app.settings, failure.what(), true);
}

bool ui_popup_open() { return ImGui::GetCurrentContext() && ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId); }

void switch_fullscreen(SDL_Window* window, bool on) {
    if (window) SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void handle_key_down(AppState& app, const SDL_KeyboardEvent& key, SDL_Window* window) {
    int32_t scancode = key.keysym.scancode;
    if (app.key_capture_row >= 0) {
        if (scancode != kScancodeEscape && scancode != kScancodeF11)
            set_key_binding(app.settings, size_t(app.key_capture_row), scancode);
        app.key_capture_row = -1;
        clear_input(app.input);
        save_settings_if_allowed(app);
        return;
    }
    if (scancode == kScancodeEscape) {
        if (app.pad_capture_row >= 0) {
            app.pad_capture_row = -1;
            clear_input(app.input);
            return;
        }
        if ((app.dialog && file_dialog_open(*app.dialog)) || ui_popup_open()) return;
        if (game_playable(app)) {
            if (app.menu_shown)
                resume_game(app);
            else
                show_menu(app);
        }
        return;
    }
    if (scancode == kScancodeF11) {
        app.settings.fullscreen = app.settings.fullscreen ? 0 : 1;
        switch_fullscreen(window, app.settings.fullscreen != 0);
        save_settings_if_allowed(app);
    }
}

void handle_pad_button(AppState& app, const SDL_ControllerButtonEvent& button) {
    if (app.input.active_gamepad_id == kNoGamepad || button.which != app.input.active_gamepad_id) return;
    if (app.pad_capture_row >= 0) {
        if (button.button != kRightStickButton) app.settings.pad[size_t(app.pad_capture_row)] = button.button;
        app.pad_capture_row = -1;
        clear_input(app.input);
        save_settings_if_allowed(app);
    } else if (button.button == kRightStickButton) {
        show_menu(app);
    }
}

}  // namespace

void handle_event(AppState& app, const SDL_Event& event, SDL_Window* window) {
    track_input_event(app.input, event);
    bool focus_lost = event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_LOST;
    if (event.type == SDL_QUIT) request_quit(app);
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) request_quit(app);
    if (focus_lost && app.settings.pause_unfocused) show_menu(app);
    if (app.input.input_lost) {
        if (!(focus_lost && !app.settings.pause_unfocused)) show_menu(app);
        app.input.input_lost = 0;
    }
    if (event.type == SDL_KEYDOWN && !event.key.repeat) handle_key_down(app, event.key, window);
    if (event.type == SDL_CONTROLLERBUTTONDOWN) handle_pad_button(app, event.cbutton);
}

void show_menu(AppState& app) {
    app.menu_shown = 1;
    clear_input(app.input);
    set_audio_paused(*app.audio, true);
    reset_pacing(app.pacing);
}

void resume_game(AppState& app) {
    try {
        flush_pending_save(app.game_session, app.data_folder);
        if (!game_playable(app)) return;
        if (!set_audio_paused(*app.audio, false)) throw std::runtime_error(SDL_GetError());
        app.menu_shown = 0;
        clear_input(app.input);
        app.suppress_keys_until_released = 1;
        reset_pacing(app.pacing);
        app.status = StatusMessage{};
    } catch (const std::exception& failure) {
        show_menu(app);
        show_error(app, failure);
    }
}

void play_game(AppState& app) {
    stop_game(app);
    if (start_session(app.game_session, app.data_folder, app.rom, app.rom_digest))
        resume_game(app);
    else
        show_fault_screen(app);
}

void stop_game(AppState& app) {
    show_menu(app);
    stop_session(app.game_session, app.data_folder);
    clear_audio_output(*app.audio);
    app.audio_pending = 0;
    app.has_game_frame = 0;
}

void request_quit(AppState& app) {
    try {
        flush_pending_save(app.game_session, app.data_folder);
        app.keep_running = 0;
    } catch (const std::exception& failure) {
        show_menu(app);
        show_error(app, failure);
    }
}

void save_settings_if_allowed(AppState& app) {
    if (!app.settings_save_allowed) return;
    try {
        save_settings(app.data_folder, app.settings);
    } catch (const std::exception& failure) {
        show_error(app, failure);
    }
}

void show_fault_screen(AppState& app) {
    show_menu(app);
    set_status(app.status, app.settings,
               "The game reached an unfinished part of the port. You can return to the menu. Your last completed "
               "save is preserved.",
               true);
    if (app.game_session.machine) write_runtime_error_log(app.data_folder, *app.game_session.machine);
}

}  // namespace pn
