// The accessory shop: stock copy, cursors, ownership tests, buying and
// paying, through the script chain and the shop's own dispatchers.
#include "screens/shop.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/actors.h"
#include "engine/dispatch.h"
#include "engine/game_variables.h"
#include "screens/counter.h"
#include "screens/dress_up.h"
#include "screens/screen_dispatch.h"
#include "services/dma_queue.h"
#include "support/guest_builder.h"

namespace pn {
namespace {

constexpr uint32_t kActors = 0x2014000;
constexpr uint32_t kStockList = 0x2031000;
constexpr uint32_t kParameters = 0x2030000;
constexpr uint32_t kTiles = 0x8100000;
constexpr uint32_t kPlayerTable = 0x86EADEC;

constexpr uint32_t kLoad = 0x80CD654;
constexpr uint32_t kUp = 0x80CD854;
constexpr uint32_t kDown = 0x80CD8C0;
constexpr uint32_t kLeft = 0x80CD938;
constexpr uint32_t kRight = 0x80CD974;
constexpr uint32_t kPay = 0x80CD9C0;
constexpr uint32_t kBuy = 0x80CD9F8;
constexpr uint32_t kColourOwned = 0x80CDA84;
constexpr uint32_t kVariantsOwned = 0x80CDABC;
constexpr uint32_t kMissing = 0x80CDAF0;
constexpr uint32_t kStockTest = 0x80CDB08;
constexpr uint32_t kNumber = 0x80CDD7C;
// Script that actor 12 shows in place of the preview when the chosen colour is already owned.
constexpr uint32_t kOwnedMark = 0x88FCB52;

// A row of the stock list takes four bytes, with the price in the last two. The low three bits of
// colours are the colour count. In the shop's own copy the upper five bits hold the owned variants
// instead.
struct Stock {
    uint8_t part, colours;
    uint16_t price;
};

// The fixture opens shop 2 with five variants for each base part. Digit d gets the script address
// 0x8300000 + 4 * d, so a script of 0x830001C on an actor means that it shows a 7.
class Shop : public ::testing::Test {
protected:
    void SetUp() override {
        for (uint32_t part = 0; part < kBasePartCount; ++part) rom.put8(kPartVariantCounts + part, 5);
        rom.put32(kPlayerTable, 0x2003000);
        rom.put_bytes(kTiles, test::lz77_compress({1, 2, 3, 4}));
        core = test::make_hardware_core(rom.bytes());
        test::put_actor_table(*core, kActors, 40);
        test::GuestWriter w(*core);
        for (uint32_t p = 0; p < kPartCount; ++p) w.put32(0x2002260 + 4 * p, kTiles);
        for (uint32_t s = 0; s < 6; ++s) w.put32(0x2002230 + 4 * s, 0x2010000 + 0x100 * s);
        for (uint32_t d = 0; d < 10; ++d) w.put32(kDigitScripts + 4 * d, 0x8300000 + 4 * d);
        write_byte_variable(*core, kShopVariable, 2);
        // The list pointers are words indexed by shop number, so shop 2 has its pointer at byte 8.
        // Shop 3 gets none, which the stock test uses for its failing case.
        w.put32(kShopStockLists + 8, kStockList);
    }

    // The list has no length field: kNoPart in the place of a part ends it.
    void stock(const std::vector<Stock>& rows) {
        test::GuestWriter w(*core);
        uint32_t a = kStockList;
        for (const Stock& s : rows) {
            w.put8(a, s.part).put8(a + 1, s.colours).put16(a + 2, s.price);
            a += 4;
        }
        w.put8(a, kNoPart);
    }

    // The parameter count is compared only when the routine succeeds, so a failing call says
    // nothing about it.
    DispatchResult call(uint32_t routine, int32_t expected_bytes = 0) {
        int32_t bytes = 99;
        const DispatchResult answer = dispatch_script_routine(*core, routine, kParameters, bytes);
        if (answer == kDone) {
            EXPECT_EQ(bytes, expected_bytes) << std::hex << routine;
        }
        return answer;
    }
    void ok(uint32_t routine) { ASSERT_EQ(call(routine), kDone) << std::hex << routine; }

    // Writes the first of a part's four ownership bytes. Colour c is bit 0x80 >> c, so 0xF8 means
    // all five colours, and the low three bits belong to none.
    void own(uint32_t part, uint8_t bits) { core->write8(kPartOwnership + 4 * part, bits); }
    uint8_t owned(uint32_t part) { return core->read8(kPartOwnership + 4 * part); }
    uint8_t var(uint32_t n) { return read_byte_variable(*core, n); }
    uint32_t script(uint32_t a) { return core->read32(test::actor_at(*core, a) + actor::kScriptBase); }
    uint8_t colour(uint32_t row) { return core->read8(kShopColourCursors + row); }

    // DrawListWritesNamesAndBothMaps changes these bytes while the core is in use and expects it
    // to see them, so the builder must outlive the core. Being declared first, it is destroyed
    // last.
    test::RomBuilder rom;
    std::unique_ptr<MachineCore> core;
};

// The two dispatchers do not accept the same routines. kMissing is reached through both, with or
// without bit 0 set, 0x80CD594 through the text one, and kNumber, which takes three parameter
// bytes, through the script one.
TEST_F(Shop, DispatchContract) {
    int32_t bytes = 99;
    EXPECT_EQ(run_shop_script_routine(*core, 0x80CD594, 0, bytes), kNotMine);  // text only
    EXPECT_EQ(run_shop_script_routine(*core, 0x80CDD80, 0, bytes), kNotMine);
    EXPECT_EQ(bytes, 0);
    core->write8(kOwnedPartCount, 12);
    EXPECT_EQ(call(kMissing | 1), kDone);
    // The answer is 30 less the number of owned parts, so 12 gives 18 and 30 gives 0.
    EXPECT_EQ(var(1), 18);
    EXPECT_EQ(call(kNumber | 1, 3), kDone);
    EXPECT_EQ(run_shop_text_routine(*core, kNumber), kNotMine);
    core->write8(kOwnedPartCount, 30);
    EXPECT_EQ(run_shop_text_routine(*core, kMissing + 1), kDone);
    EXPECT_EQ(var(1), 0);

    core->bad_access = 1;
    EXPECT_EQ(call(kMissing), kFailed);
    EXPECT_EQ(run_shop_text_routine(*core, 0x80CD594), kFailed);
}

TEST_F(Shop, ShopkeeperPoses) {
    struct Case {
        uint32_t routine, script;
    };
    const Case cases[] = {
        {0x80CD594, 0x88FCA21}, {0x80CD5C8, 0x88FCA3D}, {0x80CD5DC, 0x88FCA59},
        {0x80CD5F0, 0x88FCA70}, {0x80CD604, 0x88FCA8C}, {0x80CD618, 0x88FCAB7},
        {0x80CD62C, 0x88FCACE}, {0x80CD640, 0x88FCAE5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run_shop_text_routine(*core, c.routine + 1), kDone);
        EXPECT_EQ(script(24), c.script);
    }
    // The eight plain poses leave this byte at 0. The routine called next also sets it to 16 and
    // stores its script address at 0x3001F7C.
    EXPECT_EQ(core->read8(0x3001FAC), 0);
    EXPECT_EQ(run_shop_text_routine(*core, 0x80CD5A8), kDone);
    EXPECT_EQ(script(24), 0x88FCA29u);
    EXPECT_EQ(core->read8(0x3001FAC), 16);
    EXPECT_EQ(core->read32(0x3001F7C), 0x88FCA29u);
}

TEST_F(Shop, LoadCopiesStockWithOwnedVariants) {
    stock({{3, 3, 120}, {7, 0xFD, 5}});
    own(3, 0x80);
    // The second ownership byte counts as well: 0x80 and 0x20 are combined with the colour count 3
    // into 0xA3 in the copy.
    core->write8(kPartOwnership + 4 * 3 + 1, 0x20);
    // Old values in the first and last of the six colour cursors, and in the row variable, show
    // that loading resets them.
    test::GuestWriter(*core).put8(kShopColourCursors, 4).put8(kShopColourCursors + 5, 4).put8(0x3002D91, 0xFF);
    write_byte_variable(*core, kShopRowVariable, 3);
    ok(kLoad);
    EXPECT_EQ(core->read32(kShopRowCount), 2u);
    EXPECT_EQ(core->read8(kShopStock), 3);
    EXPECT_EQ(core->read8(kShopStock + 1), 0xA3);
    EXPECT_EQ(core->read16(kShopStock + 2), 120);
    EXPECT_EQ(core->read8(kShopStock + 5), 5);  // list bits above the colour count are not copied
    EXPECT_EQ(core->read16(kShopStock + 6), 5);
    EXPECT_EQ(colour(0), 0);
    EXPECT_EQ(colour(5), 0);
    EXPECT_EQ(var(kShopRowVariable), 0);
    EXPECT_EQ(core->read8(0x3002D90), 0x50);
    EXPECT_EQ(core->read8(0x3002D91), 0xC1);
    EXPECT_EQ(core->read8(0x3002D92), 4);
    EXPECT_EQ(core->read8(0x3002D93), 8);

    stock(std::vector<Stock>(7, Stock{1, 1, 1}));
    EXPECT_EQ(call(kLoad), kFailed);  // more rows than the copy holds
    EXPECT_EQ(core->read8(kShopColourCursors), 0);
}

// Nothing is owned here, so a row move lands on colour 0. The colour cursor stops at the row's
// count less one, which is 4, 1 and 0 for the three rows.
TEST_F(Shop, CursorsStopAtTheEdges) {
    stock({{0, 5, 10}, {1, 2, 20}, {2, 1, 30}});
    ok(kLoad);
    struct Case {
        uint32_t routine;
        uint8_t row, colour, expected_row, expected_colour;
    };
    const Case cases[] = {
        {kUp, 0, 0, 0, 0},    {kDown, 0, 0, 1, 0},  {kDown, 2, 0, 2, 0}, {kUp, 2, 0, 1, 0},
        {kLeft, 0, 0, 0, 0},  {kRight, 0, 0, 0, 1}, {kRight, 0, 4, 0, 4}, {kLeft, 0, 4, 0, 3},
        {kRight, 1, 1, 1, 1}, {kRight, 2, 0, 2, 0}, {kRight, 0, 3, 0, 4}, {kDown, 1, 0, 2, 0},
        {kRight, 1, 0, 1, 1},
    };
    for (const Case& c : cases) {
        write_byte_variable(*core, kShopRowVariable, c.row);
        core->write8(kShopColourCursors + c.row, c.colour);
        const uint32_t marker = test::actor_at(*core, 25) + actor::kHeight;
        const uint32_t height = core->read32(marker);
        ok(c.routine);
        EXPECT_EQ(var(kShopRowVariable), c.expected_row) << std::hex << c.routine << " " << int(c.row);
        EXPECT_EQ(colour(c.expected_row), c.expected_colour) << std::hex << c.routine << " " << int(c.row);
        // Actor 25 marks the row and moves 16 pixels for each one, 0x100000 in 16.16 form. It must
        // stay put at an edge and on a colour change. The cast makes an upward move negative.
        const int32_t moved = int32_t(core->read32(marker) - height);
        EXPECT_EQ(moved, (int32_t(c.expected_row) - int32_t(c.row)) * 0x100000);
    }
}

TEST_F(Shop, MovingToARowStartsOnItsFirstColourNotYetOwned) {
    stock({{0, 5, 10}, {1, 5, 20}});
    core->write8(kPartOwnership + kPartOwnershipSize * 1, 0x80 | 0x40 | 0x10);  // colours 0, 1 and 3 owned
    ok(kLoad);
    write_byte_variable(*core, kShopRowVariable, 0);
    ok(kDown);
    // The search takes the first gap, colour 2, and not the place behind the last owned colour,
    // which would be 4.
    EXPECT_EQ(colour(1), 2);
    core->write8(kPartOwnership + kPartOwnershipSize * 0, 0);
    ok(kUp);
    EXPECT_EQ(colour(0), 0);
}

// The first answer is 2 for an owned colour and 0 otherwise. The second is 0 for no variant, 1 for
// some and 2 for all five. The value 0x07 has no colour bit set, so it counts as nothing owned.
TEST_F(Shop, OwnershipStates) {
    stock({{4, 5, 10}});
    ok(kLoad);
    struct Case {
        uint8_t owned, colour, colour_state, variants_state;
    };
    const Case cases[] = {
        {0x00, 0, 0, 0}, {0x80, 0, 2, 1}, {0x80, 1, 0, 1}, {0xF8, 3, 2, 2}, {0x07, 0, 0, 0},
    };
    for (const Case& c : cases) {
        own(4, c.owned);
        core->write8(kShopColourCursors, c.colour);
        ok(kColourOwned);
        EXPECT_EQ(var(97), c.colour_state) << int(c.owned) << " " << int(c.colour);
        ok(kVariantsOwned);
        EXPECT_EQ(var(97), c.variants_state) << int(c.owned);
    }
}

// The answer is 1 when a part in the list lacks one of its five colour bits, as 0x78 lacks colour
// 0. No load comes first, so the routine has to work from the list and not from the shop's copy.
TEST_F(Shop, StockTestLooksForAnIncompletePart) {
    stock({{4, 3, 10}, {5, 1, 10}});
    struct Case {
        uint8_t first, second, expected;
    };
    // Five bits make a part complete, whether its colours exist or not.
    const Case cases[] = {{0xF8, 0xF8, 0}, {0xFF, 0xF8, 0}, {0xF8, 0x80, 1}, {0x78, 0xF8, 1}};
    for (const Case& c : cases) {
        own(4, c.first);
        own(5, c.second);
        ok(kStockTest);
        EXPECT_EQ(var(97), c.expected) << int(c.first) << " " << int(c.second);
    }
    write_byte_variable(*core, kShopVariable, 3);  // no list there
    EXPECT_EQ(call(kStockTest), kFailed);
}

// Row 1 holds part 9 and its cursor is on colour 2, so the bit set is 0x80 >> 2 = 0x20. Money and
// the owned count must stay as they are, since buying and paying are separate routines.
TEST_F(Shop, BuyingMarksTheColourOwnedOnly) {
    stock({{6, 5, 10}, {9, 5, 40}});
    ok(kLoad);
    write_byte_variable(*core, kShopRowVariable, 1);
    core->write8(kShopColourCursors + 1, 2);
    write_halfword_variable(*core, kMoneyVariable, 100);
    core->write8(kOwnedPartCount, 3);
    ok(kBuy);
    EXPECT_EQ(owned(9), 0x20);
    EXPECT_EQ(script(12), kOwnedMark);
    EXPECT_EQ(read_halfword_variable(*core, kMoneyVariable), 100);
    EXPECT_EQ(core->read8(kOwnedPartCount), 3);
    EXPECT_EQ(core->read8(kShopStock + 5), 5);  // the copy keeps its bits
    // The copy still shows no owned bits for this row, so an answer of 2 must come from the
    // ownership table.
    ok(kColourOwned);
    EXPECT_EQ(var(97), 2);

    ok(kLeft);  // an unowned colour: the preview, not the mark
    EXPECT_NE(script(12), kOwnedMark);
    ok(kRight);
    EXPECT_EQ(script(12), kOwnedMark);
    EXPECT_EQ(read_halfword_variable(*core, kShopPriceVariable), 40);
}

TEST_F(Shop, PayingCountsTheMoneyDownOneUnitPerCall) {
    write_halfword_variable(*core, kMoneyVariable, 10);
    write_halfword_variable(*core, kShopToPayVariable, 3);
    // Three calls pay the three units. The fourth finds nothing left to pay and must change
    // nothing.
    for (int i = 0; i < 4; ++i) ok(kPay);
    EXPECT_EQ(read_halfword_variable(*core, kMoneyVariable), 7);
    EXPECT_EQ(read_halfword_variable(*core, kShopToPayVariable), 0);

    // The money runs out before the sum is paid. The second call still clears the last unit, so a
    // caller waiting for zero does not wait for ever.
    write_halfword_variable(*core, kMoneyVariable, 1);
    write_halfword_variable(*core, kShopToPayVariable, 2);
    ok(kPay);
    ok(kPay);
    EXPECT_EQ(read_halfword_variable(*core, kMoneyVariable), 0);  // never below nothing
    EXPECT_EQ(read_halfword_variable(*core, kShopToPayVariable), 0);

    // Each unit paid redraws the money digits.
    write_halfword_variable(*core, kMoneyVariable, 120);
    write_halfword_variable(*core, kShopToPayVariable, 3);
    for (int i = 0; i < 3; ++i) ok(kPay);
    // 120 less 3 is 117, so the three digits show 1, 1 and 7.
    EXPECT_EQ(script(18), 0x8300004u);
    EXPECT_EQ(script(19), 0x8300004u);
    EXPECT_EQ(script(20), 0x830001Cu);
}

TEST_F(Shop, RowMoveRedrawsHighlightPriceAndSwatches) {
    for (uint8_t i = 0; i < 3; ++i) rom.put8(0x86E97C3 + 5 * 3 + i, uint8_t(75 + i));  // swatch x, three colours
    // The swatch positions were just added to the ROM, so the machine is set up again before
    // anything is loaded.
    SetUp();
    ASSERT_TRUE(init_dma_queue(*core));
    test::GuestWriter w(*core);
    // Flat variant index of (part 4, 0) is 20 with five variants per part.
    for (uint32_t i = 0; i < 3; ++i) {
        w.put32(0x2002418 + 4 * (20 + i), 0x2032000 + 0x40 * i);
        w.put16(0x2032000 + 0x40 * i + 30, uint16_t(0x1110 * (i + 1)));
    }
    for (uint32_t i = 0; i < 5; ++i) w.put32(0x2002D4C + 4 * i, 0x8310000 + 4 * i);
    stock({{1, 2, 20}, {4, 3, 305}});
    own(4, 0xC0);  // the first free colour is 2
    ok(kLoad);
    // The new row has three colours, shown by actors 26 to 28. Actors 29 and 30 start active to
    // prove that unused swatches are switched off.
    for (uint32_t a : {29u, 30u}) w.put8(test::actor_at(*core, a) + actor::kActive, 1);
    ok(kDown);
    // Queued transfers reach video memory when the queue is drained, so the checks below must come
    // after this.
    drain_dma_queue(*core);
    // Row 0 is drawn off, row 1 on, both lines of eleven entries.
    EXPECT_EQ(core->read16(0x600C042), 0x7001);
    EXPECT_EQ(core->read16(0x600C042 + 64 + 20), 0x7001 + 21);
    EXPECT_EQ(core->read16(0x600C042 + 128), 0x7001 + 22 + 0x2000);
    EXPECT_EQ(core->read16(0x600C042 + 128 + 64 + 20), 0x7001 + 43 + 0x2000);
    EXPECT_EQ(colour(1), 2);
    EXPECT_EQ(read_halfword_variable(*core, kShopPriceVariable), 305);
    // The price 305 is drawn as the scripts for 3, 0 and 5, including the zero in the middle.
    EXPECT_EQ(script(21), 0x830000Cu);
    EXPECT_EQ(script(22), 0x8300000u);
    EXPECT_EQ(script(23), 0x8300014u);
    // Colour 15 of each variant becomes a swatch colour.
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(core->read16(0x5000384 + 2 * i), 0x1110 * (i + 1)) << i;
        EXPECT_EQ(script(26 + i), 0x8310000 + 4 * i) << i;
    }
    EXPECT_EQ(core->read8(test::actor_at(*core, 29) + actor::kActive), 0);
    EXPECT_EQ(core->read8(test::actor_at(*core, 30) + actor::kActive), 0) << "the last swatch actor";
    // Actor 31 points out the chosen colour: it takes the x of swatch 2, which is 75 + 2.
    EXPECT_EQ(core->read16(test::actor_at(*core, 31) + actor::kX + 2), 77);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(core->read16(test::actor_at(*core, 26 + i) + actor::kX + 2), 75 + i);
    EXPECT_EQ(core->read16(test::actor_at(*core, 21) + actor::kX + 2), 200);
    EXPECT_EQ(core->read16(test::actor_at(*core, 23) + actor::kX + 2), 216);
    EXPECT_EQ(core->read16(test::actor_at(*core, 21) + actor::kHeight + 2), 92);
    // The preview takes variant 2's palette into OBJ palette 5 (category 1).
    EXPECT_EQ(core->read16(0x5000280 + 32 + 30), 0x3330);

    // The reset routine goes back to the first colour not owned.
    struct Reset {
        uint8_t owned, colour;
    };
    // The cursor starts at 2 each time, so the result must come from the search. With 0xE0 the
    // first clear bit is colour 3, with 0xF0 it is colour 4, and with all five set the cursor goes
    // back to 0.
    for (const Reset& c : {Reset{0xE0, 3}, Reset{0xF0, 4}, Reset{0xF8, 0}}) {
        core->write8(kShopColourCursors + 1, 2);
        own(4, c.owned);
        ok(0x80CDA54);
        EXPECT_EQ(colour(1), c.colour) << int(c.owned);
    }
}

TEST_F(Shop, OwnedCountAndItsFrame) {
    core->write8(kOwnedPartCount, 27);  // digits by place value from x 184: tens at 192
    ok(0x80CD9EC);
    struct Shown {
        uint32_t actor, script;
        int32_t x;
    };
    // Actors 13 and 14 show the 2 and the 7. Three fixed scripts follow on actors 15 to 17, and
    // the whole group is spaced 8 pixels apart.
    const Shown shown[] = {{13, 0x8300008, 192}, {14, 0x830001C, 200}, {15, 0x88FCB42, 208},
                           {16, 0x88FCB0A, 216}, {17, 0x88FCAF2, 224}};
    for (const Shown& a : shown) {
        const uint32_t at = test::actor_at(*core, a.actor);
        EXPECT_EQ(script(a.actor), a.script) << a.actor;
        EXPECT_EQ(int16_t(core->read16(at + actor::kX + 2)), a.x) << a.actor;
        EXPECT_EQ(int16_t(core->read16(at + actor::kHeight + 2)), 20) << a.actor;
        EXPECT_EQ(core->read8(at + actor::kFlags) & 12, 4) << a.actor;
    }
}

TEST_F(Shop, DrawListWritesNamesAndBothMaps) {
    rom.put_bytes(0x8120000, test::lz77_compress({0x11, 0x22}));
    std::vector<uint8_t> top = test::lz77_compress({0xAA, 0xBB});
    std::vector<uint8_t> bottom = test::lz77_compress({0xCC, 0xDD});
    rom.put_bytes(0x8577918, top).put_bytes(0x8577924, bottom);
    test::GuestWriter w(*core);
    // The value 1 goes with the name pointers placed 120 bytes into their table below: thirty
    // words make up one group, and the second group is used.
    w.put8(0x200460B, 1);
    for (uint32_t p = 0; p < 30; ++p) w.put32(0x2002AF4 + 120 + 4 * p, 0x8120000);
    stock({{3, 2, 15}, {4, 2, 25}});
    ok(kLoad);
    ok(0x80CD734);
    EXPECT_EQ(core->read16(0x600C002), 0xBBAA);
    // Names start at tile 1, and each row has 22 tiles of 32 bytes, so the name of row 1 lies 22 *
    // 32 = 704 bytes further on.
    EXPECT_EQ(core->read16(0x6004020 + 704), 0x2211);
    // This is cell 139. Row 1 uses tiles 23 to 44, and the cell must hold the last of them, 1 + 22
    // + 11 + 10 = 44.
    const uint32_t cell = 33 + 64 + 32 + 10;  // row 1, second line, last column
    EXPECT_EQ(core->read16(0x600C000 + 2 * cell), 0x7001 + 22 + 11 + 10);
    EXPECT_EQ(core->read16(0x600E000 + 2 * cell), 0x9116);
    // The bottom map follows directly below the stock rows. Two rows of two lines take 128 cells,
    // so it starts at cell 33 + 128.
    EXPECT_EQ(core->read16(0x600C000 + 2 * (33 + 128)), 0xDDCC);
    EXPECT_EQ(core->read16(0x2013F78), 0x9001);
    EXPECT_EQ(read_halfword_variable(*core, kShopPriceVariable), 15);

    // The first byte of LZ77 data gives its type. With that cleared the map cannot be unpacked,
    // and drawing has to report the failure.
    rom.put8(0x8577924, 0);  // a broken bottom map
    EXPECT_EQ(call(0x80CD734), kFailed);
}

}  // namespace
}  // namespace pn
