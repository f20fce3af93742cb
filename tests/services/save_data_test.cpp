/*
 * Formats, writes, damages and reloads the save image in guest save RAM, which keeps two copies of
 * its blocks, kSaveCopySize apart. The fixture builds a small ROM, sets up the heap and plants the
 * guest pointers; the tests of loading then format first, so that both copies are whole, and
 * change live memory or save bytes. Which copy a load took shows in the block's status byte: 1 for
 * the first, 2 for the second, 0 for neither.
 */
#include "services/save_data.h"

#include <gtest/gtest.h>

#include "services/heap.h"
#include "support/guest_builder.h"

namespace pn {
namespace {

constexpr uint32_t kCopy1 = kSaveBase + kSaveCopySize;
// SetUp stores this in register 0 at 0x3002BB0, the start of the registers of four bytes each, and
// the payloads of block 4 are then looked for here.
constexpr uint32_t kRecordDestination = 0x2010000;

// A cartridge with a title, the two header strings, a default name and the
// model steps of song 0.
test::RomBuilder save_rom() {
    test::RomBuilder rom;
    rom.put_string(0x080000A0, "PELLOTEST");  // bytes 9-11 stay 0, game code follows
    rom.put_string(0x08100000, "ELEVENCHARS").put_string(0x08100010, "EIGHTCHR");
    rom.put32(0x086E41EC, 0x08100020).put_string(0x08100020, "ALEXANDRA");  // cut to 7
    rom.put8(0x086E8CCC + 22, 3).put32(0x086E8CCC + 8, 0x08100030).put_bytes(0x08100030, {5, 6, 7});
    return rom;
}

class SaveData : public ::testing::Test {
protected:
    void SetUp() override {
        core = test::make_hardware_core(rom.bytes());
        // build_save_block returns a heap buffer, so the heap has to exist before a block is
        // built.
        init_heap(*core);
        core->write32(0x2002EA8, 0x08100000);
        core->write32(0x2002EAC, 0x08100010);
        core->write32(0x3002BB0, kRecordDestination);
    }
    // Takes an offset into save_ram, not a guest address, so the second copy starts at
    // kSaveCopySize here.
    uint8_t save(uint32_t offset) { return core->save_ram[offset]; }
    test::RomBuilder rom = save_rom();
    std::unique_ptr<MachineCore> core;
};

TEST_F(SaveData, ChecksumIsTheInternetChecksum) {
    test::GuestWriter(*core).put_bytes(0x2000000, {1, 2, 3});
    // The bytes 1, 2 form the little-endian halfword 0x0201, whose complement is 0xFDFE. An odd
    // last byte counts as a low half: 0x0201 + 0x0003 = 0x0204, complement 0xFDFB.
    EXPECT_EQ(save_checksum(*core, 0x2000000, 2), 0xFDFE);
    EXPECT_EQ(save_checksum(*core, 0x2000000, 3), 0xFDFB);
    EXPECT_FALSE(core->bad_access);
    // The memory itself is mapped; it is the length that is refused, with result 0 and the start
    // address recorded as the bad one.
    EXPECT_EQ(save_checksum(*core, 0x2000000, 0x8001), 0);
    EXPECT_TRUE(core->bad_access);
    EXPECT_EQ(core->first_bad_address, 0x2000000u);
}

TEST_F(SaveData, ErasedImageIsFormattedWithDefaults) {
    ASSERT_TRUE(ensure_save_formatted(*core));
    for (uint32_t copy : {0u, kSaveCopySize}) {
        for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(save(copy + i), rom.bytes()[0xA0 + i]) << copy << " " << i;
        // ELEVENCHARS fills bytes 16 to 26, so EIGHTCHR begins at 27.
        EXPECT_EQ(save(copy + 16), 'E');
        EXPECT_EQ(save(copy + 27), 'E');
    }
    EXPECT_EQ(core->read8(kSaveFormatFlag), 0);
    ASSERT_TRUE(load_main_save(*core));
    for (uint32_t block = 1; block <= 3; ++block) EXPECT_EQ(core->read8(kSaveStatusBytes + block), 1) << block;
    // load_main_save covers blocks 1 to 3; block 4 has to be loaded by its own call.
    ASSERT_TRUE(load_save_block(*core, 4));
    EXPECT_EQ(core->read8(kSaveStatusBytes + 4), 1);
    // Record 0: named, with song 0's model steps; record 50: only its kind.
    const uint32_t r0 = kRecordDestination - 8;  // slot n's payload lands at +220 n
    EXPECT_EQ(core->read8(r0 + 8), 1);
    EXPECT_EQ(core->read8(r0 + 8 + 2), 7);
    EXPECT_EQ(core->read8(r0 + 8 + 3), 3);
    EXPECT_EQ(core->read8(r0 + 8 + 5), 'A');
    // The name starts at byte 5 and keeps seven characters, ALEXAND, so D is at byte 11 and the
    // zero at 12.
    EXPECT_EQ(core->read8(r0 + 8 + 11), 'D');
    EXPECT_EQ(core->read8(r0 + 8 + 12), 0);
    EXPECT_EQ(core->read8(r0 + 8 + 17), 5);
    EXPECT_EQ(core->read8(r0 + 8 + 19), 7);
    EXPECT_EQ(core->read8(r0 + 8 + 220 + 3), 4);  // record 1: position 1 of song 0
    EXPECT_EQ(core->read8(r0 + 8 + 220 + 5), 1);
    EXPECT_EQ(core->read8(r0 + 8 + 220 * 50), 1);
    EXPECT_EQ(core->read8(r0 + 8 + 220 * 50 + 4), 0);
}

TEST_F(SaveData, DamagedBlockFallsBackToTheOtherCopy) {
    ASSERT_TRUE(ensure_save_formatted(*core));
    core->write8(0x3002BB0 + 20, 0x42);  // register 5: part of block 2
    ASSERT_TRUE(write_main_save(*core));
    core->save_ram[save_block_offset(2) + 40] ^= 0xFF;  // copy 0 of block 2 damaged
    // Clearing the live byte proves that the 0x42 checked below comes out of the save.
    core->write8(0x3002BB0 + 20, 0);
    ASSERT_TRUE(load_save_block(*core, 2));
    EXPECT_EQ(core->read8(kSaveStatusBytes + 2), 2);
    EXPECT_EQ(core->read8(0x3002BB0 + 20), 0x42);
}

TEST_F(SaveData, WrongChecksumInBothCopiesReportsNeither) {
    ASSERT_TRUE(ensure_save_formatted(*core));
    core->save_ram[save_block_offset(3) + 6] ^= 1;
    core->save_ram[kSaveCopySize + save_block_offset(3) + 6] ^= 1;
    // The load still returns true when neither copy passes; only the status byte tells.
    ASSERT_TRUE(load_save_block(*core, 3));
    EXPECT_EQ(core->read8(kSaveStatusBytes + 3), 0);
    ASSERT_TRUE(load_main_save(*core));
    // The main save is judged as a whole: block 3 is broken in both copies, so block 1 reports 0
    // although its own bytes were not touched.
    EXPECT_EQ(core->read8(kSaveStatusBytes + 1), 0);
}

TEST_F(SaveData, TornMainSaveKeepsTheLastCompletedSave) {
    ASSERT_TRUE(ensure_save_formatted(*core));
    core->write8(0x2004520 + 3, 0x77);  // byte variable 3: block 1
    ASSERT_TRUE(write_main_save(*core));
    // A second save that stopped in copy 0: its blocks invalidated, block 1 half written.
    for (uint32_t block = 1; block <= 3; ++block) core->save_ram[save_block_offset(block)] = 1;
    // These zeros also cover the mark just set on block 1; blocks 2 and 3 keep theirs.
    for (uint32_t i = 0; i < 100; ++i) core->save_ram[save_block_offset(1) + i] = 0;
    core->write8(0x2004520 + 3, 0);
    ASSERT_TRUE(load_main_save(*core));
    EXPECT_EQ(core->read8(kSaveStatusBytes + 1), 2);
    EXPECT_EQ(core->read8(0x2004520 + 3), 0x77);
}

TEST_F(SaveData, HeaderDamagedInOneCopyIsRepairedAlone) {
    ASSERT_TRUE(ensure_save_formatted(*core));
    core->save_ram[kSaveCopySize + 2] = '?';
    core->save_ram[kSaveCopySize + 500] = 0x99;  // inside block 1 of copy 1: left alone
    ASSERT_TRUE(ensure_save_formatted(*core));
    // A header repair is no reformat: byte 500 lies beyond the start of block 1 at 238 and keeps
    // its value.
    EXPECT_EQ(save(kSaveCopySize + 2), rom.bytes()[0xA2]);
    EXPECT_EQ(save(kSaveCopySize + 500), 0x99);
}

TEST_F(SaveData, FormatFlagFormatsAValidImage) {
    ASSERT_TRUE(ensure_save_formatted(*core));
    core->save_ram[save_block_offset(4) + 100] = 0x5A;
    core->write8(kSaveFormatFlag, 1);
    ASSERT_TRUE(ensure_save_formatted(*core));
    EXPECT_NE(save(save_block_offset(4) + 100), 0x5A);
    EXPECT_EQ(core->read8(kSaveFormatFlag), 0);
}

TEST_F(SaveData, BlockOneAlwaysStoresFlagThree) {
    ASSERT_TRUE(ensure_save_formatted(*core));
    core->write8(0x3002180, 0);
    ASSERT_TRUE(write_main_save(*core));
    EXPECT_EQ(core->read8(0x3002180), 0);  // the live flag stays
    ASSERT_TRUE(load_main_save(*core));
    // 8 is bit 3 alone, set in the save although the live byte was 0 when it was written.
    EXPECT_EQ(core->read8(0x3002180), 8);
}

TEST_F(SaveData, BlockLengthsAndRefusedRecords) {
    struct {
        uint32_t block, length;
    } cases[] = {{1, 925}, {2, 1778}, {3, 259}, {4, 136}};
    for (auto c : cases) {
        uint32_t length = 0;
        uint32_t buffer = build_save_block(*core, c.block, 0, length);
        ASSERT_NE(buffer, 0u);
        EXPECT_EQ(length, c.length) << c.block;
        // The buffer belongs to the caller, so each one goes back to the heap before the next is
        // built.
        heap_free(*core, buffer);
    }
    core->save_written = 0;
    EXPECT_FALSE(write_save_record(*core, 4, 51));
    EXPECT_FALSE(write_save_record(*core, 5, 0));
    EXPECT_FALSE(core->save_written);
}

TEST_F(SaveData, RecordsGoToBlocksOneToFourAndRecordsUpToFifty) {
    struct {
        uint32_t block, record;
        bool written;
    } cases[] = {{0, 0, false}, {1, 0, true}, {4, 50, true}, {4, 51, false}, {5, 0, false}};
    // Where each block starts within a copy; entry 0 only fills the index. Records are 220 bytes
    // apart, so block 4, record 50 is at 5164 + 11000 = 16164.
    const uint32_t offsets[] = {0, 238, 1720, 3522, 5164};
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << c.block << " " << c.record);
        core->save_written = 0;
        EXPECT_EQ(write_save_record(*core, c.block, c.record), c.written);
        EXPECT_EQ(core->save_written != 0, c.written);
        if (!c.written) continue;
        const uint32_t at = offsets[c.block] + 220 * c.record;
        for (uint32_t copy : {0u, kSaveCopySize}) {
            EXPECT_EQ(save(copy + at + 4), c.block) << copy;
            EXPECT_EQ(save(copy + at + 5), c.record) << copy;
        }
    }
}

TEST_F(SaveData, InstallsTheSaveRoutines) {
    test::RomBuilder r = save_rom();
    r.put8(0x080EC104, 0xAB).put8(0x080EC184 + 75, 0xCD);
    auto c = test::make_hardware_core(r.bytes());
    ASSERT_TRUE(install_sram_routines(*c));
    EXPECT_EQ(c->read8(0x3001AA0), 0xAB);
    EXPECT_EQ(c->read8(0x3001A00 + 75), 0xCD);
    // The stored entry address is 0x3001AA0 with bit 0 set, which selects Thumb code when it is
    // branched to. Below, the low two bits of WAITCNT at 3 choose the longest SRAM wait.
    EXPECT_EQ(c->read32(0x30051B0), 0x3001AA1u);
    EXPECT_EQ(c->read16(0x4000204) & 3, 3);
}

}  // namespace
}  // namespace pn
