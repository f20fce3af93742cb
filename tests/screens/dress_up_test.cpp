// The dress-up screen: part lists, positions, saved looks, tabs, set
// completion, discarding, the part-change animation, counts and portraits.
#include "screens/dress_up.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/actors.h"
#include "engine/game_variables.h"
#include "services/heap.h"
#include "support/guest_builder.h"

namespace pn {
namespace {

using Pair = std::pair<int, int>;

// SetUp puts a table of 40 actors here. Actor 31 is the highest that a test touches, so the table
// covers them all.
constexpr uint32_t kActors = 0x2014000;
constexpr uint32_t kEffects = 0x2018000;
// The operands of script routines are read from here. call() passes this address on each run, and
// a test writes its operands here first when the routine takes some.
constexpr uint32_t kParameters = 0x2030000;
// One compressed block of four bytes serves as the tiles of every part, so a test can tell that
// tiles were unpacked but not whose they were.
constexpr uint32_t kTiles = 0x8100000;
// One byte per set, holding the tab bits that a finished set unlocks. Bit t - 1 stands for tab t,
// so 0x10 is tab 5.
constexpr uint32_t kSetTabs = 0x86E94C2;
// Six 16-bit flag numbers, one per slot. A slot is 3 * figure + category, so slots 0-2 belong to
// figure 0 and slots 3-5 to figure 1.
constexpr uint32_t kSlotFlags = 0x86E911A;
// Ten pointers to digit scripts, used by the plain counts and by kShowNumber. The highlighted
// tab's count takes its digits from a second table at 0x2002AB4.
constexpr uint32_t kDigitsA = 0x2002208;

// Routine addresses with bit 0 clear. The dispatcher also takes them with bit 0 set, which
// DispatchContract checks.
constexpr uint32_t kCatalogue = 0x80C9304;
constexpr uint32_t kPositionsOfLook = 0x80C9478;
constexpr uint32_t kEntryInformation = 0x80C94CC;
constexpr uint32_t kShowNumber = 0x80C9558;
constexpr uint32_t kEndsBoth = 0x80C9BA0;
constexpr uint32_t kStepChange = 0x80C9C30;
constexpr uint32_t kCounts = 0x80C9F90;
constexpr uint32_t kDiscard = 0x80C9FA0;
constexpr uint32_t kBuild = 0x80CA0E0;
constexpr uint32_t kNextTab = 0x80CA244;
constexpr uint32_t kPreviousTab = 0x80CA294;
constexpr uint32_t kMarkSeen = 0x80CA32C;
constexpr uint32_t kReadCharacter = 0x80CA528;
constexpr uint32_t kStoreLook = 0x80CA568;
constexpr uint32_t kResetTransforms = 0x80CA644;
constexpr uint32_t kPortraits = 0x80CA348;
constexpr uint32_t kTextPointers = 0x80CA654;
constexpr uint32_t kCompletion = 0x80CA7AC;

// Gives each test a small ROM and a core with empty part lists, then lets it run single routines
// and look at guest memory. Tests go on patching rom after SetUp and count on the next routine
// seeing the change.
class DressUp : public ::testing::Test {
protected:
    void SetUp() override {
        // One variant per base part is the default; tests raise a count before they own a higher
        // variant.
        for (uint32_t part = 0; part < kBasePartCount; ++part) rom.put8(kPartVariantCounts + part, 1);
        // Ownership bit 7 - v stands for variant v. The mask for a count n marks the variants a
        // part with n of them lacks: n = 1 gives 0x78, n = 3 gives 0x18 and n = 5 gives 0.
        for (uint32_t n = 0; n <= 5; ++n) rom.put8(kAbsentVariantMasks + n, uint8_t(0xF8 >> n & 0xF8));
        rom.put_bytes(kTiles, test::lz77_compress({1, 2, 3, 4}));
        core = test::make_hardware_core(rom.bytes());
        test::put_actor_table(*core, kActors, 40);
        test::GuestWriter w(*core);
        w.put32(0x3003070, kEffects).put8(0x3002E10, 6);
        for (uint32_t k = 0; k < 3; ++k) w.put32(kPartListWords + 4 * k, part_list_address(k));
        for (uint32_t p = 0; p < kPartCount; ++p) w.put32(0x2002260 + 4 * p, kTiles);
        // Each slot gets its own tile buffer and script address, so a wrong slot shows up in a
        // check: slot 3 has 0x2010300 and 0x8200030, slot 4 has script 0x8200040.
        for (uint32_t s = 0; s < 6; ++s) {
            w.put32(0x2002230 + 4 * s, 0x2010000 + 0x100 * s);
            w.put32(0x2002248 + 4 * s, 0x8200000 + 0x10 * s);
        }
        // Digit d has the script 0x8300000 + 4 * d, which lets the count tests read the digit back
        // from an actor's script address.
        for (uint32_t d = 0; d < 10; ++d) w.put32(kDigitsA + 4 * d, 0x8300000 + 4 * d);
        // A list ends at the first kNoPart, so filling the lists with it makes them read as empty
        // before any build.
        for (uint32_t k = 0; k < 3; ++k)
            for (uint32_t i = 0; i < kPartListBytes; ++i) w.put8(part_list_address(k) + i, kNoPart);
    }

    // Runs one script routine and checks how many operand bytes it reports as consumed. The count
    // starts at 99 so that a routine that leaves it unset fails, and it is checked only when the
    // answer is kDone.
    DispatchResult call(uint32_t routine, int32_t expected_bytes = 0) {
        int32_t bytes = 99;
        const DispatchResult answer = run_dress_up_script_routine(*core, routine, kParameters, bytes);
        if (answer == kDone) {
            EXPECT_EQ(bytes, expected_bytes) << std::hex << routine;
        }
        return answer;
    }
    // For routines without operands. A failed ASSERT here leaves only this helper, not the test
    // that called it, so later checks still run.
    void ok(uint32_t routine) { ASSERT_EQ(call(routine), kDone) << std::hex << routine; }

    // Writes only the first of the part's four ownership bytes. A bit set in the second byte has
    // to be written and cleared separately.
    void own(uint32_t part, uint8_t bits) { core->write8(kPartOwnership + 4 * part, bits); }
    // Puts an item on the shelf. Recipe 0 empties the slot.
    void made(uint32_t slot, uint8_t recipe) { core->write8(kMadeItems + slot, recipe); }
    // Reads a list back as (part, variant) pairs up to the end marker. The bound of 81 pairs keeps
    // a list without a marker from looping on.
    std::vector<Pair> list(uint32_t k) {
        std::vector<Pair> out;
        for (uint32_t i = 0; i < 81; ++i) {
            const uint8_t part = core->read8(part_list_address(k) + 2 * i);
            if (part == kNoPart) break;
            out.emplace_back(part, core->read8(part_list_address(k) + 2 * i + 1));
        }
        return out;
    }
    // A position is an index into the category's list. An index equal to the list's length names
    // the end pair, which means that nothing is worn there.
    uint8_t position(uint32_t slot) { return core->read8(kListPositions + slot); }
    void set_position(uint32_t slot, uint8_t v) { core->write8(kListPositions + slot, v); }
    // In these tests variable 112 holds the tab, counted from 1, and 114 the figure. Variables 96
    // to 99 carry arguments in and results out.
    uint8_t var(uint32_t n) { return read_byte_variable(*core, n); }
    void set_var(uint32_t n, uint8_t v) { write_byte_variable(*core, n, v); }
    uint32_t script(uint32_t a) { return core->read32(test::actor_at(*core, a) + actor::kScriptBase); }

    test::RomBuilder rom;
    std::unique_ptr<MachineCore> core;
};

// Checks the answers of both dispatchers: which routines they take, the operand bytes they report,
// and that a pending bad access turns into kFailed.
TEST_F(DressUp, DispatchContract) {
    set_var(112, 1);
    core->write8(kUnlockedTabs, 3);
    int32_t bytes = 99;
    EXPECT_EQ(run_dress_up_script_routine(*core, 0x80C5788, 0, bytes), kNotMine);  // a shelf routine
    // The byte count is reset to 0 even when the routine is declined.
    EXPECT_EQ(bytes, 0);
    EXPECT_EQ(run_dress_up_script_routine(*core, kNextTab + 1, 0, bytes), kDone);
    EXPECT_EQ(var(112), 2);

    struct Case {
        uint32_t routine;
        int32_t bytes;
    };
    // These routines consume operand bytes. The text dispatcher has no way to report a byte count,
    // and it declines each of them.
    for (const Case& c : {Case{kShowNumber, 3}, Case{kReadCharacter, 4}, Case{kStoreLook, 4},
                          Case{kResetTransforms, 1}}) {
        EXPECT_EQ(call(c.routine | 1, c.bytes), kDone) << std::hex << c.routine;
        EXPECT_EQ(run_dress_up_text_routine(*core, c.routine), kNotMine) << std::hex << c.routine;
    }
    EXPECT_EQ(run_dress_up_text_routine(*core, kPreviousTab + 1), kDone);
    EXPECT_EQ(run_dress_up_text_routine(*core, 0x80CACB8), kDone);
    EXPECT_EQ(run_dress_up_text_routine(*core, 0x80CB028), kNotMine);

    core->bad_access = 1;
    EXPECT_EQ(call(kNextTab), kFailed);
    EXPECT_EQ(run_dress_up_text_routine(*core, kNextTab), kFailed);
}

// Base parts fall into categories by part % 3, with one entry per owned variant. Made parts follow
// in order of part number, not of shelf slot: slots holding 45, 31 and 45 become 31, 45, 45, and
// duplicates stay.
TEST_F(DressUp, ListsHoldOwnedVariantsThenMadePartsInOrder) {
    // With three variants the absent mask is 0x18, so only ownership bits 7, 6 and 5 can add
    // entries. The first byte supplies variants 0 and 2 and the second byte variant 1.
    rom.put8(kPartVariantCounts + 3, 3);
    own(0, 0x80);
    own(3, 0xA0 | 0x08);                               // variant 3 does not exist for three colours
    core->write8(kPartOwnership + 4 * 3 + 1, 0x40);    // the second bit set counts too
    own(1, 0x80);
    rom.put8(kMadePartOfRecipe + 7, 45).put8(kMadePartOfRecipe + 8, 31).put8(kMadePartOfRecipe + 9, 70);
    made(0, 7);
    made(1, 8);
    made(2, 7);
    made(3, 9);
    ok(kBuild);
    EXPECT_EQ(list(0), (std::vector<Pair>{{0, 0}, {3, 0}, {3, 1}, {3, 2}, {31, 0}, {45, 0}, {45, 0}}));
    EXPECT_EQ(list(1), (std::vector<Pair>{{1, 0}}));
    EXPECT_EQ(list(2), (std::vector<Pair>{{70, 0}}));
    EXPECT_EQ(core->read8(kPartListLengths), 7);
    EXPECT_EQ(core->read8(kPartListLengths + 1), 1);
    // Flag 640 tells that all three lists are empty. It is written both ways, as the two rebuilds
    // below show.
    EXPECT_FALSE(read_flag(*core, 640));

    for (uint32_t s = 0; s < 4; ++s) made(s, 0);
    for (uint32_t p : {0, 1, 3}) own(p, 0);
    // own() clears only the first byte, so variant 1 would keep part 3 in the list without this
    // write.
    core->write8(kPartOwnership + 4 * 3 + 1, 0);
    ok(kBuild);
    EXPECT_TRUE(read_flag(*core, 640));
    EXPECT_TRUE(list(0).empty());

    made(5, 9);  // a single made part is enough
    ok(kBuild);
    EXPECT_FALSE(read_flag(*core, 640));
}

// Checks the ends of each range: base parts 27 and 29, made parts 30-50 for list 0, 51-67 for list
// 1 and from 68 for list 2, and slot 29 as the last shelf slot that is read.
TEST_F(DressUp, ListsReachTheLastBasePartVariantAndShelfSlot) {
    rom.put8(kPartVariantCounts + 27, 5);
    own(27, 0x08);  // variant 4 of the last base part of category 0
    own(29, 0x80);
    // Made parts at the ends of each category's range.
    const uint8_t parts[] = {0, 50, 51, 67, 68, 30, 109};
    // Starts at 1 because recipe 0 means an empty slot. Recipe r makes parts[r], so recipe 3 makes
    // part 67.
    for (uint8_t r = 1; r < std::size(parts); ++r) rom.put8(kMadePartOfRecipe + r, parts[r]);
    made(0, 3);
    made(1, 4);
    made(2, 5);
    made(3, 2);
    made(29, 1);
    // Recipe 6 would add part 109 to list 2, which has to stay at two entries.
    made(30, 6);  // past the shelf
    ok(kBuild);
    EXPECT_EQ(list(0), (std::vector<Pair>{{27, 4}, {30, 0}, {50, 0}}));
    EXPECT_EQ(list(1), (std::vector<Pair>{{51, 0}, {67, 0}}));
    EXPECT_EQ(list(2), (std::vector<Pair>{{29, 0}, {68, 0}}));
    EXPECT_EQ(core->read8(kPartListLengths + 2), 2);
}

// The catalogue goes by variant counts alone: nothing is owned here, yet part 4 appears twice.
TEST_F(DressUp, CatalogueListsEveryVariantWithoutOwnership) {
    for (uint32_t part = 0; part < kBasePartCount; ++part) rom.put8(kPartVariantCounts + part, 0);
    rom.put8(kPartVariantCounts + 4, 2).put8(kPartVariantCounts + 2, 1);
    ok(kCatalogue);
    EXPECT_EQ(list(1), (std::vector<Pair>{{4, 0}, {4, 1}}));
    EXPECT_EQ(list(2), (std::vector<Pair>{{2, 0}}));
    // The positions of both figures end up on the end pairs, so each equals its list's length: 2
    // for list 1 and 1 for list 2.
    EXPECT_EQ(position(1), 2);
    EXPECT_EQ(position(4), 2);
    EXPECT_EQ(position(5), 1);
}

// Moving to the next or previous tab skips locked ones and wraps round. 0x0D unlocks tabs 1, 3 and
// 4, so next from 1 gives 3 and next from 4 gives 1. With no tab unlocked the tab stays as it is.
TEST_F(DressUp, TabsWrapOverTheUnlockedSet) {
    struct Case {
        uint8_t unlocked, tab;
        bool next;
        uint8_t expected;
    };
    const Case cases[] = {
        {3, 2, true, 1},    {3, 1, false, 2},  {3, 1, true, 2},   {0x0D, 1, true, 3},
        {0x0D, 3, true, 4}, {0x0D, 4, true, 1}, {0x0D, 4, false, 3}, {0x0D, 3, false, 1},
        {0x0D, 0, false, 4}, {0, 2, true, 2}, {3, 2, false, 1}, {0x81, 7, true, 8}, {0x81, 8, true, 1},
        {0x0D, 200, false, 4},  // a tab past the 16 bits walks down from the top
    };
    for (const Case& c : cases) {
        core->write8(kUnlockedTabs, c.unlocked);
        set_var(112, c.tab);
        ok(c.next ? kNextTab : kPreviousTab);
        EXPECT_EQ(var(112), c.expected) << int(c.unlocked) << " " << int(c.tab) << " " << c.next;
    }
    set_var(112, 3);
    set_var(210, 1);
    ok(kMarkSeen);
    // Marking tab 3 as seen adds bit 2 to the bits already there: 1 | 4 = 5.
    EXPECT_EQ(var(210), 5);
}

// Variable 96 reports only the tab bits that were not unlocked before, while kUnlockedTabs gathers
// them all: 3 | 0x10 = 0x13. A second run therefore reports 0.
TEST_F(DressUp, SetCompletionUnlocksNewTabsOnly) {
    rom.put8(kSetTabs + 3, 0x10).put8(kSetTabs + 0, 0x04);
    core->write8(kUnlockedTabs, 3);
    // Set s is made of parts 3s to 3s + 2 and 3s + 15 to 3s + 17. For set 3 that is 9-11 and
    // 24-26, and it counts as finished here although 25 is not owned.
    for (uint32_t p : {9, 10, 11, 24, 26}) own(p, 0x80);  // set 3 without part 25
    ok(kCompletion);
    EXPECT_EQ(var(96), 0x10);
    EXPECT_EQ(core->read8(kUnlockedTabs), 0x13);
    ok(kCompletion);
    EXPECT_EQ(var(96), 0);

    // Part 26 has one variant, and 0x40 is the bit of variant 1, so set 3 is no longer finished
    // and 0x10 stays out of the result.
    own(26, 0x40);  // a variant that does not exist does not count
    core->write8(kUnlockedTabs, 3);
    // Recipe 2 in slot 31 gives 0x80, the bit of tab 8, by itself. This slot lies beyond the ones
    // the part lists read.
    made(31, 2);
    ok(kCompletion);
    EXPECT_EQ(var(96), 0x80);
}

TEST_F(DressUp, SetCompletionNeedsEveryPartOfTheFirstAndLastSets) {
    struct Case {
        std::vector<uint32_t> owned;
        uint8_t unlocked;
    };
    const Case cases[] = {
        {{0, 1, 2, 15, 16, 17}, 0x04},   {{1, 2, 15, 16, 17}, 0},      {{0, 1, 2, 15, 16}, 0},
        {{12, 13, 14, 27, 28, 29}, 0x40}, {{13, 14, 27, 28, 29}, 0}, {{12, 13, 14, 27, 28}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.owned.front() << ".." << c.owned.back());
        // Starts each case on a new core, so parts owned in the case before cannot help to finish
        // a set.
        SetUp();
        // Every set gets a different bit, from 0x04 for set 0 to 0x40 for set 4, so finishing the
        // wrong set would show in the result.
        for (uint32_t s = 0; s < 5; ++s) rom.put8(kSetTabs + s, uint8_t(0x04 << s));
        core->write8(kUnlockedTabs, 3);
        for (uint32_t p : c.owned) own(p, 0x80);
        ok(kCompletion);
        EXPECT_EQ(var(96), c.unlocked);
        EXPECT_EQ(core->read8(kUnlockedTabs), 3 | c.unlocked);
    }
}

// Discarding takes the entry out of ownership and the list, lowers the owned count and blanks the
// figure's actor. The list starts as (0,0), (0,1), (3,0).
TEST_F(DressUp, DiscardKeepsOrResetsThePosition) {
    rom.put8(kPartVariantCounts + 0, 2);
    struct Case {
        uint8_t at, after;
        std::vector<Pair> left;
        uint8_t figure;
    };
    // Removing index 1 keeps the position, which now names (3,0). Removing index 2 leaves two
    // entries, so index 2 would be the end pair and the position goes back to 0.
    const Case cases[] = {
        {1, 1, {{0, 0}, {3, 0}}, 0},  // the position then names the entry that followed
        {2, 0, {{0, 0}, {0, 1}}, 0},  // the last entry: back to the first
        {1, 1, {{0, 0}, {3, 0}}, 1},  // the second figure's entry and actor
    };
    for (const Case& c : cases) {
        // Ownership and the list are restored for each case, since the case before discarded one
        // entry.
        own(0, 0xC0);
        own(3, 0x80);
        core->write8(kOwnedPartCount, 5);
        ok(kBuild);
        set_var(112, 1);
        set_var(114, c.figure);
        set_position(3 * c.figure, c.at);
        // Actor 9 + slot shows the part of that slot. Its script is cleared first so that finding
        // kNoPartScript proves the discard wrote it.
        core->write32(test::actor_at(*core, 9 + 3 * c.figure) + actor::kScriptBase, 0);
        ok(kDiscard);
        EXPECT_EQ(list(0), c.left) << int(c.at);
        EXPECT_EQ(position(3 * c.figure), c.after);
        EXPECT_EQ(core->read8(kOwnedPartCount), 4);
        EXPECT_EQ(script(9 + 3 * c.figure), kNoPartScript);
    }
    set_var(114, 0);
    // The last case left two entries, so index 2 is the end pair. Count and position must both
    // stay.
    set_position(0, 2);  // the end pair: nothing to discard
    ok(kDiscard);
    EXPECT_EQ(core->read8(kOwnedPartCount), 4);
    EXPECT_EQ(position(0), 2);
    set_var(112, 5);  // a tab without a list
    EXPECT_EQ(call(kDiscard), kFailed);
}

// Runs the routines that work on the figure named by variable 114, here figure 1, whose positions
// are slots 3 to 5.
TEST_F(DressUp, EntryPartListLengthAndEndPositionsOfOneFigure) {
    own(0, 0x80);
    own(3, 0x80);
    own(1, 0x80);
    rom.put8(kMadePartOfRecipe + 6, 30);
    made(0, 6);
    ok(kBuild);  // lengths 3, 1, 0
    set_var(112, 1);
    set_var(114, 1);
    set_position(3, 2);
    ok(0x80C9EDC);
    EXPECT_EQ(var(99), 30) << "part 30 is a made part";
    for (uint8_t k : {1, 2, 3}) {
        set_var(96, k);
        // Takes a list number from 1 to 3 in variable 96 and returns that list's length in
        // variable 97.
        ok(0x80CA790);
        EXPECT_EQ(var(97), k == 1 ? 3 : k == 2 ? 1 : 0) << int(k);
    }
    // The 9s show which slots the next routine writes: only 3 to 5 change, to the list lengths 3,
    // 1 and 0.
    for (uint32_t i = 0; i < 6; ++i) set_position(i, 9);
    ok(0x80C9BE4);  // figure 1 only
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(position(i), i < 3 ? 9 : i == 3 ? 3 : i == 4 ? 1 : 0) << i;

    // Discarding part 30 removes its shelf item and no base part's colour.
    core->write8(kOwnedPartCount, 7);
    set_position(3, 2);
    ok(kDiscard);
    EXPECT_EQ(core->read8(kMadeItems), 0);
    // Made parts are not part of the owned count, so it stays at 7 while the shelf slot is
    // emptied.
    EXPECT_EQ(core->read8(kOwnedPartCount), 7);
}

// Two shelf slots hold the same recipe. The entry discarded is the first 40 in the list, but the
// later slot, 2, is the one emptied; the pairs are equal, so the list reads the same either way.
TEST_F(DressUp, DiscardOfAMadePartRemovesItsShelfItem) {
    rom.put8(kMadePartOfRecipe + 3, 35).put8(kMadePartOfRecipe + 4, 40);
    made(0, 3);
    made(1, 4);
    made(2, 4);
    ok(kBuild);  // list 0: 35, 40, 40
    set_var(112, 1);
    set_position(0, 1);
    ok(kDiscard);
    EXPECT_EQ(list(0), (std::vector<Pair>{{35, 0}, {40, 0}}));
    EXPECT_EQ(core->read8(kMadeItems + 0), 3);
    EXPECT_EQ(core->read8(kMadeItems + 1), 4);
    EXPECT_EQ(core->read8(kMadeItems + 2), 0);
}

// A saved look stores part and variant pairs, not list positions. It is turned back into positions
// by searching the lists as they are now, so a part that has since been lost becomes the end pair.
TEST_F(DressUp, SavedLookRestoresPositionsAndLosesDiscardedParts) {
    own(0, 0x80);
    own(3, 0x80);
    own(1, 0x80);
    ok(kBuild);
    const uint8_t positions[6] = {1, 0, 0, 0, 1, 0};  // lists 1 and 2 end at 1 and 0
    for (uint32_t i = 0; i < 6; ++i) set_position(i, positions[i]);
    set_var(20, 2);
    set_var(21, 7);
    // The two operands are variable numbers of 16 bits each, not values: variable 20 holds the
    // look and variable 21 the character.
    test::GuestWriter(*core).put16(kParameters, 20).put16(kParameters + 2, 21);
    ASSERT_EQ(call(kStoreLook, 4), kDone);
    EXPECT_EQ(core->read8(kCurrentLook), 2);
    const uint32_t look = kSavedLooks + 2 * kSavedLookSize;
    // A look begins with the character, followed by six pairs in slot order. Slot n's part is
    // therefore at byte 1 + 2 * n, and slot 2's at byte 5.
    EXPECT_EQ(core->read8(look), 7);
    EXPECT_EQ(core->read8(look + 1), 3);
    EXPECT_EQ(core->read8(look + 3), 1);
    EXPECT_EQ(core->read8(look + 5), kNoPart);

    // Reading uses the same operands, but the second now names the variable that receives the
    // character.
    test::GuestWriter(*core).put16(kParameters + 2, 22);
    ASSERT_EQ(call(kReadCharacter, 4), kDone);
    EXPECT_EQ(var(22), 7);

    own(3, 0);
    // List 0 shrinks from parts 0 and 3 to part 0 alone, so its end pair moves from index 2 to
    // index 1.
    ok(kBuild);
    set_var(96, 2);
    ok(kPositionsOfLook);
    EXPECT_EQ(position(0), 1);  // part 3 is gone: the end pair of list 0
    EXPECT_EQ(position(1), 0);
    EXPECT_EQ(position(4), 1);
    ok(kEndsBoth);
    EXPECT_EQ(position(0), 1);
    EXPECT_EQ(position(3), 1);
    EXPECT_EQ(position(2), 0);
}

// Variables 96 and 97 hold the part and variant plus one, 5 and 2 for part 4 in variant 1, which
// leaves 0 to mean the end pair. Variable 0 counts across lists: two entries of list 0 and two of
// list 1 make 4.
TEST_F(DressUp, EntryInformationCountsAcrossLists) {
    rom.put8(kPartVariantCounts + 4, 2);
    own(0, 0x80);
    own(3, 0x80);
    own(4, 0xC0);
    ok(kBuild);
    set_var(112, 2);
    set_var(114, 1);
    set_position(4, 1);
    ok(kEntryInformation);
    EXPECT_EQ(var(96), 5);
    EXPECT_EQ(var(97), 2);
    EXPECT_EQ(var(98), 2);
    EXPECT_EQ(var(0), 4);
    set_position(4, 2);
    ok(kEntryInformation);
    EXPECT_EQ(var(96), 0);
}

// Tests of the animation that moves a figure from one entry to another. Variable 96 holds its
// state, from 0 to 4, and variable 97 the direction. The routine does one step per call, so the
// tests call it until the state is 4.
class PartChange : public DressUp {
protected:
    void SetUp() override {
        DressUp::SetUp();
        own(0, 0x80);
        own(3, 0x80);
        own(6, 0x80);
        ASSERT_EQ(call(kBuild), kDone);  // list 0: parts 0, 3, 6, end at 3
        set_var(112, 1);
        set_var(114, 0);
    }
    // Runs the change from state 0 to state 4; the number of calls.
    int browse(uint8_t from, bool back) {
        set_position(0, from);
        set_var(96, 0);
        set_var(97, back ? 1 : 0);
        // The limit ends a change that never reaches state 4. Failure gives -1 and the limit -2,
        // so a check for a result above 0 catches both.
        for (int calls = 1; calls <= 200; ++calls) {
            if (call(kStepChange) != kDone) return -1;
            if (var(96) == 4) return calls;
        }
        return -2;
    }
};

TEST_F(PartChange, TheSecondFiguresChangeMovesItsOwnActorAndPosition) {
    own(1, 0x80);
    own(4, 0x80);
    ok(kBuild);  // list 1: parts 1, 4
    // The second entry of this table is the speed for going back. It is a signed 16-bit value
    // scaled by 256 into the actor's velocity, hence -300 * 256.
    rom.put16(0x86E9126 + 2, uint16_t(-300));
    set_var(112, 2);
    set_var(114, 1);
    set_position(4, 0);
    set_position(1, 1);
    set_var(96, 0);
    set_var(97, 1);  // back
    ok(kStepChange);
    // Figure 1 on tab 2 is slot 4, so its actor is 9 + 4 = 13.
    EXPECT_EQ(int32_t(core->read32(test::actor_at(*core, 13) + actor::kVelocityX)), -300 * 256);
    for (int calls = 0; calls < 60 && var(96) != 4; ++calls) ok(kStepChange);
    EXPECT_EQ(var(96), 4);
    EXPECT_EQ(position(4), 2) << "back from 0 to the end pair";
    EXPECT_EQ(position(1), 1) << "the first figure keeps its entry";

    // Forward from the end pair to part 1: the actor shows it with slot 4's script.
    set_var(96, 0);
    set_var(97, 0);
    // The first figure holds part 4 at index 1, which leaves index 0 free; otherwise the change
    // would skip it.
    set_position(1, 1);
    for (int calls = 0; calls < 60 && (calls == 0 || var(96) != 4); ++calls) ok(kStepChange);
    EXPECT_EQ(position(4), 0);
    EXPECT_EQ(var(99), 1);
    EXPECT_EQ(script(13), 0x8200040u);
}

// Going forward steps over the entry the other figure wears: with index 1 taken, 0 leads to 2,
// which is part 6.
TEST_F(PartChange, ForwardSkipsTheOtherFiguresEntry) {
    set_position(3, 1);
    EXPECT_GT(browse(0, false), 0);
    EXPECT_EQ(position(0), 2);
    EXPECT_EQ(var(99), 6);

    set_position(3, 3);  // the end pair is never skipped
    EXPECT_GT(browse(2, false), 0);
    EXPECT_EQ(position(0), 3);
    EXPECT_EQ(script(9), kNoPartScript);
    // Starting from the end pair takes 26 calls rather than 33, since the sum has 1 where a change
    // from a worn part has 8.
    EXPECT_EQ(browse(3, false), 1 + 1 + 16 + 8);
    EXPECT_EQ(position(0), 0);
}

TEST_F(PartChange, TakesThirtyThreeCallsForAPart) {
    // The second figure is put on the end pair, so that index 1 is free and the change goes just
    // one entry on.
    set_position(3, 3);
    EXPECT_EQ(browse(0, false), 1 + 8 + 16 + 8);
    EXPECT_EQ(position(0), 1);
    EXPECT_EQ(var(98), 0);
    EXPECT_EQ(core->read8(test::actor_at(*core, 9) + actor::kActive), 1);
}

// With flag 247 set, browsing goes round the entries alone and leaves out the end pair, so back
// from 0 gives 2. With it clear, the end pair at index 3 is one of the stops.
TEST_F(PartChange, BrowsingWrapsWithTheFlag) {
    struct Case {
        bool wraps, back;
        uint8_t from, to;
    };
    const Case cases[] = {
        {true, false, 2, 0}, {true, true, 0, 2}, {false, true, 0, 3}, {false, false, 2, 3}, {true, true, 2, 1},
    };
    // The second figure wears entry 0, yet the first case lands on 0: with the flag set, that
    // entry is not skipped.
    set_position(3, 0);
    for (const Case& c : cases) {
        write_flag(*core, 247, c.wraps);
        EXPECT_GT(browse(c.from, c.back), 0);
        EXPECT_EQ(position(0), c.to) << c.wraps << c.back << int(c.from);
    }
}

// A base part takes its place from a table with six bytes per part. A made part's place follows
// from its number, whichever slot it is worn in: -1 and 9 for 30-50, -1 and 25 for 51-67, -9 and
// 41 from 68. Extra heights come on top, so part 55 gets 25 - 7 = 18.
TEST_F(DressUp, MadePartsArePlacedByTheirCategory) {
    struct Case {
        uint8_t part;
        int32_t x, height;
    };
    // Heights include the extra heights: -7 for 55-65 (some), -8 for 57-67 (some).
    const Case cases[] = {{29, 77, 88}, {30, -1, 9},  {50, -1, 9},  {51, -1, 25}, {54, -1, 25},
                          {55, -1, 18}, {57, -1, 17}, {65, -1, 18}, {66, -1, 25}, {67, -1, 17},
                          {68, -9, 41}, {109, -9, 41}};
    rom.put16(0x86E912A + 6 * 29, 77).put16(0x86E912A + 6 * 29 + 2, 88);
    const uint32_t look = kSavedLooks + 16 * 2;
    // A look holds six parts, so the twelve cases are shown in two batches through the same saved
    // look.
    for (size_t first = 0; first < std::size(cases); first += 6) {
        for (uint32_t i = 0; i < 6; ++i) {
            core->write8(look + 1 + 2 * i, cases[first + i].part);
            core->write8(look + 2 + 2 * i, 0);
        }
        // Variable 96 picks the look, 97 the first of six actors and 98 the actor that carries
        // figure 0. Figure 1 is carried by the next actor.
        set_var(96, 2);
        set_var(97, 20);
        set_var(98, 5);
        ok(0x80C97C8);
        for (uint32_t i = 0; i < 6; ++i) {
            const Case& c = cases[first + i];
            const uint32_t a = test::actor_at(*core, 20 + i);
            // Positions are 16.16 fixed point, so the upper half word is the whole part, read as
            // signed.
            EXPECT_EQ(int16_t(core->read16(a + actor::kX + 2)), c.x) << int(c.part);
            EXPECT_EQ(int16_t(core->read16(a + actor::kHeight + 2)), c.height) << int(c.part);
            EXPECT_EQ(core->read8(a + actor::kParent), i < 3 ? 5 : 6) << int(c.part);
        }
    }
}

// Parts 12, 18, 21 and 27 are drawn one higher with y one lower: 40 becomes 41 and 0 becomes -1.
// Part 9 is the control that keeps its table values. All five are in category 0, hence actor 9
// each time.
TEST_F(DressUp, CommittingLiftsTheFourLiftedParts) {
    for (uint8_t part : {9u, 12u, 18u, 21u, 27u}) {
        SCOPED_TRACE(int(part));
        SetUp();
        rom.put16(0x86E91DE + 4 * part, 30).put16(0x86E91DE + 4 * part + 2, 40);
        own(part, 0x80);
        ok(kBuild);
        set_var(114, 0);
        ok(0x80C9578);
        const uint32_t a = test::actor_at(*core, 9);
        EXPECT_EQ(core->read32(a + actor::kX), 30u << 16);
        EXPECT_EQ(core->read32(a + actor::kHeight), (part == 9 ? 40u : 41u) << 16);
        EXPECT_EQ(core->read32(a + actor::kY), part == 9 ? 0u : 0xFFFF0000u);
    }
}

// Each tab has two digit actors, tens on the odd number and units on the even one: 15 and 16 for
// tab 1, 17 and 18 for tab 2, 19 and 20 for tab 3.
TEST_F(DressUp, CountsShowTwoDigits) {
    for (uint8_t p : {0, 3, 6, 9, 12, 15, 18}) own(p, 0x80);
    ok(kBuild);
    set_var(112, 3);
    ok(kCounts);
    EXPECT_EQ(script(19), kNoPartScript);  // the highlighted tab's count in the other digits
    // The second digit table is not filled in this test, so a script of 0 shows that the
    // highlighted tab used it.
    EXPECT_EQ(script(20), 0u);
    EXPECT_EQ(script(15), kNoPartScript);  // 7: blank tens
    EXPECT_EQ(script(16), 0x8300000u + 4 * 7);
    // Tens left of units, as the other count routine draws them (tab 3's
    // highlight takes actors 19 and 20).
    for (uint32_t a = 15; a <= 18; ++a) {
        const uint32_t at = test::actor_at(*core, a);
        EXPECT_EQ(core->read32(at + actor::kX), (a % 2 == 1 ? 136u : 144u) << 16) << a;
        EXPECT_EQ(core->read32(at + actor::kHeight), (22u + 24 * ((a - 15) / 2)) << 16) << a;
    }
    ok(0x80C9F20);
    for (uint32_t a = 15; a <= 18; ++a)
        EXPECT_EQ(int16_t(core->read16(test::actor_at(*core, a) + actor::kX + 2)), a % 2 == 1 ? 136 : 144) << a;

    set_var(96, 42);
    // The operands are three bytes: the first actor, its x and its height. The units go in the
    // next actor, eight further right, at 50 + 8 = 58.
    test::GuestWriter(*core).put_bytes(kParameters, {30, 50, 60});
    ASSERT_EQ(call(kShowNumber, 3), kDone);
    EXPECT_EQ(script(30), 0x8300000u + 4 * 4);
    EXPECT_EQ(script(31), 0x8300000u + 4 * 2);
    EXPECT_EQ(int16_t(core->read16(test::actor_at(*core, 31) + actor::kX + 2)), 58);
    // A one-digit number still spawns its blank tens.
    test::GuestWriter(*core).put8(test::actor_at(*core, 30) + actor::kActive, 0).put32(
        test::actor_at(*core, 30) + actor::kScriptBase, 0);
    set_var(96, 7);
    ASSERT_EQ(call(kShowNumber, 3), kDone);
    EXPECT_EQ(core->read8(test::actor_at(*core, 30) + actor::kActive), 1);
    EXPECT_EQ(script(30), kNoPartScript);
    EXPECT_EQ(int16_t(core->read16(test::actor_at(*core, 30) + actor::kX + 2)), 50);
}

// Draws the six saved looks as tile maps and actors. Empty looks get a fill entry, and the maps
// are unpacked into a heap block that has to be freed on every way out.
TEST_F(DressUp, PortraitsOfEmptyAndStoredLooks) {
    ASSERT_TRUE(init_heap(*core));
    // Byte offsets of the six places in the map: 20 bytes between columns and 0x200 between the
    // two rows.
    for (uint32_t i = 0; i < 6; ++i) rom.put16(0x86E9396 + 2 * i, uint16_t(20 * (i % 3) + 0x200 * (i / 3)));
    std::vector<uint8_t> map(108);
    // A map is 9 by 6 entries of two bytes, 108 in all. Each entry holds its own index, with 0xF
    // in the top four bits that the drawing must replace by 3 or 2.
    for (uint32_t j = 0; j < 108; j += 2) {
        map[j] = uint8_t(j / 2);
        map[j + 1] = 0xF0;
    }
    rom.put_bytes(0x8120000, test::lz77_compress(map));
    test::GuestWriter w(*core);
    // Character n has two map pointers at 8 * n and its actor scripts at 4 * n. Only character 1
    // is set up.
    w.put32(0x2002784 + 8, 0x8120000).put32(0x2002788 + 8, 0x8120000);
    w.put32(0x20027C8 + 4, 0x8120000).put32(0x20027E8 + 4, 0x8400000);
    for (uint32_t i = 0; i < 6; ++i) w.put8(kSavedLooks + kSavedLookSize * i, i >= 1 && i <= 3 ? 1 : 0);
    // Allocating and freeing shows where the next block of 216 bytes, two maps of 108, will land.
    // Getting the same address again later proves that the routine gave its block back.
    const uint32_t before = heap_alloc(*core, 216, false);
    heap_free(*core, before);

    ok(kPortraits);
    EXPECT_EQ(core->read16(0x600F000), 0xF3A2);
    EXPECT_EQ(core->read16(0x600F200 + 40 + 5 * 64 + 16), 0xF3A2);
    // Look 1 starts 20 bytes in; one row is 64 bytes and one column 2, so this is entry 1 * 9 + 1
    // = 10.
    EXPECT_EQ(core->read16(0x600F000 + 20 + 64 + 2), (3u << 12) | 10);  // row 1, column 1: entry 10
    EXPECT_EQ(core->read16(0x600F800 + 20 + 64 + 2), (2u << 12) | 10);
    EXPECT_EQ(script(26), 0x8400000u);
    EXPECT_EQ(script(25), 0u);  // look 0 spawns nothing
    // Looks 0-2 on the upper row, 3-5 on the lower one.
    struct Place {
        uint32_t look;
        int32_t x, height;
    };
    for (const Place& c : {Place{2, 164, 32}, Place{3, 4, 88}}) {
        const uint32_t portrait = test::actor_at(*core, 25 + c.look), frame = test::actor_at(*core, 19 + c.look);
        EXPECT_EQ(int16_t(core->read16(portrait + actor::kX + 2)), c.x) << c.look;
        EXPECT_EQ(int16_t(core->read16(portrait + actor::kHeight + 2)), c.height) << c.look;
        EXPECT_EQ(int16_t(core->read16(frame + actor::kX + 2)), c.x + 32) << c.look;
        EXPECT_EQ(int16_t(core->read16(frame + actor::kHeight + 2)), c.height + 25) << c.look;
    }
    EXPECT_EQ(heap_alloc(*core, 216, false), before);  // the block was given back

    // Streams longer than their half: the first 108 bytes count, nothing lands past the block.
    heap_free(*core, before);
    std::vector<uint8_t> longer = map;
    longer.resize(300, 0x77);
    rom.put_bytes(0x8121000, test::lz77_compress(longer));
    w.put32(0x2002784 + 8, 0x8121000).put32(0x2002788 + 8, 0x8121000);
    // The 64 bytes after the block are recorded first, so that the second run can be shown to
    // leave them alone.
    std::vector<uint8_t> past(64);
    for (uint32_t i = 0; i < past.size(); ++i) past[i] = core->read8(before + 216 + i);
    // Cleared so that the value checked below must come from the second run.
    core->write16(0x600F000 + 20 + 64 + 2, 0);
    ok(kPortraits);
    EXPECT_EQ(core->read16(0x600F000 + 20 + 64 + 2), (3u << 12) | 10);
    EXPECT_EQ(core->read16(0x600F800 + 20 + 5 * 64 + 16), (2u << 12) | 53);  // the last entry of the map
    for (uint32_t i = 0; i < past.size(); ++i) EXPECT_EQ(core->read8(before + 216 + i), past[i]) << i;
    EXPECT_EQ(heap_alloc(*core, 216, false), before);

    w.put32(0x2002788 + 8, 0x2000000);  // not a compressed map
    // The block taken by the check above has to be free again, or the last check could not get the
    // same address even after a correct failure path.
    heap_free(*core, before);
    EXPECT_EQ(call(kPortraits), kFailed);
    EXPECT_EQ(heap_alloc(*core, 216, false), before);
}

// Made part names are copied to a buffer with the first letter of each word changed, by taking 85
// off codes 97-145: 97 becomes 12 and 99 becomes 14. Code 1 separates words, and base part names
// are passed on unchanged.
TEST_F(DressUp, MadePartNamesAreTitleCased) {
    const uint8_t name[] = {97, 98, 1, 99, 13, 100, 0};
    rom.put_bytes(0x8130000, std::vector<uint8_t>(name, name + sizeof name));
    test::GuestWriter w(*core);
    // Name pointers are indexed by part + 1. For a made part the entry leads to a word that points
    // to the text, one step more than for a base part.
    w.put32(0x2002808 + 4 * 41, 0x2002000).put32(0x2002000, 0x8130000).put8(0x200460B, 0);
    w.put32(0x2002808 + 4 * 5, 0x2002100);
    set_var(96, 41);
    set_var(97, 1);
    ok(kTextPointers);
    EXPECT_EQ(read_pointer_register(*core, 0), 0x2002A2Cu);
    const uint8_t expected[] = {12, 98, 1, 14, 13, 100, 0};
    for (uint32_t i = 0; i < sizeof expected; ++i) EXPECT_EQ(core->read8(0x3003B20 + i), expected[i]) << i;

    set_var(96, 5);
    ok(kTextPointers);
    EXPECT_EQ(read_pointer_register(*core, 0), 0x2002100u);

    // The ends of the letter range 97-145 and of the range 12-60 that also starts a word.
    const uint8_t edges[] = {145, 1, 146, 1, 11, 97, 1, 60, 97, 1, 61, 97, 0};
    rom.put_bytes(0x8131000, std::vector<uint8_t>(edges, edges + sizeof edges));
    w.put32(0x2002000, 0x8131000);
    set_var(96, 41);
    ok(kTextPointers);
    const uint8_t cased[] = {60, 1, 146, 1, 11, 12, 1, 60, 97, 1, 61, 12, 0};
    for (uint32_t i = 0; i < sizeof cased; ++i) EXPECT_EQ(core->read8(0x3003B20 + i), cased[i]) << i;

    // A long name: 31 codes, then the end in the buffer's last byte; nothing past it.
    rom.put_bytes(0x8132000, std::vector<uint8_t>(40, 98));
    w.put32(0x2002000, 0x8132000).put8(0x3003B40, 0x77);
    ok(kTextPointers);
    EXPECT_EQ(core->read8(0x3003B20 + 30), 98);
    EXPECT_EQ(core->read8(0x3003B3F), 0);
    EXPECT_EQ(core->read8(0x3003B40), 0x77);

    // Part 29 is the last base part, part 30 the first made one.
    w.put32(0x2002808 + 4 * 30, 0x2002200).put32(0x2002808 + 4 * 31, 0x2002000);
    set_var(96, 30);
    ok(kTextPointers);
    EXPECT_EQ(read_pointer_register(*core, 0), 0x2002200u);
    set_var(96, 31);
    ok(kTextPointers);
    EXPECT_EQ(read_pointer_register(*core, 0), 0x2002A2Cu);
}

// Colour names are indexed by counting variants over all parts: the counts before the part are
// added to the variant. With counts 1, 3, 0, 2, part 3 in variant 1 gives 1 + 3 + 0 + 1 = 5.
TEST_F(DressUp, ColourNamesFollowTheFlatVariantIndex) {
    const uint8_t counts[] = {1, 3, 0, 2};
    for (uint32_t p = 0; p < 4; ++p) rom.put8(kPartVariantCounts + p, counts[p]);
    test::GuestWriter w(*core);
    for (uint32_t i = 0; i < 12; ++i) {
        // The flat index first selects a byte, the name number, which then indexes the pointer
        // table. The offset of 40 keeps the two steps apart.
        rom.put8(0x86E93F2 + i, uint8_t(40 + i));
        w.put32(0x20029C4 + 4 * (40 + i), 0x8400000 + i);
    }
    struct Case {
        uint8_t part, variant;
        uint32_t flat;
    };
    const Case cases[] = {{0, 0, 0}, {1, 2, 3}, {3, 1, 5}, {4, 0, 6}};
    for (const Case& c : cases) {
        set_var(96, uint8_t(c.part + 1));
        set_var(97, uint8_t(c.variant + 1));
        ok(kTextPointers);
        EXPECT_EQ(read_pointer_register(*core, 1), 0x8400000 + c.flat) << int(c.part) << " " << int(c.variant);
    }
}

// The answer is 1 when at least one of the figure's three positions is not on an end pair.
// Variable 96 starts at 9, so a routine that writes nothing fails.
TEST_F(DressUp, FigureWearsAPartOfAnyCategory) {
    own(0, 0x80);
    own(1, 0x80);
    own(2, 0x80);
    ok(kBuild);  // one part in each list; index 1 is the end pair
    struct Case {
        uint8_t figure, p0, p1, p2, expected;
    };
    const Case cases[] = {{0, 1, 1, 1, 0}, {0, 0, 1, 1, 1}, {0, 1, 1, 0, 1}, {1, 1, 0, 1, 1}, {1, 1, 1, 1, 0}};
    for (const Case& c : cases) {
        set_var(114, c.figure);
        for (uint32_t i = 0; i < 6; ++i) set_position(i, 1);
        set_position(3 * c.figure, c.p0);
        set_position(3 * c.figure + 1, c.p1);
        set_position(3 * c.figure + 2, c.p2);
        set_position(3 * (1 - c.figure), 0);  // the other figure's part does not count
        set_var(96, 9);
        ok(0x80CA92C);
        EXPECT_EQ(var(96), c.expected) << int(c.figure) << int(c.p0) << int(c.p1) << int(c.p2);
    }
}

// The keys held choose the recipes that fill the shelf: from 1, from 31 or from 61, going up by
// one per slot, or empty slots with no key. From 61 the recipes run out before slot 20, which is
// left at 0.
TEST_F(DressUp, TestFillByHeldKeys) {
    struct Case {
        uint16_t keys;
        uint8_t first, twentieth, last;
        bool owned;
    };
    const Case cases[] = {
        {0, 0, 0, 0, false}, {0x200, 1, 21, 30, true}, {0x100, 31, 51, 60, true}, {0x300, 61, 0, 0, true},
    };
    for (const Case& c : cases) {
        // Filling all 32 slots with 99 shows both that slots 0 to 29 are written, even with 0, and
        // that slot 30 is not.
        for (uint32_t i = 0; i < 32; ++i) made(i, 99);
        own(5, 0);
        own(0, 0);
        own(29, 0);
        core->write16(0x3000820, c.keys);
        ok(0x80C93F8);
        EXPECT_EQ(core->read8(kMadeItems), c.first) << c.keys;
        EXPECT_EQ(core->read8(kMadeItems + 20), c.twentieth) << c.keys;
        EXPECT_EQ(core->read8(kMadeItems + 29), c.last) << c.keys;
        EXPECT_EQ(core->read8(kMadeItems + 30), 99);  // past the shelf
        for (uint32_t part : {0u, 5u, 29u})
            EXPECT_EQ(core->read8(kPartOwnership + 4 * part) == 0x80, c.owned) << c.keys << " part " << part;
    }
}

// Committing copies the entries at the six positions to kWornParts as (part, variant) pairs and
// sets the positions to 0. Restoring searches the lists for those pairs, sets the positions again
// and shows the parts.
TEST_F(DressUp, WornPartsCommitAndRestore) {
    for (uint32_t i = 0; i < 6; ++i) rom.put16(kSlotFlags + 2 * i, uint16_t(600 + i));
    // The place of part 3, at six bytes per part: x, height and y.
    rom.put16(0x86E912A + 18, 50).put16(0x86E912A + 20, 60).put16(0x86E912A + 22, 70);
    rom.put8(kMadePartOfRecipe + 5, 40);
    own(0, 0x80);
    own(3, 0x80);
    made(0, 5);
    ok(kBuild);  // list 0: 0, 3, 40
    set_position(0, 2);
    set_position(3, 1);
    // 0xEE is neither a part nor a variant used here, so every pair checked below must have been
    // written by the commit.
    for (uint32_t i = 0; i < 12; ++i) core->write8(kWornParts + i, 0xEE);
    ok(0x80C9578);
    EXPECT_EQ(core->read8(kWornParts), 40);
    EXPECT_EQ(core->read8(kWornParts + 1), 0);
    EXPECT_EQ(core->read8(kWornParts + 6), 3);
    EXPECT_EQ(core->read8(kWornParts + 7), 0);
    EXPECT_EQ(core->read8(kWornParts + 2), kNoPart);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(position(i), 0) << i;
    EXPECT_FALSE(read_flag(*core, 600));

    ok(0x80C9694);
    EXPECT_EQ(position(0), 2);
    EXPECT_EQ(position(3), 1);
    EXPECT_EQ(position(1), 0);  // the end pair of an empty list
    // Restoring sets a slot's flag when a made part is worn there: slot 0 has part 40, slot 3 the
    // base part 3.
    EXPECT_TRUE(read_flag(*core, 600));
    EXPECT_FALSE(read_flag(*core, 603));
    const uint32_t figure1 = test::actor_at(*core, 12);
    EXPECT_EQ(core->read32(figure1 + actor::kX), 50u << 16);
    EXPECT_EQ(core->read32(figure1 + actor::kHeight), 60u << 16);
    EXPECT_EQ(core->read32(figure1 + actor::kY), 70u << 16);
    // The made part's x has its fraction bits set too; a whole -1 shifted up by 16 would read
    // 0xFFFF0000.
    EXPECT_EQ(core->read32(test::actor_at(*core, 9) + actor::kX), 0xFFFFFFFFu);
    // Restoring also shows each part with its slot's script and tiles.
    EXPECT_EQ(script(9), 0x8200000u);
    EXPECT_EQ(script(12), 0x8200030u);
    for (uint8_t i = 0; i < 4; ++i) EXPECT_EQ(core->read8(0x2010300 + i), i + 1);
    EXPECT_EQ(script(10), kNoPartScript);
}

// Both figures have position 0, so both wear part 0. The two other lists are empty, and their
// actors get the no-part script and a place of 0.
TEST_F(DressUp, FigureActorsAreCarried) {
    own(0, 0x80);
    ok(kBuild);
    rom.put16(0x86E912A, 7).put16(0x86E912A + 2, 8).put16(0x86E912A + 4, 9);
    set_var(97, 20);
    set_var(98, 5);
    ok(0x80C9990);
    for (uint32_t i = 0; i < 6; ++i) {
        const uint32_t a = test::actor_at(*core, 20 + i);
        EXPECT_EQ(core->read8(a + actor::kParent), i < 3 ? 5 : 6) << i;
        EXPECT_EQ(core->read8(a + actor::kPlacement), 0xB0) << i;
    }
    EXPECT_EQ(core->read32(test::actor_at(*core, 20) + actor::kX), whole_position(7));
    EXPECT_EQ(core->read32(test::actor_at(*core, 20) + actor::kY), whole_position(9));
    EXPECT_EQ(core->read32(test::actor_at(*core, 21) + actor::kX), whole_position(0));  // no part
    EXPECT_EQ(script(21), kNoPartScript);
    EXPECT_EQ(core->read8(test::actor_at(*core, 26) + actor::kActive), 0) << "three actors per figure";
}

// Each figure has five label pointers, 20 bytes: four for its tabs and the last for a tab whose
// slot wears a made part. That is why tab 2 changes from offset 4 to offset 16.
TEST_F(DressUp, TabLabelAndLookCursor) {
    rom.put16(kSlotFlags + 8, 610).put16(0x86E910E + 2, 100).put16(0x86E9106 + 2, 44);
    test::GuestWriter(*core).put32(0x2002758 + 20 + 4, 0x8500004).put32(0x2002758 + 20 + 16, 0x8500010);
    set_var(112, 2);
    set_var(114, 1);
    ok(0x80CA060);
    EXPECT_EQ(script(23), 0x8500004u);
    const uint32_t label = test::actor_at(*core, 23);
    EXPECT_EQ(core->read32(label + actor::kX), 100u << 16);
    EXPECT_EQ(core->read32(label + actor::kHeight), 44u << 16);
    EXPECT_EQ(core->read32(label + actor::kY), 0x10000u);
    write_flag(*core, 610, true);  // a made part worn in that slot
    ok(0x80CA060);
    EXPECT_EQ(script(23), 0x8500010u);

    // Tab 3 is the last that a worn made part changes; tab 4 keeps its own label.
    rom.put16(kSlotFlags + 4, 612).put16(kSlotFlags + 6, 613);
    test::GuestWriter(*core).put32(0x2002758 + 8, 0x8500008).put32(0x2002758 + 12, 0x850000C);
    test::GuestWriter(*core).put32(0x2002758 + 16, 0x8500000);
    set_var(114, 0);
    write_flag(*core, 612, true);
    write_flag(*core, 613, true);
    set_var(112, 3);
    ok(0x80CA060);
    EXPECT_EQ(script(23), 0x8500000u);
    set_var(112, 4);
    ok(0x80CA060);
    EXPECT_EQ(script(23), 0x850000Cu);

    struct Cursor {
        uint8_t look;
        uint32_t x, height;
    };
    // Places of the cursor are fixed point with a half: look 0 would be at 2.5 and 29.5, with 80
    // more per column and 56 per row. Look 4 is in column 1 of row 1: 82.5 and 85.5.
    for (const Cursor& c : {Cursor{4, 0x528000u, 0x558000u}, Cursor{2, 0xA28000u, 0x1D8000u},
                            Cursor{3, 0x28000u, 0x558000u}}) {
        write_byte_variable(*core, 385, c.look);
        ok(0x80CA4DC);
        const uint32_t cursor = test::actor_at(*core, 18);
        EXPECT_EQ(core->read32(cursor + actor::kX), c.x) << int(c.look);
        EXPECT_EQ(core->read32(cursor + actor::kHeight), c.height) << int(c.look);
        EXPECT_EQ(core->read32(cursor + actor::kY), 0x8000u);
    }
}

TEST_F(DressUp, WornMadePartFlagsStartAtPart30) {
    for (uint32_t i = 0; i < 6; ++i) rom.put16(kSlotFlags + 2 * i, uint16_t(600 + i));
    rom.put8(kMadePartOfRecipe + 5, 30);
    own(29, 0x80);
    made(0, 5);
    ok(kBuild);  // list 0: 30; list 2: 29
    for (uint32_t i = 0; i < 6; ++i) set_position(i, i == 0 || i == 2 ? 0 : 1);
    // All six flags start set, so the ones expected to be false must be cleared by the routine.
    for (uint32_t f = 600; f < 606; ++f) write_flag(*core, f, true);
    ok(0x80C9760);
    EXPECT_TRUE(read_flag(*core, 600)) << "made part 30";
    EXPECT_FALSE(read_flag(*core, 602)) << "base part 29";
    EXPECT_FALSE(read_flag(*core, 605)) << "the end pair";
}

// Checks both sides of the change from one digit to two, 9 and 10, in the plain and in the
// highlighted digits.
TEST_F(DressUp, TensDigitsStartAtTen) {
    test::GuestWriter w(*core);
    for (uint32_t d = 0; d < 10; ++d) w.put32(0x2002AB4 + 4 * d, 0x8600000 + 4 * d);
    for (uint32_t p = 0; p < 30; p += 3) own(p, 0x80);  // ten parts of category 0
    for (uint32_t p = 1; p < 27; p += 3) own(p, 0x80);  // nine of category 1
    ok(kBuild);
    set_var(112, 1);
    ok(kCounts);
    EXPECT_EQ(script(17), kNoPartScript) << "9: blank tens";
    EXPECT_EQ(script(18), 0x8300000u + 4 * 9);
    EXPECT_EQ(script(15), 0x8600000u + 4 * 1) << "tab 1's highlight: 10";
    EXPECT_EQ(script(16), 0x8600000u);
    set_var(112, 2);
    ok(kCounts);
    EXPECT_EQ(script(15), 0x8300000u + 4 * 1) << "10 in the plain digits";
    EXPECT_EQ(script(16), 0x8300000u);
    EXPECT_EQ(script(17), kNoPartScript) << "tab 2's highlight: 9";
    EXPECT_EQ(script(18), 0x8600000u + 4 * 9);
}

}  // namespace
}  // namespace pn
