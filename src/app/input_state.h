#pragma once
// Keyboard and gamepad state followed from SDL's events, and the KeyMask of
// each console frame.
#include <SDL.h>

#include <bitset>
#include <deque>
#include <vector>

#include "app/input_mapping.h"

namespace pn {

inline constexpr SDL_JoystickID kNoGamepad = -1;  // SDL numbers joysticks from 0

// Key and text events on their way to the user interface, which reads key
// state once per frame: each frame is handed at most one key press, so
// presses that come quicker than frames are each seen, in order, and a key's
// release waits for the frame after its press.
struct UiKeyFeed {
    std::deque<SDL_Event> waiting;
};
// While no frame is drawn (minimised) at most this many wait; then they all go.
inline constexpr size_t kUiKeyBacklog = 256;
// Keeps a key or text event for the frames to come (true); any other event
// may go at once (false).
bool hold_back_for_ui(UiKeyFeed& feed, const SDL_Event& event);
// When the user interface begins a frame: the events it is handed for it, in
// order. With `all`, every waiting event.
std::vector<SDL_Event> release_held_back(UiKeyFeed& feed, bool all = false);

struct InputState {
    KeyTables tables;                         // kept only while the window has focus
    std::vector<SDL_GameController*> gamepads;  // in the order they were opened; owned
    SDL_JoystickID active_gamepad_id = kNoGamepad;
    uint8_t focused = 1;
    uint8_t input_lost = 0;  // focus lost or the active gamepad removed; the event handler clears it
    UiKeyFeed ui_keys;

    InputState();
    InputState(const InputState&) = delete;
    InputState& operator=(const InputState&) = delete;
    ~InputState();
};

void close_gamepads(InputState& input);
void clear_input(InputState& input);
void track_input_event(InputState& input, const SDL_Event& event);
void refresh_gamepads(InputState& input);
SDL_GameController* active_gamepad(const InputState& input);
void select_gamepad(InputState& input, SDL_JoystickID id);
// Once per console frame: the mask, then latched presses are forgotten.
KeyMask poll_key_mask(InputState& input, const Settings& settings);
// The mask from held inputs only; changes nothing.
KeyMask held_key_mask(const InputState& input, const Settings& settings);
// The name shown for a gamepad button: "-" above 25, the face label of the
// gamepad when it has one, else SDL's name for the button.
const char* gamepad_button_label(SDL_GameController* gamepad, int32_t button);

}  // namespace pn
