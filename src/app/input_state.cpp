/*
 * Takes SDL events along two separate paths. For the console, track_input_event keeps the key
 * tables, focus and open gamepads current, and the mask functions combine them with a live reading
 * of the active pad. For the user interface, hold_back_for_ui queues events and release_held_back
 * deals them out in frame-sized groups, with follow_pointer applying the mouse ones to a pointer
 * state. Gamepads are identified by SDL instance id, and the handle is looked up anew at each use,
 * so an id that no longer matches an open pad simply yields no pad.
 */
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

// The pad is read at the moment of the call, while taps between calls come from the latched bits
// in the tables. Without an active pad a null goes down, which also switches off those latched
// bits.
KeyMask mask_of(const InputState& input, const Settings& settings, bool held_only) {
    SDL_GameController* gamepad = active_gamepad(input);
    PadReading reading;
    if (gamepad) reading = read_pad(gamepad);
    return map_key_mask(settings, input.tables, input.focused != 0, gamepad ? &reading : nullptr, held_only);
}

enum class UiEventKind { kOther, kKey, kText, kButton, kMotion, kWheel, kFocus };

UiEventKind ui_event_kind(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // A scancode outside SDL's range is sorted out here because UiFrame uses it as an index
        // into its bitset.
        return event.key.keysym.scancode >= 0 && event.key.keysym.scancode < SDL_NUM_SCANCODES ? UiEventKind::kKey
                                                                                                : UiEventKind::kOther;
    case SDL_TEXTINPUT:
        return UiEventKind::kText;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return UiEventKind::kButton;
    case SDL_MOUSEMOTION:
        return UiEventKind::kMotion;
    case SDL_MOUSEWHEEL:
        return UiEventKind::kWheel;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            return UiEventKind::kFocus;
        // Leaving moves the pointer off the window.
        if (event.window.event == SDL_WINDOWEVENT_LEAVE) return UiEventKind::kMotion;
        return UiEventKind::kOther;
    default:
        return UiEventKind::kOther;
    }
}

constexpr uint8_t kModCtrl = 1, kModShift = 2, kModAlt = 4, kModSuper = 8;

// Left and right variants fold into one bit, so changing from left Ctrl to right Ctrl does not
// count as a modifier change.
uint8_t key_mods(const SDL_KeyboardEvent& key) {
    const Uint16 mod = key.keysym.mod;
    return uint8_t(((mod & KMOD_CTRL) ? kModCtrl : 0) | ((mod & KMOD_SHIFT) ? kModShift : 0) |
                   ((mod & KMOD_ALT) ? kModAlt : 0) | ((mod & KMOD_GUI) ? kModSuper : 0));
}

// The library's button numbers: left 0, right 1, middle 2; -1 for others.
int ui_button(uint8_t sdl_button) {
    switch (sdl_button) {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    default:
        return -1;
    }
}

// What one frame has been handed so far.
class UiFrame {
public:
    // Whether `event` can join the frame without changing what the library
    // sees of an event before it.
    bool takes(const SDL_Event& event, UiEventKind kind, uint8_t mods) const {
        // A focus loss releases every key at the frame's start.
        if (focus_ || (kind == UiEventKind::kFocus && !empty_)) return false;
        switch (kind) {
        case UiEventKind::kKey: {
            // A second change of one key would hide the first; two presses
            // would be taken in the library's order, not in theirs.
            const bool press = event.type == SDL_KEYDOWN && !event.key.repeat;
            // A key's down and up thus land in different frames, and even a very short tap is seen
            // as down for one frame.
            if (keys_[size_t(event.key.keysym.scancode)] || (press && press_) || button_) return false;
            // The whole frame reads one set of modifiers: Ctrl held drops
            // the frame's text.
            return key_mods(event.key) == mods || !(text_ || press_);
        }
        case UiEventKind::kText:
            // The library reads a frame's text before its keys.
            return !press_ && !button_;
        case UiEventKind::kButton:
            // The mask keeps the shift below 32. Press and release of one button go to separate
            // frames, so a quick click is not lost.
            return !key_or_text_ && !(buttons_ & (1u << (event.button.button & 31)));
        case UiEventKind::kMotion:
        case UiEventKind::kWheel:
            // A click lands where the pointer is at the frame's end, on what
            // the frame's scrolling shows.
            return !button_;
        // A focus change reaches this only as the first event of a frame; the check at the top has
        // turned away the others.
        default:
            return true;
        }
    }
    // Records an event that is joining the frame. takes judges by these flags, so each accepted
    // event has to pass through here before the next is tested.
    void take(const SDL_Event& event, UiEventKind kind) {
        empty_ = false;
        switch (kind) {
        case UiEventKind::kKey:
            keys_[size_t(event.key.keysym.scancode)] = true;
            // Releases and repeats do not count as presses, so text may still follow them in the
            // same frame.
            press_ = press_ || (event.type == SDL_KEYDOWN && !event.key.repeat);
            key_or_text_ = true;
            break;
        case UiEventKind::kText:
            text_ = key_or_text_ = true;
            break;
        case UiEventKind::kButton:
            buttons_ |= 1u << (event.button.button & 31);
            button_ = true;
            break;
        case UiEventKind::kFocus:
            focus_ = true;
            break;
        default:
            break;
        }
    }

private:
    std::bitset<SDL_NUM_SCANCODES> keys_;  // keys that already changed
    uint32_t buttons_ = 0;                 // buttons that already changed
    bool empty_ = true, press_ = false, text_ = false, key_or_text_ = false, button_ = false, focus_ = false;
};

}  // namespace

bool hold_back_for_ui(UiEventFeed& feed, const SDL_Event& event) {
    if (ui_event_kind(event) == UiEventKind::kOther) return false;
    feed.waiting.push_back(event);
    return true;
}

// With key down, its text and key up waiting, the first call returns the key down alone, since
// text may not follow a press. The next call returns the text and the key up together, provided
// the modifiers are unchanged.
std::vector<SDL_Event> release_held_back(UiEventFeed& feed, bool all) {
    std::vector<SDL_Event> events;
    UiFrame frame;
    while (!feed.waiting.empty()) {
        const SDL_Event& event = feed.waiting.front();
        const UiEventKind kind = ui_event_kind(event);
        // Stops at the first event that does not fit instead of skipping it, which keeps the
        // order. An empty frame accepts whatever comes first, so each call on a non-empty queue
        // releases at least one event.
        if (!all && !frame.takes(event, kind, feed.mods)) break;
        frame.take(event, kind);
        // Updated only after the test, which compares the new key with the modifiers of the one
        // before. The value lives in the feed and so carries over to the next frame.
        if (kind == UiEventKind::kKey) feed.mods = key_mods(event.key);
        // Copied before the pop, because event refers to the queue's own front element.
        events.push_back(event);
        feed.waiting.pop_front();
    }
    return events;
}

bool follow_pointer(UiPointer& pointer, const SDL_Event& event) {
    switch (event.type) {
    case SDL_MOUSEMOTION:
        pointer.x = float(event.motion.x);
        pointer.y = float(event.motion.y);
        pointer.inside = 1;
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        pointer.x = float(event.button.x);
        pointer.y = float(event.button.y);
        pointer.inside = 1;
        const int button = ui_button(event.button.button);
        // Buttons without a library number still move the pointer but set no bit.
        if (button >= 0) {
            const uint8_t bit = uint8_t(1u << button);
            pointer.buttons = event.type == SDL_MOUSEBUTTONDOWN ? uint8_t(pointer.buttons | bit)
                                                                : uint8_t(pointer.buttons & ~bit);
        }
        return true;
    }
    case SDL_WINDOWEVENT:
        if (event.window.event != SDL_WINDOWEVENT_LEAVE) return false;
        // A drag goes on outside the window (the mouse is captured meanwhile).
        if (!pointer.buttons) pointer.inside = 0;
        return true;
    default:
        return false;
    }
}

// Pads already connected at start are opened here. SDL's game controller support has to be running
// by then, or none are found.
InputState::InputState() { refresh_gamepads(*this); }

// Closing goes through SDL, so the object has to be destroyed before SDL shuts down.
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
            // Clearing again on return means a key held across the change counts only after SDL
            // reports a new down or repeat for it.
            input.focused = 1;
            clear_input(input);
        }
        break;
    case SDL_CONTROLLERDEVICEADDED:
        // For this event SDL passes a device index, not an instance id, so the whole device list
        // is scanned.
        refresh_gamepads(input);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        // Compared before the refresh, which may put another pad's id in active_gamepad_id. Losing
        // a pad that is not active leaves the tables untouched.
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

// Drops detached pads, opens new ones, then settles which is active. It can be repeated at will:
// with no change in devices it changes nothing as long as the active id is still open.
void refresh_gamepads(InputState& input) {
    // The stable form keeps the remaining pads in opening order, on which the fallback to front()
    // below relies.
    auto gone = std::stable_partition(input.gamepads.begin(), input.gamepads.end(),
                                      [](SDL_GameController* g) { return SDL_GameControllerGetAttached(g) == SDL_TRUE; });
    for (auto it = gone; it != input.gamepads.end(); ++it) SDL_GameControllerClose(*it);
    input.gamepads.erase(gone, input.gamepads.end());

    for (int index = 0, count = SDL_NumJoysticks(); index < count; ++index) {
        if (!SDL_IsGameController(index)) continue;
        SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
        // SDL hands back the same handle when an open pad is opened again, so without this test a
        // rescan would list it twice.
        bool open = std::any_of(input.gamepads.begin(), input.gamepads.end(),
                                [id](SDL_GameController* g) { return gamepad_id(g) == id; });
        if (open) continue;
        if (SDL_GameController* gamepad = SDL_GameControllerOpen(index)) input.gamepads.push_back(gamepad);
    }

    // A connected active pad keeps its place when others arrive. If pads 3 and 5 are open and the
    // active 3 is unplugged, 5 takes over.
    if (active_gamepad(input)) return;
    input.active_gamepad_id = input.gamepads.empty() ? kNoGamepad : gamepad_id(input.gamepads.front());
}

SDL_GameController* active_gamepad(const InputState& input) {
    if (input.active_gamepad_id == kNoGamepad) return nullptr;
    for (SDL_GameController* gamepad : input.gamepads)
        if (gamepad_id(gamepad) == input.active_gamepad_id) return gamepad;
    return nullptr;
}

// The id is not checked: one that matches no open pad gives no pad input until a refresh picks
// another. Clearing the tables keeps a button latched on the former pad from counting for the new
// one.
void select_gamepad(InputState& input, SDL_JoystickID id) {
    input.active_gamepad_id = id;
    clear_input(input);
}

KeyMask poll_key_mask(InputState& input, const Settings& settings) {
    // The mask has to be built before the latches are wiped, or taps shorter than a frame would
    // vanish. held is left as it is, so a key kept down goes on counting.
    KeyMask mask = mask_of(input, settings, false);
    input.tables.pressed.fill(0);
    input.tables.latched_buttons = 0;
    return mask;
}

KeyMask held_key_mask(const InputState& input, const Settings& settings) { return mask_of(input, settings, true); }

const char* gamepad_button_label(SDL_GameController* gamepad, int32_t button) {
    if (button < 0 || button >= kPadButtonCount) return "-";
    // Together with the range check above, this limits the index to 0..3, the length of both label
    // arrays.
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
    // SDL gives null for numbers it has no button for, and these show as a dash.
    return name && *name ? name : "-";
}

}  // namespace pn
