// The menu sub-screens' dispatchers and their own routines: recipe name
// windows, composed names, actor 26, the window wipe and the shelf cursor.
#include "screens/menu_screens.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/dispatch.h"
#include "engine/scene_loading.h"
#include "machine/dma.h"
#include "screens/counter.h"
#include "screens/screen_dispatch.h"
#include "services/display_shadows.h"
#include "services/keypad.h"
#include "menu_fixture.h"

namespace pn {
namespace {

// Guest address handed to the routines as the place of their inline bytes; a test writes the byte
// here before the call.
constexpr uint32_t kArgs = 0x2000100;
constexpr uint16_t kKeyUp = 1u << 6, kKeyDown = 1u << 7, kKeyR = 1u << 8, kKeyL = 1u << 9;

// Every address of the script form with its inline-byte count.
struct Routine {
    uint32_t address;
    int32_t bytes;
};
// The addresses are even; the tests set bit 0 themselves to try the Thumb form too. The five
// entries with one byte are the ones the text form must refuse.
const Routine kScriptRoutines[] = {
    {0x80232C0, 0}, {0x80232D0, 0}, {0x80232FC, 1}, {0x8023468, 0}, {0x80247A4, 1}, {0x80C1B84, 0},
    {0x80C3CBC, 0}, {0x80C3D10, 0}, {0x80C3DD0, 0}, {0x80C3E44, 0}, {0x80C3F00, 0}, {0x80C3F50, 0},
    {0x80C4054, 0}, {0x80C4078, 1}, {0x80C4380, 0}, {0x80C4454, 0}, {0x80C44C0, 0}, {0x80C4570, 0},
    {0x80C45F0, 0}, {0x80C4634, 0}, {0x80C46A4, 0}, {0x80C4770, 0}, {0x80C48A8, 0}, {0x80C48EC, 1},
    {0x80C4990, 0}, {0x80C49D4, 0}, {0x80C4AF0, 0}, {0x80C4B60, 0}, {0x80C4CBC, 1}, {0x80C4EF4, 0},
    {0x80C50A8, 0}, {0x80C51B4, 0}, {0x80C52A8, 0}, {0x80C53A0, 0}, {0x80C5480, 0}, {0x80C5510, 0},
    {0x80C55E8, 0}, {0x80C56B8, 0},
};

class MenuScreens : public test::MenuFixture {
protected:
    // The byte count starts at 99, so a routine that answers without setting it fails the check. A
    // refusal leaves the count unchecked. Callers of a routine with an inline byte must pass 1 as
    // the expected count.
    DispatchResult call(uint32_t routine, int32_t expected_bytes = 0) {
        int32_t bytes = 99;
        const DispatchResult answer = run_menu_screen_script_routine(*core, routine, kArgs, bytes);
        if (answer != kNotMine) {
            EXPECT_EQ(bytes, expected_bytes) << std::hex << routine;
        }
        return answer;
    }
    // The text form passes no argument address and gets no byte count back, which is why it cannot
    // serve a routine with inline bytes.
    DispatchResult text(uint32_t routine) { return run_menu_screen_text_routine(*core, routine); }

    std::vector<uint8_t> composed(uint32_t n) {
        std::vector<uint8_t> out;
        for (uint32_t i = 0; i < n; ++i) out.push_back(core->read8(kComposedText + i));
        return out;
    }
    // A TextRef at `ref` whose text in language `language` is `codes`.
    void put_text(uint32_t ref, uint8_t language, uint32_t at, const std::vector<uint8_t>& codes) {
        // A text reference is a table of 32-bit pointers indexed by language: for language 3 and a
        // reference at 0x8100000 the pointer goes to 0x810000C.
        rom.put32(ref + 4 * language, at).put_bytes(at, codes);
    }
    // The published mask 0x3FF covers all ten keys. The held keys are written straight to their
    // variable, so no keypad polling is needed.
    void hold(uint16_t keys) {
        core->write16(kPublishedKeyMask, 0x3FF);
        core->write16(kKeysHeld, keys);
    }
};

TEST_F(MenuScreens, EveryScriptRoutineAnswersWithItsArgumentBytesAndFailsOnABadAccess) {
    for (const Routine& r : kScriptRoutines) {
        SCOPED_TRACE(testing::Message() << std::hex << r.address);
        reset();
        // Only being answered is checked here, since many routines lack their tables in this bare
        // setup and may well fail.
        EXPECT_NE(call(r.address | 1, r.bytes), kNotMine);
        reset();
        core->bad_access = true;
        EXPECT_EQ(call(r.address, r.bytes), kFailed);
        // No reset in between: the access mark is still set, and the odd address must fail just as
        // the even one did.
        EXPECT_EQ(call(r.address | 1, r.bytes), kFailed);
    }
    // Four bytes past the start of a listed routine is inside its code or beyond it, and only
    // exact starts are accepted.
    EXPECT_EQ(call(0x80232C4), kNotMine);
    EXPECT_EQ(call(0x80C56BC), kNotMine);
}

TEST_F(MenuScreens, TheTextFormRunsOnlyTheRoutinesWithoutInlineBytes) {
    for (const Routine& r : kScriptRoutines) {
        SCOPED_TRACE(testing::Message() << std::hex << r.address);
        reset();
        if (r.bytes != 0) {
            // A routine with an inline byte is turned down as unknown, not reported as failed, at
            // both the even and the odd address.
            EXPECT_EQ(text(r.address), kNotMine);
            EXPECT_EQ(text(r.address | 1), kNotMine);
        } else {
            EXPECT_NE(text(r.address | 1), kNotMine);
            core->bad_access = true;
            EXPECT_EQ(text(r.address), kFailed);
        }
    }
    core->bad_access = false;
    // The high byte is the window's left edge and the low byte its right edge. One step adds 4 to
    // the left edge, 0x50 to 0x54, and leaves 0xE0 alone.
    core->write16(0x3002C70, 0x50E0);
    ASSERT_EQ(text(0x80C4990), kDone);
    EXPECT_EQ(core->read16(0x3002C70), 0x54E0);
    EXPECT_EQ(text(0x8024A70), kNotMine);
}

TEST_F(MenuScreens, OneLineAnimations) {
    struct Case {
        uint32_t routine, actor, script;
        int32_t variable;
    };
    // The last column names the halfword variable that receives 40, or is -1 when neither 44 nor
    // 45 may change.
    const Case cases[] = {
        {0x8024988, 19, 0x88D1272, -1}, {0x802499C, 19, 0x88D12CF, -1}, {0x80249B0, 19, 0x88D1236, 45},
        {0x80249D0, 19, 0x88D12C3, -1}, {0x80249E4, 19, 0x88D12AE, -1}, {0x80249F8, 16, 0x88DE8D1, -1},
        {0x8024A0C, 16, 0x88DE6FA, -1}, {0x8024A20, 16, 0x88DE90A, -1}, {0x8024A34, 16, 0x88DE916, -1},
        {0x8024A48, 16, 0x88DE963, -1}, {0x8024A5C, 16, 0x88DE8BD, 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine);
        reset();
        core->write8(kPartnerIndex, uint8_t(c.actor));
        // Set beforehand so that the zero expected below proves the routine cleared it.
        core->write8(kPartnerFollowFlag, 1);
        ASSERT_EQ(text(c.routine | 1), kDone);
        EXPECT_EQ(script(c.actor), c.script);
        EXPECT_EQ(core->read8(kPartnerFollowFlag), 0);
        // Both variables are read in each case, so a 40 written to the wrong one is noticed as
        // well.
        EXPECT_EQ(read_halfword_variable(*core, 44), c.variable == 44 ? 40 : 0);
        EXPECT_EQ(read_halfword_variable(*core, 45), c.variable == 45 ? 40 : 0);
        core->bad_access = true;
        EXPECT_EQ(text(c.routine), kFailed);
        // The access mark is still set here, so an address outside the script form must be refused
        // before that mark is looked at.
        EXPECT_EQ(call(c.routine), kNotMine) << "text form only";
    }
}

// Code 1 is a blank and 0 the end. A capital is the small letter's code less 85: 97 becomes 12, 99
// becomes 14 and 146 becomes 61. Languages 0 and 4 raise the first letter of each word, language 3
// only that of the first word.
TEST_F(MenuScreens, RecipeNamesGetCapitalsByLanguage) {
    constexpr uint32_t kRef = 0x8100000;
    constexpr uint16_t kRecipe = 12;
    const std::vector<uint8_t> name = {97, 98, 1, 99, 100, 1, 146, 0};
    struct Case {
        uint8_t language;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {0, {12, 98, 1, 14, 100, 1, 61, 0}},
        {3, {12, 98, 1, 99, 100, 1, 146, 0}},
        {4, {12, 98, 1, 14, 100, 1, 61, 0}},
    };
    // The level shown in the second window comes from byte 3 of the recipe's record. The 7 is
    // written as the codes 2, 9 and 0: a leading code 2, then 7 + 2, then the end.
    rom.put8(kRecipeRecords + kRecipeRecordSize * kRecipe + 3, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.language));
        reset();
        put_text(kRef, c.language, 0x8100100 + 16 * c.language, name);
        // The inline byte is not the recipe itself but the number of the halfword variable that
        // holds it: byte 50 leads to variable 50, which gives recipe 12 and so the reference at
        // 0x2000FC0 + 48.
        test::GuestWriter(*core).put32(0x2000FC0 + 4 * kRecipe, kRef).put8(kArgs, 50).put8(kLanguage, c.language);
        write_halfword_variable(*core, 50, kRecipe);
        ASSERT_EQ(call(0x80232FC, 1), kDone);
        EXPECT_EQ(composed(8), c.expected);
        EXPECT_EQ(core->read8(kNumberText), 2);
        EXPECT_EQ(core->read8(kNumberText + 1), 9);
        EXPECT_EQ(core->read8(kNumberText + 2), 0);
        EXPECT_EQ(slot_text(0), kComposedText);
        EXPECT_EQ(slot_width(0), 12);
        EXPECT_EQ(slot_text(1), kNumberText);
        EXPECT_EQ(slot_width(1), 2);
        EXPECT_EQ(core->read8(slot(0) + kWinHeight), 2);
        EXPECT_EQ(core->read8(slot(1) + kWinHeight), 2);
        EXPECT_EQ(core->read32(slot(0) + kWinVram), 0x6005400u);
        EXPECT_EQ(core->read32(slot(1) + kWinVram), 0x6005C00u);
        // The first call takes down both windows, and the second finds none and fails, so the
        // routine must run once for each opening.
        ASSERT_EQ(call(0x8023468), kDone);
        EXPECT_EQ(call(0x8023468), kFailed) << "both already destroyed";
    }
}

TEST_F(MenuScreens, AnEndlessRecipeNameFails) {
    constexpr uint32_t kRef = 0x8100000;
    // The text is 65537 codes long with no end among them, so the copy has to give up instead of
    // running on through the ROM.
    rom.put32(kRef, 0x8200000).put_bytes(0x8200000, std::vector<uint8_t>(0x10001, 5));
    test::GuestWriter(*core).put32(0x2000FC0 + 4, kRef).put8(kArgs, 50);
    write_halfword_variable(*core, 50, 1);
    EXPECT_EQ(call(0x80232FC, 1), kFailed);
    // A long name that ends wraps around the 256 bytes.
    rom.put8(0x8200000 + 300, 0);
    EXPECT_EQ(call(0x80232FC, 1), kDone);
    // Code 300, the end, lands on byte 44 and code 299 on byte 43, over what the first 256 codes
    // left there.
    EXPECT_EQ(core->read8(kComposedText + 300 - 256), 0);
    EXPECT_EQ(core->read8(kComposedText + 299 - 256), 5);
}

TEST_F(MenuScreens, ComposedNamesByKindAndLanguage) {
    // The inline byte picks the table: 0, 1 and 2 select these in order, and the index from
    // variable 9 then picks the reference inside it. The last table is the one the recipe names
    // use.
    constexpr uint32_t kTables[] = {0x2001248, 0x2001104, 0x2000FC0};
    constexpr uint8_t kIndex = 6;
    constexpr uint32_t kRef = 0x8100000;
    const std::vector<uint8_t> name = {97, 1, 98, 1, 99, 0};
    struct Case {
        uint8_t kind, language;
        bool listed;  // the index is one of the kind-1 names with a capital
        std::vector<uint8_t> expected;
        uint8_t capitalised;
    };
    // Language 3 raises two words for kinds 0 and 1 but one for kind 2. For kind 1 in languages 0
    // and 2 the first word stays small while the later ones rise, unless the index is listed, as
    // the language 0 pair shows.
    const Case cases[] = {
        {0, 0, false, {12, 1, 13, 1, 14, 0}, 0},
        {0, 3, false, {12, 1, 13, 1, 99, 0}, 0},
        {2, 3, false, {12, 1, 98, 1, 99, 0}, 0},
        {1, 0, false, {97, 1, 13, 1, 14, 0}, 0},
        {1, 0, true, {12, 1, 13, 1, 14, 0}, 1},
        {1, 1, false, {12, 1, 13, 1, 14, 0}, 0},
        {1, 3, false, {12, 1, 13, 1, 99, 0}, 0},
        {1, 2, false, {97, 1, 13, 1, 14, 0}, 0},
        {1, 4, false, {12, 1, 13, 1, 14, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << " " << int(c.language) << " " << c.listed);
        reset();
        // Offset 14 is the last of the fifteen listed indices. The ROM outlives the reset, so each
        // case writes this byte again, with 0xEE as an index that cannot match 6.
        rom.put8(0x85CBFC8 + 14, c.listed ? kIndex : 0xEE);
        put_text(kRef, c.language, 0x8100100 + 16 * c.language, name);
        test::GuestWriter(*core).put32(kTables[c.kind] + 4 * kIndex, kRef).put8(kArgs, c.kind).put8(kLanguage,
                                                                                                 c.language);
        write_byte_variable(*core, 9, kIndex);
        // Variable 105 starts at 9, so an expected 0 must really have been written.
        write_byte_variable(*core, 105, 9);
        ASSERT_EQ(call(0x80247A4, 1), kDone);
        EXPECT_EQ(composed(6), c.expected);
        EXPECT_EQ(byte_variable(105), c.capitalised);
        EXPECT_EQ(read_pointer_register(*core, 0), 0x2000AF4u);
    }
    // The first of the fifteen listed indices counts too.
    reset();
    rom.put8(0x85CBFC8 + 14, 0xEE).put8(0x85CBFC8, kIndex);
    put_text(kRef, 0, 0x8100100, name);
    test::GuestWriter(*core).put32(kTables[1] + 4 * kIndex, kRef).put8(kArgs, 1).put8(kLanguage, 0);
    write_byte_variable(*core, 9, kIndex);
    ASSERT_EQ(call(0x80247A4, 1), kDone);
    EXPECT_EQ(byte_variable(105), 1);
    EXPECT_EQ(composed(1)[0], 12);
    // The byte after the fifteen is not one of them.
    rom.put8(0x85CBFC8, 0xEE).put8(0x85CBFC8 + 15, kIndex);
    // There is no reset before this call, so variable 105 still holds the 1 of the last one and
    // must be put back to 0.
    ASSERT_EQ(call(0x80247A4, 1), kDone);
    EXPECT_EQ(byte_variable(105), 0);
    EXPECT_EQ(composed(1)[0], 97);

    // There are tables for kinds 0 to 2 only, so kind 3 fails.
    test::GuestWriter(*core).put8(kArgs, 3);
    EXPECT_EQ(call(0x80247A4, 1), kFailed);
}

TEST_F(MenuScreens, WindowWipeOpensFromTheLeftAndStops) {
    // The setup raises the whole high byte of the display control shadow and adds bit 0 to the
    // dirty mask. Starting that mask at 0x20 shows that marks already there are kept: 0x20 becomes
    // 0x21.
    test::GuestWriter(*core).put8(kArgs, 1).put8(kShadowDispcnt + 1, 0x80).put32(kShadowDirty, 0x20);
    ASSERT_EQ(call(0x80C48EC, 1), kDone);
    EXPECT_EQ(core->read8(kShadowDispcnt + 1), 0xFF);
    EXPECT_EQ(core->read32(kShadowDirty), 0x21u);
    // WININ holds window 0's layers in the low byte and window 1's in the high byte. Inline byte 1
    // gives 0x0C to window 0 and 0x1B to window 1, and byte 0 swaps them, as the end of the test
    // checks.
    EXPECT_EQ(core->io16(0x48), 0x1B0C);
    EXPECT_EQ(core->io16(0x4A), 0x001F);
    EXPECT_EQ(core->io16(0x40), 0x50E0);
    EXPECT_EQ(core->io16(0x44), 0x00A0);
    EXPECT_EQ(core->io16(0x42), 0x50E0);
    EXPECT_EQ(core->io16(0x46), 0x00A0);
    // Enabled, V-blank timing, repeating, with source and destination both fixed: the same
    // halfword is copied to the same register at each V-blank.
    EXPECT_EQ(core->io16(0xBA), 0x9340);
    ASSERT_EQ(call(0x80C4990), kDone);
    start_timed_dmas(*core, kDmaTimingVblank);
    EXPECT_EQ(core->io16(0x40), 0x54E0) << "each V-blank copies the edge";
    // Starts at 1 for the step already taken above. The limit of 100 ends the loop if the result
    // variable is never set.
    uint32_t steps = 1;
    while (byte_variable(kMenuResultVariable) == 0 && steps < 100) {
        ASSERT_EQ(call(0x80C4990), kDone);
        ++steps;
        if (steps == 35) {
            EXPECT_EQ(core->read16(0x3002C70) >> 8, 220);
            start_timed_dmas(*core, kDmaTimingVblank);
        }
    }
    // The edge goes from 80 by 4 a step, so it is 80 + 35 * 4 = 220 after 35 steps and reaches the
    // right edge, 224, on the 36th, which also sets the result.
    EXPECT_EQ(steps, 36u);
    EXPECT_EQ(core->read16(0x3002C70) >> 8, 224);
    EXPECT_EQ(core->io16(0xBA) & 0x8000, 0) << "DMA 0 stopped";
    start_timed_dmas(*core, kDmaTimingVblank);
    EXPECT_EQ(core->io16(0x40), 0xDCE0) << "the last copy was the one before the stop";

    test::GuestWriter(*core).put8(kArgs, 0);
    ASSERT_EQ(call(0x80C48EC, 1), kDone);
    EXPECT_EQ(core->io16(0x48), 0x0C1B);
}

TEST_F(MenuScreens, ShelfCursorGoesToTheLastMadeItem) {
    struct Case {
        uint8_t request, made;
        uint8_t cursor;
        int32_t x, y;
        uint8_t result;
    };
    // The shelf has ten items a row, 22 pixels apart across and 20 down, from (5, 79). Cursor 11
    // is row 1, column 1: (27, 99). With nothing made the cursor is 255, and the same sum gives
    // column 5 of row 25: (115, 579). Request 255 just starts at slot 0 with result 0.
    const Case cases[] = {{255, 5, 0, 5, 79, 0}, {0, 3, 2, 49, 79, 1}, {0, 12, 11, 27, 99, 1}, {0, 30, 29, 203, 119, 1},
                          {0, 0, 255, 115, 579, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.request) << " " << int(c.made));
        reset();
        // Slots 30 and 31 are always filled, so a search that started beyond slot 29 would give
        // the wrong cursor.
        for (uint32_t i = 0; i < 32; ++i) core->write8(kMadeItems + i, i < c.made || i >= 30 ? 7 : 0);
        write_byte_variable(*core, kShelfRequestVariable, c.request);
        ASSERT_EQ(call(0x80C5510), kDone);
        EXPECT_EQ(byte_variable(kMenuCursorVariable), c.cursor);
        EXPECT_EQ(x(21), c.x);
        EXPECT_EQ(int16_t(y(21)), int16_t(c.y));
        EXPECT_EQ(script(21), 0x88FA30Cu);
        EXPECT_EQ(mode(21), 114);
        EXPECT_EQ(byte_variable(kMenuResultVariable), c.result);
    }
}

TEST_F(MenuScreens, MadeItemPictureLoadsTheRecipeBlocks) {
    constexpr uint8_t kRecipe = 9;
    std::vector<uint8_t> tiles(2048);
    // Each run of 256 bytes, one row of tiles, is filled with its own number from 1 to 8, so the
    // row a byte came from can be told after loading.
    for (uint32_t i = 0; i < tiles.size(); ++i) tiles[i] = uint8_t(i / 256 + 1);
    const std::vector<uint8_t> palette = {1, 2, 3, 4, 5, 6, 7, 8};
    rom.put_bytes(0x8300000, test::lz77_compress(tiles)).put_bytes(0x8310000, test::lz77_compress(palette));
    // The record holds the pointer to the packed tiles at +12 and the one to the packed palette at
    // +16.
    rom.put32(kRecipeRecords + kRecipeRecordSize * kRecipe + 12, 0x8300000);
    rom.put32(kRecipeRecords + kRecipeRecordSize * kRecipe + 16, 0x8310000);
    core->write8(kMadeItems + 4, kRecipe);
    write_byte_variable(*core, kMenuCursorVariable, 4);
    // Rows lie 1024 bytes apart in the picture area though only 256 bytes are copied to each. This
    // byte starts a ninth row and must survive.
    core->write8(kPictureTiles + 8 * 1024, 0x77);
    ASSERT_EQ(call(0x80C55E8), kDone);
    EXPECT_EQ(core->read8(kPictureTiles + 8 * 1024), 0x77) << "eight rows only";
    EXPECT_EQ(core->read8(kPictureTiles), 1);
    EXPECT_EQ(core->read8(kPictureTiles + 1024 + 255), 2);
    EXPECT_EQ(core->read8(kPictureTiles + 7 * 1024), 8);
    EXPECT_EQ(core->read8(kPicturePalette + 7), 8);
    EXPECT_EQ(script(12), 0x88FA387u);
    EXPECT_EQ(priority(12), 2);
    EXPECT_EQ(x(12), 12);
    EXPECT_EQ(y(12), 8);

    core->write8(kMadeItems + 255, kRecipe);  // never read for the cursor none
    // 0x84 is bit 7 with slot 4 below it. Slot 4 holds a recipe, so dropping the high bit would
    // show a picture where none belongs.
    for (uint8_t cursor : {uint8_t(5), uint8_t(0x84)}) {  // an empty slot; bit 7 means none
        SCOPED_TRACE(int(cursor));
        write_byte_variable(*core, kMenuCursorVariable, cursor);
        ASSERT_EQ(call(0x80C55E8), kDone);
        EXPECT_EQ(script(12), kShowsNothing);
        EXPECT_EQ(priority(12), 3);
    }

    // The tile block is still good, so the failure comes from the palette alone.
    rom.put32(kRecipeRecords + kRecipeRecordSize * kRecipe + 16, 0x8320000);  // not LZ77
    write_byte_variable(*core, kMenuCursorVariable, 4);
    EXPECT_EQ(call(0x80C55E8), kFailed);
}

TEST_F(MenuScreens, MadeItemsByHeldKeysNeedFlag2) {
    struct Case {
        bool flag2;
        uint16_t keys;
        uint8_t slot0, slot19, slot20;
    };
    // With flag 2 set, slot i gets i + 1 for L, i + 31 for R and i + 61 for Up, while values past
    // 80 become 0, as in slot 20 for Up. Down alone empties the slots, but L is looked at first,
    // so L with Down still fills them.
    const Case cases[] = {
        {false, kKeyL, 50, 50, 50},          {true, 0, 50, 50, 50},
        {true, kKeyL | kKeyDown, 1, 20, 21}, {true, kKeyR, 31, 50, 51},
        {true, kKeyUp, 61, 80, 0},           {true, kKeyDown, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flag2 << " " << c.keys);
        reset();
        // The slots start at 50 so that both an untouched slot and a cleared one can be
        // recognised.
        for (uint32_t i = 0; i < 32; ++i) core->write8(kMadeItems + i, 50);
        write_flag(*core, 2, c.flag2);
        hold(c.keys);
        ASSERT_EQ(call(0x80C56B8), kDone);
        EXPECT_EQ(core->read8(kMadeItems), c.slot0);
        EXPECT_EQ(core->read8(kMadeItems + 19), c.slot19);
        EXPECT_EQ(core->read8(kMadeItems + 20), c.slot20);
        EXPECT_EQ(core->read8(kMadeItems + 30), 50) << "slots 30 and 31 are left alone";
    }
}

TEST_F(MenuScreens, Actor26PlacementByValue) {
    // The table has four bytes for each value, x then height, both signed halfwords. Value 3 is at
    // +12, and its height is stored as 0xFFF8.
    rom.put16(0x86E7098 + 4 * 3, 40).put16(0x86E709A + 4 * 3, uint16_t(-8));
    rom.put16(0x86E7098 + 4 * 7, 100).put16(0x86E709A + 4 * 7, 20);
    rom.put16(0x86E7098 + 4 * 2, 60).put16(0x86E709A + 4 * 2, 5);
    struct Case {
        uint8_t value;
        uint32_t script;
        int32_t x, height;
        bool carried;
    };
    // Value 1 only sets a script, so its zeros are fillers that the check below skips. Value 7
    // also starts actor 27 as a child of actor 26.
    const Case cases[] = {{1, 0x88F7039, 0, 0, false},
                          {2, 0x88F701B, 60, 5, false},
                          {3, 0x88F701B, 40, -8, false},
                          {7, 0x88F703A, 100, 20, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.value));
        reset();
        write_byte_variable(*core, 229, c.value);
        ASSERT_EQ(call(0x80C1B84), kDone);
        // The variable works as a request and is cleared once it has been served.
        EXPECT_EQ(byte_variable(229), 0);
        EXPECT_EQ(script(26), c.script);
        EXPECT_EQ(priority(26), 1);
        if (c.value >= 2) {
            EXPECT_EQ(mode(26), 116);
            EXPECT_EQ(x(26), c.x);
            EXPECT_EQ(height(26), c.height);
        }
        EXPECT_EQ(active(27), c.carried ? 1 : 0);
        if (c.carried) {
            EXPECT_EQ(script(27), 0x88F70A5u);
            EXPECT_EQ(mode(27), 0xB0);
            EXPECT_EQ(core->read8(actor(27) + actor::kParent), 26);
            EXPECT_EQ(priority(27), 1);
        }
    }
}

TEST_F(MenuScreens, FullInventoryAndTheBackgroundOffset) {
    // Ids run from 1 to 30. The bytes on both sides are set to 255 to catch a loop that starts or
    // ends one too far.
    test::GuestWriter(*core).put8(kInventoryCounts, 255).put8(kInventoryCounts + 31, 255);
    ASSERT_EQ(call(0x80232D0), kDone);
    for (uint32_t id = 1; id <= 30; ++id) EXPECT_EQ(core->read8(kInventoryCounts + id), 10) << id;
    EXPECT_EQ(core->read8(kInventoryCounts), 255);
    EXPECT_EQ(core->read8(kInventoryCounts + 31), 255);
    EXPECT_EQ(read_halfword_variable(*core, kMoneyVariable), 256);
    ASSERT_EQ(call(0x80232C0), kDone);
    // I/O offset 0x1A is the vertical scroll of background 2.
    EXPECT_EQ(core->io16(0x1A), 8);
}

TEST_F(MenuScreens, ReachedThroughBothChains) {
    // The other tests call this group's own entry points; here the general dispatchers must find
    // the same routines from odd addresses.
    int32_t bytes = 99;
    write_byte_variable(*core, 229, 1);
    EXPECT_EQ(dispatch_script_routine(*core, 0x80C1B85, kArgs, bytes), kDone);
    EXPECT_EQ(bytes, 0);
    EXPECT_EQ(script(26), 0x88F7039u);
    EXPECT_TRUE(dispatch_text_routine(*core, 0x8024989));
    EXPECT_EQ(script(19), 0x88D1272u);
}

}  // namespace
}  // namespace pn
