/*
 * Runs the guest heap allocator on a simulated machine core and checks the result by reading its
 * two descriptor chains straight from guest memory. Free regions are described by 12-byte
 * descriptors in a separate pool, while the descriptor of a live block sits right before its data.
 * Freeing merges a block into a touching free region or takes a pool descriptor, and a separate
 * pass joins free regions that touch. The tests compare addresses worked out by hand, then damaged
 * chains, and last a random run against a host model.
 */
#include "services/heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "support/fuzz.h"
#include "support/guest_builder.h"

namespace pn {
namespace {

// Host copy of three consecutive guest words. For a free region, size counts all its bytes; for a
// live block it is the rounded data size, and address points at the data, 12 bytes past the
// descriptor.
struct Descriptor {
    uint32_t size, address, next;
};

class HeapTest : public ::testing::Test {
protected:
    // Replaces the previous core, so a test can call it again in a loop to start from an untouched
    // heap.
    void SetUp() override {
        core = test::make_core();
        ASSERT_TRUE(init_heap(*core));
    }

    Descriptor at(uint32_t address) {
        return Descriptor{core->read32(address), core->read32(address + 4), core->read32(address + 8)};
    }

    // The free list from its head, at most `limit` descriptors.
    std::vector<uint32_t> free_list(size_t limit = 400) {
        // The free chain starts at a head word and ends at the sentinel. The limit ends the walk
        // on a looped chain; 400 is above the pool's 170 descriptors, so an intact chain comes
        // back whole.
        std::vector<uint32_t> list;
        for (uint32_t d = core->read32(kHeapFreeHead); d != kHeapSentinel && list.size() < limit; d = at(d).next)
            list.push_back(d);
        return list;
    }

    // The used chain is circular: it starts at the sentinel's next field and ends on coming back
    // to the sentinel. Adding 12 turns a descriptor address into the data address that heap_alloc
    // returned.
    std::vector<uint32_t> used_blocks(size_t limit = 400) {
        std::vector<uint32_t> list;
        for (uint32_t b = at(kHeapSentinel).next; b != kHeapSentinel && list.size() < limit; b = at(b).next)
            list.push_back(b + 12);
        return list;
    }

    uint32_t pool(uint32_t k) const { return kHeapPool + 12 * k; }

    std::unique_ptr<MachineCore> core;
};

// A new heap is one free region of 120828 bytes from 0x02022800, which ends at 0x0203FFFC. The
// used chain is empty when the sentinel points to itself.
TEST_F(HeapTest, InitialState) {
    EXPECT_EQ(core->read32(kHeapUsedHead), kHeapSentinel);
    EXPECT_EQ(at(kHeapSentinel).next, kHeapSentinel);
    EXPECT_EQ(core->read32(kHeapFreeHead), kHeapPool);
    Descriptor d = at(kHeapPool);
    EXPECT_EQ(d.size, 120828u);
    EXPECT_EQ(d.address, 0x02022800u);
    EXPECT_EQ(d.next, kHeapSentinel);
}

// Sizes round up to a multiple of 4 and gain a 12-byte header. Size 0 still takes 12 bytes; size 5
// takes 8 + 12 = 20, so the headers lie at 0x02022800, 0x0202280C and 0x02022820, and the free
// region then starts at 0x02022834.
TEST_F(HeapTest, AllocationRoundsAndCarvesFromTheLowEnd) {
    EXPECT_EQ(heap_alloc(*core, 0, false), 0x0202280Cu);
    Descriptor h = at(0x02022800);
    EXPECT_EQ(h.size, 0u);
    EXPECT_EQ(h.address, 0x0202280Cu);
    EXPECT_EQ(h.next, kHeapSentinel);
    EXPECT_EQ(heap_alloc(*core, 5, false), 0x02022818u);
    EXPECT_EQ(at(0x0202280C).size, 8u);
    EXPECT_EQ(heap_alloc(*core, 5, false), 0x0202282Cu);
    EXPECT_EQ(used_blocks(), (std::vector<uint32_t>{0x0202280C, 0x02022818, 0x0202282C}));
    EXPECT_EQ(at(kHeapPool).address, 0x02022834u);
    EXPECT_EQ(at(kHeapPool).size, 120828u - 12 - 20 - 20);
}

// 120816 + 12 equals the region's 120828 bytes. One byte more rounds to 120820, needs 120832 and
// is refused. After the exact fit even a request of 0 fails, because no 12 bytes are left for its
// header.
TEST_F(HeapTest, LargestRequestFillsTheHeapExactly) {
    EXPECT_EQ(heap_alloc(*core, 120817, false), 0u);
    EXPECT_EQ(at(kHeapPool).size, 120828u);  // nothing changed
    EXPECT_EQ(heap_alloc(*core, 120816, false), 0x0202280Cu);
    Descriptor d = at(kHeapPool);
    EXPECT_EQ(d.size, 0u);
    EXPECT_EQ(d.address, 0x0203FFFCu);
    EXPECT_EQ(d.next, kHeapSentinel);  // still listed, so not vacant
    EXPECT_EQ(heap_alloc(*core, 0, false), 0u);
}

// Size 6 rounds to 8, and the clearing covers all 8 bytes. The 0xAA fill beforehand tells cleared
// bytes from untouched ones; it reaches up to 0x0202282B, so it includes the second block's data.
TEST_F(HeapTest, ZeroArgumentClearsTheDataOnly) {
    test::GuestWriter g(*core);
    for (uint32_t i = 0; i < 32; ++i) g.put8(0x02022800 + 12 + i, 0xAA);
    EXPECT_EQ(heap_alloc(*core, 6, true), 0x0202280Cu);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(core->read8(0x0202280C + i), 0) << i;
    EXPECT_EQ(core->read8(0x02022814), 0xAA);  // the next block's header starts here
    EXPECT_EQ(heap_alloc(*core, 4, false), 0x02022820u);
    EXPECT_EQ(core->read8(0x02022820), 0xAA);  // left as it was
}

TEST_F(HeapTest, FreeingMergesAndCoalescingJoins) {
    const uint32_t a = heap_alloc(*core, 5, false);
    const uint32_t b = heap_alloc(*core, 5, false);
    // heap_free returns the rounded data size, 8, while the freed region below measures 20 because
    // it regains the header too.
    EXPECT_EQ(heap_free(*core, a), 8u);
    // The first block touches no free region: a second descriptor holds it.
    ASSERT_EQ(free_list().size(), 2u);
    Descriptor second = at(free_list()[1]);
    EXPECT_EQ(second.size, 20u);
    EXPECT_EQ(second.address, 0x02022800u);
    EXPECT_EQ(used_blocks(), std::vector<uint32_t>{b});

    // The second merges with the remaining region; the pass then joins the two.
    EXPECT_EQ(heap_free(*core, b), 8u);
    ASSERT_EQ(free_list().size(), 2u);
    // Freeing b extended the remaining region downwards to 0x02022814, exactly where the region of
    // a ends. Both stay listed until the pass runs.
    EXPECT_EQ(at(kHeapPool).address, 0x02022814u);
    coalesce_free_blocks(*core);
    ASSERT_EQ(free_list(), std::vector<uint32_t>{kHeapPool});
    EXPECT_EQ(at(kHeapPool).size, 120828u);
    EXPECT_EQ(at(kHeapPool).address, 0x02022800u);
    // The descriptor whose region was absorbed goes back to the pool as three zero words.
    Descriptor returned = at(pool(1));
    EXPECT_EQ(returned.size | returned.address | returned.next, 0u);
    EXPECT_TRUE(used_blocks().empty());
    EXPECT_FALSE(core->bad_access);
}

TEST_F(HeapTest, CoalescingRescansWithTheGrownRegion) {
    // A touches only C; A + C then touches B, which the scan had already passed.
    const uint32_t x = kHeapStart;
    write_heap_descriptor(*core, pool(0), 100, x + 100, pool(1));  // A
    write_heap_descriptor(*core, pool(1), 100, x + 300, pool(2));  // B
    write_heap_descriptor(*core, pool(2), 100, x + 200, kHeapSentinel);  // C
    coalesce_free_blocks(*core);
    ASSERT_EQ(free_list(), std::vector<uint32_t>{pool(0)});
    EXPECT_EQ(at(pool(0)).size, 300u);
    EXPECT_EQ(at(pool(0)).address, x + 100);
    EXPECT_FALSE(core->bad_access);
}

TEST_F(HeapTest, FreeingSomethingThatIsNotALiveBlockChangesNothing) {
    const uint32_t a = heap_alloc(*core, 16, false);
    EXPECT_EQ(heap_free(*core, 0), 0u);
    EXPECT_EQ(heap_free(*core, a + 4), 0u);
    EXPECT_EQ(heap_free(*core, 0x03000000), 0u);
    EXPECT_EQ(heap_free(*core, a), 16u);
    EXPECT_EQ(heap_free(*core, a), 0u);  // a second free
    EXPECT_FALSE(core->bad_access);
}

// Each block takes 112 bytes. Before the last request the free regions measure 0, 224 and 112
// bytes, yet it needs 324 + 12 = 336, so it succeeds only if the allocator coalesces and searches
// again.
TEST_F(HeapTest, AllocationCoalescesOnceWhenFragmented) {
    const uint32_t a = heap_alloc(*core, 100, false);
    const uint32_t b = heap_alloc(*core, 100, false);
    const uint32_t c = heap_alloc(*core, 100, false);
    const uint32_t rest = at(kHeapPool).size - 12;
    ASSERT_NE(heap_alloc(*core, rest, false), 0u);  // the heap is full
    ASSERT_EQ(heap_free(*core, a), 100u);
    ASSERT_EQ(heap_free(*core, c), 100u);
    ASSERT_EQ(heap_free(*core, b), 100u);  // merges with a only
    ASSERT_EQ(free_list().size(), 3u);
    // a + b + c lie side by side in two descriptors; only the pass makes them one.
    EXPECT_EQ(heap_alloc(*core, 3 * 112 - 12, false), a);
    EXPECT_FALSE(core->bad_access);
}

// A 1000-byte block takes 1012 bytes, so 119 fit and 400 bytes remain. That rest is too small, so
// the next allocation has to reuse the hole of block 3.
TEST_F(HeapTest, ExhaustionAndReuse) {
    std::vector<uint32_t> blocks;
    for (uint32_t b; (b = heap_alloc(*core, 1000, false)) != 0;) blocks.push_back(b);
    EXPECT_EQ(blocks.size(), 120828u / 1012);
    EXPECT_FALSE(core->bad_access);
    EXPECT_EQ(heap_free(*core, blocks[3]), 1000u);
    EXPECT_EQ(heap_alloc(*core, 1000, false), blocks[3]);
}

TEST_F(HeapTest, AFullPoolLeavesTheBlockAllocated) {
    // 170 non-adjacent free regions use every descriptor.
    std::vector<uint32_t> blocks;
    // Live odd-numbered blocks keep the freed ones apart: 169 holes and the remaining region make
    // 170 descriptors. Blocks 339 to 341 keep block 338 away from the remaining region, so freeing
    // it would need a 171st.
    for (int i = 0; i < 2 * 170 + 2; ++i) blocks.push_back(heap_alloc(*core, 4, false));
    for (int i = 0; i < 169; ++i) ASSERT_EQ(heap_free(*core, blocks[2 * i]), 4u) << i;
    ASSERT_EQ(free_list().size(), 170u);
    // The last-resort pass over 170 descriptors passes its step limit: a fault, not a hang.
    EXPECT_EQ(heap_free(*core, blocks[2 * 169]), 0u);
    EXPECT_TRUE(core->bad_access);
    EXPECT_EQ(free_list().size(), 170u);
}

TEST_F(HeapTest, ADescriptorTakenAfterCoalescingIsLinkedAtTheListsEnd) {
    // X is the block to free; Y keeps it away from the remaining region.
    const uint32_t x = heap_alloc(*core, 4, false);
    ASSERT_NE(heap_alloc(*core, 4, false), 0u);
    // Fill the pool: descriptors 1-169 hold side-by-side regions far away, so
    // the pass folds 2-169 into 1 and unlinks the list's last descriptor.
    write_heap_descriptor(*core, kHeapPool, 0x100, 0x02022820, pool(1));
    // Region k starts where region k - 1 ends, so 169 regions of 4 bytes fold into one of 676. X
    // ends at 0x02022810, the header of Y, touches no listed region and therefore needs a
    // descriptor of its own.
    for (uint32_t k = 1; k < 170; ++k)
        write_heap_descriptor(*core, pool(k), 4, 0x02030000 + 4 * (k - 1), k == 169 ? kHeapSentinel : pool(k + 1));
    EXPECT_EQ(heap_free(*core, x), 4u);
    EXPECT_FALSE(core->bad_access);
    const std::vector<uint32_t> list = free_list();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], kHeapPool);
    EXPECT_EQ(list[1], pool(1));
    Descriptor merged = at(pool(1));
    EXPECT_EQ(merged.size, 169u * 4);
    // The new descriptor must follow pool(1), the last one still listed after the pass. Hung
    // behind the old last one, pool(169), it would be unreachable and the list would hold two
    // entries.
    Descriptor fresh = at(list[2]);
    EXPECT_EQ(fresh.size, 16u);
    EXPECT_EQ(fresh.address, 0x02022800u);
    EXPECT_EQ(fresh.next, kHeapSentinel);
}

TEST_F(HeapTest, CorruptedChainsEndInFailureNotAHang) {
    struct Case {
        const char* name;
        void (*corrupt)(MachineCore&);
        bool alloc_bad_access;
    };
    // The first two cases also set the first region's size to 0, so the search cannot stop there
    // and has to follow the damaged link. An unmapped link raises bad_access, while a loop or a
    // null head just makes the allocation fail.
    const Case cases[] = {
        {"free list loops", [](MachineCore& c) { test::GuestWriter(c).put32(kHeapPool + 8, kHeapPool).put32(kHeapPool, 0); },
         false},
        {"free list runs off the map",
         [](MachineCore& c) { test::GuestWriter(c).put32(kHeapPool + 8, 0x01000000).put32(kHeapPool, 0); }, true},
        {"free-list head is 0", [](MachineCore& c) { test::GuestWriter(c).put32(kHeapFreeHead, 0); }, false},
        {"used list loops", [](MachineCore& c) { test::GuestWriter(c).put32(0x02022808, 0x02022800); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const uint32_t block = heap_alloc(*core, 4, false);
        c.corrupt(*core);
        EXPECT_EQ(heap_alloc(*core, 8, false), 0u);
        EXPECT_EQ(bool(core->bad_access), c.alloc_bad_access);
        EXPECT_EQ(heap_free(*core, block + 100), 0u);
    }
}

// pool(1) and pool(2) point at each other and their regions do not touch, so nothing merges and
// the step limit is what ends the scan.
TEST_F(HeapTest, CoalescingALoopedListStopsWithABadAccess) {
    heap_alloc(*core, 4, false);
    write_heap_descriptor(*core, pool(1), 4, 0x02030000, pool(2));
    write_heap_descriptor(*core, pool(2), 4, 0x02031000, pool(1));
    test::GuestWriter(*core).put32(kHeapPool + 8, pool(1));
    coalesce_free_blocks(*core);
    EXPECT_TRUE(core->bad_access);
    EXPECT_EQ(core->first_bad_address, kHeapPool);  // the descriptor whose scan never ended
}

// Copies of both RAM areas taken before the flag is set show that the refused calls leave every
// byte as it was, even with clearing requested.
TEST_F(HeapTest, NothingIsWrittenAfterABadAccess) {
    const uint32_t a = heap_alloc(*core, 8, false);
    std::vector<uint8_t> ewram(core->ewram, core->ewram + kEwramSize);
    std::vector<uint8_t> iwram(core->iwram, core->iwram + kIwramSize);
    core->bad_access = 1;
    EXPECT_EQ(heap_alloc(*core, 8, true), 0u);
    EXPECT_EQ(heap_free(*core, a), 0u);
    coalesce_free_blocks(*core);
    EXPECT_EQ(std::memcmp(ewram.data(), core->ewram, kEwramSize), 0);
    EXPECT_EQ(std::memcmp(iwram.data(), core->iwram, kIwramSize), 0);
}

// A seeded run of allocations and frees checked against a host model of the
// live blocks: no overlap, contents kept, every byte accounted for, and an
// allocation refused only when no gap between live blocks could hold it (the
// coalescing pass must merge every run of adjacent free regions).
TEST_F(HeapTest, RandomAllocAndFreeAgreeWithAModelOfTheLiveBlocks) {
    // The word at offset i of a block holds fill ^ i, so a word copied to another offset is
    // noticed as well as an overwritten one.
    struct Live {
        uint32_t rounded, fill;
    };
    for (uint64_t seed : test::fuzz_seeds(24)) {
        SetUp();
        SCOPED_TRACE(test::fuzz_trace(seed));
        std::mt19937 rng{uint32_t(seed)};
        std::map<uint32_t, Live> live;  // by header address
        std::vector<uint32_t> order;    // data addresses in allocation order
        // Measures the space before each live header in address order, then the tail up to the
        // heap's end. Touching blocks give 0; with no live block the result is the whole heap.
        auto largest_gap = [&] {
            uint32_t at_ = kHeapStart, best = 0;
            for (const auto& [h, b] : live) {
                best = std::max(best, h - at_);
                at_ = h + 12 + b.rounded;
            }
            return std::max(best, kHeapStart + kHeapSize - at_);
        };
        for (int op = 0; op < 300; ++op) {
            // An empty model forces an allocation and 40 live blocks force a free. About one size
            // in eight is 8000 to 47999 bytes, which drives the heap into refusals.
            const bool alloc = live.empty() || (live.size() < 40 && rng() % 100 < 55);
            if (alloc) {
                const uint32_t size = rng() % 8 == 0 ? 8000 + rng() % 40000 : rng() % 3000;
                const uint32_t rounded = (size + 3) & ~3u;
                const bool fits = largest_gap() >= rounded + 12;
                const uint32_t got = heap_alloc(*core, size, false);
                ASSERT_EQ(got != 0, fits) << "op " << op << " size " << size;
                if (!got) continue;
                ASSERT_EQ(got % 4, 0u);
                const uint32_t h = got - 12;
                ASSERT_GE(h, kHeapStart);
                ASSERT_LE(got + rounded, kHeapStart + kHeapSize);
                auto next = live.lower_bound(h);
                if (next != live.end()) {
                    ASSERT_LE(got + rounded, next->first) << "op " << op;
                }
                if (next != live.begin()) {
                    auto prev = std::prev(next);
                    ASSERT_LE(prev->first + 12 + prev->second.rounded, h) << "op " << op;
                }
                const uint32_t fill = rng();
                for (uint32_t i = 0; i < rounded; i += 4) core->write32(got + i, fill ^ i);
                live[h] = Live{rounded, fill};
                order.push_back(got);
            } else {
                const size_t k = rng() % order.size();
                const uint32_t data = order[k];
                const Live b = live[data - 12];
                for (uint32_t i = 0; i < b.rounded; i += 4)
                    ASSERT_EQ(core->read32(data + i), b.fill ^ i) << "op " << op << " block " << std::hex << data;
                ASSERT_EQ(heap_free(*core, data), b.rounded) << "op " << op;
                ASSERT_EQ(heap_free(*core, data), 0u);
                live.erase(data - 12);
                order.erase(order.begin() + long(k));
            }
            ASSERT_FALSE(core->bad_access) << "op " << op;
            // New blocks join the used chain at its end and a free takes one out wherever it
            // stands, so the chain must match order exactly.
            ASSERT_EQ(used_blocks(), order) << "op " << op;
            uint32_t free_bytes = 0;
            for (uint32_t d : free_list()) {
                const Descriptor f = at(d);
                free_bytes += f.size;
                auto next = live.lower_bound(f.address);
                if (next != live.end() && f.size) {
                    ASSERT_LE(f.address + f.size, next->first) << "op " << op;
                }
            }
            uint32_t used_bytes = 0;
            for (const auto& [h, b] : live) used_bytes += b.rounded + 12;
            // Headers count as used bytes. A region that was lost or listed twice would break this
            // sum.
            ASSERT_EQ(free_bytes + used_bytes, kHeapSize) << "op " << op;
        }
    }
}

}  // namespace
}  // namespace pn
