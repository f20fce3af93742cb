#include "app/input_state.h"

#include <algorithm>

namespace pn {

namespace {

SDL_JoystickID gamepad_id(SDL_GameController* gamepad) {
    return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gamepad));
}

PadReading read_pad(SDL_GameController* gamepad) {
    PadReading reading;
    for (int b = 0; b < kPadButtonCount && b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
        if (SDL_GameControllerGetButton(gamepad, SDL_GameControllerButton(b))) reading.buttons_down |= 1u << b;
    }
    reading.left_x = SDL_GameControllerGetAxis(gamepad, SDL_CONTROLLER_AXIS_LEFTX);
    reading.left_y = SDL_GameControllerGetAxis(gamepad, SDL_CONTROLLER_AXIS_LEFTY);
    return reading;
}

KeyMask mask_of(const InputState& input, const Settings& settings, bool held_only) {
    SDL_GameController* gamepad = active_gamepad(input);
    PadReading reading;
    if (gamepad) reading = read_pad(gamepad);
    return map_key_mask(settings, input.tables, input.focused != 0, gamepad ? &reading : nullptr, held_only);
}

}  // namespace

bool hold_back_for_ui(UiKeyFeed& feed, const SDL_Event& event) {
    if (event.type == SDL_TEXTINPUT) {
        feed.waiting.push_back(event);
        return true;
    }
    if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) return false;
    const int key = event.key.keysym.scancode;
    if (key < 0 || key >= SDL_NUM_SCANCODES) return false;
    feed.waiting.push_back(event);
    return true;
}

std::vector<SDL_Event> release_held_back(UiKeyFeed& feed, bool all) {
    std::vector<SDL_Event> events;
    std::bitset<SDL_NUM_SCANCODES> touched;  // keys that already went this frame
    bool pressed = false;
    while (!feed.waiting.empty()) {
        const SDL_Event& event = feed.waiting.front();
        if (!all) {
            if (event.type == SDL_TEXTINPUT) {
                // The library reads a frame's text before its keys: text after
                // a press goes with the next frame.
                if (pressed) break;
            } else {
                const size_t key = size_t(event.key.keysym.scancode);
                // A second event of one key in a frame would hide the first.
                if (touched[key]) break;
                const bool press = event.type == SDL_KEYDOWN && !event.key.repeat;
                if (press && pressed) break;
                touched[key] = true;
                pressed = pressed || press;
            }
        }
        events.push_back(event);
        feed.waiting.pop_front();
    }
    return events;
}

InputState::InputState() { refresh_gamepads(*this); }

InputState::~InputState() { close_gamepads(*this); }

void close_gamepads(InputState& input) {
    for (SDL_GameController* gamepad : input.gamepads) SDL_GameControllerClose(gamepad);
    input.gamepads.clear();
    input.active_gamepad_id = kNoGamepad;
}

void clear_input(InputState& input) { clear_key_tables(input.tables); }

void track_input_event(InputState& input, const SDL_Event& event) {
    switch (event.type) {
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            input.focused = 0;
            clear_input(input);
            input.input_lost = 1;
        } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            input.focused = 1;
            clear_input(input);
        }
        break;
    case SDL_CONTROLLERDEVICEADDED:
        refresh_gamepads(input);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (event.cdevice.which == input.active_gamepad_id) {
            clear_input(input);
            input.input_lost = 1;
        }
        refresh_gamepads(input);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
        if (input.active_gamepad_id != kNoGamepad && event.cbutton.which == input.active_gamepad_id)
            note_pad_button(input.tables, event.cbutton.button, input.focused != 0);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        note_key_event(input.tables, event.key.keysym.scancode, event.type == SDL_KEYDOWN, event.key.repeat != 0,
                       input.focused != 0);
        break;
    default:
        break;
    }
}

void refresh_gamepads(InputState& input) {
    auto gone = std::stable_partition(input.gamepads.begin(), input.gamepads.end(),
                                      [](SDL_GameController* g) { return SDL_GameControllerGetAttached(g) == SDL_TRUE; });
    for (auto it = gone; it != input.gamepads.end(); ++it) SDL_GameControllerClose(*it);
    input.gamepads.erase(gone, input.gamepads.end());

    for (int index = 0, count = SDL_NumJoysticks(); index < count; ++index) {
        if (!SDL_IsGameController(index)) continue;
        SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
        bool open = std::any_of(input.gamepads.begin(), input.gamepads.end(),
                                [id](SDL_GameController* g) { return gamepad_id(g) == id; });
        if (open) continue;
        if (SDL_GameController* gamepad = SDL_GameControllerOpen(index)) input.gamepads.push_back(gamepad);
    }

    if (active_gamepad(input)) return;
    input.active_gamepad_id = input.gamepads.empty() ? kNoGamepad : gamepad_id(input.gamepads.front());
}

SDL_GameController* active_gamepad(const InputState& input) {
    if (input.active_gamepad_id == kNoGamepad) return nullptr;
    for (SDL_GameController* gamepad : input.gamepads)
        if (gamepad_id(gamepad) == input.active_gamepad_id) return gamepad;
    return nullptr;
}

void select_gamepad(InputState& input, SDL_JoystickID id) {
    input.active_gamepad_id = id;
    clear_input(input);
}

KeyMask poll_key_mask(InputState& input, const Settings& settings) {
    KeyMask mask = mask_of(input, settings, false);
    input.tables.pressed.fill(0);
    input.tables.latched_buttons = 0;
    return mask;
}

KeyMask held_key_mask(const InputState& input, const Settings& settings) { return mask_of(input, settings, true); }

const char* gamepad_button_label(SDL_GameController* gamepad, int32_t button) {
    if (button < 0 || button >= kPadButtonCount) return "-";
    if (gamepad && button <= SDL_CONTROLLER_BUTTON_Y) {
        switch (SDL_GameControllerGetType(gamepad)) {
        case SDL_CONTROLLER_TYPE_PS3:
        case SDL_CONTROLLER_TYPE_PS4:
        case SDL_CONTROLLER_TYPE_PS5: {
            static const char* const labels[] = {"Cross", "Circle", "Square", "Triangle"};
            return labels[button];
        }
        default: {
            static const char* const labels[] = {"A", "B", "X", "Y"};
            return labels[button];
        }
        }
    }
    const char* name = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(button));
    return name && *name ? name : "-";
}

}  // namespace pn
