// The guest memory map, the bus accessors and their I/O write rules.
#include <gtest/gtest.h>

#include "machine/frame.h"
#include "machine/machine_core.h"
#include "support/guest_builder.h"

namespace pn {
namespace {

using test::GuestWriter;

// Shares one cartridge image across the suite and gives each test a new core, since bad_access and
// save_written stay set once raised. The core points into the shared vector rather than copying
// it, so the vector must outlive the cores and must not be resized while they exist.
class BusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        test::RomBuilder rom;
        // The tests rely on these values: 0xA0 to 0xAF in the first 16 bytes, and 0x11223344 in
        // the last word, stored as 44 33 22 11.
        for (uint32_t i = 0; i < 16; ++i) rom.put8(test::kRomBase + i, uint8_t(0xA0 + i));
        rom.put32(0x08FFFFFC, 0x11223344);
        rom_ = new std::vector<uint8_t>(rom.bytes());
    }
    static void TearDownTestSuite() {
        delete rom_;
        rom_ = nullptr;
    }
    void SetUp() override { core_ = test::make_hardware_core(*rom_); }

    MachineCore& core() { return *core_; }
    // Both fields are needed: address 0 is itself unmapped, so a first_bad_address of 0 is
    // ambiguous until bad_access tells whether anything failed.
    void expect_no_bad_access() {
        EXPECT_EQ(core().bad_access, 0);
        EXPECT_EQ(core().first_bad_address, 0u);
    }
    void expect_bad_access(uint32_t first) {
        EXPECT_EQ(core().bad_access, 1);
        EXPECT_EQ(core().first_bad_address, first);
    }

    static std::vector<uint8_t>* rom_;
    std::unique_ptr<MachineCore> core_;
};

std::vector<uint8_t>* BusTest::rom_ = nullptr;

// ---------------------------------------------------------------- address map

struct MapCase {
    uint32_t address;
    const char* region;
    uint32_t offset;  // into the region's host array
};

// Turns a region name from the tables into the core's host array, so results can be checked
// without going through the bus being tested.
uint8_t* region_base(MachineCore& c, const std::string& region) {
    if (region == "ewram") return c.ewram;
    if (region == "iwram") return c.iwram;
    if (region == "io") return c.io;
    if (region == "palette") return c.palette;
    if (region == "vram") return c.vram;
    if (region == "oam") return c.oam;
    if (region == "save") return c.save_ram;
    return nullptr;
}

// EWRAM repeats every 0x40000 bytes, IWRAM and save memory every 0x8000, palette and OAM every
// 0x400. VRAM is 0x18000 bytes in a 0x20000 window, whose last 0x8000 bytes repeat the sprite
// part: 0x06018000 is offset 0x10000, not 0. I/O has no mirror here.
TEST_F(BusTest, ByteTranslationAndMirrors) {
    const MapCase cases[] = {
        {0x02000000, "ewram", 0},          {0x02040010, "ewram", 0x10},     {0x02FFFFFF, "ewram", 0x3FFFF},
        {0x03000000, "iwram", 0},          {0x03FF8000, "iwram", 0},        {0x03007FFF, "iwram", 0x7FFF},
        {0x0300FFFF, "iwram", 0x7FFF},     {0x04000000, "io", 0},           {0x040003FF, "io", 0x3FF},
        {0x05000000, "palette", 0},        {0x05000400, "palette", 0},      {0x05FFFFFF, "palette", 0x3FF},
        {0x06000000, "vram", 0},           {0x06017FFF, "vram", 0x17FFF},   {0x06018000, "vram", 0x10000},
        {0x0601FFFF, "vram", 0x17FFF},     {0x06020000, "vram", 0},         {0x07000000, "oam", 0},
        {0x07000400, "oam", 0},            {0x0E000000, "save", 0},         {0x0E008000, "save", 0},
        {0x0F007FFF, "save", 0x7FFF},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address);
        // The false argument asks for read access; write access is refused for the image and has a
        // side effect on save memory.
        uint8_t* p = core().byte_pointer(c.address, false);
        EXPECT_EQ(p, region_base(core(), c.region) + c.offset);
    }
    expect_no_bad_access();
}

TEST_F(BusTest, ReadsSeeEveryRegionAndTheImageWindows) {
    GuestWriter w(core());
    w.put8(0x02000010, 0x21).put8(0x03000000, 0x31).put8(0x05000000, 0x51).put8(0x06010000, 0x61);
    // The writer stores raw bytes. A plain write8 to OAM would be dropped, and the read of 0x71
    // below would then fail.
    w.put8(0x07000000, 0x71).put8(0x0E000000, 0xE1);
    EXPECT_EQ(core().read8(0x02040010), 0x21);
    EXPECT_EQ(core().read8(0x03FF8000), 0x31);
    EXPECT_EQ(core().read8(0x05000400), 0x51);
    EXPECT_EQ(core().read8(0x06018000), 0x61);
    EXPECT_EQ(core().read8(0x07000400), 0x71);
    EXPECT_EQ(core().read8(0x0E008000), 0xE1);
    EXPECT_EQ(core().read8(0x0F000000), 0xE1);
    // The image appears in three windows 0x02000000 apart. Its size of 0x1000000 fills just the
    // first half of each, so offset 0xFFFFFC is the last word.
    for (uint32_t window : {0x08000000u, 0x0A000000u, 0x0C000000u}) {
        EXPECT_EQ(core().read8(window + 3), 0xA3);
        EXPECT_EQ(core().read32(window + 0xFFFFFC), 0x11223344u);
    }
    expect_no_bad_access();
}

TEST_F(BusTest, WidthsAreLittleEndianAndByteWiseAcrossEdges) {
    GuestWriter w(core());
    w.put8(0x0203FFFF, 0xAB).put8(0x02000000, 0xCD);
    // The low byte comes from the last EWRAM offset and the high byte from 0x02040000, which
    // mirrors to offset 0.
    EXPECT_EQ(core().read16(0x0203FFFF), 0xCDAB);
    w.put32(0x03000100, 0x44332211);
    EXPECT_EQ(core().read16(0x03000101), 0x3322);  // odd address: no alignment forced
    // Bytes 0x101 to 0x103 give 22 33 44; the fourth, at 0x104, was not written and reads 0.
    EXPECT_EQ(core().read32(0x03000101), 0x00443322u);
    w.put8(0x03007FFE, 0x01).put8(0x03007FFF, 0x02).put8(0x03000000, 0x03).put8(0x03000001, 0x04);
    EXPECT_EQ(core().read32(0x03007FFE), 0x04030201u);
    // The image's first bytes and palette/VRAM/OAM/save through the byte path.
    EXPECT_EQ(core().read32(0x08000001), 0xA4A3A2A1u);
    w.put16(0x05000002, 0xBEEF).put32(0x0600FFFE, 0x12345678).put16(0x070003FE, 0x5A5A).put16(0x0E007FFF, 0x6655);
    EXPECT_EQ(core().read16(0x05000002), 0xBEEF);
    EXPECT_EQ(core().read32(0x0600FFFE), 0x12345678u);
    EXPECT_EQ(core().read32(0x070003FE), 0x00005A5Au);  // the next two bytes are OAM offset 0 (mirror)
    EXPECT_EQ(core().read16(0x0E007FFF), 0x6655);
    EXPECT_EQ(core().save_ram[0], 0x66);
    // The last image byte followed by the first unmapped one.
    EXPECT_EQ(core().read16(0x08FFFFFF), 0x0011);
    expect_bad_access(0x09000000);
}

TEST_F(BusTest, WritesOfEveryWidthReachEveryWritableRegion) {
    struct Case {
        uint32_t address;
        const char* region;
        uint32_t offset;
    } cases[] = {
        {0x02000100, "ewram", 0x100}, {0x0207FFF0, "ewram", 0x3FFF0}, {0x03000200, "iwram", 0x200},
        {0x0300FFF8, "iwram", 0x7FF8}, {0x05000010, "palette", 0x10}, {0x06000020, "vram", 0x20},
        {0x06018040, "vram", 0x10040}, {0x07000030, "oam", 0x30},     {0x0E000040, "save", 0x40},
        {0x04000010, "io", 0x10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address);
        // Looks at the host array directly, so a matching mistake in the bus read and write paths
        // cannot hide itself.
        uint8_t* p = region_base(core(), c.region) + c.offset;
        core().write32(c.address, 0x89ABCDEF);
        EXPECT_EQ(p[0], 0xEF);
        EXPECT_EQ(p[1], 0xCD);
        EXPECT_EQ(p[2], 0xAB);
        EXPECT_EQ(p[3], 0x89);
        core().write16(c.address + 2, 0x1357);
        EXPECT_EQ(p[2], 0x57);
        EXPECT_EQ(p[3], 0x13);
        // The halfword replaced the upper half only: 0x89ABCDEF becomes 0x1357CDEF.
        EXPECT_EQ(core().read32(c.address), 0x1357CDEFu);
    }
    // Word writes that straddle the end of a mirror copy wrap into its start.
    core().write32(0x0203FFFE, 0xA1B2C3D4);
    EXPECT_EQ(core().ewram[0x3FFFE], 0xD4);
    EXPECT_EQ(core().ewram[0x3FFFF], 0xC3);
    EXPECT_EQ(core().ewram[0], 0xB2);
    EXPECT_EQ(core().ewram[1], 0xA1);
    core().write16(0x03007FFF, 0x7766);
    EXPECT_EQ(core().iwram[0x7FFF], 0x66);
    EXPECT_EQ(core().iwram[0], 0x77);
    expect_no_bad_access();
}

// ---------------------------------------------------------------- unmapped

TEST_F(BusTest, UnmappedReadsGiveZeroAndSetTheFlag) {
    // Covers the area below EWRAM, the gap after I/O, the unfilled halves of the image windows and
    // addresses above the save region.
    const uint32_t addresses[] = {0x00000000, 0x00FFFFFF, 0x01000000, 0x04000400, 0x04FFFFFF,
                                  0x09000000, 0x0B123456, 0x0DFFFFF0, 0x10000000, 0xFFFFFFFF};
    for (uint32_t a : addresses) {
        SCOPED_TRACE(testing::Message() << std::hex << a);
        auto fresh = test::make_hardware_core(*rom_);
        EXPECT_EQ(fresh->read8(a), 0);
        EXPECT_EQ(fresh->bad_access, 1);
        EXPECT_EQ(fresh->first_bad_address, a);
        // Each width gets a new core because first_bad_address keeps the first failure; on a
        // shared core the later checks would pass without testing anything.
        auto fresh16 = test::make_hardware_core(*rom_);
        EXPECT_EQ(fresh16->read16(a), 0);
        EXPECT_EQ(fresh16->first_bad_address, a);
        auto fresh32 = test::make_hardware_core(*rom_);
        EXPECT_EQ(fresh32->read32(a), 0u);
        EXPECT_EQ(fresh32->first_bad_address, a);
    }
}

// A later bad read, write or pointer request must not replace the address, so after a long run it
// still points at the first failure.
TEST_F(BusTest, FirstBadAddressIsKept) {
    EXPECT_EQ(core().read32(0x09000000), 0u);
    expect_bad_access(0x09000000);
    core().read8(0x00001234);
    core().write8(0x08000000, 1);
    core().byte_pointer(0x10000000, false);
    expect_bad_access(0x09000000);
}

TEST_F(BusTest, UnmappedAndCartridgeWritesStoreNothing) {
    struct Case {
        uint32_t address;
        int width;
    } cases[] = {
        {0x08000000, 1}, {0x08000000, 2}, {0x08000000, 4}, {0x0A000004, 2}, {0x0C000008, 4},
        {0x00000000, 4}, {0x01000000, 1}, {0x04000400, 2}, {0x10000000, 4}, {0xFFFFFFFF, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address << " width " << c.width);
        auto fresh = test::make_hardware_core(*rom_);
        // Takes the whole object as raw bytes, so a stray change in any field is caught, not just
        // one in memory.
        std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(fresh.get()),
                                    reinterpret_cast<uint8_t*>(fresh.get()) + sizeof(MachineCore));
        if (c.width == 1) fresh->write8(c.address, 0x5A);
        if (c.width == 2) fresh->write16(c.address, 0x5A5A);
        if (c.width == 4) fresh->write32(c.address, 0x5A5A5A5A);
        EXPECT_EQ(fresh->bad_access, 1);
        EXPECT_EQ(fresh->first_bad_address, c.address);
        // Nothing but the two bad-access fields changed.
        fresh->bad_access = 0;
        fresh->first_bad_address = 0;
        EXPECT_EQ(std::memcmp(before.data(), fresh.get(), sizeof(MachineCore)), 0);
    }
}

// Asking for a writable save pointer sets save_written at once, before a byte is stored through
// it. Code that only reads must pass false, or the save will look changed.
TEST_F(BusTest, BytePointerRefusesImageWritesAndMarksSaveWrites) {
    EXPECT_NE(core().byte_pointer(0x08000000, false), nullptr);
    expect_no_bad_access();
    EXPECT_EQ(core().byte_pointer(0x08000000, true), nullptr);
    expect_bad_access(0x08000000);

    auto fresh = test::make_hardware_core(*rom_);
    EXPECT_NE(fresh->byte_pointer(0x0E001234, false), nullptr);
    EXPECT_EQ(fresh->save_written, 0);
    EXPECT_NE(fresh->byte_pointer(0x0E001234, true), nullptr);
    EXPECT_EQ(fresh->save_written, 1);
}

// A direct pointer is a shortcut for plain memory: EWRAM, IWRAM and the image, and only when the
// whole span lies in one copy of the region. Four bytes at 0x0203FFFE would cross the mirror edge
// and give null. Null is not a bad access, even for an unmapped address, so the caller still has
// to use the bus to have the failure recorded.
TEST_F(BusTest, DirectPointerCoversOnlyWholeSpansOfRamAndImage) {
    EXPECT_EQ(core().direct_pointer(0x02000000, 4), core().ewram);
    EXPECT_EQ(core().direct_pointer(0x0207FFFC, 4), core().ewram + 0x3FFFC);
    EXPECT_EQ(core().direct_pointer(0x0203FFFE, 4), nullptr);
    EXPECT_EQ(core().direct_pointer(0x03007FFC, 4), core().iwram + 0x7FFC);
    EXPECT_EQ(core().direct_pointer(0x03007FFD, 4), nullptr);
    // The result points into the test's own vector, which shows that the core uses the image in
    // place.
    EXPECT_EQ(core().direct_pointer(0x08FFFFFC, 4), rom_->data() + 0xFFFFFC);
    EXPECT_EQ(core().direct_pointer(0x08FFFFFD, 4), nullptr);
    EXPECT_EQ(core().direct_pointer(0x0C000010, 2), rom_->data() + 0x10);
    for (uint32_t a : {0x04000000u, 0x05000000u, 0x06000000u, 0x07000000u, 0x0E000000u, 0x00000000u, 0x09000000u})
        EXPECT_EQ(core().direct_pointer(a, 1), nullptr);
    expect_no_bad_access();
}

// ---------------------------------------------------------------- I/O rules

TEST_F(BusTest, DisplayControlNeverStoresBit3) {
    core().write16(0x04000000, 0xFFFF);
    EXPECT_EQ(core().io16(kRegDispcnt), 0xFFF7);
    core().write8(0x04000000, 0x0F);
    EXPECT_EQ(core().io[0], 0x07);
    core().write8(0x04000001, 0xFF);  // the high byte has no such rule
    EXPECT_EQ(core().io[1], 0xFF);
    core().write32(0x04000000, 0x0000000C);
    EXPECT_EQ(core().io16(kRegDispcnt), 0x0004);
}

TEST_F(BusTest, DisplayStatusFlagsBelongToTheVideoUnit) {
    // After the hardware boot DISPSTAT reads 4 (line 0 matches LYC 0).
    ASSERT_EQ(core().io16(kRegDispstat), 0x0004);
    core().write16(0x04000004, 0x0007);
    EXPECT_EQ(core().io16(kRegDispstat), 0x0004);
    // The low three bits keep their old value and the rest is taken from the write: 0xAB3B without
    // them is 0xAB38, and the kept 4 makes it 0xAB3C.
    core().write16(0x04000004, 0xAB3B);
    EXPECT_EQ(core().io16(kRegDispstat), 0xAB3C);
    // set_io16 stores past the write rules, as the video unit must be able to do, and so puts
    // flags in place that a bus write could not.
    core().set_io16(kRegDispstat, 0x0003);
    // 0xFC without its low three bits is 0xF8; the kept 3 makes 0xFB.
    core().write8(0x04000004, 0xFC);
    EXPECT_EQ(core().io[kRegDispstat], 0xFB);
    core().write8(0x04000005, 0x20);
    EXPECT_EQ(core().io16(kRegDispstat), 0x20FB);
    core().write32(0x04000004, 0x00FF0038);  // DISPSTAT rule, then VCOUNT ignored
    EXPECT_EQ(core().io16(kRegDispstat), 0x003B);
    EXPECT_EQ(core().io16(kRegVcount), 0x0000);
}

// The write is dropped quietly: the line counter keeps its value and no bad access is recorded,
// since the address is mapped.
TEST_F(BusTest, VcountWritesAreIgnored) {
    core().set_io16(kRegVcount, 0x0042);
    core().write16(0x04000006, 5);
    core().write8(0x04000006, 7);
    core().write8(0x04000007, 7);
    EXPECT_EQ(core().io16(kRegVcount), 0x0042);
    expect_no_bad_access();
}

// Writing a 1 clears that flag and writing a 0 leaves it, so the result is the old value AND NOT
// the written one. Storing the value instead would raise interrupts the guest meant to dismiss.
TEST_F(BusTest, InterruptFlagsAreAcknowledgedNotStored) {
    core().set_io16(kRegIf, 0x0003);
    core().write16(0x04000202, 0x0001);
    EXPECT_EQ(core().io16(kRegIf), 0x0002);
    core().set_io16(kRegIf, 0x3FFF);
    core().write16(0x04000202, 0x0000);
    EXPECT_EQ(core().io16(kRegIf), 0x3FFF);
    // A byte write touches its own half only: 0x30 in the high byte clears bits 12 and 13.
    core().write8(0x04000203, 0x30);
    EXPECT_EQ(core().io16(kRegIf), 0x0FFF);
    core().write8(0x04000202, 0x0F);
    EXPECT_EQ(core().io16(kRegIf), 0x0FF0);
    // 0x0FF0 without the bits of 0x0F10 leaves 0x00E0.
    core().write16(0x04000202, 0x0F10);
    EXPECT_EQ(core().io16(kRegIf), 0x00E0);
    // One word write covers two registers with different rules, so it has to be split: the low
    // half 0x3FFF goes to IE as it is, and the high half 0x00E0 clears the remaining flags.
    core().write32(0x04000200, 0x00E03FFF);  // IE stored, IF acknowledged
    EXPECT_EQ(core().io16(kRegIe), 0x3FFF);
    EXPECT_EQ(core().io16(kRegIf), 0x0000);
}

TEST_F(BusTest, PlainRegistersAreStoredAsWritten) {
    // The last offset, 0x3FE, is the final halfword of the I/O region.
    const uint32_t offsets[] = {0x008, 0x0B8, 0x130, 0x200, 0x204, 0x208, 0x3FE};
    for (uint32_t o : offsets) {
        core().write16(0x04000000 + o, 0xC3A5);
        EXPECT_EQ(core().io16(o), 0xC3A5) << std::hex << o;
        core().write8(0x04000000 + o + 1, 0x11);
        EXPECT_EQ(core().io16(o), 0x11A5) << std::hex << o;
    }
}

TEST_F(BusTest, PaletteByteFillsItsHalfword) {
    // The byte goes to both halves of the aligned halfword even from an odd address, so 0x1F
    // becomes 0x1F1F.
    core().write8(0x05000001, 0x1F);
    EXPECT_EQ(core().read16(0x05000000), 0x1F1F);
    core().write8(0x050003FE, 0x02);
    EXPECT_EQ(core().read16(0x050003FE), 0x0202);
    core().write16(0x05000000, 0x1234);  // halfwords store their bytes unchanged
    EXPECT_EQ(core().read16(0x05000000), 0x1234);
}

// In background VRAM a byte fills its halfword; in sprite VRAM it is dropped. The border is offset
// 0x10000 in the tile modes and 0x14000 in modes 3 to 5, so 0x06012000 drops the byte in mode 0
// and stores it in mode 3. The mirror is resolved first: 0x0601A000 is offset 0x12000, which mode
// 5 stores.
TEST_F(BusTest, VramByteWritesDependOnTheDisplayMode) {
    struct Case {
        uint16_t mode;
        uint32_t address;
        bool stored;
    } cases[] = {
        {0, 0x06000001, true},  {0, 0x0600FFFF, true},  {0, 0x06010000, false}, {0, 0x06012000, false},
        {2, 0x06013FFF, false}, {3, 0x06012000, true},  {3, 0x06013FFF, true},  {3, 0x06014000, false},
        {4, 0x06017FFF, false}, {5, 0x0601A000, true},  {5, 0x0601C000, false}, {0, 0x06028000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " at " << std::hex << c.address);
        auto fresh = test::make_hardware_core(*rom_);
        fresh->write16(0x04000000, c.mode);
        fresh->write8(c.address, 1);
        uint32_t aligned = c.address & ~1u;
        EXPECT_EQ(fresh->read16(aligned), c.stored ? 0x0101 : 0x0000);
        fresh->write16(aligned, 0x1234);  // halfwords always store
        EXPECT_EQ(fresh->read16(aligned), 0x1234);
        // A dropped byte is normal hardware behaviour, not a bad access.
        EXPECT_EQ(fresh->bad_access, 0);
    }
}

// A lone byte is dropped, while halfwords and words are stored, so a wide write to OAM must not be
// broken into write8 calls.
TEST_F(BusTest, OamIgnoresSingleBytes) {
    core().write8(0x07000000, 1);
    core().write8(0x07000001, 1);
    EXPECT_EQ(core().read16(0x07000000), 0);
    core().write16(0x07000000, 0x1234);
    EXPECT_EQ(core().read16(0x07000000), 0x1234);
    core().write32(0x070003FC, 0xCAFEF00D);
    EXPECT_EQ(core().read32(0x070003FC), 0xCAFEF00Du);
    expect_no_bad_access();
}

// The flag records that a write took place, not that the contents changed, and it is set through
// the mirrors as well.
TEST_F(BusTest, SaveWrittenIsSetByEveryWriteWidthButNotByReads) {
    EXPECT_EQ(core().save_written, 0);
    core().read8(0x0E000000);
    core().read32(0x0E000000);
    EXPECT_EQ(core().save_written, 0);
    // Writing the byte already stored still counts (erased save: 0xFF).
    core().write8(0x0E000000, 0xFF);
    EXPECT_EQ(core().save_written, 1);
    for (int width : {2, 4}) {
        auto fresh = test::make_hardware_core(*rom_);
        if (width == 2) fresh->write16(0x0F000010, 0xFFFF);
        if (width == 4) fresh->write32(0x0E00FFF0, 0xFFFFFFFF);
        EXPECT_EQ(fresh->save_written, 1) << width;
    }
}

TEST_F(BusTest, TimerRegistersRouteToTheTimerUnit) {
    core().write16(0x04000100, 0xFF00);
    // Bit 7 starts the timer, and starting it loads the counter from the reload value written just
    // before.
    core().write16(0x04000102, 0x0080);
    EXPECT_EQ(core().video.timers.timer[0].reload, 0xFF00);
    EXPECT_EQ(core().video.timers.timer[0].counter, 0xFF00);
    EXPECT_EQ(core().read16(0x04000100), 0xFF00);
    EXPECT_EQ(core().read16(0x04000102), 0x0080);
    // Nothing is mirrored into the I/O image.
    for (uint32_t o = 0x100; o < 0x110; ++o) EXPECT_EQ(core().io[o], 0) << std::hex << o;
    // The low half has to be handled first. The control value 0x00C4 starts the timer, and the
    // counter can only begin at 0xFFF0 if the reload is already in place.
    core().write32(0x04000104, 0x00C4FFF0);  // reload, then control
    EXPECT_EQ(core().video.timers.timer[1].reload, 0xFFF0);
    EXPECT_EQ(core().video.timers.timer[1].control, 0x00C4);
    EXPECT_EQ(core().video.timers.timer[1].counter, 0xFFF0);
}

// ---------------------------------------------------------------- copy_guest_bytes

TEST_F(BusTest, CopyMovesRamAndImageBytes) {
    EXPECT_TRUE(core().copy_guest_bytes(0x02000000, 0x08000000, 16));
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(core().ewram[i], 0xA0 + i);
    // 0x0303FFFE is IWRAM offset 0x7FFE, so two bytes fit before the end and two wrap to the
    // start.
    EXPECT_TRUE(core().copy_guest_bytes(0x0303FFFE, 0x02000000, 4));  // across the IWRAM mirror end
    EXPECT_EQ(core().iwram[0x7FFE], 0xA0);
    EXPECT_EQ(core().iwram[0x7FFF], 0xA1);
    EXPECT_EQ(core().iwram[0], 0xA2);
    EXPECT_EQ(core().iwram[1], 0xA3);
    // An empty copy succeeds as long as no bad access was recorded earlier.
    EXPECT_TRUE(core().copy_guest_bytes(0x02000000, 0x02000000, 0));
    expect_no_bad_access();
}

// Destination bytes go straight into the region's array, past the rules that write8 and write16
// apply. Code that needs those rules, such as acknowledging an interrupt, cannot use this copy.
TEST_F(BusTest, CopyDestinationIsRaw) {
    GuestWriter(core()).put_bytes(0x02000000, {0x11, 0x22, 0xFF, 0xFF, 0x07, 0x00});
    core().set_io16(kRegIf, 0x0001);
    // One byte 0x11 gives 0x0011; write8 would have given 0x1111.
    EXPECT_TRUE(core().copy_guest_bytes(0x05000000, 0x02000000, 1));  // no halfword filling
    EXPECT_EQ(core().read16(0x05000000), 0x0011);
    EXPECT_TRUE(core().copy_guest_bytes(0x07000001, 0x02000001, 1));  // single bytes reach OAM
    EXPECT_EQ(core().read16(0x07000000), 0x2200);
    EXPECT_TRUE(core().copy_guest_bytes(0x06014001, 0x02000001, 1));  // and sprite VRAM
    EXPECT_EQ(core().read16(0x06014000), 0x2200);
    // IF held 0x0001 and becomes 0xFFFF. Under the acknowledge rule it would have become 0.
    EXPECT_TRUE(core().copy_guest_bytes(0x04000202, 0x02000002, 2));  // IF stored, not acknowledged
    EXPECT_EQ(core().io16(kRegIf), 0xFFFF);
    EXPECT_TRUE(core().copy_guest_bytes(0x04000004, 0x02000004, 1));  // DISPSTAT flags not kept
    EXPECT_EQ(core().io[kRegDispstat], 0x07);
    EXPECT_TRUE(core().copy_guest_bytes(0x04000000, 0x02000002, 1));  // DISPCNT bit 3 kept
    EXPECT_EQ(core().io[kRegDispcnt], 0xFF);
    EXPECT_EQ(core().save_written, 0);
    // The save flag is the exception to the raw store: it is still set, so copied saves are
    // noticed.
    EXPECT_TRUE(core().copy_guest_bytes(0x0E000000, 0x02000000, 1));
    EXPECT_EQ(core().save_written, 1);
    expect_no_bad_access();
}

// Timer registers have no copy in the I/O array, which holds zeros there. A source read taken from
// that array would return 0 instead of 0xBEEF.
TEST_F(BusTest, CopySourceReadsTimersThroughTheirUnit) {
    core().write16(0x04000100, 0xBEEF);
    core().write16(0x04000102, 0x0080);
    EXPECT_TRUE(core().copy_guest_bytes(0x02000000, 0x04000100, 2));
    EXPECT_EQ(core().ewram[0], 0xEF);
    EXPECT_EQ(core().ewram[1], 0xBE);
}

// These calls are refused before the first byte, so they return false with bad_access still clear.
// A caller that looks only at the flag would miss them. The range check has to work in more than
// 32 bits: 0xFFFFFFF0 + 0x20 would otherwise wrap to 0x10 and look valid.
TEST_F(BusTest, CopyRefusesOversizedAndWrappingRanges) {
    struct Case {
        uint32_t destination, source;
        uint64_t count;
    } cases[] = {
        {0x02000000, 0x08000000, 0x1000001},
        {0x02000000, 0x08000000, ~0ull},
        {0xFFFFFFF0, 0x02000000, 0x20},
        {0x02000000, 0xFFFFFFF0, 0x20},
        {0xFFFFFFFF, 0x02000000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.destination << " " << c.source << " " << c.count);
        auto fresh = test::make_hardware_core(*rom_);
        EXPECT_FALSE(fresh->copy_guest_bytes(c.destination, c.source, c.count));
        EXPECT_EQ(fresh->bad_access, 0);
        EXPECT_EQ(fresh->ewram[0], 0);
    }
    // The largest count is accepted: this one fails on its first source byte.
    EXPECT_FALSE(core().copy_guest_bytes(0x02000000, 0x00000000, 0x1000000));
    expect_bad_access(0x00000000);
}

TEST_F(BusTest, CopyStopsAtTheFirstBadAccess) {
    // The destination is the cartridge: its first byte fails.
    EXPECT_FALSE(core().copy_guest_bytes(0x08000010, 0x02000000, 8));
    expect_bad_access(0x08000010);

    // The source runs off the end of the image: nothing at or after it is stored.
    auto fresh = test::make_hardware_core(*rom_);
    std::memset(fresh->ewram, 0xEE, 8);
    // Four bytes of the last image word arrive as 44 33 22 11, then the fifth read fails. Unlike
    // the block copy, which stores the 0 from a failed read, this one leaves the destination byte
    // alone.
    EXPECT_FALSE(fresh->copy_guest_bytes(0x02000000, 0x08FFFFFC, 8));
    EXPECT_EQ(fresh->first_bad_address, 0x09000000u);
    EXPECT_EQ(fresh->ewram[0], 0x44);
    EXPECT_EQ(fresh->ewram[3], 0x11);
    for (int i = 4; i < 8; ++i) EXPECT_EQ(fresh->ewram[i], 0xEE) << i;

    // A failed read stores nothing, so save memory is not marked written.
    auto saved = test::make_hardware_core(*rom_);
    EXPECT_FALSE(saved->copy_guest_bytes(0x0E000000, 0x10000000, 1));
    EXPECT_EQ(saved->save_written, 0);
    EXPECT_EQ(saved->save_ram[0], 0xFF);

    // A bad access from before the call: nothing is copied.
    auto earlier = test::make_hardware_core(*rom_);
    // An earlier failure blocks later copies, even an empty one, until the flag is cleared. The
    // recorded address stays that of the first failure.
    earlier->read8(0x01000000);
    EXPECT_FALSE(earlier->copy_guest_bytes(0x02000000, 0x08000000, 4));
    EXPECT_EQ(earlier->ewram[0], 0);
    EXPECT_FALSE(earlier->copy_guest_bytes(0x02000000, 0x08000000, 0));
    EXPECT_EQ(earlier->first_bad_address, 0x01000000u);
}

// ---------------------------------------------------------------- reset_memory

TEST_F(BusTest, ResetMemoryClearsStateAndErasesSave) {
    MachineCore& c = core();
    // Fills the memory with ones and raises the flags first, so a field the reset misses cannot
    // pass by already being clear.
    std::memset(c.ewram, 1, sizeof c.ewram);
    std::memset(c.iwram, 1, sizeof c.iwram);
    std::memset(c.io, 1, sizeof c.io);
    std::memset(c.palette, 1, sizeof c.palette);
    std::memset(c.vram, 1, sizeof c.vram);
    std::memset(c.oam, 1, sizeof c.oam);
    std::memset(c.save_ram, 1, sizeof c.save_ram);
    c.read8(0);
    c.save_written = c.dma_running = 1;
    c.dma_source[2] = c.dma_destination[1] = 5;
    c.dma_latched[3] = 1;
    const uint8_t other[4] = {};
    // The reset keeps the pointer and size it is given without copying the image, so the caller's
    // buffer has to stay alive as long as the core uses it.
    c.reset_memory(other, 4);
    EXPECT_EQ(c.rom_data, other);
    EXPECT_EQ(c.rom_size, 4u);
    auto all = [](const uint8_t* p, size_t n, uint8_t v) {
        for (size_t i = 0; i < n; ++i)
            if (p[i] != v) return false;
        return true;
    };
    EXPECT_TRUE(all(c.ewram, sizeof c.ewram, 0));
    EXPECT_TRUE(all(c.iwram, sizeof c.iwram, 0));
    // KEYINPUT is left out of the zero check because its bits are 0 while a key is held: 0x03FF
    // means that none of the ten keys is pressed.
    EXPECT_TRUE(all(c.io, kRegKeyinput, 0));
    EXPECT_TRUE(all(c.io + kRegKeyinput + 2, sizeof c.io - kRegKeyinput - 2, 0));
    EXPECT_EQ(c.io16(kRegKeyinput), 0x03FF);
    EXPECT_TRUE(all(c.palette, sizeof c.palette, 0));
    EXPECT_TRUE(all(c.vram, sizeof c.vram, 0));
    EXPECT_TRUE(all(c.oam, sizeof c.oam, 0));
    // Erased save memory reads 0xFF, not 0.
    EXPECT_TRUE(all(c.save_ram, sizeof c.save_ram, 0xFF));
    EXPECT_EQ(c.bad_access, 0);
    EXPECT_EQ(c.first_bad_address, 0u);
    EXPECT_EQ(c.save_written, 0);
    EXPECT_EQ(c.dma_running, 0);
    EXPECT_EQ(c.dma_source[2], 0u);
    EXPECT_EQ(c.dma_destination[1], 0u);
    EXPECT_EQ(c.dma_latched[3], 0);
    // The reset also detaches the timer, sound and link parts, so they have to be attached after
    // it, not before.
    EXPECT_EQ(c.timer_unit, nullptr);
    EXPECT_EQ(c.sound_unit, nullptr);
    EXPECT_EQ(c.link_record, nullptr);
}

}  // namespace
}  // namespace pn
