/*
 * Checks a ring of pending DMA copies with its ring of fill values, transfers that run at once, a
 * ring of deferred commands, and a loader for compressed rows. Queue calls append entries and move
 * a write index; drain_dma_queue later runs them from the read index on, if the scanline allows.
 * The tests read rings and indices straight from memory and set the scanline by hand. The
 * compressed-row test builds its own ROM and heap instead of using the fixture.
 */
#include "services/dma_queue.h"

#include <gtest/gtest.h>

#include "services/heap.h"
#include "support/guest_builder.h"

namespace pn {
namespace {

class DmaQueue : public ::testing::Test {
protected:
    void SetUp() override {
        core = test::make_hardware_core(rom.bytes());
        init_dma_queue(*core);
    }
    struct Entry {
        uint32_t source, destination, bytes;
    };
    Entry entry(uint32_t n) {
        // An entry is three words, so entry n starts 12n bytes in, while the index bytes count
        // words and move by 3.
        uint32_t a = kDmaQueueRing + 12 * n;
        return {core->read32(a), core->read32(a + 4), core->read32(a + 8)};
    }
    test::RomBuilder rom;
    std::unique_ptr<MachineCore> core;
};

// 85 slots of 3 words make 255, so the index runs 0, 3, ... 252 and back to 0. The read index is
// still 0, and equal indices also mean an empty queue, hence the limit of 84 waiting entries.
TEST_F(DmaQueue, EntriesAdvanceByThreeWordsAndWrap) {
    for (int i = 0; i < 84; ++i) queue_dma(*core, 0x2000000, 0x6000000, 4);
    EXPECT_EQ(core->read8(kDmaQueueWrite), 252);
    queue_dma(*core, 0x2000000, 0x6000000, 4);
    EXPECT_EQ(core->read8(kDmaQueueWrite), 0);  // 85 slots: 84 entries can wait
    queue_dma(*core, 0x2000000, 0x6000000, 0);
    EXPECT_EQ(core->read8(kDmaQueueWrite), 0);  // nothing for 0 bytes
}

TEST_F(DmaQueue, FillsTakeASlotEvenForZeroBytes) {
    // The zero-byte fill stores its value in slot 0 but queues no copy. The second fill therefore
    // uses value slot 1, 4 bytes on, yet becomes entry 0 of the queue. Bit 31 is set in a fill's
    // source word.
    queue_dma_fill(*core, 0x11223344, 0x6000000, 0);
    queue_dma_fill(*core, 0, 0x6000100, 0x800);
    EXPECT_EQ(core->read32(kFillValueRing), 0x11223344u);
    EXPECT_EQ(core->read32(kFillValueSlot), 2u);
    Entry e = entry(0);
    EXPECT_EQ(e.source, (kFillValueRing + 4) | 0x80000000u);
    EXPECT_EQ(e.destination, 0x6000100u);
    EXPECT_EQ(e.bytes, 0x800u);
}

// Sources are packed, destinations are not. A row of 30 two-byte cells is 60 bytes, and the next
// lands 0x40 on, one 32-cell map row. Two 32-byte tiles make 64 bytes, and the next row lands
// 0x400 on, which is 32 tiles.
TEST_F(DmaQueue, MapRowsAndTileBlocksStride) {
    EXPECT_EQ(queue_map_rows(*core, 0x2001000, 0x6008000, 30, 2, false), 2u);
    queue_map_rows(*core, 0x2002000, 0x6009000, 4, 1, true);
    queue_tile_blocks(*core, 0x2003000, 0x6004000, 2, 2);
    Entry expected[] = {{0x2001000, 0x6008000, 60},
                        {0x2001000 + 60, 0x6008040, 60},
                        {0x2002000, 0x6009000, 8},
                        {0x2003000, 0x6004000, 64},
                        {0x2003040, 0x6004400, 64}};
    for (uint32_t i = 0; i < 5; ++i) {
        Entry e = entry(i);
        EXPECT_EQ(e.source, expected[i].source) << i;
        EXPECT_EQ(e.destination, expected[i].destination) << i;
        EXPECT_EQ(e.bytes, expected[i].bytes) << i;
    }
}

// The DMA 3 count has 16 bits, with 0 standing for 0x10000, so that is the most words one transfer
// can move. A refused call must leave the scratch word alone too.
TEST_F(DmaQueue, FillNowRefusesMoreThan64KWords) {
    core->write32(0x3007C00, 0xCAFEF00D);
    EXPECT_FALSE(dma_fill_now(*core, 0x2000000, 0, 0x10001));
    EXPECT_EQ(core->read32(0x3007C00), 0xCAFEF00Du);
    EXPECT_TRUE(dma_fill_now(*core, 0x2000000, 0, 0x10000));
    EXPECT_EQ(core->read32(0x3007C00), 0xCAFEF00Du);  // the scratch word is put back
}

TEST_F(DmaQueue, DrainStopsAtLine220AndWhenEmpty) {
    queue_dma(*core, 0x2000000, 0x6000000, 4);
    // Byte 6 of the I/O area is the current scanline.
    core->io[6] = 220;
    drain_dma_queue(*core);
    EXPECT_EQ(core->read8(kDmaQueueRead), 0);
    core->io[6] = 161;
    drain_dma_queue(*core);
    EXPECT_EQ(core->read8(kDmaQueueRead), 3);
    drain_dma_queue(*core);  // empty: nothing more
    EXPECT_EQ(core->read8(kDmaQueueRead), 3);
}

TEST_F(DmaQueue, DrainRunsUpToLine219AndEmptiesAFullQueue) {
    // 84 waiting copies, each of one word to its own destination.
    for (uint32_t i = 0; i < 84; ++i) {
        core->write32(0x02001000 + 4 * i, 0x1000 + i);
        queue_dma(*core, 0x02001000 + 4 * i, 0x02002000 + 4 * i, 4);
    }
    // A marker one word past the last destination: it must survive the drain.
    core->write32(0x02002000 + 4 * 84, 0xEEEE);
    core->io[6] = 219;
    drain_dma_queue(*core);
    EXPECT_EQ(core->read8(kDmaQueueRead), core->read8(kDmaQueueWrite));
    EXPECT_EQ(core->read32(0x02002000), 0x1000u);
    EXPECT_EQ(core->read32(0x02002000 + 4 * 83), 0x1000u + 83);
    EXPECT_EQ(core->read32(0x02002000 + 4 * 84), 0xEEEEu);
}

// In the control word bit 26 selects 32-bit units, bit 24 a fixed source, and the low half is the
// unit count. Eight aligned bytes are two words; six bytes, or an address off by 2, fall back to
// halfwords. With a fixed source the first word is written twice, so the last byte is 0x13, not
// 0x17.
TEST_F(DmaQueue, WordUnitsOnlyWhenSourceDestinationAndCountAreAligned) {
    struct Case {
        uint32_t source, destination, bytes;
        bool fixed;
        uint32_t control;  // DMA3CNT after the transfer (enable cleared)
        uint8_t last;      // the last byte written; the one after stays 0xEE
    };
    // Source bytes are 0x10 + their offset from 0x2001000.
    const Case cases[] = {
        {0x02001000, 0x02002000, 8, false, 0x04000002, 0x17}, {0x02001000, 0x02002000, 6, false, 0x00000003, 0x15},
        {0x02001002, 0x02002000, 8, false, 0x00000004, 0x19}, {0x02001000, 0x02002002, 8, false, 0x00000004, 0x17},
        {0x02001000, 0x02002000, 8, true, 0x05000002, 0x13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.source << " " << c.destination << " " << c.bytes);
        for (uint32_t i = 0; i < 16; ++i) {
            core->write8(0x02001000 + i, uint8_t(0x10 + i));
            core->write8(0x02002000 + i, 0xEE);
        }
        dma_copy_now(*core, c.source, c.destination, c.bytes, c.fixed);
        EXPECT_EQ(core->read32(0x040000DC), c.control);
        EXPECT_EQ(core->read8(c.destination + c.bytes - 1), c.last);
        EXPECT_EQ(core->read8(c.destination + c.bytes), 0xEE);
    }
}

// A command whose third word is 0 is not queued. The index wraps at 128 after each word, so a
// command can straddle the end of the ring: from 126 its words land in 126, 127 and 0.
TEST_F(DmaQueue, DeferredCommandsFillTheRingWordByWord) {
    queue_deferred_command(*core, 1, 2, 0);
    EXPECT_EQ(core->read8(kDeferredWrite), 0);
    core->write8(kDeferredWrite, 126);
    queue_deferred_command(*core, 0x11, 0x22, 0x33);
    EXPECT_EQ(core->read32(kDeferredRing + 4 * 126), 0x11u);
    EXPECT_EQ(core->read32(kDeferredRing + 4 * 127), 0x22u);
    EXPECT_EQ(core->read32(kDeferredRing), 0x33u);
    EXPECT_EQ(core->read8(kDeferredWrite), 1);
}

TEST(CompressedRows, RowsLandAStrideApartAndFailuresLeaveTheHeapAsItWas) {
    test::RomBuilder rom;
    rom.put_bytes(0x08200000, test::lz77_compress({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    rom.put_bytes(0x08200100, {0x20, 12, 0, 0});  // not the LZ77 type
    auto core = test::make_hardware_core(rom.bytes());
    ASSERT_TRUE(init_heap(*core));
    // Learns the address a first allocation gets. Getting it again later shows that the loader
    // freed its temporary block.
    const uint32_t probe = heap_alloc(*core, 16, false);
    heap_free(*core, probe);

    ASSERT_TRUE(load_compressed_rows(*core, 0x08200000, 0x6000100, 4, 3, 32));
    for (uint32_t row = 0; row < 3; ++row)
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(core->read8(0x6000100 + 32 * row + i), 4 * row + i + 1);
    EXPECT_EQ(core->read8(0x6000104), 0);
    EXPECT_EQ(heap_alloc(*core, 16, false), probe);  // the block went back
    heap_free(*core, probe);

    EXPECT_FALSE(load_compressed_rows(*core, 0x08200100, 0x6000400, 4, 3, 32));
    EXPECT_EQ(core->read8(0x6000400), 0);
    // A stream longer than the rows: the rows asked for, and no byte past the block.
    heap_free(*core, heap_alloc(*core, 4, true));
    std::vector<uint8_t> past(32);
    for (uint32_t i = 0; i < past.size(); ++i) past[i] = core->read8(probe + 4 + i);
    ASSERT_TRUE(load_compressed_rows(*core, 0x08200000, 0x6000400, 4, 1, 32));
    EXPECT_EQ(core->read32(0x6000400), 0x04030201u);
    EXPECT_EQ(core->read8(0x6000404), 0);
    for (uint32_t i = 0; i < past.size(); ++i) EXPECT_EQ(core->read8(probe + 4 + i), past[i]) << i;
    EXPECT_FALSE(load_compressed_rows(*core, 0x08200000, 0x6000400, 0xFFFF, 0xFFFF, 32));  // no room
    EXPECT_EQ(heap_alloc(*core, 16, false), probe);
    EXPECT_FALSE(core->bad_access);
}

}  // namespace
}  // namespace pn
