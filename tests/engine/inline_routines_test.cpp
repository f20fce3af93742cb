// The routines the two chain heads answer themselves, reached the way the
// interpreters reach them: through dispatch_script_routine,
// dispatch_actor_routine and opcode 28's built-in table.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/actors.h"
#include "engine/dispatch.h"
#include "engine/event_script.h"
#include "engine/game_variables.h"
#include "engine/inline_routines.h"
#include "engine/runners.h"
#include "engine/scene_loading.h"
#include "services/heap.h"
#include "services/keypad.h"
#include "services/sound_driver.h"
#include "support/actor_fixture.h"
#include "support/guest_builder.h"
#include "support/scene_writer.h"
#include "support/script_writer.h"
#include "machine/frame.h"

namespace pn {
namespace {

using test::GuestWriter;

constexpr uint32_t kArgs = 0x02010000;
constexpr uint32_t kTarget = 0x02010100;
// Bits follow the order of the GBA key register, but here a set bit means a held key, where the
// register clears it.
constexpr uint16_t kA = 1, kB = 2, kRight = 0x10, kLeft = 0x20, kUp = 0x40;

// Boots a core from the ROM builder and gives it an actor table. A test that adds ROM data calls
// boot afterwards, which replaces the core, so guest memory has to be set up after that call.
class InlineRoutines : public ::testing::Test {
protected:
    void SetUp() override { boot(); }
    void boot() {
        core_ = test::make_hardware_core(rom.bytes());
        // The table has 12 actors, and the index checks rely on that. Tests that touch higher
        // actors install a larger table after booting.
        test::install_actor_table(core(), 12, 8, 11);
    }
    MachineCore& core() { return *core_; }
    GuestWriter guest() { return GuestWriter(core()); }

    // Writes the argument bytes to kArgs, where a script's operands would be, and hands the
    // address to the dispatcher. count comes back as the number of argument bytes the routine
    // took.
    DispatchResult script(uint32_t routine, std::vector<uint8_t> args, int32_t& count) {
        guest().put_bytes(kArgs, args);
        return dispatch_script_routine(core(), routine, kArgs, count);
    }
    DispatchResult script(uint32_t routine, std::vector<uint8_t> args = {}) {
        int32_t count = 0;
        return script(routine, std::move(args), count);
    }
    // Keys as update_keys makes them from a frame with nothing held before.
    void press(uint16_t keys) {
        // The empty frame releases the keys first. Without it, two rows in a row with the same key
        // would show it as held the second time, not as newly pressed.
        update_keys(core(), 0);
        update_keys(core(), keys);
    }
    uint32_t actor(uint32_t i) { return test::actor_at(core(), i); }

    test::RomBuilder rom;
    std::unique_ptr<MachineCore> core_;
};

// Low byte first, the order in which the guest stores words.
std::vector<uint8_t> word_bytes(uint32_t w) {
    return {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)};
}

// The target follows the operand without padding, so after a one-byte operand the word begins at
// an odd address.
std::vector<uint8_t> operand_then_target(std::vector<uint8_t> operand, uint32_t target) {
    for (uint8_t b : word_bytes(target)) operand.push_back(b);
    return operand;
}

// ---------------------------------------------------------------- argument bytes

TEST_F(InlineRoutines, EachRoutineReportsItsArgumentBytesWithBitZeroIgnored) {
    // A script has to step over count bytes to find its next opcode. A byte operand and a
    // four-byte target make 5, a halfword operand makes 6, and a routine without arguments must
    // report 0.
    struct Row {
        uint32_t routine;
        std::vector<uint8_t> args;
        int32_t count;
    } rows[] = {
        {0x08011AAC, {2}, 1},
        {0x08011EA4, {}, 0},
        {0x08011EF4, {}, 0},
        {0x0801C2D4, operand_then_target({1}, kTarget), 5},
        {0x0801C344, operand_then_target({1}, kTarget), 5},
        {0x0801C3B4, operand_then_target({1, 0}, kTarget), 6},
        {0x0801C410, operand_then_target({1, 0}, kTarget), 6},
        {0x0801C474, {255, 255}, 2},
        {0x0801C4F8, {3}, 1},
        {0x0801C864, {3, 0}, 2},
        {0x0801C888, {3, 0}, 2},
        {0x0801C8AC, {3, 0}, 2},
        {0x0801C8D0, {3, 0}, 2},
        {0x0801C9B4, {50, 4}, 2},
        {0x0801D708, {0}, 1},
        {0x080C0128, {1}, 1},
        {0x080C0324, {}, 0},
        {0x080C0E3C, {0}, 1},
        {0x080CB150, {}, 0},
    };
    // Pointers to Thumb code carry bit 0 set, so a script may name a routine by either address and
    // both have to reach it.
    for (const Row& row : rows)
        for (uint32_t x : {row.routine, row.routine + 1}) {
            // No row expects 99, so a routine that left count alone would be noticed, also where 0
            // is expected.
            int32_t count = 99;
            EXPECT_EQ(script(x, row.args, count), kDone) << std::hex << x;
            EXPECT_EQ(count, row.count) << std::hex << x;
        }
}

TEST_F(InlineRoutines, AddressesTheHeadDoesNotHoldAreNotMine) {
    int32_t count = 5;
    // The head is asked directly first and then through the dispatcher, where the whole chain has
    // to turn the address down.
    EXPECT_EQ(run_inline_script_routine(core(), 0x08123456, kArgs, count), kNotMine);
    EXPECT_EQ(script(0x08123456), kNotMine);
    // An actor-form routine of the head is not a script-form one.
    EXPECT_EQ(script(0x0801E348), kNotMine);
}

// ---------------------------------------------------------------- variables

TEST_F(InlineRoutines, AddAndSubtractSetTheZeroAndCarryFlags) {
    // Carry tells of a wrap for the additions: 250 + 10 leaves 4 in a byte. After a byte
    // subtraction it is set when the result is above the operand, so 10 - 3 = 7 sets it without a
    // wrap, and 3 - 3 = 0 does not.
    struct Row {
        uint32_t routine;
        bool halfword;
        uint16_t start, operand, result;
        bool zero, carry;
    } rows[] = {
        {0x0801C410, true, 3, 5, 65534, false, true},   // halfword subtract borrows
        {0x0801C410, true, 5, 5, 0, true, false},
        {0x0801C3B4, true, 65535, 1, 0, true, true},    // halfword add wraps
        {0x0801C3B4, true, 10, 5, 15, false, false},
        {0x0801C344, false, 10, 3, 7, false, true},     // byte subtract: 7 > 3
        {0x0801C344, false, 3, 3, 0, true, false},
        {0x0801C2D4, false, 250, 10, 4, false, true},   // byte add wraps
        {0x0801C2D4, false, 1, 2, 3, false, false},
    };
    for (const Row& row : rows) {
        // Flags 17 and 18 are bits 1 and 2 of flag byte 2, so clearing that byte keeps the flags
        // of one row out of the next. The halfword write also puts 0 above a byte target.
        guest().put16(kTarget, row.start).put8(kFlagBits + 2, 0);
        std::vector<uint8_t> operand = row.halfword ? std::vector<uint8_t>{uint8_t(row.operand), uint8_t(row.operand >> 8)}
                                                    : std::vector<uint8_t>{uint8_t(row.operand)};
        ASSERT_EQ(script(row.routine, operand_then_target(operand, kTarget)), kDone);
        const uint16_t now = row.halfword ? core().read16(kTarget) : core().read8(kTarget);
        EXPECT_EQ(now, row.result) << std::hex << row.routine << " " << row.start;
        EXPECT_EQ(read_flag(core(), 17), row.zero) << std::hex << row.routine << " " << row.start;
        EXPECT_EQ(read_flag(core(), 18), row.carry) << std::hex << row.routine << " " << row.start;
    }
    // The byte forms leave their mark in the scratch word; the target's next byte stays.
    EXPECT_EQ(core().read32(0x03001134), 5u);
}

TEST_F(InlineRoutines, AddToATargetOffTheMapFails) {
    // The routine is known but its target is not mapped, so the answer is kFailed and not
    // kNotMine.
    EXPECT_EQ(script(0x0801C2D4, operand_then_target({1}, 0x01000000)), kFailed);
}

// ---------------------------------------------------------------- keys

TEST_F(InlineRoutines, KeyRankCountsMaskKeysAboveTheHighestPressed) {
    // Ranks count the mask's keys from the highest bit down to the highest pressed one. With a
    // mask of A and B, B ranks 1 and A ranks 2; both together rank 1, because B is found first. No
    // key, or one outside the mask such as Right, ranks 0.
    struct Row {
        uint32_t routine;
        uint16_t pressed;
        uint16_t rank;
    } rows[] = {
        {0x0801C864, kA, 2}, {0x0801C864, kB, 1}, {0x0801C864, 0, 0}, {0x0801C864, kA | kB, 1},
        {0x0801C888, kA, 2}, {0x0801C8AC, kB, 1}, {0x0801C8D0, kA, 2}, {0x0801C8D0, kRight, 0},
    };
    for (const Row& row : rows) {
        press(row.pressed);
        // 77 is not a possible rank here, so a rank of 0 must really have been written.
        write_result_word(core(), 77);
        int32_t count = 0;
        ASSERT_EQ(script(row.routine, {kA | kB, 0}, count), kDone);
        EXPECT_EQ(count, 2);
        EXPECT_EQ(read_result_word(core()), row.rank) << std::hex << row.routine << " " << row.pressed;
    }
}

TEST_F(InlineRoutines, BuiltInKeyFilterRunsAtTheOddAddressAndMasksTenBits) {
    // The upper six bits are set on purpose: the raw halfword is kept in the scratch area, while
    // the published mask keeps ten bits, 0xFC03 & 0x3FF = 0x003.
    guest().put16(kArgs, 0xFC03);
    int32_t count = 0;
    ASSERT_EQ(call_script_routine(core(), core().event_runner, 0x0801C709, kArgs, count), kDone);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(core().read16(0x03001138), 0xFC03);
    EXPECT_EQ(core().read16(kPublishedKeyMask), 0x003);
    // The held keys go out through the new mask.
    press(kA | kB | kUp);
    ASSERT_EQ(call_script_routine(core(), core().event_runner, 0x0801C72C, kArgs, count), kDone);
    EXPECT_EQ(count, 0);
    // Up was held too, but the mask 0x003 lets A and B through and nothing else.
    EXPECT_EQ(read_halfword_variable(core(), 0), kA | kB);
    EXPECT_EQ(builtin_script_routines().size(), 3u);
}

TEST(InlineBuiltIns, OpcodeTwentyEightSkipsTheKeyFilterArgument) {
    test::RomBuilder rom;
    test::ScriptWriter script(0x08000200);
    // The mask is stored as the bytes 05 and 02. If opcode 28 did not step over them, 05 would be
    // fetched as the next opcode.
    script.op(28).u32(0x0801C709).u16(0x0205).op(1);
    script.write_to(rom);
    auto core = test::make_hardware_core(rom.bytes());
    init_script_runner(core->event_runner, *core, nullptr, 0);
    test::start_event_script(*core, 0x08000200);
    run_frame(*core, 0);
    EXPECT_EQ(core->event_runner.error, 0u);
    EXPECT_EQ(core->read16(kPublishedKeyMask), 0x205);
    EXPECT_EQ(core->read32(kScriptPc), 0x08000200u + 1 + 4 + 2 + 1);  // the yield after it ran
}

TEST_F(InlineRoutines, ThreeWayCursorMovesWrapsChoosesAndBacksOut) {
    // Lets all ten keys through; the routine is reached here with no key filter run before it.
    guest().put16(kPublishedKeyMask, 0x3FF);
    // Positions are 0 to 2 and wrap at both ends. A move gives result 1, and A keeps the position
    // and gives position + 2, so 0 gives 2 and 2 gives 4. B sets the position to 3 with result 5,
    // and no key gives 0 and changes nothing.
    struct Row {
        uint8_t at;
        uint16_t keys;
        uint8_t now;
        uint16_t result;
    } rows[] = {
        {0, kLeft, 2, 1}, {2, kLeft, 1, 1}, {1, kRight, 2, 1}, {2, kRight, 0, 1},
        {0, kA, 0, 2},    {2, kA, 2, 4},    {1, kB, 3, 5},     {1, 0, 1, 0},
    };
    for (const Row& row : rows) {
        press(row.keys);
        write_byte_variable(core(), 417, row.at);
        ASSERT_EQ(script(0x080C0334), kDone);
        EXPECT_EQ(read_byte_variable(core(), 417), row.now) << int(row.at) << " " << row.keys;
        EXPECT_EQ(read_result_word(core()), row.result) << int(row.at) << " " << row.keys;
    }
}

// ---------------------------------------------------------------- actors and roles

TEST_F(InlineRoutines, ActorIndicesAreCheckedWhereTheRoutinesCheckThem) {
    core().write8(actor(3) + actor::kActive, 0x23);
    ASSERT_EQ(script(0x0801C4F8, {3}), kDone);
    // The low four bits of the active byte are the facing, so 0x23 gives 3.
    EXPECT_EQ(read_byte_variable(core(), 0), 3);
    EXPECT_EQ(script(0x0801C4F8, {12}), kFailed);   // 12 actors: index 12 is outside
    EXPECT_EQ(script(0x0801C974, {0, 5}), kDone);   // 11 actors needed
    // The count is read from guest memory at the time of the call, so lowering it is enough to
    // make the same call fail.
    core().write8(kActorCount, 10);
    EXPECT_EQ(script(0x0801C974, {0, 5}), kFailed);
    EXPECT_EQ(script(0x08011E7C), kDone);           // 10 are enough for this one
    core().write8(kActorCount, 9);
    EXPECT_EQ(script(0x08011E7C), kFailed);
    // Without a table even index 0 has to fail.
    core().write32(kActorTable, 0);
    EXPECT_EQ(script(0x0801C4F8, {0}), kFailed);
}

TEST_F(InlineRoutines, RoleBytesAndFacingsOfThePair) {
    // 4 becomes the player's index. The 255 is not stored as an index: the partner byte reads 0
    // afterwards.
    ASSERT_EQ(script(0x0801C474, {4, 255}), kDone);
    EXPECT_EQ(core().read8(kPlayerIndex), 4);
    EXPECT_EQ(core().read8(kPartnerIndex), 0);
    // The same number as the argument bytes this routine reports.
    EXPECT_EQ(core().read32(0x03001134), 2u);
    core().write8(kPartnerIndex, 5);
    core().write8(actor(4) + actor::kActive, 0x13);
    core().write8(actor(5) + actor::kActive, 0x44);
    // Facings again come from the low four bits: 0x13 gives 3 for the player and 0x44 gives 4 for
    // the partner.
    ASSERT_EQ(script(0x0801C4A4), kDone);
    EXPECT_EQ(read_byte_variable(core(), 0), 3);
    EXPECT_EQ(read_byte_variable(core(), 1), 4);
}

TEST_F(InlineRoutines, ComparingYWordsOfTwoActors) {
    write_byte_variable(core(), 50, 2);
    struct Row {
        uint32_t ya, yo;
        uint8_t expected;
    } rows[] = {{0x100000, 0x100000, 0}, {0x200000, 0x100000, 1}, {0x100000, 0x200000, 2}};
    for (const Row& row : rows) {
        core().write32(actor(1) + actor::kY, row.ya);
        core().write32(actor(2) + actor::kY, row.yo);
        // Variable 50 names the second actor on entry and receives the answer on return, so it has
        // to be set again for each row.
        write_byte_variable(core(), 50, 2);
        int32_t count = 0;
        // The first argument is an actor index, the second the number of a byte variable. Equal y
        // words give 0, a larger y of the first actor gives 1 and a smaller one 2.
        ASSERT_EQ(script(0x08011EA8, {1, 50}, count), kDone);
        EXPECT_EQ(count, 2);
        EXPECT_EQ(read_byte_variable(core(), 50), row.expected);
    }
}

TEST_F(InlineRoutines, ScreenHalfOfThePlayerAndTheComparedActor) {
    core().write8(kPlayerIndex, 1);
    // Answer 2 stands for the upper half and 1 for the lower, since screen y grows downwards. By y
    // alone the border lies between 71 and 72. With a partner the two y values are added: 70 + 72
    // = 142 still counts as upper and 70 + 73 = 143 as lower.
    struct Row {
        uint8_t b, partner;
        int16_t player_y, partner_y, b_y;
        uint8_t expected;
    } rows[] = {
        {9, 0, 71, 0, 0, 2},     // b 8 or more, y outside 64-70: by y alone
        {9, 0, 72, 0, 0, 1},
        {9, 0, 66, 0, 100, 1},   // y 64-70: b's screen y decides
        {3, 2, 70, 72, 0, 2},    // with a partner: the sum against 142
        {3, 2, 70, 73, 0, 1},
        {3, 0, 80, 0, 0, 1},     // no partner: y alone
    };
    for (const Row& row : rows) {
        write_byte_variable(core(), 18, row.b);
        core().write8(kPartnerIndex, row.partner);
        core().write16(actor(1) + actor::kScreenY, uint16_t(row.player_y));
        core().write16(actor(2) + actor::kScreenY, uint16_t(row.partner_y));
        // Actor b's own screen y counts in the third row alone, where the player's 66 lies in the
        // undecided band and b's 100 settles it.
        core().write16(actor(row.b) + actor::kScreenY, uint16_t(row.b_y));
        ASSERT_EQ(script(0x0801CDA4), kDone);
        EXPECT_EQ(read_byte_variable(core(), 96), row.expected) << int(row.b) << " " << row.player_y;
    }
    // Mode 1 by the compared actor's own screen y.
    write_byte_variable(core(), 18, 9);
    core().write16(actor(9) + actor::kScreenY, 60);
    ASSERT_EQ(script(0x0801CE28), kDone);
    EXPECT_EQ(read_result_word(core()), 2);
    // Index 40 lies outside the table of 12, so the routine fails instead of reading a screen y
    // from beyond it.
    write_byte_variable(core(), 18, 40);
    EXPECT_EQ(script(0x0801CE28), kFailed);
}

TEST_F(InlineRoutines, EffectChannelsStopExceptTheKeptOne) {
    const uint32_t area = 0x02020000;
    guest().put32(kEffectChannels, area).put8(kEffectChannelCount, 3);
    // A channel record takes 44 bytes, and its first byte is nonzero while the channel runs.
    for (uint32_t i = 0; i < 3; ++i) core().write8(area + 44 * i, 1);
    core().write8(area + 44 * 3, 7);  // past the count
    // The argument is the channel to keep. Channels 0 and 2 are stopped; channel 3 is beyond the
    // count of 3 and must stay untouched.
    ASSERT_EQ(script(0x0801D708, {1}), kDone);
    EXPECT_EQ(core().read8(area), 0);
    EXPECT_EQ(core().read8(area + 44), 1);
    EXPECT_EQ(core().read8(area + 88), 0);
    EXPECT_EQ(core().read8(area + 132), 7);
}

TEST_F(InlineRoutines, SceneObjectResetClearsAtMostSixteenEffectChannels) {
    const uint32_t area = 0x02020000;
    // Filling 800 bytes covers more than 16 records of 44 bytes, so the first byte left alone can
    // be found exactly.
    for (uint32_t i = 0; i < 800; ++i) core().write8(area + i, 0xAA);
    guest().put32(kEffectChannels, area).put8(kEffectChannelCount, 20).put8(kBackgroundChannelCount, 0);
    core().write8(actor(2) + actor::kActive, 5);
    int32_t count = 9;
    ASSERT_EQ(call_script_routine(core(), core().event_runner, 0x0801D398, kArgs, count), kDone);
    EXPECT_EQ(count, 0);
    // The count says 20, but clearing stops after 16 records: 16 * 44 = 704, so byte 703 is
    // cleared and byte 704 is not.
    EXPECT_EQ(core().read8(area + 703), 0);
    EXPECT_EQ(core().read8(area + 704), 0xAA);
    EXPECT_EQ(core().read8(actor(2) + actor::kActive), 0);
    guest().put8(kEffectChannelCount, 2);
    for (uint32_t i = 0; i < 800; ++i) core().write8(area + i, 0xAA);
    call_script_routine(core(), core().event_runner, 0x0801D398, kArgs, count);
    // Below the limit the count itself decides: 2 * 44 = 88 bytes.
    EXPECT_EQ(core().read8(area + 87), 0);
    EXPECT_EQ(core().read8(area + 88), 0xAA);
}

// ---------------------------------------------------------------- title, map, line-up

TEST_F(InlineRoutines, SavedLookIsDrawnAmongTheFilledOnes) {
    guest().put32(0x03000000, 15042).put32(0x03000004, 19955).put32(0x03000008, 1);
    // Set to 9 so that the 0 expected with nothing filled has to be written by the routine.
    write_byte_variable(core(), 96, 9);
    ASSERT_EQ(script(0x080C005C), kDone);
    EXPECT_EQ(read_byte_variable(core(), 96), 0);  // none filled
    // Slots are 16 bytes apart and a nonzero first byte marks a filled one. With slot 4 as the
    // single candidate, the draw has one possible outcome: its index goes to variable 103 and its
    // byte to variable 96.
    core().write8(0x03003730 + 16 * 4, 33);
    ASSERT_EQ(script(0x080C005C), kDone);
    EXPECT_EQ(read_byte_variable(core(), 103), 4);
    EXPECT_EQ(read_byte_variable(core(), 96), 33);
}

TEST_F(InlineRoutines, UnknownMapLocationDrawsNothing) {
    write_byte_variable(core(), 108, 3);
    core().write8(actor(20) + actor::kActive, 0);
    ASSERT_EQ(script(0x080C1458), kDone);  // no location flag set
    // The routine succeeds and notes the current location from variable 108 even though it has
    // nothing to draw.
    EXPECT_EQ(core().read8(0x03001164), 3);
    EXPECT_EQ(core().read8(0x03001165), 0);
}

TEST_F(InlineRoutines, MapIconsShowWhatIsKnownCompleteAndMarked) {
    // A location's entry is four bytes, x and then height as halfwords.
    rom.put16(0x086E7098 + 4 * 2, 60).put16(0x086E7098 + 4 * 2 + 2, 70);
    rom.put16(0x086E7098 + 4 * 7, 90).put16(0x086E7098 + 4 * 7 + 2, 20);
    // Bit n - 1 of the kind's mask stands for location n, so 0x40, bit 6, leaves location 7.
    rom.put8(0x086E7197 + 1, 0x40);  // map kind 1 shows location 7 only
    boot();
    write_byte_variable(core(), 108, 1);  // the current location is not drawn here
    // Flag 63 + n says that location n is known.
    write_flag(core(), 63 + 2, true);
    write_flag(core(), 63 + 7, true);
    write_flag(core(), 156, true);
    write_flag(core(), 134, true);
    write_byte_variable(core(), 229, 2);
    // The icons reach up to actor 26, so the 12 actors from boot are not enough.
    test::install_actor_table(core(), 27, 8, 26);
    // Locations 1-7 with the current one unknown: no picture is needed.
    write_flag(core(), 63 + 1, false);
    ASSERT_EQ(script(0x080C1458), kDone);
    // Location n has its icon in actor 17 + n: location 2 in actor 19, location 7 in actor 24 and
    // location 1 in actor 18.
    EXPECT_EQ(core().read32(actor(19) + actor::kScriptBase), 0x088F6FBCu);  // known, incomplete
    EXPECT_EQ(core().read32(actor(19) + actor::kX), whole_position(60));
    EXPECT_EQ(core().read32(actor(19) + actor::kHeight), whole_position(70));
    EXPECT_EQ(core().read32(actor(24) + actor::kScriptBase), 0x088F6FD6u);  // complete
    EXPECT_EQ(core().read32(actor(26) + actor::kScriptBase), 0x088F6FE8u);  // marked
    EXPECT_EQ(core().read8(actor(26) + actor::kFlags) & 0x0C, 0x04);
    EXPECT_EQ(core().read8(actor(18) + actor::kActive), 0);  // location 1 unknown
    // A map kind hides what its mask leaves out.
    test::install_actor_table(core(), 27, 8, 26);
    // Variable 22 holds the map kind. Kind 1 brings in the mask set above, so location 2
    // disappears although its known flag is still set.
    write_byte_variable(core(), 22, 1);
    ASSERT_EQ(script(0x080C1458), kDone);
    EXPECT_EQ(core().read8(actor(19) + actor::kActive), 0);
    EXPECT_EQ(core().read32(actor(24) + actor::kScriptBase), 0x088F6FD6u);
}

TEST_F(InlineRoutines, NewLocationIsRevealedOnceAndBecomesKnown) {
    rom.put16(0x086E7098 + 4 * 2, 60).put16(0x086E7098 + 4 * 2 + 2, 70);
    boot();
    test::install_actor_table(core(), 27, 8, 26);
    // Two reveals are pending, to show that one call handles the first and leaves the second.
    write_flag(core(), 386, true);
    write_flag(core(), 387, true);
    ASSERT_EQ(script(0x080C1AC4), kDone);
    // Flag 386 leads to actor 20 and known flag 66, with the position taken from table entry 2.
    // The pending flag is cleared, otherwise the next call would reveal the same location again.
    EXPECT_EQ(core().read32(actor(20) + actor::kScriptBase), 0x088F6FC4u);
    EXPECT_EQ(core().read32(actor(20) + actor::kX), whole_position(60));
    EXPECT_FALSE(read_flag(core(), 386));
    EXPECT_TRUE(read_flag(core(), 66));
    EXPECT_TRUE(read_flag(core(), 387));  // the next one waits for the next call
    EXPECT_EQ(core().read8(actor(21) + actor::kActive), 0);
}

TEST_F(InlineRoutines, TitleSetUpStartsTheRowsOfItsSet) {
    constexpr uint32_t kList = 0x08480000, kArea = 0x02021000;
    rom.put32(0x086E664C + 4 * 3, kList).put8(0x086E6718 + 6 * 3 + 0, 5);
    // Each list entry gets a distinct address, so the address found in a channel tells which entry
    // was used.
    for (uint32_t i = 0; i < 16; ++i) rom.put32(kList + 4 * i, 0x08490000 + i);
    boot();
    guest().put32(kBackgroundChannels, kArea).put8(kBackgroundChannelCount, 9);
    ASSERT_EQ(script(0x080BFE10), kDone);
    EXPECT_EQ(read_byte_variable(core(), 27), 1);
    EXPECT_EQ(read_byte_variable(core(), 25), 3);
    // Background channel records take 80 bytes and keep their script address at offset 20. Row r
    // uses record r - 1.
    EXPECT_EQ(core().read32(kArea + 20), 0x08490001u);           // row 1 of the set
    EXPECT_EQ(core().read8(kArea + 56), 2);
    EXPECT_EQ(core().read32(kArea + 80 * 1 + 20), 0u);           // rows 2-4 are not in set 1
    // The highlighted picture of a row comes five entries after its plain one: 5 + 5 = 10, or
    // 0x0A.
    EXPECT_EQ(core().read32(kArea + 80 * 4 + 20), 0x0849000Au);  // row 5, highlighted
}

// ---------------------------------------------------------------- title and option screens

// Rows and pictures are background scripts; the cursor moves play the cursor song.
class InlineScreens : public InlineRoutines {
protected:
    static constexpr uint32_t kArea = 0x02021000, kSoundArea = 0x03006000;
    // Replaces the base SetUp, because the ROM tables have to be filled before boot. Tests call it
    // again for each case to start from a new core.
    void SetUp() override {
        // A cursor move plays song 302, so its table entry and a player must exist for a move to
        // succeed.
        rom.put32(kRomSongTable + 8 * 302, 0x02012000).put32(kRomPlayerTable, 0x03004E90);
        // Every word holds its own index in the low digits, so an expected script address can be
        // worked out from the entry number. Thirty words from 0x086E669C end at 0x086E6713, just
        // below the byte table at 0x086E6718.
        for (uint32_t k = 0; k < 30; ++k) {
            rom.put32(0x086E6730 + 4 * k, 0x08600000 + k);  // option rows, values, choices and pictures
            rom.put32(0x086E669C + 4 * k, 0x08610000 + k);  // title cursor and pictures
        }
        for (uint32_t kind = 0; kind < 4; ++kind) rom.put32(0x086E664C + 4 * kind, 0x08620000);
        for (uint32_t k = 0; k < 16; ++k) rom.put32(0x08620000 + 4 * k, 0x08630000 + k);
        boot();
        test::install_actor_table(core(), 32, 8, 31);  // the cursor is actor 27
        guest().put32(kBackgroundChannels, kArea).put8(kBackgroundChannelCount, 9);
        // The sound area has to begin with the idle mark; with 0 there the title cursor move
        // fails.
        guest().put32(kSoundAreaPointer, kSoundArea).put32(kSoundArea, kSoundIdentIdle);
    }
    uint32_t channel_script(uint32_t i) { return core().read32(kArea + 80 * i + 20); }
    uint8_t var(uint32_t n) { return read_byte_variable(core(), n); }
};

TEST_F(InlineScreens, TitleRowMovesStayWithinTheRowsOfTheSet) {
    constexpr uint16_t kDown = 0x80;
    // Moves stop at the ends and skip rows outside the set. In set 1, Up from 5 goes straight to 3
    // and Down from 3 back to 5. Set 0 runs from 1 to 5, and sets 3 and 5 have row 3 at the top.
    // From row 4, which set 1 lacks, Up does nothing.
    struct Case {
        uint8_t set, row;
        uint16_t key;
        uint8_t next;
    } cases[] = {
        {1, 5, kUp, 3},   {1, 3, kDown, 5}, {1, 3, kUp, 3},   {1, 5, kDown, 5},  // set 1: rows 3 and 5
        {1, 4, kUp, 4},
        {0, 2, kUp, 1},   {0, 1, kUp, 1},   {0, 4, kDown, 5}, {0, 5, kDown, 5},
        {3, 4, kUp, 3},   {3, 3, kUp, 3},   {5, 3, kUp, 3},   {5, 4, kDown, 5},
        {0, 3, kA, 3},
    };
    for (const Case& c : cases) {
        // With a new core the cursor actor's script is 0, which is how a case without a move is
        // recognised.
        SetUp();
        write_byte_variable(core(), 27, c.set);
        write_byte_variable(core(), 25, c.row);
        press(c.key);
        ASSERT_EQ(script(0x080BFD34), kDone) << int(c.set) << " " << int(c.row) << " " << c.key;
        EXPECT_EQ(var(25), c.next) << int(c.set) << " " << int(c.row);
        // A move draws the rows again with the cursor on the new row.
        EXPECT_EQ(core().read32(actor(27) + actor::kScriptBase), c.next == c.row ? 0u : 0x08610000u + c.next);
    }
    // Without the sound driver a move fails and the row stays.
    SetUp();
    guest().put32(kSoundArea, 0);
    write_byte_variable(core(), 25, 2);
    press(kUp);
    EXPECT_EQ(script(0x080BFD34), kFailed);
    // The row is stored after the song request has gone through, so a failed move leaves the old
    // row in place.
    EXPECT_EQ(var(25), 2);
}

TEST_F(InlineScreens, OptionRowMovesAndRedrawsTheRowsValuesAndCursor) {
    constexpr uint16_t kDown = 0x80;
    // Rows run from 0 to 4 and do not wrap: Up on 0 and Down on 4 change nothing, and A does not
    // move the cursor.
    struct Case {
        uint8_t row;
        uint16_t key;
        uint8_t next;
    } cases[] = {{0, kUp, 0}, {2, kUp, 1}, {3, kDown, 4}, {4, kDown, 4}, {2, kA, 2}};
    for (const Case& c : cases) {
        SetUp();
        write_byte_variable(core(), 30, c.row);
        press(c.key);
        ASSERT_EQ(script(0x080C0260), kDone) << int(c.row) << " " << c.key;
        EXPECT_EQ(var(30), c.next) << int(c.row);
        if (c.next == c.row) {
            // Without a move nothing is redrawn, so the first channel still has no script.
            EXPECT_EQ(channel_script(0), 0u);
            continue;
        }
        // Channels 0 to 4 show the rows, and the selected one takes the picture five entries
        // later. After Up from row 2, channel 1 shows entry 6 and the others show entries 0, 2, 3
        // and 4.
        for (uint32_t i = 0; i < 5; ++i)
            EXPECT_EQ(channel_script(i), 0x08600000u + i + (i == c.next ? 5 : 0)) << int(c.row) << " " << i;
        EXPECT_EQ(channel_script(5), 0x08600000u + 15 + c.next);       // 0x86E676C + 4 row
        EXPECT_EQ(channel_script(6), 0x08600000u + 20 + 5 + c.next);   // 0x86E6780 + 4 row + 20: option byte 0
        EXPECT_EQ(core().read32(actor(27) + actor::kScriptBase), 0x088F58FEu);
        // Rows are 16 apart from 56 down, so row 4 puts the cursor at 120.
        EXPECT_EQ(core().read32(actor(27) + actor::kHeight), whole_position(16 * c.next + 56));
    }
}

TEST_F(InlineScreens, TitlePictureResultAndLanguageCopies) {
    write_byte_variable(core(), 29, 2);
    guest().put8(0x0200460B, 1);
    ASSERT_EQ(script(0x080C00F0), kDone);
    // Each language has five pictures in a row: picture 2 in language 1 is entry 6 + 2 + 5 = 13.
    EXPECT_EQ(channel_script(8), 0x08610000u + 6 + 2 + 5 * 1);  // 0x86E66B4 + 4 picture + 20 language
    guest().put8(0x0200460B, 7);
    write_byte_variable(core(), 29, 3);
    ASSERT_EQ(script(0x080C00F0), kDone);
    EXPECT_EQ(channel_script(8), 0x08610000u + 6 + 3);  // a language above 4 shows language 0
    write_byte_variable(core(), 29, 5);
    // Pictures run from 0 to 4. A 5 fails, unlike a language out of range, which falls back to 0.
    EXPECT_EQ(script(0x080C00F0), kFailed);

    rom.put8(0x086E6718 + 6 * 2 + 4, 9);
    boot();
    write_byte_variable(core(), 27, 5);
    write_byte_variable(core(), 25, 4);
    ASSERT_EQ(script(0x080C0168), kDone);
    // The result comes from a table of six-byte records: here set 5 uses record 2, and row 4 picks
    // the byte at offset 4.
    EXPECT_EQ(read_result_word(core()), 9);

    guest().put8(0x0200460B, 3).put8(0x0200460C, 1);
    ASSERT_EQ(script(0x080C02E4), kDone);
    // Both bytes are cleared between saving and restoring, so the values checked below must come
    // from the saved copy.
    guest().put8(0x0200460B, 0).put8(0x0200460C, 0);
    ASSERT_EQ(script(0x080C0304), kDone);
    EXPECT_EQ(core().read8(0x0200460B), 3);
    EXPECT_EQ(core().read8(0x0200460C), 1);
}

TEST_F(InlineScreens, MapCursorFollowsTheNeighbourTableToKnownLocations) {
    constexpr uint16_t kDown = 0x80;
    // Three neighbour tables with different answers, so the place the cursor reaches shows which
    // table was used.
    constexpr uint32_t kByTwoKnown = 0x02015000, kByOneKnown = 0x02015100, kByKind = 0x02015200;
    struct Case {
        uint8_t kind;
        uint16_t keys;
        uint8_t next;
    } cases[] = {
        {0, kRight, 2},          // by two known locations: right of 1 is 2
        {0, kLeft, 1},           // 3 is not known
        {0, kUp, 1},             // no neighbour
        {0, kRight | kLeft, 2},  // Right comes first
        {1, kDown, 2},           // the kind's own table
        {1, kRight, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        // For map kind 0 the table is chosen by how many locations are known, here two. For
        // another kind it is taken from a second list, indexed by the kind.
        guest().put32(0x02001928 + 4 * 1, kByOneKnown).put32(0x02001928 + 4 * 2, kByTwoKnown);
        guest().put32(0x02001944 + 4 * 1, kByKind);
        // Location n has four bytes at 4 * n, in the order right, left, up, down, and 0 means no
        // neighbour. Location 1 therefore leads right to 2 and left to 3.
        guest().put_bytes(kByTwoKnown + 4, {2, 3, 0, 0});
        // This table leads up to 2, so the case with Up would move if the known locations were
        // counted wrongly.
        guest().put_bytes(kByOneKnown + 4, {0, 0, 2, 0});
        guest().put_bytes(kByKind + 4, {0, 0, 0, 2});
        // Locations 1 and 2 become known. Location 3 stays unknown, which blocks the move to the
        // left although the table names it.
        write_flag(core(), 64, true);
        write_flag(core(), 65, true);
        write_byte_variable(core(), 22, c.kind);
        write_byte_variable(core(), 108, 1);
        press(c.keys);
        ASSERT_EQ(script(0x080C19FC), kDone);
        EXPECT_EQ(var(108), c.next) << int(c.kind) << " " << c.keys;
        // A move sets this byte to 1, and the one before it holds 1 as well, the location the
        // cursor left. Without a move both stay 0.
        EXPECT_EQ(core().read8(0x03001165), c.next != 1 ? 1 : 0);
        EXPECT_EQ(core().read8(0x03001164), c.next != 1 ? 1 : 0);
    }
}

TEST_F(InlineRoutines, LineUpWithANegativeRowCountSpawnsNoActor) {
    // A row record takes 23 bytes and starts with its number of actors as a signed byte. Read as
    // unsigned, -3 would be 253 and run far past the 12 actors.
    rom.put8(0x086E6B32 + 23 * 1, uint8_t(-3));
    boot();
    write_byte_variable(core(), 422, 9);
    ASSERT_EQ(script(0x080C0E3C, {1}), kDone);
    EXPECT_EQ(core().read8(actor(0) + actor::kActive), 0);
    ASSERT_EQ(script(0x080C10B0, {1}), kDone);
    EXPECT_EQ(read_byte_variable(core(), 422), 255);  // nothing was running
    EXPECT_EQ(script(0x080C0E3C, {4}), kFailed);       // rows 0-3 only
}

TEST_F(InlineRoutines, LineUpSetUpWalksActorsInAndCountsThemDown) {
    // Row 0, language 0: two actors, entries -2 and 3.
    rom.put8(0x086E6B32, 2).put8(0x086E6B33, uint8_t(-2)).put8(0x086E6B34, 3);
    rom.put8(0x086E6CFF, 100).put8(0x086E6D00, 10);
    rom.put8(0x086E6878, 0).put8(0x086E6879, 1);
    rom.put32(0x086E67A8, 0x08400000).put32(0x086E67AC, 0x08400010);
    boot();
    ASSERT_EQ(script(0x080C0E3C, {0}), kDone);
    EXPECT_EQ(core().read8(actor(0) + actor::kActive), 1);
    // The actor starts its whole walk away from its place: entry -2 means two frames of 8, so 16
    // to the left of 100, moving right. Entry 3 comes from the other side with the opposite
    // velocity.
    EXPECT_EQ(core().read32(actor(0) + actor::kX), whole_position(100 - 16));
    EXPECT_EQ(core().read32(actor(0) + actor::kVelocityX), 0x80000u);
    EXPECT_EQ(core().read32(actor(1) + actor::kVelocityX), uint32_t(-0x80000));
    EXPECT_EQ(core().read32(actor(1) + actor::kScriptBase), 0x08400010u);
    EXPECT_EQ(read_byte_variable(core(), 422), 2);
    // The countdown starts at the longest walk, 3 frames, so it covers both actors.
    EXPECT_EQ(read_byte_variable(core(), 423), 3);
    // Three calls bring the countdown to 0. The call after them finds it at 0 and marks the
    // line-up as finished with 255.
    for (int frame = 0; frame < 3; ++frame) ASSERT_EQ(script(0x080C10B0, {0}), kDone);
    EXPECT_EQ(core().read32(actor(0) + actor::kVelocityX), 0u);  // stopped at its place
    EXPECT_EQ(read_byte_variable(core(), 423), 0);
    ASSERT_EQ(script(0x080C10B0, {0}), kDone);
    EXPECT_EQ(read_byte_variable(core(), 422), 255);
    // A script index above 51 fails the set-up.
    rom.put8(0x086E6879, 52);
    boot();
    EXPECT_EQ(script(0x080C0E3C, {0}), kFailed);
}

TEST_F(InlineRoutines, LineUpWalksOutInTurnAndEndsWhenNoOneIsLeft) {
    // Row 0, language 0: entries 4 and -1; the walk-out waits entry 0 minus each magnitude.
    rom.put8(0x086E6B32, 2).put8(0x086E6B33, 4).put8(0x086E6B34, uint8_t(-1));
    boot();
    // The partner is actor 1, one of the two that walk out, so the follow flag must be cleared by
    // the end.
    guest().put8(kPartnerIndex, 1).put8(kPartnerFollowFlag, 1);
    for (uint32_t i = 0; i < 2; ++i) {
        core().write8(actor(i) + actor::kActive, 1);
        core().write32(actor(i) + actor::kScriptBase, 0x08400000);
    }
    ASSERT_EQ(script(0x080C0FD0, {0}), kDone);
    EXPECT_EQ(read_byte_variable(core(), 422), 0);
    // The last actor to leave waits 4 - 1 = 3 frames, while actor 0 waits 4 - 4 = 0 and leaves
    // with the first call.
    EXPECT_EQ(read_byte_variable(core(), 423), 3);
    ASSERT_EQ(script(0x080C1150, {0}), kDone);
    EXPECT_EQ(core().read32(actor(0) + actor::kVelocityX), 0x80000u);  // away from where it came in
    EXPECT_EQ(read_byte_variable(core(), 422), 3);
    EXPECT_EQ(read_byte_variable(core(), 423), 2);
    // Three more calls use up actor 1's wait. It has just begun to walk, and both actors are still
    // active.
    for (int frame = 0; frame < 3; ++frame) ASSERT_EQ(script(0x080C1150, {0}), kDone);
    EXPECT_EQ(core().read32(actor(1) + actor::kVelocityX), uint32_t(-0x80000));
    EXPECT_EQ(core().read8(actor(1) + actor::kActive), 1);
    EXPECT_EQ(core().read8(actor(0) + actor::kActive), 1);
    // The fifth call ends the walk-out: both actors lose their active byte and script, the follow
    // flag is dropped and 255 marks the end.
    ASSERT_EQ(script(0x080C1150, {0}), kDone);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(core().read8(actor(i) + actor::kActive), 0) << i;
        EXPECT_EQ(core().read32(actor(i) + actor::kScriptBase), 0u) << i;
    }
    EXPECT_EQ(core().read8(kPartnerFollowFlag), 0);
    EXPECT_EQ(read_byte_variable(core(), 422), 255);
}

// ---------------------------------------------------------------- party snapshot

TEST_F(InlineRoutines, SnapshotRestoreInPlaceNeedsValidRolesAndClearsTheWait) {
    // The four roles are the player, the player's companion, the partner and the partner's
    // companion, and the snapshot keeps their records in that order.
    guest().put8(kPlayerIndex, 1).put8(0x03002274, 2).put8(kPartnerIndex, 3).put8(0x03002270, 4);
    for (uint32_t i = 1; i <= 4; ++i) core().write32(actor(i) + actor::kX, 0x1000 * i);
    core().write8(actor(1) + actor::kWait, 7);
    ASSERT_EQ(script(0x080C1C40), kDone);
    // Clearing the x values shows which actors the restore writes back.
    for (uint32_t i = 1; i <= 4; ++i) core().write32(actor(i) + actor::kX, 0);
    core().write8(actor(3) + actor::kActive, 0);
    // A record takes 104 bytes and the partner's is the third, hence 2 * 104. Its saved active
    // byte decides whether it is restored.
    core().write8(kPartySnapshot + 2 * 104 + actor::kActive, 0);  // the partner was not shown
    ASSERT_EQ(script(0x080C1CBC), kDone);
    EXPECT_EQ(core().read32(actor(1) + actor::kX), 0x1000u);
    // The saved wait was 7; the restore sets it to 0 instead of bringing it back.
    EXPECT_EQ(core().read8(actor(1) + actor::kWait), 0);
    EXPECT_EQ(core().read32(actor(3) + actor::kX), 0u);  // skipped
    core().write8(kPartnerIndex, 40);
    EXPECT_EQ(script(0x080C1C40), kFailed);
}

// Four distinct actors in the four roles: each comes back from its own copy,
// standing the way its leader faced, with its own side's table.
TEST_F(InlineRoutines, SnapshotRestoreGivesEachRoleItsRecordAndStandingScript) {
    // Player costume 1 (partner uses 0), companion costume 2.
    rom.put32(0x0858BF6C + 8 * 1, 0x08700000).put32(0x0858BF6C + 8 * 0, 0x08700100);
    // For companions both words of an entry are used: the first holds the player side's table and
    // the second the partner side's.
    rom.put32(0x0858BFB8 + 8 * 2, 0x08700200).put32(0x0858BFBC + 8 * 2, 0x08700300);
    // The last digit of each script address is its entry number, and the digits before it tell the
    // table, so a mix-up between roles shows in the address.
    for (uint32_t k = 0; k < 8; ++k) {
        rom.put32(0x08700000 + 4 * k, 0x08810000 + k).put32(0x08700100 + 4 * k, 0x08820000 + k);
        rom.put32(0x08700200 + 4 * k, 0x08830000 + k).put32(0x08700300 + 4 * k, 0x08840000 + k);
    }
    boot();
    guest().put8(kPlayerIndex, 5).put8(kPlayerCompanionIndex, 6).put8(kPartnerIndex, 7)
        .put8(kPartnerCompanionIndex, 8).put8(0x03001F60, 1).put8(0x03001F90, 2);
    const uint8_t active[] = {3, 6, 2, 5};  // leaders face 2 and 1; the companions' own nibbles are not used
    for (uint32_t role = 0; role < 4; ++role) {
        core().write8(actor(5 + role) + actor::kActive, active[role]);
        core().write32(actor(5 + role) + actor::kX, 0x1000 * (role + 1));
    }
    ASSERT_TRUE(save_party_snapshot(core()));
    for (uint32_t role = 0; role < 4; ++role) {
        EXPECT_EQ(core().read32(kPartySnapshot + 104 * role + actor::kX), 0x1000u * (role + 1)) << role;
        core().write32(actor(5 + role) + actor::kX, 0);
    }
    ASSERT_TRUE(restore_party_snapshot(core()));
    // A leader uses the entry of its facing minus one: 3 gives entry 2 and 2 gives entry 1. A
    // companion uses twice its leader's entry, 4 and 2, whatever its own facing was.
    const uint32_t scripts[] = {0x08810002, 0x08830004, 0x08820001, 0x08840002};
    for (uint32_t role = 0; role < 4; ++role) {
        EXPECT_EQ(core().read32(actor(5 + role) + actor::kX), 0x1000u * (role + 1)) << role;
        EXPECT_EQ(core().read32(actor(5 + role) + actor::kScriptBase), scripts[role]) << role;
    }
}

// A visit to area 10 and the way back, through opcode 28 in event scripts.
TEST(InlineAreaVisit, ReturnResumesTheCallingScriptWithThePartyStanding) {
    test::RomBuilder rom;
    constexpr uint32_t kHome = 0x08500000, kVisit = 0x08500100;
    test::SceneTableWriter scenes(rom, 0x08600000);
    auto entry = [](uint32_t script) { return SceneEntry{script, 0, 12, 11, 1, 1, {1, 3, 0, 0}}; };
    scenes.area(2, {entry(kHome), entry(kHome)});
    std::vector<SceneEntry> visit(5, entry(kVisit));
    scenes.area(10, visit);
    // Standing tables: player costume 0, partner costume 1, companions by costume 0.
    rom.put32(0x0858BF6C, 0x08700000).put32(0x0858BF74, 0x08700100);
    // The player will face 3, which selects entry 2, and the partner will face 2, which selects
    // entry 1.
    rom.put32(0x08700000 + 4 * 2, 0x08810000).put32(0x08700100 + 4 * 1, 0x08810100);
    auto core = test::make_hardware_core(rom.bytes());
    init_heap(*core);
    ASSERT_TRUE(enter_scene(*core, 2, 1));
    // Sets both companion roles to 0, as the standing tables in this ROM cover the two leaders
    // alone.
    GuestWriter(*core).put8(0x03002274, 0).put8(0x03002270, 0);
    const uint32_t player = test::actor_at(*core, 1), partner = test::actor_at(*core, 3);
    core->write8(player + actor::kActive, 3);  // facing 3: standing entry 2
    core->write32(player + actor::kX, 0x123456);
    core->write8(partner + actor::kActive, 2);
    int32_t count = 0;
    ASSERT_EQ(dispatch_script_routine(*core, 0x080C2A05, 0, count), kDone);
    // The routine has set the program counter itself, so the caller must not step over operand
    // bytes afterwards.
    EXPECT_EQ(count, kScriptPcMoved);
    EXPECT_EQ(core->read32(kScriptPc), kVisit);
    // Variables 39 and 40 remember the area and the scene to go back to.
    EXPECT_EQ(read_byte_variable(*core, 39), 2);
    EXPECT_EQ(read_byte_variable(*core, 40), 1);
    EXPECT_EQ(core->read8(kCurrentArea), 10);
    // Area 10's script calls the way back from somewhere in its middle.
    core->write32(kScriptPc, kVisit + 0x20);
    ASSERT_EQ(dispatch_script_routine(*core, 0x080C2A9C, 0, count), kDone);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(core->read32(kScriptPc), kVisit + 0x20);  // opcode 28 then steps past its 4 bytes
    EXPECT_EQ(core->read8(kCurrentArea), 2);
    // The actor's address is looked up again, because two scenes have been entered since it was
    // first taken.
    const uint32_t back = test::actor_at(*core, 1);
    EXPECT_EQ(core->read32(back + actor::kX), 0x123456u);
    EXPECT_EQ(core->read32(back + actor::kScriptBase), 0x08810000u);
    EXPECT_EQ(core->read32(test::actor_at(*core, 3) + actor::kScriptBase), 0x08810100u);
}

// ---------------------------------------------------------------- actor form

TEST_F(InlineRoutines, ActorFormAnswersItsOwnRoutinesLast) {
    core().write8(kScriptCallDepth, 5);
    int32_t count = 7;
    uint32_t yield = 0;
    ASSERT_EQ(dispatch_actor_routine(core(), 0x08011EF5, actor(0), kArgs, count, yield), kDone);
    EXPECT_EQ(count, 0);
    // The routine copies the script call depth, 5, to this byte.
    EXPECT_EQ(core().read8(0x03003D2C), 5);
    // Velocities of the actor named in halfword variable 56 stop; the others move on.
    write_halfword_variable(core(), 56, 4);
    for (uint32_t offset : {actor::kVelocityX, actor::kVelocityHeight, actor::kVelocityY, actor::kAccelerationX,
                            actor::kAccelerationHeight})
        core().write32(actor(4) + offset, 0x10000);
    ASSERT_EQ(dispatch_actor_routine(core(), 0x08020260, actor(0), kArgs, count, yield), kDone);
    EXPECT_EQ(core().read32(actor(4) + actor::kVelocityX), 0u);
    EXPECT_EQ(core().read32(actor(4) + actor::kAccelerationHeight), 0u);
    // Acceleration in x is not among the fields the routine stops, so it keeps its value.
    EXPECT_EQ(core().read32(actor(4) + actor::kAccelerationX), 0x10000u);
    EXPECT_EQ(yield, 0u);
    // The script-form routines that the actor form does not list stay unknown.
    EXPECT_EQ(dispatch_actor_routine(core(), 0x0801C474, actor(0), kArgs, count, yield), kNotMine);
}

TEST_F(InlineRoutines, HopLineUpYieldsAndSetsDownWhoFell) {
    rom.put8(0x086E6B32, 2).put8(0x086E6ECA, 2).put8(0x086E6ECB, 1).put8(0x086E6ECC, 0);
    boot();
    // With 1 left on this counter, this call is the one that starts the next hop; the counter then
    // begins again at 4.
    write_byte_variable(core(), 439, 1);
    core().write32(actor(0) + actor::kY, 0x50000);
    core().write32(actor(0) + actor::kVelocityY, 0x1234);
    int32_t count = 9;
    uint32_t yield = 0;
    ASSERT_EQ(dispatch_actor_routine(core(), 0x080C12E4, actor(0), kArgs, count, yield), kDone);
    EXPECT_EQ(count, 0);
    // The routine asks the interpreter to end the actor's turn here, which the velocity routine,
    // leaving yield at 0, does not.
    EXPECT_EQ(yield, 1u);
    EXPECT_EQ(core().read32(actor(1) + actor::kVelocityY), uint32_t(-0x8000));  // actor 1 hops
    EXPECT_EQ(core().read32(actor(1) + actor::kAccelerationY), 4096u);
    EXPECT_EQ(read_byte_variable(core(), 439), 4);
    EXPECT_EQ(read_byte_variable(core(), 440), 1);
    // Actor 0 was below the ground line, 0x50000 against 0x48000, so it is put back on the line
    // and its fall is stopped.
    EXPECT_EQ(core().read32(actor(0) + actor::kY), 0x48000u);  // set down
    EXPECT_EQ(core().read32(actor(0) + actor::kVelocityY), 0u);
}

}  // namespace
}  // namespace pn
