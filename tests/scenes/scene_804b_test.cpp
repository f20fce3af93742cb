/*
 * Runs scripted routines by guest address through the script, actor and text dispatch chains, then
 * reads the outcome from variables, flags, actor records and the sound player's state. The
 * fixture's helpers copy the argument bytes to kArgs and preset the count to 99, so a reported
 * length of 0 must have been written by the routine. Guest memory carries over between the rows of
 * a test, so loops put back what a call changes. Byte variable 96 is input to some routines and
 * answer of others, and has to be read before the next call overwrites it.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/event_script.h"
#include "engine/scene_loading.h"
#include "scenes/minigames_804b.h"
#include "scenes/scene_804b_fixture.h"
#include "scenes/scene_dispatch.h"
#include "services/heap.h"
#include "support/scene_writer.h"

namespace pn {
namespace {

using test::GuestWriter;
using Scene = test::Scene804b;

// ---------------------------------------------------------------- argument bytes

TEST_F(Scene, ScriptRoutinesReportTheirArgumentBytesWithBitZeroIgnored) {
    struct Row {
        uint32_t routine;
        std::vector<uint8_t> args;
        int32_t count;
    } rows[] = {
        {0x8050F90, {}, 0}, {0x804B634, {}, 0}, {0x804CB18, {}, 0}, {0x804CE3C, {0}, 1},
        {0x804CF88, {}, 0}, {0x804CFB8, {}, 0}, {0x804D064, {2}, 1}, {0x804F5B0, {kThird}, 1},
        {0x804C8C8, {}, 0}, {0x804C930, {}, 0}, {0x804C9B0, {}, 0}, {0x8050C24, {}, 0},
        {0x80B91A8, {}, 0}, {0x80B94B4, {}, 0}, {0x80B92CC, {3}, 1},
    };
    for (const Row& row : rows)
        for (uint32_t x : {row.routine, row.routine + 1}) {
            int32_t count = 0;
            EXPECT_EQ(script(x, row.args, count), kDone) << std::hex << x;
            EXPECT_EQ(count, row.count) << std::hex << x;
        }
}

TEST_F(Scene, ActorRoutinesReportLengthAndYield) {
    // Length and yield are independent: 0x80509A8 and 0x8050A78 both take one byte, yet the first
    // reports yield 1 and the second 0.
    struct Row {
        uint32_t routine;
        std::vector<uint8_t> args;
        int32_t count;
        uint32_t yield;
    } rows[] = {
        {0x804B43C, {}, 0, 1}, {0x805110C, {}, 0, 0}, {0x8051168, {}, 0, 0}, {0x80516F0, {}, 0, 0},
        {0x8051708, {}, 0, 1}, {0x804FAF0, {}, 0, 1}, {0x804FB48, {}, 0, 1}, {0x80509A8, {1}, 1, 1},
        {0x8050A78, {1}, 1, 0}, {0x8050B94, {1}, 1, 1}, {0x8050C08, {}, 0, 0}, {0x8050D40, {}, 0, 1},
    };
    for (const Row& row : rows)
        for (uint32_t x : {row.routine, row.routine + 1}) {
            set_hvar(87, 5);  // the fall does not end
            int32_t count = 0;
            uint32_t yield = 0;
            EXPECT_EQ(actor_form(x, 12, row.args, count, yield), kDone) << std::hex << x;
            EXPECT_EQ(count, row.count) << std::hex << x;
            EXPECT_EQ(yield, row.yield) << std::hex << x;
        }
}

TEST_F(Scene, UnknownAddressesFallThroughEveryMemberAndLeaveTheOutputs) {
    // These calls skip the fixture's helpers, which would replace 7 and 3 with their own presets
    // and hide whether a refused address touched the outputs. 0x804FAF4 lies four bytes past the
    // known routine 0x804FAF0, so being near one is no match.
    int32_t count = 7;
    uint32_t yield = 3;
    EXPECT_EQ(run_scene_804f_actor_routine(*core, 0x804FAF4, rec(1), kArgs, count, yield), kNotMine);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(yield, 3u);
    EXPECT_EQ(run_scene_804b_script_routine(*core, 0x804D0C0, kArgs, count), kNotMine);
    EXPECT_EQ(run_scene_804b_text_routine(*core, 0x804CE3C), kNotMine);
    // The three routines that take a parameter byte have no text form.
    for (uint32_t x : {0x804CE3Cu, 0x804D064u, 0x804F5B0u})
        EXPECT_EQ(run_minigames_804b_text_routine(*core, x), kNotMine) << std::hex << x;
    EXPECT_EQ(run_minigames_804b_text_routine(*core, 0x804CB18), kDone);
    EXPECT_TRUE(text(0x804CF89));
}

TEST_F(Scene, EveryRoutineFailsOnceABadAccessHappened) {
    // The script and actor addresses below reach kDone in the tests above; with the mark set they
    // must report kFailed instead.
    core->bad_access = 1;
    for (uint32_t x : {0x804CB18u, 0x804CF88u, 0x8050F90u, 0x80B94B4u, 0x80B91A8u})
        EXPECT_EQ(script(x), kFailed) << std::hex << x;
    EXPECT_EQ(actor_form(0x80516F0), kFailed);
    EXPECT_EQ(actor_form(0x8050C08), kFailed);
    EXPECT_FALSE(text(0x80B9700));
}

// ---------------------------------------------------------------- module entries

TEST_F(Scene, FadeInStartsAtLevelZeroAndOnlyChangesTheVolumeLater) {
    set_var(96, 0);
    EXPECT_EQ(script(0x8050F90), kDone);
    EXPECT_TRUE(text(0x8050F90));

    // Song 67 with one track on the fade player: a start sets the tempo back to 150.
    put_song(67);
    give_player_a_track();
    struct Case {
        uint8_t level;
        bool starts;
    } cases[] = {{0, true}, {1, false}, {2, false}};
    // Each level starts from the same player state. Without the reset, the tempo 150 left by level
    // 0 would still be there for levels 1 and 2 and look like another start.
    for (const Case& c : cases) {
        core->write32(kFadePlayerState, 0);
        core->write16(kFadePlayerState + 28, 99);
        core->write8(kFadeTrack, 0x80);
        set_var(96, c.level);
        EXPECT_EQ(script(0x8050F90), kDone) << int(c.level);
        EXPECT_EQ(core->read16(kFadePlayerState + 28), c.starts ? 150 : 99) << int(c.level);
        EXPECT_EQ(core->read8(kFadeTrack + 19), c.level) << int(c.level);  // volume 4 * level, stored / 4
    }
}

TEST_F(Scene, WatchOnTheThirdRoleLeavingTheTop) {
    // Positions are 16.16 fixed point, so -0x280000 is 40 pixels above the top. That exact value
    // still counts as inside; one unit further, the answer turns to 1.
    set_word(kThird, actor::kY, -0x280000);
    set_var(96, 0);
    EXPECT_EQ(actor_form(0x804B43C), kDone);
    EXPECT_EQ(var(96), 0);
    set_word(kThird, actor::kY, -0x280001);
    EXPECT_EQ(actor_form(0x804B43C), kDone);
    EXPECT_EQ(var(96), 1);
    core->write8(kThirdRoleIndex, 39);  // the last actor
    EXPECT_EQ(actor_form(0x804B43C), kDone);
    core->write8(kThirdRoleIndex, 40);
    EXPECT_EQ(actor_form(0x804B43C), kFailed);
}

// The counters' pan and tempo land in the one track of the player every song uses.
TEST_F(Scene, PanSweepAndTempoHoldCount) {
    give_player_a_track();
    // The counter goes down first and the pan follows from the new value: the expected bytes fit
    // 129 + 10 * after, modulo 256. After 21 that is 339 - 256 = 83. A counter of 1 reloads to 22
    // and leaves the pan at its marker 0x55.
    struct Case {
        uint8_t before, after;
        int pan;  // -1: unchanged
    } cases[] = {{1, 22, -1}, {2, 1, 139}, {0, 255, 119}, {22, 21, 83}, {23, 22, 93}};
    for (const Case& c : cases) {
        core->write8(kFadeTrack, 0x80);
        core->write8(kFadeTrack + 21, 0x55);
        core->write8(0x2001658, c.before);
        EXPECT_EQ(actor_form(0x805110C), kDone);
        EXPECT_EQ(core->read8(0x2001658), c.after) << int(c.before);
        EXPECT_EQ(core->read8(kFadeTrack + 21), c.pan < 0 ? 0x55 : c.pan) << int(c.before);
    }
    // The hold ends when the counter reaches 0. Starting from 0 it wraps to 255 and still holds,
    // so 0 is not a resting state.
    struct Hold {
        uint8_t before, after;
        bool held;
    } holds[] = {{1, 0, false}, {2, 1, true}, {0, 255, true}};
    for (const Hold& h : holds) {
        core->write16(kFadePlayerState + 30, 0x100);
        core->write8(0x2001659, h.before);
        EXPECT_EQ(actor_form(0x8051168), kDone);
        EXPECT_EQ(core->read8(0x2001659), h.after) << int(h.before);
        EXPECT_EQ(core->read16(kFadePlayerState + 30), h.held ? 128 : 0x100) << int(h.before);
    }
}

TEST_F(Scene, MirroredScaleGivesSlotsAndCopiesActor27) {
    // In the use table 255 marks a free slot. Slots 0 to 2 are taken and actor 30 already owns
    // slot 9, so actors 29 and 31 must receive 3 and 4.
    for (uint32_t s = 0; s < 32; ++s) core->write8(kAffineSlotUse + s, s < 3 ? 1 : 255);
    core->write16(rec(27) + actor::kScaleX, 200);
    core->write16(rec(27) + actor::kScaleY, 300);
    core->write8(rec(30) + actor::kAffineSlot, 9);
    set_var(87, 0);
    // This flips variable 87 from 0 to 1. With it set, 0x8051708 negates the copied X scale, 200
    // to -200, and leaves Y at 300.
    EXPECT_EQ(actor_form(0x80516F0), kDone);  // toggle on
    EXPECT_EQ(var(87), 1);
    EXPECT_EQ(actor_form(0x8051708), kDone);
    EXPECT_EQ(core->read8(rec(29) + actor::kAffineSlot), 3);
    EXPECT_EQ(core->read8(rec(30) + actor::kAffineSlot), 9);
    EXPECT_EQ(core->read8(rec(31) + actor::kAffineSlot), 4);
    EXPECT_EQ(core->read8(kAffineSlotUse + 3), 1);
    EXPECT_EQ(core->read8(kAffineSlotUse + 4), 1);
    for (uint32_t i : {29u, 30u, 31u}) {
        EXPECT_EQ(int16_t(core->read16(rec(i) + actor::kScaleX)), -200);
        EXPECT_EQ(core->read16(rec(i) + actor::kScaleY), 300);
    }
    // Without free slots the actor keeps none.
    for (uint32_t s = 0; s < 32; ++s) core->write8(kAffineSlotUse + s, 1);
    // Actors 30 and 31 still hold slots 9 and 4, so actor 29 alone searches. Finding nothing is
    // not a failure.
    core->write8(rec(29) + actor::kAffineSlot, 255);
    EXPECT_EQ(actor_form(0x8051708), kDone);
    EXPECT_EQ(core->read8(rec(29) + actor::kAffineSlot), 255);
    // The last slot is still a slot.
    core->write8(kAffineSlotUse + 31, 255);
    EXPECT_EQ(actor_form(0x8051708), kDone);
    EXPECT_EQ(core->read8(rec(29) + actor::kAffineSlot), 31);
    EXPECT_EQ(core->read8(kAffineSlotUse + 31), 1);
    // Only 29-31 copy; 32 actors are enough, fewer are refused untouched.
    for (uint8_t count : {uint8_t(32), uint8_t(31)}) {
        // The image is attached again after make_scene, in the order SetUp uses. The toggle is not
        // run again, so the expected X scale is a plain 200.
        make_scene(count);
        attach_rom();
        core->write16(rec(27) + actor::kScaleX, 200);
        for (uint32_t i = 28; i < count; ++i) {
            core->write8(rec(i) + actor::kAffineSlot, 1);
            core->write16(rec(i) + actor::kScaleX, 77);
        }
        // With 31 actors the highest index is 30, so actor 31 does not exist. The refusal must
        // come before any copying: actors 29 and 30 keep 77.
        const bool enough = count == 32;
        EXPECT_EQ(actor_form(0x8051708), enough ? kDone : kFailed) << int(count);
        for (uint32_t i = 28; i < count; ++i) {
            const bool copied = enough && i >= 29 && i <= 31;
            EXPECT_EQ(core->read16(rec(i) + actor::kScaleX), copied ? 200 : 77) << int(count) << " actor " << i;
        }
    }
}

// An excursion to area 3 entry 22 and back, through the script chain.
TEST(Scene804bExcursion, LeavesWithMovedScriptAndReturnsToTheCallingScript) {
    test::RomBuilder rom;
    constexpr uint32_t kHome = 0x08500000, kAway = 0x08500100;
    test::SceneTableWriter scenes(rom, 0x08600000);
    auto entry = [](uint32_t script) { return SceneEntry{script, 0, 12, 11, 1, 1, {1, 3, 0, 0}}; };
    scenes.area(2, {entry(kHome), entry(kHome)});
    scenes.area(3, std::vector<SceneEntry>(23, entry(kAway)));
    // Standing tables for the restored party.
    rom.put32(0x0858BF6C, 0x08700000).put32(0x0858BF74, 0x08700100);
    auto core = test::make_hardware_core(rom.bytes());
    init_heap(*core);
    ASSERT_TRUE(enter_scene(*core, 2, 1));
    GuestWriter(*core).put8(0x03002274, 0).put8(0x03002270, 0);
    int32_t count = 0;
    ASSERT_EQ(dispatch_script_routine(*core, 0x08051799, 0, count), kDone);
    // The negative length goes with a replaced script position: kScriptPc already holds the script
    // of the entered scene.
    EXPECT_EQ(count, -4);
    EXPECT_EQ(core->read32(kScriptPc), kAway);
    // Variables 39 and 40 remember where the excursion began, area 2 entry 1, while 13 and 14 name
    // the current place. The return puts the remembered pair back into 13 and 14.
    EXPECT_EQ(read_byte_variable(*core, 39), 2);
    EXPECT_EQ(read_byte_variable(*core, 40), 1);
    EXPECT_EQ(read_byte_variable(*core, 13), 3);
    EXPECT_EQ(read_byte_variable(*core, 14), 22);
    // Moves the position on, so that the check after the return can tell an untouched position
    // from one set back to kAway or kHome.
    core->write32(kScriptPc, kAway + 0x30);
    ASSERT_EQ(dispatch_script_routine(*core, 0x08051830, 0, count), kDone);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(core->read32(kScriptPc), kAway + 0x30);
    EXPECT_EQ(read_byte_variable(*core, 13), 2);
    EXPECT_EQ(read_byte_variable(*core, 14), 1);
}

TEST_F(Scene, ExcursionFailsWhenTheSceneCannotBeEntered) {
    int32_t count = 0;
    EXPECT_EQ(script(0x8051798, {}, count), kFailed);
}

// ---------------------------------------------------------------- small routines

TEST_F(Scene, AmountCap) {
    // Total and amount together may reach 50; each unit cut from the amount adds 10 to the excess.
    // For 30 and 35 the sum is 65, so 15 are cut: the amount becomes 20 and the excess 150. With a
    // total already at 60 the whole amount of 5 is cut, giving 0 and 50.
    struct Row {
        uint16_t total, amount, amount_after, excess;
    } rows[] = {{30, 35, 20, 150}, {60, 5, 0, 50}, {20, 30, 30, 0}, {0, 51, 50, 10}, {51, 5, 0, 50},
                // The 16-bit sum wraps to exactly 50: nothing is capped.
                {60, 65526, 65526, 0}};
    for (const Row& row : rows) {
        set_hvar(11, row.total);
        set_hvar(6, row.amount);
        set_hvar(41, 77);
        EXPECT_EQ(script(0x804CB18), kDone);
        EXPECT_EQ(hvar(6), row.amount_after) << row.total << " " << row.amount;
        EXPECT_EQ(hvar(41), row.excess) << row.total << " " << row.amount;
        EXPECT_EQ(hvar(11), row.total);
    }
}

TEST_F(Scene, TwoOfFiveFlagsSetsAtMostTwo) {
    // A drawn value v below 5 sets flag 363 + v, while 9 sets nothing. Two draws therefore set two
    // flags, or one if the 9 is among them.
    rom.put_bytes(0x8630DB0, {0, 9, 2, 4, 1});
    for (uint32_t seed = 1; seed < 40; ++seed) {
        seed_random(seed * 7919, seed * 104729, seed * 31);
        for (uint32_t v = 0; v < 5; ++v) write_flag(*core, 363 + v, false);
        EXPECT_EQ(script(0x804B634), kDone);
        uint32_t set = 0;
        for (uint32_t v = 0; v < 5; ++v) set += flag(363 + v);
        EXPECT_LE(set, 2u);
    }
    // Always the first entry: candidates 0 and then 9 (sets nothing).
    seed_random(0, 0, 0);
    for (uint32_t v = 0; v < 5; ++v) write_flag(*core, 363 + v, false);
    EXPECT_EQ(script(0x804B634), kDone);
    EXPECT_TRUE(flag(363));
    for (uint32_t v = 1; v < 5; ++v) EXPECT_FALSE(flag(363 + v));
}

TEST_F(Scene, FourDistinctValuesAndOneOfThem) {
    seed_random(12345, 6789, 1011);
    EXPECT_EQ(script(0x804D00C), kDone);
    std::set<uint8_t> values;
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_GE(var(476 + i), 1);
        EXPECT_LE(var(476 + i), 7);
        values.insert(var(476 + i));
    }
    EXPECT_EQ(values.size(), 4u);
    // Parameter byte 2 selects variable 476 + 2 = 478. Its value d picks the byte pair at
    // 0x8630E44 + 2 * d: the first byte goes to variable 9, the second to variable 0, and d itself
    // to 96.
    const uint8_t d = var(478);
    rom.put8(0x8630E44 + 2 * d, 0x31).put8(0x8630E45 + 2 * d, 0x42);
    int32_t count = 0;
    EXPECT_EQ(script(0x804D064, {2}, count), kDone);
    EXPECT_EQ(var(9), 0x31);
    EXPECT_EQ(var(0), 0x42);
    EXPECT_EQ(var(96), d);
    // A generator that always draws 1 never finds a second value: bounded, then failed.
    seed_random(0, 0, 0);
    EXPECT_EQ(script(0x804D00C), kFailed);
}

TEST_F(Scene, XComparisonSkipsFiveBytesOnlyWhenStrictlyLeft) {
    // A length of 6 is the parameter byte plus the five skipped ones. The row with -0x10000 needs
    // a signed comparison; read as unsigned it would lie far to the right and give 1.
    struct Row {
        int32_t x;
        int32_t count;
    } rows[] = {{0x100000, 6}, {0x200000, 1}, {0x300000, 1}, {-0x10000, 6}};
    set_word(kThird, actor::kX, 0x200000);
    for (const Row& row : rows) {
        set_word(14, actor::kX, row.x);
        int32_t count = 0;
        EXPECT_EQ(script(0x804F5B0, {14}, count), kDone);
        EXPECT_EQ(count, row.count) << row.x;
    }
}

// ---------------------------------------------------------------- memory pairs

class Pairs : public Scene {
protected:
    // Cards are numbered from 1 to 9 and lie in variables 422 to 430. Number 0 would reach
    // variable 421, the set of kinds already taken.
    uint8_t card(uint32_t n) { return var(421 + n); }
    void lay(std::vector<uint8_t> cards) {
        for (uint32_t n = 0; n < 9; ++n) set_var(422 + n, cards[n]);
    }
    // The meaning depends on the last call: after 0x804CE80, 1 is a match and 2 is none; after
    // 0x804CEDC, 1 means the game is over.
    uint8_t result() { return var(96); }
};

TEST_F(Pairs, DealHoldsTwoOfEachKindAndOneSpecialCard) {
    for (uint32_t seed = 1; seed < 20; ++seed) {
        seed_random(seed * 101, seed * 211, seed * 307);
        set_var(484, 3);
        set_var(431, 4);
        EXPECT_EQ(script(0x804CCDC), kDone);
        uint32_t counts[7] = {};
        for (uint32_t n = 1; n <= 9; ++n) {
            // Has to stop the test here, since the card value indexes the seven counters on the
            // next line.
            ASSERT_LE(card(n), 6);
            ++counts[card(n)];
        }
        for (uint32_t k = 1; k <= 4; ++k) EXPECT_EQ(counts[k], 2u);
        EXPECT_EQ(counts[5] + counts[6], 1u);
        EXPECT_EQ(var(484), 0);
        EXPECT_EQ(var(431), 0);
    }
}

TEST_F(Pairs, SpecialFiveTurnedFirstMatchesAnyKind) {
    lay({5, 3, 1, 3, 2, 2, 1, 4, 4});
    set_var(7, 0);
    set_var(421, 0);
    // Variables 433 and 434 hold the numbers of the two turned cards, not their values: card 1 is
    // a 5 and card 2 a 3. The 5 takes on the other card's kind, so 484 becomes 3.
    set_var(433, 1);
    set_var(434, 2);
    EXPECT_EQ(script(0x804CE80), kDone);
    EXPECT_EQ(result(), 1);
    EXPECT_EQ(var(7), 1);
    EXPECT_EQ(var(484), 3);
    EXPECT_EQ(script(0x804CEDC), kDone);
    // Kind k is recorded as bit k - 1: the 3 sets bit 2 and the 5 sets bit 4. Card 4, the other 3,
    // stays on the board.
    EXPECT_EQ(var(421), 0b10100);
    EXPECT_EQ(card(1), 255);
    EXPECT_EQ(card(2), 255);
    EXPECT_EQ(card(4), 3);
    EXPECT_EQ(result(), 0);
    // A kind first and the special card second is no match; 6 never matches.
    lay({2, 5, 6, 6, 1, 1, 1, 1, 1});
    set_var(433, 1);
    set_var(434, 2);
    EXPECT_EQ(script(0x804CE80), kDone);
    EXPECT_EQ(result(), 2);
    set_var(433, 3);
    set_var(434, 5);
    EXPECT_EQ(script(0x804CE80), kDone);
    EXPECT_EQ(result(), 2);
    // Cards 3 and 4 are both a 6, so parameters 0 and 1 read the same value. Moving 434 to card 1,
    // a 2, shows that parameter 1 follows the second pick.
    set_var(434, 4);
    // Card values by the parameter byte.
    int32_t count = 0;
    EXPECT_EQ(script(0x804CE3C, {0}, count), kDone);
    EXPECT_EQ(result(), 6);
    EXPECT_EQ(script(0x804CE3C, {1}, count), kDone);
    EXPECT_EQ(result(), 6);
    set_var(434, 1);
    EXPECT_EQ(script(0x804CE3C, {1}, count), kDone);
    EXPECT_EQ(result(), 2);
}

TEST_F(Pairs, TakingAwayEndsTheGameAfterEightCards) {
    struct Row {
        std::vector<uint8_t> cards;
        uint8_t over;
    } rows[] = {
        {{255, 255, 255, 255, 255, 255, 1, 1, 4}, 1},  // eight gone
        {{255, 255, 255, 255, 255, 2, 1, 1, 4}, 0},    // seven gone
    };
    for (const Row& row : rows) {
        lay(row.cards);
        set_var(421, 0);
        // Cards 7 and 8 are the pair taken, both of kind 1. Six gone before make eight and end the
        // game; five make seven and do not.
        set_var(433, 7);
        set_var(434, 8);
        EXPECT_EQ(script(0x804CEDC), kDone);
        EXPECT_EQ(result(), row.over);
        EXPECT_EQ(var(421), 1);
    }
}

TEST_F(Pairs, RandomSecondCardSkipsTheExcludedOnes) {
    for (uint32_t n = 1; n <= 9; ++n) {
        // The two halfwords differ for each card, so variables 36 and 37 show whose entry was
        // read: card 7 gives 70 and 107.
        rom.put16(0x8630E1C + 4 * n, uint16_t(10 * n)).put16(0x8630E1E + 4 * n, uint16_t(100 + n));
    }
    // Card 1 first, card 2 the last second, 3 taken, 4 special, 5 of the excluded kind.
    lay({1, 2, 255, 5, 3, 4, 2, 4, 1});
    set_var(433, 1);
    set_var(434, 2);
    set_var(484, 3);
    for (uint32_t seed = 1; seed < 30; ++seed) {
        seed_random(seed * 17, seed * 19, seed * 23);
        // The routine writes its choice to 434, which is also the card it must avoid, so the
        // starting value is restored for each seed.
        set_var(434, 2);
        ASSERT_EQ(script(0x804CDBC), kDone);
        const uint8_t n = var(434);
        EXPECT_TRUE(n >= 6 && n <= 9) << int(n);
        EXPECT_EQ(hvar(36), 10 * n);
        EXPECT_EQ(hvar(37), 100 + n);
    }
    // Nothing qualifies: the draws run out.
    lay({1, 2, 255, 5, 3, 255, 255, 255, 255});
    set_var(434, 2);
    EXPECT_EQ(script(0x804CDBC), kFailed);
}

TEST_F(Pairs, TriesAndGivingBack) {
    set_var(431, 0);
    // The first three calls answer 0. The fourth answers 1, and so does the fifth, so the count
    // does not start over.
    const uint8_t expected[] = {0, 0, 0, 1, 1};
    for (uint8_t e : expected) {
        EXPECT_EQ(script(0x804CF88), kDone);
        EXPECT_EQ(result(), e);
    }
    // Kinds 2 and 3 are taken. The lower one is given back: bit 1 is cleared and the answer is its
    // kind, 2.
    set_var(421, 0b0110);
    EXPECT_EQ(script(0x804CFB8), kDone);
    EXPECT_EQ(result(), 2);
    EXPECT_EQ(var(421), 0b0100);
    // Bit 4, which the special 5 sets, is not given back: the answer is 0 and the set stays as it
    // was.
    set_var(421, 0b10000);
    EXPECT_EQ(script(0x804CFB8), kDone);
    EXPECT_EQ(result(), 0);
    EXPECT_EQ(var(421), 0b10000);
    // Bit 3 is the last one given back.
    set_var(421, 0b11000);
    EXPECT_EQ(script(0x804CFB8), kDone);
    EXPECT_EQ(result(), 4);
    EXPECT_EQ(var(421), 0b10000);
}

}  // namespace
}  // namespace pn
