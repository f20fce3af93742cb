/*
 * Checks one scene module's script, value, text and actor routines and its wander hook, from
 * address dispatch down to positions, scripts and variables. The fixture writes parameters to a
 * fixed guest address, runs a routine and returns the answer with whatever the call form reports:
 * a length, a value or a yield. Lookup tables are filled in guest RAM by the tests themselves, so
 * an expected script shows which entry was read. Most position checks come in pairs that differ by
 * one unit, which pins down whether an edge belongs to the region.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cues/cue_fixture.h"
#include "engine/dispatch.h"
#include "engine/game_variables.h"
#include "scenes/scene_802f.h"
#include "scenes/scene_dispatch.h"
#include "services/keypad.h"
#include "services/sound_driver.h"
#include "support/guest_builder.h"

namespace pn {
namespace {

constexpr uint32_t kArgs = 0x02010000;
constexpr uint16_t kRight = 0x10, kLeft = 0x20, kUp = 0x40, kDown = 0x80;

// Shared by two call forms: for script() the second member is the number of parameter bytes
// consumed, for value() it is the value the routine produced.
struct Call {
    DispatchResult answer;
    int32_t length;
};

class Scene802f : public test::CueScene {
protected:
    Call script(uint32_t routine, std::vector<uint8_t> args = {}) {
        test::GuestWriter(*core).put_bytes(kArgs, args);
        int32_t length = 77;
        const DispatchResult answer = dispatch_script_routine(*core, routine, kArgs, length);
        return {answer, length};
    }
    Call value(uint32_t routine) {
        uint32_t v = 77;
        // Goes straight to the module's value entry and not through the general dispatcher, so
        // kNotMine here is the module's own answer. The 77 shows whether a value was written.
        const DispatchResult answer = run_scene_802f_value_routine(*core, routine, v);
        return {answer, int32_t(v)};
    }
    struct ActorCall {
        DispatchResult answer;
        int32_t length;
        uint32_t yield;
    };
    // An actor routine gets the address of an actor record besides its parameters, and reports
    // through yield as well as through the length. yield starts at 0, so a 1 was set by the
    // routine.
    ActorCall actor_routine(uint32_t routine, uint32_t actor, std::vector<uint8_t> args = {}) {
        test::GuestWriter(*core).put_bytes(kArgs, args);
        int32_t length = 77;
        uint32_t yield = 0;
        const DispatchResult answer = dispatch_actor_routine(*core, routine, rec(actor), kArgs, length, yield);
        return {answer, length, yield};
    }
    void put_word(uint32_t i, uint32_t field, uint32_t v) { core->write32(rec(i) + field, v); }
    uint32_t word(uint32_t i, uint32_t field) { return core->read32(rec(i) + field); }
    void set_var(uint32_t n, uint8_t v) { write_byte_variable(*core, n, v); }
    uint8_t var(uint32_t n) { return read_byte_variable(*core, n); }
    uint16_t hvar(uint32_t n) { return read_halfword_variable(*core, n); }
    void set_hvar(uint32_t n, uint16_t v) { write_halfword_variable(*core, n, v); }
    uint16_t result() { return read_result_word(*core); }
    void hold_keys(uint16_t keys) { core->write16(kKeysHeld, keys); }
    void partner_joins(bool on) { write_flag(*core, 16, on); }
};

// --- Dispatch.

TEST_F(Scene802f, AddressesIgnoreBitZeroAndUnknownOnesAreNotMine) {
    place(10, 100, 100);
    place(13, 100, 50);  // actor 13 above actor 10: direction 1
    // The table has one word per direction, so direction 1 is found 4 bytes in. The odd address in
    // the next call must reach the same routine as the even one.
    core->write32(0x2001510 + 4, 0x88000A1);
    EXPECT_EQ(script(0x802F5B5).answer, kDone);
    EXPECT_EQ(script_of(10), 0x88000A1u);

    int32_t length = 0;
    uint32_t v = 0, r = 0, yield = 0;
    // The same foreign addresses go to all four entry points, since each has its own list of
    // addresses to refuse.
    for (uint32_t x : {0x8030000u, 0x8030001u, 0x8032D70u}) {
        EXPECT_EQ(run_scene_802f_script_routine(*core, x, kArgs, length), kNotMine) << std::hex << x;
        EXPECT_EQ(run_scene_802f_value_routine(*core, x, v), kNotMine) << std::hex << x;
        EXPECT_EQ(run_scene_802f_actor_routine(*core, x, rec(2), kArgs, length, yield), kNotMine) << std::hex << x;
        EXPECT_EQ(run_scene_802f_wander_hook(*core, x, rec(2), r), kNotMine) << std::hex << x;
    }
    // A script-only routine with parameters is no value routine.
    EXPECT_EQ(run_scene_802f_value_routine(*core, 0x802F0B0, v), kNotMine);
    // The wander step hands the hook only its own word; the module's height
    // routines are not hooks.
    for (uint32_t x : {0x80300FCu, 0x8030120u, 0x8030078u}) {
        // The hook clears its result even when it declines the address. A caller that reads the
        // result regardless sees 0, meaning no stop, and not a leftover 7.
        r = 7;
        EXPECT_EQ(run_scene_802f_wander_hook(*core, x, rec(2), r), kNotMine) << std::hex << x;
        EXPECT_EQ(r, 0u);
    }
}

TEST_F(Scene802f, EveryRoutineFailsOnceABadAccessHappened) {
    // The bad read sets bad_access, and it stays set: the routines called afterwards, in the
    // script, value, actor and hook forms, must fail even though their own inputs are in order.
    core->read8(0x10000000);
    ASSERT_TRUE(core->bad_access);
    for (uint32_t x : {0x802F03C, 0x802F18C, 0x80313D0, 0x80314EC, 0x8031B70, 0x8032D0C, 0x803196C})
        EXPECT_EQ(script(x).answer, kFailed) << std::hex << x;
    for (uint32_t x : {0x8031524, 0x8031744, 0x8031B90, 0x8031E3C, 0x80316F4})
        EXPECT_EQ(value(x).answer, kFailed) << std::hex << x;
    EXPECT_EQ(actor_routine(0x802FFF4, 5).answer, kFailed);
    uint32_t r = 0;
    EXPECT_EQ(run_scene_802f_wander_hook(*core, 0x8032C80, rec(5), r), kFailed);
}

TEST_F(Scene802f, ForwardedAddressesPassTheOtherAnswerOn) {
    // A cue-table address the table does not hold is still not mine.
    EXPECT_EQ(script(0x8031EEC).answer, kNotMine);
    // One it holds (no steps) is done, with no parameters.
    EXPECT_EQ(script(0x8032B88).answer, kDone);
    EXPECT_EQ(script(0x8032B88).length, 0);
    // A value routine reached through the script form.
    put_word(kPartner, actor::kY, 0x123);
    // The script form reports success, and the partner's Y shows that the value routine really
    // ran: 0x988000 is 152.5 pixels.
    EXPECT_EQ(script(0x8031E3C).answer, kDone);
    EXPECT_EQ(word(kPartner, actor::kY), 0x988000u);
}

TEST_F(Scene802f, TheRegionTestBecomesTheLengthInTheScriptFormOnly) {
    struct Case {
        int32_t x, y;
        int32_t length;
    };
    // The first two points lie in the region and the last two just outside, one short in X at 0x67
    // and one too low in Y at 0x81. The script form hands the truth value back as its length, so a
    // script steps one byte further inside the region than outside it.
    for (Case c : {Case{0x68, 0x77, 1}, Case{0xC8, 0x80, 1}, Case{0x67, 0x78, 0}, Case{0x80, 0x81, 0}}) {
        place(kPlayer, c.x, c.y);
        const Call call = script(0x8031744);
        EXPECT_EQ(call.answer, kDone);
        EXPECT_EQ(call.length, c.length) << c.x << "," << c.y;
        EXPECT_EQ(value(0x8031744).length, c.length);
        // The text form tells whether the routine ran, not whether the player is in the region, so
        // it is true for the outside points too.
        EXPECT_TRUE(dispatch_text_routine(*core, 0x8031744));
    }
}

TEST_F(Scene802f, ValueRoutinesThatRunScriptRoutinesReportTheirLength) {
    // The first call marks the state as visited and returns 0. The second finds the mark and
    // returns 5, the size of the instruction to step over.
    EXPECT_EQ(value(0x802F18C).length, 0);
    EXPECT_EQ(value(0x802F18C).length, 5);
    place(kPartner, 0x69, 0x6F);
    EXPECT_EQ(value(0x8030688).length, 5);
    place(kPartner, 0x68, 0x70);
    EXPECT_EQ(value(0x8030688).length, 0);
    struct Zone {
        uint32_t x, y;
        int32_t length;
    };
    // Both edges are excluded. X must be above 0x688000 and Y below 0x708000, so moving either one
    // by a single unit onto its edge turns 5 into 0.
    for (Zone z : {Zone{0x688001, 0x707FFF, 5}, Zone{0x688000, 0x707FFF, 0}, Zone{0x688001, 0x708000, 0}}) {
        put_word(kPartner, actor::kX, z.x);
        put_word(kPartner, actor::kY, z.y);
        EXPECT_EQ(value(0x8030688).length, z.length) << std::hex << z.x << "," << z.y;
    }
    EXPECT_TRUE(dispatch_text_routine(*core, 0x8030688));
}

// --- Script routines with parameters.

TEST_F(Scene802f, CompareSkipsTheNextInstructionWhenVariablesDiffer) {
    struct Case {
        uint8_t kind;
        uint8_t a, b;  // values stored
        int32_t length;
    };
    // A length of 5 covers the routine's own parameters, and 10 also steps over the five bytes
    // that follow. The kind selects byte or halfword variables. The halfwords get the row's value
    // in their high byte with a low byte of zero, so a comparison of low bytes alone would find
    // them equal.
    for (Case c : {Case{0, 3, 3, 5}, Case{0, 3, 4, 10}, Case{1, 9, 9, 5}, Case{2, 9, 8, 10}}) {
        set_var(50, c.a);
        set_var(51, c.b);
        set_hvar(50, uint16_t(c.a << 8));
        set_hvar(51, uint16_t(c.b << 8));
        const Call call = script(0x802F0B1, {c.kind, 50, 0, 51, 0});
        EXPECT_EQ(call.answer, kDone);
        EXPECT_EQ(call.length, c.length) << int(c.kind) << " " << int(c.a) << " " << int(c.b);
    }
    // Halfword variables compare all 16 bits.
    set_hvar(50, 0x100);
    set_hvar(51, 0x200);
    // The byte variables with the same numbers are made equal, so the length of 10 can come from
    // nothing but the halfwords 0x100 and 0x200.
    set_var(50, 1);
    set_var(51, 1);
    EXPECT_EQ(script(0x802F0B0, {1, 50, 0, 51, 0}).length, 10);
}

TEST_F(Scene802f, TheStateMachineFollowsItsTableAndGatesByFlags) {
    // State 2: fields 0-3 of the next-state halfword are 1, 5, 7, 9; gate fields 0, 1, 0, 0.
    core->write16(0x2001306 + 4, 0x9751);
    core->write16(0x2001314 + 4, 0x0010);
    struct Case {
        uint8_t n;
        uint8_t next;
        bool gate;
    };
    // The parameter counts the four-bit fields from 1, and 0 is taken as 1. For 2 the halfword
    // 0x9751 is shifted right by 4, which gives 5, and 4 gives 9. For 5 the shift passes the whole
    // halfword, and the state becomes 0.
    for (Case c : {Case{0, 1, false}, Case{1, 1, false}, Case{2, 5, true}, Case{4, 9, false}, Case{5, 0, false}}) {
        set_var(416, 2);
        // Both flags start opposite to what most rows expect: 689 has to be set by the gate field,
        // and 688 has to be cleared whatever the gate says. The state is put back to 2 as well,
        // because the routine overwrites it.
        write_flag(*core, 689, false);
        write_flag(*core, 688, true);
        const Call call = script(0x802F110, {c.n});
        EXPECT_EQ(call.answer, kDone);
        EXPECT_EQ(call.length, 1);
        EXPECT_EQ(var(416), c.next) << int(c.n);
        EXPECT_EQ(read_flag(*core, 689), c.gate) << int(c.n);
        EXPECT_FALSE(read_flag(*core, 688));
    }
}

// A length of 0 lets the script go on to the instruction behind the call, while 5 steps over it.
// State 3 leaves its mark in flag 462, and state 4 still gets a first visit afterwards, so the
// mark belongs to the state.
TEST_F(Scene802f, EachStateRunsItsInstructionOnlyOnTheFirstVisit) {
    set_var(416, 3);
    EXPECT_EQ(script(0x802F18C).length, 0);
    EXPECT_TRUE(read_flag(*core, 462));
    EXPECT_EQ(script(0x802F18C).length, 5);
    set_var(416, 4);
    EXPECT_EQ(script(0x802F18C).length, 0);
}

TEST_F(Scene802f, AJumpMovesTheScriptOnlyForAnActiveActorRunningTheScript) {
    // The parameters are the actor, the script it has to be running (0x11223344) and the place to
    // jump to (0x02001000), both words little-endian.
    const std::vector<uint8_t> args = {12, 0x44, 0x33, 0x22, 0x11, 0x00, 0x10, 0x00, 0x02};
    put_word(12, actor::kScriptBase, 0x11223344);
    Call call = script(0x8030738, args);
    EXPECT_EQ(call.answer, kDone);
    // On a jump the routine writes the script position itself. The special length tells the caller
    // not to add nine parameter bytes to the new position.
    EXPECT_EQ(call.length, kScriptPcMoved);
    EXPECT_EQ(core->read32(0x3002C60), 0x02001000u);

    core->write32(0x3002C60, 0);
    put_word(12, actor::kScriptBase, 0x11223345);
    // A different script or an inactive actor is no error: the nine bytes are consumed and the
    // position stays untouched. An actor index beyond the table, tried last, is a failure.
    EXPECT_EQ(script(0x8030738, args).length, 9);
    put_word(12, actor::kScriptBase, 0x11223344);
    core->write8(rec(12) + actor::kActive, 0);
    EXPECT_EQ(script(0x8030738, args).length, 9);
    EXPECT_EQ(core->read32(0x3002C60), 0u);

    std::vector<uint8_t> beyond = args;
    beyond[0] = 32;
    EXPECT_EQ(script(0x8030738, beyond).answer, kFailed);
}

TEST_F(Scene802f, RegistersTradePositionsWithAnActor) {
    // X, height and Y go to three registers in a row, in that order, starting at the number given.
    // With 13 they fill 13, 14 and 15, the last three there are.
    put_word(7, actor::kX, 0x100);
    put_word(7, actor::kHeight, 0x200);
    put_word(7, actor::kY, 0x300);
    Call call = script(0x8030610, {7, 13});
    EXPECT_EQ(call.answer, kDone);
    EXPECT_EQ(call.length, 2);
    EXPECT_EQ(read_pointer_register(*core, 13), 0x100u);
    EXPECT_EQ(read_pointer_register(*core, 15), 0x300u);
    EXPECT_EQ(script(0x8030650, {9, 13}).answer, kDone);
    EXPECT_EQ(word(9, actor::kHeight), 0x200u);
    // Register 14 would reach past the sixteen.
    write_pointer_register(*core, 15, 0xAB);
    EXPECT_EQ(script(0x8030650, {9, 14}).answer, kFailed);
    EXPECT_EQ(script(0x8030610, {7, 14}).answer, kFailed);
    // Starting at 14 would need a register 16. The refusal comes before anything is stored, as
    // register 15 still has its marker.
    EXPECT_EQ(read_pointer_register(*core, 15), 0xABu);
    EXPECT_EQ(script(0x8030610, {40, 0}).answer, kFailed);
}

TEST_F(Scene802f, WalkingTowardAPointTakesHalfAPixelPerAxisAndCall) {
    place(kPlayer, 10, 10);
    const std::vector<uint8_t> args = {11, 0, 9, 0};  // to (11, 9)
    uint32_t calls = 0;
    // The loop ends at ten calls if arrival is never reported, so a walk that misses its goal
    // fails the count below instead of hanging the test.
    for (; calls < 10 && result() != 1; ++calls) {
        const uint32_t x = word(kPlayer, actor::kX), y = word(kPlayer, actor::kY);
        const Call call = script(0x8031450, args);
        EXPECT_EQ(call.answer, kDone);
        EXPECT_EQ(call.length, 4);
        // The subtraction is unsigned, so a step in the wrong direction would show up as a huge
        // number. X grows toward 11 and Y shrinks toward 9, hence the reversed order in the Y
        // check.
        EXPECT_LE(word(kPlayer, actor::kX) - x, 0x8000u);
        EXPECT_LE(y - word(kPlayer, actor::kY), 0x8000u);
    }
    EXPECT_EQ(calls, 3u);  // two steps, then the call that reports arrival
    EXPECT_EQ(word(kPlayer, actor::kX), whole_position(11));
    EXPECT_EQ(word(kPlayer, actor::kY), whole_position(9));
}

TEST_F(Scene802f, LiftingAndPlacingActors) {
    place(5, 0, 100);
    EXPECT_EQ(script(0x8031E00, {5, 1}).length, 2);
    // Lifting moves 0x108000, or 16.5 pixels, from Y into the height. Putting the actor down again
    // must restore Y exactly, or repeated lifts would make it creep.
    EXPECT_EQ(word(5, actor::kHeight), 0x108000u);
    EXPECT_EQ(word(5, actor::kY), whole_position(100) - 0x108000u);
    EXPECT_EQ(script(0x8031E00, {5, 0}).answer, kDone);
    EXPECT_EQ(word(5, actor::kY), whole_position(100));
    EXPECT_EQ(word(5, actor::kHeight), 0u);

    // Variable 17 becomes the active byte. Halfwords 16 and 17 hold the stored X and Y, and
    // halfword 34 replaces one of them: the Y when the parameter is 1, giving (40, 60), and the X
    // when it is 0, giving (60, 50).
    set_var(17, 3);
    set_hvar(16, 40);
    set_hvar(17, 50);
    set_hvar(34, 60);
    EXPECT_EQ(script(0x80311E4, {1}).length, 1);
    EXPECT_EQ(active_of(kPlayer), 3);
    EXPECT_EQ(word(kPlayer, actor::kX), whole_position(40));
    EXPECT_EQ(word(kPlayer, actor::kY), whole_position(60));
    EXPECT_EQ(script(0x80311E4, {0}).answer, kDone);
    EXPECT_EQ(word(kPlayer, actor::kX), whole_position(60));
    EXPECT_EQ(word(kPlayer, actor::kY), whole_position(50));
}

// Actor 13 gets a script from a table indexed by character, level and side, while actor 10 is set
// moving in direction d. The distance between them goes to the halfword variable named by the
// second parameter, and the third names the variable with the character.
TEST_F(Scene802f, TheFacingPairPicksTheScriptBySideAndLevel) {
    struct Case {
        uint8_t d;
        int32_t x13, y13;  // actor 10 stands at (100, 60)
        uint8_t fast;
        uint32_t level, side;
        uint16_t distance;
        int32_t vx, vy;
    };
    const Case cases[] = {
        {1, 110, 60, 0, 0, 2, 10, 0, -0x10000},   // right of 10 on the x axis
        {2, 90, 60, 1, 1, 3, 5, 0, 0x20000},      // left, halved, faster
        {3, 100, 70, 0, 0, 0, 10, -0x10000, 0},   // below on the y axis
        {4, 100, 60, 0, 2, 3, 0, 0x10000, 0},     // same place: side d - 1, level 2
        {1, 100, 80, 0, 0, 0, 20, 0, -0x10000},   // same x: secondary y distance
        {2, 100, 200, 0, 2, 1, 0, 0, 0x10000},    // y outside the band: distance 0
        {5, 100, 50, 0, 0, 1, 10, 0, 0},          // no move for d = 5
    };
    // Character 2 skips two blocks of 48 bytes. A block is three levels of four sides with one
    // word per side.
    set_var(20, 2);
    for (const Case& c : cases) {
        place(10, 100, 60);
        place(13, c.x13, c.y13);
        // The 5 is a marker. A direction from 1 to 4 sets both velocities, so the idle axis has to
        // become 0, while d = 5 must leave the marker alone.
        put_word(10, actor::kVelocityX, 0x5);
        put_word(10, actor::kVelocityY, 0x5);
        // A non-zero variable 96 halves the stored distance, selects level 1 in the second row and
        // doubles the speed from 0x10000 to 0x20000.
        set_var(96, c.fast);
        // For the second row this is 0x2001384 + 96 + 16 + 12 = 0x2001400. Storing a number made
        // from the slot's own address gives different slots different scripts, so reading a
        // neighbouring entry would show.
        const uint32_t slot = 0x2001384 + 48 * 2 + 16 * c.level + 4 * c.side;
        core->write32(slot, 0x8800000 + slot);
        const Call call = script(0x802F344, {c.d, 60, 20});
        EXPECT_EQ(call.answer, kDone);
        EXPECT_EQ(call.length, 3);
        EXPECT_EQ(script_of(13), 0x8800000 + slot) << int(c.d) << " " << c.x13 << "," << c.y13;
        EXPECT_EQ(hvar(60), c.distance) << int(c.d) << " " << c.x13 << "," << c.y13;
        if (c.d <= 4) {
            EXPECT_EQ(int32_t(word(10, actor::kVelocityX)), c.vx);
            EXPECT_EQ(int32_t(word(10, actor::kVelocityY)), c.vy);
        } else {
            EXPECT_EQ(word(10, actor::kVelocityX), 5u);
        }
    }
}

TEST_F(Scene802f, TheFacingPairChecksActor10OnlyAfterTurning13) {
    // A table laid so that actor 13's script word covers the actor count:
    // turning 13 leaves only ten actors, and actor 10 must then stay put.
    const uint32_t table = kActorCount - 13 * kActorRecordSize - actor::kScriptBase;
    core->write32(kActorTable, table);
    place(10, 100, 60);
    place(13, 110, 60);
    put_word(10, actor::kVelocityY, 5);
    set_var(20, 0);
    set_var(96, 0);
    // Character 0, level 0 and side 2 select this word. Its lowest byte is 10, so once it is
    // stored as actor 13's script the count reads 10 and index 10 is no longer valid.
    core->write32(0x2001384 + 4 * 2, 0x880000A);
    const Call call = script(0x802F344, {1, 60, 20});
    EXPECT_EQ(call.answer, kFailed);
    // Turning actor 13 and storing the distance come before the check that fails, so both effects
    // remain. Moving that check to the front of the routine would change what is left in memory.
    EXPECT_EQ(core->read32(table + 13 * kActorRecordSize + actor::kScriptBase), 0x880000Au);
    EXPECT_EQ(hvar(60), 10);
    EXPECT_EQ(word(10, actor::kVelocityY), 5u);
}

TEST_F(Scene802f, TheSpawnPairUsesTheKindTables) {
    // Parameter k = 2 gives s = 1. X and both scripts are looked up with s, but Y is looked up
    // with k itself, which is why its table is filled one entry further on.
    core->write16(0x2001504 + 2 * 1, 30);         // x of kind s = 1
    core->write16(0x200150A + 2 * 2, 70);         // y of kind k = 2
    core->write32(0x2001324 + 4 * 1, 0x88AAAA1);  // actor 10's script
    set_var(110, 1);
    // Actor 13's script takes two steps: the character number selects a list, and s selects the
    // word in that list.
    core->write32(0x2001374 + 4, 0x2001600);      // character 1's list
    core->write32(0x2001600 + 4, 0x88BBBB1);
    const Call call = script(0x802F1C8, {2});
    EXPECT_EQ(call.answer, kDone);
    EXPECT_EQ(call.length, 1);
    EXPECT_EQ(script_of(10), 0x88AAAA1u);
    EXPECT_EQ(script_of(13), 0x88BBBB1u);
    EXPECT_EQ(active_of(10), 2);
    EXPECT_EQ(placement_of(10), 0x33);
    EXPECT_EQ(placement_of(13), 0x71);
    EXPECT_EQ(word(13, actor::kX), whole_position(30));
    EXPECT_EQ(word(13, actor::kY), whole_position(70));
    EXPECT_EQ(hvar(42), 40);
    EXPECT_EQ(hvar(43), 0);

    // Kind 1 (s = 0) with a non-zero result: the second tables, actor 13 lower.
    write_result_word(*core, 1);
    core->write16(0x2001504, 12);
    core->write16(0x200150A + 2, 20);
    core->write32(0x2001334, 0x88AAAA2);
    core->write32(0x2001454 + 48, 0x88BBBB2);
    EXPECT_EQ(script(0x802F1C8, {1}).answer, kDone);
    EXPECT_EQ(script_of(10), 0x88AAAA2u);
    EXPECT_EQ(script_of(13), 0x88BBBB2u);
    EXPECT_EQ(word(13, actor::kY), whole_position(44));
    EXPECT_EQ(hvar(42), 20);
    EXPECT_EQ(hvar(43), 20);

    make_scene(12);  // actor 13 missing
    EXPECT_EQ(script(0x802F1C8, {2}).answer, kFailed);
}

TEST_F(Scene802f, TurningAPairRunsTheTurnRoutineTwice) {
    test::RomBuilder rom;
    core->rom_data = rom.bytes().data();
    core->rom_size = rom.bytes().size();
    // Two parameter blocks of three bytes for the turn routine, starting with the variable to
    // write and the actor to turn: 96 with actor 10, then 100 with actor 13. The script's own
    // parameter names the actor they turn toward.
    test::GuestWriter(*core).put_bytes(0x2001524, {96, 10, 0, 100, 13, 0});
    place(10, 50, 50);
    place(13, 80, 50);
    place(5, 50, 90);
    const Call call = script(0x80306C4, {5});
    EXPECT_EQ(call.answer, kDone);
    EXPECT_EQ(call.length, 1);
    // The turn routine counted each direction down by one.
    EXPECT_EQ(var(96), 4);  // 5 is below 10: eight-way 5, less one
    EXPECT_EQ(var(99), 0);
    EXPECT_EQ(var(103), 0);

    EXPECT_EQ(script(0x80306C4, {40}).answer, kFailed);
    // This overwrites the 13 in the second block. The first run still has a valid actor, so the
    // failure must come from the second.
    test::GuestWriter(*core).put8(0x2001528, 40);  // the second run names no actor
    EXPECT_EQ(script(0x80306C4, {5}).answer, kFailed);
    // The image belongs to a local builder, so the core's pointer is cleared before that goes out
    // of scope.
    core->rom_data = nullptr;
    core->rom_size = 0;
}

// --- Steering.

class PlayerSteering : public Scene802f {
protected:
    void SetUp() override {
        Scene802f::SetUp();
        // Song 27 on player 0, whose state is zero: stopping it changes nothing.
        rom.put32(kRomSongTable + 8 * 27, 0x8100000).put16(kRomSongTable + 8 * 27 + 4, 0);
        rom.put32(kRomPlayerTable, 0x2020000);
        core->rom_data = rom.bytes().data();
        core->rom_size = rom.bytes().size();
        set_var(42, 1);  // the sound is switched off
    }
    void TearDown() override {
        core->rom_data = nullptr;
        core->rom_size = 0;
    }
    int32_t vx() { return int32_t(word(kPlayer, actor::kVelocityX)); }
    int32_t vy() { return int32_t(word(kPlayer, actor::kVelocityY)); }
    test::RomBuilder rom;
};

// Sideways speed builds up by 0x800 per call, to 0x10000 going left but 0x18000 going right:
// 0x17C00 would reach 0x18400 and is held at 0x18000. Vertical speed is set outright to plus or
// minus 0x8000. When opposite keys are held, Down and Left win.
TEST_F(PlayerSteering, TheDpadSetsTheVelocities) {
    struct Case {
        uint16_t keys;
        int32_t vx_before, vx, vy;
    };
    const Case cases[] = {
        {kDown | kUp, 0, 0, 0x8000},
        {kUp, 0, 0, -0x8000},
        {kLeft | kRight, 0, -0x800, 0},  // Left wins
        {kLeft, -0xF800, -0x10000, 0},
        {kLeft, -0x10000, -0x10000, 0},
        {kRight, 0x17C00, 0x18000, 0},
        {kRight, 0x800, 0x1000, 0},
        {0, 0x900, 0x100, 0},
        {0, -0x900, -0x100, 0},
        {0, 0x500, 0, 0},
    };
    // Without a sideways key the speed falls by 0x800 toward zero, so 0x900 leaves 0x100, and
    // 0x500, less than one step, becomes 0 and does not change sign. vy is not preset, so its
    // zeros show that the routine rewrites it.
    for (const Case& c : cases) {
        put_word(kPlayer, actor::kVelocityX, uint32_t(c.vx_before));
        hold_keys(c.keys);
        EXPECT_EQ(script(0x8031250).answer, kDone) << c.keys << " " << c.vx_before;
        EXPECT_EQ(vx(), c.vx) << c.keys << " " << c.vx_before;
        EXPECT_EQ(vy(), c.vy) << c.keys << " " << c.vx_before;
    }
}

TEST_F(PlayerSteering, WithNoKeyThePlayerSlowsToTheStoppedPose) {
    put_word(kPlayer, actor::kVelocityX, 0x1000);
    hold_keys(0);
    // 0x1000 is two steps of 0x800, so the second call brings the speed to zero and the player and
    // actor 29 to their stopped scripts.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(script(0x8031250).answer, kDone);
    EXPECT_EQ(vx(), 0);
    EXPECT_EQ(script_of(kPlayer), 0x88ACD94u);
    EXPECT_EQ(script_of(29), 0x88E7880u);
    EXPECT_EQ(core->read8(0x3001140), 0);

    hold_keys(kLeft);
    EXPECT_EQ(script(0x8031250).answer, kDone);
    EXPECT_EQ(script_of(kPlayer), 0x88ACB38u);
    EXPECT_EQ(script_of(29), 0x88E7888u);
    EXPECT_EQ(core->read8(0x3001140), 1);  // screen effect 12 on
    // Effect records are 44 bytes long with the script word at +24, so this is record 12. The byte
    // at 0x3001140 was 0 in the stopped pose and goes to 1 with the moving one.
    EXPECT_EQ(core->read32(kEffectArea + 44 * 12 + 24), 0x88E77FBu);
}

TEST_F(PlayerSteering, ARefusedSongFailsTheStep) {
    // The song's entry now names music player 6. The core reads the builder's bytes directly, so
    // the change counts without attaching the image again. With no key held and no speed the step
    // goes to the stopped pose, and its failed song stop must fail the whole step.
    rom.put16(kRomSongTable + 8 * 27 + 4, 6);
    hold_keys(0);
    EXPECT_EQ(script(0x8031250).answer, kFailed);
}

// --- Poses and clamping.

TEST_F(Scene802f, PosesMoveThePartnerAndItsPropsWhenThePartnerTakesPart) {
    // The flag has to be set first, since the partner and the props around it change when the
    // partner takes part.
    partner_joins(true);
    EXPECT_EQ(value(0x8031568).answer, kDone);
    EXPECT_EQ(script_of(kPlayer), 0x88ACB03u);
    EXPECT_EQ(script_of(kPartner), 0x88B4FEDu);
    EXPECT_EQ(active_of(23), 1);
    // This is -20 pixels plus the half pixel that whole positions carry: 0xFFEC0000 + 0x8000.
    EXPECT_EQ(word(13, actor::kX), 0xFFEC8000u);
    EXPECT_EQ(follow_flag(), 1);  // a plain script: the partner keeps following

    EXPECT_EQ(value(0x8031670).answer, kDone);
    EXPECT_EQ(script_of(kPartner), 0x88B511Au);
    EXPECT_EQ(active_of(23), 0);
    EXPECT_EQ(word(13, actor::kHeight), whole_position(-1));
    EXPECT_EQ(word(13, actor::kY), whole_position(1));

    // Already in the pose: only actor 29 and the effect are looked at.
    core->write8(rec(23) + actor::kActive, 7);
    EXPECT_EQ(value(0x8031670).answer, kDone);
    EXPECT_EQ(active_of(23), 7);

    // With 29 actors index 29 is missing, and the pose needs that actor.
    make_scene(29);
    EXPECT_EQ(value(0x8031568).answer, kFailed);
}

// The clamps look at position plus velocity, the place the player is about to reach. A step that
// stays inside is left alone and the position is not advanced here. A step that would leave the
// band loses both velocities, not just the one that caused it.
TEST_F(Scene802f, ClampingKeepsThePlayerInTheBand) {
    struct Case {
        uint32_t routine;
        int32_t x, y, vx, vy;
        int32_t x_after, y_after, vx_after, vy_after;
    };
    // The band runs from 0x788000 to 0x988000 in Y, with both ends allowed. Going down from
    // 0x980000 by 0x8000 passes, and by 0x8001 the player is put on the edge and stopped. The left
    // wall leaves X where it was, while the right cap moves the player onto 0x958000.
    const Case cases[] = {
        {0x803196C, 0x800000, 0x788000, 0, -0x8001, 0x800000, 0x788000, 0, 0},    // next y 0x787FFF
        {0x803196C, 0x800000, 0x980000, 0, 0x8000, 0x800000, 0x980000, 0, 0x8000},  // next y 0x988000
        {0x803196C, 0x800000, 0x980000, 0, 0x8001, 0x800000, 0x988000, 0, 0},
        {0x8031358, 0x468000, 0x800000, -0x1000, 0x100, 0x468000, 0x800000, 0, 0},  // the left wall
        {0x8031358, 0x3D8000, 0x848000, -0x1000, 0, 0x3D8000, 0x848000, -0x1000, 0},  // lower: wall further left
        {0x8031358, 0x3D8000, 0x830000, -0x1000, 0, 0x3D8000, 0x830000, 0, 0},
        {0x8031A20, 0x958000, 0x800000, 0x10, 0, 0x958000, 0x800000, 0, 0},           // the right cap
        // The walls and the cap from both sides (next x and y as written after the arrow).
        {0x8031358, 0x468FFF, 0x800000, -0x1000, 0, 0x468FFF, 0x800000, 0, 0},          // -> 0x467FFF
        {0x8031358, 0x469000, 0x800000, -0x1000, 0, 0x469000, 0x800000, -0x1000, 0},    // -> 0x468000
        {0x8031358, 0x3D8000, 0x837FFF, -0x1000, 0, 0x3D8000, 0x837FFF, 0, 0},          // upper wall still
        {0x8031358, 0x3D8000, 0x838000, -0x1000, 0, 0x3D8000, 0x838000, -0x1000, 0},    // lower wall
        {0x8031358, 0x3C8FFF, 0x848000, -0x1000, 0, 0x3C8FFF, 0x848000, 0, 0},          // -> 0x3C7FFF
        {0x8031358, 0x3C9000, 0x848000, -0x1000, 0, 0x3C9000, 0x848000, -0x1000, 0},    // -> 0x3C8000
        {0x8031A20, 0x957FEF, 0x800000, 0x10, 0, 0x957FEF, 0x800000, 0x10, 0},          // -> 0x957FFF
        {0x8031A20, 0x957FF0, 0x800000, 0x10, 0, 0x958000, 0x800000, 0, 0},             // -> 0x958000
        {0x803196C, 0x958000, 0x800000, 0x10, 0, 0x958000, 0x800000, 0x10, 0},          // no cap in mode 1
        {0x8031A20, 0x958000, 0x800000, 0x10, 0, 0x958000, 0x800000, 0, 0},             // ends stopped
    };
    // The left wall depends on Y: 0x468000 above Y 0x838000, and 0x3C8000 from there on down.
    // Reaching a wall's own value is still allowed, one unit less is not. The right cap is
    // stricter and already stops the player on reaching 0x958000.
    for (const Case& c : cases) {
        put_word(kPlayer, actor::kX, uint32_t(c.x));
        put_word(kPlayer, actor::kY, uint32_t(c.y));
        put_word(kPlayer, actor::kVelocityX, uint32_t(c.vx));
        put_word(kPlayer, actor::kVelocityY, uint32_t(c.vy));
        EXPECT_EQ(script(c.routine).answer, kDone) << std::hex << c.routine << " " << c.x;
        EXPECT_EQ(int32_t(word(kPlayer, actor::kX)), c.x_after) << std::hex << c.routine << " " << c.x;
        EXPECT_EQ(int32_t(word(kPlayer, actor::kY)), c.y_after) << std::hex << c.routine << " " << c.y;
        EXPECT_EQ(int32_t(word(kPlayer, actor::kVelocityX)), c.vx_after) << std::hex << c.routine << " " << c.x;
        EXPECT_EQ(int32_t(word(kPlayer, actor::kVelocityY)), c.vy_after) << std::hex << c.routine << " " << c.y;
    }
    // The cap sets the stopped pose; moving right sets the moving pose.
    EXPECT_EQ(script_of(kPlayer), 0x88ACD94u);
    // The last row left the player in the stopped pose, so the script seen below must come from
    // this call.
    put_word(kPlayer, actor::kVelocityX, 0x100);
    EXPECT_EQ(script(0x803196C).answer, kDone);
    EXPECT_EQ(script_of(kPlayer), 0x88ACB03u);
}

// --- Region tests and party checks.

TEST_F(Scene802f, RegionTestsWriteTheResultWord) {
    struct Case {
        uint32_t routine;
        int32_t x, y;
        uint16_t result;
    };
    // The number tells which region the player is in, with 0 for none. Edges belong to their
    // region: for 0x80313D0 the first covers X 0xD08000 to 0xF88000 with Y at most 0x788000. The
    // third region of the first two routines starts at X 0x1088000, and 0x8031A8C has none there.
    const Case cases[] = {
        {0x80313D0, 0xD08000, 0x788000, 1}, {0x80313D0, 0xF88001, 0x788000, 0}, {0x80313D0, 0x3C8000, 0x988000, 2},
        {0x80313D0, 0x1088000, 0x700000, 3}, {0x80313D0, 0x800000, 0x800000, 0},
        {0x80319B8, 0x408000, 0x988000, 1}, {0x80319B8, 0x208000, 0x988000, 2}, {0x80319B8, 0x1088000, 0, 3},
        {0x80319B8, 0x800000, 0x800000, 0},
        {0x8031A8C, 0x588000, 0x788000, 1}, {0x8031A8C, 0x1088000, 0, 0}, {0x8031A8C, 0x100000, 0x900000, 2},
        // Every edge of every band from both sides.
        {0x80313D0, 0xD07FFF, 0x788000, 0}, {0x80313D0, 0xF88000, 0x788000, 1}, {0x80313D0, 0xD08000, 0x788001, 0},
        {0x80313D0, 0x3C7FFF, 0x988000, 0}, {0x80313D0, 0x508000, 0x988000, 2}, {0x80313D0, 0x508001, 0x988000, 0},
        {0x80313D0, 0x3C8000, 0x987FFF, 0}, {0x80313D0, 0x1087FFF, 0x700000, 0},
        {0x80319B8, 0x407FFF, 0x988000, 0}, {0x80319B8, 0x708000, 0x988000, 1}, {0x80319B8, 0x708001, 0x988000, 0},
        {0x80319B8, 0x408000, 0x987FFF, 0}, {0x80319B8, 0x208001, 0x988000, 0}, {0x80319B8, 0x1087FFF, 0, 0},
        {0x8031A8C, 0x587FFF, 0x788000, 0}, {0x8031A8C, 0x908000, 0x788000, 1}, {0x8031A8C, 0x908001, 0x788000, 0},
        {0x8031A8C, 0x588000, 0x788001, 0}, {0x8031A8C, 0x208000, 0x900000, 2}, {0x8031A8C, 0x208001, 0x900000, 0},
    };
    for (const Case& c : cases) {
        // The 9 is no valid region, so a row expecting 0 proves that the routine clears the word
        // and does not merely skip it.
        write_result_word(*core, 9);
        put_word(kPlayer, actor::kX, uint32_t(c.x));
        put_word(kPlayer, actor::kY, uint32_t(c.y));
        EXPECT_EQ(script(c.routine).answer, kDone);
        EXPECT_EQ(result(), c.result) << std::hex << c.routine << " " << c.x << "," << c.y;
    }
    core->write8(kPlayerIndex, 40);
    EXPECT_EQ(script(0x80313D0).answer, kFailed);
}

TEST_F(Scene802f, StepBytesWalkThePartnerToThePlayer) {
    struct Case {
        int32_t player_x, partner_x;
        std::vector<uint8_t> bytes;
    };
    // The steps are 8 pixels, 4 to the right and 3 to the left. A distance of 12 cannot be met:
    // one step leaves 4, the next overshoots to -4, and from there the walk swings back and forth
    // until the 16 bytes are full.
    const std::vector<uint8_t> twelve = {4, 4, 3, 4, 3, 4, 3, 4, 3, 4, 3, 4, 3, 4, 3, 4};
    const Case cases[] = {
        {100, 84, {4, 4}},
        {84, 108, {3, 3, 3}},
        {100, 100, {}},
        {112, 100, twelve},
    };
    for (const Case& c : cases) {
        // Filling the buffer with 9 shows that the bytes behind the last step are cleared, so
        // steps from a longer walk cannot linger.
        for (uint32_t i = 0; i < 16; ++i) core->write8(0x3002A90 + i, 9);
        place(kPlayer, c.player_x, 0);
        place(kPartner, c.partner_x, 0);
        core->write8(rec(kPlayer) + actor::kX, 0x12);  // fractions do not count
        EXPECT_EQ(script(0x8031AE4).answer, kDone);
        EXPECT_EQ(core->read8(0x3002BF8), c.bytes.size());
        for (uint32_t i = 0; i < 16; ++i)
            EXPECT_EQ(core->read8(0x3002A90 + i), i < c.bytes.size() ? c.bytes[i] : 0) << c.player_x << " " << i;
    }
    core->write8(kPartnerIndex, 40);
    EXPECT_EQ(script(0x8031AE4).answer, kFailed);
}

TEST_F(Scene802f, PartyDistanceChecks) {
    place(kPlayer, 100, 0);
    place(kPartner, 100, 0);
    EXPECT_EQ(script(0x8031B90).answer, kDone);
    EXPECT_EQ(core->read8(0x2004580), 1);
    // The first check wants the same X down to the last fraction: one unit of 1/65536 pixel is
    // enough to turn the answer to 0.
    put_word(kPartner, actor::kX, whole_position(100) + 1);
    script(0x8031B90);
    EXPECT_EQ(core->read8(0x2004580), 0);

    put_word(kPartner, actor::kX, whole_position(68) + 1);  // 31 px and a bit
    script(0x8031BDC);
    EXPECT_EQ(core->read8(0x2004580), 0);
    // The second check is met at a distance of 32 pixels, here with the partner on the right. Just
    // under 32 on the left did not count, so the distance is not rounded up.
    place(kPartner, 132, 0);
    script(0x8031BDC);
    EXPECT_EQ(core->read8(0x2004580), 1);
}

TEST_F(Scene802f, LimitsOfTheBandSetTheModuleResult) {
    struct Case {
        uint32_t routine;
        int32_t x;
        uint8_t v97, v123, v425;
        uint8_t result;
    };
    // The two routines test opposite ends. 0x8031C34 succeeds from its limit upward, at 192 or 96,
    // and 0x8031CA4 up to its limit, at 88 or 184. Variables 97, 123 and 425 move the limit: X 120
    // passes with variable 123 clear, although with it set 89 is already too far.
    const Case cases[] = {
        {0x8031C34, 192, 1, 0, 0, 1}, {0x8031C34, 191, 1, 0, 0, 0}, {0x8031C34, 96, 0, 0, 2, 1},
        {0x8031C34, 95, 0, 0, 2, 0},  {0x8031CA4, 88, 1, 1, 0, 1}, {0x8031CA4, 89, 1, 1, 0, 0},
        {0x8031CA4, 120, 1, 0, 0, 1}, {0x8031CA4, 184, 0, 0, 2, 1}, {0x8031CA4, 185, 0, 0, 2, 0},
    };
    for (const Case& c : cases) {
        set_var(96, 0);
        set_var(97, c.v97);
        set_var(123, c.v123);
        set_var(425, c.v425);
        place(kPlayer, c.x, 0);
        EXPECT_EQ(script(c.routine).answer, kDone);
        EXPECT_EQ(var(96), c.result) << std::hex << c.routine << std::dec << " " << c.x;
    }
}

TEST_F(Scene802f, ScriptsForFacingsAndHeights) {
    // 0x8032BA4: the actor in byte variable 18 looks at actor 10.
    set_var(18, 12);
    place(12, 50, 50);
    place(10, 80, 50);
    // Actor 10 is to the right of actor 12, which is direction 4, so the fifth word of the table
    // is used.
    core->write32(0x2001538 + 4 * 4, 0x88CCCC4);
    EXPECT_EQ(script(0x8032BA4).answer, kDone);
    EXPECT_EQ(script_of(12), 0x88CCCC4u);
    set_var(18, 40);
    EXPECT_EQ(script(0x8032BA4).answer, kFailed);

    // 0x8030514: actor 13 turns to actor 10.
    place(13, 80, 90);  // below actor 10: 10 sees it down (2), it faces up (1)
    EXPECT_EQ(value(0x8030514).answer, kDone);
    EXPECT_EQ(active_of(13), 1);
    EXPECT_EQ(script_of(13), 0x88D70D5u);

    // Actor 16's script by actor 10's height on screen.
    put_word(10, actor::kY, 0x580000);
    EXPECT_EQ(value(0x80302A0).answer, kDone);
    EXPECT_EQ(script_of(16), 0x88DF495u);
    EXPECT_EQ(follow_flag(), 1);
    // One unit less than 0x580000 selects the other script, so the edge itself belongs to the
    // lower part of the screen.
    put_word(10, actor::kY, 0x57FFFF);
    EXPECT_EQ(value(0x80302A0).answer, kDone);
    EXPECT_EQ(script_of(16), 0x88DF4CAu);

    // 0x8031D48: heights by level.
    set_var(425, 2);
    set_var(426, 1);
    EXPECT_EQ(script(0x8031D48).answer, kDone);
    // One level is 24 pixels. Two levels take 48 from 152.5, which leaves the player at 104.5.
    // Variable 425 holds the player's level and 426 the partner's.
    EXPECT_EQ(word(kPlayer, actor::kY), 0x988000u - 2 * 0x180000u);
    EXPECT_EQ(word(kPartner, actor::kY), 0x988000u - 0x180000u);
}

TEST_F(Scene802f, CharacterScenesSetScriptsAndSpeakers) {
    partner_joins(true);
    EXPECT_EQ(value(0x80310C8).answer, kDone);
    EXPECT_EQ(script_of(kPlayer), 0x88A6761u);
    EXPECT_EQ(script_of(kPartner), 0x88AACAFu);
    EXPECT_EQ(speaker(), kPlayer);
    EXPECT_EQ(speaker_script(), 0x88A6761u);

    // The actors right after the player and the partner become their children, so the parent byte
    // names the role's index. Effect 4 gets its script in the same call.
    EXPECT_EQ(value(0x802FC70).answer, kDone);
    EXPECT_EQ(core->read32(kEffectArea + 44 * 4 + 24), 0x88E1338u);
    EXPECT_EQ(script_of(kPlayer + 1), 0x88E214Eu);
    EXPECT_EQ(parent_of(kPlayer + 1), kPlayer);
    EXPECT_EQ(parent_of(kPartner + 1), kPartner);
    EXPECT_EQ(script_of(kPartner), 0x88AA63Fu);

    EXPECT_EQ(script(0x8030714).answer, kDone);
    EXPECT_EQ(speaker(), 9);
    EXPECT_EQ(script_of(9), 0x88E741Bu);

    // The active byte doubles as an index here: 3 selects the fourth word of the table at
    // 0x2001528. The speaker's script has to change along with the player's, or the two would
    // disagree.
    core->write8(rec(kPlayer) + actor::kActive, 3);
    core->write32(0x2001528 + 12, 0x88A0003);
    EXPECT_EQ(value(0x8031840).answer, kDone);
    EXPECT_EQ(script_of(kPlayer), 0x88A0003u);
    EXPECT_EQ(speaker_script(), 0x88A0003u);

    // Actor 13 names its facing in the active byte; actor 10 is above it.
    place(10, 50, 20);
    place(13, 50, 60);
    set_var(110, 2);
    // Actor 10 is straight above, direction 1, which goes into the active byte. The character's
    // list starts with direction 1, so the script is word 0 and not word 1.
    core->write32(0x2001374 + 8, 0x2001700);
    core->write32(0x2001700, 0x88D0001);
    EXPECT_EQ(script(0x802F628).answer, kDone);
    EXPECT_EQ(active_of(13), 1);
    EXPECT_EQ(script_of(13), 0x88D0001u);
}

TEST_F(Scene802f, TwoSpawnsFromVariables) {
    // The variables count in steps of 8 pixels: 4 and 5 put actor 16 at (32, 40). Variables 38 and
    // 39 choose the scripts for actors 16 and 19.
    set_hvar(34, 4);
    set_hvar(35, 5);
    set_hvar(36, 10);
    set_hvar(37, 30);
    set_hvar(38, 1);
    set_hvar(39, 2);
    core->write32(0x2001538 + 4, 0x88E0001);
    core->write32(0x2001538 + 8, 0x88E0002);
    EXPECT_EQ(script(0x8032BD4).answer, kDone);
    EXPECT_EQ(word(16, actor::kX), whole_position(32));
    EXPECT_EQ(word(16, actor::kY), whole_position(40));
    EXPECT_EQ(script_of(19), 0x88E0002u);
    EXPECT_EQ(word(19, actor::kY), whole_position(200));  // 30 limited to 25
    EXPECT_EQ(active_of(19), 2);
    // With 23 in variable 36 the limit of 25 on actor 19's Y is lifted, and 30 * 8 = 240 comes
    // through.
    set_hvar(36, 23);
    EXPECT_EQ(script(0x8032BD4).answer, kDone);
    EXPECT_EQ(word(19, actor::kY), whole_position(240));

    // Registers 0 to 2 and 3 to 5 are two position triples in the order X, height, Y, as the
    // register routines store them. The heights in 1 and 4 are passed over. The values carry half
    // a pixel that the whole numbers 1, 3, 4 and 6 must drop.
    for (uint32_t r : {0u, 2u, 3u, 5u}) write_pointer_register(*core, r, 0x10000 * (r + 1) + 0x8000);
    EXPECT_EQ(script(0x8032D0C).answer, kDone);
    EXPECT_EQ(hvar(34), 1);
    EXPECT_EQ(hvar(35), 3);
    EXPECT_EQ(hvar(36), 4);
    EXPECT_EQ(hvar(37), 6);
}

// --- Actor routines.

TEST_F(Scene802f, TheDistanceTestSkipsByAxisAndSign) {
    struct Case {
        uint8_t axis;
        int32_t dx, dy;  // 16.16, actor minus player
        uint8_t halve;
        int32_t length;
        uint16_t distance;
    };
    // The length is the two parameter bytes plus a multiple of 5 that selects one of the
    // instructions behind the call: 22 when the actor is left of the player, 17 right, 12 above, 7
    // below and 2 for no difference on the axis tested. The distance uses the whole part rounded
    // downward, so half a pixel to the left counts as 1, and halving makes that 0.
    const Case cases[] = {
        {0, -0x8000, 0, 0, 22, 1}, {1, -0x8000, 0, 1, 22, 0}, {2, 0, 0x50000, 0, 2, 0},
        {2, 0x50000, 0, 0, 17, 5}, {3, 0, 0x50000, 1, 7, 2},  {3, 0, -0x30000, 0, 12, 3},
    };
    for (const Case& c : cases) {
        place(kPlayer, 100, 100);
        put_word(5, actor::kX, uint32_t(int32_t(whole_position(100)) + c.dx));
        put_word(5, actor::kY, uint32_t(int32_t(whole_position(100)) + c.dy));
        set_var(96, c.halve);
        const auto call = actor_routine(0x802F50C, 5, {c.axis, 70});
        EXPECT_EQ(call.answer, kDone);
        EXPECT_EQ(call.length, c.length) << int(c.axis) << " " << c.dx << " " << c.dy;
        EXPECT_EQ(call.yield, 0u);
        EXPECT_EQ(hvar(70), c.distance) << int(c.axis) << " " << c.dx << " " << c.dy;
    }
    core->write8(kPlayerIndex, 40);
    EXPECT_EQ(actor_routine(0x802F50C, 5, {0, 70}).answer, kFailed);
}

TEST_F(Scene802f, ActorRoutinesMoveAndYield) {
    // The velocity is the way to (0xE08000, 0xB88000) divided by 48. The 144 units left in X give
    // 3. Y is 47 units too far, and the division has to round toward zero, since rounding down
    // would give -1.
    put_word(5, actor::kX, 0xE08000 - 48 * 3);
    put_word(5, actor::kY, 0xB88000 + 47);
    auto call = actor_routine(0x802FFF4, 5);
    EXPECT_EQ(call.answer, kDone);
    EXPECT_EQ(call.yield, 0u);
    EXPECT_EQ(word(5, actor::kVelocityX), 3u);
    EXPECT_EQ(word(5, actor::kVelocityY), 0u);  // -47 / 48 truncates to 0

    place(kFourth, 10, 20);
    put_word(kFourth, actor::kHeight, 0x1234);
    call = actor_routine(0x8032CE8, 5);
    EXPECT_EQ(call.answer, kDone);
    // Y and height change places for the fourth role, although the record passed in is actor 5's.
    EXPECT_EQ(word(kFourth, actor::kY), 0x1234u);
    EXPECT_EQ(word(kFourth, actor::kHeight), whole_position(20));

    // Outside both rectangles the heights settle back toward +0.5 px.
    partner_joins(true);
    place(kPlayer, 0, 0);
    place(kPartner, 0, 0);
    put_word(kPartner, actor::kHeight, 0xFFFF0000);
    call = actor_routine(0x803002D, 5);
    EXPECT_EQ(call.answer, kDone);
    EXPECT_EQ(call.yield, 1u);
    // From -0x10000 one call adds 0x20000. This routine also yields, unlike the velocity routine
    // above.
    EXPECT_EQ(word(kPartner, actor::kHeight), 0x10000u);
    core->write8(kPartnerIndex, 40);
    EXPECT_EQ(actor_routine(0x803002C, 5).answer, kFailed);
}

TEST_F(Scene802f, TheLookoutTriggersWhileThePlayerIsInTheGate) {
    // Actor 33 is used once the lookout triggers, and the usual 32 actors would not include it.
    make_scene(40);
    auto call = actor_routine(0x8031120, 5);  // player at 0, 0: outside
    EXPECT_EQ(call.answer, kDone);
    EXPECT_EQ(call.yield, 1u);
    EXPECT_EQ(script_of(13), 0x88B503Eu);
    EXPECT_EQ(var(92), 0);

    // Variable 92 remembers that the lookout has triggered. Entering the gate sets it and starts
    // the alarm scripts once, and leaving the gate resets it and sends actor 13 to its resting
    // script.
    place(kPlayer, 0x70, 0x78);
    call = actor_routine(0x8031120, 5);
    EXPECT_EQ(call.answer, kDone);
    EXPECT_EQ(script_of(13), 0x88B6FD7u);
    EXPECT_EQ(script_of(33), 0x88E3EE8u);
    EXPECT_EQ(parent_of(33), 13);
    // Actor 33 is a child of actor 13, and its X is -18 pixels plus the half pixel.
    EXPECT_EQ(word(33, actor::kX), 0xFFEE8000u);
    EXPECT_EQ(var(92), 1);

    call = actor_routine(0x8031120, 5);  // still inside: nothing changes
    EXPECT_EQ(script_of(13), 0x88B6FD7u);
    place(kPlayer, 0, 0);
    call = actor_routine(0x8031120, 5);
    EXPECT_EQ(call.yield, 1u);
    EXPECT_EQ(script_of(13), 0x88B7318u);
    EXPECT_EQ(var(92), 0);
    // A resting lookout is left resting.
    call = actor_routine(0x8031120, 5);
    EXPECT_EQ(script_of(13), 0x88B7318u);

    // A value other than 0 or 1 matches neither state, and the routine just yields.
    set_var(92, 7);
    EXPECT_EQ(actor_routine(0x8031120, 5).yield, 1u);
    make_scene(13);
    set_var(92, 0);
    EXPECT_EQ(actor_routine(0x8031120, 5).answer, kFailed);
}

// --- The wander hook and the setters.

TEST_F(Scene802f, TheWanderHookStopsWalksTowardTheMiddleOfTheLowerBand) {
    struct Case {
        int32_t nx, ny, vx, vy;
        uint32_t result;
    };
    // A result of 1 stops the walk. Sideways walks stop from Y 0xD00000 down when they head for X
    // 0x800000 from either side, with 0x480000, 0x800000 and 0xB80000 themselves left out.
    // Downward walks stop below 0xD00000 for X from 0x480000 to 0xB80000, here with both ends
    // included.
    const Case cases[] = {
        {0x800000, 0xD00000, 0x10, 0, 0},  {0x7FFFFF, 0xD00000, 0x10, 0, 1}, {0x800001, 0xD00000, -0x10, 0, 1},
        {0x800001, 0xD00000, 0x10, 0, 0},  {0x480000, 0xD00000, 0x10, 0, 0}, {0x480001, 0xD00000, 0x10, 0, 1},
        {0x600000, 0xCFFFFF, 0x10, 0, 0},  {0x600000, 0xD00001, 0, 0x10, 1}, {0x600000, 0xD00000, 0, 0x10, 0},
        {0xB80001, 0xD00001, 0, 0x10, 0},  {0xB80000, 0xD00001, 0, 0x10, 1},
        // The band's left end, the right half's ends walking left, and a still actor low down.
        {0x480000, 0xD00001, 0, 0x10, 1},  {0x47FFFF, 0xD00001, 0, 0x10, 0}, {0x800000, 0xD00000, -0x10, 0, 0},
        {0xB7FFFF, 0xD00000, -0x10, 0, 1}, {0xB80000, 0xD00000, -0x10, 0, 0}, {0x600000, 0xD00001, 0, 0, 0},
    };
    for (const Case& c : cases) {
        put_word(5, actor::kVelocityX, uint32_t(c.vx));
        put_word(5, actor::kVelocityY, uint32_t(c.vy));
        // The hook judges the place after the step, so the velocity is taken off first and the
        // row's nx and ny are what it sees.
        put_word(5, actor::kX, uint32_t(c.nx - c.vx));
        put_word(5, actor::kY, uint32_t(c.ny - c.vy));
        uint32_t result = 9;
        EXPECT_EQ(run_scene_802f_wander_hook(*core, 0x8032C81, rec(5), result), kDone);
        EXPECT_EQ(result, c.result) << std::hex << c.nx << " " << c.ny;
    }
}

// The setters take whole pixels and add the half pixel themselves, so -20 is stored as 0xFFEC8000.
// Activating the partner also clears the follow flag, which the pose routines above leave set. An
// index past the table returns false before anything is written.
TEST_F(Scene802f, SettersRefuseActorsOutsideTheTable) {
    EXPECT_TRUE(set_actor_position_checked(*core, 13, -20, 0, 0));
    EXPECT_EQ(word(13, actor::kX), 0xFFEC8000u);
    EXPECT_TRUE(activate_actor_with_script(*core, kPartner, 3, 0x88F0000));
    EXPECT_EQ(follow_flag(), 0);
    EXPECT_EQ(active_of(kPartner), 3);
    EXPECT_EQ(script_of(kPartner), 0x88F0000u);
    EXPECT_TRUE(set_actor_byte(*core, 7, 0x42, actor::kParent));
    EXPECT_EQ(parent_of(7), 0x42);

    const auto before = snapshot();
    EXPECT_FALSE(set_actor_position_checked(*core, 32, 1, 1, 1));
    EXPECT_FALSE(activate_actor_with_script(*core, 32, 1, 0x88F0000));
    EXPECT_FALSE(set_actor_byte(*core, 40, 1, actor::kActive));
    EXPECT_EQ(snapshot(), before);
}

}  // namespace
}  // namespace pn
