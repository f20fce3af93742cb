/*
 * Drives the four DMA channels through their source, destination and control registers, then
 * checks guest memory, the control word read back and the running addresses kept in the core. An
 * immediate channel runs inside the control write itself, while timed and FIFO channels only latch
 * there and move data later, when start_timed_dmas or request_fifo_dma is called. The DmaTest
 * cases use a bare core with cleared memory. The closing DmaMachineTest cases build a hardware
 * core from an image and check that console set-up, the V-blank work and the video unit reach the
 * same channels.
 */
#include "machine/dma.h"

#include <gtest/gtest.h>

#include <cstring>

#include "machine/frame.h"
#include "machine/machine_core.h"
#include "support/guest_builder.h"

namespace pn {
namespace {

using test::GuestWriter;
using test::make_core;

// Guest bases of the two work RAM areas. The same bytes are visible to the host as core->ewram and
// core->iwram, so a test can write through one view and compare through the other.
constexpr uint32_t kEw = 0x02000000;
constexpr uint32_t kIw = 0x03000000;

// Reads both halves of the channel's control word at once: count in the low 16 bits, control in
// the high 16. Bit 31 is the enable bit, so a finished 0x80000001 reads back as 0x00000001.
uint32_t cnt_of(MachineCore& core, int n) { return core.read32(0x04000000 + dma_cnt_offset(n)); }

// Channel registers through the bus, as the game writes them: the 32-bit
// CNT write stores the count first, then the control half latches.
void program(MachineCore& core, int n, uint32_t sad, uint32_t dad, uint32_t cnt) {
    // Both addresses have to be stored before the control word. The enabling write latches them,
    // and an immediate channel has already finished by the time that write returns.
    core.write32(0x04000000 + dma_sad_offset(n), sad);
    core.write32(0x04000000 + dma_dad_offset(n), dad);
    core.write32(0x04000000 + dma_cnt_offset(n), cnt);
}

// Bytes run 1, 8, 15 and so on, cut to 8 bits. Because 7 is odd, 256 neighbouring bytes are all
// different, so a copy that is shifted by a few bytes cannot compare equal.
void fill_pattern(MachineCore& core, uint32_t address, uint32_t bytes) {
    GuestWriter w(core);
    for (uint32_t i = 0; i < bytes; ++i) w.put8(address + i, uint8_t(i * 7 + 1));
}

// Holds a bare core with no image attached. Tests that loop over channels or cases call SetUp()
// again themselves, because memory, channel state and the first bad address would otherwise carry
// over from one case to the next.
class DmaTest : public ::testing::Test {
protected:
    std::unique_ptr<MachineCore> core = make_core();
    void SetUp() override { core->reset_memory(nullptr, 0); }
};

TEST_F(DmaTest, ImmediateWordCopyRunsAtOnceAndClearsEnable) {
    fill_pattern(*core, kEw, 0x800);
    // 0x84000200 is enable, immediate start, 32-bit units and a count of 0x200, so 0x200 * 4 =
    // 0x800 bytes move, the size of the pattern.
    program(*core, 3, kEw, kIw + 0x100, 0x84000200);
    EXPECT_EQ(std::memcmp(core->iwram + 0x100, core->ewram, 0x800), 0);
    EXPECT_EQ(core->iwram[0x100 + 0x800], 0) << "one unit too many";
    EXPECT_EQ(cnt_of(*core, 3), 0x04000200u);
    EXPECT_EQ(core->dma_latched[3], 0);
    // The running addresses outlive the latch: they stay one unit past the last one moved, which
    // lets the tests measure how far a finished channel went.
    EXPECT_EQ(core->dma_source[3], kEw + 0x800);
    EXPECT_EQ(core->dma_destination[3], kIw + 0x100 + 0x800);
    EXPECT_EQ(core->dma_running, 0);
    EXPECT_FALSE(core->bad_access);
}

TEST_F(DmaTest, ByteWritesLatchOnlyThroughTheHighControlByte) {
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        SetUp();
        GuestWriter(*core).put16(kEw, 0x1111).put16(kEw + 2, 0x2222).put16(kEw + 4, 0x3333);
        const uint32_t regs = 0x04000000 + dma_sad_offset(n);
        // Offsets from regs: 0 is the source, 4 the destination, 8 and 9 the count, 10 and 11 the
        // control half. Only byte 11 carries the enable bit.
        core->write32(regs, kEw);
        core->write32(regs + 4, kIw);
        // The count bytes and the low control byte never latch: with the
        // enable bit already stored raw, they still start nothing.
        GuestWriter(*core).put8(regs + 11, 0x80);
        core->write8(regs + 8, 2);
        core->write8(regs + 9, 0);
        core->write8(regs + 10, 0x40);  // destination fixed
        EXPECT_EQ(core->dma_latched[n], 0);
        EXPECT_EQ(core->read16(kIw), 0) << "nothing ran";
        // The high byte latches and starts, seeing the bytes stored before it.
        core->write8(regs + 11, 0x80);
        // The fixed destination takes 0x1111 first and 0x2222 over it, so the second value proves
        // that the count byte was seen and the empty neighbour proves that the address did not
        // move.
        EXPECT_EQ(core->read16(kIw), 0x2222) << "two units to a fixed destination";
        EXPECT_EQ(core->read16(kIw + 2), 0);
        EXPECT_EQ(cnt_of(*core, n), 0x00400002u);
        EXPECT_EQ(core->dma_latched[n], 0);

        // A repeating H-blank channel: the high byte with enable latches,
        // again with enable keeps the running addresses, without releases.
        core->write8(regs + 11, 0xA2);
        EXPECT_EQ(core->dma_latched[n], 1);
        EXPECT_EQ(core->dma_source[n], kEw);
        // SAD changes while the channel is latched. The running source has to ignore it until
        // enable goes from clear to set, which the 0x22 and 0xA2 writes below bring about.
        core->write32(regs, kEw + 4);
        core->write8(regs + 11, 0xA2);
        core->write8(regs + 10, 0x40);
        EXPECT_EQ(core->dma_source[n], kEw) << "already latched";
        core->write8(regs + 11, 0x22);
        EXPECT_EQ(core->dma_latched[n], 0);
        core->write8(regs + 11, 0xA2);
        EXPECT_EQ(core->dma_source[n], kEw + 4) << "latched afresh from SAD";
    }
}

TEST_F(DmaTest, ZeroCountMeansTheChannelMaximum) {
    struct Case {
        int channel;
        uint32_t cnt_h;
        uint32_t bytes;
    };
    // The first column picks the channel, and bit 10 of cnt_h picks the unit size. Channels 0 and
    // 1 run 0x4000 units, channel 3 runs 0x10000. Channel 3 thus moves 0x20000 bytes, which
    // exactly fills the gap between source and destination and ends at the end of the 256 KiB of
    // EWRAM.
    for (Case c : {Case{0, 0x8000, 0x4000 * 2}, Case{1, 0x8400, 0x4000 * 4}, Case{3, 0x8000, 0x10000 * 2}}) {
        SCOPED_TRACE(c.channel);
        SetUp();
        program(*core, c.channel, kEw, kEw + 0x20000, c.cnt_h << 16);
        EXPECT_EQ(core->dma_source[c.channel], kEw + c.bytes);
        EXPECT_EQ(core->dma_destination[c.channel], kEw + 0x20000 + c.bytes);
    }
}

TEST_F(DmaTest, CountAboveTheChannelMaskIsCut) {
    // Channels 0-2 keep 14 bits of the count: 0xC004 is 4 units.
    program(*core, 0, kEw, kIw, 0x8000C004);
    // 0xC004 & 0x3FFF is 4, and 4 halfwords are 8 bytes. Channel 3 below has a 16-bit count, so
    // the same value moves 0xC004 halfwords, or 0x18008 bytes.
    EXPECT_EQ(core->dma_source[0], kEw + 8);
    program(*core, 3, kEw, kIw, 0x8000C004);
    EXPECT_EQ(core->dma_source[3], kEw + 0xC004u * 2);
}

TEST_F(DmaTest, AddressControl) {
    struct Case {
        const char* name;
        uint32_t source_control, dest_control;
        uint16_t window[5];  // halfwords at destination - 4 .. destination + 4
        uint32_t final_source, final_dest;
    };
    // Source halfwords from 0x02000010: 0x1111, 0x2222, 0x3333, 0x4444; the transfer starts at 0x2222.
    const uint32_t src = kEw + 0x12, dst = kIw + 0x12;
    // Each case moves three halfwords, and the middle window entry is the destination itself. In
    // "dec/inc" the source visits 0x12, 0x10 and 0x0E, giving 0x2222, 0x1111 and an untouched 0,
    // and ends at src - 6. In "inc/reload" the data lands as for "inc/inc", but the final
    // destination is back at dst.
    const Case cases[] = {
        {"inc/inc", 0, 0, {0, 0, 0x2222, 0x3333, 0x4444}, src + 6, dst + 6},
        {"dec/inc", 1, 0, {0, 0, 0x2222, 0x1111, 0}, src - 6, dst + 6},
        {"fixed/inc", 2, 0, {0, 0, 0x2222, 0x2222, 0x2222}, src, dst + 6},
        {"inc/dec", 0, 1, {0x4444, 0x3333, 0x2222, 0, 0}, src + 6, dst - 6},
        {"inc/fixed", 0, 2, {0, 0, 0x4444, 0, 0}, src + 6, dst},
        {"inc/reload", 0, 3, {0, 0, 0x2222, 0x3333, 0x4444}, src + 6, dst},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        GuestWriter(*core).put16(kEw + 0x10, 0x1111).put16(kEw + 0x12, 0x2222).put16(kEw + 0x14, 0x3333).put16(
            kEw + 0x16, 0x4444);
        // H-blank repeat, so the final addresses stay in the channel state.
        program(*core, 1, src, dst, 0xA2000000u | c.source_control << 23 | c.dest_control << 21 | 3);
        // The control write only latched the channel. This single start moves the three units.
        // Because the channel repeats, control 3 also has its destination reloaded at the end.
        start_timed_dmas(*core, kDmaTimingHblank);
        for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(core->read16(dst - 4 + 2 * k), c.window[k]) << k;
        EXPECT_EQ(core->dma_source[1], c.final_source);
        EXPECT_EQ(core->dma_destination[1], c.final_dest);
        EXPECT_FALSE(core->bad_access);
    }
}

TEST_F(DmaTest, WordUnitsStepByFourInEitherDirection) {
    GuestWriter(*core).put32(kEw + 0x20, 0x11111111).put32(kEw + 0x24, 0x22222222).put32(kEw + 0x28, 0x33333333);
    program(*core, 1, kEw + 0x28, kIw + 0x28, 0xA4A00003);  // 32-bit, both decrement, H-blank repeat
    start_timed_dmas(*core, kDmaTimingHblank);
    EXPECT_EQ(core->read32(kIw + 0x20), 0x11111111u);
    EXPECT_EQ(core->read32(kIw + 0x24), 0x22222222u);
    EXPECT_EQ(core->read32(kIw + 0x28), 0x33333333u);
    // Words are read at 0x28, 0x24 and 0x20, so the address ends one unit below the last, at 0x28
    // - 12 = 0x1C.
    EXPECT_EQ(core->dma_source[1], kEw + 0x1C);
    EXPECT_EQ(core->dma_destination[1], kIw + 0x1C);
}

TEST_F(DmaTest, SourceControlThreeIsABadAccessAndChangesNoRegister) {
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        SetUp();
        GuestWriter(*core).put32(kEw, 0xDEADBEEF);
        const uint32_t cnt = 0x80000000u | 3u << 23 | 4;
        program(*core, n, kEw, kIw, cnt);
        EXPECT_TRUE(core->bad_access);
        // The reported address is that of the channel's own SAD register, not of the data: channel
        // 2 gives 0x040000B0 + 24 = 0x040000C8.
        EXPECT_EQ(core->first_bad_address, 0x040000B0u + 12 * n);
        // The enable bit is still set here, unlike after a transfer that stops at a bad unit,
        // where the end steps clear it.
        EXPECT_EQ(cnt_of(*core, n), cnt);
        EXPECT_EQ(core->read32(0x04000000 + dma_sad_offset(n)), kEw);
        EXPECT_EQ(core->read32(0x04000000 + dma_dad_offset(n)), kIw);
        EXPECT_EQ(core->read32(kIw), 0u) << "nothing moved";
        EXPECT_EQ(core->dma_running, 0);
    }
}

TEST_F(DmaTest, UnitsAreAlignedDownToTheirSize) {
    GuestWriter(*core).put16(kEw + 0x10, 0xBEEF).put32(kEw + 0x20, 0x12345678);
    // Both addresses lose their low bit: 0x11 reads from 0x10 and 0x31 writes to 0x30. The word
    // transfer below loses two bits, so 0x23 becomes 0x20 and 0x43 becomes 0x40.
    program(*core, 3, kEw + 0x11, kIw + 0x31, 0x80000001);  // 16-bit, odd both sides
    EXPECT_EQ(core->read16(kIw + 0x30), 0xBEEF);
    EXPECT_EQ(core->read8(kIw + 0x32), 0);
    program(*core, 3, kEw + 0x23, kIw + 0x43, 0x84000001);  // 32-bit, unaligned both sides
    EXPECT_EQ(core->read32(kIw + 0x40), 0x12345678u);
}

TEST_F(DmaTest, InterruptRequestAtTheEnd) {
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        SetUp();
        program(*core, n, kEw, kIw, 0xC0000001);
        // Channel n owns IF bit 8 + n, so channel 3 gives 0x0800. Nothing acknowledges the
        // request, which is why the same value is expected again after the second transfer.
        EXPECT_EQ(core->io16(kRegIf), 1u << (8 + n));
        program(*core, n, kEw, kIw, 0x80000001);  // no request bit: IF unchanged
        EXPECT_EQ(core->io16(kRegIf), 1u << (8 + n));
    }
}

TEST_F(DmaTest, ImmediateChannelIgnoresRepeat) {
    // 0x8200 sets repeat together with immediate timing. The channel still runs once, then drops
    // its enable bit and releases its latch.
    program(*core, 0, kEw, kIw, 0x82000002);
    EXPECT_EQ(cnt_of(*core, 0), 0x02000002u);
    EXPECT_EQ(core->dma_latched[0], 0);
}

TEST_F(DmaTest, RepeatingHblankReloadsDestinationAndAdvancesSource) {
    for (uint32_t i = 0; i < 16; ++i) GuestWriter(*core).put16(kEw + 2 * i, uint16_t(0x100 + i));
    // 16-bit, destination control 3 (reload), repeat, H-blank, 1 unit to BG0 scroll.
    program(*core, 0, kEw, 0x04000010, 0xA2600001);
    EXPECT_EQ(core->dma_latched[0], 1);
    EXPECT_EQ(core->io16(0x010), 0) << "an H-blank channel waits for its start";
    for (uint32_t line = 0; line < 5; ++line) {
        // Start number line moves source halfword line, so the register reads 0x100, 0x101 and on
        // to 0x104. The destination returns to 0x04000010 after each start while the source keeps
        // its progress.
        start_timed_dmas(*core, kDmaTimingHblank);
        EXPECT_EQ(core->io16(0x010), 0x100 + line);
        EXPECT_EQ(core->dma_destination[0], 0x04000010u);
        EXPECT_EQ(core->dma_source[0], kEw + 2 * (line + 1));
        EXPECT_EQ(cnt_of(*core, 0), 0xA2600001u) << "still enabled";
    }
    // Writing the control half again with enable set keeps the running source.
    core->write16(0x04000000 + dma_cnt_offset(0) + 2, 0xA260);
    // Five units have gone, so the sixth, 0x105, shows that the second enabling write did not
    // reload the source. A reload would give 0x100 again, as it does at the end of the test.
    start_timed_dmas(*core, kDmaTimingHblank);
    EXPECT_EQ(core->io16(0x010), 0x105);
    // Disabling releases the latch; enabling again reloads from SAD.
    core->write16(0x04000000 + dma_cnt_offset(0) + 2, 0x2260);
    EXPECT_EQ(core->dma_latched[0], 0);
    start_timed_dmas(*core, kDmaTimingHblank);
    EXPECT_EQ(core->io16(0x010), 0x105) << "a disabled channel does not run";
    core->write16(0x04000000 + dma_cnt_offset(0) + 2, 0xA260);
    start_timed_dmas(*core, kDmaTimingHblank);
    EXPECT_EQ(core->io16(0x010), 0x100);
}

TEST_F(DmaTest, NonRepeatingTimedChannelRunsOnce) {
    GuestWriter(*core).put16(kEw, 0x1234);
    program(*core, 2, kEw, kIw, 0x90000001);  // V-blank, no repeat
    start_timed_dmas(*core, kDmaTimingHblank);
    EXPECT_EQ(core->read16(kIw), 0) << "wrong timing";
    start_timed_dmas(*core, kDmaTimingVblank);
    EXPECT_EQ(core->read16(kIw), 0x1234);
    EXPECT_EQ(cnt_of(*core, 2), 0x10000001u);
    // Wipes the copied halfword, so that a second run at the next V-blank would show up as 0x1234.
    GuestWriter(*core).put16(kIw, 0);
    start_timed_dmas(*core, kDmaTimingVblank);
    EXPECT_EQ(core->read16(kIw), 0);
}

TEST_F(DmaTest, TimedStartsRunChannelsInOrder) {
    // Channels 0 and 2 both write the same halfword at V-blank: 2 runs last.
    GuestWriter(*core).put16(kEw, 0xAAAA).put16(kEw + 2, 0xBBBB);
    // Channel 2 is set up before channel 0 on purpose: the result must follow the channel number,
    // not the order of the register writes.
    program(*core, 2, kEw + 2, kIw, 0x90000001);
    program(*core, 0, kEw, kIw, 0x90000001);
    start_timed_dmas(*core, kDmaTimingVblank);
    EXPECT_EQ(core->read16(kIw), 0xBBBB);
    start_timed_dmas(*core, 3);  // not a timed start
}

TEST_F(DmaTest, FifoChannelMovesFourWordsToItsFifo) {
    // Word i holds i + 1 in each hex digit for the first eight words. The last word of the first
    // burst is then 0x44444444 and that of the second 0x88888888.
    for (uint32_t i = 0; i < 16; ++i) GuestWriter(*core).put32(kEw + 4 * i, 0x11111111u * (i + 1));
    // CNT_H 0xB600: enable, FIFO timing, 32-bit, repeat; count field 100 is ignored.
    program(*core, 1, kEw, 0x040000A0, 0xB6000064);
    EXPECT_EQ(core->dma_source[1], kEw) << "a FIFO channel waits for its request";
    request_fifo_dma(*core, 1);
    EXPECT_EQ(core->dma_source[1], kEw) << "FIFO B does not start a FIFO A channel";
    request_fifo_dma(*core, 0);
    EXPECT_EQ(core->dma_source[1], kEw + 16);
    // The destination control bits in 0xB600 are 0, which means increment for other timings, yet
    // the address stays on the FIFO.
    EXPECT_EQ(core->dma_destination[1], 0x040000A0u);
    EXPECT_EQ(core->read32(0x040000A0), 0x44444444u) << "fixed destination holds the last word";
    request_fifo_dma(*core, 0);
    EXPECT_EQ(core->dma_source[1], kEw + 32);
    EXPECT_EQ(core->read32(0x040000A0), 0x88888888u);
    EXPECT_EQ(cnt_of(*core, 1), 0xB6000064u);

    // A count of 0 would mean 0x4000 units on a timed channel. In FIFO timing it moves four words
    // like any other count, so the source advances by 16 bytes.
    program(*core, 2, kEw, 0x040000A4, 0xB6000000);
    request_fifo_dma(*core, 1);
    EXPECT_EQ(core->dma_source[2], kEw + 16);
    EXPECT_EQ(core->read32(0x040000A4), 0x44444444u);
    request_fifo_dma(*core, 2);  // no such FIFO
    EXPECT_EQ(core->dma_source[2], kEw + 16);
}

TEST_F(DmaTest, ChannelEnabledWithoutALatchLoadsItsRegistersWhenItRuns) {
    // A raw store into the registers (no bus side effects) leaves the
    // channel enabled but not latched: the FIFO request reads DAD, and the
    // transfer loads SAD and DAD itself.
    for (uint32_t i = 0; i < 4; ++i) GuestWriter(*core).put32(kEw + 0x40 + 4 * i, 0xA0A0A0A0u + i);
    GuestWriter(*core)
        .put32(0x04000000 + dma_sad_offset(2), kEw + 0x40)
        .put32(0x04000000 + dma_dad_offset(2), 0x040000A6)  // low bits ignored for the match
        .put32(0x04000000 + dma_cnt_offset(2), 0xB6000000);
    ASSERT_EQ(core->dma_latched[2], 0);
    request_fifo_dma(*core, 1);
    EXPECT_EQ(core->read32(0x040000A4), 0xA0A0A0A3u);
    // The repeat bit is set, so the latch taken during the request stays on afterwards and the
    // source has moved from 0x40 to 0x50.
    EXPECT_EQ(core->dma_latched[2], 1);
    EXPECT_EQ(core->dma_source[2], kEw + 0x50);
}

TEST_F(DmaTest, FifoTimingOnChannelsZeroAndThreeNeverStarts) {
    GuestWriter(*core).put32(kEw, 0x12345678);
    // Both channels latch kEw and then stay there: timing 3 matches neither blank start, and a
    // FIFO request does not pick up channels 0 and 3.
    for (int n : {0, 3}) program(*core, n, kEw, 0x040000A0, 0xB6000004);
    request_fifo_dma(*core, 0);
    start_timed_dmas(*core, kDmaTimingVblank);
    start_timed_dmas(*core, kDmaTimingHblank);
    EXPECT_EQ(core->read32(0x040000A0), 0u);
    EXPECT_EQ(core->dma_source[0], kEw);
    EXPECT_EQ(core->dma_source[3], kEw);
}

TEST_F(DmaTest, ImmediateChannelEnabledDuringATransferLatchesButDoesNotRun) {
    // Channel 0 copies six halfwords into channel 1's registers: SAD, DAD,
    // count 1 and an enabling immediate control half.
    GuestWriter(*core)
        .put32(kEw, kEw + 0x100)
        .put32(kEw + 4, kIw + 0x200)
        .put16(kEw + 8, 1)
        .put16(kEw + 10, 0x8000)
        .put16(kEw + 0x100, 0x5A5A);
    // 0x040000BC is channel 1's SAD, so the sixth and last halfword lands in its control half.
    // That nested write latches the new addresses, but a transfer is already running, so channel 1
    // stays enabled with its data unmoved.
    program(*core, 0, kEw, 0x040000BC, 0x80000006);
    EXPECT_EQ(core->dma_latched[1], 1);
    EXPECT_EQ(core->dma_source[1], kEw + 0x100);
    EXPECT_EQ(core->read16(kIw + 0x200), 0) << "not run";
    EXPECT_EQ(cnt_of(*core, 1), 0x80000001u);
    EXPECT_EQ(core->dma_running, 0);
    EXPECT_FALSE(core->bad_access);
}

TEST_F(DmaTest, TimedAndFifoStartsAreSkippedWhileATransferRuns) {
    program(*core, 1, kEw, kIw, 0xA0000001);
    program(*core, 2, kEw, 0x040000A0, 0xB6000000);
    // Sets the busy flag by hand to imitate a transfer in progress. Both channels are latched and
    // match the starts below, so only this flag holds them back.
    core->dma_running = 1;
    start_timed_dmas(*core, kDmaTimingHblank);
    request_fifo_dma(*core, 0);
    EXPECT_EQ(core->dma_source[1], kEw);
    EXPECT_EQ(core->dma_source[2], kEw);
}

TEST_F(DmaTest, OutOfMapAccessEndsTheTransferWithTheFirstBadAddress) {
    struct Case {
        const char* name;
        uint32_t source, destination, first_bad;
    };
    // The first case reads two good halfwords and fails on the third, at 0x08FFFFFC + 4. The
    // others fail on their first unit, either reading from or writing to an address that does not
    // accept it.
    const Case cases[] = {
        {"source off the image", 0x08FFFFFC, kIw, 0x09000000},
        {"source unmapped", 0x00000000, kIw, 0x00000000},
        {"destination in the image", kEw, 0x08000000, 0x08000000},
        {"destination past I/O", kEw, 0x04000400, 0x04000400},
        {"destination unmapped", kEw, 0x10000000, 0x10000000},
    };
    std::vector<uint8_t> rom(kRomSize, 0x77);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        core->reset_memory(rom.data(), rom.size());
        fill_pattern(*core, kEw, 64);
        // 16 halfwords with the end interrupt requested.
        program(*core, 3, c.source, c.destination, 0xC0000010);
        EXPECT_TRUE(core->bad_access);
        EXPECT_EQ(core->first_bad_address, c.first_bad);
        EXPECT_EQ(cnt_of(*core, 3), 0x40000010u) << "the end steps still run";
        EXPECT_EQ(core->io16(kRegIf), 1u << 11);
        EXPECT_EQ(core->dma_running, 0);
    }
    // The source inside the image up to its last word: only that word moves.
    SetUp();
    core->reset_memory(rom.data(), rom.size());
    program(*core, 3, 0x08FFFFFC, kIw, 0x84000004);
    EXPECT_EQ(core->read32(kIw), 0x77777777u);
    EXPECT_EQ(core->read32(kIw + 4), 0u);
    EXPECT_EQ(core->read32(kIw + 8), 0u) << "the transfer stops at the bad unit";
    EXPECT_EQ(core->first_bad_address, 0x09000000u);
}

TEST_F(DmaTest, ABadAccessStopsHalfwordUnitsAndLaterChannels) {
    std::vector<uint8_t> rom(kRomSize, 0x77);
    core->reset_memory(rom.data(), rom.size());
    // Filling the target with 0x5555 separates a halfword that was written as 0 from one that was
    // not written. The failing unit still stores its 0, and the units after it store nothing.
    for (uint32_t i = 0; i < 8; ++i) GuestWriter(*core).put16(kIw + 2 * i, 0x5555);
    GuestWriter(*core).put16(kEw, 0x1234);
    // Channel 0 reads past the image after one halfword; channel 1 would
    // run next at the same V-blank.
    program(*core, 0, 0x08FFFFFE, kIw, 0x90000004);
    program(*core, 1, kEw, kIw + 0x20, 0x90000001);
    start_timed_dmas(*core, kDmaTimingVblank);
    EXPECT_TRUE(core->bad_access);
    EXPECT_EQ(core->read16(kIw), 0x7777);
    EXPECT_EQ(core->read16(kIw + 2), 0) << "the bad unit reads 0";
    EXPECT_EQ(core->read16(kIw + 4), 0x5555) << "the transfer stops at the bad unit";
    EXPECT_EQ(core->read16(kIw + 6), 0x5555);
    EXPECT_EQ(core->read16(kIw + 0x20), 0) << "no channel runs after a bad access";
    EXPECT_EQ(cnt_of(*core, 1), 0x90000001u) << "not even its end steps";
}

// The machine's own users of DMA3: the interrupt code block at boot and the
// sprite buffer at V-blank.
TEST(DmaMachineTest, ConsoleStateCopiesTheInterruptBlockByDma3) {
    test::RomBuilder rom;
    std::vector<uint8_t> block(0x800);
    for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 13 + 5);
    rom.put_bytes(0x080000FC, block);
    auto core = test::make_hardware_core(rom.bytes());
    // The block is 0x800 bytes, or 0x200 words, which is the count left in channel 3's control
    // word once its enable bit has cleared.
    ASSERT_TRUE(init_console_state(*core));
    EXPECT_EQ(std::memcmp(core->iwram + 0x2280, block.data(), block.size()), 0);
    EXPECT_EQ(core->iwram[0x2280 + 0x800], 0);
    EXPECT_EQ(cnt_of(*core, 3), 0x04000200u);
}

TEST(DmaMachineTest, VblankWorkCopiesTheSpriteBufferToOam) {
    test::RomBuilder rom;
    auto core = test::make_hardware_core(rom.bytes());
    fill_pattern(*core, 0x03003080, 0x400);
    GuestWriter(*core).put32(0x03001F5C, 1);  // the game finished its frame
    // Calls the handler directly with the V-blank bit pending, so no video time has to pass. The
    // sprite copy is 0x100 words, the full 0x400 bytes of OAM.
    service_interrupts(*core, 1);
    EXPECT_EQ(std::memcmp(core->oam, core->iwram + 0x3080, 0x400), 0);
    EXPECT_EQ(cnt_of(*core, 3), 0x04000100u);
}

TEST(DmaMachineTest, VideoUnitStartsHblankAndVblankChannels) {
    test::RomBuilder rom;
    auto core = test::make_hardware_core(rom.bytes());
    // H-blank: repeat, reload destination, 1 halfword per line.
    program(*core, 0, kEw, kIw, 0xA2600001);
    // V-blank: repeat, 2 words per start.
    program(*core, 1, kEw + 0x1000, kIw + 0x100, 0x96000002);
    advance_frame_hardware(*core, 0);
    EXPECT_EQ(core->dma_source[0], kEw + 2 * 160) << "one unit per visible line";
    EXPECT_EQ(core->dma_source[1], kEw + 0x1000 + 8) << "one start at line 160";
    EXPECT_FALSE(core->bad_access);
}

}  // namespace
}  // namespace pn
