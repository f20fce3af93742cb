/*
 * Feeds key masks to the keypad service one frame at a time and checks the words it keeps in guest
 * memory: held, pressed, released and repeating keys, the repeat countdown, the hold counter and
 * the D-pad step. Each update compares the new mask with the previous one, so the order of the
 * update_keys calls is what a test really describes. The later tests read those words back through
 * the query and publish functions and then provoke failing memory accesses.
 */
#include "services/keypad.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/game_variables.h"
#include "support/guest_builder.h"

namespace pn {
namespace {

constexpr KeyMask A = 1 << 0, B = 1 << 1, Right = 1 << 4, Left = 1 << 5, Up = 1 << 6, L = 1 << 9;

// One image for the whole suite: the D-pad tables hold distinct values.
const std::vector<uint8_t>& rom() {
    // Built on first use and kept until the program ends, so the pointer passed to reset_memory
    // stays valid. X entries count up from 0x10 and Y entries down from 0xF0, which lets a step
    // word reveal its index.
    static const std::vector<uint8_t> bytes = [] {
        test::RomBuilder r;
        for (uint8_t i = 0; i < 16; ++i) {
            r.put8(kDpadStepX + i, uint8_t(0x10 + i));
            r.put8(kDpadStepY + i, uint8_t(0xF0 - i));
        }
        return r.bytes();
    }();
    return bytes;
}

class KeypadTest : public ::testing::Test {
protected:
    void SetUp() override {
        core = test::make_core();
        core->reset_memory(rom().data(), rom().size());
        ASSERT_TRUE(reset_key_repeat(*core));
    }

    uint16_t word(uint32_t address) { return core->read16(address); }

    std::unique_ptr<MachineCore> core;
};

TEST_F(KeypadTest, ResetValues) {
    test::GuestWriter(*core).put16(kKeyRepeatCountdown, 7).put16(kKeyHoldCounter, 7).put16(kKeysPreviousHeld, 3).put8(
        kKeySpare, 1).put8(kKeySpare + 1, 1);
    ASSERT_TRUE(reset_key_repeat(*core));
    EXPECT_EQ(word(kKeyRepeatDelay), 90);
    EXPECT_EQ(word(kKeyRepeatRate), 4);
    EXPECT_EQ(word(kKeyRepeatCountdown), 0);
    EXPECT_EQ(word(kKeyHoldCounter), 0);
    EXPECT_EQ(word(kKeySpare), 0);
    EXPECT_EQ(word(kKeysPreviousHeld), 0);
}

// The frame of the press uses up one of the 90 ticks, so the first repeat comes at frame 89 and
// later ones 4 frames apart. The pressed word shows the key at frame 0 alone.
TEST_F(KeypadTest, HoldingAKeyRepeatsAfterTheDelayThenAtTheRate) {
    std::vector<int> repeat_frames, pressed_frames;
    for (int frame = 0; frame < 102; ++frame) {
        ASSERT_TRUE(update_keys(*core, A));
        if (word(kKeysRepeat) & A) repeat_frames.push_back(frame);
        if (word(kKeysPressed) & A) pressed_frames.push_back(frame);
        EXPECT_EQ(word(kKeysHeld), A);
    }
    EXPECT_EQ(repeat_frames, (std::vector<int>{0, 89, 93, 97, 101}));
    EXPECT_EQ(pressed_frames, std::vector<int>{0});
}

// The added key shows up as pressed and repeating at once, while the countdown just loses its
// usual tick. The hold counter returns to 0 because the set of held keys changed.
TEST_F(KeypadTest, KeyAddedWhileHoldingDoesNotRestartTheDelay) {
    for (int frame = 0; frame < 10; ++frame) update_keys(*core, A);
    const uint16_t countdown = word(kKeyRepeatCountdown);
    ASSERT_TRUE(update_keys(*core, A | B));
    EXPECT_EQ(word(kKeysPressed), B);
    EXPECT_EQ(word(kKeysRepeat), B);
    EXPECT_EQ(word(kKeyRepeatCountdown), uint16_t(countdown - 1));
    EXPECT_EQ(word(kKeyHoldCounter), 0);
}

// The same rule with other numbers: 30 - 1 = 29, then steps of 8.
TEST_F(KeypadTest, CustomRepeatTiming) {
    set_key_repeat(*core, 30, 8);
    std::vector<int> repeat_frames;
    for (int frame = 0; frame < 50; ++frame) {
        update_keys(*core, L);
        if (word(kKeysRepeat)) repeat_frames.push_back(frame);
    }
    EXPECT_EQ(repeat_frames, (std::vector<int>{0, 29, 37, 45}));
}

TEST_F(KeypadTest, CountdownRunsWhileNothingIsHeld) {
    // From reset the countdown wraps from 0 to 0xFFFF, and the repeat word is empty.
    ASSERT_TRUE(update_keys(*core, 0));
    EXPECT_EQ(word(kKeyRepeatCountdown), 0xFFFF);
    EXPECT_EQ(word(kKeysRepeat), 0);
    // A countdown of 1 reaches 0 in this frame and reloads with the rate, 4. The repeat word still
    // stays empty because it can only show held keys.
    test::GuestWriter(*core).put16(kKeyRepeatCountdown, 1);
    ASSERT_TRUE(update_keys(*core, 0));
    EXPECT_EQ(word(kKeysRepeat), 0);
    EXPECT_EQ(word(kKeyRepeatCountdown), 4);
}

// Right gives table index 1, so the word is 0xEF11: X step in the low byte, Y step in the high
// byte. Without a D-pad key the old step is kept.
TEST_F(KeypadTest, ReleaseShowsForOneFrameAndTheStepVectorStays) {
    update_keys(*core, Right | A);
    const uint16_t vector = word(kKeysDpadStep);
    EXPECT_EQ(vector, uint16_t((0xF0 - 1) << 8 | (0x10 + 1)));
    update_keys(*core, 0);
    EXPECT_EQ(word(kKeysReleased), Right | A);
    EXPECT_EQ(word(kKeysHeld), 0);
    EXPECT_EQ(word(kKeysDpadStep), vector);
    update_keys(*core, 0);
    EXPECT_EQ(word(kKeysReleased), 0);
}

// The index is the four D-pad bits shifted down by 4, so Up + Left gives 4 + 2 = 6 and B has no
// effect.
TEST_F(KeypadTest, StepVectorIndexedByTheDpadBits) {
    struct Case {
        KeyMask keys;
        uint8_t index;
    };
    for (Case c : {Case{Right, 1}, Case{Left, 2}, Case{Right | Left, 3}, Case{Up, 4}, Case{Up | Left | B, 6}}) {
        SCOPED_TRACE(c.keys);
        update_keys(*core, c.keys);
        EXPECT_EQ(word(kKeysDpadStep), uint16_t((0xF0 - c.index) << 8 | (0x10 + c.index)));
    }
}

TEST_F(KeypadTest, KeyInputAndHoldCounter) {
    update_keys(*core, A | L | 0xFC00);  // bits above L are not keys
    // The hardware key register is active low: a held key reads as 0. A and L (0x201) therefore
    // give 0x1FE in its ten bits.
    EXPECT_EQ(word(0x04000130), uint16_t(~(A | L) & 0x3FF));
    EXPECT_EQ(word(kKeysHeld), A | L);
    EXPECT_EQ(word(kKeyHoldCounter), 0);
    update_keys(*core, A | L);
    EXPECT_EQ(word(kKeyHoldCounter), 1);
    // The hold counter is a plain 16-bit count, so it wraps from 0xFFFF to 0.
    test::GuestWriter(*core).put16(kKeyHoldCounter, 0xFFFE);
    update_keys(*core, A | L);
    EXPECT_EQ(word(kKeyHoldCounter), 0xFFFF);
    update_keys(*core, A | L);
    EXPECT_EQ(word(kKeyHoldCounter), 0);
}

TEST_F(KeypadTest, QueryAndPublish) {
    update_keys(*core, A);
    update_keys(*core, A | B);
    EXPECT_EQ(query_keys(*core, 0xFFFF, kKeyHeld), A | B);
    EXPECT_EQ(query_keys(*core, A, kKeyHeld), A);
    EXPECT_EQ(query_keys(*core, 0xFFFF, kKeyNewlyPressed), B);
    EXPECT_EQ(query_keys(*core, 0xFFFF, kKeyRepeated), B);
    EXPECT_EQ(query_keys(*core, 0xFFFF, kKeyReleased), 0);
    EXPECT_EQ(query_keys(*core, 0xFFFF, 4), 0);

    // The ten key bits are stored above six flags in one halfword: 0x25 | 3 << 6 = 0xE5. The
    // unknown kind 4 publishes an empty set, which clears the key bits and keeps the flags.
    test::GuestWriter(*core).put16(kPublishedKeyMask, 0x3FF).put8(kFlagBits, 0x25);
    EXPECT_EQ(publish_keys(*core, kKeyHeld), A | B);
    EXPECT_EQ(read_halfword_variable(*core, 0), A | B);
    EXPECT_EQ(core->read16(kFlagBits), uint16_t(0x25 | (A | B) << 6));  // flags 0-5 kept
    EXPECT_EQ(publish_keys(*core, 4), 0);
    EXPECT_EQ(read_halfword_variable(*core, 0), 0);
    EXPECT_EQ(core->read16(kFlagBits), 0x25);

    test::GuestWriter(*core).put16(kPublishedKeyMask, B);
    EXPECT_EQ(publish_keys(*core, kKeyHeld), B);
}

TEST_F(KeypadTest, BadAccessFailsTheUpdate) {
    core->bad_access = 1;
    EXPECT_FALSE(update_keys(*core, A));
    // Without an image the D-pad tables are off the map.
    core = test::make_core();
    // A alone leaves the D-pad index at 0, so the tables are not read and the update succeeds
    // without an image. Right needs them and fails.
    EXPECT_TRUE(update_keys(*core, A));
    EXPECT_FALSE(update_keys(*core, Right));
}

}  // namespace
}  // namespace pn
