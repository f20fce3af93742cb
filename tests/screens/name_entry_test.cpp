// The name-entry screen's routines, called by guest address as the scripts
// call them, over a synthetic character grid, glyph widths and defaults.
#include "screens/name_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dispatch.h"
#include "engine/game_variables.h"
#include "screens/screen_dispatch.h"
#include "services/heap.h"
#include "services/keypad.h"
#include "services/text_printer.h"
#include "support/guest_builder.h"

namespace pn {
namespace {

// Guest addresses of the routines under test, in their even form.
constexpr uint32_t kBeginPlayer = 0x80C0400, kBeginSecond = 0x80C0468, kReadKeys = 0x80C04D0;
constexpr uint32_t kMoveGrid = 0x80C0560, kChoose = 0x80C0714, kCursorToFinish = 0x80C0808;
constexpr uint32_t kPageUp = 0x80C0828, kPageDown = 0x80C0850, kPageFromCall = 0x80C0880;
constexpr uint32_t kTextRight = 0x80C08A4, kTextLeft = 0x80C08D8, kDelete = 0x80C0914, kFinish = 0x80C0954;
constexpr uint32_t kUpdateGrid = 0x80C09F0, kPlaceText = 0x80C0BA8, kResetBoth = 0x80C0C5C;
constexpr uint32_t kResetFromCall = 0x80C0C90, kCloseNames = 0x80C0CF0, kRender = 0x80C0D6C;
constexpr uint32_t kActors = 0x2014000;

constexpr uint8_t kEmpty = 255;

// Page 0: characters 0x20 + cell in rows 0-5, the buttons on row 6. Page 1:
// empty but for column 3 of rows 0 and 4. Page 2: empty.
test::RomBuilder name_rom() {
    test::RomBuilder rom;
    // A page is 7 rows of 11 cells, 77 in all, and the three pages follow one another. A cell's
    // index is row * 11 + column, so cell 47 is row 4, column 3.
    for (uint32_t c = 0; c < 77; ++c) {
        // Cells 0 to 65 hold characters, 66 to 72 the button codes 240 to 246, and 73 to 76 stay
        // empty.
        uint8_t code = c < 66 ? uint8_t(0x20 + c) : kEmpty;
        if (c >= 66 && c <= 72) code = uint8_t(240 + (c - 66));  // finish, pages, right, left, 246
        rom.put8(kCharacterGrid + c, code);
        rom.put8(kCharacterGrid + 77 + c, c == 3 || c == 47 ? uint8_t(0x40) : kEmpty);
        rom.put8(kCharacterGrid + 154 + c, kEmpty);
    }
    // The widths cycle through 4 to 7, so a name's length in pixels depends on which characters it
    // has and not just how many.
    for (uint32_t code = 1; code < 240; ++code) rom.put8(kGlyphWidths + code, uint8_t(4 + code % 4));
    // The pattern starts at a different byte for each code, so a picture built from the wrong
    // characters or in the wrong order will not match.
    for (uint32_t code = 1; code < 240; ++code)
        for (uint32_t i = 0; i < 64; ++i) rom.put8(kGlyphs + 64 * code + i, uint8_t(code * 7 + i));
    // Defaults are nine bytes long. The last one is not zero, so a copy that stopped after the
    // eighth would be noticed.
    rom.put_bytes(kPlayerNameDefault, {0x50, 0x51, 0x52, 0, 0, 0, 0, 0, 0x59});
    rom.put_bytes(kSecondNameDefault, {0x60, 0x61, 0, 0, 0, 0, 0, 0, 0x69});
    rom.put_bytes(kSecondNameDefaultLanguage4, {0x70, 0x71, 0x72, 0x73, 0, 0, 0, 0, 0x79});
    return rom;
}

// Runs the routines over a fresh core with a heap and 40 actors. Several tests call SetUp again
// inside a loop to get clean RAM; the ROM builder is kept, so ROM changes made by a test carry
// over.
class NameEntry : public ::testing::Test {
protected:
    void SetUp() override {
        core = test::make_hardware_core(rom.bytes());
        ASSERT_TRUE(init_heap(*core));
        test::put_actor_table(*core, kActors, 40);
        core->write16(kPublishedKeyMask, 0x3FF);
    }

    // Goes through the general script dispatcher, so the tests also cover finding the routine. No
    // routine here takes inline bytes, and a count of 0 is expected even when the call fails.
    DispatchResult call(uint32_t routine, uint32_t arguments = 0) {
        int32_t bytes = 99;
        DispatchResult answer = dispatch_script_routine(*core, routine, arguments, bytes);
        EXPECT_EQ(bytes, 0) << std::hex << routine;
        return answer;
    }

    void put_name(uint32_t name, const std::vector<uint8_t>& cells) {
        // All nine bytes are written; those beyond the given cells become 0, the end code.
        for (uint32_t i = 0; i < 9; ++i) core->write8(name + i, i < cells.size() ? cells[i] : 0);
    }
    // Seven cells can be typed into. Tests ask for eight or nine when they also want the bytes
    // behind them.
    std::vector<uint8_t> name(uint32_t address, uint32_t n = 7) {
        std::vector<uint8_t> cells;
        for (uint32_t i = 0; i < n; ++i) cells.push_back(core->read8(address + i));
        return cells;
    }
    void set(uint32_t variable, uint8_t value) { write_byte_variable(*core, variable, value); }
    uint8_t get(uint32_t variable) { return read_byte_variable(*core, variable); }
    uint32_t actor(uint32_t i) { return test::actor_at(*core, i); }

    test::RomBuilder rom = name_rom();
    std::unique_ptr<MachineCore> core;
};

TEST_F(NameEntry, BeginningPlacesTheTextPositionAfterTheLastCharacter) {
    struct Case {
        uint32_t routine, name;
        uint8_t selector;
        std::vector<uint8_t> cells;
        uint8_t position;
    };
    // The position is one past the last code above 1 among cells 0 to 6. For {1, 0, 0x30} that is
    // cell 2, so the position is 3; a name filled to cell 6 gives 7.
    const Case cases[] = {
        {kBeginPlayer, kPlayerName, 1, {0x20, 0x21, 1, 1, 0}, 2},
        {kBeginPlayer, kPlayerName, 1, {0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27}, 7},
        {kBeginSecond, kSecondName, 2, {1, 0, 0x30}, 3},  // a cell past an end still counts
        {kBeginSecond, kSecondName, 2, {1, 1, 1, 1, 1, 1, 1}, 5},  // nothing above 1: unchanged
        {kBeginPlayer, kPlayerName, 1, {2, 1, 1}, 1},                   // 2 is the lowest code that counts
        {kBeginPlayer, kPlayerName, 1, {0x20, 1, 1, 1, 1, 1, 1, 0x27}, 1},  // cell 7 is not scanned
    };
    for (const Case& c : cases) {
        SetUp();
        put_name(c.name, c.cells);
        set(kNameSelectorVariable, 0);
        set(kGridCursorVariable, 30);
        set(kTextPositionVariable, 5);
        set(kGridPageVariable, 2);
        // Selector, cursor, position and page all hold other values beforehand. Only the position
        // may keep its 5, and only when no cell counts.
        ASSERT_EQ(call(c.routine), kDone);
        EXPECT_EQ(get(kNameSelectorVariable), c.selector);
        EXPECT_EQ(get(kGridCursorVariable), 0);
        EXPECT_EQ(get(kTextPositionVariable), c.position);
        EXPECT_EQ(get(kGridPageVariable), 0);
    }
}

TEST_F(NameEntry, KeyRoutineReportsTheFirstKeyAndTheDpadFirst) {
    struct Case {
        uint16_t pressed, repeat, result;
    };
    // The D-pad comes from the repeat mask and gives 1 ahead of anything pressed. Then A, B, L, R,
    // Start and Select give 2 to 7, and the lowest number wins: Start with R gives 5.
    const Case cases[] = {
        {0, 0, 0},           {1u << 0, 0, 2},       {1u << 1, 0, 3},       {1u << 9, 0, 4},
        {1u << 8, 0, 5},     {1u << 3, 0, 6},       {1u << 2, 0, 7},       {(1u << 2) | (1u << 1), 0, 3},
        {1u << 0, 1u << 6, 1}, {0, 1u << 4, 1},     {1u << 3, 1u << 0, 6},  // repeat A is not the D-pad
        {(1u << 0) | (1u << 1), 0, 2}, {(1u << 8) | (1u << 9), 0, 4}, {(1u << 3) | (1u << 8), 0, 5},
    };
    for (const Case& c : cases) {
        core->write16(kKeysPressed, c.pressed);
        core->write16(kKeysRepeat, c.repeat);
        ASSERT_EQ(call(kReadKeys), kDone);
        EXPECT_EQ(read_result_word(*core), c.result) << c.pressed << " " << c.repeat;
        // The whole repeat mask is stored, even when a button decides the result or the repeated
        // key is A.
        EXPECT_EQ(read_halfword_variable(*core, 0), c.repeat);  // what the cursor move reads
    }
}

TEST_F(NameEntry, PagesWrapAndReportThemselves) {
    struct Case {
        uint32_t routine, arguments;
        uint8_t before, after;
    };
    // Up counts 0, 1, 2 and back to 0, and down the other way. The third routine takes the page
    // from the low digits of the argument address itself, not from a byte stored there: 0x08123402
    // gives page 2.
    const Case cases[] = {
        {kPageUp, 0, 0, 1},         {kPageUp, 0, 2, 0},          {kPageDown, 0, 0, 2},
        {kPageDown, 0, 1, 0},       {kPageFromCall, 0x08123401, 0, 1}, {kPageFromCall, 0x08123402, 0, 2},
    };
    for (const Case& c : cases) {
        set(kGridPageVariable, c.before);
        ASSERT_EQ(call(c.routine, c.arguments), kDone);
        EXPECT_EQ(get(kGridPageVariable), c.after);
        // The result is the page plus 2, so it runs from 2 to 4.
        EXPECT_EQ(read_result_word(*core), c.after + 2);
    }
}

TEST_F(NameEntry, DefaultResetBySelector) {
    struct Case {
        uint32_t arguments;
        uint8_t language;
        bool player, second;
        uint32_t second_default;
    };
    // The selector is again taken from the address: ending in 0 it resets both names, in 1 the
    // player's only. The address ending in 5 acts like the one ending in 2, so the value is not
    // cut down to two bits, which would make it 1.
    const Case cases[] = {
        {0x08000000, 0, true, true, kSecondNameDefault},
        {0x08000001, 0, true, false, kSecondNameDefault},
        {0x08000002, 0, false, true, kSecondNameDefault},
        {0x08000005, 4, false, true, kSecondNameDefaultLanguage4},
    };
    for (const Case& c : cases) {
        SetUp();
        // Filled with 9 so that a name which should be left alone can be told from one that was
        // reset.
        put_name(kPlayerName, {9, 9, 9, 9, 9, 9, 9, 9, 9});
        put_name(kSecondName, {9, 9, 9, 9, 9, 9, 9, 9, 9});
        core->write8(0x200460B, c.language);
        ASSERT_EQ(call(kResetFromCall, c.arguments), kDone);
        for (uint32_t i = 0; i < 9; ++i) {
            // The low 24 bits of a ROM address are its offset in the builder's bytes.
            EXPECT_EQ(core->read8(kPlayerName + i), c.player ? rom.bytes()[(kPlayerNameDefault & 0xFFFFFF) + i] : 9);
            EXPECT_EQ(core->read8(kSecondName + i), c.second ? rom.bytes()[(c.second_default & 0xFFFFFF) + i] : 9);
        }
    }
}

TEST_F(NameEntry, ClosingTurnsTrailingBlanksIntoEnds) {
    // The scan covers cells 0 to 6 from the back and stops at the first character, so the blank in
    // cell 1 stays. Byte 7 is outside it and keeps its 1.
    put_name(kPlayerName, {0x20, 1, 0x21, 1, 1, 1, 1, 1});
    put_name(kSecondName, {1, 1, 1, 1, 1, 1, 1, 1});
    ASSERT_EQ(call(kCloseNames), kDone);
    EXPECT_EQ(name(kPlayerName, 8), (std::vector<uint8_t>{0x20, 1, 0x21, 0, 0, 0, 0, 1}));
    // With no character to stop at, all seven cells become ends.
    EXPECT_EQ(name(kSecondName, 8), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(get(kNameSelectorVariable), 1);
}

TEST_F(NameEntry, TextCursorFollowsTheWidthsOfTheCellsBeforeIt) {
    struct Case {
        std::vector<uint8_t> cells;
        uint8_t position;
        uint32_t x;
    };
    // Widths: 4 + code % 4.
    const Case cases[] = {
        {{0x20, 0x21}, 0, 4},
        {{0x20, 0x21}, 2, 4 + 5 + 6},
        {{0x20, 0, 0x21}, 3, 4 + 5 + 6},  // an end adds nothing
        {{0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x23}, 7, 4 + 6 * 5},  // cell 6 never counts
    };
    for (const Case& c : cases) {
        set(kNameSelectorVariable, 1);
        put_name(kPlayerName, c.cells);
        set(kTextPositionVariable, c.position);
        ASSERT_EQ(call(kPlaceText), kDone);
        // The actor's fields are 16.16 fixed point. The x changes with the text, while the last
        // one is fixed at 0x38, 56 pixels.
        EXPECT_EQ(core->read32(actor(30) + 24), c.x << 16);
        EXPECT_EQ(core->read32(actor(30) + 28), 0u);
        EXPECT_EQ(core->read32(actor(30) + 32), 0x380000u);
    }
    // This byte is the number of actors. The routine uses actor 30, so 31 is the smallest count
    // that works and 30 must fail.
    core->write8(0x3002DC0, 31);
    EXPECT_EQ(call(kPlaceText), kDone);
    core->write8(0x3002DC0, 30);
    EXPECT_EQ(call(kPlaceText), kFailed);
}

TEST_F(NameEntry, GridMovesThatNeedNoActors) {
    // No direction held: success, nothing moves.
    set(kGridCursorVariable, 12);
    // Halfword variable 0 is the key mask that the key routine leaves for the grid move.
    write_halfword_variable(*core, 0, 0);
    ASSERT_EQ(call(kMoveGrid), kDone);
    EXPECT_EQ(get(kMoveFlagVariable), 1);
    EXPECT_EQ(get(kGridCursorVariable), 12);

    // Right or Left above cell 66 is refused; cell 66 itself still moves.
    struct Refusal {
        uint8_t cursor;
        uint16_t key;
        uint8_t flag, after;
    };
    // Refusing is not failing: the call still succeeds, and the move flag of 0 tells the script
    // that nothing happened.
    for (const Refusal& c : {Refusal{70, 1u << 4, 0, 70}, Refusal{70, 1u << 5, 0, 70}, Refusal{67, 1u << 4, 0, 67},
                             Refusal{67, 1u << 5, 0, 67}, Refusal{66, 1u << 4, 1, 67}, Refusal{76, 1u << 4, 0, 76}}) {
        set(kGridCursorVariable, c.cursor);
        write_halfword_variable(*core, 0, c.key);
        ASSERT_EQ(call(kMoveGrid), kDone) << int(c.cursor);
        EXPECT_EQ(get(kMoveFlagVariable), c.flag) << int(c.cursor);
        EXPECT_EQ(get(kGridCursorVariable), c.after) << int(c.cursor);
    }

    // An empty page, or a cursor or page out of range, fails the move.
    struct Case {
        uint8_t cursor, page;
    };
    // Page 2 has no filled cell for the search to stop on. Cell 77 and page 3 are each one past
    // the last valid value.
    for (const Case& c : {Case{0, 2}, Case{77, 0}, Case{5, 3}}) {
        set(kGridCursorVariable, c.cursor);
        set(kGridPageVariable, c.page);
        write_halfword_variable(*core, 0, 1u << 7);
        EXPECT_EQ(call(kMoveGrid), kFailed) << int(c.cursor) << " " << int(c.page);
    }
}

TEST_F(NameEntry, ChoosingButtonsAndBadPositions) {
    set(kNameSelectorVariable, 1);
    struct Case {
        uint8_t cursor, page_after;
    };
    // Cells 67 to 69 hold the codes 241 to 243, which go straight to pages 0 to 2.
    for (const Case& c : {Case{67, 0}, Case{68, 1}, Case{69, 2}}) {
        set(kGridPageVariable, 0);
        set(kGridCursorVariable, c.cursor);
        ASSERT_EQ(call(kChoose), kDone);
        EXPECT_EQ(get(kGridPageVariable), c.page_after);
        EXPECT_EQ(read_result_word(*core), c.page_after + 2);
    }
    // The text cursor buttons, 244 and 245.
    core->write32(0x3003070, 0x2018000);
    // Eight effect channels are set up because moving the text cursor starts an effect on channel
    // 5 or 6.
    core->write8(0x3002E10, 8);
    set(kGridPageVariable, 0);
    set(kTextPositionVariable, 3);
    set(kGridCursorVariable, 70);
    ASSERT_EQ(call(kChoose), kDone);
    EXPECT_EQ(get(kTextPositionVariable), 4);
    set(kGridCursorVariable, 71);
    // Two presses of the left button take the position from 4 to 2.
    ASSERT_EQ(call(kChoose), kDone);
    ASSERT_EQ(call(kChoose), kDone);
    EXPECT_EQ(get(kTextPositionVariable), 2);

    set(kGridCursorVariable, 72);  // 246 does nothing
    // A leftover 9 shows that the routine clears the result even for a button that does nothing.
    write_result_word(*core, 9);
    ASSERT_EQ(call(kChoose), kDone);
    EXPECT_EQ(read_result_word(*core), 0);

    set(kGridCursorVariable, 77);
    EXPECT_EQ(call(kChoose), kFailed);
    set(kGridCursorVariable, 5);
    set(kTextPositionVariable, 8);
    put_name(kPlayerName, {0x20});
    // Position 7, just behind a full name, is the highest allowed. At 8, typing and deleting must
    // both fail before they write a cell.
    EXPECT_EQ(call(kChoose), kFailed);
    EXPECT_EQ(call(kDelete), kFailed);
    EXPECT_EQ(name(kPlayerName, 1)[0], 0x20);
}

TEST_F(NameEntry, RenderingAnEmptyNameFillsItsPictureArea) {
    struct Case {
        uint8_t selector;
        uint32_t picture, other;
    };
    // Selector 0 draws the player's name just as 1 does, and 2 draws the second name.
    for (const Case& c : {Case{0, kPlayerNamePicture, kSecondNamePicture}, Case{1, kPlayerNamePicture, kSecondNamePicture},
                          Case{2, kSecondNamePicture, kPlayerNamePicture}}) {
        SetUp();
        put_name(kPlayerName, {});
        put_name(kSecondName, {});
        set(kNameSelectorVariable, c.selector);
        ASSERT_EQ(call(kRender), kDone);
        // With no glyph drawn, the 448 bytes of the picture show only the fill 0xCC. The other
        // picture is still zero from the fresh core, so any stray write to it is seen.
        for (uint32_t i = 0; i < 448; ++i) ASSERT_EQ(core->read8(c.picture + i), 0xCC) << i;
        for (uint32_t i = 0; i < 448; ++i) ASSERT_EQ(core->read8(c.other + i), 0) << i;
    }
}

TEST_F(NameEntry, RenderingWithTheHeapFullFailsAndLeavesThePicture) {
    // Takes the largest block the heap can give, leaving no room for the work block that drawing
    // needs.
    ASSERT_NE(heap_alloc(*core, kHeapMaxRequest, false), 0u);
    put_name(kPlayerName, {});
    set(kNameSelectorVariable, 1);
    for (uint32_t i = 0; i < 448; ++i) core->write8(kPlayerNamePicture + i, 0x55);
    EXPECT_EQ(call(kRender), kFailed);
    // The old picture must be whole, so the routine may not touch it before it has its work block.
    for (uint32_t i = 0; i < 448; ++i) ASSERT_EQ(core->read8(kPlayerNamePicture + i), 0x55) << i;
}

// Adds a second way to build a name's picture, from draw_glyph and the known widths. It checks
// placement, order and copying, not the glyph drawing itself, which both sides share.
class NameEntryWithGlyphs : public NameEntry {
protected:
    void SetUp() override {
        NameEntry::SetUp();
    }

    // The picture a name should give: its glyphs drawn one after another.
    std::vector<uint8_t> expected_picture(const std::vector<uint8_t>& cells) {
        // The work block is larger than the 448 bytes compared, as it is drawn into at its full
        // size and only the start is kept.
        const uint32_t block = heap_alloc(*core, 640, false);
        for (uint32_t i = 0; i < 640; i += 4) core->write32(block + i, 0xCCCCCCCC);
        uint32_t x = 0;
        for (uint8_t code : cells) {
            // The end code stops the drawing, but a blank, code 1, is drawn and moves x on like
            // any other character.
            if (code == 0) break;
            EXPECT_TRUE(draw_glyph(*core, kGlyphs + 64u * code, block, 7, x, 3));
            // The same advance as the text cursor's: the width and one pixel between characters.
            x += 4 + code % 4 + 1;
        }
        std::vector<uint8_t> bytes;
        for (uint32_t i = 0; i < 448; ++i) bytes.push_back(core->read8(block + i));
        // Given back so that building the expected picture leaves the heap free for later calls.
        heap_free(*core, block);
        return bytes;
    }
    std::vector<uint8_t> picture(uint32_t area) {
        std::vector<uint8_t> bytes;
        for (uint32_t i = 0; i < 448; ++i) bytes.push_back(core->read8(area + i));
        return bytes;
    }
};

TEST_F(NameEntryWithGlyphs, TypingFillsTheNameAndAFullNameKeepsReplacingTheLastCell) {
    put_name(kPlayerName, {});
    set(kNameSelectorVariable, 1);
    set(kTextPositionVariable, 0);
    // Cells 0 to 7 type 0x20 to 0x27. The seventh character moves the position to 7, where it
    // stays, so the eighth overwrites cell 6 and 0x26 is lost.
    for (uint8_t cell = 0; cell < 8; ++cell) {
        set(kGridCursorVariable, cell);
        ASSERT_EQ(call(kChoose), kDone);
        EXPECT_EQ(get(kTextPositionVariable), std::min<uint8_t>(cell + 1, 7));
    }
    EXPECT_EQ(name(kPlayerName), (std::vector<uint8_t>{0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x27}));
    EXPECT_EQ(picture(kPlayerNamePicture), expected_picture(name(kPlayerName)));

    // Delete from a full name blanks cell 6 and steps back to 5.
    ASSERT_EQ(call(kDelete), kDone);
    EXPECT_EQ(name(kPlayerName)[6], 1);
    // From 7 the position goes to 5, not 6, because 7 and 6 both stand for the last cell.
    EXPECT_EQ(get(kTextPositionVariable), 5);
    set(kTextPositionVariable, 0);
    ASSERT_EQ(call(kDelete), kDone);
    // At position 0 the first cell is blanked and the position has nowhere lower to go.
    EXPECT_EQ(name(kPlayerName)[0], 1);
    EXPECT_EQ(get(kTextPositionVariable), 0);
}

TEST_F(NameEntryWithGlyphs, FinishingDropsLeadingBlanksOrRestoresTheDefault) {
    set(kNameSelectorVariable, 2);
    // The name moves left by its two leading blanks, and the cells freed at the end become blanks,
    // not ends. Closing the names afterwards is what turns those into ends.
    put_name(kSecondName, {1, 1, 0x30, 0x31, 1, 1, 1});
    ASSERT_EQ(call(kFinish), kDone);
    EXPECT_EQ(name(kSecondName), (std::vector<uint8_t>{0x30, 0x31, 1, 1, 1, 1, 1}));
    EXPECT_EQ(read_result_word(*core), 1);
    EXPECT_EQ(picture(kSecondNamePicture), expected_picture(name(kSecondName)));
    ASSERT_EQ(call(kCloseNames), kDone);
    EXPECT_EQ(name(kSecondName), (std::vector<uint8_t>{0x30, 0x31, 0, 0, 0, 0, 0}));

    // One leading blank before six characters: the last cell becomes a blank.
    set(kNameSelectorVariable, 1);
    put_name(kPlayerName, {1, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35});
    ASSERT_EQ(call(kFinish), kDone);
    // Only the seven cells take part in the shift; bytes 7 and 8 keep their zeros.
    EXPECT_EQ(name(kPlayerName, 9), (std::vector<uint8_t>{0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 1, 0, 0}));

    set(kNameSelectorVariable, 2);
    core->write8(0x200460B, 4);
    // A name of blanks alone has nothing to move, so the default is copied in, and language 4 has
    // one of its own for the second name.
    put_name(kSecondName, {1, 1, 1, 1, 1, 1, 1});
    // Cleared because the earlier finish left a 1 here, so the 1 expected below must be new.
    write_result_word(*core, 0);
    ASSERT_EQ(call(kFinish), kDone);
    EXPECT_EQ(name(kSecondName, 9), (std::vector<uint8_t>{0x70, 0x71, 0x72, 0x73, 0, 0, 0, 0, 0x79}));
    EXPECT_EQ(read_result_word(*core), 1);
}

TEST_F(NameEntryWithGlyphs, ResettingBothNamesDrawsBothPictures) {
    set(kNameSelectorVariable, 2);
    ASSERT_EQ(call(kResetBoth), kDone);
    // The selector ends at 0 although it was 2, and both pictures are drawn whichever name was
    // selected.
    EXPECT_EQ(get(kNameSelectorVariable), 0);
    EXPECT_EQ(name(kPlayerName, 9), (std::vector<uint8_t>{0x50, 0x51, 0x52, 0, 0, 0, 0, 0, 0x59}));
    EXPECT_EQ(picture(kPlayerNamePicture), expected_picture({0x50, 0x51, 0x52}));
    EXPECT_EQ(picture(kSecondNamePicture), expected_picture({0x60, 0x61}));
}

class NameEntryWithActors : public NameEntry {
protected:
    void SetUp() override {
        NameEntry::SetUp();
    }
};

TEST_F(NameEntryWithActors, GridCursorShowsOnCharactersAndHighlightsButtons) {
    set(kGridCursorVariable, 16);  // row 1, column 5
    ASSERT_EQ(call(kUpdateGrid), kDone);
    EXPECT_EQ(core->read32(actor(29) + 4), 0x88F6C00u);
    // Columns are 11 pixels apart from x 68, and column 5 lies behind a gap of 11 more: 68 + 55 +
    // 11 = 134. Rows are 16 pixels apart from 32, so row 1 is at 48. The added 0x8000 is half a
    // pixel.
    EXPECT_EQ(core->read32(actor(29) + 24), ((79u + 55) << 16) + 0x8000);
    EXPECT_EQ(core->read32(actor(29) + 32), ((16u * 3) << 16) + 0x8000);
    EXPECT_EQ(core->read32(actor(28) + 4), 0x88F6A5Eu);
    // Mask 12 picks the two priority bits: 8 is priority 2, for a button at rest, and 0 is
    // priority 0, for the highlighted one.
    EXPECT_EQ(core->read8(actor(28) + 97) & 12, 8);

    set(kGridCursorVariable, 2);  // row 0, column 2
    ASSERT_EQ(call(kUpdateGrid), kDone);
    EXPECT_EQ(core->read32(actor(29) + 24), ((68u + 22) << 16) + 0x8000);
    EXPECT_EQ(core->read32(actor(29) + 32), ((16u * 2) << 16) + 0x8000);

    set(kGridCursorVariable, 59);  // row 5, column 4: the last before the gap
    ASSERT_EQ(call(kUpdateGrid), kDone);
    EXPECT_EQ(core->read32(actor(29) + 24), ((68u + 44) << 16) + 0x8000);
    EXPECT_EQ(core->read32(actor(29) + 32), ((16u * 7) << 16) + 0x8000);

    set(kGridCursorVariable, 69);  // the page-2 button
    ASSERT_EQ(call(kUpdateGrid), kDone);
    EXPECT_EQ(core->read32(actor(29) + 4), 0x889F620u);
    // A highlighted button runs the script 9 bytes after its normal one, and the grid cursor's own
    // actor changes to a script that hides it.
    EXPECT_EQ(core->read32(actor(33) + 4), 0x88F6B2Cu + 9);
    EXPECT_EQ(core->read8(actor(33) + 97) & 12, 0);

    ASSERT_EQ(call(kCursorToFinish), kDone);
    // The routine goes to cell 76, the last one. In this grid that cell is empty, so the cursor is
    // hidden there too.
    EXPECT_EQ(get(kGridCursorVariable), 76);
    EXPECT_EQ(core->read32(actor(29) + 4), 0x889F620u);

    set(kGridPageVariable, 2);
    EXPECT_EQ(call(kUpdateGrid), kDone);
    set(kGridPageVariable, 3);
    EXPECT_EQ(call(kUpdateGrid), kFailed);
    set(kGridPageVariable, 0);
    // The highest actor used is button 35, so 36 actors are enough and 35 are not.
    core->write8(0x3002DC0, 36);
    EXPECT_EQ(call(kUpdateGrid), kDone);
    core->write8(0x3002DC0, 35);
    EXPECT_EQ(call(kUpdateGrid), kFailed);
}

TEST_F(NameEntryWithActors, GridCursorHidesOnButtonCodesAndHighlightsOnly240To245) {
    struct Case {
        uint8_t code;
        bool hidden;
        uint32_t highlighted;  // button actor, 0 for none
    };
    // Codes 240 to 252 and 255 hide the cursor, as tried at their edges, while 239, 253 and 254
    // show it. Of the hiding codes only 240 to 245 have a button: 240 is actor 28, and 241 to 245
    // are actors 31 to 35.
    const Case cases[] = {
        {239, false, 0}, {240, true, 28}, {241, true, 31}, {245, true, 35}, {246, true, 0},
        {252, true, 0},  {253, false, 0}, {254, false, 0}, {255, true, 0},
    };
    const std::pair<uint32_t, uint32_t> buttons[] = {{28, 0x88F6A5E}, {31, 0x88F6AA4}, {32, 0x88F6AE8},
                                                     {33, 0x88F6B2C}, {34, 0x88F6B70}, {35, 0x88F6BB4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code));
        // Page 2 is otherwise empty, so this one cell decides what the cursor does.
        rom.put8(kCharacterGrid + 154 + 13, c.code);  // page 2, row 1, column 2
        SetUp();
        set(kGridPageVariable, 2);
        set(kGridCursorVariable, 13);
        ASSERT_EQ(call(kUpdateGrid), kDone);
        EXPECT_EQ(core->read32(actor(29) + 4), c.hidden ? 0x889F620u : 0x88F6C00u);
        if (!c.hidden) { EXPECT_EQ(core->read32(actor(29) + 32), ((16u * 3) << 16) + 0x8000); }
        // Each button is checked in each case, so one wrongly lit beside the right one is caught.
        for (const auto& [button, normal] : buttons) {
            const bool lit = button == c.highlighted;
            EXPECT_EQ(core->read32(actor(button) + 4), lit ? normal + 9 : normal) << button;
            EXPECT_EQ(core->read8(actor(button) + 97) & 12, lit ? 0 : 8) << button;
        }
    }
}

TEST_F(NameEntryWithActors, GridCursorWrapsAndSkipsEmptyCells) {
    struct Case {
        uint8_t page, cursor;
        uint16_t key;
        uint8_t after;
    };
    // Left and right wrap inside the row, up and down inside the column, and empty cells are
    // passed over. On page 1, Up from cell 3 tries 69 and 58, both empty, and stops on 47. Up and
    // Down also work on the button row, where Left and Right are refused.
    const Case cases[] = {
        {0, 10, 1u << 4, 0},  {0, 11, 1u << 5, 21}, {0, 3, 1u << 6, 69},  {0, 69, 1u << 7, 3},
        {1, 3, 1u << 6, 47},  {1, 47, 1u << 7, 3},  {1, 3, 1u << 4, 3},  // round the row back to itself
        {0, 65, 1u << 7, 10},  // down past the empty end of the bottom row, round to the top
        {0, 12, 1u << 4, 13}, {0, 12, 1u << 5, 11}, {0, 12, 1u << 6, 1},  {0, 12, 1u << 7, 23},
        {0, 76, 1u << 6, 65},  // the last cell is a cell
    };
    for (const Case& c : cases) {
        set(kGridPageVariable, c.page);
        set(kGridCursorVariable, c.cursor);
        write_halfword_variable(*core, 0, c.key);
        ASSERT_EQ(call(kMoveGrid), kDone);
        EXPECT_EQ(get(kGridCursorVariable), c.after) << int(c.page) << " " << int(c.cursor);
        EXPECT_EQ(get(kMoveFlagVariable), 1);
    }
}

TEST_F(NameEntry, TextCursorMovesAndStartsItsEffect) {
    core->write32(0x3003070, 0x2018000);
    core->write8(0x3002E10, 8);
    set(kNameSelectorVariable, 1);
    struct Case {
        uint32_t routine;
        uint8_t before, after;
        uint32_t channel, script;
    };
    // The effect starts even when the position cannot change, at 7 going right and at 0 going
    // left. Going left from 7 gives 5, as with delete.
    const Case cases[] = {
        {kTextRight, 3, 4, 5, 0x88F6F3C}, {kTextRight, 7, 7, 5, 0x88F6F3C}, {kTextLeft, 7, 5, 6, 0x88F6F4B},
        {kTextLeft, 0, 0, 6, 0x88F6F4B},
    };
    for (const Case& c : cases) {
        set(kTextPositionVariable, c.before);
        // A channel record is 44 bytes with its script at +24. It is cleared first, since two
        // cases in a row use the same channel and script.
        core->write32(0x2018000 + 44 * c.channel + 24, 0);
        ASSERT_EQ(call(c.routine), kDone);
        EXPECT_EQ(get(kTextPositionVariable), c.after);
        EXPECT_EQ(core->read32(0x2018000 + 44 * c.channel + 24), c.script);
    }
}

TEST_F(NameEntry, OddAddressesUnknownAddressesAndBadAccess) {
    put_name(kPlayerName, {0x20, 0x21});
    ASSERT_EQ(call(kBeginPlayer + 1), kDone);
    EXPECT_EQ(get(kTextPositionVariable), 2);
    int32_t bytes = 3;
    // Called directly, not through the dispatcher, to see this group's own refusal. The two
    // addresses lie four bytes past the start of the last routine and four before the first.
    EXPECT_EQ(run_name_entry_script_routine(*core, 0x80C0D70, 0, bytes), kNotMine);
    EXPECT_EQ(run_name_entry_script_routine(*core, 0x80C03FC, 0, bytes), kNotMine);

    // The value is dropped; the read is made at an unmapped address for the bad access it records
    // on the core, after which the routines must fail.
    core->read8(0x1000000);
    for (uint32_t routine : {kBeginPlayer, kReadKeys, 0x80C0804u, kPageUp, kCloseNames})
        EXPECT_EQ(call(routine), kFailed) << std::hex << routine;
}

}  // namespace
}  // namespace pn
