#include "app/input_mapping.h"

#include <gtest/gtest.h>

namespace pn {
namespace {

constexpr KeyMask kA = 1 << 0, kRight = 1 << 4, kLeft = 1 << 5, kUp = 1 << 6, kDown = 1 << 7, kL = 1 << 9;
constexpr int32_t kW = 26, kAkey = 4, kS = 22, kD = 7;

class Mapping : public ::testing::Test {
protected:
    void hold(int32_t scancode) { note_key_event(tables, scancode, true, false, true); }
    void release(int32_t scancode) { note_key_event(tables, scancode, false, false, true); }
    KeyMask poll(const PadReading* pad = nullptr) {
        KeyMask mask = map_key_mask(settings, tables, focused, pad, false);
        tables.pressed.fill(0);
        tables.latched_buttons = 0;
        return mask;
    }
    KeyMask held(const PadReading* pad = nullptr) const { return map_key_mask(settings, tables, focused, pad, true); }

    Settings settings = default_settings();
    KeyTables tables;
    bool focused = true;
};

TEST_F(Mapping, BoundKeysSetTheirBits) {
    hold(settings.key[0]);  // Z: A
    hold(settings.key[9]);  // Q: L
    EXPECT_EQ(poll(), kA | kL);
    // One key bound to two actions presses both.
    set_key_binding(settings, 1, settings.key[0]);
    EXPECT_EQ(poll(), kA | (1 << 1) | kL);
}

TEST_F(Mapping, OppositeDirectionsCancel) {
    hold(79);  // Right arrow
    hold(80);  // Left arrow
    EXPECT_EQ(poll(), 0);
    hold(82);  // Up
    EXPECT_EQ(poll(), kUp);
    hold(81);  // Down
    EXPECT_EQ(poll(), 0);
    release(80);
    release(82);
    EXPECT_EQ(poll(), kRight | kDown);
}

TEST_F(Mapping, AShortPressIsSeenByOnePollOnly) {
    hold(settings.key[0]);
    release(settings.key[0]);
    EXPECT_EQ(held(), 0) << "held-only ignores latched presses";
    EXPECT_EQ(poll(), kA);
    EXPECT_EQ(poll(), 0);
    // A repeat key-down latches nothing new.
    note_key_event(tables, settings.key[0], true, true, true);
    release(settings.key[0]);
    EXPECT_EQ(poll(), 0);
}

TEST_F(Mapping, NothingWithoutFocus) {
    hold(settings.key[0]);
    focused = false;
    EXPECT_EQ(poll(), 0);
    focused = true;
    EXPECT_EQ(poll(), kA) << "the key is still held";
    // Keys pressed while unfocused are not recorded.
    note_key_event(tables, settings.key[3], true, false, false);
    EXPECT_EQ(poll(), kA);
}

TEST_F(Mapping, WasdAlternative) {
    for (auto [key, bit] : {std::pair{kW, kUp}, {kAkey, kLeft}, {kS, kDown}, {kD, kRight}}) {
        clear_key_tables(tables);
        hold(key);
        EXPECT_EQ(poll(), bit) << key;
        settings.wasd = 0;
        EXPECT_EQ(poll(), 0) << key;
        settings.wasd = 1;
        // A tap between two polls counts once, and never as held.
        release(key);
        hold(key);
        release(key);
        EXPECT_EQ(held(), 0) << key;
        EXPECT_EQ(poll(), bit) << key;
    }
}

TEST_F(Mapping, ScancodesOutsideTheTableAreIgnored) {
    note_key_event(tables, 0, true, false, true);
    note_key_event(tables, 512, true, false, true);
    note_key_event(tables, -3, true, false, true);
    EXPECT_EQ(tables.held[0], 0);
    EXPECT_EQ(tables.pressed[0], 0);
    // A binding of 0 (a key without a scancode) never matches.
    settings.key[0] = 0;
    tables.held[0] = 1;
    tables.pressed[0] = 1;
    EXPECT_EQ(poll(), 0);
    EXPECT_EQ(held(), 0);
}

TEST_F(Mapping, GamepadButtonsHeldOrLatched) {
    PadReading pad;
    pad.buttons_down = 1u << settings.pad[0];
    EXPECT_EQ(poll(&pad), kA);
    EXPECT_EQ(held(&pad), kA);
    pad.buttons_down = 0;
    note_pad_button(tables, settings.pad[9], true);  // pressed and released between polls
    EXPECT_EQ(held(&pad), 0);
    EXPECT_EQ(poll(&pad), kL);
    EXPECT_EQ(poll(&pad), 0);
    // Latched buttons count only with an active gamepad.
    note_pad_button(tables, settings.pad[9], true);
    EXPECT_EQ(poll(nullptr), 0);
    // Buttons pressed while the window has no focus are not latched.
    note_pad_button(tables, settings.pad[9], false);
    EXPECT_EQ(poll(&pad), 0);
    // A binding outside 0..25 never matches.
    settings.pad[0] = 26;
    pad.buttons_down = ~0u;
    EXPECT_EQ(poll(&pad) & kA, 0);
}

TEST_F(Mapping, StickDeadzone) {
    EXPECT_EQ(stick_threshold(25), 8191);
    EXPECT_EQ(stick_threshold(5), 1638);
    EXPECT_EQ(stick_threshold(80), 26213);
    struct {
        int32_t x, y;
        KeyMask mask;
    } cases[] = {{8191, 0, 0}, {8192, 0, kRight}, {-8192, 0, kLeft}, {-8191, 0, 0}, {0, 8192, kDown},
                 {0, -8192, kUp}, {0, 8191, 0}, {0, -8191, 0}, {32767, -32768, kRight | kUp}};
    for (auto c : cases) {
        PadReading pad;
        pad.left_x = c.x;
        pad.left_y = c.y;
        EXPECT_EQ(poll(&pad), c.mask) << c.x << "," << c.y;
    }
}

}  // namespace
}  // namespace pn
