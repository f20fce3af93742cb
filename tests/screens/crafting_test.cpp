// The crafting screen: the owned-item list and its cursor, the recipe
// offers and their cache, the cards, and making with its spoil roll.
#include "screens/crafting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "engine/actors.h"
#include "engine/dispatch.h"
#include "engine/game_variables.h"
#include "screens/screen_dispatch.h"
#include "services/heap.h"
#include "services/random.h"
#include "support/guest_builder.h"

namespace pn {
namespace {

constexpr uint32_t kActors = 0x2014000;
constexpr uint32_t kList = 0x2010000;   // pointer register 0
constexpr uint32_t kCache = 0x2010100;  // pointer register 1
constexpr uint32_t kWork = 0x2008000;   // the cards' work area
// The address is odd on purpose: script parameters follow one another without padding, so the work
// area's address has to be read from an unaligned place.
constexpr uint32_t kWorkParameter = 0x2000101;
constexpr uint32_t kIconActorBase = 30;  // icon actor table entry e is actor 30 + e

// These are routine addresses for call(). Bit 0 of an address is ignored by the dispatch, so
// address and address + 1 run the same routine.
constexpr uint32_t kClearCache = 0x8023528;
constexpr uint32_t kBuildList = 0x80236A0;
constexpr uint32_t kLoadName = 0x80237DC;
constexpr uint32_t kCursorOn = 0x802381C;
constexpr uint32_t kCursorBack = 0x8023950;
constexpr uint32_t kChooseItem = 0x8023A84;
constexpr uint32_t kChooseRecipes = 0x8023AFC;
constexpr uint32_t kPalette = 0x8023D14;
constexpr uint32_t kDrawCards = 0x8023D48;
constexpr uint32_t kSetA = 0x80241F0;
constexpr uint32_t kRotateBack = 0x8024290;
constexpr uint32_t kSetB = 0x8024354;
constexpr uint32_t kRotateOn = 0x80243F8;
constexpr uint32_t kCheck = 0x8024574;
constexpr uint32_t kFindSlot = 0x80245E8;
constexpr uint32_t kTake = 0x8024624;
constexpr uint32_t kRoll = 0x8024668;
constexpr uint32_t kMake = 0x8024730;

constexpr uint32_t kLzArea = 0x8800000;
// An ingredient packs the item id above a 7-bit quantity: item 5 x 12 is 5 * 128 + 12 = 652. The
// quantity must stay below 128 or it spills into the id. A field of 0 is empty.
constexpr uint16_t field(uint32_t item, uint32_t quantity) { return uint16_t(item << 7 | quantity); }

// Neighbouring bytes differ by 7 modulo 256, so a copy that is shifted by a few bytes is noticed.
// The sequence repeats after 256 bytes, and the seed tells which item, recipe or graphic it came
// from.
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = uint8_t(seed + i * 7);
    return out;
}

// Builds the ROM for the crafting tests. Compressed data is laid out one block after another from
// kLzArea, and the records point to it.
struct Fixture {
    test::RomBuilder rom;
    uint32_t next = kLzArea;
    // Packs the data at the next free address and returns that address. The next block is rounded
    // up to a multiple of four, so a packed size of 37 advances by 40.
    uint32_t put_lz(const std::vector<uint8_t>& data) {
        const uint32_t at = next;
        const auto packed = test::lz77_compress(data);
        rom.put_bytes(at, packed);
        next += uint32_t(packed.size() + 3) & ~3u;
        return at;
    }
    // A picture pointer of 0 makes an item without a picture. The palette seed is 0x80 + id, which
    // keeps it apart from the picture's seed for the ids used here.
    void put_item(uint32_t id, uint8_t marks, bool picture = true) {
        const uint32_t r = ItemRecord::address(id);
        rom.put8(r + ItemRecord::kMarks, marks);
        rom.put32(r + ItemRecord::kPicture, picture ? put_lz(pattern(2048, uint8_t(id))) : 0);
        rom.put32(r + ItemRecord::kPalette, put_lz(pattern(32, uint8_t(0x80 + id))));
    }
    // Calling this again for the same id points the record at new data and leaves the old blocks
    // unused. The value is id + 100, so recipe 1 is recognised by 101.
    void put_recipe(uint32_t id, std::array<uint16_t, 3> fields, uint8_t kind = 0, uint8_t rate = 0) {
        const uint32_t r = RecipeRecord::address(id);
        rom.put8(r + RecipeRecord::kKind, kind).put8(r + RecipeRecord::kValue, uint8_t(id + 100));
        rom.put8(r + RecipeRecord::kSpoilRate, rate);
        for (uint32_t k = 0; k < 3; ++k) rom.put16(RecipeRecord::field_address(id, k), fields[k]);
        rom.put32(r + RecipeRecord::kPicture, put_lz(pattern(2048, uint8_t(id * 3))));
        rom.put32(r + RecipeRecord::kPalette, put_lz(pattern(32, uint8_t(id * 5))));
    }
    Fixture() {
        // An item's marks are its id modulo 6. Item 5 therefore has the five marks that the spoil
        // test needs, while items 3 and 7 have three and one. Item 20 is the one without a
        // picture.
        for (uint32_t id = 0; id < 32; ++id) put_item(id, id % 6, id != 20);
        for (uint32_t e = 0; e < 11; ++e) rom.put32(0x85CBFD8 + 4 * e, kIconActorBase + e);
        // The 18 card entries name actors 10, 12 and so on up to 44, and each has a partner at the
        // next number. They overlap the icon actors from 30 on, so card tests and icon tests look
        // at the actors separately.
        for (uint32_t i = 0; i < 18; ++i) rom.put8(0x85CC004 + i, uint8_t(10 + 2 * i));
        for (uint32_t c = 0; c < 3; ++c) {
            // The colours starting at 0x1110 stand for an ingredient at hand, those at 0x2220 for
            // a missing one.
            rom.put16(0x85CBFBC + 2 * c, uint16_t(0x1110 + c));
            rom.put16(0x85CBFC2 + 2 * c, uint16_t(0x2220 + c));
        }
        for (uint32_t c = 0; c < 6; ++c) rom.put16(0x85CBFB0 + 2 * c, uint16_t(0x3330 + c));
        put_recipe(1, {field(3, 2), field(5, 12), 0});
        put_recipe(2, {field(3, 1), 0, 0}, 2);
        put_recipe(3, {field(6, 1), field(3, 1), field(3, 1)}, 0, 100);  // names item 3 twice
        put_recipe(40, {field(3, 1), 0, 0});
        put_recipe(41, {field(7, 4), field(5, 1), 0});
        // Card graphics: the frame, the digit font (11 upper and 10 lower glyphs),
        // the unselected ingredient colours and the closing palette.
        rom.put_bytes(0x825A38C, test::lz77_compress(pattern(1216, 1)));
        rom.put_bytes(0x825A594, test::lz77_compress(pattern(4096, 2)));
        // The edge's stream must end before the font's, 72 bytes on.
        std::vector<uint8_t> edge(128, 0x31);
        // The two halves differ so that the test can see the second one land 1024 bytes after the
        // first.
        std::fill(edge.begin() + 64, edge.end(), 0x32);
        rom.put_bytes(0x825A960, test::lz77_compress(edge));
        std::vector<uint8_t> font(0x200 + 0x160);
        // Each 32-byte glyph half is filled with one value, 0x77 plus its number, so number 13
        // reads as 0x84848484 before recolouring.
        for (size_t i = 0; i < font.size(); ++i) font[i] = uint8_t(0x77 + i / 32);
        rom.put_bytes(0x825A9A8, test::lz77_compress(font));
        rom.put_bytes(0x825BB34, test::lz77_compress(std::vector<uint8_t>(32, 0xAB)));
        rom.put_bytes(0x825BB50, test::lz77_compress(std::vector<uint8_t>(32, 0xCD)));
    }
};

// Pairs the ROM fixture with a fresh core. The list and the cache are reached through pointer
// registers 0 and 1, the rest of the state through numbered variables, and a test normally sets
// those variables, runs one routine and reads the results back.
class Crafting : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    // The core is rebuilt with the same ROM, an empty inventory and the same random seed, so the
    // cases of a test do not influence each other and the draws repeat exactly.
    void reset() {
        core = test::make_hardware_core(fixture.rom.bytes());
        ASSERT_TRUE(init_heap(*core));
        test::put_actor_table(*core, kActors, 48);
        write_pointer_register(*core, 0, kList);
        write_pointer_register(*core, 1, kCache);
        test::GuestWriter w(*core);
        // A count of 255 means the item is not owned, so the inventory has to be filled with 255
        // and not with 0 to match a player who never had anything.
        for (uint32_t id = 0; id < 32; ++id) w.put8(kInventoryCounts + id, 255);
        // Name pictures: 640 bytes for every item and language.
        for (uint32_t item = 0; item < 32; ++item)
            for (uint32_t l = 0; l < 5; ++l) w.put32(0x2000B08 + 20 * item + 4 * l, name_lz(item, l));
        w.put32(kWorkParameter, kWork);
        w.put32(0x3000000, 1234).put32(0x3000004, 5678).put32(0x3000008, 9012);  // random seed
    }
    // Packs each name once and remembers its address, as reset() runs many times per test; 0 marks
    // a name not packed yet, which works because addresses start at kLzArea. The first reset()
    // adds the names after the core is built, so loading them relies on the core seeing ROM bytes
    // written later.
    uint32_t name_lz(uint32_t item, uint32_t language) {
        if (names[item][language] == 0) names[item][language] = fixture.put_lz(pattern(640, uint8_t(item * 16 + language)));
        return names[item][language];
    }

    // The parameter length is compared after a successful call only. Tests of failing calls can
    // therefore leave out the length.
    DispatchResult call(uint32_t routine, uint32_t arguments = 0, int32_t expected_bytes = 0) {
        int32_t bytes = 99;
        const DispatchResult answer = dispatch_script_routine(*core, routine, arguments, bytes);
        if (answer == kDone) { EXPECT_EQ(bytes, expected_bytes) << std::hex << routine; }
        return answer;
    }
    // Changes just the listed counts, so earlier calls in the same test still apply to other
    // items.
    void own(std::initializer_list<std::pair<uint32_t, uint8_t>> counts) {
        for (auto [id, n] : counts) core->write8(kInventoryCounts + id, n);
    }
    uint8_t count(uint32_t id) { return core->read8(kInventoryCounts + id); }
    uint32_t actor(uint32_t i) { return test::actor_at(*core, i); }
    uint8_t active(uint32_t i) { return core->read8(actor(i) + actor::kActive); }
    int16_t x_of(uint32_t i) { return int16_t(core->read16(actor(i) + actor::kX + 2)); }
    uint16_t offer(uint32_t i) { return read_halfword_variable(*core, 35 + i); }
    // The draw the next random_in_range would give, without using it up.
    uint32_t peek_random(uint32_t low, uint32_t high) {
        // The generator's whole state is taken to be the twelve seeded bytes, so putting them back
        // lets the routine under test make the very draw returned here.
        uint8_t saved[12];
        for (uint32_t i = 0; i < 12; ++i) saved[i] = core->read8(0x3000000 + i);
        const uint32_t r = random_in_range(*core, low, high);
        for (uint32_t i = 0; i < 12; ++i) core->write8(0x3000000 + i, saved[i]);
        return r;
    }

    Fixture fixture;
    uint32_t names[32][5] = {};
    std::unique_ptr<MachineCore> core;
};

TEST_F(Crafting, TheOwnedListPlacesTheCursorAndTheIcons) {
    struct Case {
        const char* name;
        uint8_t wanted;  // byte variable 421
        uint8_t length;  // byte variable 96
        uint8_t cursor;
        bool back_hidden, on_hidden;
        uint32_t first_left;  // left icon entries first_left..3 spawned
        uint32_t right;       // right icons spawned
    };
    // Owned: 2, 5, 9 and 30; a count of 0 or 255 is none.
    const Case cases[] = {
        {"before the first", 0, 4, 0, true, false, 4, 3},
        {"exact match", 9, 4, 2, false, false, 2, 1},
        {"between ids", 6, 4, 2, false, false, 2, 1},
        {"past the last", 31, 4, 3, false, true, 1, 0},
        {"the last", 30, 4, 3, false, true, 1, 0},
        {"four right icons at most", 0, 9, 0, true, false, 4, 4},
        {"right icons up to the length", 5, 5, 1, false, false, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        own({{2, 1}, {5, 254}, {9, 3}, {17, 0}, {30, 7}, {31, 255}});
        write_byte_variable(*core, 421, c.wanted);
        write_byte_variable(*core, 96, c.length);
        for (uint32_t a : {8u, 9u}) core->write8(actor(a) + actor::kActive, 1);
        ASSERT_EQ(call(kBuildList), kDone);
        // A 0 follows the last id, but 0 is also a legal item id, as the next test shows, so the
        // zero byte alone does not mark the end.
        const std::vector<uint8_t> list = {2, 5, 9, 30, 0};
        for (uint32_t i = 0; i < list.size(); ++i) EXPECT_EQ(core->read8(kList + i), list[i]) << i;
        EXPECT_EQ(read_byte_variable(*core, 97), c.cursor);
        EXPECT_EQ(active(8), c.back_hidden ? 0 : 1);
        EXPECT_EQ(active(9), c.on_hidden ? 0 : 1);
        for (uint32_t p = 0; p < 4; ++p) {
            EXPECT_EQ(active(kIconActorBase + p), p >= c.first_left ? 1 : 0) << "left " << p;
            if (p >= c.first_left) { EXPECT_EQ(x_of(kIconActorBase + p), int16_t(16 * p)); }
        }
        // The right icons are actors 25 to 28, not entries of the icon table, and start at x 176,
        // clear of the left icons, which end at x 48.
        for (uint32_t k = 1; k <= 5; ++k) {  // actor 29 just past the right icons
            EXPECT_EQ(active(24 + k), k <= c.right ? 1 : 0) << "right " << k;
            if (k <= c.right) {
                EXPECT_EQ(x_of(24 + k), int16_t(16 * (k + 10)));
                EXPECT_EQ(core->read32(actor(24 + k) + actor::kScriptBase), 0x88E5020u);
                EXPECT_EQ(core->read8(actor(24 + k) + actor::kFlags) & 12, 8) << "spawn's priority kept";
            }
        }
        // The cursor's item fills the first picture, list position 0 the second.
        const uint32_t item = list[c.cursor];
        // Pictures are copied in rows of 256 bytes to a destination with 1024 bytes per row, so
        // source byte 256 + 1 ends up at 1024 + 1. The second picture lies 256 bytes to the right
        // of the first, in the same rows.
        EXPECT_EQ(core->read8(0x2005720 + 1024 + 1), pattern(2048, uint8_t(item))[256 + 1]);
        EXPECT_EQ(core->read8(0x2005820 + 1024), pattern(2048, 2)[256]);
        EXPECT_EQ(core->read8(0x2004740), pattern(32, 0x82)[0]);
        EXPECT_EQ(read_byte_variable(*core, 99), item % 6);
    }
}

TEST_F(Crafting, TheOwnedListScansEveryIdUpTo31) {
    // Ids 0 and 31 are the two ends of the scan, and 254 is the highest count that still means
    // owned.
    own({{0, 1}, {31, 254}});
    write_byte_variable(*core, 421, 31);
    write_byte_variable(*core, 96, 2);
    ASSERT_EQ(call(kBuildList), kDone);
    EXPECT_EQ(core->read8(kList), 0);
    EXPECT_EQ(core->read8(kList + 1), 31);
    EXPECT_EQ(core->read8(kList + 2), 0);
    EXPECT_EQ(read_byte_variable(*core, 97), 1);
}

TEST_F(Crafting, AnEmptyListHidesNeitherArrow) {
    for (uint32_t a : {8u, 9u}) core->write8(actor(a) + actor::kActive, 1);
    write_byte_variable(*core, 96, 0);
    ASSERT_EQ(call(kBuildList), kDone);
    EXPECT_EQ(core->read8(kList), 0);
    // With length 0 the last position is -1, stored as 255. No arrow is hidden, as the cursor is
    // not at position 0.
    EXPECT_EQ(read_byte_variable(*core, 97), 255);
    EXPECT_EQ(active(8), 1);
    EXPECT_EQ(active(9), 1);
}

TEST_F(Crafting, AnItemWithoutAPictureIsDrawnAsItem14) {
    own({{20, 1}});
    write_byte_variable(*core, 96, 1);
    ASSERT_EQ(call(kBuildList), kDone);
    EXPECT_EQ(core->read8(0x2005720 + 5), pattern(2048, 14)[5]);
    // The palette and the marks come from item 14 too, so picture, colours and marks stay in
    // agreement: 14 % 6 = 2.
    EXPECT_EQ(core->read8(0x2004720 + 5), pattern(32, 0x80 + 14)[5]);
    EXPECT_EQ(read_byte_variable(*core, 99), 14 % 6);
}

TEST_F(Crafting, MovingTheCursorSlidesTheIcons) {
    struct Case {
        const char* name;
        bool on;
        uint8_t from, length, to;
        uint8_t back_arrow, on_arrow;  // 7 = untouched
        uint32_t first_left;
        int32_t left_shift;            // x of entry p is 16 p + shift
        uint32_t right;
        int32_t right_x;
    };
    // Left icons number as many as the lower of the old and new positions, right icons length - 1
    // - new position, at most four. Going back from 5 to 4 with length 6 gives four left and one
    // right. The arrow on the side the cursor leaves is shown, and the one ahead is hidden when
    // the cursor reaches the end.
    const Case cases[] = {
        {"on from 0", true, 0, 6, 1, 1, 7, 4, 0, 4, 192},
        {"on to the last", true, 4, 6, 5, 1, 0, 0, 0, 0, 192},
        {"back to 0", false, 1, 6, 0, 0, 1, 4, -16, 4, 160},
        {"back from 5", false, 5, 6, 4, 7, 1, 0, -16, 1, 160},
        {"on to one before the last", true, 3, 6, 4, 1, 7, 1, 0, 1, 192},
        {"on with four right icons at most", true, 0, 8, 1, 1, 7, 4, 0, 4, 192},
        {"back to 1", false, 2, 6, 1, 7, 1, 3, -16, 4, 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        // Owning items 1 to 6 puts item p + 1 at position p, which the picture checks at the end
        // of the loop rely on.
        own({{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}});
        write_byte_variable(*core, 421, 0);
        ASSERT_EQ(call(kBuildList), kDone);
        // With all icons active beforehand, an icon that must disappear is caught if the move
        // forgets to remove it. The 7 in the arrow actors likewise shows an arrow that was not
        // touched.
        for (uint32_t e = 0; e < 11; ++e) core->write8(actor(kIconActorBase + e) + actor::kActive, 1);
        for (uint32_t a : {8u, 9u}) core->write8(actor(a) + actor::kActive, 7);
        write_byte_variable(*core, 97, c.from);
        write_byte_variable(*core, 96, c.length);
        write_byte_variable(*core, 98, 9);
        ASSERT_EQ(call(c.on ? kCursorOn : kCursorBack), kDone);
        EXPECT_EQ(read_byte_variable(*core, 97), c.to);
        EXPECT_EQ(read_byte_variable(*core, 98), 1);
        EXPECT_EQ(active(8), c.back_arrow);
        EXPECT_EQ(active(9), c.on_arrow);
        const uint32_t script = c.on ? 0x88E503C : 0x88E5028;
        for (uint32_t e = 0; e < 11; ++e) {
            const bool left = e < 4 && e >= c.first_left;
            // Entries 6 to 9 are the right icons here, while 4, 5 and 10 must end up inactive
            // after a move in either direction.
            const bool right = e >= 6 && e < 6 + c.right;
            ASSERT_EQ(active(kIconActorBase + e), left || right ? 1 : 0) << "entry " << e;
            if (left) { EXPECT_EQ(x_of(kIconActorBase + e), int16_t(16 * e + c.left_shift)); }
            if (right) { EXPECT_EQ(x_of(kIconActorBase + e), int16_t(16 * (e - 6) + c.right_x)); }
            if (left || right) {
                EXPECT_EQ(core->read32(actor(kIconActorBase + e) + actor::kScriptBase), script);
                // The moving icons have their priority bits cleared, unlike the resting right
                // icons, which keep 8 from the spawn.
                EXPECT_EQ(core->read8(actor(kIconActorBase + e) + actor::kFlags) & 12, 0);
            }
        }
        // The new position's item is the first picture, the old one the second.
        EXPECT_EQ(core->read8(0x2005720 + 3), pattern(2048, uint8_t(c.to + 1))[3]);
        EXPECT_EQ(core->read8(0x2005820 + 3), pattern(2048, uint8_t(c.from + 1))[3]);
    }
}

TEST_F(Crafting, TheCursorStopsAtBothEnds) {
    struct Case {
        uint32_t routine;
        uint8_t cursor, length;
    };
    // Variable 98 reports whether the cursor moved. A cursor already past the end, like 9 with
    // length 4, must be refused as well as one on the last item, and so must the 255 that an empty
    // list leaves.
    for (const Case& c : {Case{kCursorOn, 3, 4}, Case{kCursorOn, 9, 4}, Case{kCursorOn, 255, 0},
                          Case{kCursorBack, 0, 4}}) {
        write_byte_variable(*core, 97, c.cursor);
        write_byte_variable(*core, 96, c.length);
        write_byte_variable(*core, 98, 1);
        ASSERT_EQ(call(c.routine), kDone);
        EXPECT_EQ(read_byte_variable(*core, 97), c.cursor);
        EXPECT_EQ(read_byte_variable(*core, 98), 0);
    }
}

TEST_F(Crafting, ChoosingAnItemAndItsName) {
    own({{4, 1}, {8, 2}});
    write_byte_variable(*core, 96, 2);
    ASSERT_EQ(call(kBuildList), kDone);
    write_byte_variable(*core, 97, 1);
    ASSERT_EQ(call(kChooseItem), kDone);
    EXPECT_EQ(read_byte_variable(*core, 9), 8);
    EXPECT_EQ(read_byte_variable(*core, 421), 8);
    // The language number picks one of the item's five name pointers. Language 3 of item 8 is at
    // 20 * 8 + 12, the pointer that is replaced below to make the load fail.
    core->write8(0x200460B, 3);
    ASSERT_EQ(call(kLoadName), kDone);
    EXPECT_EQ(core->read8(0x2004720 + 639), pattern(640, 8 * 16 + 3)[639]);
    core->write32(0x2000B08 + 20 * 8 + 12, 0x8000000);  // not LZ77
    EXPECT_EQ(call(kLoadName), kFailed);
}

TEST_F(Crafting, TheOffersFollowTheRules) {
    struct Case {
        const char* name;
        uint16_t count;
        bool allow_40, keep_40_off_first;
        std::vector<uint16_t> must;      // offered, in this card order from card 0
        std::vector<uint16_t> possible;  // the rest is drawn from these
    };
    // Item 3 is in recipes 1, 2 (kind 2), 3 (twice) and 40.
    const Case cases[] = {
        {"40 first", 2, true, false, {40}, {1, 2, 3}},
        {"40 not first", 3, true, true, {}, {1, 3, 40}},
        {"40 not allowed", 2, false, false, {}, {1, 2, 3}},
        {"kind 2 offered for fewer than three", 1, false, false, {}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint16_t> seen;
        for (int run = 0; run < 24; ++run) {
            reset();
            write_byte_variable(*core, 421, 3);
            write_halfword_variable(*core, 34, c.count);
            write_flag(*core, 134, c.allow_40);
            write_flag(*core, 194, c.keep_40_off_first);
            // reset() restores the seed, so without these extra draws all 24 runs would offer the
            // same recipes. Run r skips 3 * r draws, which keeps the outcome varied and still
            // repeatable.
            for (int skip = 0; skip < run * 3; ++skip) random_in_range(*core, 0, 7);
            ASSERT_EQ(call(kChooseRecipes), kDone);
            // The cache has four bytes per item: a mark that it is filled, then up to three recipe
            // ids. Item 3 starts at 4 * 3 = 12.
            EXPECT_EQ(core->read8(kCache + 12), 1);
            std::vector<uint16_t> got;
            for (uint32_t i = 0; i < c.count; ++i) {
                got.push_back(offer(i));
                EXPECT_EQ(core->read8(kCache + 12 + 1 + i), offer(i)) << "cached";
            }
            for (size_t i = 0; i < c.must.size(); ++i) EXPECT_EQ(got[i], c.must[i]);
            for (size_t i = c.must.size(); i < got.size(); ++i) {
                EXPECT_NE(std::find(c.possible.begin(), c.possible.end(), got[i]), c.possible.end()) << got[i];
                for (size_t j = 0; j < i; ++j) EXPECT_NE(got[i], got[j]) << "offers are distinct";
            }
            seen.insert(seen.end(), got.begin(), got.end());
        }
        // Checks the other direction: a routine that offers permitted recipes but leaves one of
        // them out for good would pass the checks above.
        for (uint16_t id : c.possible)
            EXPECT_NE(std::find(seen.begin(), seen.end(), id), seen.end()) << id << " is offered sometimes";
    }
}

TEST_F(Crafting, TheOffersAreCachedUntilTheCacheIsCleared) {
    write_byte_variable(*core, 421, 3);
    write_halfword_variable(*core, 34, 2);
    ASSERT_EQ(call(kChooseRecipes), kDone);
    const uint16_t first[2] = {offer(0), offer(1)};
    for (int i = 0; i < 10; ++i) {
        // Clearing the offer variables shows that the second call writes them again from the
        // cache. New draws would be likely to differ at least once in ten rounds.
        write_halfword_variable(*core, 35, 0);
        write_halfword_variable(*core, 36, 0);
        ASSERT_EQ(call(kChooseRecipes), kDone);
        EXPECT_EQ(offer(0), first[0]);
        EXPECT_EQ(offer(1), first[1]);
    }
    for (uint32_t i = 0; i < 40; ++i) core->write32(kCache + 4 * i, 0xFFFFFFFF);
    // The cache is 160 bytes. The word behind it carries a marker, so clearing one word too many
    // is noticed.
    core->write32(kCache + 160, 0x12345678);
    ASSERT_EQ(call(kClearCache), kDone);
    for (uint32_t i = 0; i < 40; ++i) ASSERT_EQ(core->read32(kCache + 4 * i), 0u) << i;
    EXPECT_EQ(core->read32(kCache + 160), 0x12345678u);
}

TEST_F(Crafting, TheDrawsAreBounded) {
    // Item 6 is in recipe 3 alone: a second distinct offer never comes.
    write_byte_variable(*core, 421, 6);
    write_halfword_variable(*core, 34, 2);
    EXPECT_EQ(call(kChooseRecipes), kFailed);
    // The first offer is already stored when the search for a second gives up, so a failed call
    // can leave part of the offers changed.
    EXPECT_EQ(offer(0), 3);

    // No candidate at all.
    reset();
    write_byte_variable(*core, 421, 29);
    write_halfword_variable(*core, 34, 1);
    EXPECT_EQ(call(kChooseRecipes), kFailed);

    // More than 80 candidates: item 9 in every field of every recipe.
    for (uint32_t id = 1; id <= 80; ++id)
        for (uint32_t k = 0; k < 3; ++k) fixture.rom.put16(RecipeRecord::field_address(id, k), field(9, 1));
    reset();
    // Candidates are counted per field and not per recipe, so 80 recipes with three matching
    // fields give 240.
    write_byte_variable(*core, 421, 9);
    write_halfword_variable(*core, 34, 1);
    EXPECT_EQ(call(kChooseRecipes), kFailed);

    // Three asked for, only recipes 1 and 3 without recipe 40 and kind 2.
    reset();
    write_byte_variable(*core, 421, 3);
    write_halfword_variable(*core, 34, 3);
    EXPECT_EQ(call(kChooseRecipes), kFailed);

    // A count the cache cannot hold.
    reset();
    write_byte_variable(*core, 421, 3);
    write_halfword_variable(*core, 34, 4);
    EXPECT_EQ(call(kChooseRecipes), kFailed);
}

TEST_F(Crafting, TheCandidatesReachRecipe80AndHoldEighty) {
    struct Case {
        const char* name;
        uint32_t naming;     // fields naming item 9, from recipe 1 field 0 on
        uint32_t only;       // else: the one recipe naming item 9
        DispatchResult answer;
    };
    const Case cases[] = {
        {"eighty candidates", 80, 0, kDone},
        {"an 81st candidate", 81, 0, kFailed},
        {"recipe 80 is a candidate", 0, 80, kDone},
        {"recipe 81 is not", 0, 81, kFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t id = 1; id <= 81; ++id)
            for (uint32_t k = 0; k < 3; ++k) {
                // Counting fields across recipes, 80 covers recipes 1 to 26 completely, 78 fields,
                // and the first two of recipe 27. The 81st is the last field of recipe 27. In the
                // other two cases a single recipe names item 9, in its middle field.
                const bool names = c.naming ? 3 * (id - 1) + k < c.naming : id == c.only && k == 1;
                // The remaining fields name item 1, so they are filled but do not match the wanted
                // item.
                fixture.rom.put16(RecipeRecord::field_address(id, k), names ? field(9, 1) : field(1, 1));
            }
        reset();
        write_byte_variable(*core, 421, 9);
        write_halfword_variable(*core, 34, 1);
        EXPECT_EQ(call(kChooseRecipes), c.answer);
        if (c.answer == kDone && c.only) { EXPECT_EQ(offer(0), c.only); }
    }
}

TEST_F(Crafting, TheIngredientPaletteShowsWhatIsAtHand) {
    struct Case {
        const char* name;
        uint8_t count3, count5;
        bool missing0, missing1;
    };
    // Recipe 1: item 3 x 2, item 5 x 12, an empty field.
    const Case cases[] = {
        {"all at hand", 2, 12, false, false},
        {"too few", 1, 200, true, false},
        {"none", 255, 0, true, true},
        {"254 is still a count", 254, 254, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        own({{3, c.count3}, {5, c.count5}});
        write_halfword_variable(*core, 36, 1);
        // The parameters are a card number and an unaligned destination address, five bytes in
        // all. The 0xFFFF at the destination shows that the first colour is set to 0.
        test::GuestWriter(*core).put8(0x2000200, 1).put32(0x2000201, 0x2000300).put16(0x2000300, 0xFFFF);
        ASSERT_EQ(call(kPalette, 0x2000200, 5), kDone);
        EXPECT_EQ(core->read16(0x2000300), 0);
        // An empty field is never missing, so it gets the colours of an ingredient at hand.
        const bool missing[3] = {c.missing0, c.missing1, false};
        for (uint32_t k = 0; k < 3; ++k)
            for (uint32_t i = 0; i < 3; ++i)
                EXPECT_EQ(core->read16(0x2000302 + 6 * k + 2 * i), (missing[k] ? 0x2220 : 0x1110) + i) << k;
        // The palette is full with these: one zero colour, three for each of the three fields and
        // six closing ones make 16 colours, or 32 bytes.
        for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(core->read16(0x2000314 + 2 * i), 0x3330 + i);

        write_halfword_variable(*core, 224, 1);
        // The check must agree with the colours: it gives 1 only when no field is shown as
        // missing.
        ASSERT_EQ(call(kCheck), kDone);
        EXPECT_EQ(read_byte_variable(*core, 104), c.missing0 || c.missing1 ? 0 : 1);
    }
}

TEST_F(Crafting, TheCardsAreDrawn) {
    own({{7, 255}, {5, 1}});
    write_halfword_variable(*core, 34, 2);
    write_halfword_variable(*core, 35, 41);  // item 7 x 4, item 5 x 1
    write_halfword_variable(*core, 36, 1);   // item 3 x 2, item 5 x 12
    ASSERT_EQ(call(kDrawCards, kWorkParameter, 4), kDone);
    // The font: glyph g upper half at 0x800 + 32 g; the recoloured words.
    EXPECT_EQ(core->read32(kWork + 0x800), 0x77777777u);
    // Glyphs are recoloured by subtracting a word from all their words: 0x33333333 for glyph 2 and
    // 0x66666666 for glyph 4, in both the upper and the lower half.
    EXPECT_EQ(core->read32(kWork + 0x840), 0x79797979u - 0x33333333u);
    EXPECT_EQ(core->read32(kWork + 0x880), 0x7B7B7B7Bu - 0x66666666u);
    EXPECT_EQ(core->read32(kWork + 0x9A0), 0x84848484u - 0x33333333u);  // lower halves too
    EXPECT_EQ(core->read32(kWork + 0x9E0), 0x86868686u - 0x66666666u);
    // The frame pieces, row by row at a stride of 1024.
    EXPECT_EQ(core->read8(kWork + 0x41A0 + 1024 + 5), pattern(1216, 1)[608 + 5]);
    EXPECT_EQ(core->read8(kWork + 0x41A0 + 512 + 5), pattern(1216, 1)[512 + 5]);
    EXPECT_EQ(core->read8(kWork + 0x4A00 + 7 * 1024 + 9), pattern(4096, 2)[7 * 512 + 9]);
    EXPECT_EQ(core->read8(kWork + 0x38C0 + 63), 0x31);
    EXPECT_EQ(core->read8(kWork + 0x38C0 + 1024), 0x32);
    EXPECT_EQ(core->read8(kWork + 0x38C0 + 1024 + 63), 0x32);
    // Block i = 3 (recipe 1, field 0: item 3 x 2) at 0x1100 + 0x1800.
    const uint32_t b = kWork + 0x1100 + 0x800 * 3;
    const auto name3 = pattern(640, 3 * 16);
    auto word = [](const std::vector<uint8_t>& v, size_t i) {
        return uint32_t(v[i] | v[i + 1] << 8 | v[i + 2] << 16 | uint32_t(v[i + 3]) << 24);
    };
    EXPECT_EQ(core->read32(b), word(name3, 0));
    // A name has two rows of 320 bytes, and the second goes 1024 bytes further on, so source byte
    // 324 is 4 bytes into that row. The tens and units digits follow the name at 320 and 352.
    EXPECT_EQ(core->read32(b + 1024 + 4), word(name3, 324));
    EXPECT_EQ(core->read32(b + 320), core->read32(kWork + 0x800 + 32 * 0)) << "tens 0";
    EXPECT_EQ(core->read32(b + 352), core->read32(kWork + 0x800 + 32 * 2)) << "units 2";
    EXPECT_EQ(core->read32(b + 1376), core->read32(kWork + 0x960 + 32 * 2));
    // Block 4 (recipe 1 field 1: item 5 x 12) moves to 0x1280 and adds 0x33333333.
    const uint32_t b4 = kWork + 0x1280;
    EXPECT_EQ(core->read32(b4), word(pattern(640, 5 * 16), 0) + 0x33333333u);
    EXPECT_EQ(core->read32(b4 + 320), core->read32(kWork + 0x800 + 32 * 1));
    EXPECT_EQ(core->read32(b4 + 1344), core->read32(kWork + 0x960 + 32 * 1));
    // Block 5, the empty field: quantity 0 shows glyph 10 everywhere.
    const uint32_t b5 = kWork + 0x1280 + 0x800;
    // Glyph 10 lies at 0x800 + 32 * 10 = 0x940. Upper and lower halves alike use this one glyph
    // for an empty field.
    for (uint32_t t : {320u, 352u, 1344u, 1376u}) EXPECT_EQ(core->read32(b5 + t), core->read32(kWork + 0x940));
    // Palettes: card 0 with its own ingredient colours, card 1 halved with the unselected colours.
    EXPECT_EQ(core->read16(kWork + 32 + 2), 0x2220) << "item 7 is missing";
    EXPECT_EQ(core->read16(kWork + 32 + 8), 0x1110);
    EXPECT_EQ(core->read8(kWork + 96), 0xAB);
    const auto p41 = pattern(32, 41 * 5), p1 = pattern(32, 5);
    EXPECT_EQ(core->read16(kWork), uint16_t(p41[0] | p41[1] << 8));
    const uint16_t c1 = uint16_t(p1[0] | p1[1] << 8);
    // Shifting right and masking with 0x3DEF halves each 5-bit channel without letting a bit slip
    // into its neighbour, and bit 15 is kept: 0x7FFF becomes 0x3DEF, each channel going from 31 to
    // 15.
    EXPECT_EQ(core->read16(kWork + 64), uint16_t((c1 & 0x8000) | ((c1 >> 1) & 0x3DEF)));
    EXPECT_EQ(core->read8(kWork + 128), 0xCD) << "the closing palette after the last card";
    EXPECT_EQ(core->read8(kWork + 0x1000 + 1024), pattern(2048, 41 * 3)[256]);
    EXPECT_EQ(core->read8(kWork + 0x4800 + 1), pattern(2048, 3)[1]);

    // There is room for three cards, so a count of four must be refused.
    write_halfword_variable(*core, 34, 4);
    EXPECT_EQ(call(kDrawCards, kWorkParameter), kFailed);
}

TEST_F(Crafting, TheCardsMoveAndTheSelectionWraps) {
    struct Case {
        uint32_t routine;
        uint8_t selected, after;
        int32_t v[3], h[3];
    };
    // The first two routines set speeds and leave the selection alone. Rotating back lowers it and
    // rotating on raises it, both modulo 3, so 0 goes back to 2 and 2 goes on to 0.
    const Case cases[] = {
        {kSetA, 1, 1, {-22, 12, 10}, {2, 0, -2}},
        {kSetB, 0, 0, {22, -10, -12}, {2, -2, 0}},
        {kRotateBack, 0, 2, {10, 12, -22}, {2, 0, -2}},
        {kRotateBack, 2, 1, {10, 12, -22}, {2, 0, -2}},
        {kRotateOn, 2, 0, {-10, 22, -12}, {2, -2, 0}},
        {kRotateOn, 1, 2, {-10, 22, -12}, {2, -2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine << " from " << int(c.selected));
        reset();
        own({{3, 5}, {5, 1}});
        write_halfword_variable(*core, 35, 2);
        write_halfword_variable(*core, 36, 1);
        write_halfword_variable(*core, 37, 3);
        write_byte_variable(*core, 416, c.selected);
        // Just the two rotating routines take the work area's address, four bytes, since they also
        // rewrite the card palettes there.
        const bool rotates = c.routine == kRotateBack || c.routine == kRotateOn;
        ASSERT_EQ(call(c.routine, kWorkParameter, rotates ? 4 : 0), kDone);
        EXPECT_EQ(read_byte_variable(*core, 416), c.after);
        for (uint32_t p = 0; p < 3; ++p) {
            // The group of actors depends on the selection before the rotation: selected 1 and p 2
            // give 10 + 2 * (6 + 4) = 30, with its partner 31.
            const uint32_t first = 10 + 2 * (6 * c.selected + 2 * p);
            for (uint32_t a : {first, first + 1}) {
                EXPECT_EQ(core->read32(actor(a) + actor::kVelocityX), uint32_t(c.v[p] * 65536)) << p;
                EXPECT_EQ(core->read32(actor(a) + actor::kVelocityHeight), uint32_t(c.h[p] * 65536)) << p;
                // Y and height move by opposite amounts, so both have to be changed together to
                // keep the pair balanced.
                EXPECT_EQ(core->read32(actor(a) + actor::kVelocityY), uint32_t(-c.h[p] * 65536)) << p;
            }
        }
        if (!rotates) continue;
        const uint16_t recipes[3] = {2, 1, 3};
        for (uint32_t i = 0; i < 3; ++i) {
            const auto p = pattern(32, uint8_t(recipes[i] * 5));
            const uint16_t colour = uint16_t(p[2] | p[3] << 8);
            // The newly selected card gets full colours and its own ingredient palette, with a
            // zero first colour and the closing colours 20 bytes in. The others are halved and get
            // the unselected palette.
            if (i == c.after) {
                EXPECT_EQ(core->read16(kWork + 64 * i + 2), colour);
                EXPECT_EQ(core->read16(kWork + 64 * i + 32), 0);
                EXPECT_EQ(core->read16(kWork + 64 * i + 52), 0x3330);
            } else {
                EXPECT_EQ(core->read16(kWork + 64 * i + 2), uint16_t((colour & 0x8000) | ((colour >> 1) & 0x3DEF)));
                EXPECT_EQ(core->read8(kWork + 64 * i + 32), 0xAB);
            }
        }
    }
}

TEST_F(Crafting, MakingConsumesAndFilesTheProduct) {
    // The nine of item 0 must survive: recipe 1's empty field reads as item 0 with quantity 0 and
    // may not use any up.
    own({{3, 5}, {5, 12}, {0, 9}});
    for (uint32_t s = 0; s < 4; ++s) core->write8(kMadeItems + s, uint8_t(s + 1));
    // Slot 5 is taken, so slot 4 is a gap between used slots, and making must fill it without
    // touching its neighbour.
    core->write8(kMadeItems + 5, 7);
    write_halfword_variable(*core, 35, 2);
    write_halfword_variable(*core, 36, 1);
    write_byte_variable(*core, 416, 1);
    ASSERT_EQ(call(kTake), kDone);
    // Taking looks up the selected card's recipe, stores its id and value, and leaves the
    // inventory alone. The later steps need this id: the making step uses it for the quantities,
    // and files it in the slot found in between.
    EXPECT_EQ(read_halfword_variable(*core, 224), 1);
    EXPECT_EQ(read_halfword_variable(*core, 6), 101);
    EXPECT_EQ(read_byte_variable(*core, 416), 1);
    ASSERT_EQ(call(kFindSlot), kDone);
    EXPECT_EQ(read_byte_variable(*core, 422), 4);
    EXPECT_EQ(read_byte_variable(*core, 0), 1);
    ASSERT_EQ(call(kMake), kDone);
    EXPECT_EQ(count(3), 3);
    EXPECT_EQ(count(5), 0);
    EXPECT_EQ(count(0), 9);
    EXPECT_EQ(core->read8(kMadeItems + 4), 1);
    EXPECT_EQ(core->read8(kMadeItems + 5), 7);

    for (uint32_t s = 0; s < 29; ++s) core->write8(kMadeItems + s, 1);
    core->write8(kMadeItems + 29, 0);
    ASSERT_EQ(call(kFindSlot), kDone);
    EXPECT_EQ(read_byte_variable(*core, 422), 29) << "the last slot";
    EXPECT_EQ(read_byte_variable(*core, 0), 1);

    for (uint32_t s = 0; s < 30; ++s) core->write8(kMadeItems + s, 1);
    core->write8(kMadeItems + 30, 0);
    // When no slot is free the result is 0 and the slot variable keeps its old value, so the
    // result has to be read first.
    write_byte_variable(*core, 422, 17);
    ASSERT_EQ(call(kFindSlot), kDone);
    EXPECT_EQ(read_byte_variable(*core, 0), 0) << "slots 30 and 31 are not used";
    EXPECT_EQ(read_byte_variable(*core, 422), 17);
}

TEST_F(Crafting, TheRollSpoilsByRate) {
    // The rate is divided by 25 and rounded down, and the craft spoils when the draw is below
    // that. Rate 49 gives 1, which no draw is below; rate 50 gives 2, which a draw of 1 satisfies.
    // Rate 125 gives 5 and has to spoil all forty, so the draw from 1 must stay below 5.
    for (uint8_t rate : {0, 24, 25, 49, 50, 74, 75, 99, 100, 124, 125, 255}) {
        SCOPED_TRACE(int(rate));
        fixture.put_recipe(41, {field(7, 4), field(5, 1), 0}, 0, rate);  // item 5 has 5 marks
        reset();
        uint32_t spoiled = 0;
        for (int i = 0; i < 40; ++i) {
            // A spoiled round gives one item back, so the counts are set again for each round.
            own({{5, 3}, {7, 2}});
            core->write8(kMadeItems + 6, 41);
            write_byte_variable(*core, 422, 6);
            // For the roll this variable holds the recipe id, while the card tests above use it
            // for the number of the selected card.
            write_byte_variable(*core, 416, 41);
            const uint32_t d = peek_random(1, 5);
            ASSERT_EQ(call(kRoll), kDone);
            const bool expect_spoiled = d < rate / 25u;
            spoiled += expect_spoiled;
            if (expect_spoiled) {
                EXPECT_EQ(core->read8(kMadeItems + 6), 0);
                // The outcome is 1 for a good craft, 2 for a spoiled one that returns an
                // ingredient and 3 for a spoiled one that returns nothing. For 2, variable 97
                // names the returned item.
                EXPECT_EQ(read_byte_variable(*core, 96), 2);
                EXPECT_EQ(read_byte_variable(*core, 97), 5);
                EXPECT_EQ(count(5), 4) << "given back";
                EXPECT_EQ(count(7), 2) << "one mark only: kept";
            } else {
                EXPECT_EQ(core->read8(kMadeItems + 6), 41);
                EXPECT_EQ(read_byte_variable(*core, 96), 1);
                EXPECT_EQ(read_byte_variable(*core, 97), 0);
                EXPECT_EQ(count(5), 3);
            }
        }
        if (rate < 50) { EXPECT_EQ(spoiled, 0u); }
        if (rate >= 125) { EXPECT_EQ(spoiled, 40u); }
        if (rate >= 50 && rate < 125) {
            EXPECT_GT(spoiled, 0u);
            EXPECT_LT(spoiled, 40u);
        }
    }
}

TEST_F(Crafting, ASpoiledCraftWithoutFiveMarksGivesNothingBack) {
    // Items 7 and 3 have one and three marks, so neither is returned. Rate 200 gives 200 / 25 = 8,
    // above any draw, so a single roll is enough.
    fixture.put_recipe(41, {field(7, 4), field(3, 1), 0}, 0, 200);
    reset();
    own({{7, 1}, {3, 1}});
    // The 66 shows that outcome 3 does not write the returned item, so variable 97 has a meaning
    // after outcomes 1 and 2 only.
    write_byte_variable(*core, 97, 66);
    write_byte_variable(*core, 422, 2);
    core->write8(kMadeItems + 2, 41);
    write_byte_variable(*core, 416, 41);
    ASSERT_EQ(call(kRoll), kDone);
    EXPECT_EQ(read_byte_variable(*core, 96), 3);
    EXPECT_EQ(read_byte_variable(*core, 97), 66);
    EXPECT_EQ(core->read8(kMadeItems + 2), 0);
    EXPECT_EQ(count(7), 1);
    EXPECT_EQ(count(3), 1);
}

TEST_F(Crafting, DispatchIgnoresBit0AndFailsOnABadAccess) {
    // These take no parameters and can therefore also be run from text. The four that need
    // parameters are refused there, as the loop after this one checks.
    const uint32_t without_parameters[] = {kClearCache, kBuildList, kLoadName, kCursorOn, kCursorBack,
                                           kChooseItem, kChooseRecipes, kSetA, kSetB, kCheck,
                                           kFindSlot, kTake, kRoll, kMake};
    // The variables are set so that the routines succeed one after another in the order listed:
    // item 3 is owned and named by a recipe, one card is wanted and recipe 1 is chosen.
    own({{3, 1}});
    write_byte_variable(*core, 421, 3);
    write_halfword_variable(*core, 34, 1);
    write_halfword_variable(*core, 224, 1);
    write_byte_variable(*core, 96, 1);
    for (uint32_t routine : without_parameters) {
        EXPECT_EQ(call(routine + 1), kDone) << std::hex << routine;
        EXPECT_TRUE(dispatch_text_routine(*core, routine)) << std::hex << routine;
    }
    for (uint32_t routine : {kPalette, kDrawCards, kRotateBack, kRotateOn}) {
        EXPECT_EQ(run_crafting_text_routine(*core, routine), kNotMine) << std::hex << routine;
        EXPECT_FALSE(dispatch_text_routine(*core, routine));
    }
    int32_t bytes = 7;
    EXPECT_EQ(run_crafting_script_routine(*core, 0x8023520, 0, bytes), kNotMine);
    // A routine that is not handled must leave the parameter length alone, so the 7 is still
    // there.
    EXPECT_EQ(bytes, 7);
    EXPECT_EQ(run_crafting_text_routine(*core, 0x8024734), kNotMine);

    core->read8(0x1000);  // off the map
    ASSERT_TRUE(core->bad_access);
    // The bad access is not cleared between calls, so one stray read makes all the routines that
    // follow report failure, with a length of 0.
    for (uint32_t routine : without_parameters) {
        bytes = 7;
        EXPECT_EQ(run_crafting_script_routine(*core, routine, 0, bytes), kFailed) << std::hex << routine;
        EXPECT_EQ(bytes, 0);
    }
    EXPECT_EQ(call(kDrawCards, kWorkParameter), kFailed);
}

}  // namespace
}  // namespace pn
