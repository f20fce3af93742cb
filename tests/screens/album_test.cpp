// The album: the entry list, the picture grid, cursor moves and scrolls,
// the text windows and the more-text arrow.
#include "screens/album.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/scene_loading.h"
#include "screens/screen_dispatch.h"
#include "services/display_shadows.h"
#include "services/keypad.h"
#include "menu_fixture.h"

namespace pn {
namespace {

constexpr uint32_t kArgs = 0x2000100;
constexpr uint32_t kEntryList = 0x80C3D10;
constexpr uint32_t kMove = 0x80C4078;
// The bases lie 0x10000 apart and SetUp adds the entry id to them, so one script word tells both
// the kind of picture and the entry: 0x8810017 is entry 23 scrolling down.
constexpr uint32_t kStill = 0x8800000, kDownScript = 0x8810000, kUpScript = 0x8820000;
constexpr uint32_t kFirstFlag = 158;  // entry e is collected by flag 158 + e

// The ROM tables hold values that can be recognised when read back. Entry e sits at album position
// e, so after collect(n) slot k holds entry k and a picture's script names its slot. Actor 0 is
// the cursor, actors 4 and up are the pictures, and actor 31 is the more-text arrow.
class Album : public test::MenuFixture {
protected:
    void SetUp() override {
        // The entry tables sit back to back and are long enough for 45
        // entries; the ids 45-47 used here read into the next table.
        for (uint32_t e = 0; e < 48; ++e) {
            rom.put8(0x86E7554 + e, uint8_t(e));
            rom.put8(0x86E7584 + e, uint8_t(kFirstFlag + e));
            // Each record is 12 bytes: still, down and up script. Entry 45's record starts at
            // 0x86E75B4 + 540 = 0x86E77D0, where the line counts begin, so the next loop
            // overwrites part of it. The script checks therefore stay with entries below 45.
            rom.put32(0x86E75B4 + 12 * e, kStill + e).put32(0x86E75B4 + 12 * e + 4, kDownScript + e);
            rom.put32(0x86E75B4 + 12 * e + 8, kUpScript + e);
        }
        // An entry has five line counts, indexed by the language number. Just the byte for
        // language 0 is filled here; the text offset test adds one for language 2.
        for (uint32_t e = 0; e < 45; ++e) rom.put8(0x86E77D0 + 5 * e, 5);
        // Entry e's texts start at index 4 * e. The 47 halfwords end at 0x86E78B2 + 94 =
        // 0x86E7910, exactly where the text pointers begin.
        for (uint32_t e = 0; e < 47; ++e) rom.put16(0x86E78B2 + 2 * e, uint16_t(4 * e));
        // Texts are reached through two pointers: table entry k leads to a block at 0x8100000 + 32
        // * k, whose first word is the text address 0x8200000 + k.
        for (uint32_t k = 0; k < 200; ++k) rom.put32(0x86E7910 + 4 * k, 0x8100000 + 32 * k).put32(0x8100000 + 32 * k, 0x8200000 + k);
        // The first word of a pair goes to actor 1 on a scroll down, the second on a scroll up.
        for (uint32_t r = 0; r < 5; ++r) rom.put32(0x86E7DC4 + 8 * r, 0x8830000 + r).put32(0x86E7DC8 + 8 * r, 0x8840000 + r);
        test::MenuFixture::SetUp();
    }
    // Starting bytes at 99 exposes a routine that leaves the parameter length unset. The length is
    // compared for failing calls too, so a failed move must still report its one byte.
    DispatchResult call(uint32_t routine, int32_t expected_bytes = 0) {
        int32_t bytes = 99;
        const DispatchResult answer = run_menu_screen_script_routine(*core, routine, kArgs, bytes);
        EXPECT_EQ(bytes, expected_bytes) << std::hex << routine;
        return answer;
    }
    // Flags are set but not cleared, so a test that wants fewer entries has to call reset() first.
    // A failed ASSERT leaves just this helper, and the calling test runs on.
    void collect(uint32_t count) {
        for (uint32_t e = 0; e < count; ++e) write_flag(*core, kFirstFlag + e, true);
        ASSERT_EQ(call(kEntryList), kDone);
    }
    // The direction is the routine's single parameter byte, read from kArgs, hence the expected
    // length of 1.
    DispatchResult move(uint8_t direction) {
        core->write8(kArgs, direction);
        return call(kMove | 1, 1);
    }
    uint8_t cursor() { return byte_variable(kMenuCursorVariable); }
    void set_cursor(uint8_t c) { write_byte_variable(*core, kMenuCursorVariable, c); }
    void cursor_at_y(int32_t pixels) { core->write32(actor(0) + actor::kY, whole_position(pixels)); }
    uint8_t entry(uint32_t slot) { return core->read8(kAlbumEntries + slot); }
};

// Two rows of eight fit on the screen, so the last row stays 0 up to 16 entries and then grows by
// one for each eight begun: 17 entries give 1, 25 give 2. The cases sit on both sides of these
// steps.
TEST_F(Album, EntryListPacksTheCollectedEntriesAndCountsRows) {
    struct Case {
        uint32_t collected;
        uint8_t last_row;
    };
    const Case cases[] = {{0, 0}, {16, 0}, {17, 1}, {24, 1}, {25, 2}, {32, 2}, {33, 3}, {40, 3}, {41, 4}, {48, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.collected);
        reset();
        collect(c.collected);
        EXPECT_EQ(byte_variable(kAlbumLastRowVariable), c.last_row);
        for (uint32_t k = 0; k < 48; ++k) EXPECT_EQ(entry(k), k < c.collected ? k : 255) << k;
    }

    // Album order comes from the position table; gaps close up.
    reset();
    // Reversing the table puts entry 40 at position 7, entry 5 at 42 and entry 3 at 44, so the
    // list must read 40, 5, 3. The table changes after reset(), so the core has to see ROM bytes
    // written later.
    for (uint32_t j = 0; j < 48; ++j) rom.put8(0x86E7554 + j, uint8_t(47 - j));
    for (uint32_t e : {3u, 40u, 5u}) write_flag(*core, kFirstFlag + e, true);
    ASSERT_EQ(call(kEntryList | 1), kDone);
    EXPECT_EQ(entry(0), 40);
    EXPECT_EQ(entry(1), 5);
    EXPECT_EQ(entry(2), 3);
    EXPECT_EQ(entry(3), 255);
}

// Slot k is drawn by actor 4 + k on a grid of 24 pixels that starts at x 20, y 84. Slot 9 is
// column 1 of row 1, which gives 20 + 24 = 44 and 84 + 24 = 108.
TEST_F(Album, TheFirstPicturesFillTheGrid) {
    collect(10);
    ASSERT_EQ(call(0x80C3DD0), kDone);
    EXPECT_EQ(script(4), kStill);
    EXPECT_EQ(script(13), kStill + 9);
    EXPECT_EQ(x(13), 44);
    EXPECT_EQ(y(13), 108);
    EXPECT_EQ(mode(13), 114);
    EXPECT_EQ(active(14), 0);

    reset();
    collect(17);
    ASSERT_EQ(call(0x80C3DD0), kDone);
    EXPECT_EQ(script(19), kStill + 15);
    EXPECT_EQ(active(20), 0) << "only sixteen pictures";
}

TEST_F(Album, TheCursorsRowDecidesBetweenAMoveAndAScroll) {
    struct Case {
        // Positions are 16.16 fixed point, so the cases next to 0x600000 are one 65536th of a
        // pixel away from 96. A comparison of whole pixels would get 0x5FFFFF right but 0x600001
        // wrong.
        uint32_t y_word;
        uint8_t direction;
        bool scrolls;
    };
    // 96 px (0x600000) is on neither side: both directions scroll there.
    const Case cases[] = {
        {0x5FFFFF, kAlbumDown, false}, {0x600000, kAlbumDown, true},
        {0x600000, kAlbumUp, true},    {0x600001, kAlbumUp, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.y_word << " " << int(c.direction));
        reset();
        collect(30);
        // The limit is picked by the last row number, which is 2 for 30 entries. A limit of 40
        // lets the cursor go down from 12.
        core->write8(kAlbumDownLimits + 2, 40);
        set_cursor(12);
        core->write32(actor(0) + actor::kY, c.y_word);
        // 0x1234 is a marker: a plain move gives the cursor a new script, while a scroll leaves
        // the marker in place. Nothing has drawn the grid yet, so an active actor 4 also points to
        // a scroll.
        test::GuestWriter(*core).put32(actor(0) + actor::kScriptBase, 0x1234);
        ASSERT_EQ(move(c.direction), kDone);
        EXPECT_EQ(cursor(), c.direction == kAlbumDown ? 20 : 4);
        EXPECT_EQ(active(4), c.scrolls ? 1 : 0);
        EXPECT_EQ(script(0) == 0x1234u, c.scrolls);
    }
}

TEST_F(Album, CursorMovesWithinTheGrid) {
    struct Case {
        const char* name;
        uint8_t from, direction;
        int32_t cursor_y;
        uint8_t to;
        uint16_t result;
        uint32_t cursor_script;  // 0: actor 0 keeps its script
    };
    // Result 1 means refused, and then cursor and script stay as they were. Left and right stop at
    // the ends of a row of eight, up stops below slot 8, and down needs a cursor under the limit:
    // 40 is refused, 39 goes to 47.
    const Case cases[] = {
        {"left at a row start", 8, kAlbumLeft, 84, 8, 1, 0},
        {"left", 9, kAlbumLeft, 84, 8, 0, 0x88F8D75},
        {"right at a row end", 15, kAlbumRight, 84, 15, 1, 0},
        {"right", 14, kAlbumRight, 84, 15, 0, 0x88F8D89},
        {"up on the top row", 5, kAlbumUp, 84, 5, 1, 0},
        {"up at the end of the top row", 7, kAlbumUp, 108, 7, 1, 0},
        {"up from the start of the second row", 8, kAlbumUp, 108, 0, 0, 0x88F8D4D},
        {"up on the lower row", 12, kAlbumUp, 108, 4, 0, 0x88F8D4D},
        {"down on the upper row", 4, kAlbumDown, 84, 12, 0, 0x88F8D61},
        {"down at the limit", 40, kAlbumDown, 84, 40, 1, 0},
        {"down just below the limit", 39, kAlbumDown, 84, 47, 0, 0x88F8D61},
        {"other direction", 4, 7, 84, 4, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        collect(48);
        core->write8(kAlbumDownLimits + 4, 40);
        set_cursor(c.from);
        cursor_at_y(c.cursor_y);
        test::GuestWriter(*core).put32(actor(0) + actor::kScriptBase, 0x1234);
        ASSERT_EQ(move(c.direction), kDone);
        EXPECT_EQ(cursor(), c.to);
        EXPECT_EQ(result(), c.result);
        EXPECT_EQ(script(0), c.cursor_script ? c.cursor_script : 0x1234u);
        EXPECT_EQ(active(4), 0) << "no scroll";
    }
}

TEST_F(Album, MovesPastTheVisibleRowsScroll) {
    collect(30);
    core->write8(kAlbumDownLimits + 2, 40);
    set_cursor(12);
    cursor_at_y(108);
    ASSERT_EQ(move(kAlbumDown), kDone);
    EXPECT_EQ(cursor(), 20);
    EXPECT_EQ(result(), 0);
    EXPECT_EQ(script(4), kDownScript);  // from slot ((12 - 8) / 8) * 8 = 0
    EXPECT_EQ(script(27), kDownScript + 23);
    EXPECT_EQ(y(27), 132);
    EXPECT_EQ(x(12), 20) << "grid slot 8 starts the second row";
    EXPECT_EQ(y(12), 108);
    EXPECT_EQ(core->read32(kBackgrounds + 80 * 5 + 20), 0x88F98BDu);
    EXPECT_EQ(core->read8(kBackgrounds + 80 * 5 + 56), 0x08);
    EXPECT_EQ(script(1), 0x8830002u);

    // Scrolling up draws three rows from slot 8, starting at y 60, one row above the visible grid.
    // With 30 entries, slots 30 and 31 are empty, so actors 26 and 27 get no new picture and actor
    // 27 still shows the earlier script.
    set_cursor(20);
    cursor_at_y(84);
    ASSERT_EQ(move(kAlbumUp), kDone);
    EXPECT_EQ(cursor(), 12);
    EXPECT_EQ(script(4), kUpScript + 8);  // from slot (20 / 8) * 8 - 8
    EXPECT_EQ(y(4), 60);
    EXPECT_EQ(script(25), kUpScript + 29);
    EXPECT_EQ(script(27), kDownScript + 23) << "slot 31 is empty";
    EXPECT_EQ(core->read32(kBackgrounds + 80 * 5 + 20), 0x88F98C6u);
    EXPECT_EQ(script(1), 0x8840002u);

    // Down from 16 scrolls from slot 8.
    reset();
    collect(40);
    core->write8(kAlbumDownLimits + 3, 40);
    set_cursor(16);
    cursor_at_y(108);
    ASSERT_EQ(move(kAlbumDown), kDone);
    EXPECT_EQ(script(4), kDownScript + 8);

    // The first slot rounds toward zero: down from 3 scrolls from slot 0.
    reset();
    collect(30);
    core->write8(kAlbumDownLimits + 2, 40);
    // The cursor minus a row is 3 - 8 = -5, and C++ division gives -5 / 8 = 0. Rounding down would
    // give slot -8, in front of the list.
    set_cursor(3);
    cursor_at_y(108);
    ASSERT_EQ(move(kAlbumDown), kDone);
    EXPECT_EQ(script(4), kDownScript);

    // Empty slots are passed over.
    reset();
    collect(10);
    core->write8(kAlbumDownLimits, 40);
    // The limit and not the number of entries decides whether the cursor may move, so with ten
    // entries it still goes from 8 to the empty slot 16.
    set_cursor(8);
    cursor_at_y(108);
    ASSERT_EQ(move(kAlbumDown), kDone);
    EXPECT_EQ(script(13), kDownScript + 9);
    EXPECT_EQ(active(14), 0);
    EXPECT_FALSE(flag(256)) << "slot 16 is empty";
    EXPECT_TRUE(flag(255));

    core->write32(0x3002E08, 0);  // no background channels
    set_cursor(8);
    EXPECT_EQ(move(kAlbumDown), kFailed);
}

TEST_F(Album, RowsRedrawnAroundTheCursor) {
    collect(40);
    for (uint32_t a = 4; a <= 27; ++a) test::GuestWriter(*core).put8(actor(a) + actor::kActive, 1);
    struct Case {
        uint8_t cursor;
        int32_t cursor_y;
        uint32_t first;
    };
    // The cursor's row starts at its slot rounded down to a multiple of eight. Above 96 pixels it
    // is the upper visible row; from 96 on it is the lower one and drawing starts eight slots
    // earlier: 33 at y 120 gives 32 - 8 = 24.
    const Case cases[] = {{20, 84, 16}, {20, 108, 8}, {23, 96, 8}, {33, 120, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.cursor) << " " << c.cursor_y);
        set_cursor(c.cursor);
        cursor_at_y(c.cursor_y);
        ASSERT_EQ(call(0x80C4380), kDone);
        EXPECT_EQ(script(4), kStill + c.first);
        EXPECT_EQ(script(19), kStill + c.first + 15);
        EXPECT_EQ(y(19), 108);
        EXPECT_EQ(active(20), 0);
    }
}

TEST_F(Album, TextWindowsAndTheMoreTextArrow) {
    collect(5);
    set_cursor(2);  // entry 2: texts 8 and on
    ASSERT_EQ(call(0x80C3E44), kDone);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(slot_text(i), 0x8200000u + 8 + i) << i;
        EXPECT_EQ(slot_width(i), 14) << i;
        EXPECT_EQ(core->read32(slot(i) + kWinVram), 0x6004020u + 896 * i) << i;
        EXPECT_EQ(core->read32(slot(i) + kWinMap), 0x600CE00u) << i;
    }
    ASSERT_EQ(call(0x80C4054), kDone);
    EXPECT_EQ(call(0x80C4054), kFailed) << "already destroyed";

    // Offset 2 shifts the three lower lines from texts 9-11 to texts 11-13. The windows were
    // destroyed just before, so the width of 0 shows that window 0 is not set up again.
    write_byte_variable(*core, kAlbumTextOffsetVariable, 2);
    ASSERT_EQ(call(0x80C3F50), kDone);
    EXPECT_EQ(slot_width(0), 0) << "the first line stays as it is";
    for (uint32_t i = 1; i < 4; ++i) EXPECT_EQ(slot_text(i), 0x8200000u + 8 + i + 2) << i;

    write_byte_variable(*core, kAlbumTextOffsetVariable, 4);
    ASSERT_EQ(call(0x80C4570), kDone);
    EXPECT_EQ(active(31), 1);
    EXPECT_EQ(x(31), 208);
    EXPECT_EQ(y(31), 64);
    EXPECT_EQ(script(31), 0x88F8D9Du);
    EXPECT_EQ(byte_variable(kAlbumTextOffsetVariable), 0);

    // Three lines fit at once: no arrow, no lower windows.
    rom.put8(0x86E77D0 + 5 * 2, 3);
    ASSERT_EQ(call(0x80C4570), kDone);
    EXPECT_EQ(active(31), 0);
    ASSERT_EQ(call(0x80C3F50), kDone);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_NE(slot(i), 0u) << i;
        EXPECT_EQ(slot_width(i), 0) << i;
    }
    // Fewer lines than three still show the arrow and the lower windows.
    rom.put8(0x86E77D0 + 5 * 2, 2);
    ASSERT_EQ(call(0x80C4570), kDone);
    EXPECT_EQ(active(31), 1);
    ASSERT_EQ(call(0x80C3F50), kDone);
    EXPECT_EQ(slot_width(1), 14);
    EXPECT_EQ(slot_width(3), 14);

    // An empty slot gets windows without text and no arrow.
    set_cursor(7);
    ASSERT_EQ(call(0x80C3E44), kDone);
    EXPECT_EQ(slot_text(0), kNoText);
    EXPECT_EQ(slot_width(0), 14);
    ASSERT_EQ(call(0x80C4570), kDone);
    EXPECT_EQ(active(31), 0);
}

TEST_F(Album, TextOffsetFallsBackWhenTooFewLinesRemain) {
    collect(3);
    set_cursor(1);
    core->write8(kLanguage, 2);
    rom.put8(0x86E77D0 + 5 * 1 + 2, 5);
    struct Case {
        uint8_t offset, after;
    };
    // An offset is kept while at least three lines remain after it: 5 - 2 = 3 stays, 5 - 3 = 2
    // goes back to 0. An offset of 9, past the end, also becomes 0.
    const Case cases[] = {{2, 2}, {3, 0}, {0, 0}, {9, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.offset));
        write_byte_variable(*core, kAlbumTextOffsetVariable, c.offset);
        ASSERT_EQ(call(0x80C3F00), kDone);
        EXPECT_EQ(byte_variable(kAlbumTextOffsetVariable), c.after);
    }
}

TEST_F(Album, HeldKeysSetOrClearTheCollectedFlags) {
    core->write16(kPublishedKeyMask, 0x3FF);
    struct Case {
        uint16_t keys;
        uint32_t first, last;
        bool set;
    };
    // The key bits are L, R, Up and Down. The first three set 16, 16 and 13 flags, together the 45
    // entries, and Down clears the same range.
    const Case cases[] = {
        {1u << 9, 158, 173, true}, {1u << 8, 174, 189, true}, {1u << 6, 190, 202, true}, {1u << 7, 158, 202, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        reset();
        core->write16(kPublishedKeyMask, 0x3FF);
        core->write16(kKeysHeld, c.keys);
        // Flags start at the opposite of what the key does, and the range reaches past both ends
        // of 158-202, so a flag changed by mistake shows up.
        for (uint32_t f = 150; f < 210; ++f) write_flag(*core, f, !c.set);
        ASSERT_EQ(call(0x80C44C0), kDone);
        for (uint32_t f = 150; f < 210; ++f) EXPECT_EQ(flag(f), !c.set) << "flag 2 clear: " << f;
        write_flag(*core, 2, true);
        ASSERT_EQ(call(0x80C44C0), kDone);
        for (uint32_t f = 150; f < 210; ++f) EXPECT_EQ(flag(f), f >= c.first && f <= c.last ? c.set : !c.set) << f;
    }
    // After Down only entries whose flags lie outside 158-202 remain.
    ASSERT_EQ(call(kEntryList), kDone);
    EXPECT_EQ(entry(0), 45);
    EXPECT_EQ(entry(2), 47);
    EXPECT_EQ(entry(3), 255);
}

TEST_F(Album, FrameWindowAndLargePicture) {
    test::GuestWriter(*core).put8(kShadowDispcnt + 1, 0x01).put8(kHblankModeByte, 3);
    ASSERT_EQ(call(0x80C3CBC), kDone);
    EXPECT_EQ(core->read8(kShadowDispcnt + 1), 0x41);
    EXPECT_EQ(core->read32(kShadowDirty) & 1, 1u);
    EXPECT_EQ(core->read8(kHblankModeByte), 0);
    // In the window registers, background 3 shows inside window 1 and backgrounds 0-2 outside it.
    // The window spans x 20 to 212 and y 84 to 132, which is exactly eight columns and two rows of
    // 24 pixels, so pictures scrolling in are cut off at the grid's edge.
    EXPECT_EQ(core->io16(0x48), 0x3800);
    EXPECT_EQ(core->io16(0x4A), 0x0037);
    EXPECT_EQ(core->io16(0x42), 0x14D4);
    EXPECT_EQ(core->io16(0x46), 0x5484);

    std::vector<uint8_t> tiles(2048, 4);
    rom.put_bytes(0x8300000, test::lz77_compress(tiles)).put_bytes(0x8310000, test::lz77_compress({7, 7}));
    rom.put32(0x86E7C5C + 8 * 1, 0x8300000).put32(0x86E7C60 + 8 * 1, 0x8310000);
    collect(2);
    set_cursor(1);
    ASSERT_EQ(call(0x80C4454), kDone);
    EXPECT_EQ(core->read8(kPictureTiles + 3 * 1024), 4);
    EXPECT_EQ(core->read8(kPicturePalette + 1), 7);
    // A slot without an entry is no error and draws nothing, unlike an entry whose picture
    // pointers are 0.
    set_cursor(5);  // empty slot
    EXPECT_EQ(call(0x80C4454), kDone);
    set_cursor(0);  // entry 0 has no picture data
    EXPECT_EQ(call(0x80C4454), kFailed);
}

}  // namespace
}  // namespace pn
