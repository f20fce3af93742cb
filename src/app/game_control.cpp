#include "app/game_control.h"

#include <exception>
#include <stdexcept>

#include "app/fault_log.h"
#include "session/rom_image.h"

namespace pn {

void show_menu(const MenuControls& controls) {
    controls.menu_shown = 1;
    if (controls.clear_input) controls.clear_input();
    (void)set_audio_paused(controls.audio, true);
    reset_pacing(controls.pacing);
}

bool game_playable(const GameSession& session) {
    return session.machine && session.machine->running && session.machine->fault.kind == kFaultNone;
}

void resume_game(const GameControls& c) {
    try {
        flush_pending_save(c.session, c.data_folder);
        if (!game_playable(c.session)) return;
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
    show_menu(c.menu);
    stop_session(c.session, c.data_folder);
    clear_audio_output(c.menu.audio);
    c.audio_pending = 0;
    c.has_game_frame = 0;
}

void play_game(const GameControls& c, const RomImage& rom) { play_game(c, rom, expected_rom_digest()); }

void play_game(const GameControls& c, const RomImage& rom, const std::string& expected_digest) {
    stop_game(c);
    if (start_session(c.session, c.data_folder, rom, expected_digest)) {
        resume_game(c);
    } else {
        show_fault_screen(c.menu, c.status, c.settings, c.session, c.data_folder);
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

EscapeAction escape_action(bool pad_capture_waiting, bool dialog_or_popup_open, bool playable, bool menu_shown) {
    if (pad_capture_waiting) return EscapeAction::kCancelPadCapture;
    if (dialog_or_popup_open || !playable) return EscapeAction::kNothing;
    return menu_shown ? EscapeAction::kResume : EscapeAction::kShowMenu;
}

bool key_cancels_capture(int32_t scancode) { return scancode == kScancodeEscape || scancode == kScancodeF11; }

bool button_cancels_capture(int32_t button) { return button == kPadButtonRightStick; }

}  // namespace pn
