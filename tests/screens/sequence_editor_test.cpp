// The step-sequence editor: the mark strip, the grid tests, the frame and the
// text tiles.
#include "screens/sequence_editor.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/actor_helpers.h"
#include "engine/inline_routines.h"
#include "engine/actors.h"
#include "engine/dispatch.h"
#include "engine/game_variables.h"
#include "engine/scene_loading.h"
#include "screens/sequence_records.h"
#include "services/display_shadows.h"
#include "services/dma_queue.h"
#include "services/heap.h"
#include "services/message_windows.h"
#include "support/guest_builder.h"
#include "support/text_fixtures.h"

namespace pn {
namespace {

using test::actor_at;

// The actor table goes here with 40 entries, enough for the highest actor index used in these
// tests, 38.
constexpr uint32_t kActors = 0x2014800;
constexpr uint32_t kMarks = 0x8300200;
constexpr uint8_t kSong = 2;
// The last column is therefore 11, which is where mode 0 has to stop.
constexpr uint8_t kLength = 12;  // columns
// Step indexes run from 0 to 2, so index 2 is the forward end that the step tests use.
constexpr uint8_t kModelSteps = 3;
constexpr uint8_t kStart = 1;
// A mode 1 frame adds half of this, 0x4000000, to the scroll accumulator, so a column takes two
// frames. The tracker's velocity is the same number shifted right by 8 and negated.
constexpr uint32_t kSpeed = 0x8000000;
constexpr uint32_t kMarkColumn = 4;  // the first mark, 3
constexpr uint32_t kFontCode = 0x41;

// Song records lie 28 bytes apart, so song 2 has its record at 0x86E8CCC + 56 = 0x86E8D04.
uint32_t song_record(uint32_t song) { return 0x86E8CCC + 28 * song; }
// The map entries of mark m: top 0x100 + m, bottom 0x200 + m.
uint16_t top_entry(uint32_t m) { return uint16_t(0x100 + m); }
// Top and bottom entries use separate number ranges, so a test that mixes up the two rows or two
// marks sees a wrong value.
uint16_t bottom_entry(uint32_t m) { return uint16_t(0x200 + m); }

// Builds the one song the strip tests scroll through. The record holds the mark pointer at 4, the
// speed at 12, the length at 20, the model's step count at 22 and the start column at 23.
test::RomBuilder editor_rom() {
    test::RomBuilder rom;
    const uint32_t r = song_record(kSong);
    rom.put32(r + 4, kMarks).put32(r + 12, kSpeed).put16(r + 20, kLength);
    rom.put8(r + 22, kModelSteps).put8(r + 23, kStart);
    // Mark bytes begin 7 bytes into the mark data. Forty are cleared, more than the song's 12
    // columns, because the strip draws 15 columns from its position and so reads past the song's
    // end: from column 11 it reaches column 25.
    for (uint32_t c = 0; c < 40; ++c) rom.put8(kMarks + 7 + c, 0);
    // Column 9 holds 0x81 to cover bit 7: the strip test masks it off and expects the entries of
    // mark 1, 0x101 and 0x201.
    rom.put8(kMarks + 7 + kMarkColumn, 3).put8(kMarks + 7 + 7, 5).put8(kMarks + 7 + 9, 0x81);
    // Each mark takes four bytes in the table, the top entry in the first halfword and the bottom
    // entry in the second.
    for (uint32_t m = 0; m < 32; ++m)
        rom.put16(0x86E8432 + 4 * m, top_entry(m)).put16(0x86E8432 + 4 * m + 2, bottom_entry(m));
    return rom;
}

// Runs the routines by address on an emulated machine. Arguments go into the editor's byte
// variables or into a small parameter block in RAM, and results are read back from memory. Derived
// fixtures call this SetUp first and then add fonts, windows, word tables or song pictures.
class SequenceEditor : public ::testing::Test {
protected:
    // Loops over cases also call this directly to get a fresh core, so that memory changed by one
    // case cannot reach the next.
    void SetUp() override {
        core = test::make_hardware_core(rom.bytes());
        ASSERT_TRUE(init_heap(*core));
        ASSERT_TRUE(init_dma_queue(*core));
        test::put_actor_table(*core, kActors, 40);
        test::GuestWriter(*core).put8(kSequenceSong, kSong);
    }

    // The byte count starts at 99, so a routine that never sets it fails the check. The count is
    // expected on kFailed as well as on kDone and is ignored only for kNotMine, where no routine
    // ran.
    DispatchResult call(uint32_t routine, uint32_t arguments = 0, int32_t expected_bytes = 0) {
        int32_t bytes = 99;
        const DispatchResult answer = run_sequence_editor_script_routine(*core, routine, arguments, bytes);
        if (answer != kNotMine) {
            EXPECT_EQ(bytes, expected_bytes) << std::hex << routine;
        }
        return answer;
    }

    uint16_t position() { return read_halfword_variable(*core, kScrollPositionVariable); }
    uint8_t byte(uint32_t address) { return core->read8(address); }
    void put8(uint32_t address, uint8_t value) { core->write8(address, value); }
    // Cells are stored row by row, one byte each. The arguments are row first, then column, the
    // reverse of the column and row fields in the grid test's case table.
    void put_cell(uint32_t row, uint32_t column, uint8_t value) {
        put8(kWordGrid + kWordGridRowBytes * row + column, value);
    }

    // Built with the fixture, before SetUp needs its bytes, and declared before the core so that
    // it is destroyed after it. Tests that add ROM data later usually store the data pointer and
    // size in the core again.
    test::RomBuilder rom = editor_rom();
    std::unique_ptr<MachineCore> core;
};

TEST_F(SequenceEditor, UnknownAddressesAnswerZeroAndABadAccessAnswersTwo) {
    // The first three lie four bytes from real entry points: 0x80C6A5C, 0x80C7594 and 0x80C8420. A
    // match by range instead of by exact address would show up here.
    for (uint32_t x : {0x80C6A58u, 0x80C7598u, 0x80C8424u, 0x80C8C60u}) EXPECT_EQ(call(x), kNotMine) << std::hex << x;
    EXPECT_EQ(call(0x80C7595), kDone);  // bit 0 ignored
    // The mark is set before the calls, so both routines must report failure even though their own
    // work has nothing wrong with it.
    core->bad_access = 1;
    EXPECT_EQ(call(0x80C7594), kFailed);
    EXPECT_EQ(call(0x80C83E4), kFailed);
}

TEST_F(SequenceEditor, ReachedThroughTheRecordDispatcher) {
    int32_t bytes = 99;
    // The count and the position together show that the general dispatcher found the routine,
    // passed its byte count back and really ran it.
    EXPECT_EQ(dispatch_script_routine(*core, 0x80C7594, 0, bytes), kDone);
    EXPECT_EQ(bytes, 0);
    EXPECT_EQ(position(), kStart);
}

TEST_F(SequenceEditor, StartingTheStripPlacesItAtTheSongsStart) {
    // A nonzero index makes the reset to 0 visible, and clearing the dirty word below means that
    // bit 4 can only come from this call.
    put8(kEditorStepIndex, 5);
    core->write32(kShadowDirty, 0);
    ASSERT_EQ(call(0x80C7594), kDone);
    EXPECT_EQ(byte(kEditorStepIndex), 0);
    EXPECT_EQ(position(), kStart);
    // The offset falls by 8 for each column: with start column 1 it is 12 - 8 = 4.
    EXPECT_EQ(core->read16(kStripScrollOffset), uint16_t(12 - 8 * kStart));
    EXPECT_EQ(core->read32(kShadowDirty), 1u << 4);  // background 2
}

TEST_F(SequenceEditor, ModeOneStopsAfterTheFirstMarkItReaches) {
    ASSERT_EQ(call(0x80C7594), kDone);
    put8(kEditorValue, 1);
    put8(kEditorDirection, 0);
    uint8_t result = 0;
    int frames = 0;
    // The limit of 40 frames ends the loop if the strip never reports 10. Only 6 frames are
    // needed, two for each of the three columns from 1 to 4.
    while (result != 10 && frames < 40) {
        ASSERT_EQ(call(0x80C76D4), kDone);
        result = byte(kEditorScrollResult);
        ++frames;
        // The direction byte takes the ring column after each column; keep going forward.
        if (result != 10) put8(kEditorDirection, 0);
    }
    EXPECT_EQ(result, 10);
    EXPECT_EQ(position(), kMarkColumn);
    EXPECT_EQ(byte(kEditorStepIndex), 1);
    EXPECT_EQ(frames, 2 * int(kMarkColumn - kStart));  // half a column per frame

    // Standing on the mark: mode 5 stops at once, mode 1 moves on.
    const uint32_t accumulator = core->read32(kScrollAccumulator);
    put8(kEditorValue, 5);
    ASSERT_EQ(call(0x80C76D4), kDone);
    EXPECT_EQ(byte(kEditorScrollResult), 10);
    EXPECT_EQ(core->read32(kScrollAccumulator), accumulator);
    put8(kEditorValue, 1);
    ASSERT_EQ(call(0x80C76D4), kDone);
    EXPECT_EQ(byte(kEditorScrollResult), 0);
    // Half of kSpeed is added and the result is 0, because half a column has been covered and no
    // new column is reached yet.
    EXPECT_EQ(core->read32(kScrollAccumulator), accumulator + 0x4000000);
}

TEST_F(SequenceEditor, StepModesStopAtTheirEnds) {
    struct Case {
        uint8_t mode, index, direction, result;
    };
    // Forward at the last model step stops modes 1, 2 and 5; backward at step 0 stops 1 and 3.
    const Case cases[] = {
        {1, kModelSteps - 1, 0, 10}, {5, kModelSteps - 1, 0, 10}, {2, kModelSteps - 1, 0, 10},
        {2, kModelSteps - 2, 0, 9},  {1, 0, 1, 10},               {5, 0, 1, 0},
        {3, 0, 1, 10},               {3, 1, 1, 9},  // 9: a whole column without a mark
    };
    // With three model steps the forward end is index 2. Mode 5 ignores the backward end: at index
    // 0 it moves on and answers 0, where modes 1 and 3 answer 10.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mode) << " " << int(c.index) << " " << int(c.direction));
        SetUp();
        ASSERT_EQ(call(0x80C7594), kDone);
        // Columns 1 and 3 on either side are empty too, so a one-column move in either direction
        // answers 9 and not a mark number.
        write_halfword_variable(*core, kScrollPositionVariable, 2);  // no mark here
        put8(kEditorValue, c.mode);
        put8(kEditorStepIndex, c.index);
        put8(kEditorDirection, c.direction);
        ASSERT_EQ(call(0x80C76D4), kDone);
        EXPECT_EQ(byte(kEditorScrollResult), c.result);
    }
}

// The strip runs over the marks in columns 4, 7 and 9 without ending there, and finishes in column
// 12 - 1 = 11.
TEST_F(SequenceEditor, ModeZeroStopsAtTheSongsLastColumnAndHidesTheTracker) {
    ASSERT_EQ(call(0x80C7594), kDone);
    put8(kEditorValue, 0);
    put8(kEditorStepIndex, 0);
    // Only the active byte is set, which is enough to watch the tracker being hidden without
    // spawning it.
    put8(actor_at(*core, 25) + actor::kActive, 1);
    uint8_t result = 0;
    for (int frame = 0; frame < 40 && result != 10; ++frame) {
        put8(kEditorDirection, 0);
        ASSERT_EQ(call(0x80C76D4), kDone);
        result = byte(kEditorScrollResult);
        // The tracker must stay active up to column 10. Which frame switches it off after column
        // 11 is reached is left open; it only has to be off once the result is 10.
        if (position() < kLength - 1) {
            EXPECT_EQ(byte(actor_at(*core, 25) + actor::kActive), 1) << position();
        }
    }
    EXPECT_EQ(result, 10);
    EXPECT_EQ(position(), kLength - 1);
    EXPECT_EQ(byte(actor_at(*core, 25) + actor::kActive), 0);
    // At the end already: the next frame stops at once and does not move.
    const uint32_t accumulator = core->read32(kScrollAccumulator);
    put8(kEditorDirection, 0);
    ASSERT_EQ(call(0x80C76D4), kDone);
    EXPECT_EQ(byte(kEditorScrollResult), 10);
    // An unchanged accumulator shows that the end test comes before the movement, so repeated
    // calls at the end cannot push the strip further.
    EXPECT_EQ(core->read32(kScrollAccumulator), accumulator);
}

TEST_F(SequenceEditor, ColumnStepsReportTheMarkOrNine) {
    // One step from column 3 lands on the mark in column 4. The result is then the mark's own
    // number, 3, and the step index goes from 0 to 1.
    write_halfword_variable(*core, kScrollPositionVariable, uint16_t(kMarkColumn - 1));
    put8(kEditorValue, 2);  // one column per frame
    put8(kEditorDirection, 0);
    ASSERT_EQ(call(0x80C76D4), kDone);
    EXPECT_EQ(byte(kEditorScrollResult), 3);
    EXPECT_EQ(byte(kEditorStepIndex), 1);
    EXPECT_EQ(byte(kEditorMarkHere), 3);
    EXPECT_EQ(read_halfword_variable(*core, kFirstDrawnColumnVariable), kMarkColumn);
    EXPECT_EQ(byte(kEditorDirection), kMarkColumn);  // the ring column
    // The strip is drawn anew from the new position: its first column holds the mark.
    EXPECT_EQ(core->read16(kStripBuffer), top_entry(3));

    // The byte now holds ring column 4 and would no longer mean forward, so it is cleared before
    // the next step. Column 5 is empty: the result is 9 and the step index stays at 1.
    put8(kEditorDirection, 0);
    ASSERT_EQ(call(0x80C76D4), kDone);
    EXPECT_EQ(byte(kEditorScrollResult), 9);
    EXPECT_EQ(byte(kEditorStepIndex), 1);
}

TEST_F(SequenceEditor, MarkColumnsSplitAtTheRingsEnd) {
    // The ring has 32 columns and 15 are drawn. From 17 they end exactly at column 31; from 18 one
    // wraps to column 0, from 20 three wrap, and from 31 all but the first do.
    for (uint8_t ring : {uint8_t(4), uint8_t(17), uint8_t(18), uint8_t(20), uint8_t(31)}) {
        SetUp();
        write_halfword_variable(*core, kFirstDrawnColumnVariable, 0);
        put8(kEditorDirection, uint8_t(ring + 32));  // only the low five bits count
        // Fills both rows of the ring and the row after them. Any entry written outside the
        // fifteen columns, or past the ring when the copy should have wrapped, then loses its
        // 0xEEEE.
        for (uint32_t c = 0; c < 96; ++c) core->write16(kStripMap + 2 * c, 0xEEEE);
        ASSERT_EQ(call(0x80C7954), kDone);
        // The routine only queues the copies to the map, so the map can be checked only after the
        // queue has been drained.
        drain_dma_queue(*core);
        // Only the fifteen columns from the ring column change, in both rows.
        for (uint32_t c = 0; c < 32; ++c) {
            // This is the distance forward from the ring column, wrapped at 32. With ring column
            // 31, column 0 gives (0 + 32 - 31) % 32 = 1, so it belongs to the drawn part and is
            // skipped.
            if ((c + 32 - ring) % 32 < 15) continue;
            EXPECT_EQ(core->read16(kStripMap + 2 * c), 0xEEEE) << int(ring) << " " << c;
            EXPECT_EQ(core->read16(kStripMap + 64 + 2 * c), 0xEEEE) << int(ring) << " " << c;
        }
        for (uint32_t c = 0; c < 32; ++c) EXPECT_EQ(core->read16(kStripMap + 128 + 2 * c), 0xEEEE) << "past the ring";
        for (uint32_t j = 0; j < 15; ++j) {
            const uint32_t m = core->read8(kMarks + 7 + j) & 0x7F;
            EXPECT_EQ(core->read16(kStripBuffer + 2 * j), top_entry(m)) << j;
            const uint32_t column = (ring + j) % 32;
            EXPECT_EQ(core->read16(kStripMap + 2 * column), top_entry(m)) << int(ring) << " " << j;
            EXPECT_EQ(core->read16(kStripMap + 64 + 2 * column), bottom_entry(m)) << int(ring) << " " << j;
        }
    }
}

TEST_F(SequenceEditor, FrameRoutineDrawsTheBorderAfterClearingTheMap) {
    // Entry 0 lies outside the frame, so its change to 0 can only come from clearing the map.
    core->write16(kFrameMap, 0x7777);
    const uint32_t p = 0x2003000;
    // The frame is drawn around the given size: width 3 and height 2 at column 1, row 0 cover
    // columns 1 to 5 and rows 0 to 3. The closing 0xFF is not a parameter, as the count of 4
    // shows.
    test::GuestWriter(*core).put_bytes(p, {3, 2, 1, 0, 0xFF});  // width, height, column, row
    ASSERT_EQ(call(0x80C7AD8, p, 4), kDone);
    auto entry = [&](uint32_t i) { return core->read16(kFrameMap + 2 * i); };
    EXPECT_EQ(entry(0), 0);
    // Indexes are 32 * row + column, so 101 is row 3, column 5. One corner tile serves all four
    // corners through the flip bits: 432, 432 + 0x400 = 1456 mirrored sideways, 432 + 0x800 = 2480
    // upside down, and 3504 with both. The edges do the same with 433 and 434, and 435 fills the
    // inside.
    const std::vector<std::pair<uint32_t, uint16_t>> expected = {
        {1, 432},    {2, 433},    {4, 433},  {5, 1456}, {33, 434}, {34, 435}, {36, 435}, {37, 1458},
        {65, 434},   {69, 1458},  {97, 2480}, {98, 2481}, {100, 2481}, {101, 3504}, {6, 0},   {102, 0},
        {129, 0},
    };
    for (auto [i, value] : expected) EXPECT_EQ(entry(i), value) << i;
}

// Only two cells are filled: row 1, column 3 and row 2, column 1. For 0x80C83E4, answer 1 goes
// with a filled cell straight below, and answer 2 with an empty one there but a filled column 1 in
// that row. For 0x80C8420 the same answers go with the cell below and one to the right. With
// neither cell filled both give 0.
TEST_F(SequenceEditor, GridAndStepValueRoutines) {
    put_cell(1, 3, 75);
    put_cell(2, 1, 70);
    const struct {
        uint32_t routine;
        uint8_t column, row;
        uint8_t value;
    } cases[] = {
        {0x80C8370, 3, 1, 6},  // step id = cell - 69
        {0x80C8370, 4, 1, 0},  // empty cell
        {0x80C83E4, 3, 0, 1}, {0x80C83E4, 2, 1, 2}, {0x80C83E4, 2, 0, 0},
        {0x80C8420, 2, 0, 1}, {0x80C8420, 3, 1, 2}, {0x80C8420, 3, 0, 0},
    };
    for (const auto& c : cases) {
        put8(kEditorColumn, c.column);
        put8(kEditorRow, c.row);
        // The old value 0xEE cannot be mistaken for a result, which matters most for the cases
        // that expect 0.
        put8(kEditorValue, 0xEE);
        ASSERT_EQ(call(c.routine), kDone);
        EXPECT_EQ(byte(kEditorValue), c.value) << std::hex << c.routine << std::dec << " " << int(c.column) << ","
                                               << int(c.row);
    }
    // A step written at the step index reads back.
    put8(kEditorStepIndex, 4);
    // Steps start 17 bytes into the current record, one byte each, so index 4 is byte 21. The
    // value byte is cleared before reading back, so the 9 must come from the record.
    put8(kEditorValue, 9);
    ASSERT_EQ(call(0x80C8348), kDone);
    EXPECT_EQ(byte(kCurrentSequenceRecord + 17 + 4), 9);
    put8(kEditorValue, 0);
    ASSERT_EQ(call(0x80C83BC), kDone);
    EXPECT_EQ(byte(kEditorValue), 9);
}

TEST_F(SequenceEditor, StepEndTestFollowsByteVariable96) {
    const struct {
        uint8_t forward, index, expected;
    } cases[] = {{1, kModelSteps - 1, 1}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}};
    // Variable 96 picks the end to test: nonzero means the last step, index 2, and zero means
    // index 0. The answer goes to variable 97.
    for (const auto& c : cases) {
        write_byte_variable(*core, 96, c.forward);
        put8(kEditorStepIndex, c.index);
        ASSERT_EQ(call(0x80C7684), kDone);
        EXPECT_EQ(read_byte_variable(*core, 97), c.expected) << int(c.forward) << " " << int(c.index);
    }
}

TEST_F(SequenceEditor, SongMarkerRowAndScript) {
    // The height follows the song's remainder by 4 as 80 + 16 * remainder: song 7 gives 80 + 48 =
    // 128. The script is 0x88FA8C2 when the slot equals that remainder and 0x88FA8CA otherwise, so
    // song 9 has the first in slot 1 and the second in slot 2.
    const struct {
        uint8_t song, slot;
        int16_t height;
        uint32_t script;
    } cases[] = {{2, 2, 112, 0x88FA8C2}, {6, 2, 112, 0x88FA8C2}, {9, 2, 96, 0x88FA8CA}, {9, 1, 96, 0x88FA8C2},
                 {4, 0, 80, 0x88FA8C2},  {8, 0, 80, 0x88FA8C2},  {3, 3, 128, 0x88FA8C2}, {7, 2, 128, 0x88FA8CA}};
    for (const auto& c : cases) {
        put8(kSequenceSong, c.song);
        put8(kSequenceSlot, c.slot);
        ASSERT_EQ(call(0x80C7C20), kDone);
        ASSERT_EQ(call(0x80C7C5C), kDone);
        EXPECT_EQ(core->read16(actor_at(*core, 23) + 30), uint16_t(c.height)) << int(c.song);
        EXPECT_EQ(core->read16(actor_at(*core, 23) + 26), 120) << int(c.song);
        EXPECT_EQ(core->read32(actor_at(*core, 23) + 4), c.script) << int(c.song) << " " << int(c.slot);
    }
}

TEST_F(SequenceEditor, TrackerSpawnsOnlyWhenInactive) {
    // The script pointer is looked up in a RAM table by the value byte, here entry 2.
    core->write32(0x200209C + 4 * 2, 0x88F0000);
    put8(kEditorValue, 2);
    ASSERT_EQ(call(0x80C75F0), kDone);
    const uint32_t a = actor_at(*core, 25);
    EXPECT_EQ(core->read32(a + 4), 0x88F0000u);
    EXPECT_EQ(byte(a + actor::kPlacement), 116);
    EXPECT_EQ(core->read32(a + actor::kX), 69u << 16);
    // X is held in 16.16 form, and 0x8000000 >> 8 is 0x80000, or 8 in that form. The tracker
    // therefore starts at 69 with a velocity of -8.
    EXPECT_EQ(core->read32(a + actor::kVelocityX), uint32_t(-int32_t(kSpeed >> 8)));
    // A pointer the routine would not write itself: if the second call spawned the actor again,
    // this would turn back into 0x88F0000.
    core->write32(a + 4, 0x88F1111);
    ASSERT_EQ(call(0x80C75F0), kDone);
    EXPECT_EQ(core->read32(a + 4), 0x88F1111u);
}

class TextTiles : public SequenceEditor {
protected:
    static constexpr uint32_t kText = 0x2003100;
    // Routine 0x80C7BC0 draws into this map too, so its test can read the result through map().
    static constexpr uint32_t kMap = 0x2010720;
    // A font entry is one word: the code in the low byte, the top tile in the next byte and the
    // bottom tile times 4 in the upper half, here 0x00D01241. A zero code after it ends the font.
    void SetUp() override {
        SequenceEditor::SetUp();
        // One font entry: top tile 0x12, bottom tile 0x34.
        core->write32(0x2000D84, kFontCode | (0x12u << 8) | ((0x34u << 2) << 16));
        core->write8(0x2000D88, 0);
    }
    uint16_t map(uint32_t byte_offset) { return core->read16(kMap + byte_offset); }
};

TEST_F(TextTiles, CodesAreTranslatedByTheFirstMatchingPair) {
    // The table holds pairs of code and replacement, ended by 0. Code 0x51 occurs twice and must
    // use its first pair, giving 0x41. Code 0x50 becomes 0x37, which draws tile 0x1F5 although the
    // font has no entry for it.
    rom.put_bytes(0x86E9002, {0x50, 0x37, 0x51, kFontCode, 0x51, 0x37, 0x52, 0x53, 0});
    core->write32(0x2000D88, 0x42u | (0x13u << 8) | ((0x35u << 2) << 16));  // a second font entry
    core->write8(0x2000D8C, 0);
    test::GuestWriter(*core).put_bytes(kText, {0x51, 0x50, 0x52, kFontCode, 0x42, 0});
    // The 5 is the palette in the top four bits of each entry, so tile 0x12 becomes 0x5012. The 8
    // is the longest line allowed.
    ASSERT_TRUE(draw_text_tiles(*core, kText, kMap, 5, 8));
    EXPECT_EQ(map(0), 0x5012);
    EXPECT_EQ(map(2), 0x51F5);
    EXPECT_EQ(map(4), 0x5012) << "0x53 has no entry and takes no place";
    EXPECT_EQ(map(6), 0x5013);
    EXPECT_EQ(map(64 + 6), 0x5035);
    EXPECT_EQ(map(8), 0);
}

TEST_F(TextTiles, ALineBreakDrawsTheNextLine128BytesOn) {
    test::GuestWriter(*core).put_bytes(kText, {kFontCode, 0x99, 0x37, 0xE2, kFontCode, 0});
    // Characters are two tiles high, so a text line takes two map rows of 64 bytes and code 0xE2
    // moves on by 128. Code 0x37 has bottom tile 0x215, which is 0x20 after its top tile 0x1F5.
    ASSERT_TRUE(draw_text_tiles(*core, kText, kMap, 5, 8));
    EXPECT_EQ(map(0), 0x5012);
    EXPECT_EQ(map(64), 0x5034);
    EXPECT_EQ(map(2), 0x51F5);  // the code without an entry took no place
    EXPECT_EQ(map(66), 0x5215);
    EXPECT_EQ(map(4), 0);
    EXPECT_EQ(map(128), 0x5012);
    EXPECT_EQ(map(192), 0x5034);
}

TEST_F(TextTiles, RoutineReadsItsEightParameterBytes) {
    const uint32_t p = 0x2003200, ref = 0x2003300;
    // The parameter word points to a list of text pointers, one per language, so language 1 reads
    // the second. The text ends with 0xE0 here instead of 0.
    test::GuestWriter(*core).put_bytes(kText, {kFontCode, 0xE0}).put32(ref + 4 * 1, kText).put8(0x200460B, 1);
    test::GuestWriter(*core).put_bytes(p, {8, 0, 2, 3}).put32(p + 4, ref);
    ASSERT_EQ(call(0x80C7BC0, p, 8), kDone);
    // This is row 4, column 3 of a map 32 entries wide, at byte offset 2 * 131 = 262.
    EXPECT_EQ(map(2 * (32 * 4 + 3)), 0x5012);
}

TEST_F(TextTiles, ALineLongerThanTheBlockFailsAndFreesIt) {
    test::GuestWriter(*core).put_bytes(kText, {kFontCode, kFontCode, kFontCode, 0});
    // The probe records which address the heap hands out next. Getting the same address again
    // after the failed draw proves that the draw released its own block.
    const uint32_t probe = heap_alloc(*core, 4, true);
    ASSERT_NE(probe, 0u);
    heap_free(*core, probe);
    EXPECT_FALSE(draw_text_tiles(*core, kText, kMap, 5, 2));
    EXPECT_EQ(heap_alloc(*core, 4, true), probe);
    // Three characters with a limit of 3 just fit, so the limit itself is allowed and only longer
    // lines fail.
    EXPECT_TRUE(draw_text_tiles(*core, kText, kMap, 5, 3));
}

TEST(TextForLanguage, PicksTheLanguagesPointerOrKeepsTheNoText) {
    auto core = test::make_core();
    test::GuestWriter(*core).put8(0x200460B, 2).put32(0x2003008, 0x8123456);
    // Language 2 reads the pointer 8 bytes into the list. The address in the next check stands for
    // no text and is returned as it is, without being read as a list.
    EXPECT_EQ(text_for_language(*core, 0x2003000), 0x8123456u);
    EXPECT_EQ(text_for_language(*core, 0x858C6B0), 0x858C6B0u);
}

}  // namespace
}  // namespace pn

namespace pn {
namespace {

class EditorWindows : public SequenceEditor {
protected:
    // Creating a window links it into the window list, so an empty list has to be in memory first.
    void SetUp() override {
        SequenceEditor::SetUp();
        test::GuestWriter guest(*core);
        test::put_empty_window_list(guest);
    }
    uint32_t make_window() {
        const uint32_t w = create_message_window(*core);
        EXPECT_NE(w, 0u);
        return w;
    }
    uint32_t text_of(uint32_t window) { return core->read32(window + kWinText); }
};

TEST_F(EditorWindows, GridCellsPrintTheirWordInTheirColumnsWindow) {
    const uint32_t window = make_window();
    // The cell windows are found through a pointer table indexed by column; this is the entry for
    // column 3.
    core->write32(0x3003590 + 4 * 3, window);
    core->write8(0x200460B, 1);
    const struct {
        uint8_t cell;
        uint32_t text;
    } cases[] = {{0, 0x86E9061}, {70, 0x8400070}, {73, 0x8400073}};
    // Cell 70, the first step, has its own list of language pointers. Other cells go through a
    // second table: cell 73 uses entry 73 - 70 = 3, which points to a list whose second word is
    // the text for language 1. An empty cell takes the fixed text at 0x86E9061.
    rom.put32(0x86E4200 + 4, 0x8400070).put32(0x8401000 + 4, 0x8400073).put32(0x86E71F4 + 4 * 3, 0x8401000);
    // The ROM was changed after SetUp, so the core gets the data pointer and size again.
    core->rom_data = rom.bytes().data();
    core->rom_size = rom.bytes().size();
    for (const auto& c : cases) {
        put_cell(2, 3, c.cell);
        put8(kEditorValue, 3);      // window and column
        put8(kEditorDirection, 2);  // row
        put8(kEditorSlotByte, 1);   // colour 3
        // A wrong height left in the window shows that the routine sets the size itself on each
        // call.
        put8(window + kWinHeight, 9);
        ASSERT_EQ(call(0x80C811C), kDone) << int(c.cell);
        EXPECT_EQ(text_of(window), c.text) << int(c.cell);
        EXPECT_EQ(byte(window + kWinWidth), 6);
        EXPECT_EQ(byte(window + kWinHeight), 2);
        EXPECT_EQ(byte(window + kWinColour), 3);
        EXPECT_EQ(byte(window + kWinFlags), 8);
        // Each column owns 384 bytes of tiles, which is 6 by 2 tiles of 32 bytes. The line buffer
        // lies at the same offset from 0x2004720 as the tiles do from 0x6000000.
        EXPECT_EQ(core->read32(window + kWinVram), 0x6000320u + 384 * 3);
        EXPECT_EQ(core->read32(window + kWinLineBuffer), 0x2004720u + 0x320 + 384 * 3);
        EXPECT_EQ(core->read32(0x2004720 + 0x320 + 384 * 3), 0xCCCCCCCCu);  // colour 3 fill
    }
    // Columns 10 and 11 take their tiles from the two areas.
    for (uint32_t column : {10u, 11u}) {
        core->write32(0x3003590 + 4 * column, window);
        put_cell(2, column, 0);
        put8(kEditorValue, uint8_t(column));
        ASSERT_EQ(call(0x80C811C), kDone) << column;
        // The second area is still indexed by the full column number: column 11 adds 384 * 11 to
        // 0x6002900 and does not start again from 0.
        const uint32_t vram = column == 10 ? 0x6000320u + 384 * 10 : 0x6002900u + 384 * 11;
        EXPECT_EQ(core->read32(window + kWinVram), vram) << column;
        EXPECT_EQ(core->read32(window + kWinLineBuffer), 0x2004720u + vram - 0x6000000) << column;
    }
    // A column without a window fails.
    put8(kEditorValue, 4);
    EXPECT_EQ(call(0x80C811C), kFailed);
}

TEST_F(EditorWindows, StepTextDependsOnTheLearnedFlag) {
    const uint32_t window = make_window();
    core->write32(0x3003590 + 4 * 14, window);
    // The language byte stays 0 here, so the first pointer of each list is used. The step's table
    // is indexed by step id: step 5 reads 0x86E71F0 + 20.
    rom.put32(0x86E4214, 0x8400014).put32(0x86E71F0 + 4 * 5, 0x8402000).put32(0x8402000, 0x8400005);
    rom.put32(0x86E71F0 + 4 * 2, 0x8402100).put32(0x8402100, 0x8400002);
    core->rom_data = rom.bytes().data();
    core->rom_size = rom.bytes().size();
    const struct {
        uint8_t step;
        bool learned;
        uint32_t text;
    } cases[] = {{1, true, 0x86E9061}, {0, true, 0x86E9061}, {2, true, 0x8400002}, {5, false, 0x8400014},
                 {5, true, 0x8400005}};
    // Steps 0 and 1 show the fixed text even with their flag set. From step 2 on the flag decides:
    // step 5 shows 0x8400014 until learned and its own word afterwards.
    for (const auto& c : cases) {
        // The learned flag is 69 + step, the same number that stands for the step in a grid cell.
        write_flag(*core, 69 + c.step, c.learned);
        put8(kEditorValue, c.step);
        ASSERT_EQ(call(0x80C8260), kDone) << int(c.step);
        EXPECT_EQ(text_of(window), c.text) << int(c.step) << " " << c.learned;
        EXPECT_EQ(byte(window + kWinStartX), 255);
        EXPECT_EQ(core->read32(window + kWinVram), 0x6003680u);
    }
}

TEST_F(EditorWindows, SlotTitlesComeFromTheStoredOrTheCurrentRecord) {
    constexpr uint32_t kStore = 0x2010000;
    write_pointer_register(*core, 0, kStore);
    const uint32_t first = make_window(), second = make_window();
    core->write32(0x3003930, first);
    // Window 0 is for the current record, so the window of slot s is entry s + 1.
    core->write32(0x3003930 + 4 * 3, second);  // the window of slot 2
    put8(kEditorValue, 4);                     // the song of the stored record
    put8(kEditorSlotByte, 2);
    put8(kEditorDirection, 0);  // colour 2
    const uint32_t p = 0x2003400;
    put8(p, 1);
    ASSERT_EQ(call(0x80C7EBC, p, 1), kDone);
    // A song takes 1100 bytes in the store and a slot 220. Song 4, slot 2 begins at 4400 + 440,
    // and its title text starts 3 bytes into the record.
    EXPECT_EQ(text_of(second), kStore + 1100 * 4 + 220 * 2 + 3);
    EXPECT_EQ(byte(second + kWinSpacing), 136);
    EXPECT_EQ(core->read32(second + kWinVram), 0x6000320u + 768 * 2);
    put8(p, 0);
    ASSERT_EQ(call(0x80C7FC4, p, 1), kDone);
    EXPECT_EQ(text_of(first), kCurrentSequenceRecord + 3);
    EXPECT_EQ(core->read32(first + kWinVram), 0x6000020u);
    put8(kEditorSlotByte, 4);
    ASSERT_EQ(call(0x80C7FC4, p, 1), kDone);
    // Slot 4 has no title and gets the fixed text, while slot 3 still shows the current record's.
    EXPECT_EQ(text_of(first), 0x86E9058u);
    put8(kEditorSlotByte, 3);  // the last slot with a title
    ASSERT_EQ(call(0x80C7FC4, p, 1), kDone);
    EXPECT_EQ(text_of(first), kCurrentSequenceRecord + 3);
}

}  // namespace
}  // namespace pn

namespace pn {
namespace {

class WordGrid : public SequenceEditor {
protected:
    static constexpr uint32_t kLanguage = 1;
    void SetUp() override {
        SequenceEditor::SetUp();
        // The word order of language 1: flags 100-185.
        for (uint32_t j = 0; j < 86; ++j) rom.put8(0x86E8E54 + 86 * kLanguage + j, uint8_t(100 + j));
        core->rom_data = rom.bytes().data();
        core->rom_size = rom.bytes().size();
        core->write8(0x200460B, kLanguage);
        // Every cell starts as 0xEE, so a cell the routine leaves unwritten is not taken for an
        // empty one.
        for (uint32_t i = 0; i < 96; ++i) core->write8(kWordGrid + i, 0xEE);
    }
    // A row is 14 bytes, so the 96 bytes hold six full rows and 12 cells of a seventh.
    uint8_t cell(uint32_t row, uint32_t column) { return byte(kWordGrid + 14 * row + column); }
};

TEST_F(WordGrid, NoLearnedWordLeavesTheFirstStepAlone) {
    build_word_grid(*core);
    EXPECT_EQ(cell(0, 0), 70);
    for (uint32_t i = 1; i < 96; ++i) EXPECT_EQ(byte(kWordGrid + i), 0) << i;
    // The row count is 0 although the first step stands in row 0: without a learned word no row is
    // counted.
    EXPECT_EQ(byte(kWordGridRows), 0);
}

TEST_F(WordGrid, FourteenWordsFillARowAndStartTheNext) {
    // Every other word of the order is learned, 14 of them.
    std::vector<uint8_t> learned;
    for (uint32_t k = 0; k < 14; ++k) learned.push_back(uint8_t(101 + 2 * k));
    for (uint8_t flag : learned) write_flag(*core, flag, true);
    build_word_grid(*core);
    EXPECT_EQ(cell(0, 0), 70);
    // Each row in use starts with 70, which leaves room for 13 words. The fourteenth, flag 127,
    // therefore goes to row 1, column 1.
    for (uint32_t c = 0; c < 13; ++c) EXPECT_EQ(cell(0, c + 1), learned[c]) << c;
    EXPECT_EQ(cell(1, 0), 70);
    EXPECT_EQ(cell(1, 1), learned[13]);
    EXPECT_EQ(cell(1, 2), 0);
    EXPECT_EQ(cell(2, 0), 0);
    EXPECT_EQ(byte(kWordGridRows), 2);
}

TEST_F(WordGrid, EveryWordLearnedStaysInsideTheGrid) {
    for (uint32_t j = 0; j < 86; ++j) write_flag(*core, 100 + j, true);
    const uint8_t after = byte(kWordGrid + 96);
    build_word_grid(*core);
    // At 13 words a row, 86 words fill six rows with 78 and leave 8 for the seventh, so the last
    // one, 185, lands in row 6, column 8. The byte just after the grid must not change.
    EXPECT_EQ(byte(kWordGridRows), 7);
    EXPECT_EQ(cell(6, 0), 70);
    EXPECT_EQ(cell(6, 8), 185);
    EXPECT_EQ(byte(kWordGrid + 96), after);
}

TEST_F(SequenceEditor, SetUpSavesThePartyFirst) {
    test::put_actor_table(*core, kActors, 40);
    core->write8(0x3002C0C, 3);  // the player is actor 3
    core->write32(actor_address(*core, 3) + 24, 0x00128000);
    // The answer is left unchecked: this fixture puts no window list in memory, and the test only
    // needs the snapshot that is taken before the windows.
    call(0x80C6A5C);
    EXPECT_EQ(core->read32(0x2002EB0 + 24), 0x00128000u);  // the player's record in the snapshot
}

}  // namespace
}  // namespace pn

namespace pn {
namespace {

// The song list's entries: pictures are LZ77 streams of 28 map entries.
class SongEntries : public SequenceEditor {
protected:
    static constexpr uint32_t kStore = 0x2010000;
    static constexpr uint32_t kListMap = 0x600C000;
    static constexpr uint32_t kParameter = 0x2003500;

    // An LZ77 stream of literals only: entry i = base + i.
    static std::vector<uint8_t> picture(uint16_t base) {
        // The header is type 0x10 and a three-byte length, 56 bytes for 28 entries of two bytes
        // each.
        std::vector<uint8_t> out = {0x10, 56, 0, 0};
        for (uint32_t group = 0; group < 7; ++group) {
            // A flag byte of 0 says that the next eight blocks are single literal bytes. They make
            // four entries, so seven groups give all 28.
            out.push_back(0);
            for (uint32_t k = 0; k < 4; ++k) {
                const uint16_t entry = uint16_t(base + 4 * group + k);
                out.push_back(uint8_t(entry));
                out.push_back(uint8_t(entry >> 8));
            }
        }
        return out;
    }

    void SetUp() override {
        SequenceEditor::SetUp();
        // The table maps each song to its availability flag, so song s is unlocked by flag 300 +
        // s.
        for (uint32_t s = 0; s < 10; ++s) rom.put16(0x86E83C4 + 2 * s, uint16_t(300 + s));
        rom.put_bytes(0x8310000, picture(0x100)).put_bytes(0x8310100, picture(0x200));
        rom.put32(0x86E822C + 4 * 1, kListMap);
        // These four entries belong to song 3, eight bytes per song. They replace part of the
        // locked picture.
        for (uint32_t k = 0; k < 4; ++k) rom.put16(0x86E8234 + 8 * 3 + 2 * k, uint16_t(0x0A00 + k));
        core->rom_data = rom.bytes().data();
        core->rom_size = rom.bytes().size();
        write_pointer_register(*core, 0, kStore);
        core->write32(0x20020D0 + 4 * 2, 0x8310000);   // song 2's picture
        core->write32(0x20020D0 + 4 * 12, 0x8310100);  // the locked picture
        put8(kEditorSlotByte, 1);
    }
    uint16_t entry(uint32_t map, uint32_t i) { return core->read16(map + 2 * i); }
};

TEST_F(SongEntries, AnAvailableSongIsListedWithItsPicture) {
    write_flag(*core, 302, true);
    put8(kEditorValue, 2);
    put8(kEditorDirection, 0);
    put8(kParameter, 1);
    ASSERT_EQ(call(0x80C7CB0, kParameter, 1), kDone);
    // Listed songs are each unpacked to their own 64 bytes of the buffer.
    const uint32_t map = 0x2013F60 + 64 * 2;
    for (uint32_t i = 0; i < 28; ++i) EXPECT_EQ(entry(map, i), 0x100 + i) << i;
    EXPECT_EQ(read_byte_variable(*core, 99), 1);
    EXPECT_EQ(byte(actor_at(*core, 37) + actor::kActive), 1);
    drain_dma_queue(*core);
    // On the map each song takes two rows, 128 bytes, starting 644 bytes in, at row 10, column 2.
    // The picture is 14 entries wide, so entry 14 starts the lower row 64 bytes further on.
    const uint32_t at = kListMap + 128 * 2 + 644;
    EXPECT_EQ(core->read16(at), 0x100);
    EXPECT_EQ(core->read16(at + 64), 0x100 + 14);
}

TEST_F(SongEntries, ALockedSongShowsTheLockedPictureInTheStrip) {
    put8(kEditorValue, 3);  // neither available nor received
    put8(kEditorDirection, 0);
    put8(kParameter, 0);
    ASSERT_EQ(call(0x80C7CB0, kParameter, 1), kDone);
    // In the strip the picture is 13 entries wide instead of 14: the top row's last entry is
    // dropped and the lower row moves down by one, so place 25 holds entry 26. Song 3's own four
    // entries cover the first two places of each row.
    EXPECT_EQ(entry(kStripBuffer, 0), 0x0A00);
    EXPECT_EQ(entry(kStripBuffer, 1), 0x0A01);
    EXPECT_EQ(entry(kStripBuffer, 2), 0x202);
    EXPECT_EQ(entry(kStripBuffer, 13), 0x0A02);  // entry 14 moved down
    EXPECT_EQ(entry(kStripBuffer, 14), 0x0A03);
    EXPECT_EQ(entry(kStripBuffer, 25), 0x200 + 26);
    drain_dma_queue(*core);
    EXPECT_EQ(core->read16(kListMap + 4), 0x0A00);
    EXPECT_EQ(core->read16(kListMap + 4 + 64), 0x0A02);
}

TEST_F(SongEntries, OnlySongsUpToNineCanBeLocked) {
    rom.put_bytes(0x8310200, picture(0x300)).put_bytes(0x8310300, picture(0x400));
    core->rom_data = rom.bytes().data();
    core->rom_size = rom.bytes().size();
    test::GuestWriter(*core).put32(0x20020D0 + 4 * 9, 0x8310300).put32(0x20020D0 + 4 * 10, 0x8310200);
    const struct {
        uint8_t song;
        bool available;
        uint16_t third;  // map entry 2
        // Entry 2 is compared because a locked song has its entries 0 and 1 replaced, so only from
        // there on does the picture tell which one was used.
        bool marked;     // its new-sequence mark actor shows
    } cases[] = {{9, false, 0x202, false}, {9, true, 0x402, true}, {10, false, 0x302, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.song) << " " << c.available);
        // A mark switched on by an earlier case would stay on, so all four mark actors are cleared
        // before each call.
        for (uint32_t a = 35; a <= 38; ++a) put8(actor_at(*core, a) + actor::kActive, 0);
        write_flag(*core, 309, c.available);
        put8(kEditorValue, c.song);
        put8(kEditorDirection, 0);
        put8(kParameter, 1);
        ASSERT_EQ(call(0x80C7CB0, kParameter, 1), kDone);
        EXPECT_EQ(entry(0x2013F60 + 64 * c.song, 2), c.third);
        EXPECT_EQ(byte(actor_at(*core, 35 + c.song % 4) + actor::kActive), c.marked ? 1 : 0);
    }
}

TEST_F(SongEntries, PalettesFollowTheReceivedMark) {
    // The song's flag stays unset in this test, so the received mark alone has to make it show its
    // own picture and not the locked one.
    core->write8(kStore + kReceivedSongMarks + 2, 1);
    const struct {
        uint8_t highlight, listed;
        uint16_t palette;
    } cases[] = {{1, 1, 3}, {1, 0, 5}, {0, 1, 6}};
    for (const auto& c : cases) {
        put8(kEditorValue, 2);
        put8(kEditorDirection, c.highlight);
        put8(kParameter, c.listed);
        ASSERT_EQ(call(0x80C7CB0, kParameter, 1), kDone);
        const uint32_t map = c.listed ? 0x2013F60 + 64 * 2 : kStripBuffer;
        // The palette goes into the top four bits of each entry: palette 3 on entry 0x100 gives
        // 0x3100.
        EXPECT_EQ(entry(map, 0), uint16_t(c.palette << 12 | 0x100)) << int(c.highlight) << int(c.listed);
    }
    // A picture that does not decompress fails.
    core->write32(0x20020D0 + 4 * 2, 0x8310001);
    // One byte further on, the data starts with 56 where the 0x10 header should be, so unpacking
    // has to fail.
    EXPECT_EQ(call(0x80C7CB0, kParameter, 1), kFailed);
}

}  // namespace
}  // namespace pn

namespace pn {
namespace {

TEST_F(EditorWindows, MessageWindowTakesTheTextOfItsParameterWord) {
    const uint32_t p = 0x2003600, ref = 0x2003700;
    core->write8(0x200460B, 3);
    core->write32(ref + 4 * 3, 0x8400300);
    // The parameter is a pointer to a list of text pointers; language 3 reads its fourth word.
    core->write32(p, ref);
    put8(kEditorHeightByte, 2);
    ASSERT_EQ(call(0x80C750C, p, 4), kDone);
    const uint32_t window = core->read32(kEditorMessageWindow);
    ASSERT_NE(window, 0u);
    EXPECT_EQ(text_of(window), 0x8400300u);
    EXPECT_EQ(byte(window + kWinWidth), 24);
    // The height byte 2 comes out as 4 tile rows, two for each line of text.
    EXPECT_EQ(byte(window + kWinHeight), 4);
    EXPECT_EQ(core->read32(window + kWinMap), kStripBuffer);
}

TEST_F(SequenceEditor, SongIconAndPartPictureReadTheirParameters) {
    const uint32_t p = 0x2003800;
    // The parameter names a byte variable, not the icon: variable 150 holds 3, and that picks the
    // script from the RAM table.
    core->write16(p, 150);
    write_byte_variable(*core, 150, 3);
    core->write32(0x20020BC + 4 * 3, 0x88F3333);
    ASSERT_EQ(call(0x80C7A90, p, 2), kDone);
    const uint32_t a = actor_at(*core, 22);
    EXPECT_EQ(core->read32(a + 4), 0x88F3333u);
    EXPECT_EQ(core->read16(a + 26), 72);
    EXPECT_EQ(core->read16(a + 30), 32);
    EXPECT_EQ(byte(a + actor::kPlacement), 114);

    // Eight bytes of part c of the language's table go to the buffer, then to the map.
    const uint32_t source = 0x2003900;
    test::GuestWriter(*core).put_bytes(source, {1, 0, 2, 0, 3, 0, 4, 0}).put8(0x200460B, 1);
    put8(kEditorValue, 2);
    put8(p, 1);
    // The table runs by language, then by parameter, then by part: 84 + 28 + 8 = 120 bytes in.
    core->write32(0x2001ED8 + 84 * 1 + 28 * 1 + 4 * 2, source);
    core->write32(0x200207C + 4 * 2, 0x600D000);
    ASSERT_EQ(call(0x80C80B4, p, 1), kDone);
    // Each part has eight bytes of the buffer, so part 2 starts at 16. The four entries become two
    // rows of two on the map, with 0x40 bytes between the rows.
    EXPECT_EQ(core->read32(0x2014320 + 16), 0x00020001u);
    drain_dma_queue(*core);
    EXPECT_EQ(core->read16(0x600D000), 1);
    EXPECT_EQ(core->read16(0x600D002), 2);
    EXPECT_EQ(core->read16(0x600D040), 3);
    EXPECT_EQ(core->read16(0x600D042), 4);
}

}  // namespace
}  // namespace pn

namespace pn {
namespace {

TEST_F(EditorWindows, SetUpGivesDefaultRecordsTheLanguagesName) {
    const uint32_t store = 0x2010000;
    write_pointer_register(*core, 0, store);
    core->write8(0x200460B, 1);
    core->write8(0x3002C0C, 3);
    rom.put32(0x86E41EC + 4, 0x8320000).put_bytes(0x8320000, {0x30, 0x31, 0x32, 0});
    const uint32_t model = store + 1100 * 3, composed = store + 1100 * 4, last = store + 1100 * 9;
    // Byte 2 is the length of the name that starts at byte 5. The old name is six long and the new
    // one three, so the expected record also shows that nothing of the longer name remains.
    const std::vector<uint8_t> old_model = {1, 1, 6, 3, 9, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x55, 0x55, 0x55,
                                            0x55, 9, 4};
    test::GuestWriter(*core)
        .put_bytes(model, old_model)
        .put_bytes(last, old_model)
        .put_bytes(composed, {2, 1, 2, 3, 1, 0x40, 0x41, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0});
    ASSERT_EQ(call(0x80C6A5C), kDone);
    const std::vector<uint8_t> renamed = {1, 1, 3, 3, 1, 0x30, 0x31, 0x32, 0, 1, 1, 1, 1, 1, 1, 0, 0};
    for (uint32_t i = 0; i < renamed.size(); ++i) EXPECT_EQ(byte(model + i), renamed[i]) << i;
    for (uint32_t i = 0; i < renamed.size(); ++i) EXPECT_EQ(byte(last + i), renamed[i]) << "song 9, byte " << i;
    EXPECT_EQ(byte(composed + 2), 2);
    EXPECT_EQ(byte(composed + 5), 0x40) << "a composed record keeps its name";

    // The windows' tiles: the cell windows move to a second area from window 11 on, window 14 has its own.
    const struct {
        uint32_t slot, vram;
    } cells[] = {{0, 0x6000320}, {10, 0x6000320 + 384 * 10}, {11, 0x6002900 + 384 * 11},
                 {13, 0x6002900 + 384 * 13}, {14, 0x6003680}};
    for (const auto& c : cells)
        EXPECT_EQ(core->read32(core->read32(0x3003590 + 4 * c.slot) + kWinVram), c.vram) << c.slot;
    for (uint32_t i = 0; i < 6; ++i) {
        const uint32_t w = core->read32(0x3003930 + 4 * i);
        // Title windows lie 768 bytes apart, so window 1 starts at 0x6000320, the same address as
        // the first cell window.
        EXPECT_EQ(core->read32(w + kWinVram), 0x6000020u + 768 * i) << i;
        EXPECT_EQ(byte(w + kWinSpacing), i == 0 ? 136 : 1) << i;
    }
}

// All 22 windows are filled in: six titles, fifteen cells and the message window. The list must be
// empty afterwards even if the close as a whole reports failure.
TEST_F(EditorWindows, ClosingDestroysEveryWindowBeforeTheParty) {
    for (uint32_t i = 0; i < 6; ++i) core->write32(0x3003930 + 4 * i, make_window());
    for (uint32_t i = 0; i < 15; ++i) core->write32(0x3003590 + 4 * i, make_window());
    core->write32(kEditorMessageWindow, make_window());
    const DispatchResult answer = call(0x80C6D3C);
    // Every window is unlinked: the list is empty again.
    EXPECT_EQ(core->read32(kWindowListHead), kWindowSentinel);
    if (answer == kFailed) {
        // A failed answer is accepted only if restoring the party also fails by itself on a fresh
        // core, so a failure in closing the windows cannot hide behind it.
        auto probe = test::make_hardware_core(rom.bytes());
        EXPECT_FALSE(restore_party_snapshot(*probe)) << "only the party restore may fail here";
    }
    // A window already gone fails the close.
    core->write32(0x3003590 + 4 * 14, 0);
    EXPECT_EQ(call(0x80C6D3C), kFailed);
}

}  // namespace
}  // namespace pn
