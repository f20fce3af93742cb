/*
 * Runs routines of the 0x8067, 0x8084 and 0x80CC tables by address and checks what they leave in
 * guest RAM. The first test sets the script entries, which accept listed addresses only and report
 * through a count, against the plain entries, which take more. The other tests prepare variables,
 * roles or positions, run a key and read the actors back. Where rows would disturb each other,
 * make_scene builds a new machine, so whatever a row needs has to be written after that call.
 */
#include <gtest/gtest.h>

#include "cue_fixture.h"
#include "cues/cue_dispatch.h"
#include "engine/game_variables.h"
#include "services/sound_driver.h"

namespace pn {
namespace {

using test::CueScene;

// A done call sets the count to 0, so a 77 that survives shows that a refusal never touched it.
constexpr int32_t kUntouched = 77;

// --- Script forms.

TEST(CueScriptForms, PassOnlyTheirListedAddresses) {
    // No roles or effect area are set up here, since the rows compare answers and counts, not what
    // the routines write to actors.
    auto core = test::make_core();
    test::install_actor_table(*core, 32, 0, 31);
    struct Case {
        const char* name;
        // One signature for all three modules. The 0x8067 and 0x8084 entries take one more
        // argument, so lambdas without captures pass 0 for it and convert to this pointer type;
        // the 0x80CC entry fits as it is.
        DispatchResult (*entry)(MachineCore&, uint32_t, int32_t&);
        uint32_t routine;
        DispatchResult answer;
        int32_t count;
    };
    const Case cases[] = {
        {"8067 key outside the script list", [](MachineCore& c, uint32_t x, int32_t& n) { return run_cue_script_routine_8067(c, x, 0, n); }, 0x80678C0, kNotMine, kUntouched},
        {"8067 module address outside the table", [](MachineCore& c, uint32_t x, int32_t& n) { return run_cue_script_routine_8067(c, x, 0, n); }, 0x806EE58, kNotMine, kUntouched},
        {"8067 listed key, odd address", [](MachineCore& c, uint32_t x, int32_t& n) { return run_cue_script_routine_8067(c, x, 0, n); }, 0x806929D, kDone, 0},
        {"8084 listed key", [](MachineCore& c, uint32_t x, int32_t& n) { return run_cue_script_routine_8084(c, x, 0, n); }, 0x80855F8, kDone, 0},
        {"8084 key outside the script list", [](MachineCore& c, uint32_t x, int32_t& n) { return run_cue_script_routine_8084(c, x, 0, n); }, 0x8084DC0, kNotMine, kUntouched},
        {"80cc player pose through the general chain", run_cue_script_routine_80cc, 0x8012D78, kDone, 0},
        {"80cc listed key", run_cue_script_routine_80cc, 0x80CD108, kDone, 0},
        {"80cc key outside the script list", run_cue_script_routine_80cc, 0x80CCEF8, kNotMine, kUntouched},
        {"80cc general address", run_cue_script_routine_80cc, 0x8013014, kNotMine, kUntouched},
    };
    for (const Case& c : cases) {
        // Set anew for each row, because a done row leaves 0 behind.
        int32_t count = kUntouched;
        EXPECT_EQ(c.entry(*core, c.routine, count), c.answer) << c.name;
        EXPECT_EQ(count, c.count) << c.name;
    }
    // The plain entries run what the script entries refuse.
    EXPECT_EQ(run_cue_routine_8067(*core, 0x80678C0), kDone);
    EXPECT_EQ(run_cue_routine_8084(*core, 0x8084DC0), kDone);
    // These two lie past the last key of their tables, 0x806ED90 and 0x80879EC, so the plain
    // entries refuse them as well.
    EXPECT_EQ(run_cue_routine_8067(*core, 0x806EE58), kNotMine);
    EXPECT_EQ(run_cue_routine_8084(*core, 0x80879F0), kNotMine);
}

// --- Module 0x8067.

class Cues8067 : public CueScene {
protected:
    // Call it after make_scene, not before: that replaces core, and a variable set earlier is lost
    // with the old machine.
    void set_variable(uint32_t index, uint8_t value) { write_byte_variable(*core, index, value); }
};

TEST_F(Cues8067, HideRoutinesClearTheirActors) {
    const struct {
        uint32_t key;
        std::vector<uint32_t> hidden;
    } cases[] = {
        {0x80678C0, {9, 11}}, {0x80678D8, {12, 14}}, {0x80678F0, {15, 17}}, {0x8067908, {18, 20}},
        {0x8067920, {28, 30}}, {0x806B36C, {15, 17, 18}}, {0x806B38C, {22}}, {0x806E804, {15, 17}},
    };
    for (const auto& c : cases) {
        make_scene(32);
        // The odd form of the address must run the same routine.
        ASSERT_EQ(run_cue_routine_8067(*core, c.key | 1), kDone) << std::hex << c.key;
        uint32_t cleared = 0;
        // Counts the cleared actors over the whole table. Together with the check of the listed
        // ones it proves that no other actor was hidden: 0x806B36C has to clear exactly 15, 17 and
        // 18 out of 32.
        for (uint32_t i = 0; i < 32; ++i) cleared += active_of(i) == 0;
        EXPECT_EQ(cleared, c.hidden.size()) << std::hex << c.key;
        for (uint32_t i : c.hidden) EXPECT_EQ(active_of(i), 0) << std::hex << c.key << " actor " << i;
    }
}

TEST_F(Cues8067, Variable416PicksThePropScriptAndTheCarryAlwaysHappens) {
    const struct {
        uint8_t value;
        uint32_t script;  // 0: no spawn
    } cases[] = {{1, 0x88CDE66}, {2, 0x88CDE59}, {3, 0}, {4, 0x88CDE4C}, {0, 0}};
    for (const auto& c : cases) {
        make_scene(32);
        set_variable(416, c.value);
        // A marker, so that the values without a spawn, 0 and 3, can be seen to leave the prop's
        // script alone.
        core->write32(rec(15) + actor::kScriptBase, 0x2000000);
        ASSERT_EQ(run_cue_routine_8067(*core, 0x806966C), kDone) << int(c.value);
        EXPECT_EQ(script_of(16), 0x88CB98Fu);
        EXPECT_EQ(script_of(15), c.script ? c.script : 0x2000000u) << int(c.value);
        // The routine first hides the slots beside actor 16, and a spawn then brings 15 back to 1.
        // Without a spawn it stays at 0.
        EXPECT_EQ(active_of(15), c.script ? 1 : 0) << "hidden as a neighbour first";
        EXPECT_EQ(active_of(17), 0);
        // The top two bits of the placement hold the kind; 2 means carried, as in 0xB0 >> 6. It is
        // expected for the values without a spawn too, so the carry doesn't hang on the variable.
        EXPECT_EQ(placement_of(15) >> 6, 2) << int(c.value);
        EXPECT_EQ(parent_of(15), 16) << int(c.value);
    }
}

TEST_F(Cues8067, Variable417PicksTheScriptsOfActors22And25) {
    const struct {
        uint32_t key, first, second;
    } routines[] = {{0x8069700, 0x88CDE7B, 0x88CDE73}, {0x8069854, 0x88CDE44, 0x88CDE3C}};
    const struct {
        uint8_t value;
        // Value 2 splits the pair: for 0x8069700 actor 22 then gets the second script, 0x88CDE73,
        // while 25 gets the first, 0x88CDE7B. Values 1 and 3 give both actors the same one, and 0
        // and 4 give none.
        int which22, which25;  // 0 none, 1 first, 2 second
    } cases[] = {{1, 1, 1}, {2, 2, 1}, {3, 2, 2}, {0, 0, 0}, {4, 0, 0}};
    for (const auto& r : routines)
        for (const auto& c : cases) {
            make_scene(32);
            set_variable(417, c.value);
            // Entry 0 is the script of an actor nobody wrote to in the new scene.
            const uint32_t scripts[3] = {0, r.first, r.second};
            ASSERT_EQ(run_cue_routine_8067(*core, r.key), kDone) << std::hex << r.key;
            EXPECT_EQ(script_of(22), scripts[c.which22]) << std::hex << r.key << " " << int(c.value);
            EXPECT_EQ(script_of(25), scripts[c.which25]) << std::hex << r.key << " " << int(c.value);
            // The slots around 22 and 25 are hidden for all values, including those that pick no
            // script.
            for (uint32_t i : {21u, 23u, 24u, 26u}) EXPECT_EQ(active_of(i), 0) << i;
        }
    // Partner-aware.
    core->write8(kPartnerIndex, 25);
    set_variable(417, 1);
    ASSERT_EQ(run_cue_routine_8067(*core, 0x8069700), kDone);
    // The flag was 1 from the last make_scene, so 0 shows that giving actor 25 its script released
    // it as the partner.
    EXPECT_EQ(follow_flag(), 0);
}

TEST_F(Cues8067, Variable18ComparesWithTheFourthRole) {
    // The variable holds an actor index: 8 equals the fourth role's index, so that role gets the
    // script.
    set_variable(18, kFourth);
    ASSERT_EQ(run_cue_routine_8067(*core, 0x806C714), kDone);
    EXPECT_EQ(script_of(kFourth), 0x88C6FE1u);
    EXPECT_EQ(script_of(22), 0x88C7886u);
    // Still 0, so the other branch did not run as well.
    EXPECT_EQ(script_of(kThird), 0u);

    // 6 differs from the fourth role's 8, and the third role is scripted instead. The scene is the
    // same one, so actor 22's script is replaced by this run.
    set_variable(18, kThird);
    ASSERT_EQ(run_cue_routine_8067(*core, 0x806C714), kDone);
    EXPECT_EQ(script_of(kThird), 0x88C6FEDu);
    EXPECT_EQ(script_of(22), 0x88C788Eu);
}

TEST_F(Cues8067, TableFacesReadTheScriptOfTheDirectionTowardsActor10) {
    const struct {
        // base is the guest address of a script list indexed by direction: direction d is read at
        // base + 4 * d, so 0x2001658 has its first used word at 0x200165C.
        uint32_t key, actor, base;
    } routines[] = {
        {0x8067FD0, 16, 0x2001658}, {0x8068768, 29, 0x2001688}, {0x8068F7C, 19, 0x2001698},
        {0x8069000, 19, 0x2001698}, {0x8069E10, 16, 0x20016A8}, {0x8069E38, 19, 0x20016A8},
        {0x8069EC4, 16, 0x20016A8},
    };
    const struct {
        int32_t x, y;
        // Directions count from 1: up, down, left, right.
        uint32_t d;
    } towards[] = {{100, 40, 1}, {100, 160, 2}, {40, 100, 3}, {160, 100, 4}};
    for (const auto& r : routines)
        for (const auto& t : towards) {
            // A made-up script per direction, 16 apart, so reading the wrong entry shows.
            // Direction 3 for actor 16 is 0x88C0000 + 48 + 16 = 0x88C0040.
            for (uint32_t d = 1; d <= 4; ++d) core->write32(r.base + 4 * d, 0x88C0000 + 16 * d + r.actor);
            place(r.actor, 100, 100);
            // These routines turn towards actor 10, not towards the player.
            place(10, t.x, t.y);
            ASSERT_EQ(run_cue_routine_8067(*core, r.key), kDone) << std::hex << r.key;
            EXPECT_EQ(script_of(r.actor), 0x88C0000 + 16 * t.d + r.actor) << std::hex << r.key << " d " << t.d;
        }
    // Partner-aware.
    core->write8(kPartnerIndex, 29);
    // Set again before the run, so the 0 below can only come from this routine.
    core->write8(kPartnerFollowFlag, 1);
    ASSERT_EQ(run_cue_routine_8067(*core, 0x8068768), kDone);
    EXPECT_EQ(follow_flag(), 0);
}

TEST_F(Cues8067, SingleStepRows) {
    core->write8(kPartnerIndex, 19);
    core->write8(kPartnerFollowFlag, 1);
    ASSERT_EQ(run_cue_routine_8067(*core, 0x806CC60), kDone);
    // 2 and not the 1 that the scene gave it, so the step wrote the active byte itself.
    EXPECT_EQ(active_of(19), 2);
    EXPECT_EQ(script_of(19), 0x88DB93Du);
    EXPECT_EQ(follow_flag(), 0);

    ASSERT_EQ(run_cue_routine_8067(*core, 0x806D378), kDone);
    EXPECT_EQ(core->read16(0x300114C), 0x8000);

    core->write8(0x3002182, 0);
    EXPECT_EQ(run_cue_routine_8067(*core, 0x806EA18), kFailed) << "0x8014984 has no native version";
    // The request bit is set before the run that fails, and stays set.
    EXPECT_EQ(core->read8(0x3002182), 0x80);

    // Taken after the rows above have done their writes. The keys that follow answer kDone and
    // change nothing, which is not the same as kNotMine: the address counts as handled.
    const auto before = snapshot();
    for (uint32_t key : {0x806929Cu, 0x8069348u, 0x80693C8u, 0x80693CCu, 0x806A994u, 0x806AE14u, 0x806BAD4u,
                         0x806D048u, 0x806D2B8u, 0x806E568u})
        EXPECT_EQ(run_cue_routine_8067(*core, key), kDone) << std::hex << key;
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Cues8067, Variable130PicksTheSide) {
    const struct {
        uint8_t value;
        // side is the actor that turns, prop the slot below it, which gets a prop, and pair_hidden
        // the slot above, which is cleared. For variable value 10 these are 19, 18 and 20.
        uint32_t side, prop, pair_hidden;
    } cases[] = {{10, 19, 18, 20}, {8, 16, 15, 17}, {0, 16, 15, 17}};
    for (const auto& c : cases) {
        make_scene(32);
        // The last digit of the script is the direction. Actor 10 stands 60 below both sides, so
        // direction 2 and with it 0x88D0002 is expected.
        for (uint32_t d = 1; d <= 4; ++d) core->write32(0x2001658 + 4 * d, 0x88D0000 + d);
        place(10, 100, 160);  // below both sides
        place(16, 100, 100);
        place(19, 100, 100);
        set_variable(130, c.value);
        ASSERT_EQ(run_cue_routine_8067(*core, 0x8067E38), kDone) << int(c.value);
        EXPECT_EQ(script_of(c.side), 0x88D0002u) << int(c.value);
        // 16 + 19 = 35, so subtracting one side gives the other.
        EXPECT_EQ(script_of(35 - c.side), 0u) << "the other side keeps its script";
        EXPECT_EQ(script_of(c.prop), 0x88D3608u);
        EXPECT_EQ(parent_of(c.prop), c.side);
        EXPECT_EQ(active_of(c.pair_hidden), 0);
        EXPECT_EQ(core->read32(kEffectArea + 44 * 4 + 24), 0x88E1330u);
    }
}

TEST_F(Cues8067, MusicVolumeRowsSetEveryPlayingTrack) {
    constexpr uint32_t kPlayer0 = 0x30050A0, kTracks = 0x2010000;
    // A music player with two tracks, whose records lie 80 bytes apart from kTracks on.
    test::GuestWriter(*core).put32(kPlayer0 + 52, kSoundIdentIdle).put8(kPlayer0 + 8, 2).put32(kPlayer0 + 44, kTracks);
    const struct {
        uint32_t key;
        // The routine's volume is divided by 4 before it is stored, so 16 stands for 64 and 64 for
        // 256.
        uint8_t volume;  // the track's volume byte: value / 4
    } cases[] = {{0x806A20C, 0}, {0x806A224, 16}, {0x806A23C, 64}};
    for (const auto& c : cases) {
        // Marks both tracks as playing, again for each row.
        core->write8(kTracks, 0x80);
        core->write8(kTracks + 80, 0x80);
        // 99 is none of the expected volumes, so even the row that expects 0 shows a real write.
        core->write8(kTracks + 19, 99);
        core->write8(kTracks + 80 + 19, 99);
        ASSERT_EQ(run_cue_routine_8067(*core, c.key), kDone) << std::hex << c.key;
        EXPECT_EQ(core->read8(kTracks + 19), c.volume) << std::hex << c.key;
        EXPECT_EQ(core->read8(kTracks + 80 + 19), c.volume) << std::hex << c.key;
    }
}

TEST_F(Cues8067, BackgroundRowStartsChannel4KeepingTheTransforms) {
    // Background channels are 80 bytes apart, unlike the 44 of the effect channels: channel 4
    // starts at 0x2019000 + 320 = 0x2019140.
    constexpr uint32_t kChannels = 0x2019000, kChannel4 = kChannels + 80 * 4;
    // The 0x1234 is a leftover that the start must wipe; without it the last check would pass even
    // if nothing had been cleared.
    test::GuestWriter(*core).put32(0x3002E08, kChannels).put8(0x3002C80, 8).put32(kChannel4 + 8, 0x1234);
    ASSERT_EQ(run_cue_routine_8067(*core, 0x806A1F4), kDone);
    EXPECT_EQ(core->read32(kChannel4 + 20), 0x88EC613u);
    EXPECT_EQ(core->read8(kChannel4 + 56), 0x04);
    EXPECT_EQ(core->read32(kChannel4 + 8), 0u) << "the channel starts cleared";
}

// --- Module 0x8084.

class Cues8084 : public CueScene {};

TEST_F(Cues8084, PlacingRowsAreMirrors) {
    // The two rows swap which role is placed and which is spawned, but not the positions: the
    // third role ends at x 168 and the fourth at 208 in both.
    const struct {
        uint32_t key;
        uint32_t placed, spawned;
        int32_t placed_x, spawned_x;
        uint32_t script;
    } cases[] = {
        {0x8085C1C, kThird, kFourth, 168, 208, 0x88BD206},
        {0x8085C78, kFourth, kThird, 208, 168, 0x88BC61E},
    };
    for (const auto& c : cases) {
        make_scene(32);
        // Moving beforehand, so the zeros below show that placing an actor also stops it.
        core->write32(rec(c.placed) + actor::kVelocityX, 0x50000);
        core->write32(rec(c.placed) + actor::kVelocityY, 0x50000);
        ASSERT_EQ(run_cue_routine_8084(*core, c.key), kDone) << std::hex << c.key;
        EXPECT_EQ(core->read32(rec(c.placed) + actor::kX), whole_position(c.placed_x));
        EXPECT_EQ(core->read32(rec(c.placed) + actor::kY), whole_position(64));
        EXPECT_EQ(core->read32(rec(c.placed) + actor::kVelocityX), 0u);
        EXPECT_EQ(core->read32(rec(c.placed) + actor::kVelocityY), 0u);
        EXPECT_EQ(core->read32(rec(c.spawned) + actor::kX), whole_position(c.spawned_x));
        EXPECT_EQ(core->read32(rec(c.spawned) + actor::kY), whole_position(64));
        // 0x72 has 1 in its top two bits where carried props have 2: this actor stands at a place
        // of its own.
        EXPECT_EQ(placement_of(c.spawned), 0x72);
        EXPECT_EQ(script_of(c.spawned), c.script);
        EXPECT_EQ(active_of(15), 0);
        EXPECT_EQ(active_of(18), 0);
    }
}

TEST_F(Cues8084, PropAndHideRows) {
    ASSERT_EQ(run_cue_routine_8084(*core, 0x8084DC0), kDone);
    EXPECT_EQ(script_of(16), 0x88DFA04u);
    EXPECT_EQ(script_of(15), 0x88DFA10u);
    EXPECT_EQ(parent_of(15), 16);

    ASSERT_EQ(run_cue_routine_8084(*core, 0x80855F8), kDone);
    EXPECT_EQ(script_of(kPartner), 0x88B6A9Fu);
    EXPECT_EQ(follow_flag(), 0);
    // The prop goes to the slot after the partner, 5, and is carried by it.
    EXPECT_EQ(script_of(kPartner + 1), 0x88E3980u);
    EXPECT_EQ(parent_of(kPartner + 1), kPartner);

    // a and b enclose one slot, as 9 and 11 enclose 10.
    const struct {
        uint32_t key, a, b;
    } pairs[] = {{0x8087168, 9, 11}, {0x8087180, 12, 14}, {0x8087198, 15, 17}, {0x80871B0, 18, 20}, {0x80871C8, 28, 30}};
    for (const auto& p : pairs) {
        make_scene(32);
        ASSERT_EQ(run_cue_routine_8084(*core, p.key), kDone);
        EXPECT_EQ(active_of(p.a), 0);
        EXPECT_EQ(active_of(p.b), 0);
        // The slot in the middle stays active; only its neighbours are hidden.
        EXPECT_EQ(active_of(p.a + 1), 1);
    }
}

// --- Module 0x80CC.

class Cues80cc : public CueScene {};

TEST_F(Cues80cc, UnknownAddressesGoToTheGeneralTable) {
    ASSERT_EQ(run_cue_routine_80cc(*core, 0x8013014), kDone);
    EXPECT_EQ(script_of(kPlayer), 0x88A590Au);
    // Inside the table's range, four past the key 0x80CC878, but no key itself. It falls through
    // the whole chain without an answer.
    EXPECT_EQ(run_cue_routine_80cc(*core, 0x80CC87C), kNotMine);
    EXPECT_EQ(run_cue_routine_80cc(*core, 0x8012D79), kDone);  // the player's poses, last of the chain
}

TEST_F(Cues80cc, TheTopBitOfTheWordBecomesByteVariable0) {
    // Only bit 31 counts: 0x7FFFFFFF has all the others set and still stores 0.
    const struct {
        uint32_t word;
        uint8_t stored;
    } cases[] = {{0x80000000, 1}, {0x7FFFFFFF, 0}, {0xFFFFFFFF, 1}, {0, 0}};
    for (const auto& c : cases) {
        core->write32(0x3004ED4, c.word);
        // 9 is neither possible result, so a stored 0 is seen to be written.
        write_byte_variable(*core, 0, 9);
        ASSERT_EQ(run_cue_routine_80cc(*core, 0x80CC878), kDone);
        EXPECT_EQ(read_byte_variable(*core, 0), c.stored) << std::hex << c.word;
    }
}

TEST_F(Cues80cc, GatedRoutinesActOnlyWhenVariable198Is7) {
    const struct {
        uint32_t key, script;
    } cases[] = {{0x80CCE78, 0x88F4248}, {0x80CCE98, 0x88F4256}, {0x80CCEB8, 0x88F426F}, {0x80CCED8, 0x88F4288}};
    for (const auto& c : cases) {
        write_byte_variable(*core, 198, 6);
        // Taken after the variable is set, since that write changes guest RAM too. With 6, one
        // short of 7, the routine must answer kDone and write nothing.
        const auto before = snapshot();
        EXPECT_EQ(run_cue_routine_80cc(*core, c.key), kDone);
        EXPECT_EQ(snapshot(), before);
        write_byte_variable(*core, 198, 7);
        EXPECT_EQ(run_cue_routine_80cc(*core, c.key), kDone);
        EXPECT_EQ(script_of(22), c.script);
    }
    // The checked script fails without a table.
    core->write32(kActorTable, 0);
    // The variable is still 7 from the last row, so the gate is open and the script step is
    // reached.
    EXPECT_EQ(run_cue_routine_80cc(*core, 0x80CCE78), kFailed);
    // The step fails by its own check, before a read through the null table could raise the fault.
    EXPECT_FALSE(core->bad_access);
}

// Here the count is respected, unlike in the general table's hides, which clear actor 255 in a
// scene of 32. The last row's key hides the union of the four before it.
TEST_F(Cues80cc, MaskHidesCheckEveryIndex) {
    const struct {
        uint32_t key;
        std::vector<uint32_t> hidden;
    } cases[] = {
        {0x80CCEF8, {11}}, {0x80CCF08, {12, 14}}, {0x80CCF20, {18, 20}}, {0x80CCF38, {15, 17}},
        {0x80CCF50, {11, 12, 14, 15, 17, 18, 20}},
    };
    for (const auto& c : cases) {
        make_scene(32);
        ASSERT_EQ(run_cue_routine_80cc(*core, c.key), kDone) << std::hex << c.key;
        uint32_t cleared = 0;
        for (uint32_t i = 0; i < 32; ++i) cleared += active_of(i) == 0;
        EXPECT_EQ(cleared, c.hidden.size()) << std::hex << c.key;
        for (uint32_t i : c.hidden) EXPECT_EQ(active_of(i), 0) << std::hex << c.key << " actor " << i;
    }
    // With 13 actors, actor 12 is cleared and actor 14 fails the routine.
    make_scene(13);
    // Index 14 lies past the 13 actors, so its byte is given a value of its own to show whether it
    // was written.
    core->write8(rec(14) + actor::kActive, 5);
    EXPECT_EQ(run_cue_routine_80cc(*core, 0x80CCF08), kFailed);
    EXPECT_EQ(active_of(12), 0);
    EXPECT_EQ(active_of(14), 5) << "never written";
    // The index was refused by comparison with the count, not by a failed memory access.
    EXPECT_FALSE(core->bad_access);
}

TEST_F(Cues80cc, CompositesRunTheirOwnHidesFirst) {
    ASSERT_EQ(run_cue_routine_80cc(*core, 0x80CCF84), kDone);
    EXPECT_EQ(active_of(18), 0);
    EXPECT_EQ(active_of(20), 0);
    EXPECT_EQ(script_of(19), 0x88C5C60u);
    EXPECT_EQ(speaker(), 19);
    EXPECT_EQ(speaker_script(), 0x88C5C60u);

    make_scene(32);
    ASSERT_EQ(run_cue_routine_80cc(*core, 0x80CD1E8), kDone);
    EXPECT_EQ(script_of(10), 0x88ADA0Eu);
    EXPECT_EQ(script_of(13), 0x88B5611u);
    // The carriers stand on opposite sides of their props: 11 is carried by the slot below it, 12
    // by the one above.
    for (auto [prop, parent] : {std::pair{11u, 10u}, std::pair{12u, 13u}}) {
        EXPECT_EQ(script_of(prop), 0x88ADA54u);
        EXPECT_EQ(parent_of(prop), parent);
        EXPECT_EQ(placement_of(prop) >> 6, 2);
    }
    // The active byte differs by actor: 11 and 13 end at 2 while the prop on 12 ends at 1.
    EXPECT_EQ(active_of(11), 2);
    EXPECT_EQ(active_of(13), 2);
    EXPECT_EQ(active_of(12), 1);
    // Hidden and never spawned again, whereas 12, hidden by the same 0x80CCF08, came back as a
    // prop.
    EXPECT_EQ(active_of(14), 0);

    // A hide that fails stops the composite: with 13 actors 0x80CCF08 fails at 14.
    make_scene(13);
    EXPECT_EQ(run_cue_routine_80cc(*core, 0x80CD1E8), kFailed);
    EXPECT_EQ(active_of(11), 0);
    // Cleared by the hide that then failed at 14; this is not undone.
    EXPECT_EQ(active_of(12), 0);
    // The scripts come after the hides, so none was set.
    EXPECT_EQ(script_of(10), 0u);
}

TEST_F(Cues80cc, SpawnsAtPlacesAndEffects) {
    ASSERT_EQ(run_cue_routine_80cc(*core, 0x80CCAF0), kDone);
    EXPECT_EQ(core->read32(kEffectArea + 44 * 4 + 24), 0x88DB4C3u);
    EXPECT_EQ(core->read32(kEffectArea + 44 * 5 + 24), 0x88D111Au);
    EXPECT_EQ(script_of(16), 0x88DBB99u);
    EXPECT_EQ(core->read32(rec(16) + actor::kX), whole_position(40));
    EXPECT_EQ(core->read32(rec(16) + actor::kY), whole_position(120));
    EXPECT_EQ(placement_of(16), 0x72);
    EXPECT_EQ(script_of(25), 0x88EA6B9u);
    EXPECT_EQ(core->read32(rec(25) + actor::kX), whole_position(144));
    // The carrier need not be a neighbour: actor 14 hangs on 16, two slots away.
    EXPECT_EQ(parent_of(14), 16);
    EXPECT_EQ(placement_of(14) >> 6, 2);
}

}  // namespace
}  // namespace pn
