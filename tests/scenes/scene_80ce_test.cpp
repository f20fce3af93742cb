// The staged scene: rows and grid of actors, the timeline and the step
// windows of each stage.
#include "scenes/scene_80ce.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/actors.h"
#include "engine/game_variables.h"
#include "services/dma_queue.h"
#include "services/heap.h"
#include "services/message_windows.h"
#include "support/actor_fixture.h"
#include "support/guest_builder.h"
#include "support/text_fixtures.h"

namespace pn {
namespace {

using test::GuestWriter;

// Guest address where script() writes a routine's argument bytes before the call, so the routine
// reads them from guest memory.
constexpr uint32_t kArgs = 0x02010000;
// Each timeline entry takes four bytes: a frame halfword, then a code halfword.
constexpr uint32_t kTimeline = 0x086E987C;
constexpr uint32_t kText = 0x08100000;
constexpr uint32_t kWindowEffect = 0x02012000;

class StagedScene : public ::testing::Test {
protected:
    void SetUp() override {
        // The frames rise through 50, 60, 70 and 80 with codes 1, 9, 3 and 6, so a frame counter
        // that only goes up meets the entries in order.
        rom.put16(kTimeline, 50).put16(kTimeline + 2, 1);
        rom.put16(kTimeline + 4, 60).put16(kTimeline + 6, 9);
        rom.put16(kTimeline + 8, 70).put16(kTimeline + 10, 3);
        rom.put16(kTimeline + 12, 80).put16(kTimeline + 14, 6);
        // A stage's row is seven bytes long, so + 7 selects stage 1 and the step indexes into it:
        // step 1 gives map row 4, step 2 gives row 5, and the 0 at step 3 ends the stage.
        rom.put_bytes(0x086E9B23 + 7, {0, 4, 5, 0});        // stage 1: steps 1 and 2
        // A stage owns seven text pointers, 28 bytes in all, and + 4 selects step 1. Step 2's
        // pointer is not written, which the countdown test relies on.
        rom.put32(0x086E990C + 28 + 4, kText);             // stage 1 step 1 has a text
        rom.put_bytes(kText, {0xFF});
        // The low digit of each pointer equals its index, so a script base of 0x08890005 proves
        // that entry 5 was picked.
        for (uint32_t k = 0; k < 8; ++k) rom.put32(0x086E985C + 4 * k, 0x08890000 + k);
        core_ = test::make_hardware_core(rom.bytes());
        init_heap(core());
        init_dma_queue(core());
        GuestWriter guest(core());
        test::put_empty_window_list(guest);
        test::install_actor_table(core(), 80, 0, 79);
        // The radius routine reaches the effect record through this pointer, so the record can sit
        // at an address the tests choose.
        guest.put32(0x02000398, kWindowEffect);
    }
    MachineCore& core() { return *core_; }
    uint32_t actor(uint32_t i) { return test::actor_at(core(), i); }
    DispatchResult script(uint32_t routine, std::vector<uint8_t> args, int32_t& bytes) {
        GuestWriter(core()).put_bytes(kArgs, args);
        // No routine reports -99 bytes, so a count that was never written cannot be mistaken for a
        // reported 0.
        bytes = -99;
        return run_scene_80ce_script_routine(core(), routine, kArgs, bytes);
    }
    DispatchResult script(uint32_t routine, std::vector<uint8_t> args = {}) {
        int32_t bytes = 0;
        return script(routine, std::move(args), bytes);
    }
    uint8_t var(uint32_t n) { return read_byte_variable(core(), n); }

    // Declared before core_, so it is destroyed after the core that was made from its bytes.
    test::RomBuilder rom;
    std::unique_ptr<MachineCore> core_;
};

TEST_F(StagedScene, RoutinesReportTheirArgumentBytesWithBitZeroIgnored) {
    struct Row {
        uint32_t routine;
        std::vector<uint8_t> args;
        int32_t bytes;
    } rows[] = {
        {0x080CEAB0, {}, 0}, {0x080CEC70, {}, 0}, {0x080CEC74, {30, 7, 1}, 3}, {0x080CED40, {}, 0},
        {0x080CF044, {}, 0}, {0x080CF078, {}, 0}, {0x080CF0F4, {}, 0},
    };
    // The rows share one core, so what one run leaves behind carries into the next. The grid row
    // starts at actor 30 and its forty cells end at actor 69, inside the table of 80 that SetUp
    // installs.
    for (const Row& row : rows)
        for (uint32_t bit : {0u, 1u}) {
            int32_t bytes = 0;
            EXPECT_EQ(script(row.routine | bit, row.args, bytes), kDone) << std::hex << row.routine;
            EXPECT_EQ(bytes, row.bytes) << std::hex << row.routine;
        }
    int32_t bytes = 0;
    // An address outside the set gets kNotMine, not kFailed, which keeps "not handled" apart from
    // "handled and failed".
    EXPECT_EQ(script(0x080CEC78, {}, bytes), kNotMine);
    EXPECT_EQ(run_scene_80ce_text_routine(core(), 0x080CEC74), kNotMine);  // takes parameters
    EXPECT_EQ(run_scene_80ce_text_routine(core(), 0x080CEC71), kDone);
}

TEST_F(StagedScene, EveryRoutineAnswersTwoAfterABadAccess) {
    // Set once and never cleared by the test, so each call below starts with the bad access
    // already recorded.
    core().bad_access = true;
    for (uint32_t routine : {0x080CEAB0u, 0x080CEC70u, 0x080CED40u, 0x080CF044u, 0x080CF078u, 0x080CF0F4u})
        EXPECT_EQ(script(routine), kFailed) << std::hex << routine;
    EXPECT_EQ(script(0x080CEC74, {0, 0, 0}), kFailed);
    EXPECT_EQ(run_scene_80ce_text_routine(core(), 0x080CEC70), kFailed);
}

TEST_F(StagedScene, RowsSetTheWindowEdgesFromTheRowOffset) {
    struct Row {
        uint8_t offset;
        // WIN0V holds the top line in its high byte and the bottom line in its low byte. 0x808A
        // spans 128 to 138; each offset lifts the top by 16 lines, so offset 1 gives 0x70, or 112,
        // while the bottom stays.
        uint16_t win0v;
    } rows[] = {{0, 0x808A}, {1, 0x708A}, {2, 0x608A}};
    for (const Row& row : rows) {
        write_byte_variable(core(), 96, row.offset);
        // With all flag bits set beforehand, the priority field (bits 2 and 3) reads 12 where
        // nothing wrote it. Actors 21 and 32 keep that value, which proves the writes stop at the
        // group's edges.
        for (uint32_t n = 16; n <= 32; ++n) core().write8(actor(n) + actor::kFlags, 0xFF);
        ASSERT_EQ(script(0x080CEAB0), kDone);
        // Priority 0 for actors 22-31 only.
        for (uint32_t n = 16; n <= 32; ++n)
            EXPECT_EQ(core().read8(actor(n) + actor::kFlags) & 12, n < 21 ? 8 : n == 21 || n == 32 ? 12 : 0) << n;
        EXPECT_EQ(core().io16(0x44), row.win0v);
        // Positions are 16.16 fixed point, so + 2 reads the whole-number half. Offset 2 puts actor
        // 16 at 118 - 32 = 86, while actor 20 stays at 128 for each offset.
        EXPECT_EQ(int16_t(core().read16(actor(16) + actor::kY + 2)), 118 - 16 * row.offset);
        EXPECT_EQ(int16_t(core().read16(actor(19) + actor::kY + 2)), 120 - 16 * row.offset);
        EXPECT_EQ(int16_t(core().read16(actor(20) + actor::kY + 2)), 128);
    }
    EXPECT_EQ(core().read32(actor(22) + actor::kScriptBase), 0x088FCCBBu);
    EXPECT_EQ(core().read32(actor(31) + actor::kScriptBase), 0x088FCC89u);
    EXPECT_EQ(core().read8(actor(31) + actor::kFlags) & 12, 0);
    EXPECT_EQ(core().read8(actor(21) + actor::kActive), 0);
}

TEST_F(StagedScene, GridFillsFiveRowsOfEightThroughTheObjectWindow) {
    // Index 8 is one past the eight script pointers. It must be refused before the first spawn,
    // hence the check that actor 10 is still inactive.
    EXPECT_EQ(script(0x080CEC74, {10, 8, 3}), kFailed);
    EXPECT_EQ(core().read8(actor(10) + actor::kActive), 0);

    ASSERT_EQ(script(0x080CEC74, {10, 5, 3}), kDone);
    EXPECT_EQ(core().read8(0x03002CC5) & 0x80, 0x80);
    EXPECT_EQ(core().read32(0x03002C90) & 1, 1u);
    EXPECT_EQ(core().io16(0x00) & 0x8000, 0x8000);
    // The high byte of WINOUT selects what shows inside the object window, so the third argument,
    // 3, must land there and not in the low byte.
    EXPECT_EQ(core().io16(0x4A), 0x0300);
    // Forty cells from actor 10 end at 49, which is column 7 of row 4: x is 224 - 8 = 216, and the
    // row goes into the height, 128.
    const uint32_t last = 10 + 39;
    EXPECT_EQ(int16_t(core().read16(actor(last) + actor::kX + 2)), 32 * 7 - 8);
    EXPECT_EQ(int16_t(core().read16(actor(last) + actor::kHeight + 2)), 32 * 4);
    EXPECT_EQ(int16_t(core().read16(actor(10) + actor::kX + 2)), -8);
    EXPECT_EQ(core().read32(actor(last) + actor::kScriptBase), 0x08890005u);
    EXPECT_EQ(core().read8(actor(last) + actor::kFlags) & 32, 0);
    EXPECT_EQ(core().read8(actor(last + 1) + actor::kActive), 0);
}

TEST_F(StagedScene, BottomLineSpawnsActorsSeventeenToTwentyThree) {
    // Setting every flag bit first makes a cleared bit 32 visible, and actors 16 and 24 act as
    // guards on both sides of the line.
    for (uint32_t n = 16; n <= 24; ++n) core().write8(actor(n) + actor::kFlags, 0xFF);
    ASSERT_EQ(script(0x080CED40), kDone);
    for (uint32_t n = 16; n <= 24; ++n) {
        const bool placed = n >= 17 && n <= 23;
        EXPECT_EQ(core().read8(actor(n) + actor::kActive), placed ? 1 : 0) << n;
        EXPECT_EQ(core().read8(actor(n) + actor::kFlags) & 32, placed ? 0 : 32) << n;
    }
    EXPECT_EQ(int16_t(core().read16(actor(17) + actor::kX + 2)), 16);
    // The spacing is 32 pixels from x 16, so the seventh actor stands at 192 + 16 = 208.
    EXPECT_EQ(int16_t(core().read16(actor(23) + actor::kX + 2)), 32 * 6 + 16);
    EXPECT_EQ(int16_t(core().read16(actor(23) + actor::kY + 2)), 208);
    EXPECT_EQ(core().read32(actor(17) + actor::kScriptBase), 0x088FD138u);
    EXPECT_EQ(core().read32(actor(23) + actor::kScriptBase), 0x088FD3ADu);
}

TEST_F(StagedScene, RadiusIsRaisedToItsFloorOnly) {
    const uint32_t effect = kWindowEffect;
    struct Row {
        // 40 itself is the edge, and 0x0100 has a zero low byte: comparing that byte alone would
        // wrongly raise a radius of 256.
        uint16_t radius, after;
    } rows[] = {{12, 40}, {40, 40}, {41, 41}, {0x0100, 0x0100}};
    for (const Row& row : rows) {
        GuestWriter(core()).put_bytes(effect, {0, 0, 0, 0, 0, uint8_t(row.radius), uint8_t(row.radius >> 8), 0, 0, 7, 7, 7, 7, 7, 7});
        ASSERT_EQ(script(0x080CF044), kDone);
        EXPECT_EQ(core().read8(effect + 5) | core().read8(effect + 6) << 8, row.after) << row.radius;
        for (uint32_t offset = 7; offset < 15; ++offset) {
            // A radius up to and including 40 also clears bytes 9, 10, 11, 13 and 14. Byte 12
            // keeps its 7, and bytes 7 and 8 were written as 0 to begin with.
            const bool cleared = row.radius <= 40 && offset != 7 && offset != 8 && offset != 12;
            EXPECT_EQ(core().read8(effect + offset), cleared ? 0 : (offset < 9 ? 0 : 7)) << row.radius << " +" << offset;
        }
    }
}

TEST_F(StagedScene, TimelineAppliesEachEntryOnceAtItsFrame) {
    // Halfword variable 41 is the frame counter and byte variable 255 the index of the next entry;
    // frame 49 is one short of the first entry.
    write_halfword_variable(core(), 41, 49);
    ASSERT_EQ(script(0x080CF078), kDone);
    EXPECT_EQ(var(255), 0);
    write_halfword_variable(core(), 41, 50);
    ASSERT_EQ(script(0x080CF078), kDone);
    EXPECT_EQ(var(255), 1);
    EXPECT_EQ(var(104), 1);
    EXPECT_EQ(var(105), 2);
    // Entry 1 holds a code that does nothing: the index still moves on.
    ASSERT_EQ(script(0x080CF078), kDone);
    EXPECT_EQ(var(255), 1);
    // Frame 65 is past entry 1's frame of 60 and the entry is still consumed, so an entry is due
    // from its frame onwards and not only on an exact match.
    write_halfword_variable(core(), 41, 65);
    ASSERT_EQ(script(0x080CF078), kDone);
    EXPECT_EQ(var(255), 2);
    EXPECT_EQ(var(104), 1);
    write_halfword_variable(core(), 41, 70);
    ASSERT_EQ(script(0x080CF078), kDone);
    EXPECT_EQ(var(104), 11);
    EXPECT_EQ(var(103), 1);
    EXPECT_EQ(var(255), 3);
    // Code 6 moves variable 104 from 11 to 12 but leaves variable 103 as code 3 set it.
    write_halfword_variable(core(), 41, 80);
    ASSERT_EQ(script(0x080CF078), kDone);
    EXPECT_EQ(var(104), 12);
    EXPECT_EQ(var(103), 1);
    EXPECT_EQ(var(255), 4);
}

TEST_F(StagedScene, StepCountdownOpensOneWindowPerStep) {
    // Above 1 and at 0 it only counts down.
    write_byte_variable(core(), 105, 3);
    ASSERT_EQ(script(0x080CF0F4), kDone);
    EXPECT_EQ(var(105), 2);
    // The byte wraps from 0 to 255 without opening a window.
    write_byte_variable(core(), 105, 0);
    ASSERT_EQ(script(0x080CF0F4), kDone);
    EXPECT_EQ(var(105), 255);
    EXPECT_EQ(core().read32(0x03003D10), 0u);

    // Variable 103 is the stage, 104 the step and 105 the countdown; a countdown of 1 is the value
    // that opens the step's window.
    write_byte_variable(core(), 103, 1);
    write_byte_variable(core(), 104, 1);
    write_byte_variable(core(), 105, 1);
    ASSERT_EQ(script(0x080CF0F4), kDone);
    const uint32_t first = core().read32(0x03003D10);
    EXPECT_NE(first, 0u);
    EXPECT_EQ(core().read32(first + kWinText), kText);
    EXPECT_EQ(core().read32(first + kWinVram), 0x06000040u);        // step 1: the first tiles
    // The step's table byte is the map row, and a row of 32 halfword cells is 64 bytes, so row 4
    // starts 256 bytes in.
    EXPECT_EQ(core().read32(first + kWinMap), 0x02010740u + 64 * 4);  // map row 4
    EXPECT_EQ(var(104), 2);

    // Step 2 has no text: the window is still made and recorded.
    write_byte_variable(core(), 105, 1);
    ASSERT_EQ(script(0x080CF0F4), kDone);
    // Window pointers are kept by step: step 1 at 0x03003D10, step 2 four bytes on, step 3 at
    // 0x03003D18.
    const uint32_t second = core().read32(0x03003D14);
    EXPECT_NE(second, 0u);
    EXPECT_NE(core().read32(second + 16), kText);
    EXPECT_EQ(var(104), 3);

    // Step 3's row is 0: the stage's steps are over.
    write_byte_variable(core(), 105, 1);
    ASSERT_EQ(script(0x080CF0F4), kDone);
    // A row of 0 sets the step to 7 instead of advancing it to 4, and no window is recorded.
    EXPECT_EQ(var(104), 7);
    EXPECT_EQ(core().read32(0x03003D18), 0u);
}

TEST_F(StagedScene, StepWindowIsClosedTwoStepsBack) {
    write_byte_variable(core(), 103, 1);
    write_byte_variable(core(), 104, 1);
    write_byte_variable(core(), 105, 1);
    ASSERT_EQ(script(0x080CF0F4), kDone);
    const uint32_t window = core().read32(0x03003D10);
    ASSERT_NE(window, 0u);
    write_byte_variable(core(), 105, 9);
    // Opening step 1 left the step at 2, so two steps back is the first slot, the window just
    // made.
    ASSERT_EQ(script(0x080CF1E8), kDone);
    EXPECT_EQ(var(105), 2);
    EXPECT_EQ(create_message_window(core()), window);  // its block is free again

    // Below step 2 there is no window two steps back; a missing window fails.
    for (uint8_t step : {0, 1}) {
        // The countdown is preset to 9 because a failed close must leave it alone, whereas a
        // successful one sets it to 2.
        write_byte_variable(core(), 104, step);
        write_byte_variable(core(), 105, 9);
        EXPECT_EQ(script(0x080CF1E8), kFailed);
        EXPECT_EQ(var(105), 9);
    }
    // Step 3 points at the second slot, which was never filled in this test.
    write_byte_variable(core(), 104, 3);
    EXPECT_EQ(script(0x080CF1E8), kFailed);
}

}  // namespace
}  // namespace pn
