// Step-sequence records: numbering and saving, checks and rating, loading,
// the store's bookkeeping routines and the dancers.
#include "screens/sequence_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actors.h"
#include "engine/dispatch.h"
#include "engine/game_variables.h"
#include "screens/screen_dispatch.h"
#include "services/heap.h"
#include "services/save_data.h"
#include "support/guest_builder.h"

namespace pn {
namespace {

// The store holds ten songs of 1100 bytes, each with five slots of 220 bytes, and a state record
// behind them at offset 11000. That offset is where an eleventh song would start, so song 10 is
// already out of range.
constexpr uint32_t kStore = 0x2010000;
constexpr uint32_t kActors = 0x2014000;
constexpr uint32_t kCurrent = kCurrentSequenceRecord;
constexpr uint32_t kPlayerName = 0x3002BA0;
constexpr uint32_t kModelSteps = 0x8300100;
constexpr uint32_t kStepTable = 0x8300000;
constexpr uint8_t kSong = 2;
constexpr uint8_t kRatedSong = 3;
// Byte offset of the first sequence record inside one save copy. Records there are numbered 5 *
// song + slot, which gives 0 to 49, and the state record takes number 50.
constexpr uint32_t kSaveRecords = 5164;

// Song records are 28 bytes apart. The fields used here are the step table pointer at +0, the
// model steps at +8, the sound song at +16, a halfword value at +18 and the model's length at +22.
uint32_t song_record(uint32_t song) { return 0x86E8CCC + 28 * song; }

// Builds the ROM tables that the routines look things up in. The two songs differ in model length,
// 4 against 12, so a routine that reads the wrong song's length gives a different answer.
test::RomBuilder sequence_rom() {
    test::RomBuilder rom;
    rom.put32(song_record(kSong), kStepTable).put32(song_record(kSong) + 8, kModelSteps);
    rom.put16(song_record(kSong) + 16, 77).put16(song_record(kSong) + 18, 0x1234).put8(song_record(kSong) + 22, 4);
    rom.put_bytes(kModelSteps, {5, 6, 7, 8});
    // Each value is its index plus 100, so a result shows which entry was read: cursor 3 must give
    // 103.
    for (uint32_t i = 0; i < 8; ++i) rom.put16(kStepTable + 2 * i, uint16_t(100 + i));
    rom.put8(song_record(kRatedSong) + 22, 12).put32(song_record(kRatedSong) + 8, kModelSteps);
    // Song s is tied to flag 300 + s, so the availability checks set flag 306 for song 6.
    for (uint32_t s = 0; s < 10; ++s) rom.put16(0x86E83C4 + 2 * s, uint16_t(300 + s));  // availability flags
    for (uint32_t i = 0; i < 12; ++i) rom.put8(0x86E83D8 + i, uint8_t(1 + i));        // hidden actors
    for (uint32_t j = 0; j < 6; ++j) rom.put8(0x86E83E4 + j, uint8_t(40 + j));        // dancers
    // An entry is its step plus 69: step 10 is stored as 79 and step 19 as 88.
    for (uint32_t f = 0; f < 10; ++f) rom.put8(0x86E906A + f, uint8_t(69 + 10 + f));  // rated steps 10-19
    // Dancer positions: entry n of every table at (table low byte + n, 50 + n).
    for (uint32_t table : {0x86E83EAu, 0x86E8402u, 0x86E8412u, 0x86E841Au, 0x86E8422u, 0x86E842Au})
        for (uint32_t n = 0; n < (table == 0x86E83EAu ? 6u : 2u); ++n)
            rom.put16(table + 4 * n, uint16_t((table & 0xFF) + n)).put16(table + 4 * n + 2, uint16_t(50 + n));
    // The scale test uses count 3 and page 2. This halfword is entry 3 of its table, and the byte
    // below it is entry 2 in the seven-byte row for count 3.
    rom.put16(0x86E9002 + 2 * 3, 0x0180);
    rom.put8(0x86E900B + 7 * 3 + 2, 12);
    for (uint32_t i = 0; i < 10; ++i) rom.put16(0x86E9044 + 2 * i, uint16_t(1 + i));  // podium actors
    return rom;
}

// Each test starts on a fresh machine with an empty store. Several table-driven tests call SetUp
// again for each case, so that records, flags and actor changes do not leak from one case into the
// next.
class SequenceRecords : public ::testing::Test {
protected:
    void SetUp() override {
        core = test::make_hardware_core(rom.bytes());
        ASSERT_TRUE(init_heap(*core));
        // Routines that use the store find it through pointer register 0. Without this they would
        // not reach the records that the helpers below write at kStore.
        write_pointer_register(*core, 0, kStore);
        test::put_actor_table(*core, kActors, 50);
        test::GuestWriter(*core).put8(kSequenceSong, kSong);
    }

    // Runs a routine through the general script dispatcher and checks how many parameter bytes it
    // reports as used. The count starts at 99, so a routine that leaves it unset is caught. It is
    // checked for failing calls too, which must report 0.
    DispatchResult call(uint32_t routine, uint32_t arguments = 0, int32_t expected_bytes = 0) {
        int32_t bytes = 99;
        DispatchResult answer = dispatch_script_routine(*core, routine, arguments, bytes);
        EXPECT_EQ(bytes, expected_bytes) << std::hex << routine;
        return answer;
    }

    // The slot is not limited here. Slot 5 of a song is the address of slot 0 of the next one,
    // since 5 * 220 = 1100, and the slot counting test relies on that.
    uint32_t stored(uint32_t slot, uint32_t song = kSong) { return kStore + 1100 * song + 220 * slot; }

    // A used record in the store: kind, number, generation and a name.
    void put_stored(uint32_t slot, uint8_t kind, uint8_t number, uint8_t generation, const std::string& name) {
        test::GuestWriter w(*core);
        const uint32_t r = stored(slot);
        // The name starts at +5 and the generation sits at +16, so a name of more than eleven
        // codes would run into it.
        w.put8(r, kind).put8(r + 1, number).put8(r + 2, uint8_t(name.size())).put8(r + 16, generation);
        for (size_t i = 0; i < name.size(); ++i) w.put8(r + 5 + uint32_t(i), uint8_t(name[i]));
    }

    // Leaves the number at +1 and the generation at +16 alone, because saving has to work them
    // out.
    void put_current(uint8_t kind, const std::string& name) {
        test::GuestWriter w(*core);
        w.put8(kCurrent, kind).put8(kCurrent + 2, uint8_t(name.size()));
        for (size_t i = 0; i < name.size(); ++i) w.put8(kCurrent + 5 + uint32_t(i), uint8_t(name[i]));
    }

    void put_player_name(const std::string& name) {
        test::GuestWriter w(*core);
        // All nine bytes are written, so a short name also clears the rest of a longer one before
        // it. A name of nine codes leaves no zero at its end.
        for (uint32_t i = 0; i < 9; ++i) w.put8(kPlayerName + i, i < name.size() ? uint8_t(name[i]) : 0);
    }

    // Steps begin at +17 of the current record. Places beyond the given list keep their old
    // values.
    void put_steps(const std::vector<uint8_t>& steps) {
        test::GuestWriter w(*core);
        for (size_t i = 0; i < steps.size(); ++i) w.put8(kCurrent + 17 + uint32_t(i), steps[i]);
    }

    uint8_t byte(uint32_t address) { return core->read8(address); }
    // Reads byte i of a saved record, whose data starts 8 bytes into its 220-byte place. Song 2,
    // slot 2 is record 12, so in the first copy its data begins at 5164 + 220 * 12 + 8 = 7812.
    uint8_t saved(uint32_t copy, uint32_t record, uint32_t i) {
        return core->save_ram[copy * kSaveCopySize + kSaveRecords + 220 * record + 8 + i];
    }

    // Tests that change the ROM after SetUp build a new core from it before they call a routine.
    test::RomBuilder rom = sequence_rom();
    std::unique_ptr<MachineCore> core;
};

// One save and its expected title. A digit d is written as d + 2 and unused places hold 1, so
// number 10 ends the title with 3, 2 and number 9 with 11. Number 1 gets no digit: its title is
// the name followed by 1s.
struct Numbering {
    const char* name;
    struct Stored {
        uint8_t slot, kind, number, generation;
        const char* name;
    };
    // Records in the store before the save. Those whose first four name codes match the current
    // record's are counted together, so ABCDX and ABCDZZ make a new ABCDY number 3. Kind 0 is an
    // empty slot and is skipped, whatever number it holds.
    std::vector<Stored> store;
    uint8_t current_kind;
    const char* current_name;
    const char* player_name;
    uint8_t slot;
    // The new number follows the highest one of the newest generation: 5 in generation 1 outranks
    // 30 in generation 0, so the result is 6 in generation 1. After 50 the generation goes up by
    // one and the number becomes the lowest the author does not use, so with 50, 3 and 1 stored it
    // is 2.
    uint8_t number, generation;
    std::vector<uint8_t> title_after_name;  // +5 + name length up to +13
};

TEST_F(SequenceRecords, SavingNumbersTheRecordAmongItsAuthorsRecords) {
    const Numbering cases[] = {
        {"fourth record of a name", {{0, 2, 1, 0, "ABCD"}, {1, 1, 2, 0, "ABCD"}, {2, 2, 3, 0, "ABCD"}}, 2, "ABCD",
         "ABCD", 3, 4, 0, {6, 1, 1, 1, 1}},
        {"first record of a new name", {{0, 2, 1, 0, "WXYZ"}, {1, 2, 2, 0, "WXYZ"}}, 2, "ABC", "ABC", 2, 1, 0,
         {1, 1, 1, 1, 1, 1}},
        {"four codes tell authors apart", {{0, 2, 1, 0, "ABCDX"}, {1, 2, 2, 0, "ABCDZZ"}}, 2, "ABCDY", "ABCDY", 3, 3,
         0, {5, 1, 1, 1}},
        {"the first code counts", {{0, 2, 1, 0, "XBCD"}}, 2, "ABCD", "ABCD", 1, 1, 0, {1, 1, 1, 1, 1}},
        {"a wrap skips numbers in use", {{0, 2, 1, 0, "AB"}, {1, 2, 50, 1, "AB"}}, 2, "AB", "AB", 2, 2, 2,
         {4, 1, 1, 1, 1, 1, 1}},
        {"an empty slot does not count", {{0, 2, 2, 0, "AB"}, {1, 2, 3, 0, "AB"}, {2, 0, 1, 0, "AB"}}, 2, "AB",
         "AB", 2, 4, 0, {6, 1, 1, 1, 1, 1, 1}},
        {"two digits", {{0, 2, 9, 0, "AB"}}, 2, "AB", "AB", 1, 10, 0, {3, 2, 1, 1, 1, 1, 1}},
        {"nine is still one digit", {{0, 2, 8, 0, "AB"}}, 2, "AB", "AB", 1, 9, 0, {11, 1, 1, 1, 1, 1, 1}},
        {"50 itself does not wrap", {{0, 2, 49, 0, "AB"}}, 2, "AB", "AB", 1, 50, 0, {7, 2, 1, 1, 1, 1, 1}},
        {"older generation yields", {{0, 2, 5, 1, "AB"}, {1, 2, 30, 0, "AB"}}, 2, "AB", "AB", 2, 6, 1,
         {8, 1, 1, 1, 1, 1, 1}},
        {"50 wraps to the lowest free number", {{0, 2, 50, 2, "AB"}, {1, 2, 3, 1, "AB"}, {2, 2, 1, 0, "AB"}}, 2,
         "AB", "AB", 3, 2, 3, {4, 1, 1, 1, 1, 1, 1}},
        {"a received record keys by its own name", {{0, 3, 1, 0, "QRST"}, {1, 2, 7, 0, "ABCD"}}, 3, "QRST", "ABCD",
         2, 2, 0, {4, 1, 1, 1, 1}},
        {"a received name of nine codes fills the title", {}, 3, "ABCDEFGHI", "ABCD", 0, 1, 0, {}},
    };
    for (const Numbering& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        for (const auto& s : c.store) put_stored(s.slot, s.kind, s.number, s.generation, s.name);
        // The player's name differs from the record's own name for the received records. Player
        // ABCD already has number 7 in the store, yet a received QRST record must continue the
        // QRST numbers and become 2, not 8.
        put_player_name(c.player_name);
        put_current(c.current_kind, c.current_name);
        put_steps({9, 9, 9});
        // Two bytes of the state record are made non-zero so that its copy in the save can be told
        // from blank memory.
        test::GuestWriter(*core).put8(kSequenceSlot, c.slot).put8(kStore + 11000, 1).put8(kStore + 11005, 7);

        ASSERT_EQ(call(0x80C87C8), kDone);
        const uint32_t length = uint32_t(std::string(c.current_name).size());
        EXPECT_EQ(byte(kCurrent + 1), c.number);
        EXPECT_EQ(byte(kCurrent + 16), c.generation);
        // The byte at +3 is the slot plus 3, so a record saved in slot 2 holds 5 there.
        EXPECT_EQ(byte(kCurrent + 3), c.slot + 3);
        EXPECT_EQ(byte(kCurrent + 4), 1);
        EXPECT_EQ(byte(kCurrent + 15), 0);
        for (uint32_t i = 0; i < length; ++i) EXPECT_EQ(byte(kCurrent + 5 + i), uint8_t(c.current_name[i]));
        // The title takes nine codes, from +5 to +13. This checks the case table itself: name and
        // remainder must fill it exactly.
        ASSERT_EQ(5 + length + c.title_after_name.size(), 14u);
        for (uint32_t i = 0; i < c.title_after_name.size(); ++i)
            EXPECT_EQ(byte(kCurrent + 5 + length + i), c.title_after_name[i]) << "title code " << i;

        // The store's slot, the two save copies and the state record.
        const uint32_t record = 5 * kSong + c.slot;
        // A record is 128 bytes long, although its slot is 220. One save has to bring the store
        // and both save copies in line with the current record, and it writes the state record as
        // number 50 as well.
        for (uint32_t i = 0; i < 128; ++i) {
            ASSERT_EQ(byte(stored(c.slot) + i), byte(kCurrent + i)) << i;
            ASSERT_EQ(saved(0, record, i), byte(kCurrent + i)) << i;
            ASSERT_EQ(saved(1, record, i), byte(kCurrent + i)) << i;
            ASSERT_EQ(saved(0, 50, i), byte(kStore + 11000 + i)) << i;
        }
        EXPECT_EQ(saved(1, 50, 5), 7);
        EXPECT_EQ(byte(kCurrent + 17), 9);  // the slot is current again
    }
}

// The title has room for nine codes, so a received name of ten is refused, and slot 0 of the store
// must still be empty afterwards.
TEST_F(SequenceRecords, SavingFailsForAnOverlongReceivedNameOrAFailedWrite) {
    put_current(3, "ABCDEFGHIJ");
    EXPECT_EQ(call(0x80C87C8), kFailed);
    EXPECT_EQ(byte(stored(0)), 0);

    SetUp();
    put_current(2, "AB");
    test::GuestWriter(*core).put8(kSequenceSong, 10).put8(kSequenceSlot, 1);  // save record 51 does not exist
    EXPECT_EQ(call(0x80C87C8), kFailed);
}

// The mode goes into byte variable 96. Mode 0 compares the steps with the model, mode 1 looks for
// step 52 and mode 2 rates the steps. The answers come back in byte variables 97 and 98.
struct Check {
    const char* name;
    uint8_t song, mode;
    std::vector<uint8_t> steps;
    // A 9 means that the variable must stay as it was. In mode 2, four different rated steps give
    // 1 in result98, five to seven give 2, and eight or nine give 3. All ten set result97 to 1 and
    // result98 to 0 instead.
    uint8_t result97, result98;
};

// Steps behind the model's length are ignored: with length 12, a 19 in thirteenth place does not
// raise nine different rated steps to ten. Repeats count once, so 10, 11, 12 and three 13s are
// four. Differences in the first and last places are tried to catch a loop that starts late or
// stops early.
TEST_F(SequenceRecords, CheckComparesWithTheModelAndRates) {
    const Check cases[] = {
        {"same as the model", kSong, 0, {5, 6, 7, 8}, 0, 9},
        {"0 and 1 match anything", kSong, 0, {5, 0, 1, 8}, 0, 9},
        {"the first step differs", kSong, 0, {9, 6, 7, 8}, 1, 9},
        {"step 52 first", kSong, 1, {52, 6, 7, 8}, 1, 9},
        {"one step differs", kSong, 0, {5, 6, 9, 8}, 1, 9},
        {"the last model step differs", kSong, 0, {5, 6, 7, 9}, 1, 9},
        {"step 52 last", kSong, 1, {5, 6, 7, 52}, 1, 9},
        {"steps past the model's length", kSong, 0, {5, 6, 7, 8, 40}, 0, 9},
        {"step 52 present", kSong, 1, {5, 52, 7, 8}, 1, 9},
        {"step 52 past the length", kSong, 1, {5, 6, 7, 8, 52}, 0, 9},
        {"four rated steps", kRatedSong, 2, {10, 11, 12, 13, 13, 13}, 0, 1},
        {"five rated steps", kRatedSong, 2, {10, 11, 12, 13, 14}, 0, 2},
        {"seven rated steps", kRatedSong, 2, {10, 11, 12, 13, 14, 15, 16, 3, 3, 3, 3, 3}, 0, 2},
        {"a rated step as the last model step", kRatedSong, 2, {10, 11, 12, 13, 14, 15, 16, 3, 3, 3, 3, 17}, 0, 3},
        {"eight rated steps", kRatedSong, 2, {10, 11, 12, 13, 14, 15, 16, 17, 3, 3, 3, 3}, 0, 3},
        {"all ten", kRatedSong, 2, {19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 3, 3}, 1, 0},
        {"rated step past the length", kRatedSong, 2, {10, 11, 12, 13, 14, 15, 16, 17, 18, 3, 3, 3, 19}, 0, 3},
        {"other modes do nothing", kSong, 3, {52, 52}, 0, 9},
    };
    for (const Check& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        test::GuestWriter(*core).put8(kSequenceSong, c.song);
        write_byte_variable(*core, 96, c.mode);
        // Both results start at 9, a value that no mode is expected to write, so finding 9
        // afterwards means the variable was not touched.
        write_byte_variable(*core, 97, 9);
        write_byte_variable(*core, 98, 9);
        put_steps(c.steps);
        ASSERT_EQ(call(0x80C6EDC), kDone);
        EXPECT_EQ(read_byte_variable(*core, 97), c.result97);
        EXPECT_EQ(read_byte_variable(*core, 98), c.result98);
    }
}

// Slots 0 to 3 copy the store's slot as it is, even when it is empty. Slot 4 gives a record
// without steps and slot 5 gives the song's model steps.
TEST_F(SequenceRecords, LoadingFillsTheCurrentRecordBySlot) {
    for (uint8_t slot : {0, 1, 3, 4, 5}) {
        SCOPED_TRACE(int(slot));
        SetUp();
        // The fill shows which bytes a load touches. It must be gone after slots 0 to 3, and must
        // survive in the header after slots 4 and 5.
        for (uint32_t i = 0; i < 128; ++i) test::GuestWriter(*core).put8(kCurrent + i, 0xAA);
        put_stored(1, 2, 4, 0, "MNO");
        test::GuestWriter(*core).put8(stored(1) + 17, 33).put8(stored(1) + 127, 44).put8(kSequenceSlot, slot);
        ASSERT_EQ(call(0x80C8740), kDone);
        if (slot < 4) {
            for (uint32_t i = 0; i < 128; ++i) ASSERT_EQ(byte(kCurrent + i), byte(stored(slot) + i)) << i;
            continue;
        }
        EXPECT_EQ(byte(kCurrent), 0xAA);        // the header stays
        EXPECT_EQ(byte(kCurrent + 127), 0xAA);  // and the last byte is not a step
        const std::vector<uint8_t> model = {5, 6, 7, 8};
        // The 110 steps take +17 to +126. The places behind the model's four steps have to be
        // zeroed, or steps of the previous record would stay in the sequence.
        for (uint32_t i = 0; i < 110; ++i) {
            const uint8_t expected = slot == 5 && i < model.size() ? model[i] : 0;
            ASSERT_EQ(byte(kCurrent + 17 + i), expected) << i;
        }
    }
}

// The name is cut to seven codes and a zero follows it. The second call uses a shorter name, so
// its zero at +7 has to replace the C left there by the first.
TEST_F(SequenceRecords, StartingACompositionTakesThePlayersName) {
    put_player_name("ABCDEFGHI");
    ASSERT_EQ(call(0x80C8AF0), kDone);
    EXPECT_EQ(byte(kCurrent), 2);
    EXPECT_EQ(byte(kCurrent + 2), 7);
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(byte(kCurrent + 5 + i), 'A' + i);
    EXPECT_EQ(byte(kCurrent + 12), 0);

    put_player_name("AB");
    ASSERT_EQ(call(0x80C8AF0), kDone);
    EXPECT_EQ(byte(kCurrent + 2), 2);
    EXPECT_EQ(byte(kCurrent + 7), 0);
}

// The byte at 0x20046B1 changes its role here: the two slot routines write their answer into it,
// while the availability routine reads a song number from it.
TEST_F(SequenceRecords, SlotCountsAndMarks) {
    put_stored(1, 2, 1, 0, "A");
    ASSERT_EQ(call(0x80C8694), kDone);
    EXPECT_EQ(byte(0x20046B1), 0) << "slot 0 is empty";
    put_stored(0, 1, 1, 0, "A");
    put_stored(3, 2, 2, 0, "A");
    ASSERT_EQ(call(0x80C8694), kDone);
    EXPECT_EQ(byte(0x20046B1), 2);  // counting stops at the empty slot 2
    put_stored(2, 2, 3, 0, "A");
    put_stored(4, 2, 4, 0, "A");
    put_stored(5, 2, 4, 0, "A");  // slot 0 of the next song
    ASSERT_EQ(call(0x80C8694), kDone);
    EXPECT_EQ(byte(0x20046B1), 5);

    // This routine answers for the chosen slot alone: 1 when its kind byte is set and 0 when it is
    // zero.
    test::GuestWriter(*core).put8(kSequenceSlot, 3);
    ASSERT_EQ(call(0x80C86E8), kDone);
    EXPECT_EQ(byte(0x20046B1), 1);
    test::GuestWriter(*core).put8(stored(3), 0);
    ASSERT_EQ(call(0x80C86E8), kDone);
    EXPECT_EQ(byte(0x20046B1), 0);

    // Song availability: its flag, else a received mark.
    struct Case {
        // The flag outranks the mark. A set flag gives 1 with or without a mark, a mark alone
        // gives 2, and neither gives 0.
        bool flag, mark;
        uint8_t value;
    };
    for (const Case& c : {Case{true, true, 1}, Case{false, true, 2}, Case{false, false, 0}, Case{true, false, 1}}) {
        write_flag(*core, 306, c.flag);
        // Received marks lie at +20 of the state record, one byte for each song, so song 6 has its
        // mark at +26.
        test::GuestWriter(*core).put8(0x20046B1, 6).put8(kStore + 11020 + 6, c.mark);
        ASSERT_EQ(call(0x80C8C60), kDone);
        EXPECT_EQ(read_byte_variable(*core, 99), c.value) << c.flag << c.mark;
    }

    // The state record with a mark for every available song.
    for (uint32_t i = 0; i < 128; ++i) test::GuestWriter(*core).put8(kStore + 11000 + i, uint8_t(i < 10 ? 0 : i));
    // Flags 302 and 309 make songs 2 and 9 available. The result is built in the current record:
    // the first ten bytes are marks by song number, and bytes 10 to 127 are carried over from the
    // state record.
    write_flag(*core, 302, true);
    write_flag(*core, 309, true);
    ASSERT_EQ(call(0x80C8D44), kDone);
    for (uint32_t i = 0; i < 128; ++i) {
        const uint8_t expected = i == 2 || i == 6 || i == 9 ? 1 : uint8_t(i < 10 ? 0 : i);  // 306 is still set
        ASSERT_EQ(byte(kCurrent + i), expected) << i;
    }
}

TEST_F(SequenceRecords, SongValuesAndTheStepUnderTheCursor) {
    // The cursor stays at 3 for the whole test, which is why the steps tried below are put in
    // fourth place.
    test::GuestWriter(*core).put8(0x20046A4, 3);
    ASSERT_EQ(call(0x80C85FC), kDone);
    EXPECT_EQ(read_halfword_variable(*core, 34), 103);
    ASSERT_EQ(call(0x80C8668), kDone);
    EXPECT_EQ(read_halfword_variable(*core, 34), 0x1234);
    // Step 1 is reported as 0. The other values pass through unchanged.
    for (uint8_t step : {0, 1, 2, 60}) {
        put_steps({0, 0, 0, step});
        ASSERT_EQ(call(0x80C8638), kDone);
        EXPECT_EQ(byte(0x20046A6), step == 1 ? 0 : step);
    }
    EXPECT_EQ(call(0x80C85F8), kDone);
}

// Script parameters hold halfwords low byte first, so 0x30, 0x01 names variable 0x130. The number
// of bytes given to call is the length the script must skip.
TEST_F(SequenceRecords, ScriptValuesAndStateByteExchange) {
    test::GuestWriter(*core).put8(0x2000100, 0x30).put8(0x2000101, 0x01);  // byte variable 0x130
    write_byte_variable(*core, 0x130, 42);
    // This routine copies the variable into byte 32 of the state record, and the next one copies
    // that byte back into the variable.
    ASSERT_EQ(call(0x80C8E48, 0x2000100, 2), kDone);
    EXPECT_EQ(byte(kStore + 11032), 42);
    test::GuestWriter(*core).put8(kStore + 11032, 17);
    ASSERT_EQ(call(0x80C8E70, 0x2000100, 2), kDone);
    EXPECT_EQ(read_byte_variable(*core, 0x130), 17);

    test::GuestWriter(*core).put8(0x2000110, 5);
    ASSERT_EQ(call(0x80202E0, 0x2000110, 1), kDone);
    EXPECT_EQ(core->read32(0x3001F98), 5u);

    // Actor placement from two halfword variables.
    test::GuestWriter(*core).put_bytes(0x2000120, {7, 10, 0, 11, 0});
    // The five parameter bytes are actor 7 followed by the variable numbers 10 and 11 as
    // halfwords.
    write_halfword_variable(*core, 10, 120);
    write_halfword_variable(*core, 11, 0xFFFE);  // -2 px
    // The third coordinate starts at a non-zero value so that the check for 0 proves the routine
    // clears it.
    core->write32(test::actor_at(*core, 7) + 32, 0x1234);
    ASSERT_EQ(call(0x80C8C28, 0x2000120, 5), kDone);
    EXPECT_EQ(core->read32(test::actor_at(*core, 7) + 24), 120u << 16);
    // The variable is taken as signed. Minus 2 pixels in 16.16 form is 0xFFFE0000.
    EXPECT_EQ(core->read32(test::actor_at(*core, 7) + 28), 0xFFFE0000u);
    EXPECT_EQ(core->read32(test::actor_at(*core, 7) + 32), 0u);
}

// Step s counts as learned when flag 69 + s is set, so steps 2 and 3 need flags 71 and 72. Steps 0
// and 1 need no flag.
TEST_F(SequenceRecords, LearnedStepsTestUsesTheSongInByteVariableFour) {
    struct Case {
        std::vector<uint8_t> steps;
        std::vector<uint32_t> flags;
        uint8_t result;
    };
    const Case cases[] = {
        {{0, 1, 0, 1}, {}, 1},
        {{2, 3, 0, 0}, {71, 72}, 1},
        {{2, 3, 0, 0}, {71}, 0},
        {{2, 3, 0, 0, 9}, {71, 72}, 1},  // only the model's four steps count
        {{0, 0, 0, 9}, {}, 0},           // the fourth does
    };
    for (const Case& c : cases) {
        SetUp();
        write_byte_variable(*core, 4, kSong);
        // The chosen song is a decoy with twelve steps. If the routine used it, the unlearned step
        // 9 in fifth place would count and the fourth case would give 0.
        test::GuestWriter(*core).put8(kSequenceSong, kRatedSong);
        put_steps(c.steps);
        for (uint32_t f : c.flags) write_flag(*core, f, true);
        ASSERT_EQ(call(0x80C8E98), kDone);
        EXPECT_EQ(read_byte_variable(*core, 96), c.result);
    }
}

// Both arrow pairs follow one rule: the first arrow is hidden at position 0 and the second at the
// last position. With a count of 4, position 3 hides the second and position 1 shows both.
TEST_F(SequenceRecords, ArrowsAndReceivedMarksShowTheirActors) {
    auto active = [&](uint32_t actor) { return byte(test::actor_at(*core, actor) + 96); };
    struct Case {
        uint8_t step_or_page, count;
        uint8_t first, second;
    };
    for (const Case& c : {Case{0, 4, 0, 1}, Case{3, 4, 1, 0}, Case{1, 4, 1, 1}}) {
        test::GuestWriter(*core).put8(0x20046A7, c.step_or_page);
        ASSERT_EQ(call(0x80C8D94), kDone);  // the song's model has 4 steps
        EXPECT_EQ(active(30), c.first);
        EXPECT_EQ(active(31), c.second);
        test::GuestWriter(*core).put8(0x20046AB, c.step_or_page).put8(0x20046AC, c.count);
        ASSERT_EQ(call(0x80C8DF8), kDone);
        EXPECT_EQ(active(32), c.first);
        EXPECT_EQ(active(33), c.second);
    }

    put_stored(1, 3, 1, 0, "A");
    put_stored(2, 2, 1, 0, "A");
    put_stored(3, 3, 1, 0, "A");
    // The mark of slot n is actor 39 + n, shown for a record of kind 3. Slot 2 has kind 2 and its
    // actor starts active, so the routine has to switch marks off as well as on.
    core->write8(test::actor_at(*core, 41) + 96, 1);
    ASSERT_EQ(call(0x80C8EF0), kDone);
    EXPECT_EQ(active(39), 0);
    EXPECT_EQ(active(40), 1);
    EXPECT_EQ(active(41), 0);
    EXPECT_EQ(active(42), 1);
}

// The first seven podium actors stand at v - 1 rows of 16 pixels and the last three stand six rows
// further. For v = 3 that is 32 and 128 pixels, for v = 0 it is -16 and 80.
TEST_F(SequenceRecords, PodiumHeightsFollowTheTradeResult) {
    for (uint8_t v : {0, 1, 3}) {
        test::GuestWriter(*core).put8(0x20046B3, v);
        // Actors 30 and 17 move one pixel from where they are, so their heights must be set again
        // before each call, unlike those of the podium actors.
        core->write32(test::actor_at(*core, 30) + 28, 0x50000);
        core->write32(test::actor_at(*core, 17) + 28, 0);
        ASSERT_EQ(call(0x80C8CB0), kDone);
        for (uint32_t i = 0; i < 10; ++i) {
            const int32_t rows = i < 7 ? v - 1 : v + 5;
            // The row can be -1. Converting to unsigned before the shift turns -16 pixels into
            // 0xFFF00000.
            EXPECT_EQ(core->read32(test::actor_at(*core, 1 + i) + 28), uint32_t(rows * 16) << 16) << i;
        }
        EXPECT_EQ(core->read32(test::actor_at(*core, 30) + 28), 0x40000u);
        EXPECT_EQ(core->read32(test::actor_at(*core, 17) + 28), 0xFFFF0000u);
    }
}

// With no slot to give, the actor must keep 255 as its slot number, while the halfwords at +60 and
// +82 are set all the same.
TEST_F(SequenceRecords, ScaleActorWithoutAFreeAffineSlot) {
    for (uint32_t s = 0; s < 32; ++s) core->write8(0x3003480 + s, 0);  // every slot taken
    core->write8(0x30034A0, 0x5A);
    const uint32_t a = test::actor_at(*core, 26);
    core->write8(a + 100, 255);
    test::GuestWriter(*core).put8(0x20046AC, 3).put8(0x20046AB, 2);
    ASSERT_EQ(call(0x80C846C), kDone);
    EXPECT_EQ(byte(a + 100), 255);
    EXPECT_EQ(byte(0x30034A0), 0x5A);  // the byte after the table is left alone
    EXPECT_EQ(core->read16(a + 60), 0x0180);
    EXPECT_EQ(core->read16(a + 82), 0xFFF0);

    ASSERT_EQ(call(0x80C84D4), kDone);
    // This is 168.5 pixels in 16.16 form, with the half pixel in the low halfword.
    EXPECT_EQ(core->read32(a + 24), (168u << 16) + 0x8000);
}

// first and count name the dancers placed, counted from actor 40. Positions are read from entry 0
// of the table even when first is 2. Flag 489 moves formation 0 to dancers 2 and 3 but leaves
// formation 2 on dancers 0 and 1.
struct Formation {
    uint8_t formation;
    bool extra_actors;
    uint32_t table, first, count;
};

TEST_F(SequenceRecords, DancersArePlacedByFormation) {
    const Formation cases[] = {
        {0, false, 0x86E8402, 0, 2}, {0, true, 0x86E8402, 2, 2}, {1, false, 0x86E8412, 0, 2},
        {2, true, 0x86E841A, 0, 2},  {3, false, 0x86E83EA, 0, 6}, {4, false, 0x86E8422, 0, 2},
        {9, false, 0x86E842A, 0, 2},
    };
    for (const Formation& c : cases) {
        SCOPED_TRACE(int(c.formation) * 10 + c.extra_actors);
        SetUp();
        write_flag(*core, 489, c.extra_actors);
        test::GuestWriter(*core).put8(0x20046A5, c.formation);
        for (uint32_t j = 0; j < 6; ++j) {
            const uint32_t a = test::actor_at(*core, 40 + j);
            // The fill separates the two groups: placed dancers must lose the 7 and the 9s, and
            // the others must keep them.
            core->write32(a + 36, 7);
            for (uint32_t at : {62u, 64u, 68u, 70u}) core->write16(a + at, 9);
        }
        // The address has bit 0 set, as Thumb code pointers do, and goes through the text
        // dispatcher.
        ASSERT_TRUE(dispatch_text_routine(*core, 0x80C9001));
        for (uint32_t j = 0; j < 6; ++j) {
            const uint32_t a = test::actor_at(*core, 40 + j);
            const bool placed = j >= c.first && j < c.first + c.count;
            // This wraps round for dancers before first, which does no harm because n is used only
            // when placed is true.
            const uint32_t n = j - c.first;
            // The x values in ROM start at the low byte of the table's address, so a position from
            // the wrong table would show. Dancer 1 in formation 3 gets 0xEA + 1, or 235.
            EXPECT_EQ(core->read32(a + 24), placed ? ((c.table & 0xFF) + n) << 16 : 0u) << j;
            EXPECT_EQ(core->read32(a + 32), placed ? (50 + n) << 16 : 0u) << j;
            EXPECT_EQ(core->read32(a + 28), placed ? 0x8000u : 0u) << j;
            EXPECT_EQ(core->read16(a + 60), placed ? 256 : 0) << j;
            EXPECT_EQ(core->read32(a + 36), placed ? 0u : 7u) << j;
            EXPECT_EQ(core->read16(a + 62), placed ? 256 : 9) << j;
            for (uint32_t at : {64u, 68u, 70u}) EXPECT_EQ(core->read16(a + at), placed ? 0 : 9) << j << " +" << at;
        }
    }
    EXPECT_EQ(run_sequence_record_text_routine(*core, 0x80C9004), kNotMine);
}

// With flag 641 clear, actors 1 to 12 are hidden and six dancers are reset. With it set, four
// actors are hidden and two dancers reset, and flag 489 then raises the hidden ones to eight.
// Actors 18, 20 and 21 are hidden in all three cases.
TEST_F(SequenceRecords, HidingResetsTheDancersThenPlacesThem) {
    struct Case {
        bool small_set, extra_actors;
        uint32_t hidden, dancers;
    };
    for (const Case& c : {Case{false, false, 12, 6}, Case{true, false, 4, 2}, Case{true, true, 8, 2}}) {
        SCOPED_TRACE(c.hidden);
        SetUp();
        write_flag(*core, 641, c.small_set);
        write_flag(*core, 489, c.extra_actors);
        // Formation 3 separates the two steps of the routine: dancers beyond the reset count keep
        // their old +72 and +100 but still get a position.
        test::GuestWriter(*core).put8(0x20046A5, 3);  // six positions
        for (uint32_t actor = 0; actor < 50; ++actor) {
            const uint32_t a = test::actor_at(*core, actor);
            core->write8(a + 96, 1);
            core->write32(a + 40, 9);
            core->write16(a + 72, 9);
            core->write8(a + 100, 4);
        }
        ASSERT_EQ(call(0x80C8528), kDone);
        for (uint32_t actor = 1; actor <= 21; ++actor) {
            const bool hidden = actor <= c.hidden || actor == 18 || actor == 20 || actor == 21;
            EXPECT_EQ(byte(test::actor_at(*core, actor) + 96), hidden ? 0 : 1) << actor;
        }
        for (uint32_t j = 0; j < 6; ++j) {
            const uint32_t a = test::actor_at(*core, 40 + j);
            const bool reset = j < c.dancers;
            EXPECT_EQ(core->read16(a + 72), reset ? 0 : 9) << j;
            EXPECT_EQ(byte(a + 100), reset ? 255 : 4) << j;
            EXPECT_EQ(core->read32(a + 40), 0u) << j;  // formation 3 places all six
            EXPECT_EQ(core->read32(a + 24), (0xEAu + j) << 16) << j;
        }
    }
}

TEST_F(SequenceRecords, ResettingWritesEveryDefaultRecord) {
    // The word at 0x86E41EC points to the name for the default records. It is added after SetUp,
    // so the core is built again, this time with nothing but its heap.
    rom.put32(0x86E41EC, 0x8300200).put_string(0x8300200, "DEF");
    core = test::make_hardware_core(rom.bytes());
    ASSERT_TRUE(init_heap(*core));
    ASSERT_EQ(call(0x80202BC), kDone);
    // Record 10 is slot 0 of song 2. It must hold kind 1, the name from ROM at +5 and the model's
    // first step at +17.
    EXPECT_EQ(saved(0, 5 * kSong, 0), 1);
    EXPECT_EQ(saved(1, 5 * kSong, 5), 'D');
    EXPECT_EQ(saved(0, 5 * kSong, 17), 5);
    EXPECT_EQ(saved(0, 50, 0), 1);
}

TEST_F(SequenceRecords, PlayingTheSongAsksTheSoundDriver) {
    // Song 77 (the song record's +16) on player 0, whose state is not set up,
    // so the driver accepts it without starting anything; player 9 does not exist.
    rom.put32(0x86EADEC, 0x2003000).put32(0x86EAE34 + 8 * 77, 0x8300300);
    for (uint16_t player : {0, 9}) {
        // The player number is part of the song's entry in the sound table, so each pass changes
        // the ROM and needs a new core.
        rom.put16(0x86EAE34 + 8 * 77 + 4, player);
        core = test::make_hardware_core(rom.bytes());
        test::GuestWriter(*core).put8(kSequenceSong, kSong);
        EXPECT_EQ(call(0x80C8B28), player == 0 ? kDone : kFailed) << player;
    }
}

TEST_F(SequenceRecords, ActorRoutinesTakeTheirParameters) {
    // The first byte picks the actor: with flag 489 set, 2 reaches actor 8, and 3 reaches actor 9
    // further down. The other four bytes are the script address 0x08300100, low byte first.
    test::GuestWriter(*core).put_bytes(0x2000100, {2, 0x00, 0x01, 0x30, 0x08});
    write_flag(*core, 489, true);
    ASSERT_EQ(call(0x80C8B54, 0x2000100, 5), kDone);
    EXPECT_EQ(core->read32(test::actor_at(*core, 8) + 4), 0x8300100u);

    ASSERT_EQ(call(0x80C8B94, 0x2000100, 5), kDone);
    EXPECT_EQ(byte(test::actor_at(*core, 8) + 96), 1);
    EXPECT_EQ(byte(test::actor_at(*core, 8) + 98), 176);

    test::GuestWriter(*core).put_bytes(0x2000110, {3, 4});
    ASSERT_EQ(call(0x80C8BE4, 0x2000110, 2), kDone);
    EXPECT_EQ(byte(test::actor_at(*core, 9) + 101), 10);

    put_stored(2, 3, 1, 0, "A");
    // Slot 2 leads to actor 41, which is 39 + 2, and to entry 2 of a script table, 8 bytes in. The
    // two tables hold different addresses there, so the checks show which one each routine used.
    test::GuestWriter(*core).put8(kSequenceSlot, 2).put32(0x20021E8 + 8, 0x8300104).put32(0x20021F8 + 8, 0x8300108);
    ASSERT_EQ(call(0x80C8F48), kDone);
    EXPECT_EQ(core->read32(test::actor_at(*core, 41) + 4), 0x8300104u);
    put_current(3, "A");
    ASSERT_EQ(call(0x80C8FA8), kDone);
    EXPECT_EQ(core->read32(test::actor_at(*core, 41) + 4), 0x8300108u);
    EXPECT_EQ(byte(test::actor_at(*core, 41) + 96), 1);
}

TEST_F(SequenceRecords, OddAddressesBadAccessAndUnknownAddresses) {
    put_player_name("AB");
    ASSERT_EQ(call(0x80C8AF1), kDone);
    EXPECT_EQ(byte(kCurrent), 2);

    int32_t bytes = 5;
    EXPECT_EQ(run_sequence_record_script_routine(*core, 0x8000000, 0, bytes), kNotMine);

    // This read sets bad_access on the core. From then on the routines must answer kFailed, even
    // 0x80C85F8, which otherwise just succeeds.
    core->read8(0x1000000);
    ASSERT_TRUE(core->bad_access);
    for (uint32_t routine : {0x80C85F8u, 0x80C6EDCu, 0x80C8694u, 0x80C8D94u})
        EXPECT_EQ(call(routine), kFailed) << std::hex << routine;
    EXPECT_EQ(run_sequence_record_text_routine(*core, 0x80C9000), kFailed);
}

}  // namespace
}  // namespace pn
