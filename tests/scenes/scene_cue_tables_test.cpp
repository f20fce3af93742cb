/*
 * Runs rows of five cue tables against a small actor scene and checks what each row writes to
 * actor records, effect channels and variables. An entry function takes the core and a guest
 * address used as the row's key, and answers kNotMine, kDone or kFailed. Steps run in order and
 * are not undone when a later one fails, so expectations depend on the order as well as the
 * values. Most cases start from a new make_scene, often mark the scripts, set roles or variables,
 * run one row and read the result back. The closing test inspects the table data itself without a
 * core.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "cues/cue_fixture.h"
#include "cues/cue_steps.h"
#include "engine/dispatch.h"
#include "engine/game_variables.h"
#include "scenes/scene_cues.h"
#include "support/actor_fixture.h"
#include "support/guest_builder.h"

namespace pn {
namespace {

using test::CueScene;
using Entry = DispatchResult (*)(MachineCore&, uint32_t);

// Differs from each script address the tests expect, all of which lie at 0x088 or above in ROM, so
// finding it again means no step wrote the script.
constexpr uint32_t kUntouched = 0x2000001;

class SceneCues : public CueScene {
protected:
    // An effect channel is a 44-byte record with its state in byte 0 and its script word at 24;
    // channel 4, for example, starts 176 bytes in.
    uint32_t effect_script(uint32_t channel) { return core->read32(kEffectArea + 44 * channel + 24); }
    uint8_t effect_state(uint32_t channel) { return core->read8(kEffectArea + 44 * channel); }
    // The three position words are compared whole, fraction included: a coordinate set by a row
    // carries a half, so 104 is stored as (104 << 16) + 0x8000.
    uint32_t x_word(uint32_t i) { return core->read32(rec(i) + 24); }
    uint32_t height_word(uint32_t i) { return core->read32(rec(i) + 28); }
    uint32_t y_word(uint32_t i) { return core->read32(rec(i) + 32); }
    void set_variable(uint32_t index, uint8_t value) { write_byte_variable(*core, index, value); }
    // Marks every script so an untouched one is recognisable.
    void mark_scripts() {
        // The count is read from guest memory, so marking covers exactly the actors of the current
        // scene, whatever size make_scene gave it.
        const uint32_t count = core->read8(kActorCount);
        for (uint32_t i = 0; i < count; ++i) core->write32(rec(i) + actor::kScriptBase, kUntouched);
    }
    // Returns the actor's slot in the depth list, or 0xFF when it is not among the 32 slots.
    // Callers compare slot + 1 with another slot; the sum is an int, so 0xFF + 1 is 256 and two
    // absent actors cannot pass as neighbours.
    uint8_t depth_position(uint32_t actor) {
        const uint32_t order = core->read32(kDepthOrder);
        for (uint8_t k = 0; k < 32; ++k)
            if (core->read8(order + k) == actor) return k;
        return 0xFF;
    }
};

// --- Every table.

struct NamedEntry {
    const char* name;
    Entry entry;
    uint32_t known;                  // a key whose row has steps
    std::vector<uint32_t> unknown;   // addresses the table does not hold
    std::vector<uint32_t> no_steps;  // rows without steps
};

// Both address lists need at least one element, because a test takes front() of each. Several
// unknown addresses are keys of another table here, such as 0x804B4B0 under 8050, which proves
// that a table does not answer for its neighbour.
std::vector<NamedEntry> entries() {
    return {
        {"802d", run_cue_routine_802d, 0x802D3E0, {0x802CFFC, 0x802D004, 0x802D354, 0x802EDF0, 0x802EE00},
         {0x802D000, 0x802DD80, 0x802E074, 0x802E3A4}},
        {"8050", run_cue_routine_8050, 0x8050FC8, {0x8050FC4, 0x8050FCC, 0x805169C, 0x804B4B0}, {0x80511AC}},
        {"802f", run_cue_routine_802f, 0x8030140, {0x802F5D8, 0x802F664, 0x8032D70, 0x802D000},
         {0x802F920, 0x802F924, 0x802F928, 0x8031F9C, 0x8032B88}},
        {"804b", run_cue_routine_804b, 0x804B4B0,
         {0x804B4AC, 0x804B4DC, 0x804F8EC, 0x804F7D8, 0x8050F74, 0x8050FC8},
         {0x804B6E8, 0x804B6EC, 0x804B6F0, 0x804B6F4, 0x804B6F8, 0x804B6FC, 0x804B700, 0x804B704, 0x804B708,
          0x804B70C, 0x804B710, 0x804B714, 0x804B718, 0x804B71C, 0x804B720, 0x804B724, 0x804B728, 0x804B72C,
          0x804B73C, 0x804CB60, 0x804EFC8, 0x804F19C, 0x804F708, 0x804F81C, 0x804FACC, 0x804FDB4, 0x80507CC}},
        {"809f", run_cue_routine_809f, 0x809FE40, {0x809FE3C, 0x80A1074, 0x80A3CA0, 0x80CC878},
         {0x80A0450, 0x80A0560, 0x80A0648, 0x80A068C, 0x80A0690, 0x80A06F8, 0x80A08D8, 0x80A0934, 0x80A14DC,
          0x80A1530, 0x80A1680, 0x80A184C, 0x80A1DD4, 0x80A3978}},
    };
}

TEST_F(SceneCues, UnknownAddressesAnswerZeroAndRowsWithoutStepsWriteNothing) {
    for (const NamedEntry& e : entries()) {
        // One snapshot covers both loops, so neither a declined address nor a row without steps
        // may change the scene, with bit 0 clear or set.
        const auto before = snapshot();
        for (uint32_t x : e.unknown) {
            EXPECT_EQ(e.entry(*core, x), kNotMine) << e.name << " " << std::hex << x;
            EXPECT_EQ(e.entry(*core, x | 1), kNotMine) << e.name << " " << std::hex << x;
        }
        for (uint32_t x : e.no_steps) {
            EXPECT_EQ(e.entry(*core, x), kDone) << e.name << " " << std::hex << x;
            EXPECT_EQ(e.entry(*core, x | 1), kDone) << e.name << " " << std::hex << x;
        }
        EXPECT_EQ(snapshot(), before) << e.name;
    }
}

TEST_F(SceneCues, BitZeroIsIgnoredAndABadAccessAnswersTwo) {
    for (const NamedEntry& e : entries()) {
        // The previous pass left bad_access set, so a new scene is needed before a row can be
        // expected to succeed.
        make_scene(32);
        EXPECT_EQ(e.entry(*core, e.known | 1), kDone) << e.name;
        core->bad_access = 1;
        EXPECT_EQ(e.entry(*core, e.known), kFailed) << e.name;
        EXPECT_EQ(e.entry(*core, e.no_steps.front()), kFailed) << e.name;
        // The address is looked up before the bad access counts: an unknown one is still declined
        // with kNotMine, while a row without steps fails.
        EXPECT_EQ(e.entry(*core, e.unknown.front()), kNotMine) << e.name;
    }
}

TEST_F(SceneCues, StepsCheckTheActorIndexBeforeWriting) {
    // Actor 16 and the line-up actors lie beyond a 16-actor scene; a count at a row's highest
    // index fails too, and one more lets the whole row run.
    const struct {
        Entry entry;
        uint32_t key;
        // The largest actor index the row touches. Indexes start at 0, so a row reaching actor 16
        // fails with a count of 16 and needs 17.
        uint8_t highest;
    } cases[] = {
        {run_cue_routine_802d, 0x802D3E0, 16},  // 16=S
        {run_cue_routine_802d, 0x802D7A4, 29},  // spawn 29
        {run_cue_routine_8050, 0x8051388, 14},  // 13=S, 14=S, show 14
        {run_cue_routine_804b, 0x804D220, 17},  // hide around 16
        {run_cue_routine_809f, 0x80A11E0, 37},  // line-up 26-37
    };
    for (const auto& c : cases) {
        make_scene(16);
        // This row reaches no further than actor 14, so it would succeed with 16 actors. A count
        // of 13 makes its first step, on actor 13, fail before anything is written.
        if (c.key == 0x8051388) core->write8(kActorCount, 13);
        const auto before = snapshot();
        EXPECT_EQ(c.entry(*core, c.key), kFailed) << std::hex << c.key;
        EXPECT_EQ(snapshot(), before) << std::hex << c.key;
        // Only the answer is checked at these counts, since steps on lower actors may already have
        // written when the highest one fails.
        for (uint8_t count : {c.highest, uint8_t(c.highest + 1)}) {
            make_scene(count);
            EXPECT_EQ(c.entry(*core, c.key), count > c.highest ? kDone : kFailed)
                << std::hex << c.key << std::dec << " count " << int(count);
        }
    }
    // fx 4 needs five channels.
    for (uint8_t channels : {uint8_t(4), uint8_t(5)}) {
        make_scene(32);
        // This byte is the channel count. Four channels are numbered 0 to 3, so channel 4 is
        // refused until the count is 5.
        core->write8(0x3002E10, channels);
        const auto before = snapshot();
        EXPECT_EQ(run_cue_routine_802d(*core, 0x802E3BC), channels > 4 ? kDone : kFailed) << int(channels);
        if (channels > 4) {
            EXPECT_EQ(effect_script(4), 0x88E1338u);
        } else {
            EXPECT_EQ(snapshot(), before);
        }
    }
}

TEST_F(SceneCues, FollowSafeAndPlainScriptsOnThePartner) {
    // 28<-S releases the partner; 16=S leaves it following.
    core->write8(kPartnerIndex, 28);
    ASSERT_EQ(run_cue_routine_802d(*core, 0x802D768), kDone);
    EXPECT_EQ(script_of(28), 0x88E5718u);
    EXPECT_EQ(follow_flag(), 0);

    // The first row cleared the flag, so it is set again; otherwise a row that leaves it alone
    // could not be told from one that clears it.
    core->write8(kPartnerFollowFlag, 1);
    core->write8(kPartnerIndex, 16);
    ASSERT_EQ(run_cue_routine_802d(*core, 0x802D3E0), kDone);
    EXPECT_EQ(script_of(16), 0x88C2EE2u);
    EXPECT_EQ(follow_flag(), 1);

    // 0x80A00F8 hides 12 and 14 first, then partner<-S.
    make_scene(32);
    ASSERT_EQ(run_cue_routine_809f(*core, 0x80A00F8), kDone);
    EXPECT_EQ(active_of(12), 0);
    EXPECT_EQ(active_of(14), 0);
    EXPECT_EQ(script_of(kPartner), 0x88B5319u);
    EXPECT_EQ(follow_flag(), 0);
}

TEST_F(SceneCues, RoleTermsWrapModulo256) {
    // third+1 with third 255 names actor 0; the parent byte is the role's index.
    core->write8(kThirdRoleIndex, 255);
    ASSERT_EQ(run_cue_routine_804b(*core, 0x804F794), kDone);
    EXPECT_EQ(script_of(0), 0x88E9691u);
    EXPECT_EQ(placement_of(0), 0xB0);
    // The parent index is stored as it is, without a check against the actor count, so 255 is
    // accepted here although no such actor exists.
    EXPECT_EQ(parent_of(0), 255);

    // third-1 with third 0 is actor 255, beyond the count: the row stops there.
    make_scene(32);
    core->write8(kThirdRoleIndex, 0);
    EXPECT_EQ(run_cue_routine_809f(*core, 0x80A2B2C), kFailed);
    EXPECT_EQ(active_of(1), 1);
}

// --- Module 0x802D.

TEST_F(SceneCues, Table802dHidesFirstThenCarriesTheProps) {
    ASSERT_EQ(run_cue_routine_802d(*core, 0x802D610), kDone);
    EXPECT_EQ(active_of(17), 0);  // hidden by 0x802D350
    EXPECT_EQ(active_of(18), 1);  // spawned again as a prop
    EXPECT_EQ(parent_of(18), 19);
    EXPECT_EQ(script_of(18), 0x88E1D3Bu);
    EXPECT_EQ(parent_of(20), 19);
    EXPECT_EQ(script_of(19), 0x88BE010u);
    // The row records the speaker's index and script together, and both must match what was given
    // to actor 19.
    EXPECT_EQ(speaker(), 19);
    EXPECT_EQ(speaker_script(), 0x88BE010u);
}

TEST_F(SceneCues, Table802dWritesRecordBytesAndPriorities) {
    // Made inactive beforehand, so an active actor 21 afterwards must come from the row.
    core->write8(rec(21) + actor::kActive, 0);
    ASSERT_EQ(run_cue_routine_802d(*core, 0x802D368), kDone);
    EXPECT_EQ(active_of(21), 1);
    EXPECT_EQ(placement_of(21), 176);
    EXPECT_EQ(parent_of(21), 13);
    EXPECT_EQ(script_of(21), 0x88E180Fu);
    EXPECT_EQ(speaker(), 13);

    ASSERT_EQ(run_cue_routine_802d(*core, 0x802E940), kDone);
    // The priority sits in bits 2 and 3 of the flags, so a masked value of 4 means priority 1.
    EXPECT_EQ(flags_of(15) & 0x0C, 0x04);
    EXPECT_EQ(flags_of(17) & 0x0C, 0x04);
    EXPECT_EQ(parent_of(17), 16);
}

TEST_F(SceneCues, Table802dTestsOfFlag16AndVariable109) {
    for (bool flag : {false, true}) {
        make_scene(32);
        mark_scripts();
        // Flags are packed eight to a byte: flag 16 is bit 0 of the third byte, at 0x3002182.
        if (flag) core->write8(0x3002182, 0x01);
        ASSERT_EQ(run_cue_routine_802d(*core, 0x802DAF4), kDone);
        // Actor 10 and the speaker are set whether or not the flag is; only actor 13's step hangs
        // on the test.
        EXPECT_EQ(script_of(10), 0x88A6141u);
        EXPECT_EQ(speaker(), 10);
        EXPECT_EQ(script_of(13), flag ? 0x88AA4AAu : kUntouched) << flag;
    }
    // 4 and 5 lie on either side of the limit: the condition accepts 4 itself, and with 5 the step
    // on actor 15 is skipped while those on 17 and 19 still run.
    for (uint8_t value : {4, 5}) {
        make_scene(32);
        mark_scripts();
        set_variable(109, value);
        ASSERT_EQ(run_cue_routine_802d(*core, 0x802DDDC), kDone);
        EXPECT_EQ(active_of(17), 0);
        EXPECT_EQ(script_of(19), 0x88BF867u);
        EXPECT_EQ(script_of(15), value <= 4 ? 0x88E5DA5u : kUntouched) << int(value);
        if (value <= 4) {
            EXPECT_EQ(x_word(15), (104u << 16) + 0x8000);
        }
    }
}

// --- Module 0x8050.

TEST_F(SceneCues, Table8050ShowsBeforeCarryingAndStopsAtAFailedRun) {
    // Hidden first, so that the active check below can only pass if the row shows actor 11 again.
    core->write8(rec(11) + actor::kActive, 0);
    ASSERT_EQ(run_cue_routine_8050(*core, 0x8051218), kDone);
    EXPECT_EQ(script_of(10), 0x88EB799u);
    EXPECT_EQ(script_of(11), 0x88EB7C4u);
    EXPECT_EQ(active_of(11), 1);
    EXPECT_EQ(parent_of(9), 10);
    EXPECT_EQ(effect_script(4), 0x88E13BBu);
    EXPECT_EQ(effect_script(5), 0x88CA066u);
    EXPECT_EQ(effect_state(5), 1);

    // 0x8015F1C is not a routine of the 0x80CC chain: nothing else happens.
    const auto before = snapshot();
    // The refused run turns into kFailed for the row, not kNotMine, because the table does hold
    // this key.
    EXPECT_EQ(run_cue_routine_8050(*core, 0x80511B0), kFailed);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(SceneCues, Table8050IgnoresTheAnswerOfItsSong) {
    // Song 61's table row names player 7, so the song is refused.
    test::RomBuilder rom;
    // Song rows are eight bytes with the player number at + 4, so song 61's field is 488 + 4 bytes
    // into the table.
    rom.put16(0x86EAE34 + 8 * 61 + 4, 7);
    core->rom_data = rom.bytes().data();
    core->rom_size = rom.bytes().size();
    ASSERT_EQ(run_cue_routine_8050(*core, 0x8051070), kDone);
    // The script, speaker and effect are all expected although the song was refused, so its answer
    // must not end the row.
    EXPECT_EQ(script_of(20), 0x88EB109u);
    EXPECT_EQ(speaker(), 17);
    EXPECT_EQ(effect_script(4), 0x88E139Bu);
    // The core belongs to the fixture and outlives the local rom, so its pointer is dropped before
    // those bytes go away.
    core->rom_data = nullptr;
    core->rom_size = 0;
}

// --- Module 0x802F.

TEST_F(SceneCues, Table802fCarriesOnThePartnerAtAnOffset) {
    ASSERT_EQ(run_cue_routine_802f(*core, 0x802FD34), kDone);
    EXPECT_EQ(script_of(kPartner), 0x88B5073u);
    EXPECT_EQ(follow_flag(), 1);  // partner=S is the plain form
    EXPECT_EQ(parent_of(14), kPartner);
    // The whole part of a negative offset is two's complement, 0xFFEE for -18, and the added half
    // makes the stored value -17.5.
    EXPECT_EQ(x_word(14), 0xFFEE8000u);  // -18
    EXPECT_EQ(height_word(14), 0xFFEC8000u);  // -20
    EXPECT_EQ(y_word(14), 0x8000u);
    EXPECT_EQ(effect_script(4), 0x88E135Cu);
}

TEST_F(SceneCues, Table802fHidesInOrderAndPlacesActor19) {
    // The address is odd on purpose: the key is 0x803290C with bit 0 set.
    ASSERT_EQ(run_cue_routine_802f(*core, 0x803290D), kDone);
    for (uint32_t i : {15, 17}) EXPECT_EQ(active_of(i), 0) << i;
    EXPECT_EQ(active_of(18), 1);  // carried again
    EXPECT_EQ(active_of(20), 1);
    EXPECT_EQ(x_word(19), (256u << 16) + 0x8000);
    EXPECT_EQ(y_word(19), (152u << 16) + 0x8000);
    EXPECT_EQ(script_of(16), 0x88CB41Fu);

    // Actor 18 beyond the count: 0x8031E60 hides 15 and 17, 0x8031E78 fails.
    make_scene(19);
    EXPECT_EQ(run_cue_routine_802f(*core, 0x8031E90), kFailed);
    // A failed row is not rolled back: the hides done before the failing step remain.
    EXPECT_EQ(active_of(15), 0);
    EXPECT_EQ(active_of(17), 0);
}

TEST_F(SceneCues, Table802fMovesPropsInDepthOrder) {
    // The first row leaves 15, 17 and 16 in adjacent slots in that order. The second runs on the
    // same scene and moves 16 directly in front of 15.
    ASSERT_EQ(run_cue_routine_802f(*core, 0x802FBD4), kDone);
    EXPECT_EQ(depth_position(15) + 1, depth_position(17));
    EXPECT_EQ(depth_position(17) + 1, depth_position(16));
    ASSERT_EQ(run_cue_routine_802f(*core, 0x802FE28), kDone);
    EXPECT_EQ(depth_position(16) + 1, depth_position(15));
    EXPECT_EQ(placement_of(23), 113);
    EXPECT_EQ(script_of(29), 0x88C11E0u);
}

TEST_F(SceneCues, Table802fSpeakerIsNotAlwaysTheScriptedActor) {
    ASSERT_EQ(run_cue_routine_802f(*core, 0x8030C04), kDone);
    EXPECT_EQ(script_of(kPlayer), 0x88A4E50u);
    // The script goes to the player while the speaker index names actor 10, so the recorded
    // speaker script is the player's and need not be actor 10's own.
    EXPECT_EQ(speaker(), 10);
    EXPECT_EQ(speaker_script(), 0x88A4E50u);

    // Index 40 names no actor in this scene, so a row that works on the player role has to fail.
    core->write8(kPlayerIndex, 40);
    EXPECT_EQ(run_cue_routine_802f(*core, 0x802FFAC), kFailed);
}

// --- Module 0x804B.

TEST_F(SceneCues, Table804bHidesNeighboursAndSpawnsTheLineUp) {
    ASSERT_EQ(run_cue_routine_804b(*core, 0x804D220), kDone);
    // Hiding around actor 16 takes 15 and 17. Actor 15 ends up active only because a later step
    // carries it, so swapping those steps would break this.
    EXPECT_EQ(active_of(17), 0);
    EXPECT_EQ(active_of(15), 1);  // carried again
    EXPECT_EQ(parent_of(15), 16);
    EXPECT_EQ(speaker(), 16);

    ASSERT_EQ(run_cue_routine_804b(*core, 0x804D340), kDone);
    // Actor 3 is hidden just below the line-up, so the spawned range has to begin at 4.
    EXPECT_EQ(active_of(3), 0);
    for (uint32_t i = 4; i <= 7; ++i) {
        EXPECT_EQ(script_of(i), 0x889F620u) << i;
        EXPECT_EQ(placement_of(i), 0) << i;
    }
}

TEST_F(SceneCues, Table804bRandomValuesStayInRange) {
    // Each row writes its own variable, 0x804DBDC to 452 and 0x804DBFC to 453, and both must stay
    // within 60 to 179.
    for (int n = 0; n < 64; ++n) {
        ASSERT_EQ(run_cue_routine_804b(*core, 0x804DBDC), kDone);
        ASSERT_EQ(run_cue_routine_804b(*core, 0x804DBFC), kDone);
        for (uint32_t v : {452u, 453u}) {
            const uint8_t value = read_byte_variable(*core, v);
            EXPECT_GE(value, 60);
            EXPECT_LE(value, 179);
        }
    }
    // A running generator reaches both ends, 60 and 179, and never passes them.
    test::GuestWriter(*core).put32(0x3000000, 1234).put32(0x3000004, 5678).put32(0x3000008, 9012);
    // Starting from the opposite extremes lets the first value drawn replace both.
    uint8_t low = 255, high = 0;
    for (int n = 0; n < 3000; ++n) {
        ASSERT_EQ(run_cue_routine_804b(*core, n % 2 ? 0x804DBDC : 0x804DBFC), kDone);
        const uint8_t value = read_byte_variable(*core, n % 2 ? 452 : 453);
        low = std::min(low, value);
        high = std::max(high, value);
    }
    EXPECT_EQ(low, 60);
    EXPECT_EQ(high, 179);
}

TEST_F(SceneCues, Table804bTurnsActor22TowardThePlayer) {
    const struct {
        // Positions are relative to actor 22 at (100, 100): the cases put the player above, below,
        // right and left. With the player on the left the row has no step, so the mark stays.
        int32_t px, py;
        uint32_t script;
    } cases[] = {
        {100, 40, 0x88E9559}, {100, 160, 0x88E9551}, {160, 100, 0x88E9561}, {40, 100, kUntouched},
    };
    for (const auto& c : cases) {
        make_scene(32);
        mark_scripts();
        place(22, 100, 100);
        place(kPlayer, c.px, c.py);
        ASSERT_EQ(run_cue_routine_804b(*core, 0x804F1A0), kDone);
        EXPECT_EQ(script_of(22), c.script) << c.px << "," << c.py;
    }
}

TEST_F(SceneCues, Table804bBranchesOnVariablesAndScripts) {
    // Byte variable 167 picks the role; both sides use the same script.
    for (uint8_t value : {4, 3}) {
        make_scene(32);
        mark_scripts();
        // A value of 4 selects the fourth role and 3 the third; the role not chosen must still
        // carry the mark.
        set_variable(167, value);
        ASSERT_EQ(run_cue_routine_804b(*core, 0x804FF34), kDone);
        EXPECT_EQ(script_of(kFourth), value == 4 ? 0x88E9E04u : kUntouched);
        EXPECT_EQ(script_of(kThird), value == 4 ? kUntouched : 0x88E9E04u);
    }
    // Byte variable 147 of 5 or 6 sets actor 25; otherwise a run of the 0x80CC chain.
    for (uint8_t value : {4, 5, 6, 7}) {
        make_scene(32);
        mark_scripts();
        set_variable(147, value);
        // Both ends belong to the range, so 4 and 7 are tested as the nearest values outside it.
        // There the row takes its other branch, whose run is refused, and answers kFailed.
        const bool inside = value >= 5 && value <= 6;
        EXPECT_EQ(run_cue_routine_804b(*core, 0x8050868), inside ? kDone : kFailed) << int(value);
        EXPECT_EQ(script_of(25), inside ? 0x88EA6E8u : kUntouched) << int(value);
    }
    // The third role's script word picks the prop's script.
    for (uint32_t current : {0x88CBEEAu, 0x88CBEEBu}) {
        make_scene(32);
        // The two values differ by one, which shows that the whole script word is compared for
        // equality.
        core->write32(rec(kThird) + actor::kScriptBase, current);
        ASSERT_EQ(run_cue_routine_804b(*core, 0x804F72C), kDone);
        EXPECT_EQ(script_of(kThird + 1), current == 0x88CBEEA ? 0x88CA1D0u : 0x88CA1DDu);
        EXPECT_EQ(parent_of(kThird + 1), kThird);
        // The offsets include the added half: a height of -1 is stored as 0xFFFF8000, and a y of 1
        // as 0x18000.
        EXPECT_EQ(height_word(kThird + 1), 0xFFFF8000u);
        EXPECT_EQ(y_word(kThird + 1), 0x18000u);
    }
}

TEST_F(SceneCues, Table804bFacingRowNeedsItsScriptRoutine) {
    // Byte variable 0 comes from the script routine 0x801C634 run on player_index.
    int32_t length = 0;
    // Probes whether the script routine can run, since the row's outcome depends on it. The probe
    // itself may write to the core, so the scene is built again afterwards.
    const bool facing_built = dispatch_script_routine(*core, 0x801C634, kPlayerIndex, length) == kDone;
    make_scene(32);
    mark_scripts();
    // Byte variable 18 holds the index of the actor to face, so the direction is taken from the
    // player to the third role.
    set_variable(18, kThird);
    place(kPlayer, 100, 100);
    place(kThird, 160, 100);  // to the right of the player: direction 4
    if (!facing_built) {
        // Variable 0 is given a value first, so the failure below comes from the routine not
        // running and not from an empty variable; the fourth role's script must stay marked.
        set_variable(0, 1);
        EXPECT_EQ(run_cue_routine_804b(*core, 0x804F5E4), kFailed);
        EXPECT_EQ(script_of(kFourth), kUntouched);
        return;
    }
    ASSERT_EQ(run_cue_routine_804b(*core, 0x804F5E4), kDone);
    EXPECT_EQ(read_byte_variable(*core, 0), 4);
    EXPECT_EQ(script_of(kFourth), 0x88CA432u);
}

// --- Module 0x809F.

TEST_F(SceneCues, Table809fRunsItsHidesFirst) {
    ASSERT_EQ(run_cue_routine_809f(*core, 0x809FEB8), kDone);
    // Actors 10 and 13 lie between the hidden ones and receive scripts, so the hides pick single
    // actors and not a range.
    for (uint32_t i : {9, 11, 12, 14}) EXPECT_EQ(active_of(i), 0) << i;
    EXPECT_EQ(script_of(10), 0x88A5D5Bu);
    EXPECT_EQ(script_of(13), 0x88A9F2Eu);
    EXPECT_EQ(speaker(), 10);

    make_scene(38);  // the line reaches actor 37
    ASSERT_EQ(run_cue_routine_809f(*core, 0x80A11E0), kDone);
    // The line-up is six pairs: each even actor from 26 to 36 has the next odd one carried on it,
    // so 36 is the parent of 37.
    for (uint32_t i = 26; i <= 36; i += 2) {
        EXPECT_EQ(script_of(i), 0x88F2DE4u) << i;
        EXPECT_EQ(parent_of(i + 1), i) << i;
        EXPECT_EQ(script_of(i + 1), 0x88E3995u) << i;
    }
}

TEST_F(SceneCues, Table809fBranches) {
    // The effect starts whichever branch byte variable 19 picks.
    for (uint8_t value : {3, 0}) {
        make_scene(32);
        // 3 takes one branch and 0 the other; both give scripts to actors 13 and 15, only
        // different ones.
        set_variable(19, value);
        ASSERT_EQ(run_cue_routine_809f(*core, 0x80A0DA8), kDone);
        EXPECT_EQ(effect_script(3), 0x88E13ABu);
        EXPECT_EQ(script_of(13), value == 3 ? 0x88DBB13u : 0x88B5926u);
        EXPECT_EQ(script_of(15), value == 3 ? 0x88F24CAu : 0x88F24D4u);
    }
    // Byte variable 424 = 0 gives the script to the third role, else to actor 38.
    for (uint8_t value : {0, 1}) {
        // Actor 38 needs a count of at least 39, so the usual scene of 32 would be too small for
        // the second branch.
        make_scene(40);
        mark_scripts();
        set_variable(424, value);
        ASSERT_EQ(run_cue_routine_809f(*core, 0x80A1418), kDone);
        EXPECT_EQ(script_of(kThird), value == 0 ? 0x88F2F52u : kUntouched);
        EXPECT_EQ(script_of(38), value == 0 ? kUntouched : 0x88F2F52u);
    }
    // The player above the fourth role (direction 1): no step.
    const struct {
        // The player is placed above, below, left and right of the fourth role at (100, 100); the
        // last three each select a script of their own.
        int32_t px, py;
        uint32_t script;
    } cases[] = {{100, 40, kUntouched}, {100, 160, 0x88D8D5C}, {40, 100, 0x88D8866}, {160, 100, 0x88D83DB}};
    for (const auto& c : cases) {
        make_scene(32);
        mark_scripts();
        place(kFourth, 100, 100);
        place(kPlayer, c.px, c.py);
        ASSERT_EQ(run_cue_routine_809f(*core, 0x80A10F0), kDone);
        EXPECT_EQ(script_of(kFourth), c.script) << c.px << "," << c.py;
    }
}

// Checks the narrower entry that also reports an argument count. A key accepted by
// run_cue_routine_809f is not enough here: 0x809FE40 and 0x80A0450 are both rows of that table,
// yet this entry declines them.
TEST(SceneCueScriptForm, Table809fPassesOnlyItsScriptAddresses) {
    auto core = test::make_core();
    test::install_actor_table(*core, 32, 0, 31);
    const struct {
        uint32_t routine;
        DispatchResult answer;
        // 0 means the address was recognised and its count written; 77 means the count was left
        // alone. 0x80A1074 shows that the two results are separate: its count is written although
        // the answer is kNotMine.
        int32_t count;
    } cases[] = {
        {0x809FEB9, kDone, 0},
        {0x80A3978, kDone, 0},
        {0x80A1074, kNotMine, 0},  // listed, but its scripts are not known: not ported
        {0x809FE40, kNotMine, 77},
        {0x80A0450, kNotMine, 77},
    };
    for (const auto& c : cases) {
        // Reset to the marker for each case, so a count written for one address cannot leak into
        // the next.
        int32_t count = 77;
        EXPECT_EQ(run_cue_script_routine_809f(*core, c.routine, count), c.answer) << std::hex << c.routine;
        EXPECT_EQ(count, c.count) << std::hex << c.routine;
    }
}

}  // namespace
}  // namespace pn

namespace pn {
namespace {

// Every step kind and test made for the scene tables is used by one of them,
// and the tables hold the rows they were built with.
TEST(SceneCueData, EveryStepKindIsUsedAndTheRowCountsHold) {
    const struct {
        const cue::TableView& (*view)();
        // Adding or removing a row in a table means changing its number here as well.
        size_t rows;
    } tables[] = {{cue::table_802d, 107}, {cue::table_8050, 25}, {cue::table_802f, 27}, {cue::table_804b, 115},
                  {cue::table_809f, 82}};
    std::set<cue::Op> ops;
    std::set<uint8_t> conditions;
    for (const auto& t : tables) {
        EXPECT_EQ(t.view().index.size(), t.rows);
        // Keys are multiples of 4, so clearing bit 0 of an incoming address can never turn one key
        // into another.
        for (const cue::KeyEntry& e : t.view().index) EXPECT_EQ(e.key % 4, 0u) << std::hex << e.key;
        for (const cue::Step& s : t.view().steps) {
            ops.insert(s.op);
            // Field b is read as a condition only for kSkipUnless, so it is not collected from
            // other steps.
            if (s.op == cue::Op::kSkipUnless) conditions.insert(s.b);
        }
    }
    // Only the kinds listed are required; the set may hold others without failing the test. A kind
    // that no table uses any more is reported by its number.
    for (cue::Op op : {cue::Op::kPlainChecked, cue::Op::kCarryOnChecked, cue::Op::kByteChecked,
                       cue::Op::kNeighboursChecked, cue::Op::kPositionChecked, cue::Op::kPriorityChecked,
                       cue::Op::kDepthChecked, cue::Op::kSongIgnored, cue::Op::kRandomByte,
                       cue::Op::kRunScriptAtPlayer})
        EXPECT_TRUE(ops.count(op)) << int(op);
    for (uint8_t c : {cue::kFlagSet, cue::kVariableAtMost, cue::kVariableInRange, cue::kScriptIs, cue::kDirectionIs})
        EXPECT_TRUE(conditions.count(c)) << int(c);
}

}  // namespace
}  // namespace pn
