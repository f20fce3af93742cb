// The scrolling scene: map columns and text rows that follow the scroll
// value, the spawn countdowns, launches and thresholds.
#include "scenes/scene_80cb.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/actors.h"
#include "engine/game_variables.h"
#include "services/dma_queue.h"
#include "services/heap.h"
#include "scenes/scene_fixture.h"
#include "support/actor_fixture.h"
#include "support/guest_builder.h"
#include "support/text_fixtures.h"

namespace pn {
namespace {

using test::GuestWriter;

// Guest address where the helpers place a routine's argument bytes before passing it this pointer.
constexpr uint32_t kArgs = 0x02010000;
constexpr uint32_t kText = 0x08100000;
constexpr uint32_t kThresholds = 0x086E966C;

// One entry of the DMA ring in its memory order: source, destination and byte count. The defaulted
// comparison lets a whole queue be checked against a list.
struct Queued {
    uint32_t source, destination, bytes;
    bool operator==(const Queued&) const = default;
};

// Owns a ROM image and a core built from it, and calls the scene's routines directly through their
// script, actor and text entry points. The helpers write the arguments, preset the outputs and
// read the DMA queue back. A test that changes the ROM after SetUp has to build the core again and
// reinstall the actor table, since the core comes from the bytes as they were at that moment.
class ScrollScene : public ::testing::Test {
protected:
    void SetUp() override {
        // A slot record is six bytes: the actor used by single spawns, then five actors for the
        // countdown spawns. Slot 0 therefore has 40 and 1 to 5, slot 1 has 41 and 6 to 10. Slots 2
        // to 4 get just their first byte, actors 42 to 44.
        rom.put_bytes(0x086E9696, {40, 1, 2, 3, 4, 5, 41, 6, 7, 8, 9, 10});   // slot records 0 and 1
        for (uint32_t d = 2; d < 5; ++d) rom.put8(0x086E9696 + 6 * d, uint8_t(40 + d));
        // Countdown start values for the two kinds: five for the first kind, 0 to 4, then four for
        // the second, 0, 5, 6 and 7.
        rom.put_bytes(0x086E96B4, {0, 1, 2, 3, 4, 0, 5, 6, 7});
        // Text records are 8 bytes apart and hold a text pointer followed by the scroll value at
        // which the row appears, here 100 and 200.
        rom.put32(0x086E94CC, kText).put16(0x086E94D0, 100);                 // text record 0
        rom.put32(0x086E94D4, kText).put16(0x086E94D8, 200);                 // text record 1
        rom.put_bytes(kText, {0xFF});
        // Nineteen ascending thresholds, 10, 20 and so on up to 190.
        for (uint32_t k = 0; k < 19; ++k) rom.put16(kThresholds + 2 * k, uint16_t(10 + 10 * k));
        core_ = test::make_hardware_core(rom.bytes());
        init_heap(core());
        init_dma_queue(core());
        GuestWriter guest(core());
        test::put_empty_window_list(guest);
        test::install_actor_table(core(), 60, 0, 59);
        // kNoAffineSlot marks an entry as free, so the tests start with all 32 affine slots
        // available.
        for (uint32_t i = 0; i < 32; ++i) guest.put8(kAffineSlotUse + i, kNoAffineSlot);
    }
    MachineCore& core() { return *core_; }
    uint32_t actor(uint32_t i) { return test::actor_at(core(), i); }
    DispatchResult script(uint32_t routine, std::vector<uint8_t> args, int32_t& bytes) {
        GuestWriter(core()).put_bytes(kArgs, args);
        // A value that no tested routine reports, so a later check of the byte count proves that
        // the routine wrote it.
        bytes = -99;
        return run_scene_80cb_script_routine(core(), routine, kArgs, bytes);
    }
    DispatchResult script(uint32_t routine, std::vector<uint8_t> args = {}) {
        int32_t bytes = 0;
        return script(routine, std::move(args), bytes);
    }
    // The actor form also passes the calling actor's record. yield is preset to 7 for the same
    // reason as bytes, so a reported 0 has to come from the routine.
    DispatchResult actor_form(uint32_t routine, uint32_t caller, std::vector<uint8_t> args, int32_t& bytes,
                              uint32_t& yield) {
        GuestWriter(core()).put_bytes(kArgs, args);
        bytes = -99;
        yield = 7;
        return run_scene_80cb_actor_routine(core(), routine, actor(caller), kArgs, bytes, yield);
    }
    DispatchResult actor_form(uint32_t routine, uint32_t caller, uint8_t slot) {
        int32_t bytes = 0;
        uint32_t yield = 0;
        return actor_form(routine, caller, {slot}, bytes, yield);
    }
    // Halfword variable 35 is the scroll value that the column, text row, recording and threshold
    // routines read.
    void set_scroll(uint16_t v) { write_halfword_variable(core(), 35, v); }
    // Reads the pending entries without consuming them. The indices count words and an entry takes
    // three, so they advance by 3 and return to 0 after 252, which gives the ring 85 entries.
    std::vector<Queued> queued() {
        std::vector<Queued> out;
        for (uint32_t i = core().read8(kDmaQueueRead); i != core().read8(kDmaQueueWrite); i = i == 252 ? 0 : i + 3) {
            const uint32_t a = kDmaQueueRing + 4 * i;
            out.push_back({core().read32(a), core().read32(a + 4), core().read32(a + 8)});
        }
        return out;
    }
    // Moving the read index up to the write index drops the pending entries without running the
    // transfers.
    void clear_queue() { core().write8(kDmaQueueRead, core().read8(kDmaQueueWrite)); }

    test::RomBuilder rom;
    std::unique_ptr<MachineCore> core_;
};

// A routine reports the same length with bit 0 of its address clear or set. 0x080CC39C is the one
// script routine here with arguments: an actor index and a little-endian word.
TEST_F(ScrollScene, RoutinesReportTheirArgumentBytesWithBitZeroIgnored) {
    struct Row {
        uint32_t routine;
        std::vector<uint8_t> args;
        int32_t bytes;
    } rows[] = {
        {0x080CBD90, {}, 0}, {0x080CBDF4, {}, 0}, {0x080CBE54, {}, 0}, {0x080CC0D0, {}, 0},
        {0x080CC198, {}, 0}, {0x080CC328, {}, 0}, {0x080CC39C, {30, 1, 2, 3, 4}, 5},
        {0x080CC3C8, {}, 0}, {0x080CC484, {}, 0}, {0x080CC4AC, {}, 0},
    };
    for (const Row& row : rows)
        for (uint32_t bit : {0u, 1u}) {
            int32_t bytes = 0;
            EXPECT_EQ(script(row.routine | bit, row.args, bytes), kDone) << std::hex << row.routine;
            EXPECT_EQ(bytes, row.bytes) << std::hex << row.routine;
        }
    for (uint32_t routine : {0x080CBF1Cu, 0x080CC264u, 0x080CBF64u, 0x080CC29Cu})
        for (uint32_t bit : {0u, 1u}) {
            int32_t bytes = 0;
            uint32_t yield = 0;
            EXPECT_EQ(actor_form(routine | bit, 30, {0}, bytes, yield), kDone) << std::hex << routine;
            EXPECT_EQ(bytes, 1);
            EXPECT_EQ(yield, 0u);
        }
    int32_t bytes = 0;
    uint32_t yield = 0;
    EXPECT_EQ(script(0x080CBD8C, {}, bytes), kNotMine);
    EXPECT_EQ(actor_form(0x080CBD90, 30, {0}, bytes, yield), kNotMine);
    EXPECT_EQ(run_scene_80cb_text_routine(core(), 0x080CC39C), kNotMine);  // takes parameters
    EXPECT_EQ(run_scene_80cb_text_routine(core(), 0x080CC4AD), kDone);
    // The word 1, 2, 3, 4 given to 0x080CC39C earlier was stored in actor 30's height
    // acceleration, and the calls made since then left it there.
    EXPECT_EQ(core().read32(actor(30) + actor::kAccelerationHeight), 0x04030201u);
}

// The flag is set before the first call, so a failure must be reported whether or not the routine
// itself touches a bad address.
TEST_F(ScrollScene, EveryRoutineAnswersTwoAfterABadAccess) {
    core().bad_access = true;
    for (uint32_t routine : {0x080CBD90u, 0x080CBDF4u, 0x080CC328u, 0x080CC3C8u, 0x080CC484u, 0x080CC4ACu})
        EXPECT_EQ(script(routine), kFailed) << std::hex << routine;
    EXPECT_EQ(actor_form(0x080CBF1C, 30, 0), kFailed);
    EXPECT_EQ(run_scene_80cb_text_routine(core(), 0x080CBD90), kFailed);
}

// A column is written only when the scroll is a multiple of 8 and at least 256: 248 is too small
// and 257 is not aligned. The entry is scroll / 8 modulo 32, two bytes wide, in map row 1. Scroll
// 504 gives column 31, so 0x40 + 62 = 0x7E. At 512 the column 256 pixels ahead has bit 8 set and
// falls into the second block, 0x800 further on.
TEST_F(ScrollScene, MapColumnIsWrittenTwoHundredFiftySixPixelsAhead) {
    struct Row {
        uint16_t scroll;
        uint32_t destination;  // 0: nothing queued
    } rows[] = {{248, 0}, {257, 0}, {256, 0x0600C040}, {264, 0x0600C042}, {504, 0x0600C07E}, {512, 0x0600C840}};
    for (const Row& row : rows) {
        clear_queue();
        set_scroll(row.scroll);
        ASSERT_EQ(script(0x080CBD90), kDone);
        const auto q = queued();
        if (row.destination == 0) {
            EXPECT_TRUE(q.empty()) << row.scroll;
            continue;
        }
        // The column is two tiles high, and the map rows are 64 bytes apart, so it takes two
        // separate transfers of one halfword.
        EXPECT_EQ(q, (std::vector<Queued>{{0x02014020, row.destination, 2}, {0x02014022, row.destination + 64, 2}}))
            << row.scroll;
        EXPECT_EQ(core().read16(0x02014020), 1);
        EXPECT_EQ(core().read16(0x02014022), 1);
    }
}

// The window is 32 tiles wide and two rows high. Its tiles start at 2 + 64 * window, so window 1
// begins at 66 and its second row at 98. The window's handle is stored at 0x03003E40 + 4 * window.
TEST_F(ScrollScene, RowTextWindowWrapsItsStripIntoTheOtherScreenBlock) {
    // Column 0: one strip of 32 entries only.
    ASSERT_TRUE(show_row_text_window(core(), 0x086E94CC, 1, 0));
    EXPECT_EQ(queued(), (std::vector<Queued>{{0x02013F20, 0x0600C040, 64}, {0x02013F60, 0x0600C080, 64}}));
    EXPECT_EQ(core().read16(0x02013F20), 66);
    EXPECT_EQ(core().read16(0x02013F20 + 2 * 32), 98);
    const uint32_t window = core().read32(0x03003E44);
    EXPECT_NE(window, 0u);

    // Column 3 with bit 8 set: 29 entries from column 3 of the second block,
    // then 3 in the first block.
    clear_queue();
    // Scroll 0x118 is column 3 of the second block, which leaves room for 29 entries, or 58 bytes.
    // The other 3 entries, 6 bytes, go to column 0 of the first block from a second buffer at
    // 0x02013FA0.
    ASSERT_TRUE(show_row_text_window(core(), 0x086E94CC, 0, 0x100 + 24));
    EXPECT_EQ(queued(), (std::vector<Queued>{{0x02013F20, 0x0600C846, 58},
                                             {0x02013F5A, 0x0600C886, 58},
                                             {0x02013FA0, 0x0600C040, 6},
                                             {0x02013FA6, 0x0600C080, 6}}));
    // The tile numbers continue across the split. The first row ends with tile 30 in this buffer
    // and goes on with 31 to 33 in the other; the second row starts at 34 and goes on with 63 to
    // 65.
    EXPECT_EQ(core().read16(0x02013F20 + 2 * 28), 2 + 28);
    EXPECT_EQ(core().read16(0x02013F20 + 2 * 29), 2 + 32);
    EXPECT_EQ(core().read16(0x02013FA0), 31);
    EXPECT_EQ(core().read16(0x02013FA0 + 2 * 2), 33);
    EXPECT_EQ(core().read16(0x02013FA0 + 2 * 3), 63);
    EXPECT_EQ(core().read16(0x02013FA0 + 2 * 5), 65);
    EXPECT_NE(core().read32(0x03003E40), 0u);
}

// Byte variable 97 is the next text record and 96 the window slot to use. The halfword at
// 0x03002CCA drops by one on every call, whether or not a row is due, so four calls take it from
// 10 to 6.
TEST_F(ScrollScene, TextRowsCycleTheirSlotAndScrollEveryCall) {
    core().write16(0x03002CCA, 10);
    set_scroll(99);
    ASSERT_EQ(script(0x080CBDF4), kDone);
    EXPECT_EQ(read_byte_variable(core(), 97), 0);
    EXPECT_EQ(core().read16(0x03002CCA), 9);
    EXPECT_EQ(core().read32(0x03002C90) & 0x3C, 0x04u);

    // 200 meets the limits of both records, yet one call shows one row, so it takes two calls for
    // variable 97 to reach 2.
    set_scroll(200);
    ASSERT_EQ(script(0x080CBDF4), kDone);
    ASSERT_EQ(script(0x080CBDF4), kDone);
    EXPECT_EQ(read_byte_variable(core(), 97), 2);
    EXPECT_EQ(read_byte_variable(core(), 96), 2);
    EXPECT_NE(core().read32(0x03003E44), 0u);
    // Going back to record 0 makes another row due. Showing it moves the slot in variable 96 from
    // 2 round to 0.
    write_byte_variable(core(), 97, 0);
    ASSERT_EQ(script(0x080CBDF4), kDone);
    EXPECT_EQ(read_byte_variable(core(), 96), 0);
    EXPECT_EQ(core().read16(0x03002CCA), 6);
}

TEST_F(ScrollScene, TextRowsFailWithoutAWindow) {
    // A nonzero handle is planted so that the 0 read afterwards proves the failed attempt stored
    // its empty result.
    core().write32(0x03003E40, 0x1234);
    // Large blocks use up most of the heap quickly, then 4-byte requests take what is left, until
    // no allocation can succeed. Variable 97 must stay 0, so the row that was not shown still
    // comes next.
    while (heap_alloc(core(), 1024, false) != 0) {}
    while (heap_alloc(core(), 4, false) != 0) {}
    set_scroll(100);
    EXPECT_EQ(script(0x080CBDF4), kFailed);
    EXPECT_EQ(core().read32(0x03003E40), 0u);
    EXPECT_EQ(read_byte_variable(core(), 97), 0);
}

// The start routine loads slot 1's countdowns, five bytes from 0x030037D5. A countdown at 0 spawns
// its actor and is reset to 32, while the others lose one. Each countdown has a toggle byte that
// switches between 0 and 12 when its actor spawns, which shifts successive spawns sideways.
TEST_F(ScrollScene, CountdownSpawnsAlternateTheirToggleOffset) {
    ASSERT_EQ(actor_form(0x080CBF1C, 30, 1), kDone);
    EXPECT_EQ(core().read8(0x030037D5), 0);
    EXPECT_EQ(core().read8(0x030037D6), 1);
    EXPECT_EQ(core().read8(0x030037D9), 4);
    core().write32(actor(30) + actor::kX, whole_position(50));
    core().write32(actor(30) + actor::kHeight, whole_position(20));
    core().write8(actor(30) + actor::kActive, 5);
    uint32_t toggles[2] = {};
    for (int round = 0; round < 2; ++round) {
        GuestWriter(core()).put_bytes(0x030037D5, {0, 5, 5, 5, 5});
        toggles[round] = core().read8(0x03003DD1);
        ASSERT_EQ(actor_form(0x080CBF64, 30, 1), kDone);
        EXPECT_EQ(core().read8(0x030037D5), 32);
        // Taking off the caller's x of 50 and the toggle leaves the random part, which may be 0, 4
        // or 8.
        const int32_t dx = int16_t(core().read16(actor(6) + actor::kX + 2)) - 50 - int32_t(toggles[round]);
        EXPECT_TRUE(dx == 0 || dx == 4 || dx == 8) << dx;
        EXPECT_EQ(int16_t(core().read16(actor(6) + actor::kHeight + 2)), 21);
        EXPECT_EQ(core().read32(actor(6) + actor::kY), 0xFFFF8000u);
        EXPECT_EQ(core().read32(actor(6) + actor::kScriptBase), 0x088FC348u);
        EXPECT_EQ(core().read8(actor(6) + actor::kFlags) & 12, 12);
    }
    EXPECT_EQ(toggles[0], 0u);
    EXPECT_EQ(toggles[1], 12u);
    EXPECT_EQ(core().read8(0x03003DD1), 0);
    // The other countdowns only counted down.
    EXPECT_EQ(core().read8(0x030037D6), 4);
    EXPECT_EQ(core().read8(0x030037D9), 4);
    EXPECT_EQ(core().read8(actor(7) + actor::kActive), 0);
}

TEST_F(ScrollScene, CountdownStartsAndSpawnsStayInTheirSlot) {
    // Slot 1: countdowns 0x30037D5.., toggles 0x3003DD1..; the bytes either side are marked.
    const struct {
        uint32_t start, spawn;
        std::vector<uint8_t> countdowns;  // 0x30037D4 .. 0x30037DA after the start
        uint32_t spawned;                 // actors 6 .. 5 + spawned when every countdown is 0
        uint8_t reset;
    } cases[] = {
        {0x080CBF1C, 0x080CBF64, {0xEE, 0, 1, 2, 3, 4, 0xEE}, 5, 32},
        {0x080CC264, 0x080CC29C, {0xEE, 0, 5, 6, 7, 0xEE, 0xEE}, 4, 18},
    };
    for (const auto& c : cases) {
        // 0xEE marks the bytes around the slot. The second kind has four countdowns, so the slot's
        // fifth byte must keep its mark as well, and it must not touch any toggle.
        GuestWriter(core()).put_bytes(0x030037D4, std::vector<uint8_t>(7, 0xEE));
        GuestWriter(core()).put_bytes(0x03003DD0, std::vector<uint8_t>(7, 0xEE));
        ASSERT_EQ(actor_form(c.start, 30, 1), kDone);
        std::vector<uint8_t> got;
        for (uint32_t a = 0x030037D4; a < 0x030037DB; ++a) got.push_back(core().read8(a));
        EXPECT_EQ(got, c.countdowns) << std::hex << c.start;
        const bool kind_a = c.start == 0x080CBF1C;
        for (uint32_t a = 0x03003DD0; a < 0x03003DD7; ++a)
            EXPECT_EQ(core().read8(a), kind_a && a > 0x03003DD0 && a < 0x03003DD6 ? 0 : 0xEE) << std::hex << a;

        GuestWriter(core()).put_bytes(0x030037D5, {0, 0, 0, 0, 0});
        // The actors are freed before each spawn call, so that an active byte of 1 comes from this
        // call and not from the previous case.
        for (uint32_t n = 6; n < 12; ++n) core().write8(actor(n) + actor::kActive, 0);
        ASSERT_EQ(actor_form(c.spawn, 30, 1), kDone);
        for (uint32_t i = 0; i < 5; ++i) {
            EXPECT_EQ(core().read8(0x030037D5 + i), i < c.spawned ? c.reset : 0) << std::hex << c.spawn << " " << i;
            EXPECT_EQ(core().read8(actor(6 + i) + actor::kActive), i < c.spawned ? 1 : 0) << std::hex << c.spawn;
        }
    }
}

// The caller's active byte selects an offset formula, and 0 and 9 add nothing. For 5 the x offset
// is the toggle's 12 plus 4 times the first draw: 12 + 4 * 1 = 16. The height is the caller's 20
// plus 1 before any offset is added.
TEST_F(ScrollScene, CountdownSpawnOffsetsFollowTheCallersActiveByte) {
    core().write32(actor(30) + actor::kX, whole_position(50));
    core().write32(actor(30) + actor::kHeight, whole_position(20));
    // Draws r1 = 1, r2 = 2 and a toggle of 12.
    const struct {
        uint8_t active;
        int32_t dx, dheight;
    } cases[] = {{0, 0, 0},  {1, 16, 24}, {2, 16, 16}, {3, 0, 20}, {4, 16, 4},
                 {5, 16, 0}, {6, 16, 16}, {7, 24, 20}, {8, 16, 4}, {9, 0, 0}};
    for (const auto& c : cases) {
        // A spawn uses up random draws and flips the toggle, so the draws, the countdowns and the
        // toggle are set again for every case.
        ASSERT_TRUE(test::seed_next_draws(core(), 0, 3, {1, 2}));
        core().write8(actor(30) + actor::kActive, c.active);
        GuestWriter(core()).put_bytes(0x030037D5, {0, 5, 5, 5, 5});
        core().write8(0x03003DD1, 12);
        ASSERT_EQ(actor_form(0x080CBF64, 30, 1), kDone);
        EXPECT_EQ(int16_t(core().read16(actor(6) + actor::kX + 2)), 50 + c.dx) << int(c.active);
        EXPECT_EQ(int16_t(core().read16(actor(6) + actor::kHeight + 2)), 21 + c.dheight) << int(c.active);
    }
}

// The second kind resets to 18 instead of 32, and here places its actor at the caller's x with no
// offset. The first countdown starts at 0, so actor 1 appears on the very first call, while the
// second drops from 5 to 4 and actor 2 stays free.
TEST_F(ScrollScene, CountdownSpawnsOfTheSecondKindTakeTheirScriptsFromTheTable) {
    GuestWriter(core()).put32(0x02002A54, 0x08811111).put32(0x02002A58, 0x08822222);
    ASSERT_EQ(actor_form(0x080CC264, 30, 0), kDone);  // 0, 5, 6, 7
    core().write32(actor(30) + actor::kX, whole_position(70));
    ASSERT_EQ(actor_form(0x080CC29C, 30, 0), kDone);
    EXPECT_EQ(core().read8(0x030037D0), 18);
    EXPECT_EQ(core().read8(0x030037D1), 4);
    EXPECT_EQ(core().read32(actor(1) + actor::kScriptBase), 0x08811111u);
    EXPECT_EQ(int16_t(core().read16(actor(1) + actor::kX + 2)), 70);
    EXPECT_EQ(core().read8(actor(2) + actor::kActive), 0);
}

TEST_F(ScrollScene, SingleSpawnsTakeTheFirstSlotWhoseActorIsFree) {
    rom.put8(0x086E9700 + 2, 3);
    rom.put32(0x086E96B8 + 24, 0x11110000).put32(0x086E96BC + 24, 0x22220000);
    // The ROM was changed after SetUp, so a new core is needed to see the new bytes, and its actor
    // table has to be installed again.
    core_ = test::make_hardware_core(rom.bytes());
    test::install_actor_table(core(), 60, 0, 59);
    GuestWriter(core()).put32(0x02002A44, 0x08833333);
    write_byte_variable(core(), 105, 2);
    // With actor 40 busy the search moves on to slot 1 and actor 41, and the slot number is
    // recorded at 0x03003CC8.
    core().write8(actor(40) + actor::kActive, 1);
    ASSERT_EQ(script(0x080CBE54), kDone);
    EXPECT_EQ(core().read8(actor(41) + actor::kActive), 3);
    EXPECT_EQ(core().read32(actor(41) + actor::kScriptBase), 0x08833333u);
    EXPECT_EQ(core().read32(actor(41) + actor::kVelocityX), 0x11110000u);
    EXPECT_EQ(core().read32(actor(41) + actor::kVelocityHeight), 0x22220000u);
    EXPECT_EQ(core().read8(0x03003CC8), 1);

    // When all five candidates are busy the routine changes nothing and still answers kDone. The
    // cleared script base shows that actor 41 was not started again.
    for (uint32_t n = 40; n < 45; ++n) core().write8(actor(n) + actor::kActive, 1);
    core().write32(actor(41) + actor::kScriptBase, 0);
    ASSERT_EQ(script(0x080CC0D0), kDone);
    EXPECT_EQ(core().read32(actor(41) + actor::kScriptBase), 0u);

    // The last slot is still taken when the four before it are busy.
    for (uint32_t routine : {0x080CBE54u, 0x080CC0D0u, 0x080CC198u}) {
        core().write8(actor(44) + actor::kActive, 0);
        ASSERT_EQ(script(routine), kDone);
        EXPECT_NE(core().read8(actor(44) + actor::kActive), 0) << std::hex << routine;
    }
}

// The scripts are chosen by stage modulo 5, so stage 5 uses entry 0 again. The actor of 0x080CC328
// is not reduced that way: it is 26 + stage, which is actor 31 for stage 5. Odd stages also move
// the side spawn 4 pixels to the right.
TEST_F(ScrollScene, StageScriptsRepeatEveryFiveStages) {
    GuestWriter guest(core());
    for (uint32_t k = 0; k < 5; ++k)
        guest.put32(0x02002A68 + 8 * k, 0x08870000 + k)
            .put32(0x02002A8C + 4 * k, 0x08880000 + k)
            .put32(0x02002AA0 + 4 * k, 0x08890000 + k);
    core().write32(actor(19) + actor::kX, whole_position(100));
    const struct {
        uint8_t stage;
        uint32_t step;
        int32_t shift;
    } cases[] = {{2, 2, 0}, {3, 3, 4}, {4, 4, 0}, {5, 0, 4}};
    for (const auto& c : cases) {
        write_byte_variable(core(), 105, c.stage);
        // Actors 40 and 41 are freed because each spawn takes the first free one. 0x080CC0D0 has
        // to run first to get 40, which leaves 41 for 0x080CC198.
        core().write8(actor(40) + actor::kActive, 0);
        core().write8(actor(41) + actor::kActive, 0);
        ASSERT_EQ(script(0x080CC0D0), kDone);
        ASSERT_EQ(script(0x080CC198), kDone);
        ASSERT_EQ(script(0x080CC328), kDone);
        EXPECT_EQ(core().read32(actor(40) + actor::kScriptBase), 0x08870000 + c.step) << int(c.stage);
        EXPECT_EQ(core().read32(actor(41) + actor::kScriptBase), 0x08880000 + c.step) << int(c.stage);
        EXPECT_EQ(core().read32(actor(26 + c.stage) + actor::kScriptBase), 0x08890000 + c.step) << int(c.stage);
        EXPECT_EQ(int16_t(core().read16(actor(41) + actor::kX + 2)), 100 - 16 + c.shift) << int(c.stage);
    }
}

TEST_F(ScrollScene, SideSpawnsStartBesideActorNineteen) {
    core().write32(actor(19) + actor::kX, whole_position(100));
    core().write32(actor(19) + actor::kHeight, whole_position(10));
    write_byte_variable(core(), 105, 1);
    ASSERT_EQ(script(0x080CC0D0), kDone);
    // The offsets add up from actor 19's x: 4 for the odd stage, -16 shared by both spawns and 36
    // for this one, so 124. The height is 10 + 15. The second spawn lacks the 36 and starts at 88.
    EXPECT_EQ(int16_t(core().read16(actor(40) + actor::kX + 2)), 100 + 4 - 16 + 36);
    EXPECT_EQ(int16_t(core().read16(actor(40) + actor::kHeight + 2)), 25);
    EXPECT_EQ(core().read32(actor(40) + actor::kVelocityX), 0xB000u);
    ASSERT_EQ(script(0x080CC198), kDone);
    EXPECT_EQ(int16_t(core().read16(actor(41) + actor::kX + 2)), 100 + 4 - 16);
    EXPECT_EQ(core().read32(actor(41) + actor::kVelocityX), uint32_t(-0x14000));
    EXPECT_EQ(core().read32(actor(41) + actor::kVelocityHeight), 0x20000u);
}

TEST_F(ScrollScene, LaunchSetUpGivesBothLaunchedActorsAnAffineSlot) {
    // Slot 0 is taken beforehand, so the search must skip it and hand out 1 to actor 10 and 2 to
    // actor 13, marking them as used.
    core().write8(kAffineSlotUse, 1);
    ASSERT_EQ(script(0x080CC3C8), kDone);
    EXPECT_EQ(core().read8(actor(10) + actor::kAffineSlot), 1);
    EXPECT_EQ(core().read8(actor(13) + actor::kAffineSlot), 2);
    EXPECT_EQ(core().read8(kAffineSlotUse + 2), 1);
    EXPECT_EQ(core().read32(actor(10) + actor::kVelocityX), uint32_t(-0x6000));
    EXPECT_EQ(core().read32(actor(13) + actor::kVelocityHeight), 0xB000u);
    EXPECT_EQ(core().read16(actor(13) + actor::kScaleStepY), 2);
    EXPECT_EQ(core().read32(actor(25) + actor::kAccelerationHeight), uint32_t(-1024));

    // A full table leaves the actors without a slot.
    for (uint32_t i = 0; i < 32; ++i) core().write8(kAffineSlotUse + i, 1);
    core().write8(actor(10) + actor::kAffineSlot, kNoAffineSlot);
    ASSERT_EQ(script(0x080CC3C8), kDone);
    EXPECT_EQ(core().read8(actor(10) + actor::kAffineSlot), kNoAffineSlot);
}

// Reaching a threshold exactly counts: 10 gives 1 and 190 gives all 19, while 189 gives 18. The
// scroll is compared as unsigned, since 60000 would be negative as a signed halfword and reach
// none.
TEST_F(ScrollScene, ThresholdsCountTheLeadingOnesReached) {
    struct Row {
        uint16_t scroll;
        uint8_t count;
    } rows[] = {{0, 0}, {9, 0}, {10, 1}, {25, 2}, {189, 18}, {190, 19}, {60000, 19}};
    for (const Row& row : rows) {
        set_scroll(row.scroll);
        ASSERT_EQ(script(0x080CC4AC), kDone);
        EXPECT_EQ(read_byte_variable(core(), 98), row.count) << row.scroll;
    }
}

// The buffer holds 40 halfwords, 80 bytes from 0x03003E50, and ends just before 0x03003EA0. The
// last five of the 45 calls store nothing and leave the count at 40, yet still answer kDone.
TEST_F(ScrollScene, RecordedScrollValuesStopBeforeTheNextWorkArea) {
    for (uint16_t k = 0; k < 45; ++k) {
        set_scroll(uint16_t(1000 + k));
        ASSERT_EQ(script(0x080CC484), kDone);
    }
    EXPECT_EQ(core().read8(0x03003580), 40);
    EXPECT_EQ(core().read16(0x03003E50), 1000);
    EXPECT_EQ(core().read16(0x03003E50 + 78), 1039);
    EXPECT_EQ(core().read16(0x03003EA0), 0);
}

TEST_F(ScrollScene, StageActorSpawnsAtItsStageX) {
    // The x table has a halfword per stage and the script table a word, so stage 3 reads offsets 6
    // and 12. The actor is 26 + 3 = 29.
    rom.put16(0x086E9714 + 6, 77);
    core_ = test::make_hardware_core(rom.bytes());
    test::install_actor_table(core(), 60, 0, 59);
    GuestWriter(core()).put32(0x02002AA0 + 12, 0x08844444);
    write_byte_variable(core(), 105, 3);
    ASSERT_EQ(script(0x080CC328), kDone);
    EXPECT_EQ(int16_t(core().read16(actor(29) + actor::kX + 2)), 77);
    EXPECT_EQ(int16_t(core().read16(actor(29) + actor::kHeight + 2)), 128);
    EXPECT_EQ(core().read32(actor(29) + actor::kScriptBase), 0x08844444u);
    EXPECT_EQ(core().read32(actor(29) + actor::kVelocityHeight), uint32_t(-0x8000));
}

}  // namespace
}  // namespace pn
