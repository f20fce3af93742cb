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

// What the user interface has been handed of the mouse; the library is given
// it each frame in place of the pointer's state at that moment.
struct UiPointer {
    float x = 0, y = 0;
    uint8_t inside = 0;   // the pointer is over the window (or held down)
    uint8_t buttons = 0;  // bit 0 left, 1 right, 2 middle
};

// Events on their way to the user interface, in the order they came: keys,
// text, mouse buttons, motion and wheel, focus changes. The library reads its
// input as a state once per frame, so each frame is handed only events that
// do not hide or reorder one another: one key press, no second change of one
// key or button, no modifier change after text or a press, no text after a
// press, mouse buttons apart from keys and text, no motion or wheel after a
// button change, a focus change alone.
struct UiEventFeed {
    std::deque<SDL_Event> waiting;
    uint8_t mods = 0;  // Ctrl, Shift, Alt, Super of the last key handed over
    UiPointer pointer;
};
// While no frame is drawn (minimised) at most this many wait; then they all go.
inline constexpr size_t kUiEventBacklog = 256;
// Keeps an event the user interface reads for the frames to come (true); any
// other event may go at once (false).
bool hold_back_for_ui(UiEventFeed& feed, const SDL_Event& event);
// When the user interface begins a frame: the events it is handed for it, in
// order. With `all`, every waiting event.
std::vector<SDL_Event> release_held_back(UiEventFeed& feed, bool all = false);
// Follows a handed mouse or pointer-leaving event; false for any other event.
bool follow_pointer(UiPointer& pointer, const SDL_Event& event);

struct InputState {
    KeyTables tables;                         // kept only while the window has focus
    std::vector<SDL_GameController*> gamepads;  // in the order they were opened; owned
    SDL_JoystickID active_gamepad_id = kNoGamepad;
    uint8_t focused = 1;
    uint8_t input_lost = 0;  // focus lost or the active gamepad removed; the event handler clears it
    UiEventFeed ui_events;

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
