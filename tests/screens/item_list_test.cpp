// The item list: start position, the wrapping cursor and its rows, counts,
// marks, picture, description windows and attribute icons.
#include "screens/item_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/scene_loading.h"
#include "screens/screen_dispatch.h"
#include "services/keypad.h"
#include "menu_fixture.h"

namespace pn {
namespace {

// move() writes its direction byte here before the call; the other routines get the same address,
// although they consume no argument bytes.
constexpr uint32_t kArgs = 0x2000100;
constexpr uint32_t kCounts = 0x201CC21;  // by item index
constexpr uint32_t kMove = 0x80C4CBC;
// Bases of three row script sets, 0x10000 apart. The fixture adds the item index to the base, so a
// script read back from an actor tells both the set and the item: 0x8710005 is item 5 from the
// higher set.
constexpr uint32_t kNormalScript = 0x8700000, kHigherScript = 0x8710000, kAlternateScript = 0x8720000;

class ItemList : public test::MenuFixture {
protected:
    // The script tables go into rom before the base SetUp. fill_counts writes through core, so it
    // has to come after it.
    void SetUp() override {
        for (uint32_t e = 0; e < 30; ++e) {
            rom.put32(0x86E7E64 + 4 * e, kNormalScript + e);
            rom.put32(0x86E7EDC + 4 * e, kHigherScript + e);
            rom.put32(0x86E7DEC + 4 * e, kAlternateScript + e);
        }
        // One script for each decimal digit, so a count of 47 can be checked as 0x8730004 and
        // 0x8730007.
        for (uint32_t d = 0; d < 10; ++d) rom.put32(0x86E7F54 + 4 * d, 0x8730000 + d);
        test::MenuFixture::SetUp();
        fill_counts(3);
    }
    // Gives each of the 30 items the same count. 255 marks an item as absent; the other counts
    // used here, such as the default 3, make it present.
    void fill_counts(uint8_t n) {
        for (uint32_t i = 0; i < 30; ++i) core->write8(kCounts + i, n);
    }
    // Runs one routine and checks how many argument bytes it reports as consumed. bytes starts at
    // 99, so a routine that leaves it unset fails the check.
    DispatchResult call(uint32_t routine, int32_t expected_bytes = 0) {
        int32_t bytes = 99;
        const DispatchResult answer = run_menu_screen_script_routine(*core, routine, kArgs, bytes);
        EXPECT_EQ(bytes, expected_bytes) << std::hex << routine;
        return answer;
    }
    // The one routine here with an argument: it consumes a single direction byte. The address is
    // passed with bit 0 set.
    DispatchResult move(uint8_t direction) {
        core->write8(kArgs, direction);
        return call(kMove | 1, 1);
    }
    // Sets the selected item and the screen row it stands in. The item in the first row follows
    // from both: cursor 5 with row 3 puts item 2 at the top.
    void place(uint8_t cursor, uint8_t row) {
        write_byte_variable(*core, kMenuCursorVariable, cursor);
        write_byte_variable(*core, kMenuRowVariable, row);
    }
    uint8_t cursor() { return byte_variable(kMenuCursorVariable); }
    uint8_t row() { return byte_variable(kMenuRowVariable); }
    uint32_t background_script(uint32_t channel) { return core->read32(kBackgrounds + 80 * channel + 20); }
    uint8_t background_mask(uint32_t channel) { return core->read8(kBackgrounds + 80 * channel + 56); }
    // Collects the scripts of the row actors, which start at actor 20. The default of seven covers
    // the six rows in view and the extra one that enters during a scroll.
    std::vector<uint32_t> row_scripts(uint32_t rows = 7) {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < rows; ++i) out.push_back(script(20 + i));
        return out;
    }
    // Records are numbered from 1 while the list counts from 0, so item index 7 has its marks in
    // record 8, at byte 4.
    void set_marks(uint32_t index, uint8_t marks) { rom.put8(kItemRecords + kItemRecordSize * (index + 1) + 4, marks); }
};

// The request is a 1-based item number, and 255 means no request. Up to 25 the item goes into row
// 0; beyond that the first row stays at index 24 and the row grows, so request 30 gives cursor 29
// and row 29 - 24 = 5.
TEST_F(ItemList, StartPositionFromTheRequest) {
    struct Case {
        uint8_t request, cursor, row, result;
    };
    const Case cases[] = {{255, 0, 0, 0}, {1, 0, 0, 1}, {25, 24, 0, 1}, {26, 25, 1, 1}, {30, 29, 5, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.request));
        // Stale values that no case expects, so a variable the routine fails to write shows up.
        place(9, 9);
        write_byte_variable(*core, kShelfRequestVariable, c.request);
        ASSERT_EQ(call(0x80C4635), kDone);
        EXPECT_EQ(cursor(), c.cursor);
        EXPECT_EQ(row(), c.row);
        EXPECT_EQ(byte_variable(kMenuResultVariable), c.result);
    }
}

// At row 0 the list scrolls and the row stays 0, while further down only the cursor and row
// change. The seven rows are the entering item 29 followed by items 0 to 5, which were in view
// before the move.
TEST_F(ItemList, UpFromTheTopWrapsToTheLastItem) {
    place(0, 0);
    ASSERT_EQ(move(kItemListUp), kDone);
    EXPECT_EQ(cursor(), 29);
    EXPECT_EQ(row(), 0);
    EXPECT_EQ(row_scripts(), (std::vector<uint32_t>{kHigherScript + 29, kHigherScript, kHigherScript + 1,
                                                    kHigherScript + 2, kHigherScript + 3, kHigherScript + 4,
                                                    kHigherScript + 5}));
    // The rows start one half step above their resting place at 12 and stand 24 apart, so the
    // seventh is at -12 + 6 * 24 = 132.
    EXPECT_EQ(y(20), -12);
    EXPECT_EQ(y(26), 132);
    EXPECT_EQ(background_script(5), 0x88FA2E4u);  // from 30, even
    EXPECT_EQ(background_mask(5), 0x02);
    EXPECT_EQ(script(12), 0x88F994Au);
    EXPECT_EQ(script(10), 0x88F9905u);
    EXPECT_EQ(height(10), 96);
    EXPECT_EQ(y(10), 24);
    EXPECT_EQ(result(), 1);
    // Flag 255 tells whether the item left behind is present and flag 256 whether the item reached
    // is. Both are set because every count is 3.
    EXPECT_TRUE(flag(255));
    EXPECT_TRUE(flag(256));

    // Row 3 leaves room above, so nothing scrolls: the first row is item 2 before (5 - 3) and
    // after (4 - 2).
    place(5, 3);
    ASSERT_EQ(move(kItemListUp), kDone);
    EXPECT_EQ(cursor(), 4);
    EXPECT_EQ(row(), 2);
    EXPECT_EQ(script(0), 0x88F98DDu);
    EXPECT_EQ(script(10), 0x88F990Du);

    place(1, 0);
    ASSERT_EQ(move(kItemListUp), kDone);
    EXPECT_EQ(background_script(5), 0x88FA2F3u);  // odd
    EXPECT_EQ(script(20), kHigherScript);
}

// The mirror of the upward wrap: at row 5 the list scrolls under a fixed row. Items 24 to 29 were
// in view and item 0 enters as the seventh row, so the rows start at their resting place of 12 and
// use the normal set.
TEST_F(ItemList, DownFromTheLastItemWrapsToTheFirst) {
    place(29, 5);
    ASSERT_EQ(move(kItemListDown), kDone);
    EXPECT_EQ(cursor(), 0);
    EXPECT_EQ(row(), 5);
    EXPECT_EQ(row_scripts(), (std::vector<uint32_t>{kNormalScript + 24, kNormalScript + 25, kNormalScript + 26,
                                                    kNormalScript + 27, kNormalScript + 28, kNormalScript + 29,
                                                    kNormalScript}));
    EXPECT_EQ(y(20), 12);
    EXPECT_EQ(background_script(5), 0x88FA2C6u);  // from 255, odd
    EXPECT_EQ(script(11), 0x88F993Du);
    EXPECT_EQ(script(10), 0x88F9905u);
    EXPECT_EQ(height(10), 0);
    EXPECT_EQ(result(), 1);

    place(3, 2);
    ASSERT_EQ(move(kItemListDown), kDone);
    EXPECT_EQ(cursor(), 4);
    EXPECT_EQ(row(), 3);
    EXPECT_EQ(script(0), 0x88F98F1u);
    EXPECT_EQ(script(10), 0x88F9921u);
}

// Item 4 is absent and its neighbours are present. Going 4 to 5 makes it the item left behind, and
// going back makes it the item reached, so each flag is seen both set and clear.
TEST_F(ItemList, CursorFlagsFollowThePresentItems) {
    core->write8(kCounts + 4, 255);
    place(4, 2);
    write_flag(*core, 255, true);
    ASSERT_EQ(move(kItemListDown), kDone);
    EXPECT_FALSE(flag(255));
    EXPECT_TRUE(flag(256));
    ASSERT_EQ(move(kItemListUp), kDone);
    EXPECT_TRUE(flag(255));
    EXPECT_FALSE(flag(256));

    // Any other direction moves nothing and leaves flag 256.
    write_flag(*core, 256, true);
    // Direction 2 is neither up nor down. The cursor stays on absent item 4, so flag 255 is still
    // recomputed to false, while flag 256 keeps the value written just before.
    ASSERT_EQ(move(2), kDone);
    EXPECT_EQ(cursor(), 4);
    EXPECT_EQ(result(), 0);
    EXPECT_FALSE(flag(255));
    EXPECT_TRUE(flag(256));

    core->write32(0x3002E08, 0);  // no background channels
    // Row 0 is needed here, because it makes the upward move scroll and so need the background
    // channels.
    place(0, 0);
    EXPECT_EQ(move(kItemListUp), kFailed);
}

// The empty row script depends on whether the item index is even or odd, and each of the three
// sets has its own pair. Items 2 and 3 are absent, so both halves of a pair show.
TEST_F(ItemList, AbsentItemsGetEmptyRowsByParity) {
    core->write8(kCounts + 2, 255);
    core->write8(kCounts + 3, 255);
    place(3, 2);  // rows from index 1
    ASSERT_EQ(call(0x80C51B4), kDone);
    EXPECT_EQ(row_scripts(3), (std::vector<uint32_t>{kNormalScript + 1, 0x88F9C68, 0x88F9C98}));
    // This routine starts one item earlier than the previous one, at 3 - 2 - 1 = 0, and uses the
    // higher set.
    ASSERT_EQ(call(0x80C52A8), kDone);
    EXPECT_EQ(row_scripts(4), (std::vector<uint32_t>{kHigherScript, kHigherScript + 1, 0x88F9C7C, 0x88F9CAC}));
    EXPECT_EQ(y(20), -12);

    // The alternate set: six rows, background script only for an odd first row.
    test::GuestWriter(*core).put32(actor(26) + actor::kScriptBase, 0x1234);
    place(3, 2);
    ASSERT_EQ(call(0x80C50A8), kDone);
    EXPECT_EQ(row_scripts(3), (std::vector<uint32_t>{kAlternateScript + 1, 0x88F9C60, 0x88F9C90}));
    EXPECT_EQ(script(26), 0x1234u);
    EXPECT_EQ(background_script(5), 0x88FA302u);
    EXPECT_EQ(background_mask(5), 0x02);
    // Clears what the odd case wrote. The next first row is 4 - 2 = 2, which is even, so the field
    // has to stay 0.
    test::GuestWriter(*core).put32(kBackgrounds + 80 * 5 + 20, 0);
    place(4, 2);
    ASSERT_EQ(call(0x80C50A8), kDone);
    EXPECT_EQ(background_script(5), 0u);
}

// A first row value outside 0 to 29 is brought back into the list. Cursor 0 with row 1 gives -1,
// which becomes item 29; cursor 30 with row 0 gives 30, which becomes item 0. The rows after it
// wrap as well.
TEST_F(ItemList, RowValuesWrapAtBothEndsOfTheList) {
    struct Case {
        uint8_t cursor, row;  // the first row value is cursor - row
        uint32_t first;       // item index of the first row
    };
    const Case cases[] = {{29, 0, 29}, {30, 0, 0}, {0, 1, 29}, {0, 30, 0}, {5, 5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.cursor) << " " << int(c.row));
        place(c.cursor, c.row);
        ASSERT_EQ(call(0x80C51B4), kDone);
        std::vector<uint32_t> expected;
        for (uint32_t i = 0; i < 7; ++i) expected.push_back(kNormalScript + (c.first + i) % 30);
        EXPECT_EQ(row_scripts(), expected);
    }
}

// For a present item the count is split into two digits and one actor is spawned per mark. An
// absent item shows two zeros and no marks, even though its record holds 3, and only then is the
// result 0.
TEST_F(ItemList, CountAndMarks) {
    struct Case {
        const char* name;
        uint8_t count, marks;
        uint32_t tens, ones;
        uint32_t spawned;  // mark actors 4 ..
        uint16_t result;
    };
    const Case cases[] = {
        {"absent", 255, 3, 0x8730000, 0x8730000, 0, 0},
        {"five marks", 47, 5, 0x8730004, 0x8730007, 5, 8},
        {"two marks", 12, 2, 0x8730001, 0x8730002, 2, 8},
        {"no marks", 3, 0, 0x8730000, 0x8730003, 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        fill_counts(3);
        core->write8(kCounts + 7, c.count);
        set_marks(7, c.marks);
        // Activates the five mark actors beforehand, so the ones beyond the mark count must be
        // stopped by the routine to pass.
        for (uint32_t a = 4; a <= 8; ++a) test::GuestWriter(*core).put8(actor(a) + actor::kActive, 1);
        place(7, 1);
        ASSERT_EQ(call(0x80C4EF4), kDone);
        EXPECT_EQ(byte_variable(kItemCountCopyVariable), c.count);
        EXPECT_EQ(script(2), c.tens);
        EXPECT_EQ(script(3), c.ones);
        EXPECT_EQ(x(3), 16);
        EXPECT_EQ(y(2), 80);
        for (uint32_t j = 0; j < 5; ++j) {
            if (j < c.spawned) {
                EXPECT_EQ(script(4 + j), 0x88F9984u) << j;
                EXPECT_EQ(x(4 + j), int32_t(12 * j + 9)) << j;
            } else {
                EXPECT_EQ(active(4 + j), 0) << j;
                EXPECT_EQ(script(4 + j), 0u) << j;
            }
        }
        EXPECT_EQ(result(), c.result);
    }
}

// The record asks for 7 marks but only actors 4 to 8 are used. Actor 9, the picture, must not be
// taken for a sixth mark.
TEST_F(ItemList, MarkActorsStopAtFive) {
    for (uint32_t i = 0; i < 5; ++i) rom.put32(0x86E8204 + 4 * i, 0x8740000 + i);
    set_marks(2, 7);
    place(2, 0);
    ASSERT_EQ(call(0x80C5480), kDone);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(script(4 + i), 0x8740000u + i);
    EXPECT_EQ(active(9), 0);
}

// Follows item 3 through its picture, its five description windows and their closing, then repeats
// the steps with the item absent, and ends with picture data that does not decompress.
TEST_F(ItemList, PictureAndDescriptionOfThePresentItem) {
    std::vector<uint8_t> tiles(2048, 6);
    rom.put_bytes(0x8300000, test::lz77_compress(tiles)).put_bytes(0x8310000, test::lz77_compress({9, 9, 9, 9}));
    const uint32_t record = kItemRecords + kItemRecordSize * 4;
    rom.put32(record + 12, 0x8300000).put32(record + 16, 0x8310000);
    for (uint32_t i = 0; i < 5; ++i) {
        // Each item has five text references of 4 bytes, hence the stride of 20. The text pointer
        // is written at offset 4 of each reference, the entry that language 1 selects.
        rom.put32(0x86E7FAC + 20 * 3 + 4 * i, 0x8100000 + 32 * i);
        rom.put32(0x8100000 + 32 * i + 4, 0x8200000 + i);
    }
    core->write8(kLanguage, 1);
    place(3, 0);
    ASSERT_EQ(call(0x80C46A4), kDone);
    EXPECT_EQ(result(), 4);
    // The last of the 2048 tile bytes. They land as eight strips of 256 bytes, 1024 apart, so it
    // sits at 7 * 1024 + 255.
    EXPECT_EQ(core->read8(kPictureTiles + 7 * 1024 + 255), 6);
    EXPECT_EQ(core->read8(kPicturePalette + 3), 9);
    EXPECT_EQ(script(9), 0x88F9994u);
    EXPECT_EQ(mode(9), 113);
    EXPECT_EQ(priority(9), 0);

    ASSERT_EQ(call(0x80C4770), kDone);
    EXPECT_EQ(result(), 1);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(slot_text(i), 0x8200000u + i) << i;
        EXPECT_EQ(slot_width(i), 15) << i;
        EXPECT_EQ(core->read32(slot(i) + kWinVram), 0x6005800u + 0x400 * i) << i;
        EXPECT_EQ(core->read32(slot(i) + kWinMap), 0x2004C38u + 128 * i) << i;
        EXPECT_EQ(core->read8(slot(i) + kWinFlags), 24) << i;
    }
    EXPECT_EQ(slot(5), 0u) << "five windows";
    EXPECT_EQ(core->read16(0x2004C36), 0x02C5);
    // The fifth window's map starts at 0x2004E38. Its second line is 64 bytes on, at 0x2004E78,
    // and the entry to the left of that is 0x2004E76.
    EXPECT_EQ(core->read16(0x2004C76 + 128 * 4), 0x02C5);  // the column left of the window
    ASSERT_EQ(call(0x80C48A8), kDone);
    EXPECT_EQ(call(0x80C48A8), kFailed) << "already destroyed";

    core->write8(kCounts + 3, 255);
    // Empties the window slots so that slot 0 still being 0 afterwards proves that no window was
    // opened.
    for (uint32_t k = 0; k < 5; ++k) core->write32(window_slot(k), 0);
    ASSERT_EQ(call(0x80C46A4), kDone);
    EXPECT_EQ(result(), 4);
    EXPECT_EQ(script(9), kShowsNothing);
    EXPECT_EQ(mode(9), 114);
    EXPECT_EQ(priority(9), 3);
    ASSERT_EQ(call(0x80C4770), kDone);
    EXPECT_EQ(result(), 0);
    EXPECT_EQ(slot(0), 0u);
    EXPECT_EQ(call(0x80C48A8), kDone) << "nothing to close for an absent item";

    core->write8(kCounts + 3, 3);
    rom.put32(record + 12, 0x8320000);  // not LZ77
    EXPECT_EQ(call(0x80C46A4), kFailed);
}

// Six attributes, each with two actors: 10 + i and 16 + i. The four table bytes give x and y of
// the first, then x and y of the second. 0x65 sets bits 0, 2, 5 and 6, and bit 6 must not reach
// actor 16 + 6 = 22.
TEST_F(ItemList, AttributeIconsForTheSetBits) {
    for (uint32_t i = 0; i < 6; ++i) {
        rom.put_bytes(0x86E7F94 + 4 * i, {uint8_t(10 + i), uint8_t(20 + i), uint8_t(30 + i), uint8_t(40 + i)});
        rom.put32(0x86E7F7C + 4 * i, 0x8750000 + i);
    }
    rom.put8(kItemRecords + kItemRecordSize * 6 + 6, 0x65);  // bits 0, 2 and 5, and bit 6
    // Actors 11 and 20 belong to clear bits (1 and 4) and must be stopped, as must 0 and 26. Actor
    // 27 lies past the range the routine clears.
    for (uint32_t a : {0u, 11u, 20u, 26u, 27u}) test::GuestWriter(*core).put8(actor(a) + actor::kActive, 1);
    place(5, 0);
    ASSERT_EQ(call(0x80C49D5), kDone);
    EXPECT_EQ(active(22), 0) << "bit 6 is no attribute";
    for (uint32_t i : {0u, 2u, 5u}) {
        EXPECT_EQ(script(10 + i), 0x88F9BC3u) << i;
        EXPECT_EQ(x(10 + i), int32_t(10 + i)) << i;
        EXPECT_EQ(y(10 + i), int32_t(20 + i)) << i;
        EXPECT_EQ(script(16 + i), 0x8750000u + i) << i;
        EXPECT_EQ(x(16 + i), int32_t(30 + i)) << i;
        EXPECT_EQ(y(16 + i), int32_t(40 + i)) << i;
    }
    for (uint32_t a : {0u, 11u, 20u, 26u}) EXPECT_EQ(active(a), 0) << a;
    EXPECT_EQ(active(27), 1);
}

// The cursor frame is raised by 24 for each row, so row 3 gives a height of 72. The second half
// blanks the row under the cursor: row 2 is actor 22 at y 12 + 2 * 24 = 60, and the picture and
// mark actors go with it.
TEST_F(ItemList, FrameActorsAndTheBlankedRow) {
    place(29, 3);
    ASSERT_EQ(call(0x80C4B60), kDone);
    EXPECT_EQ(height(0), 72);
    EXPECT_EQ(x(0), 107);
    EXPECT_EQ(priority(0), 0);
    EXPECT_EQ(priority(12), 0);
    EXPECT_EQ(height(10), 95);
    EXPECT_EQ(y(12), 152);
    EXPECT_EQ(priority(13), 1);
    EXPECT_EQ(priority(11), 0);
    EXPECT_EQ(script(14), 0x88F9C08u);

    for (uint32_t a = 4; a <= 8; ++a) test::GuestWriter(*core).put8(actor(a) + actor::kActive, 1);
    place(7, 2);
    ASSERT_EQ(call(0x80C53A0), kDone);
    EXPECT_EQ(script(22), 0x88F9C90u);
    EXPECT_EQ(y(22), 60);
    EXPECT_EQ(script(9), kShowsNothing);
    EXPECT_EQ(priority(9), 3);
    for (uint32_t a = 4; a <= 8; ++a) EXPECT_EQ(active(a), 0) << a;
    // Same row, next item: only the parity changes, which shows that the script follows the item
    // index and not the row.
    place(8, 2);
    ASSERT_EQ(call(0x80C53A0), kDone);
    EXPECT_EQ(script(22), 0x88F9C60u);
}

// Holding R fills the counts only while flag 2 is set. The fill writes 1 to exactly 30 bytes, so
// the byte after the list keeps its 0.
TEST_F(ItemList, HeldKeysFillTheCountsAndIconsAnimate) {
    fill_counts(255);
    core->write16(kPublishedKeyMask, 0x3FF);
    core->write16(kKeysHeld, 1u << 8);  // R
    ASSERT_EQ(call(0x80C45F0), kDone);
    EXPECT_EQ(core->read8(kCounts), 255) << "flag 2 clear";
    write_flag(*core, 2, true);
    ASSERT_EQ(call(0x80C45F0), kDone);
    for (uint32_t i = 0; i < 30; ++i) EXPECT_EQ(core->read8(kCounts + i), 1) << i;
    EXPECT_EQ(core->read8(kCounts + 30), 0) << "item 31 is not in the list";

    core->write8(kPartnerIndex, 12);
    core->write8(kPartnerFollowFlag, 1);
    ASSERT_EQ(call(0x80C4AF0), kDone);
    EXPECT_EQ(core->read8(kPartnerFollowFlag), 0);
    for (uint32_t a = 10; a <= 15; ++a) EXPECT_EQ(script(a), 0x88F9BEAu) << a;
    EXPECT_EQ(script(16), 0x88F9A9Du);
    EXPECT_EQ(script(21), 0x88F9B84u);
}

}  // namespace
}  // namespace pn
