/*
 * Runs the console's BIOS-style services against an emulated memory map: LZ77 decompression, block
 * copy and fill, and integer arithmetic. The memory tests write a source into guest EWRAM or a
 * cartridge image, call the service on a MachineCore, then read the destination back over the bus
 * and look at bad_access. Most are tables of cases sharing one core, so the loops call SetUp again
 * to clear what the previous case left. The arithmetic tests need no core and compare results with
 * exact values or with the mathematical definition.
 */
#include "machine/bios.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "machine/machine_core.h"
#include "support/guest_builder.h"

namespace pn {
namespace {

using test::GuestWriter;
using test::Lz77Writer;
using test::make_core;

constexpr uint32_t kEw = 0x02000000;
constexpr uint32_t kIw = 0x03000000;

// Reads go through the bus, so mirrors apply just as they do for guest code. An unmapped address
// would itself set bad_access, so pass mapped ranges when that flag is checked afterwards.
std::vector<uint8_t> guest_bytes(MachineCore& core, uint32_t address, size_t n) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = core.read8(address + uint32_t(i));
    return out;
}

// Decompression reads the stream from EWRAM unless a test places it in the image.
class Lz77Test : public ::testing::Test {
protected:
    std::unique_ptr<MachineCore> core = make_core();
    // Resets to zeroed RAM with no cartridge image. A test that needs an image calls reset_memory
    // itself, and has to do so before place, because the reset also wipes EWRAM.
    void SetUp() override { core->reset_memory(nullptr, 0); }
    void place(const std::vector<uint8_t>& stream, uint32_t at = kEw) { GuestWriter(*core).put_bytes(at, stream); }
};

// Builds the four little-endian header bytes with no items behind them. The type sits in the high
// nibble of the first byte and the size in the upper 24 bits: 0x00000510 is type 1, size 5.
std::vector<uint8_t> header_only(uint32_t header) {
    return {uint8_t(header), uint8_t(header >> 8), uint8_t(header >> 16), uint8_t(header >> 24)};
}

TEST_F(Lz77Test, Streams) {
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        uint32_t maximum;
        bool ok;
        // Usually one byte longer than the declared size; the trailing 0 shows that nothing was
        // written past the end.
        std::vector<uint8_t> output;  // expected bytes from the destination
    };
    // Nineteen bytes: one literal plus a reference of length 18. At distance 1 the copy keeps
    // reading bytes it has just produced, so it must run byte by byte.
    std::vector<uint8_t> eighteen_x(19, 'x');
    std::vector<uint8_t> tail_ignored = Lz77Writer(2).literal(1).literal(2).bytes();
    tail_ignored.back() = 2;
    // Index 4 is the first flag byte, right after the header. 0x3F has its top two bits clear for
    // the two literals; the six set bits would announce references, but the size of 2 is already
    // reached.
    tail_ignored[4] = 0x3F;  // flag bits after the last item mean nothing
    const Case cases[] = {
        {"literals", Lz77Writer(3).literal(1).literal(2).literal(3).bytes(), 16, true, {1, 2, 3, 0}},
        {"distance 1 length 18 repeats", Lz77Writer(19).literal('x').reference(1, 18).bytes(), 0x40000, true,
         eighteen_x},
        {"copy from further back",
         Lz77Writer(7).literal(1).literal(2).literal(3).literal(4).reference(4, 3).bytes(), 16, true,
         {1, 2, 3, 4, 1, 2, 3, 0}},
        {"more than nine items span flag bytes", [] {
             // One flag byte covers eight items, so the ninth literal needs a second flag byte in
             // the middle of the stream.
             Lz77Writer w(10);
             for (uint8_t i = 0; i < 10; ++i) w.literal(i + 1);
             return w.bytes();
         }(), 16, true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}},
        {"size above the maximum", header_only(0x00000510), 4, false, {0, 0}},
        {"size equal to the maximum", Lz77Writer(4).literal(9).literal(8).literal(7).literal(6).bytes(), 4, true,
         {9, 8, 7, 6, 0}},
        {"wrong type", header_only(0x00000120), 16, false, {0}},
        {"type ignores the low nibble", {0x1F, 1, 0, 0, 0x00, 0x55}, 16, true, {0x55, 0}},
        {"zero size writes nothing", header_only(0x00000010), 16, true, {0}},
        {"distance before the output start", Lz77Writer(4).literal(1).reference(2, 3).bytes(), 16, false, {1, 0}},
        {"length past the declared size", Lz77Writer(3).literal(1).reference(1, 3).bytes(), 16, false, {1, 0}},
        {"reference first", Lz77Writer(3).reference(1, 3).bytes(), 16, false, {0}},
        {"flag bits after the size", tail_ignored, 16, true, {1, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework runs SetUp once per test, not per table row. Without this call a row
        // expecting zeros could see output from the row before.
        SetUp();
        place(c.stream);
        EXPECT_EQ(decompress_lz77(*core, kEw, kIw + 0x100, c.maximum), c.ok);
        EXPECT_EQ(guest_bytes(*core, kIw + 0x100, c.output.size()), c.output);
        // A malformed stream is refused through the return value alone; bad_access is reserved for
        // addresses that do not map.
        EXPECT_FALSE(core->bad_access);
    }
}

// The room limits what is stored, while the last argument limits the declared size. Output cut
// short by the room still returns true, so success does not mean the whole result is in memory.
TEST_F(Lz77Test, AStreamLongerThanTheRoomIsWalkedButNotStoredPastIt) {
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        uint32_t room;
        bool ok;
        std::vector<uint8_t> output;
    };
    const auto seven = Lz77Writer(7).literal(1).literal(2).literal(3).literal(4).reference(4, 3).bytes();
    // In the first row four literals and one byte of the reference fill the room of 5, and the
    // last two bytes are dropped. In the broken row the reference would reach 2 + 3 = 5 bytes
    // against a size of 4, so it fails although those bytes lie beyond the room. The last row
    // declares 0x500 bytes, above the 0x400 limit.
    const Case cases[] = {
        {"a reference across the end", seven, 5, true, {1, 2, 3, 4, 1, 0xEE, 0xEE}},
        {"room beyond the size", seven, 100, true, {1, 2, 3, 4, 1, 2, 3, 0xEE}},
        {"no room", seven, 0, true, {0xEE}},
        {"a broken tail still fails", Lz77Writer(4).literal(1).literal(2).reference(1, 3).bytes(), 1, false,
         {1, 0xEE}},
        {"size above the maximum", header_only(0x00050010), 4, false, {0xEE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        place(c.stream);
        // The marker separates a byte left alone from a byte written as 0.
        for (uint32_t i = 0; i < 16; ++i) core->write8(kIw + 0x100 + i, 0xEE);
        EXPECT_EQ(decompress_lz77_within(*core, kEw, kIw + 0x100, c.room, 0x400), c.ok);
        EXPECT_EQ(guest_bytes(*core, kIw + 0x100, c.output.size()), c.output);
    }
}

TEST_F(Lz77Test, RoundTripIntoWorkAndVideoMemory) {
    std::vector<uint8_t> data(5000);
    // A fixed seed gives the same data on each run, so a failure can be reproduced.
    uint32_t x = 12345;
    for (size_t i = 0; i < data.size(); ++i) {
        x = x * 1103515245 + 12345;
        // Of every three 64-byte blocks, the first is noise and the other two repeat with period
        // 17, which mixes literals with references.
        data[i] = (i / 64) % 3 == 0 ? uint8_t(x >> 24) : uint8_t(i % 17);  // runs and noise
    }
    const auto stream = test::lz77_compress(data);
    // A stream shorter than its data proves that references were really used; literals alone would
    // add flag bytes and make it longer.
    ASSERT_LT(stream.size(), data.size());
    place(stream);
    // The EWRAM target starts 0x10000 bytes above the source, well clear of a stream shorter than
    // 5000 bytes. The odd video address makes output bytes straddle halfwords from the first one
    // on.
    for (uint32_t destination : {kEw + 0x10000u, 0x06000000u, 0x06000001u}) {
        SCOPED_TRACE(destination);
        ASSERT_TRUE(decompress_lz77(*core, kEw, destination, 0x40000));
        EXPECT_EQ(guest_bytes(*core, destination, data.size()), data);
    }
}

// Decompressed bytes do not follow the rules for single-byte bus writes, which would fill a whole
// palette halfword or be dropped by OAM. An even address replaces the low byte, 0x1234 to 0x12AB,
// and an odd one the high byte, 0x1234 to 0xAB34.
TEST_F(Lz77Test, VideoBytesMergeIntoTheirHalfword) {
    struct Case {
        uint32_t destination;
        uint16_t expect;
    };
    // Every target halfword holds 0x1234 before; one byte 0xAB arrives.
    for (Case c : {Case{0x06000001, 0xAB34}, Case{0x06000000, 0x12AB}, Case{0x05000003, 0xAB34},
                   Case{0x07000002, 0x12AB}, Case{0x06014000, 0x12AB}}) {
        SCOPED_TRACE(c.destination);
        SetUp();
        core->write16(c.destination & ~1u, 0x1234);
        place(Lz77Writer(1).literal(0xAB).bytes());
        ASSERT_TRUE(decompress_lz77(*core, kEw, c.destination, 16));
        EXPECT_EQ(core->read16(c.destination & ~1u), c.expect);
        EXPECT_EQ(core->read16((c.destination & ~1u) + 2), 0) << "the neighbour halfword";
    }
}

TEST_F(Lz77Test, HostileStreamsEndInFailureOrABadAccess) {
    std::vector<uint8_t> rom(kRomSize, 0);
    // A stream at the end of the image claims far more than the image holds.
    const auto big = Lz77Writer(0x40000).literal(1).literal(2).bytes();
    std::memcpy(rom.data() + kRomSize - big.size(), big.data(), big.size());
    // The image ends at 0x09000000, so the first byte wanted after the stream is also the first
    // unmapped address.
    const uint32_t at_end = 0x08000000 + uint32_t(kRomSize - big.size());

    struct Case {
        const char* name;
        uint32_t source, destination;
        bool bad;
        uint32_t first_bad;
    };
    // A header at 0x08FFFFFE has two bytes inside the image, and its third is the first bad one.
    // The wrapping destination, 0xFFFFFFF0 plus 0x20 bytes, passes the top of the address space
    // and is refused before any access, so bad_access stays clear.
    const Case cases[] = {
        {"source runs off the image", at_end, kEw, true, 0x09000000},
        {"header off the image", 0x08FFFFFE, kEw, true, 0x09000000},
        {"header unmapped", 0x00001000, kEw, true, 0x00001000},
        {"destination in the image", kEw, 0x08000000, true, 0x08000000},
        {"destination unmapped", kEw, 0x10000000, true, 0x10000000},
        {"destination range wraps", kEw, 0xFFFFFFF0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        core->reset_memory(rom.data(), rom.size());
        // A well-formed stream: 1 + 18 + 13 = 32 bytes, exactly the declared 0x20. Rows that read
        // it can therefore fail only because of their destination.
        place(Lz77Writer(0x20).literal(1).reference(1, 18).reference(1, 13).bytes());
        EXPECT_FALSE(decompress_lz77(*core, c.source, c.destination, 0x40000));
        EXPECT_EQ(core->bad_access != 0, c.bad);
        if (c.bad) {
            EXPECT_EQ(core->first_bad_address, c.first_bad);
        }
    }
}

TEST_F(Lz77Test, ABadAccessStopsAtTheNextItem) {
    // Two literals at the very end of the image; the third item's byte lies
    // past it and reads 0, then the walk stops.
    std::vector<uint8_t> rom(kRomSize, 0);
    const auto stream = Lz77Writer(0x40).literal(1).literal(2).bytes();
    std::memcpy(rom.data() + kRomSize - stream.size(), stream.data(), stream.size());
    core->reset_memory(rom.data(), rom.size());
    // The marker shows where the output ends: the failed read still stores a 0 as the third byte,
    // and the fourth keeps 0x55.
    for (uint32_t i = 0; i < 8; ++i) GuestWriter(*core).put8(kEw + i, 0x55);
    EXPECT_FALSE(decompress_lz77(*core, 0x08000000 + uint32_t(kRomSize - stream.size()), kEw, 0x40));
    EXPECT_EQ(guest_bytes(*core, kEw, 5), (std::vector<uint8_t>{1, 2, 0, 0x55, 0x55}));
}

TEST_F(Lz77Test, OutputWrittenBeforeARefusalStays) {
    // Two bytes are out when the reference asks for distance 3, one byte before the start of the
    // output. Callers cannot count on a failed call leaving the destination untouched.
    place(Lz77Writer(8).literal(5).literal(6).reference(3, 3).bytes());
    EXPECT_FALSE(decompress_lz77(*core, kEw, kIw, 16));
    EXPECT_EQ(guest_bytes(*core, kIw, 3), (std::vector<uint8_t>{5, 6, 0}));
}

TEST_F(Lz77Test, OutputMirrorsInsideItsRegion) {
    // 64 bytes into the last 16 of IWRAM wrap to its start, never past it.
    std::vector<uint8_t> data(64);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i + 1);
    place(test::lz77_compress(data));
    ASSERT_TRUE(decompress_lz77(*core, kEw, 0x03007FF0, 64));
    // Sixteen bytes fit up to offset 0x7FFF, so value 16 lands there, value 17 wraps to offset 0
    // and value 64 ends at offset 47.
    EXPECT_EQ(core->iwram[0x7FFF], 16);
    EXPECT_EQ(core->iwram[0], 17);
    EXPECT_EQ(core->iwram[47], 64);
}

// Fills the first 32 bytes of EWRAM with 0x10 plus their offset, so an expected byte tells which
// source offset it came from.
class BlockTest : public ::testing::Test {
protected:
    std::unique_ptr<MachineCore> core = make_core();
    void SetUp() override {
        core->reset_memory(nullptr, 0);
        for (uint32_t i = 0; i < 32; ++i) GuestWriter(*core).put8(kEw + i, uint8_t(0x10 + i));
    }
};

// Bit 24 selects fill over copy, bit 26 words over halfwords, and the low 21 bits hold the count
// in units, not bytes. So 0x05000004 fills four words, and 0x00E00001 copies one halfword because
// bits 21 to 23 are not part of the count.
TEST_F(BlockTest, ControlWord) {
    struct Case {
        const char* name;
        uint32_t control;
        std::vector<uint8_t> expect;  // destination bytes
    };
    const Case cases[] = {
        {"fill halfwords", 0x01000004, {0x10, 0x11, 0x10, 0x11, 0x10, 0x11, 0x10, 0x11, 0}},
        {"fill words", 0x05000004,
         {0x10, 0x11, 0x12, 0x13, 0x10, 0x11, 0x12, 0x13, 0x10, 0x11, 0x12, 0x13, 0x10, 0x11, 0x12, 0x13, 0}},
        {"copy halfwords", 0x00000003, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0}},
        {"copy words", 0x04000002, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0}},
        {"count zero", 0x05000000, {0}},
        {"bits above the count are not the count", 0x00E00001, {0x10, 0x11, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EXPECT_TRUE(copy_or_fill_block(*core, kEw, kIw, c.control));
        EXPECT_EQ(guest_bytes(*core, kIw, c.expect.size()), c.expect);
    }
}

// The limit is 0x100000 units whatever their width. A larger count is refused before the first
// unit, so neither memory nor bad_access changes. The accepted fill spans 4 MiB and wraps around
// IWRAM 128 times.
TEST_F(BlockTest, TooManyUnitsIsRefusedUntouched) {
    EXPECT_FALSE(copy_or_fill_units(*core, kEw, kIw, 0x100001, 2, false));
    EXPECT_FALSE(copy_or_fill_block(*core, kEw, kIw, 0x001FFFFF));
    EXPECT_EQ(core->read32(kIw), 0u);
    EXPECT_FALSE(core->bad_access);
    EXPECT_TRUE(copy_or_fill_units(*core, kEw, kIw, 0x100000, 4, true));  // the limit itself is allowed
}

TEST_F(BlockTest, AddressesAlignDownToTheUnit) {
    // The source drops from offset 3 to 0 and the destination from 7 to 4. The halfword copy below
    // goes from offset 5 to 4 and from 0x21 to 0x20 in the same way.
    EXPECT_TRUE(copy_or_fill_units(*core, kEw + 3, kIw + 7, 1, 4, false));
    EXPECT_EQ(core->read32(kIw + 4), 0x13121110u);
    EXPECT_TRUE(copy_or_fill_units(*core, kEw + 5, kIw + 0x21, 1, 2, false));
    EXPECT_EQ(core->read16(kIw + 0x20), 0x1514);
}

// The first halfword spreads over offsets 2 to 9, where a memmove would have kept the old source
// values. Guest code can rely on this, so the loop must not become a bulk move for overlapping
// ranges.
TEST_F(BlockTest, OverlappingCopiesMoveUnitByUnit) {
    // Forward overlap: each unit reads what the one before just wrote.
    EXPECT_TRUE(copy_or_fill_units(*core, kEw, kEw + 2, 4, 2, false));
    EXPECT_EQ(guest_bytes(*core, kEw, 12),
              (std::vector<uint8_t>{0x10, 0x11, 0x10, 0x11, 0x10, 0x11, 0x10, 0x11, 0x10, 0x11, 0x1A, 0x1B}));
    // Backward overlap copies as a plain move.
    SetUp();
    EXPECT_TRUE(copy_or_fill_units(*core, kEw + 4, kEw, 2, 4, false));
    EXPECT_EQ(guest_bytes(*core, kEw, 12),
              (std::vector<uint8_t>{0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x18, 0x19, 0x1A, 0x1B}));
}

TEST_F(BlockTest, BadAddressesStopTheBlock) {
    struct Case {
        const char* name;
        uint32_t source, destination;
        bool fill;
        uint32_t first_bad;
    };
    // The I/O row writes its first word at 0x040003FC, then fails on the second because the region
    // ends at 0x04000400.
    const Case cases[] = {
        {"copy into the image", kEw, 0x08000000, false, 0x08000000},
        {"fill from unmapped", 0x01000000, kIw, true, 0x01000000},
        {"copy from unmapped", 0x10000000, kIw, false, 0x10000000},
        {"copy past I/O", kEw, 0x040003FC, false, 0x04000400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EXPECT_FALSE(copy_or_fill_units(*core, c.source, c.destination, 8, 4, c.fill));
        EXPECT_TRUE(core->bad_access);
        EXPECT_EQ(core->first_bad_address, c.first_bad);
    }
}

TEST_F(BlockTest, ABadSourceUnitEndsTheCopy) {
    std::vector<uint8_t> rom(kRomSize, 0x77);
    core->reset_memory(rom.data(), rom.size());
    for (uint32_t i = 0; i < 4; ++i) GuestWriter(*core).put32(kIw + 4 * i, 0x55555555);
    // The source starts at the last word of the image. The second unit reads 0 from 0x09000000,
    // that 0 is still stored, and the copy then ends.
    EXPECT_FALSE(copy_or_fill_units(*core, 0x08FFFFFC, kIw, 4, 4, false));
    EXPECT_EQ(core->read32(kIw), 0x77777777u);
    EXPECT_EQ(core->read32(kIw + 4), 0u) << "the bad unit reads 0";
    EXPECT_EQ(core->read32(kIw + 8), 0x55555555u) << "no unit after it";
}

TEST_F(BlockTest, HalfwordsReachVideoMemoryWhole) {
    // Unlike single bytes, halfword writes land in palette, OAM and sprite VRAM.
    for (uint32_t destination : {0x05000010u, 0x07000010u, 0x06014000u}) {
        SCOPED_TRACE(destination);
        // A control word of 2 means two halfwords, so four bytes arrive.
        EXPECT_TRUE(copy_or_fill_block(*core, kEw, destination, 2));
        EXPECT_EQ(core->read32(destination), 0x13121110u);
    }
}

TEST(BiosArithmeticTest, IntegerSqrt) {
    struct Case {
        uint32_t n, root;
    };
    for (Case c : {Case{0, 0}, Case{1, 1}, Case{3, 1}, Case{4, 2}, Case{15, 3}, Case{16, 4}, Case{0x3FFFFFFF, 32767},
                   Case{0x40000000, 32768}, Case{0xFFFE0000, 65534}, Case{0xFFFE0001, 65535},
                   Case{0xFFFFFFFF, 65535}}) {
        EXPECT_EQ(integer_sqrt(c.n), c.root) << c.n;
    }
    // Checks the definition itself: r squared is at most n and the next square is above it. The
    // 64-bit products keep the squares from overflowing.
    for (uint32_t n = 0; n < 70000; n += 7) {
        uint32_t r = integer_sqrt(n);
        ASSERT_TRUE(uint64_t(r) * r <= n && uint64_t(r + 1) * (r + 1) > n) << n;
    }
}

TEST(BiosArithmeticTest, DivisionAndRemainder) {
    struct Case {
        int32_t a, b, quotient, remainder;
    };
    // Quotients truncate toward zero and the remainder takes the sign of the dividend: -7 / 2
    // gives -3 and -1. A zero divisor gives 0 for both. INT32_MIN / -1 does not fit in 32 bits and
    // must come back as INT32_MIN, without the overflow a plain C++ division would hit.
    const Case cases[] = {
        {7, 0, 0, 0},
        {-7, 2, -3, -1},
        {7, -2, -3, 1},
        {-7, -2, 3, -1},
        {6, 3, 2, 0},
        {INT32_MIN, -1, INT32_MIN, 0},
        {INT32_MIN, 1, INT32_MIN, 0},
        {INT32_MIN, 0, 0, 0},
        {INT32_MAX, -1, -INT32_MAX, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " / " << c.b);
        EXPECT_EQ(divide_or_zero(c.a, c.b), c.quotient);
        EXPECT_EQ(remainder_or_zero(c.a, c.b), c.remainder);
    }
}

// A full turn is 65536 units, so 0x2000 is 45 degrees and 0xC000 is 270. The origin has no
// direction and gives 0.
TEST(BiosArithmeticTest, Arctangent) {
    struct Case {
        int32_t x, y;
        uint16_t angle;
    };
    const Case cases[] = {
        {1, 1, 0x2000},   {-1, 0, 0x8000},  {0, -5, 0xC000}, {0, 0, 0},        {5, 0, 0},
        {0, 3, 0x4000},   {-1, 1, 0x6000},  {-1, -1, 0xA000}, {1, -1, 0xE000},
        // The shift of the smaller value is 32-bit: large values wrap as on the console.
        {0x7FFFFFFF, 0x7FFFFFFF, 0},
        // Equal magnitudes with y < 0 and x <= 0: y dominates (t wraps to 0).
        {-0x40000, -0x40000, 0xC000}, {0x40000, -0x40000, 0}, {-0x40000, 0x40000, 0x8000},
    };
    for (const Case& c : cases) EXPECT_EQ(arctan2_angle(c.x, c.y), c.angle) << c.x << ", " << c.y;

    // Against the true angle where the shift cannot wrap.
    for (int32_t x = -3000; x <= 3000; x += 37) {
        for (int32_t y = -3000; y <= 3000; y += 41) {
            if (x == 0 && y == 0) continue;
            double turn = std::atan2(double(y), double(x)) / (2 * M_PI) * 65536.0;
            // atan2 returns negative angles below the x axis; adding a turn moves them into the
            // unsigned range used by the result.
            if (turn < 0) turn += 65536.0;
            double diff = std::fabs(double(arctan2_angle(x, y)) - turn);
            // Measures the short way round the circle, so 65535 and 0 count as one unit apart. The
            // tolerance of 2 units is about 0.011 degrees.
            diff = std::min(diff, 65536.0 - diff);
            ASSERT_LE(diff, 2.0) << x << ", " << y;
        }
    }
}

TEST(BiosArithmeticTest, AffineMatrix) {
    struct Case {
        int16_t sx, sy;
        uint16_t angle;
        int16_t expect[4];
    };
    // The entries are sx·cos, -sx·sin, sy·sin and sy·cos, with 256 standing for 1.0. At 45 degrees
    // 256 × 0.7071 is 181.02, stored as 181.
    const Case cases[] = {
        {256, 256, 0, {256, 0, 0, 256}},
        {256, 256, 0x4000, {0, -256, 256, 0}},
        {256, 256, 0x40FF, {0, -256, 256, 0}},  // only the high byte counts
        {256, 256, 0x8000, {-256, 0, 0, -256}},
        {256, 256, 0x2000, {181, -181, 181, 181}},
        {512, 128, 0, {512, 0, 0, 128}},
        {-256, 256, 0, {-256, 0, 0, 256}},
        {-32768, 32767, 0xC000, {0, -32768, -32767, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sx << ", " << c.sy << ", " << c.angle);
        // No row expects a 1, so an entry the function failed to write would show up.
        int16_t out[4] = {1, 1, 1, 1};
        make_affine_matrix(c.sx, c.sy, c.angle, out);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(out[k], c.expect[k]) << k;
    }
}

}  // namespace
}  // namespace pn
