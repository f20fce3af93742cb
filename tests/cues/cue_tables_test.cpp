/*
 * Checks the cue tables twice: as data, then by running routines. The data tests go through a
 * table's index of keys to the steps behind it and check order, ranges, skips and runs into other
 * tables. The behaviour tests call the general and the 0x8022 entry by address on a CueScene and
 * read actors, speaker and effect channels back. The answer matters as much as the memory: kDone,
 * kNotMine and kFailed are told apart throughout.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "cue_fixture.h"
#include "cues/cue_dispatch.h"
#include "cues/cue_steps.h"
#include "scenes/scene_cues.h"

namespace pn {
namespace {

using test::CueScene;

// --- The tables' data.

struct NamedTable {
    const char* name;
    const cue::TableView& (*view)();
    // Low and high bounds, both inclusive; a key has to lie in at least one pair.
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
};

// Ranges of two tables may overlap: the general key 0x80A3908 lies within the 0x809F range. The
// range check alone can't show which table owns a key, so the set of keys seen in all tables is
// needed beside it.
std::vector<NamedTable> all_tables() {
    return {
        {"general", cue::general_table, {{0x8013014, 0x801BE24}, {0x8021D30, 0x8021ED8}, {0x80A3908, 0x80A3908}}},
        {"0x8022", cue::table_8022, {{0x80220B8, 0x8022A80}}},
        {"0x8067", cue::table_8067, {{0x80678C0, 0x806ED90}}},
        {"0x8084", cue::table_8084, {{0x8084DC0, 0x80879EC}}},
        {"0x80CC", cue::table_80cc, {{0x80CC878, 0x80CD338}}},
        {"0x802D", cue::table_802d, {{0x802D000, 0x802EDEC}}},
        {"0x8050", cue::table_8050, {{0x8050FC8, 0x8051698}}},
        {"0x802F", cue::table_802f, {{0x802F5DC, 0x8032D6C}}},
        {"0x804B", cue::table_804b, {{0x804B4B0, 0x8050F70}}},
        {"0x809F", cue::table_809f, {{0x809FE40, 0x80A3C9C}}},
    };
}

// Maps the table number that a run step carries to its data, so that runs can be followed from
// table to table.
const cue::TableView& view_of(cue::Table t) {
    switch (t) {
    case cue::Table::kGeneral: return cue::general_table();
    case cue::Table::k8022: return cue::table_8022();
    case cue::Table::k80cc: return cue::table_80cc();
    case cue::Table::k8067: return cue::table_8067();
    case cue::Table::k8084: return cue::table_8084();
    case cue::Table::k802d: return cue::table_802d();
    case cue::Table::k8050: return cue::table_8050();
    case cue::Table::k802f: return cue::table_802f();
    case cue::Table::k804b: return cue::table_804b();
    case cue::Table::k809f: return cue::table_809f();
    }
    // Reached only by a number that is no enumerator, which the cast of a run step's b can
    // produce.
    return cue::general_table();
}

// Index one past the routine's last step. Routines lie back to back, so the next key step or the
// end of the list closes one: with keys at 4 and 7, the routine at 4 owns steps 5 and 6 and this
// returns 7. The search starts behind the routine's own key, or it would stop at once.
size_t routine_end(const cue::TableView& t, size_t first) {
    size_t end = first + 1;
    while (end < t.steps.size() && t.steps[end].op != cue::Op::kKey) ++end;
    return end;
}

TEST(CueTableData, KeysAreDistinctEvenAndInsideTheirTablesRanges) {
    // Lives across all tables, so a key repeated in a later table is found as well.
    std::set<uint32_t> everywhere;
    for (const NamedTable& table : all_tables()) {
        const cue::TableView& t = table.view();
        size_t key_steps = 0;
        for (const cue::Step& s : t.steps) key_steps += s.op == cue::Op::kKey;
        // A key step added without an index entry, or an entry without its step, shows as a
        // difference in count.
        EXPECT_EQ(t.index.size(), key_steps) << table.name;
        for (size_t i = 0; i < t.index.size(); ++i) {
            const uint32_t key = t.index[i].key;
            // Tables hold the even form only; a caller's 0x8013015 has to find the key 0x8013014.
            EXPECT_EQ(key & 1, 0u) << table.name << " " << std::hex << key;
            if (i > 0) {
                EXPECT_LT(t.index[i - 1].key, key) << table.name << " sorted, no duplicate";
            }
            // The entry's first is the position of the key step itself, whose word repeats the
            // key; the routine's own steps begin one later.
            EXPECT_EQ(t.steps[t.index[i].first].word, key) << table.name;
            bool inside = false;
            for (auto [low, high] : table.ranges) inside |= key >= low && key <= high;
            EXPECT_TRUE(inside) << table.name << " " << std::hex << key;
            // insert reports false in second when the key is already in the set.
            EXPECT_TRUE(everywhere.insert(key).second) << "key in two tables: " << std::hex << key;
        }
    }
}

TEST(CueTableData, ScriptFormListsHaveTheirCountsAndAreSorted) {
    const struct {
        std::span<const uint32_t> keys;
        size_t count;
        // First and last key of the list. The 0x80CC list starts at 0x8012D78, far below that
        // table's own range, because it also lets through a player's pose that is answered further
        // down the chain.
        uint32_t low, high;
    } lists[] = {
        {cue::script_keys_8067(), 197, 0x8067938, 0x806ED90},
        {cue::script_keys_8084(), 17, 0x80855F8, 0x808784C},
        {cue::script_keys_80cc(), 36, 0x8012D78, 0x80CD338},
    };
    for (const auto& list : lists) {
        // ASSERT rather than EXPECT, since front() and back() of an empty span are undefined; a
        // wrong count ends the test before they are called.
        ASSERT_EQ(list.keys.size(), list.count);
        EXPECT_EQ(list.keys.front(), list.low);
        EXPECT_EQ(list.keys.back(), list.high);
        for (size_t i = 1; i < list.keys.size(); ++i) EXPECT_LT(list.keys[i - 1], list.keys[i]);
    }
}

// Skips stay inside their routine, face steps name a face set, and the runs
// between tables end (no routine reaches itself again).
TEST(CueTableData, StepsStayInsideTheirRoutinesAndRunsDoNotLoop) {
    // Follows run steps recursively and returns the deepest level reached: 0 for a routine without
    // runs, 1 if it runs one that runs nothing more. It is a std::function because a plain lambda
    // can't call itself by name.
    std::function<int(cue::Table, uint32_t, int)> depth_of = [&](cue::Table table, uint32_t key, int depth) -> int {
        // Ends the walk on a cycle. A routine that reaches itself comes back as 9, which breaks
        // the limit of 3 below, where otherwise the recursion would not end.
        if (depth > 8) return depth;
        const cue::TableView& t = view_of(table);
        const cue::KeyEntry* entry = cue::find_routine(t, key);
        if (!entry) return depth;  // answered by a default further down
        int deepest = depth;
        const size_t end = routine_end(t, entry->first);
        // In a run step, b is the number of the table and word the key to run there.
        for (size_t i = entry->first + 1; i < end; ++i)
            if (t.steps[i].op == cue::Op::kRun)
                deepest = std::max(deepest, depth_of(cue::Table(t.steps[i].b), t.steps[i].word, depth + 1));
        return deepest;
    };
    const cue::Table tables[] = {cue::Table::kGeneral, cue::Table::k8022, cue::Table::k80cc, cue::Table::k8067,
                                 cue::Table::k8084, cue::Table::k802d, cue::Table::k8050, cue::Table::k802f,
                                 cue::Table::k804b, cue::Table::k809f};
    for (cue::Table table : tables) {
        const cue::TableView& t = view_of(table);
        for (const cue::KeyEntry& entry : t.index) {
            const size_t end = routine_end(t, entry.first);
            for (size_t i = entry.first + 1; i < end; ++i) {
                const cue::Step& s = t.steps[i];
                if (s.op == cue::Op::kSkip || s.op == cue::Op::kSkipUnless) {
                    // With end at 20, a skip at step 17 may have a c of at most 2, since 17 + 2 =
                    // 19 is the routine's last step.
                    EXPECT_LT(i + s.c, end) << std::hex << entry.key;
                }
                if (s.op == cue::Op::kFace) {
                    // For a face step word is an index into the table's face sets, not an address.
                    EXPECT_LT(s.word, t.faces.size()) << std::hex << entry.key;
                }
                if (s.op == cue::Op::kRun) {
                    // Keeps b within the numbers that view_of can map; a higher one would be
                    // followed in the general table by mistake.
                    EXPECT_LE(s.b, uint8_t(cue::Table::k809f)) << std::hex << entry.key;
                }
            }
            // Counted from 0, so a routine may have up to three levels of runs beneath it.
            EXPECT_LE(depth_of(table, entry.key, 0), 3) << std::hex << entry.key;
        }
    }
}

// --- The general table and its defaults.

class GeneralCues : public CueScene {};

TEST_F(GeneralCues, BitZeroIsIgnoredAndUnknownAddressesAnswerZero) {
    // The odd address must give the same result as the key 0x8013014.
    EXPECT_EQ(run_general_cue_routine(*core, 0x8013015), kDone);
    EXPECT_EQ(script_of(kPlayer), 0x88A590Au);
    EXPECT_EQ(speaker(), kPlayer);
    EXPECT_EQ(speaker_script(), 0x88A590Au);

    const auto before = snapshot();
    // Mostly near misses: 0x8013016 is two past a key, 0x8016AF8 four below one, 0x80220B0 and
    // 0x8022A84 lie just outside the 0x8022 table's range, and 0x80A390C is four past the last
    // general key.
    for (uint32_t unknown : {0x8012000u, 0x8013016u, 0x8016AF8u, 0x80220B0u, 0x8022A84u, 0x8012D80u, 0x80A390Cu}) {
        EXPECT_EQ(run_general_cue_routine(*core, unknown), kNotMine) << std::hex << unknown;
        EXPECT_EQ(run_cue_routine_8022(*core, unknown), kNotMine) << std::hex << unknown;
    }
    // A refusal must leave RAM alone, so that whoever is asked next starts from the same state.
    EXPECT_EQ(snapshot(), before);
}

// Neither address lies in the general table's own ranges, so kDone here can only come from the
// defaults behind it.
TEST_F(GeneralCues, DefaultsReachThe8022TableAndThePlayersPoses) {
    // 0x8022A80 of the 0x8022 table: actor 31 without a carrier, then the speaker.
    EXPECT_EQ(run_general_cue_routine(*core, 0x8022A81), kDone);
    EXPECT_EQ(script_of(31), 0x88E4EE1u);
    EXPECT_EQ(placement_of(31), 0);
    EXPECT_EQ(speaker(), 31);
    EXPECT_EQ(speaker_script(), 0x88E4EE1u);
    // 0x8012F88 is one of the player's poses.
    EXPECT_EQ(run_general_cue_routine(*core, 0x8012F88), kDone);
    EXPECT_EQ(script_of(kPlayer), 0x88A5724u);
    EXPECT_EQ(speaker_script(), 0x88A5724u);
}

TEST_F(GeneralCues, ScriptRowsUseTheirRolesAndThePartnerRule) {
    struct Case {
        uint32_t key;
        uint32_t actor;
        uint32_t script;
        uint8_t follow_after;  // 0 when the step releases the partner
    };
    const Case cases[] = {
        {0x80131C0, kPartner, 0x88B745B, 0},  // partner-aware on the partner
        {0x8013414, kThird, 0x88B6A36, 1},    // partner-aware on another actor
        {0x8014004, kFourth, 0x88C18D6, 1},   // plain
        {0x8021EC0, kFourth, 0x88BC543, 1},
    };
    for (const Case& c : cases) {
        // The first row releases the partner. Without this reset the later rows would find 0 where
        // they expect 1.
        core->write8(kPartnerFollowFlag, 1);
        EXPECT_EQ(run_general_cue_routine(*core, c.key), kDone) << std::hex << c.key;
        EXPECT_EQ(script_of(c.actor), c.script) << std::hex << c.key;
        EXPECT_EQ(follow_flag(), c.follow_after) << std::hex << c.key;
    }
    // A plain script on the partner leaves it following.
    core->write8(kFourthRoleIndex, kPartner);
    // The fourth role now shares slot 4 with the partner, so the same actor is reached through a
    // role whose script is plain.
    EXPECT_EQ(run_general_cue_routine(*core, 0x8014004), kDone);
    EXPECT_EQ(script_of(kPartner), 0x88C18D6u);
    EXPECT_EQ(follow_flag(), 1);
    // A partner-aware script on the third role releases the partner only when it is the partner.
    core->write8(kThirdRoleIndex, kPartner);
    EXPECT_EQ(run_general_cue_routine(*core, 0x8013414), kDone);
    EXPECT_EQ(follow_flag(), 0);
}

TEST_F(GeneralCues, PropsAreCarriedByTheirRoleActor) {
    ASSERT_EQ(run_general_cue_routine(*core, 0x8013038), kDone);
    EXPECT_EQ(script_of(kPlayer), 0x88A5AB7u);
    EXPECT_EQ(speaker(), kPlayer);
    EXPECT_EQ(speaker_script(), 0x88A5AB7u);
    // The slots on both sides of the player, 1 and 3.
    for (auto [actor, script] : {std::pair{kPlayer - 1u, 0x88E1D87u}, std::pair{kPlayer + 1u, 0x88E1DADu}}) {
        EXPECT_EQ(script_of(actor), script);
        EXPECT_EQ(active_of(actor), 1);
        EXPECT_EQ(placement_of(actor), 0xB0);  // carried by the parent, following in x and y
        EXPECT_EQ(parent_of(actor), kPlayer);
    }

    ASSERT_EQ(run_general_cue_routine(*core, 0x8013EAC), kDone);
    EXPECT_EQ(script_of(kThird + 1), 0x88C4203u);
    EXPECT_EQ(parent_of(kThird + 1), kThird);

    // Both props of 0x80188FC drop to priority 0 (spawned props have 2).
    ASSERT_EQ(run_general_cue_routine(*core, 0x80188FC), kDone);
    EXPECT_EQ(script_of(kThird), 0x88DE9DFu);
    EXPECT_EQ(script_of(kThird - 1), 0x88E2254u);
    EXPECT_EQ(script_of(kThird + 1), 0x88E222Eu);
    // The mask keeps bits 2 and 3, where the priority sits; a spawned prop's 2 would show as 0x08.
    EXPECT_EQ(flags_of(kThird - 1) & 0x0C, 0);
    EXPECT_EQ(flags_of(kThird + 1) & 0x0C, 0);
    EXPECT_EQ(flags_of(kThird) & 0x0C, 0);  // the carrier keeps its own
}

TEST_F(GeneralCues, HidesClearTheNeighbourSlotsWithEightBitIndices) {
    ASSERT_EQ(run_general_cue_routine(*core, 0x8018E64), kDone);
    EXPECT_EQ(active_of(kFourth - 1), 0);
    EXPECT_EQ(active_of(kFourth + 1), 0);
    EXPECT_EQ(active_of(kFourth), 1);

    // Role value 0 minus 1 is actor 255.
    core->write8(kPlayerIndex, 0);
    // Actor 255 is far beyond the 32 set up by the scene, so its active byte needs a known nonzero
    // value first. The 0 read afterwards shows that the index wrapped to eight bits and was not
    // checked against the count.
    core->write8(rec(255) + actor::kActive, 1);
    ASSERT_EQ(run_general_cue_routine(*core, 0x8013584), kDone);
    EXPECT_EQ(active_of(255), 0);
    EXPECT_EQ(active_of(1), 0);
    EXPECT_EQ(active_of(0), 1);
}

TEST_F(GeneralCues, FacingThePlayerPicksTheScriptOfTheDirection) {
    struct Case {
        uint32_t key;
        uint8_t role_byte_actor;
        int32_t px, py;  // player position; the facing actor stands at (100, 100)
        uint32_t script;  // 0: unchanged
    };
    // A marker that differs from the scripts in the rows, so a turn that writes nothing can be
    // told from one that does.
    constexpr uint32_t kUnchanged = 0x2000000;
    const Case cases[] = {
        {0x8013A5C, kPartner, 100, 40, 0x88B4055},   // up
        {0x8013A5C, kPartner, 100, 160, 0x88B4002},  // down
        {0x8013A5C, kPartner, 40, 100, 0x88B408C},   // left
        {0x8013A5C, kPartner, 160, 100, 0x88B40C3},  // right
        {0x8014744, kFourth, 100, 40, 0},
        {0x8014744, kFourth, 100, 160, 0},
        {0x8014744, kFourth, 40, 100, 0x88BD22A},
        {0x8014744, kFourth, 160, 100, 0x88BD21E},
    };
    for (const Case& c : cases) {
        core->write32(rec(c.role_byte_actor) + actor::kScriptBase, kUnchanged);
        place(c.role_byte_actor, 100, 100);
        // Player and actor differ on one axis only, so the direction is never in doubt. Since y
        // grows downwards, (100, 40) is 60 above the actor and (100, 160) is 60 below.
        place(kPlayer, c.px, c.py);
        EXPECT_EQ(run_general_cue_routine(*core, c.key), kDone) << std::hex << c.key << " " << c.px << "," << c.py;
        // A direction without a script still answers kDone; it just leaves the old script in
        // place.
        EXPECT_EQ(script_of(c.role_byte_actor), c.script ? c.script : kUnchanged) << std::hex << c.key;
    }
    // The partner turns with the partner rule; the fourth role's turn is plain even on the partner.
    for (uint32_t key : {0x8013A5Cu, 0x8014744u}) {
        // For the second key the partner is moved to the fourth role's slot. The turning actor is
        // then the partner in both rounds, and only the kind of step decides whether the flag
        // drops to 0.
        core->write8(kPartnerIndex, key == 0x8013A5C ? kPartner : kFourth);
        core->write8(kPartnerFollowFlag, 1);
        const uint8_t turning = key == 0x8013A5C ? kPartner : kFourth;
        place(turning, 100, 100);
        place(kPlayer, 40, 100);
        EXPECT_EQ(run_general_cue_routine(*core, key), kDone);
        EXPECT_EQ(follow_flag(), key == 0x8013A5C ? 0 : 1) << std::hex << key;
    }
}

TEST_F(GeneralCues, ARoutineWithoutStepsWritesNothing) {
    const auto before = snapshot();
    EXPECT_EQ(run_general_cue_routine(*core, 0x8016AFC), kDone);
    EXPECT_EQ(snapshot(), before);
    // A fault raised before the call counts too: the same empty routine that was done above now
    // fails.
    core->bad_access = 1;
    EXPECT_EQ(run_general_cue_routine(*core, 0x8016AFC), kFailed);
}

TEST_F(GeneralCues, ABadAccessFailsTheRoutine) {
    core->write32(kActorTable, 0x01000000);  // unmapped
    EXPECT_EQ(run_general_cue_routine(*core, 0x8014004), kFailed);
    // The fault stays recorded in core. The null table in the 0x80CC tests also fails a routine,
    // but with this flag clear.
    EXPECT_TRUE(core->bad_access);
}

TEST_F(GeneralCues, CompositesStopAtARunThatIsNotDone) {
    // The mute request stays set; 0x8014984 has no native version here, so the run fails.
    core->write8(0x3002182, 0x01);
    EXPECT_EQ(run_general_cue_routine(*core, 0x8021EAC), kFailed);
    // The request adds bit 7 and keeps the rest: 0x01 becomes 0x81. It is not taken back when the
    // run after it fails.
    EXPECT_EQ(core->read8(0x3002182), 0x81);

    // The first run is done, the second is unknown: 2, the first run's work stays.
    EXPECT_EQ(run_general_cue_routine(*core, 0x8021DA0), kFailed);
    EXPECT_EQ(script_of(kFourth), 0x88C18D6u);

    // 0x8021EA0 runs the hide 0x8018E64.
    EXPECT_EQ(run_general_cue_routine(*core, 0x8021EA0), kDone);
    EXPECT_EQ(active_of(kFourth + 1), 0);

    // A failed first run keeps the rest from running.
    core->write8(kThirdRoleIndex, 20);
    EXPECT_EQ(run_cue_routine_8022(*core, 0x8022378), kFailed);
    // Both scripts still hold the 0 they had from the start, on the third role's new slot and on
    // the one beside it.
    EXPECT_EQ(script_of(20), 0u);
    EXPECT_EQ(script_of(21), 0u);
}

TEST_F(GeneralCues, The8022TableHidesFixedActors) {
    ASSERT_EQ(run_cue_routine_8022(*core, 0x80225B8), kDone);
    for (uint32_t i : {15u, 17u, 18u, 20u}) EXPECT_EQ(active_of(i), 0) << i;
    // 16 and 19 sit between the hidden slots and must stay, so the routine can't be clearing a
    // whole range.
    EXPECT_EQ(active_of(16), 1);
    EXPECT_EQ(active_of(19), 1);
    // The routine above already cleared this actor; set again, it shows the second routine's own
    // write. The odd 0x8022309 stands for the key 0x8022308.
    core->write8(rec(20) + actor::kActive, 1);
    ASSERT_EQ(run_cue_routine_8022(*core, 0x8022309), kDone);
    EXPECT_EQ(active_of(20), 0);
}

TEST_F(GeneralCues, EffectRowsStartChannelFour) {
    // Effect channels are 44 bytes apart, so channel 4 starts at 0x02018000 + 176 = 0x020180B0;
    // its script is read at offset 24.
    constexpr uint32_t kChannel4 = kEffectArea + 44 * 4;
    ASSERT_EQ(run_general_cue_routine(*core, 0x8018F70), kDone);
    EXPECT_EQ(core->read8(kChannel4), 1);
    EXPECT_EQ(core->read32(kChannel4 + 24), 0x88E135Cu);
    EXPECT_EQ(script_of(kThird - 1), 0x88E38F4u);
    EXPECT_EQ(parent_of(kThird - 1), kThird);
    ASSERT_EQ(run_general_cue_routine(*core, 0x8016704), kDone);
    // This second row starts channel 5 instead, one record further on.
    EXPECT_EQ(core->read32(kEffectArea + 44 * 5 + 24), 0x88CA083u);
}

}  // namespace
}  // namespace pn
