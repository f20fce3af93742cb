#pragma once
// The turn from keyboard and gamepad state to the console's KeyMask, kept
// free of SDL so that it can be driven directly.
#include <array>
#include <cstdint>

#include "machine/frame.h"
#include "session/settings.h"

namespace pn {

inline constexpr int kScancodeCount = 512;
inline constexpr int kPadButtonCount = 26;

// What the keyboard and the active gamepad did since the last poll.
struct KeyTables {
    std::array<uint8_t, kScancodeCount> held{};
    std::array<uint8_t, kScancodeCount> pressed{};  // a non-repeat key-down since the last poll
    uint32_t latched_buttons = 0;                   // bit b: button b went down since the last poll
};

// The active gamepad as it is now.
struct PadReading {
    uint32_t buttons_down = 0;  // bit b: button b is down
    int32_t left_x = 0;         // -32768..32767
    int32_t left_y = 0;
};

void clear_key_tables(KeyTables& tables);
// A key event with its SDL scancode; scancodes outside 1..511 are ignored.
void note_key_event(KeyTables& tables, int32_t scancode, bool down, bool repeat, bool focused);
void note_pad_button(KeyTables& tables, int32_t button, bool focused);

// Stick travel beyond which a direction counts: deadzone percent of 32767.
int32_t stick_threshold(int32_t deadzone_percent);

// The mask of one console frame. `pad` is null without an active gamepad.
// With `held_only` latched presses are not counted.
KeyMask map_key_mask(const Settings& settings, const KeyTables& tables, bool focused, const PadReading* pad,
                     bool held_only);

}  // namespace pn
