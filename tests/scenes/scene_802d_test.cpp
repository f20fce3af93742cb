/*
 * Checks one scene module's routines through the script dispatcher, the text dispatcher and the
 * module's own entry point, which differ in what they report. Script calls return an answer and a
 * parameter length, while text calls return a bool and leave their effect in variables, actor
 * records or the result word. The drift tests at the end add a ROM image with known tables and
 * replay the random generator from a saved state, so that drawn values can be predicted.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cues/cue_fixture.h"
#include "engine/dispatch.h"
#include "engine/game_variables.h"
#include "scenes/scene_802d.h"
#include "scenes/scene_dispatch.h"
#include "services/keypad.h"
#include "services/random.h"
#include "support/guest_builder.h"

namespace pn {
namespace {

constexpr uint32_t kArgs = 0x02010000;
constexpr uint32_t kRandomState = 0x03000000;  // three words

// Adds short accessors for actor words and script variables to the cue scene. The scene it starts
// with has 32 actors, so index 32 is the first one the routines must refuse.
class Scene802d : public test::CueScene {
protected:
    struct Call {
        DispatchResult answer;
        int32_t length;
    };
    Call script(uint32_t routine, std::vector<uint8_t> args = {}) {
        test::GuestWriter(*core).put_bytes(kArgs, args);
        // The length starts at 77, a value none of the routines returns here, so an unwritten
        // length can be told from a written 0.
        int32_t length = 77;
        const DispatchResult answer = dispatch_script_routine(*core, routine, kArgs, length);
        return {answer, length};
    }
    bool text(uint32_t routine) { return dispatch_text_routine(*core, routine); }
    uint32_t word(uint32_t i, uint32_t field) { return core->read32(rec(i) + field); }
    void put_word(uint32_t i, uint32_t field, uint32_t v) { core->write32(rec(i) + field, v); }
    void set_var(uint32_t n, uint8_t v) { write_byte_variable(*core, n, v); }
    uint8_t var(uint32_t n) { return read_byte_variable(*core, n); }
    uint16_t hvar(uint32_t n) { return read_halfword_variable(*core, n); }
    void set_hvar(uint32_t n, uint16_t v) { write_halfword_variable(*core, n, v); }
};

// --- The script form.

TEST_F(Scene802d, ForwardedAddressesTakeNoParametersWhateverTheAnswer) {
    const uint32_t forwarded[] = {
        0x802D000, 0x802D004, 0x802D030, 0x802D2EC, 0x802DAF4, 0x802DB30, 0x802DBBC, 0x802DC3C, 0x802DC60,
        0x802DCB0, 0x802DD18, 0x802DD3C, 0x802DD80, 0x802DD84, 0x802DD9C, 0x802DDDC, 0x802DE24, 0x802DE6C,
        0x802DEB4, 0x802DEFC, 0x802DF9C, 0x802DFE4, 0x802E02C, 0x802E074, 0x802E078, 0x802E09C, 0x802E0EC,
        0x802E10C, 0x802E124, 0x802E13C, 0x802E1B4, 0x802E1CC, 0x802E1E4, 0x802E1FC, 0x802E214, 0x802E8D0,
        0x802E8E4, 0x802E908, 0x802E92C, 0x802E940, 0x802E9B4, 0x802E9C8, 0x802E9DC, 0x802EA54, 0x802EAB8,
        0x802EB5C, 0x802EB78, 0x802EBA4, 0x802EBF0, 0x802EC10, 0x802EC5C, 0x802EC70, 0x802EC84, 0x802EC98,
        0x802ECE4, 0x802ED04, 0x802ED18, 0x802ED2C, 0x802ED40, 0x802ED60, 0x802ED74, 0x802ED94, 0x802EDCC,
        0x802EDEC, 0x802EE00, 0x804B360, 0x804B3DC,
    };
    // The read outside mapped memory marks the core as having made a bad access, and from then on
    // routines refuse to work. That makes it possible to call this long list without preparing a
    // scene for each address.
    core->read8(0x10000000);  // every routine fails now
    for (uint32_t x : forwarded) {
        int32_t length = 77;
        const DispatchResult answer = run_scene_802d_script_routine(*core, x | 1, kArgs, length);
        // The length must be 0 even though the routine failed: the module sets it before passing
        // the address on. Bit 0 is set in the call to show that it is ignored.
        EXPECT_EQ(length, 0) << std::hex << x;
        EXPECT_NE(answer, kDone) << std::hex << x;
    }
    int32_t length = 0;
    EXPECT_EQ(run_scene_802d_script_routine(*core, 0x802D004, kArgs, length), kFailed);
}

TEST_F(Scene802d, UnknownAddressesLeaveTheLengthAlone) {
    // These lie one word past addresses the module does serve. Leaving the length as it was lets a
    // caller offer the address to another module without having to restore anything.
    for (uint32_t x : {0x802D008u, 0x802EE04u, 0x804B364u}) {
        int32_t length = 77;
        EXPECT_EQ(run_scene_802d_script_routine(*core, x, kArgs, length), kNotMine) << std::hex << x;
        EXPECT_EQ(length, 77);
    }
}

TEST_F(Scene802d, CopyingARecordNeedsBothActors) {
    put_word(5, actor::kX, 0x11111111);
    put_word(5, actor::kScriptBase, 0x88000001);
    Call call = script(0x802E8A9, {5, 9});
    EXPECT_EQ(call.answer, kDone);
    EXPECT_EQ(call.length, 2);
    EXPECT_EQ(word(9, actor::kX), 0x11111111u);
    EXPECT_EQ(script_of(9), 0x88000001u);
    // All 104 bytes from the first to the last, and not one of the next record.
    core->write8(rec(5), 0xA1);
    core->write8(rec(5) + 103, 0xA2);
    // Byte 0xA3 sits directly behind the source record. A copy that ran one byte too far would
    // carry it over the 0x5A at the start of record 10.
    core->write8(rec(6), 0xA3);
    core->write8(rec(10), 0x5A);
    EXPECT_EQ(script(0x802E8A8, {5, 9}).answer, kDone);
    EXPECT_EQ(core->read8(rec(9)), 0xA1);
    EXPECT_EQ(core->read8(rec(9) + 103), 0xA2);
    EXPECT_EQ(core->read8(rec(10)), 0x5A);
    for (const std::vector<uint8_t>& args : {std::vector<uint8_t>{5, 32}, std::vector<uint8_t>{40, 5}}) {
        // The parameters are stored before the snapshot and the routine is called directly,
        // because script() would write them again. The comparison then sees nothing but the
        // routine's own writes. One row has a bad target and the other a bad source.
        test::GuestWriter(*core).put_bytes(kArgs, args);
        const auto before = snapshot();
        int32_t length = 0;
        EXPECT_EQ(run_scene_802d_script_routine(*core, 0x802E8A8, kArgs, length), kFailed);
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(Scene802d, RowsOfFourTakeTurns) {
    struct Spawned {
        uint8_t actor;
        int32_t x;
        uint32_t script;
    };
    // Even phases fill the four actors from the first parameter on, odd phases the next four, so a
    // new row does not overwrite the one before it. The X values are the base of 100 plus an
    // offset per actor: 84, 100, 196 and 172 are -16, 0, +96 and +72.
    const std::vector<Spawned> phases[4] = {
        {{10, 84, 0x88E58E9}, {11, 100, 0x88E59EE}, {12, 196, 0x88E5B4B}, {13, 172, 0x88E594B}},
        {{14, 76, 0x88E5AF3}, {15, 92, 0x88E594B}, {16, 140, 0x88E59EE}, {17, 148, 0x88E58E4}},
        {{10, 84, 0x88E59EE}, {11, 100, 0x88E58E9}, {12, 196, 0x88E594B}, {13, 172, 0x88E5B4B}},
        {{14, 92, 0x88E5A4B}, {15, 100, 0x88E58E4}, {16, 156, 0x88E594B}, {17, 188, 0x88E5AEE}},
    };
    // The parameters are the first actor, then X and Y as little-endian signed halfwords: 0xFFCE
    // is -50.
    const std::vector<uint8_t> args = {10, 100, 0, 0xCE, 0xFF};  // x 100, y -50
    for (uint16_t phase = 0; phase < 4; ++phase) {
        const Call call = script(0x802D838, args);
        EXPECT_EQ(call.answer, kDone);
        EXPECT_EQ(call.length, 5);
        for (const Spawned& s : phases[phase]) {
            EXPECT_EQ(script_of(s.actor), s.script) << phase << " " << int(s.actor);
            EXPECT_EQ(word(s.actor, actor::kX), whole_position(s.x)) << phase << " " << int(s.actor);
            EXPECT_EQ(word(s.actor, actor::kHeight), whole_position(-160));
            EXPECT_EQ(word(s.actor, actor::kY), whole_position(-50));
            EXPECT_EQ(placement_of(s.actor), 0x72);
        }
        // Variable 422 holds the phase and returns to 0 after 3, so the four calls leave it ready
        // for phase 0 again.
        EXPECT_EQ(hvar(422), (phase + 1) % 4);
    }
    // x in 16 bits.
    EXPECT_TRUE(spawn_actor_row(*core, (test::GuestWriter(*core).put_bytes(kArgs, {0, 0xF8, 0x7F, 0, 0}), kArgs)));
    // The third actor of phase 0 stands 96 to the right: 0x7FF8 + 96 = 0x8058, which reads as
    // -32680 in a signed halfword.
    EXPECT_EQ(word(2, actor::kX), whole_position(int16_t(0x7FF8 + 96)));

    // Phase 4 has no row. The routine still consumes its five bytes and reports success, so the
    // script carries on with nothing spawned and the phase unchanged.
    set_hvar(422, 4);
    test::GuestWriter(*core).put_bytes(kArgs, args);
    const auto before = snapshot();
    int32_t length = 0;
    EXPECT_EQ(run_scene_802d_script_routine(*core, 0x802D838, kArgs, length), kDone);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(snapshot(), before);

    // Actor 32 is beyond the table: the first two of the row stay spawned.
    set_hvar(422, 0);
    put_word(30, actor::kScriptBase, 0);
    EXPECT_EQ(script(0x802D838, {30, 0, 0, 0, 0}).answer, kFailed);
    EXPECT_EQ(script_of(30), 0x88E58E9u);
    // The phase advances after a complete row, so a row that fails halfway leaves it at 0.
    EXPECT_EQ(hvar(422), 0);
}

// --- The text routines.

TEST_F(Scene802d, TheKeyProbeSeesNewlyPressedPublishedKeys) {
    // A key counts when it is both newly pressed and in the published mask. 0x200 lies inside
    // 0x3FF and 0x400 does not. The result word becomes exactly 1, not the key's bit.
    core->write16(kPublishedKeyMask, 0x3FF);
    core->write16(kKeysPressed, 0x200);
    write_result_word(*core, 7);
    EXPECT_TRUE(text(0x802D004));
    EXPECT_EQ(read_result_word(*core), 1);
    core->write16(kKeysPressed, 0x400);  // not published
    EXPECT_TRUE(text(0x802D004));
    EXPECT_EQ(read_result_word(*core), 0);
}

TEST_F(Scene802d, TheAmountIsMultipliedAndCapped) {
    struct Case {
        uint16_t before, after;
    };
    // The factor is 20, and the product is cut to 16 bits before the cap of 999 is applied. So 50
    // gives 1000 and is capped, 3276 gives 65520 and is capped too, but 3277 gives 65540, which
    // wraps to 4 and passes under the cap.
    for (Case c : {Case{49, 980}, Case{50, 999}, Case{3276, 999}, Case{3277, 4}, Case{0, 0}}) {
        set_hvar(6, c.before);
        EXPECT_TRUE(text(0x802DD9C));
        EXPECT_EQ(hvar(6), c.after) << c.before;
    }
}

TEST_F(Scene802d, ThreeActorsFaceEachOther) {
    // Actor 16 stands straight above actor 10, and actor 13 to the right of 16, which is an
    // arrangement the routine has scripts for. Below, 16 is moved under 10 and 13 to the left of
    // 16, and the marker 0x1234 must survive in all three.
    place(10, 100, 100);
    place(16, 100, 50);
    place(13, 150, 50);
    EXPECT_TRUE(text(0x802EAB8));
    EXPECT_EQ(script_of(10), 0x88AC0C6u);
    EXPECT_EQ(script_of(13), 0x88B408Cu);
    EXPECT_EQ(script_of(16), 0x88BDD7Fu);

    // Directions the routine does not list leave the actors alone.
    for (uint32_t i : {10u, 13u, 16u}) core->write32(rec(i) + actor::kScriptBase, 0x1234);
    place(16, 100, 150);
    place(13, 50, 150);
    EXPECT_TRUE(text(0x802EAB8));
    EXPECT_EQ(script_of(10), 0x1234u);
    EXPECT_EQ(script_of(13), 0x1234u);
    EXPECT_EQ(script_of(16), 0x1234u);
}

TEST_F(Scene802d, AFacingActorBeyondTheCountFailsTheRoutine) {
    // 16 is the last actor to turn; 13 and 10 fail their own steps earlier.
    struct Case {
        uint8_t count;
        bool done;
    };
    for (Case c : {Case{17, true}, Case{16, false}, Case{14, false}, Case{11, false}}) {
        make_scene(c.count);
        EXPECT_EQ(text(0x802EAB8), c.done) << int(c.count);
    }
}

TEST_F(Scene802d, Bg2FollowsBg0) {
    core->write16(0x3002CCC, 0x155);
    core->write32(0x3002C90, 0);
    EXPECT_TRUE(text(0x802EB5C));
    EXPECT_EQ(core->read16(0x3002D2C), 0x155);
    // The word was cleared first, so 0x10 is exactly what the routine put into it beside copying
    // the halfword.
    EXPECT_EQ(core->read32(0x3002C90), 0x10u);
}

TEST_F(Scene802d, Actor13FacesActor10) {
    struct Case {
        int32_t x10, y10;
        uint32_t script;
    };
    for (Case c : {Case{50, 0, 0x88B4055}, Case{50, 100, 0x88B4002}, Case{0, 50, 0x88B408C},
                   Case{100, 50, 0x88B40C3}}) {
        place(13, 50, 50);
        place(10, c.x10, c.y10);
        // Actor 13 is made the partner and set to follow, because giving the partner a new script
        // has to clear the follow flag. Otherwise the flag would still be 1 after the turn.
        core->write8(kPartnerIndex, 13);
        core->write8(kPartnerFollowFlag, 1);
        EXPECT_TRUE(text(0x802EE00));
        EXPECT_EQ(script_of(13), c.script) << c.x10 << "," << c.y10;
        EXPECT_EQ(follow_flag(), 0);
    }
    // With 13 actors the last index is 12. Unlike the three-way turn above, this routine treats
    // the missing actor as nothing to do and reports success.
    make_scene(13);
    const auto before = snapshot();
    EXPECT_TRUE(text(0x802EE00));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Scene802d, TheFiveAreHiddenOnceAllHaveLeftTheTop) {
    // Y and height are added: -0x100000 and -0x80000 give -0x180000, or -24 pixels, which just
    // counts as having left. Actor 25 below is one unit short at -0x17FFFF and holds back the
    // whole group.
    for (uint32_t i = 23; i <= 27; ++i) {
        put_word(i, actor::kY, uint32_t(-0x100000));
        put_word(i, actor::kHeight, uint32_t(-0x80000));
    }
    put_word(25, actor::kHeight, uint32_t(-0x7FFFF));  // -0x17FFFF: not yet
    set_var(467, 2);
    EXPECT_TRUE(text(0x804B360));
    for (uint32_t i = 23; i <= 27; ++i) EXPECT_EQ(active_of(i), 1);
    EXPECT_EQ(script_of(kThird), 0u);

    put_word(25, actor::kHeight, uint32_t(-0x80000));
    EXPECT_TRUE(text(0x804B360));
    for (uint32_t i = 23; i <= 27; ++i) EXPECT_EQ(active_of(i), 0);
    EXPECT_EQ(script_of(kThird), 0x88CE7CAu);

    // The hide goes upward through the indexes, so 23 to 26 are already inactive when 27 turns out
    // to be missing. The failure does not undo them.
    make_scene(27);  // actor 27 missing: the hide fails there
    for (uint32_t i = 23; i <= 27; ++i) put_word(i, actor::kY, uint32_t(-0x200000));
    EXPECT_FALSE(text(0x804B360));
    EXPECT_EQ(active_of(26), 0);
}

TEST_F(Scene802d, TheHideLooksAtActors23To27Only) {
    // One actor still in sight (-24 px + 1/65536), 0 = none; the choice above 1 sends the third role.
    struct Case {
        uint32_t in_sight;
        uint8_t choice;
        bool hidden;
    } cases[] = {{0, 2, true}, {23, 2, false}, {27, 2, false}, {22, 2, true}, {28, 2, true}, {0, 1, true}};
    for (const Case& c : cases) {
        for (uint32_t i = 22; i <= 28; ++i) {
            // The previous row may have hidden these actors and given the third role its script,
            // so both are put back before the routine runs again.
            core->write8(rec(i) + actor::kActive, 1);
            put_word(i, actor::kY, uint32_t(-0x180000));
            put_word(i, actor::kHeight, 0);
        }
        if (c.in_sight != 0) put_word(c.in_sight, actor::kY, uint32_t(-0x17FFFF));
        put_word(kThird, actor::kScriptBase, 0);
        set_var(467, c.choice);
        EXPECT_TRUE(text(0x804B360));
        for (uint32_t i = 22; i <= 28; ++i) {
            const bool hidden = c.hidden && i >= 23 && i <= 27;
            EXPECT_EQ(active_of(i), hidden ? 0 : 1) << c.in_sight << " actor " << i;
        }
        const bool sent = c.hidden && c.choice > 1;
        EXPECT_EQ(script_of(kThird), sent ? 0x88CE7CAu : 0u) << c.in_sight << " " << int(c.choice);
    }
}

TEST_F(Scene802d, TheStageChoosesTheChoice) {
    struct Case {
        uint8_t stage;
        bool flag;
        uint8_t choice;
    };
    // Stages 1 and 3 give 2 in these rows. Stage 5 is the one where the flag is tried both ways: 3
    // when clear and 1 when set. Stages 0 and 4 fall to the default of 1.
    for (Case c : {Case{1, false, 2}, Case{3, true, 2}, Case{5, false, 3}, Case{5, true, 1}, Case{0, false, 1},
                   Case{4, false, 1}}) {
        set_var(58, c.stage);
        write_flag(*core, 367, c.flag);
        EXPECT_TRUE(text(0x804B3DC));
        EXPECT_EQ(var(467), c.choice) << int(c.stage) << " " << c.flag;
    }
}

// --- The drift.

class Drift : public Scene802d {
protected:
    // The tables lie close together: 32 side pairs of 8 bytes fill the 0x100 bytes up to the
    // height pairs, and the 13 mask bytes end where the bases begin. Writing more entries than the
    // real room would spoil the next table.
    static constexpr uint32_t kHeightPairs = 0x085F4294;
    static constexpr uint32_t kSidePairs = 0x085F4194;
    static constexpr uint32_t kMasks = 0x085F42D4;
    static constexpr uint32_t kBases = 0x085F42E1;

    void SetUp() override {
        Scene802d::SetUp();
        // Both words of a height pair are derived from its number, velocity 0x1100 * (k + 1) and
        // acceleration k + 1, so a test can tell which pair was taken.
        for (uint32_t k = 0; k < 7; ++k) rom.put32(kHeightPairs + 8 * k, 0x1100 * (k + 1)).put32(kHeightPairs + 8 * k + 4, k + 1);
        // 32 side pairs fit before the height pairs.
        for (uint32_t j = 0; j < 32; ++j)
            rom.put32(kSidePairs + 8 * j, uint32_t((int32_t(j) - 16) * 0x4000)).put32(kSidePairs + 8 * j + 4, 0x100 + j);
        // Odd drifters' bases wrap past 255 for large draws.
        for (uint32_t i = 0; i < 13; ++i) rom.put8(kMasks + i, uint8_t(0x1F >> (i % 3))).put8(kBases + i, i & 1 ? 0xF0 : 0);
        attach();
    }
    // After a new scene: the image and the generator's seeds again.
    void attach() {
        // The core is given a pointer into the builder's bytes, not a copy. TearDown clears the
        // pointer because the builder is a member of the fixture and goes away with it.
        core->rom_data = rom.bytes().data();
        core->rom_size = rom.bytes().size();
        set_random_state({1234, 5678, 9012});
    }
    void TearDown() override {
        core->rom_data = nullptr;
        core->rom_size = 0;
    }
    std::vector<uint32_t> random_state() {
        return {core->read32(kRandomState), core->read32(kRandomState + 4), core->read32(kRandomState + 8)};
    }
    void set_random_state(const std::vector<uint32_t>& s) {
        for (uint32_t k = 0; k < 3; ++k) core->write32(kRandomState + 4 * k, s[k]);
    }
    // A speed beyond the limit is not held at the limit but drops to a quarter pixel: 0x40000
    // becomes 0x4000, while 0x3FFFF stays. Of the 32 side pairs written above, pair 0 at -0x40000
    // is the one this changes.
    static int32_t limited(int32_t v) { return v > 0x3FFFF ? 0x4000 : v < -0x3FFFF ? -0x4000 : v; }
    test::RomBuilder rom;
};

TEST_F(Drift, AReRollDrawsForEveryDrifterAndSetsTheActiveOnes) {
    set_var(96, 0);
    // Counter 0 triggers the height draws, and frame 0x40, with its low five bits clear, triggers
    // the sideways draws, so both happen in a single call.
    set_hvar(34, 0x40);
    core->write8(rec(23) + actor::kActive, 0);
    // Predict the 26 draws, then run with the same state.
    const auto start = random_state();
    std::vector<uint32_t> r, q;
    // The order of the draws matters: thirteen for the heights come first and then thirteen for
    // the sides. Mixing them would use the same numbers for different drifters.
    for (int i = 0; i < 13; ++i) r.push_back(random_in_range(*core, 0, 3));
    for (int i = 0; i < 13; ++i) q.push_back(random_in_range(*core, 0, 31));
    const auto end = random_state();
    set_random_state(start);

    EXPECT_TRUE(text(0x802D030));
    EXPECT_EQ(random_state(), end);  // actors 23, 32, 33 and 34 drew too
    EXPECT_EQ(var(96), 1);
    EXPECT_EQ(hvar(34), 0x41);
    for (uint32_t i = 0; i < 10; ++i) {
        const uint32_t a = 22 + i;
        // The hidden actor uses up its draws but gets no velocities. Skipping its draws would
        // shift the values of the drifters after it.
        if (a == 23) {
            EXPECT_EQ(word(a, actor::kVelocityHeight), 0u);
            EXPECT_EQ(word(a, actor::kVelocityX), 0u);
            continue;
        }
        // Odd drifters choose from the start of the height table and even ones from four pairs
        // further on.
        const uint32_t k = (i & 1) ? r[i] : r[i] + 4;
        EXPECT_EQ(word(a, actor::kVelocityHeight), 0x1100 * (k + 1)) << a;
        EXPECT_EQ(word(a, actor::kAccelerationHeight), k + 1) << a;
        // The index is kept to one byte. For drifter 3 a draw of 20 gives 0xF0 + 0x14 = 0x104,
        // which becomes 4.
        const uint32_t j = ((i & 1 ? 0xF0 : 0) + ((0x1F >> (i % 3)) & q[i])) & 0xFF;
        const uint32_t pair = kSidePairs + 8 * j;
        // The expected pair is read back through the core, so the check also holds for an index
        // past the 32 pairs the test wrote. The speed limit runs in the same call as the draw,
        // hence limited().
        EXPECT_EQ(int32_t(word(a, actor::kVelocityX)), limited(int32_t(core->read32(pair)))) << a;
        EXPECT_EQ(word(a, actor::kAccelerationX), core->read32(pair + 4)) << a;
    }
}

TEST_F(Drift, BetweenReRollsOnlyTheCounterAndTheSpeedLimitRun) {
    struct Case {
        int32_t before, after;
    };
    const Case speeds[] = {{0x40000, 0x4000}, {0x3FFFF, 0x3FFFF}, {-0x40000, -0x4000}, {-0x3FFFF, -0x3FFFF}};
    for (uint32_t k = 0; k < 4; ++k) put_word(22 + k, actor::kVelocityX, uint32_t(speeds[k].before));
    put_word(26, actor::kVelocityX, 0x50000);
    core->write8(rec(26) + actor::kActive, 0);
    // Counter 5 and frame 0x41 match neither condition, so the generator's state must come out
    // unchanged.
    set_var(96, 5);
    set_hvar(34, 0x41);
    const auto start = random_state();
    EXPECT_TRUE(text(0x802D030));
    EXPECT_EQ(random_state(), start);
    EXPECT_EQ(var(96), 6);
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(int32_t(word(22 + k, actor::kVelocityX)), speeds[k].after) << k;
    EXPECT_EQ(word(26, actor::kVelocityX), 0x50000u);  // hidden actors are not limited

    set_var(96, 20);
    EXPECT_TRUE(text(0x802D030));
    // The counter runs from 0 to 20 and then starts over, which puts 21 calls between two height
    // draws.
    EXPECT_EQ(var(96), 0);
    set_hvar(34, 0xFFFF);
    EXPECT_TRUE(text(0x802D030));
    EXPECT_EQ(hvar(34), 0);
}

TEST_F(Drift, TheCounterAndTheFrameDecideTheReRolls) {
    // The heights re-roll when the counter is 0, the sideways drift when the frame's low five bits are 0.
    struct Case {
        uint8_t counter, counter_after;
        uint16_t frame;
        bool heights, sideways;
    } cases[] = {
        {0, 1, 0x41, true, false},  {1, 2, 0x41, false, false},  {19, 20, 0x41, false, false},
        {20, 0, 0x41, false, false}, {5, 6, 0x20, false, true},  {5, 6, 0x10, false, false},
        {5, 6, 0x1F, false, false},  {5, 6, 0x21, false, false},
    };
    // The frame is tested before it is advanced: 0x1F does not trigger, although it becomes 0x20
    // in that call. Frame 0x10 shows that five bits are tested and not four. The marker 0x77
    // matches none of the table values written above.
    for (const Case& c : cases) {
        put_word(22, actor::kVelocityHeight, 0x77);
        put_word(22, actor::kVelocityX, 0x77);
        set_var(96, c.counter);
        set_hvar(34, c.frame);
        EXPECT_TRUE(text(0x802D030));
        EXPECT_EQ(var(96), c.counter_after) << int(c.counter);
        EXPECT_EQ(hvar(34), uint16_t(c.frame + 1));
        EXPECT_EQ(word(22, actor::kVelocityHeight) != 0x77, c.heights) << int(c.counter) << " " << c.frame;
        EXPECT_EQ(word(22, actor::kVelocityX) != 0x77, c.sideways) << int(c.counter) << " " << c.frame;
    }
}

TEST_F(Drift, OnlyActors22To34Drift) {
    // The larger scene makes actors 32 to 35 real, so that the upper end of the drifting range can
    // be seen as well as the lower.
    make_scene(48);
    attach();
    for (uint16_t frame : {uint16_t(0x41), uint16_t(0x40)}) {
        for (uint32_t i = 21; i <= 35; ++i) {
            put_word(i, actor::kVelocityX, 0x40000);
            put_word(i, actor::kVelocityHeight, 0x77);
        }
        set_var(96, 0);
        set_hvar(34, frame);
        EXPECT_TRUE(text(0x802D030));
        for (uint32_t i = 21; i <= 35; ++i) {
            const bool drifter = i >= 22 && i <= 34;
            EXPECT_EQ(word(i, actor::kVelocityHeight) != 0x77, drifter) << frame << " actor " << i;
            if (!drifter) {
                EXPECT_EQ(word(i, actor::kVelocityX), 0x40000u) << frame << " actor " << i;
            } else {
                EXPECT_LE(int32_t(word(i, actor::kVelocityX)), 0x3FFFF) << frame << " actor " << i;
                // Frame 0x41 draws no sideways speed, so the preset 0x40000 is merely cut by the
                // limit. At frame 0x40 a drawn value replaces it, and its exact size depends on
                // the draw.
                if (frame == 0x41) {
                    EXPECT_EQ(word(i, actor::kVelocityX), 0x4000u) << "actor " << i;
                }
            }
        }
    }
}

}  // namespace
}  // namespace pn
