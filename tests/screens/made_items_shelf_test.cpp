// The made-items shelf: the grid, the cursor over it and the button, the
// panel with the name and ingredients, the removal, and the dispatchers the
// shelf shares with the dress-up screen.
#include "screens/made_items_shelf.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/actors.h"
#include "engine/dispatch.h"
#include "engine/game_variables.h"
#include "screens/crafting.h"
#include "screens/screen_dispatch.h"
#include "services/dma_queue.h"
#include "services/heap.h"
#include "services/message_windows.h"
#include "support/guest_builder.h"
#include "support/text_fixtures.h"

namespace pn {
namespace {

// The fixture puts the actor table and the effect records at these addresses. Effect records are
// 44 bytes each, so effect 4 starts at kEffects + 176.
constexpr uint32_t kActors = 0x2014000;
constexpr uint32_t kEffects = 0x2016000;
constexpr uint32_t kNames = 0x8780000;  // TextRef n at + 20 n, texts at 0x8790000

constexpr uint32_t kPanel = 0x80C5788;
constexpr uint32_t kDestroyWindow = 0x80C5BB8;
constexpr uint32_t kMove = 0x80C5BCC;
constexpr uint32_t kIsEmpty = 0x80C5F78;
constexpr uint32_t kClearIcon = 0x80C5FB0;
constexpr uint32_t kCreateWindow = 0x80C601C;
constexpr uint32_t kRemove = 0x80C6060;
constexpr uint32_t kEndRemoval = 0x80C615C;
constexpr uint32_t kSlide = 0x80C61E0;
constexpr uint32_t kEmptyPanel = 0x80C6270;
constexpr uint32_t kPictureIcon = 0x80C6374;
constexpr uint32_t kTypeName = 0x80C641C;
constexpr uint32_t kIngredients = 0x80C6518;
constexpr uint32_t kGrid = 0x80C670C;

// Packs an ingredient the way the recipe records hold it: the quantity in the low seven bits, the
// item above. field(5, 12) is 5 * 128 + 12 = 652. A quantity over 127 would run into the item.
constexpr uint16_t field(uint32_t item, uint32_t quantity) { return uint16_t(item << 7 | quantity); }
// Holds because shelf_rom gives recipe n the icon index n and fills the icon table to match.
constexpr uint16_t icon_of(uint32_t recipe) { return uint16_t(0x1000 + recipe); }  // icon index = recipe
// The ten digits are consecutive map entries and the blank is the one just before 0, so digit(5)
// is 0xF2DB.
constexpr uint16_t digit(uint32_t d) { return uint16_t(0xF2D6 + d); }
constexpr uint16_t kBlank = 0xF2D5;

// Test data whose bytes depend on position and seed, so a copy from the wrong place or the wrong
// recipe can be told apart. The values repeat every 256 bytes.
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = uint8_t(seed + i * 5);
    return out;
}

// Builds recipes 1 to 40 with icon, ingredients, picture, palette and names. Tests that change an
// entry write into the fixture's rom at the same addresses.
test::RomBuilder shelf_rom() {
    test::RomBuilder rom;
    uint32_t lz = 0x8800000;
    auto put_lz = [&](const std::vector<uint8_t>& data) {
        const auto packed = test::lz77_compress(data);
        rom.put_bytes(lz, packed);
        const uint32_t at = lz;
        // Rounds the next free address up to a multiple of four, so each packed block starts on a
        // word boundary: a block of 37 bytes moves it on by 40.
        lz += uint32_t(packed.size() + 3) & ~3u;
        return at;
    };
    for (uint32_t id = 1; id <= 40; ++id) {
        const uint32_t r = RecipeRecord::address(id);
        rom.put8(r + RecipeRecord::kIcon, uint8_t(id));
        // The first item varies with the recipe, so recipe 4 needs item 5 twelve times. The second
        // is item 2 five times for every recipe, and the third field is left empty.
        rom.put16(RecipeRecord::field_address(id, 0), field(id % 30 + 1, 12));
        rom.put16(RecipeRecord::field_address(id, 1), field(2, 5));
        rom.put16(RecipeRecord::field_address(id, 2), 0);
        rom.put16(0x86E8218 + 2 * id, icon_of(id));
    }
    const uint32_t shared_picture = put_lz(pattern(2048, 0)), shared_palette = put_lz(pattern(32, 0));
    for (uint32_t id = 1; id <= 40; ++id) {
        const uint32_t r = RecipeRecord::address(id);
        // Recipe 3 alone has its own picture and palette. A test that finds its bytes therefore
        // knows that recipe 3 was unpacked and not a neighbour.
        rom.put32(r + RecipeRecord::kPicture, id == 3 ? put_lz(pattern(2048, 3)) : shared_picture);
        rom.put32(r + RecipeRecord::kPalette, id == 3 ? put_lz(pattern(32, 0x43)) : shared_palette);
    }
    // Names: recipe n's TextRef; language l reads n + 96, l + 97, blank, 97, 1, 1, end.
    for (uint32_t n = 0; n < 41; ++n)
        for (uint32_t l = 0; l < 5; ++l) {
            // Each recipe has 0x40 bytes of text, split into 8 for each of five languages. A
            // seven-byte name with its terminator fits; a longer one runs on into the next
            // language.
            const uint32_t text = 0x8790000 + 0x40 * n + 8 * l;
            rom.put32(kNames + 20 * n + 4 * l, text);
            rom.put_bytes(text, {uint8_t(96 + n), uint8_t(97 + l), 1, 98, 1, 1, 0});
        }
    return rom;
}

class Shelf : public ::testing::Test {
protected:
    // Builds a fresh machine from rom. Loops call it again between cases, which drops all memory,
    // actors and windows of the last case but keeps changes made to rom. The heap, the queue and
    // the tables have to be set up before a routine is called.
    void SetUp() override {
        core = test::make_hardware_core(rom.bytes());
        ASSERT_TRUE(init_heap(*core));
        init_dma_queue(*core);
        test::GuestWriter guest(*core);
        test::put_empty_window_list(guest);
        test::put_actor_table(*core, kActors, 30);
        guest.put32(0x3003070, kEffects).put8(0x3002E10, 6);
        for (uint32_t id = 0; id <= 40; ++id) {
            guest.put32(0x2001D98 + 4 * id, kNames + 20 * id);
            guest.put32(0x2001CF4 + 4 * id, 0x8900000 + id);
        }
        // Has to come after the loop above, since the tables share addresses: 0x2001D1C is entry
        // 10 of the table at 0x2001CF4, so items 0 to 30 replace its entries 10 to 40, and item 31
        // replaces name reference 0. The recipes looked up by the tests lie below that.
        for (uint32_t item = 0; item < 32; ++item) guest.put32(0x2001D1C + 4 * item, 0x8A00000 + item);
    }

    // Goes through the general dispatcher. The byte count is compared only for a routine that
    // finished, so a test may expect kFailed without stating a count.
    DispatchResult call(uint32_t routine, int32_t expected_bytes = 0, uint32_t arguments = 0) {
        int32_t bytes = 99;
        const DispatchResult answer = dispatch_script_routine(*core, routine, arguments, bytes);
        if (answer == kDone) { EXPECT_EQ(bytes, expected_bytes) << std::hex << routine; }
        return answer;
    }
    DispatchResult move(uint8_t direction) {
        core->write8(0x2000101, direction);
        return call(kMove, 1, 0x2000101);
    }
    // Slot s gets recipe s + 1 and the slots from count on get 0, which means empty. fill(12) puts
    // recipes 1 to 12 in slots 0 to 11.
    void fill(uint32_t count) {
        for (uint32_t s = 0; s < 32; ++s) core->write8(kMadeItems + s, s < count ? uint8_t(s + 1) : 0);
    }
    uint8_t made(uint32_t s) { return core->read8(kMadeItems + s); }
    void set_cursor(uint8_t c) { write_byte_variable(*core, kShelfCursorVariable, c); }
    uint8_t cursor() { return read_byte_variable(*core, kShelfCursorVariable); }
    uint32_t actor(uint32_t i) { return test::actor_at(*core, i); }
    uint8_t active(uint32_t i) { return core->read8(actor(i) + actor::kActive); }
    uint32_t script(uint32_t i) { return core->read32(actor(i) + actor::kScriptBase); }
    // Keeps bits 2 and 3 in place without shifting them down, so the expected values are 0, 4, 8
    // and 12.
    uint8_t priority(uint32_t i) { return core->read8(actor(i) + actor::kFlags) & 12; }
    uint32_t position(uint32_t i, uint32_t field) { return core->read32(actor(i) + field); }
    // One halfword of an icon entry: 0 holds y, 1 holds x under the 0x4000 bit, 2 holds the icon.
    // Entries are 6 bytes apart.
    uint16_t attribute(uint32_t entry, uint32_t a) { return core->read16(kShelfIcons + 6 * entry + 2 * a); }
    // Map entry of the tens digit in an ingredient row. Rows are 14 bytes apart, and the units
    // digit follows three entries, or 6 bytes, later.
    uint16_t tens(uint32_t row) { return core->read16(0x2001C0E + 14 * row); }
    uint16_t units(uint32_t row) { return core->read16(0x2001C14 + 14 * row); }
    std::vector<uint8_t> bytes_at(uint32_t address, uint32_t n) {
        std::vector<uint8_t> out;
        for (uint32_t i = 0; i < n; ++i) out.push_back(core->read8(address + i));
        return out;
    }
    uint32_t name_window() { return core->read32(kShelfNameWindow); }

    // Declared before core, so it is destroyed after it.
    test::RomBuilder rom = shelf_rom();
    std::unique_ptr<MachineCore> core;
};

// The 30 slots form three rows of ten, 22 pixels apart across and 20 down: slot 12 is at x 5 + 2 *
// 22 = 49 and y 79 + 20 = 99.
TEST_F(Shelf, TheGridShowsEverySlot) {
    fill(12);
    ASSERT_EQ(call(kGrid), kDone);
    for (uint32_t i = 0; i < 30; ++i) {
        EXPECT_EQ(attribute(i, 0), 79 + 20 * (i / 10)) << i;
        EXPECT_EQ(attribute(i, 1), 0x4005 + 22 * (i % 10)) << i;
        EXPECT_EQ(attribute(i, 2), i < 12 ? icon_of(i + 1) : 0xB35C) << i;
    }
    // Entries 30 and 31 are spare icons beside the first two rows. Their x of 0xE1 is 225 = 5 + 22
    // * 10, an eleventh column from which an icon can slide in during a removal.
    EXPECT_EQ(attribute(30, 0), 79);
    EXPECT_EQ(attribute(31, 0), 99);
    for (uint32_t e : {30u, 31u}) {
        EXPECT_EQ(attribute(e, 1), 0x40E1);
        EXPECT_EQ(attribute(e, 2), 0xB35C);
    }
    EXPECT_EQ(active(10), 1);
    EXPECT_EQ(script(10), 0x88FA3ECu);
    EXPECT_EQ(position(10, actor::kHeight), whole_position(-128));
    EXPECT_EQ(position(10, actor::kY), whole_position(128));
    EXPECT_EQ(core->read8(actor(10) + actor::kPlacement), 0x72);
}

// Slots are numbered 0 to 29, and values with the top bit set stand for the button. The button
// value remembers the column as 0x94 + column: going up from slot 3 gives 0x97, from which down
// returns to slot 3 and up goes to slot 23.
TEST_F(Shelf, TheCursorMovesOverTheGridAndTheButton) {
    struct Case {
        const char* name;
        uint8_t from, direction;
        bool marked;  // flag 253
        uint8_t to;
        uint16_t result;
        int32_t dx, dy;          // cursor actor moves (pixels)
        // Between slots the cursor actor is shifted by a distance. Between grid and button it is
        // spawned at a fixed place, and 0 here means that it was only shifted.
        uint32_t spawned;        // cursor actor script when it is spawned anew
        int32_t spawn_x, spawn_y;
    };
    // Result 1 means the button was reached, 2 that it was left, 3 a move inside the grid, and 0
    // no move. With flag 253 set, reaching or leaving the button gives 3 as well and another
    // script. The cases from 126 on pin down how values beyond the grid are handled.
    const Case cases[] = {
        {"right from 9 wraps", 9, 3, false, 0, 3, -198, 0, 0, 0, 0},
        {"right", 4, 3, false, 5, 3, 22, 0, 0, 0, 0},
        {"left from 10 wraps", 10, 2, false, 19, 3, 198, 0, 0, 0, 0},
        {"left", 15, 2, false, 14, 3, -22, 0, 0, 0, 0},
        {"down", 5, 0, false, 15, 3, 0, 20, 0, 0, 0},
        {"up", 13, 1, false, 3, 3, 0, -20, 0, 0, 0},
        {"up from the top row to the button", 3, 1, false, 0x97, 1, 0, 0, 0x88FA319, 195, 140},
        {"up to a marked button", 3, 1, true, 0x97, 3, 0, 0, 0x88FA333, 195, 140},
        {"down from the bottom row", 25, 0, false, 0x99, 1, 0, 0, 0x88FA319, 195, 140},
        {"down from the button", 0x97, 0, false, 3, 2, 0, 0, 0x88FA30C, 71, 79},
        {"down from a marked button", 0x97, 0, true, 3, 3, 0, 0, 0x88FA326, 71, 79},
        {"up from the button", 0x97, 1, false, 23, 2, 0, 0, 0x88FA30C, 71, 119},
        {"left on the button", 0x97, 2, false, 0x97, 0, 0, 0, 0, 0, 0},
        {"right on the button", 0x97, 3, false, 0x97, 0, 0, 0, 0, 0, 0},
        {"no such direction", 4, 7, false, 4, 0, 0, 0, 0, 0, 0},
        {"down from the middle row", 19, 0, false, 29, 3, 0, 20, 0, 0, 0},
        {"down from the first of the bottom row", 20, 0, false, 0x94, 1, 0, 0, 0x88FA319, 195, 140},
        {"up from the middle row", 10, 1, false, 0, 3, 0, -20, 0, 0, 0},
        {"up from the last of the top row", 9, 1, false, 0x9D, 1, 0, 0, 0x88FA319, 195, 140},
        {"left from 0 wraps", 0, 2, false, 9, 3, 198, 0, 0, 0, 0},
        {"right from 29 wraps", 29, 3, false, 20, 3, -198, 0, 0, 0, 0},
        {"right from 28", 28, 3, false, 29, 3, 22, 0, 0, 0, 0},
        {"right from 126 still moves", 126, 3, false, 127, 3, 22, 0, 0, 0, 0},
        {"left from 127 does nothing", 127, 2, false, 127, 0, 0, 0, 0, 0, 0},
        {"down from 127 reaches the button", 127, 0, false, 0xFF, 1, 0, 0, 0x88FA319, 195, 140},
        {"up from 127 is a grid move", 127, 1, false, 117, 3, 0, -20, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        fill(4);  // slots 0-3 hold items
        set_cursor(c.from);
        write_flag(*core, 253, c.marked);
        // Preset to the opposite of what an empty slot needs, just as the result word starts at 9,
        // which no case expects. A value the routine does not write is then noticed.
        write_flag(*core, 256, true);
        core->write16(kResultWord, 9);
        core->write32(actor(21) + actor::kX, whole_position(100));
        core->write32(actor(21) + actor::kY, whole_position(50));
        ASSERT_EQ(move(c.direction), kDone);
        EXPECT_EQ(cursor(), c.to);
        EXPECT_EQ(core->read16(kResultWord), c.result);
        EXPECT_EQ(read_flag(*core, 255), c.from < 4) << "the item left behind";
        // Flag 256 is checked only for result 3. That includes a marked button, where the expected
        // value is false because 0x97 is no filled slot.
        if (c.result == 3) { EXPECT_EQ(read_flag(*core, 256), c.to < 4) << "the item reached"; }
        if (c.spawned == 0) {
            EXPECT_EQ(position(21, actor::kX), whole_position(100 + c.dx));
            EXPECT_EQ(position(21, actor::kY), whole_position(50 + c.dy));
        } else {
            EXPECT_EQ(script(21), c.spawned);
            EXPECT_EQ(position(21, actor::kX), whole_position(c.spawn_x));
            EXPECT_EQ(position(21, actor::kY), whole_position(c.spawn_y));
            // The actor gets priority 4 on the button, recognised here by its x of 195, and 8 on
            // the grid.
            EXPECT_EQ(priority(21), c.spawn_x == 195 ? 4 : 8);
        }
    }
}

TEST_F(Shelf, ThePanelShowsTheItemUnderTheCursor) {
    struct Case {
        const char* name;
        uint8_t language;
        std::vector<uint8_t> name_codes;
    };
    // Recipe 4: item 5 x 12, item 2 x 5, an empty field; its name reads 100, l + 97, 1, 98, 1, 1.
    const Case cases[] = {
        {"language 0", 0, {100 - 85, 97, 1, 98 - 85, 1, 1, 0}},
        {"language 3 capitalises the first code only", 3, {100 - 85, 100, 1, 98, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        fill(6);
        set_cursor(3);
        core->write8(0x200460B, c.language);
        // Set active so that the empty third ingredient field has to stop it.
        core->write8(actor(15) + actor::kActive, 1);
        ASSERT_EQ(call(kPanel), kDone);
        EXPECT_EQ(bytes_at(kShelfNameBuffer, 7), c.name_codes);
        ASSERT_NE(name_window(), 0u);
        EXPECT_EQ(core->read32(name_window() + kWinText), kShelfNameBuffer);
        EXPECT_EQ(core->read8(name_window() + kWinWidth), 13);
        EXPECT_EQ(core->read8(name_window() + kWinFlags), 24);
        EXPECT_EQ(core->read32(name_window() + kWinVram), 0x6005000u);
        EXPECT_EQ(core->read32(name_window() + kWinMap), 0x2004F3Au);
        EXPECT_EQ(active(19), 0) << "three quantity actors only";
        EXPECT_EQ(script(13), 0x8A00005u);
        EXPECT_EQ(script(14), 0x8A00002u);
        EXPECT_EQ(priority(13), 4);
        EXPECT_EQ(active(15), 0) << "the empty field";
        // Quantity 12 shows as 1 and 2. Quantity 5 has a blank in place of a leading zero, and the
        // empty field shows two blanks.
        EXPECT_EQ(tens(0), digit(1));
        EXPECT_EQ(units(0), digit(2));
        EXPECT_EQ(tens(1), kBlank);
        EXPECT_EQ(units(1), digit(5));
        EXPECT_EQ(tens(2), kBlank);
        EXPECT_EQ(units(2), kBlank);
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(script(16 + i), 0x88FA621u + 8 * i);
            EXPECT_EQ(position(16 + i, actor::kY), whole_position(int32_t(24 + 16 * i)));
            EXPECT_EQ(priority(16 + i), 4);
        }
    }
}

TEST_F(Shelf, ThePanelCapitalisesLettersOnly) {
    struct Case {
        uint8_t language, first, second, expected_first, expected_second;
    };
    // The name reads first, blank, second.
    const Case cases[] = {
        {0, 97, 97, 12, 12}, {0, 146, 146, 61, 61}, {0, 96, 147, 96, 147}, {3, 97, 97, 12, 97},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.language) << " " << int(c.first) << " " << int(c.second));
        // Written to the text of recipe 1 in the case's own language, since slot 0 holds recipe 1
        // after fill(1).
        rom.put_bytes(0x8790000 + 0x40 * 1 + 8 * c.language, {c.first, 1, c.second, 0});
        SetUp();
        fill(1);
        set_cursor(0);
        core->write8(0x200460B, c.language);
        ASSERT_EQ(call(kPanel), kDone);
        EXPECT_EQ(bytes_at(kShelfNameBuffer, 4), (std::vector<uint8_t>{c.expected_first, 1, c.expected_second, 0}));
    }
}

TEST_F(Shelf, AnEmptySlotOrTheButtonShowsAnEmptyPanel) {
    // Slot 8 is past the six filled ones and 0x93 is a button value. Both must give the same empty
    // panel.
    for (uint8_t c : {uint8_t(8), uint8_t(0x93)}) {
        SCOPED_TRACE(int(c));
        SetUp();
        fill(6);
        set_cursor(c);
        ASSERT_EQ(call(kPanel), kDone);
        EXPECT_NE(name_window(), 0u) << "the window is made all the same";
        EXPECT_EQ(core->read32(name_window() + kWinText), 0x858C6B0u) << "but prints nothing";
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(script(13 + i), 0x88FA619u);
            EXPECT_EQ(position(13 + i, actor::kX), whole_position(108));
            EXPECT_EQ(tens(i), kBlank);
            EXPECT_EQ(units(i), kBlank);
            EXPECT_EQ(script(16 + i), 0x88FA621u + 8 * i);
            EXPECT_EQ(priority(16 + i), 8) << "left as spawned";
        }
    }
}

// Calls the ingredient routine directly. It prints the zero field as a blank and a 0, where the
// full panel leaves both places blank, so the two paths must be kept apart.
TEST_F(Shelf, TheIngredientsAlwaysShowTheUnits) {
    rom.put16(RecipeRecord::field_address(4, 2), field(0, 0));
    rom.put16(RecipeRecord::field_address(4, 1), field(7, 30));
    fill(6);
    set_cursor(3);
    ASSERT_EQ(call(kIngredients), kDone);
    EXPECT_EQ(tens(1), digit(3));
    EXPECT_EQ(units(1), digit(0));
    EXPECT_EQ(units(2), digit(0)) << "0 shows as 0";
    EXPECT_EQ(script(14), 0x8A00007u);
}

// Variable 96 counts the letters shown so far. Each call adds one, copies that much of the name
// with a terminator, and opens a new window on it: the third call leaves 99, 97, 1, 0 and a count
// of 3. The call that reaches the last letter stores 255 in place of 6.
TEST_F(Shelf, TheNameIsTypedLetterByLetter) {
    fill(6);
    set_cursor(2);  // recipe 3: 99, 97, 1, 98, 1, 1
    write_byte_variable(*core, 96, 0);
    const std::vector<uint8_t> full = {99, 97, 1, 98, 1, 1};
    std::vector<uint8_t> counts;
    uint32_t windows = 0;
    for (uint32_t call_number = 1; call_number <= 6; ++call_number) {
        ASSERT_EQ(call(kTypeName), kDone);
        counts.push_back(read_byte_variable(*core, 96));
        std::vector<uint8_t> expected(full.begin(), full.begin() + call_number);
        expected.push_back(0);
        EXPECT_EQ(bytes_at(kTypedNameBuffer, call_number + 1), expected);
        EXPECT_EQ(core->read32(name_window() + kWinText), kTypedNameBuffer);
        EXPECT_NE(name_window(), windows) << "a new window each time";
        windows = name_window();
    }
    EXPECT_EQ(counts, (std::vector<uint8_t>{1, 2, 3, 4, 5, 255}));
    ASSERT_EQ(call(kDestroyWindow), kDone);
    EXPECT_EQ(call(kDestroyWindow), kFailed) << "already destroyed";
}

// Starts at 18 letters, so the first call writes the nineteenth and succeeds. With the terminator
// that makes 20 bytes, and the next letter is refused.
TEST_F(Shelf, ATypedNameLongerThan19LettersFails) {
    std::vector<uint8_t> longer(25, 99);
    longer.push_back(0);
    rom.put_bytes(0x8790000 + 0x40 * 3, longer);
    fill(6);
    set_cursor(2);
    write_byte_variable(*core, 96, 18);
    ASSERT_EQ(call(kTypeName), kDone);
    EXPECT_EQ(read_byte_variable(*core, 96), 19);
    EXPECT_EQ(call(kTypeName), kFailed);
}

// The 300 codes hold no terminator within the allowed length. The copy stops after 223 codes and
// puts the terminator at index 223. Code 50 lies outside the letter range, so capitalising does
// not alter it.
TEST_F(Shelf, ALongNameIsCutInsideItsBuffer) {
    std::vector<uint8_t> longer(300, 50);
    rom.put_bytes(0x8790000 + 0x40 * 3, longer);
    fill(6);
    set_cursor(2);
    core->write8(0x3003730, 0x5A);
    ASSERT_EQ(call(kPanel), kDone);
    EXPECT_EQ(core->read8(kShelfNameBuffer + 222), 50);
    EXPECT_EQ(core->read8(kShelfNameBuffer + 223), 0);
    EXPECT_EQ(core->read8(0x3003730), 0x5A) << "the saved looks stay";
}

// Walks through a whole removal in the order it is played: kRemove closes up the list and prepares
// the spare icons, kSlide moves the old icons step by step, and kEndRemoval rebuilds the grid and
// brings the cursor back.
TEST_F(Shelf, RemovingAnItemSlidesTheRestBack) {
    fill(12);
    ASSERT_EQ(call(kGrid), kDone);
    set_cursor(5);
    core->write8(actor(21) + actor::kActive, 1);
    ASSERT_EQ(call(kRemove), kDone);
    const std::vector<uint8_t> packed = {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 0};
    EXPECT_EQ(bytes_at(kMadeItems, 12), packed);
    EXPECT_EQ(made(31), 0);
    // The spare icon at the end of the first row takes what now stands in slot 9. It slides into
    // that place while the old icon of slot 9 moves on to slot 8.
    EXPECT_EQ(attribute(30, 2), icon_of(11)) << "the item of slot 10 moved to slot 9";
    EXPECT_EQ(attribute(31, 2), 0xB35C) << "slot 19 is empty";
    EXPECT_EQ(script(19), 0x88FA3E2u);
    EXPECT_EQ(core->read32(kEffects + 44 * 4 + 24), 0x88FA6A4u);
    EXPECT_EQ(core->read8(kEffects + 44 * 4), 1);
    EXPECT_EQ(script(12), 0x88FA387u) << "the picture of what now stands in the slot";
    EXPECT_EQ(position(12, actor::kX), 0x4C8000u);
    EXPECT_EQ(position(12, actor::kHeight), 0x8000u);
    EXPECT_EQ(position(12, actor::kY), 0x88000u);
    EXPECT_EQ(position(12, actor::kVelocityX), uint32_t(-0x18000));
    EXPECT_EQ(active(21), 0);

    // The slide: on odd frames only, entries after the cursor, x 0 wrapping to 511.
    core->write16(kShelfIcons + 6 * 20 + 2, 0x4000);
    write_byte_variable(*core, 96, 2);
    ASSERT_EQ(call(kSlide), kDone);
    EXPECT_EQ(attribute(6, 1), 0x4005 + 22 * 6);
    write_byte_variable(*core, 96, 3);
    ASSERT_EQ(call(kSlide), kDone);
    // The entry at the cursor keeps its place, because it is the one that was removed. Entry 6 and
    // those after it move one pixel.
    EXPECT_EQ(attribute(5, 1), 0x4005 + 22 * 5);
    EXPECT_EQ(attribute(6, 1), 0x4005 + 22 * 6 - 1);
    EXPECT_EQ(attribute(20, 1), 0x41FF);
    EXPECT_EQ(attribute(31, 1), 0x40E0);

    ASSERT_EQ(call(kEndRemoval), kDone);
    EXPECT_EQ(core->read32(kEffects + 44 * 4 + 24), 0x88FA6B3u);
    EXPECT_EQ(active(19), 0);
    // The step made by the slide is undone: the icons now come from the closed-up list at their
    // usual places, with recipe 7 in slot 5 and the spare entry blank again.
    EXPECT_EQ(attribute(6, 1), 0x4005 + 22 * 6) << "the grid is rebuilt";
    EXPECT_EQ(attribute(30, 2), 0xB35C);
    EXPECT_EQ(attribute(5, 2), icon_of(7));
    EXPECT_EQ(script(21), 0x88FA326u);
    EXPECT_EQ(position(21, actor::kX), whole_position(5 + 22 * 5));
    EXPECT_EQ(position(21, actor::kY), whole_position(79));
}

TEST_F(Shelf, RemovingTheLastSlotsOfARow) {
    fill(25);
    set_cursor(19);
    ASSERT_EQ(call(kRemove), kDone);
    EXPECT_EQ(made(19), 21);
    EXPECT_EQ(made(24), 0);
    // The grid was not drawn here, so entry 30 is still 0. Slot 19 lies in the second row, the
    // first row does not move, and only entry 31 is filled.
    EXPECT_EQ(attribute(30, 2), 0) << "the cursor is past row 0";
    EXPECT_EQ(attribute(31, 2), icon_of(21));

    SetUp();
    fill(12);
    // An item in the very last byte shows how far the list is moved: all 32 bytes take part, not
    // just the 30 slots of the grid.
    core->write8(kMadeItems + 31, 8);
    set_cursor(9);
    ASSERT_EQ(call(kRemove), kDone);
    EXPECT_EQ(made(9), 11);
    EXPECT_EQ(made(30), 8) << "the last byte moves down too";
    EXPECT_EQ(made(31), 0);
    EXPECT_EQ(attribute(30, 2), icon_of(11)) << "the slot itself counts";
}

// Recipe 3 stands in slots 2 and 3, so after slot 2 is removed recipe 3 stands there again and its
// own picture must be unpacked.
TEST_F(Shelf, ThePictureOfTheItemUnderTheCursor) {
    fill(6);
    core->write8(kMadeItems + 3, 3);  // 1, 2, 3, 3, 5, 6
    set_cursor(2);
    ASSERT_EQ(call(kRemove), kDone);
    EXPECT_EQ(made(2), 3);
    EXPECT_EQ(script(12), 0x88FA387u);
    EXPECT_EQ(priority(12), 8);
    // The second strip of the picture lies 1024 bytes on in the buffer but only 256 on in the
    // source. The byte expected is 3 + 258 * 5 = 1293, or 13 in eight bits.
    EXPECT_EQ(core->read8(0x2005720 + 1024 + 2), pattern(2048, 3)[256 + 2]);
    EXPECT_EQ(core->read8(0x2004720 + 3), pattern(32, 0x43)[3]);

    // Clears what the removal left, so the next routine has to set the script and the priority
    // itself.
    core->write32(actor(12) + actor::kScriptBase, 0);
    core->write8(actor(12) + actor::kFlags, 0);
    ASSERT_EQ(call(kPictureIcon), kDone);
    EXPECT_EQ(script(12), 0x88FA387u);
    EXPECT_EQ(priority(12), 8);
    EXPECT_EQ(position(12, actor::kX), whole_position(12));
    EXPECT_EQ(script(2), 0x8900003u);
    EXPECT_EQ(position(2, actor::kX), whole_position(5 + 22 * 2));
    EXPECT_EQ(position(2, actor::kY), whole_position(79));

    // On the button there is no picture.
    set_cursor(0x93);
    core->write8(kMadeItems + 31, 8);
    ASSERT_EQ(call(kRemove), kDone);
    EXPECT_EQ(bytes_at(kMadeItems, 5), (std::vector<uint8_t>{1, 2, 3, 5, 6}));
    EXPECT_EQ(made(31), 0);
    EXPECT_EQ(script(12), 0x889F620u);
    EXPECT_EQ(priority(12), 12);

    // A picture that does not decompress fails the removal.
    rom.put32(RecipeRecord::address(5) + RecipeRecord::kPicture, 0x8000000);
    set_cursor(2);
    EXPECT_EQ(call(kRemove), kFailed);
}

TEST_F(Shelf, ClearingTheCursorSlot) {
    fill(6);
    ASSERT_EQ(call(kGrid), kDone);
    set_cursor(4);
    ASSERT_EQ(call(kClearIcon), kDone);
    EXPECT_EQ(attribute(4, 2), 0xB35C);
    EXPECT_EQ(attribute(3, 2), icon_of(4));
    EXPECT_EQ(script(12), 0x88FA3C7u);
    EXPECT_EQ(priority(12), 0);
    EXPECT_EQ(script(22), 0x88FA348u);
    // 0x2004F3A is where the map of the name window starts, so this is its entry 10.
    EXPECT_EQ(core->read16(0x2004F3A + 2 * 10), 130);

    // The second routine blanks the icon too, but it also stops actor 12 and empties the
    // ingredient panel.
    set_cursor(2);
    core->write8(actor(12) + actor::kActive, 1);
    ASSERT_EQ(call(kEmptyPanel), kDone);
    EXPECT_EQ(attribute(2, 2), 0xB35C);
    EXPECT_EQ(active(12), 0);
    EXPECT_EQ(script(13), 0x88FA619u);
    EXPECT_EQ(units(0), kBlank);
}

TEST_F(Shelf, TheEmptyTestCoversTheButtonAndEmptySlots) {
    fill(6);
    // Both bytes are filled, so the different answers for 40 and 41 come from a limit on the
    // cursor: 40 is still looked up in the list, while 41 counts as empty whatever is stored
    // there.
    core->write8(kMadeItems + 40, 9);
    core->write8(kMadeItems + 41, 9);
    const std::pair<uint8_t, uint16_t> cases[] = {{0, 0}, {5, 0}, {6, 1}, {29, 1}, {40, 0}, {41, 1}, {0x93, 1}};
    for (auto [c, result] : cases) {
        set_cursor(c);
        ASSERT_EQ(call(kIsEmpty), kDone);
        EXPECT_EQ(core->read16(kResultWord), result) << int(c);
    }
}

// Checks which routines each dispatcher accepts, in the script form and in the text form, and what
// they answer after a bad memory access.
TEST_F(Shelf, TheSharedDispatchers) {
    fill(6);
    set_cursor(5);
    // Bit 0 ignored in both forms; the cursor move has no text form.
    ASSERT_EQ(call(kIsEmpty + 1), kDone);
    EXPECT_TRUE(dispatch_text_routine(*core, kGrid + 1));
    EXPECT_FALSE(dispatch_text_routine(*core, kMove));
    EXPECT_EQ(run_shelf_dress_up_text_routine(*core, kCreateWindow), kDone);
    EXPECT_NE(name_window(), 0u);

    // 0x80CB028 resets the collection state.
    core->write8(0x30035CC, 9);
    core->write8(0x3003D00, 0);
    EXPECT_TRUE(dispatch_text_routine(*core, 0x80CB029));
    EXPECT_EQ(core->read8(0x30035CC), 0);
    EXPECT_EQ(core->read8(0x3003D00), 3);
    int32_t bytes = 7;
    EXPECT_EQ(run_shelf_dress_up_script_routine(*core, 0x80CB028, 0, bytes), kNotMine) << "text form only";

    // Addresses the shelf does not know go on to the dress-up routines.
    EXPECT_EQ(run_made_items_shelf_routine(*core, 0x80C9304, 0, bytes), kNotMine);
    EXPECT_EQ(run_made_items_shelf_routine(*core, 0x80C5BB0, 0, bytes), kNotMine);

    // The flag stays set once raised. From here on each of the routines has to report kFailed and
    // zero argument bytes, so bytes is set to 7 before each call. This part must stay last, as
    // later calls would fail as well.
    core->read8(0x1000);  // off the map
    ASSERT_TRUE(core->bad_access);
    for (uint32_t routine : {kPanel, kIsEmpty, kClearIcon, kCreateWindow, kSlide, kEmptyPanel, kPictureIcon,
                             kTypeName, kIngredients, kGrid, kEndRemoval, kRemove}) {
        bytes = 7;
        EXPECT_EQ(run_shelf_dress_up_script_routine(*core, routine, 0, bytes), kFailed) << std::hex << routine;
        EXPECT_EQ(bytes, 0);
    }
    EXPECT_EQ(call(kMove, 0, 0x2000101), kFailed);
    EXPECT_FALSE(dispatch_text_routine(*core, 0x80CB028));
}

}  // namespace
}  // namespace pn
