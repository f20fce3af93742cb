/*
 * Hands out blocks from one fixed region by first fit and takes them back. An allocation cuts its
 * 12-byte header and data from the front of a free region and joins the end of the used list. A
 * free finds the header by data address, gives the span to a neighbouring free region or a new
 * pool descriptor, then unlinks the header. Both lists end at the same sentinel, whose next word
 * also starts the used list. init_heap must run first, and allocating, freeing and coalescing give
 * up once the core has recorded a bad access.
 */
#include "services/heap.h"

#include "machine/machine_core.h"

namespace pn {

namespace {

// Field offsets of a block header or descriptor.
constexpr uint32_t kSize = 0;
constexpr uint32_t kAddress = 4;
constexpr uint32_t kNext = 8;

uint32_t next_of(MachineCore& core, uint32_t block) { return core.read32(block + kNext); }

// A pass that cannot finish is corruption: stop the machine with A's address.
void mark_heap_corrupt(MachineCore& core, uint32_t address) {
    if (!core.bad_access) {
        core.bad_access = 1;
        core.first_bad_address = address;
    }
}

// A listed descriptor can't look vacant: its next word holds at least the sentinel, and a region
// used up to size 0 still has its address.
bool is_vacant(MachineCore& core, uint32_t descriptor) {
    return core.read32(descriptor + kSize) == 0 && core.read32(descriptor + kAddress) == 0 &&
           core.read32(descriptor + kNext) == 0;
}

uint32_t find_vacant_descriptor(MachineCore& core) {
    for (uint32_t k = 0; k < kHeapPoolCount; ++k) {
        const uint32_t at = kHeapPool + 12 * k;
        if (is_vacant(core, at)) return at;
        if (core.bad_access) return 0;
    }
    return 0;
}

// First free descriptor of at least `need` bytes, or 0 (also on a corrupted list).
uint32_t find_fit(MachineCore& core, uint32_t need, bool& reached_end) {
    reached_end = false;
    uint32_t d = core.read32(kHeapFreeHead);
    if (d == 0) return 0;
    for (uint32_t steps = 0; steps < kHeapWalkLimit && !core.bad_access; ++steps) {
        if (d == kHeapSentinel) {
            // Reaching the end means the list is intact but has no region large enough, the one
            // case in which heap_alloc tries coalescing.
            reached_end = true;
            return 0;
        }
        // `need` includes the 12 header bytes, so a region of size 0 can't match even a request
        // for 0 bytes.
        if (core.read32(d + kSize) >= need) return core.bad_access ? 0 : d;
        d = next_of(core, d);
    }
    return 0;
}

// The used block whose next is the sentinel (the sentinel itself when none is live), or 0.
uint32_t last_used_block(MachineCore& core) {
    uint32_t b = kHeapSentinel;
    for (uint32_t steps = 0; steps < kHeapWalkLimit && !core.bad_access; ++steps) {
        const uint32_t next = next_of(core, b);
        if (next == kHeapSentinel) return core.bad_access ? 0 : b;
        b = next;
    }
    return 0;
}

// The free descriptor whose next is the sentinel, or 0.
uint32_t last_free_descriptor(MachineCore& core) {
    uint32_t d = core.read32(kHeapFreeHead);
    if (d == 0 || d == kHeapSentinel) return 0;
    for (uint32_t steps = 0; steps < kHeapWalkLimit && !core.bad_access; ++steps) {
        const uint32_t next = next_of(core, d);
        if (next == kHeapSentinel) return core.bad_access ? 0 : d;
        d = next;
    }
    return 0;
}

}  // namespace

void write_heap_descriptor(MachineCore& core, uint32_t at, uint32_t size, uint32_t address, uint32_t next) {
    core.write32(at + kSize, size);
    core.write32(at + kAddress, address);
    core.write32(at + kNext, next);
}

bool init_heap(MachineCore& core) {
    core.write32(kHeapUsedHead, kHeapSentinel);
    core.write32(kHeapSentinel + kNext, kHeapSentinel);
    core.write32(kHeapFreeHead, kHeapPool);
    // One descriptor covers the whole region. The other pool entries are not written here, so they
    // count as vacant only where memory already holds zeros.
    write_heap_descriptor(core, kHeapPool, kHeapSize, kHeapStart, kHeapSentinel);
    return !core.bad_access;
}

uint32_t heap_alloc(MachineCore& core, uint32_t size, bool zero) {
    if (core.bad_access || size > kHeapMaxRequest) return 0;
    // Rounding keeps headers word aligned: a request for 10 bytes becomes 12, and 24 are taken
    // with the header. The size limit above keeps both sums from wrapping.
    const uint32_t rounded = (size + 3) & ~3u;
    const uint32_t need = rounded + 12;
    bool reached_end = false;
    uint32_t d = find_fit(core, need, reached_end);
    if (d == 0 && reached_end) {
        coalesce_free_blocks(core);
        d = find_fit(core, need, reached_end);
    }
    if (d == 0) return 0;
    // Found before anything is cut, so a broken used list fails with the chosen region untouched.
    const uint32_t last = last_used_block(core);
    if (last == 0) return 0;

    const uint32_t start = core.read32(d + kAddress);
    core.write32(last + kNext, start);
    write_heap_descriptor(core, start, rounded, start + 12, kHeapSentinel);
    // The region shrinks from the front. On an exact fit its descriptor stays listed with size 0,
    // and freeing the block just before its address can grow it again.
    core.write32(d + kSize, core.read32(d + kSize) - need);
    core.write32(d + kAddress, start + need);
    if (zero) {
        for (uint32_t i = 0; i < rounded && !core.bad_access; ++i) core.write8(start + 12 + i, 0);
    }
    return core.bad_access ? 0 : start + 12;
}

uint32_t heap_free(MachineCore& core, uint32_t address) {
    if (core.bad_access || address == 0) return 0;

    // The live block whose data address this is.
    uint32_t previous = kHeapSentinel;
    uint32_t header = 0;
    for (uint32_t steps = 0; steps < kHeapWalkLimit && !core.bad_access; ++steps) {
        const uint32_t next = next_of(core, previous);
        // A link outside the heap counts as a broken list and is refused before it is read as a
        // header.
        if (next == kHeapSentinel || next < kHeapStart || next > kHeapLast) return 0;
        if (core.read32(next + kAddress) == address) {
            header = next;
            break;
        }
        previous = next;
    }
    if (header == 0 || core.bad_access) return 0;
    const uint32_t size = core.read32(header + kSize);
    const uint32_t span = size + 12;

    // Give the region back: grow the first adjacent free region, else add a descriptor at the end.
    uint32_t d = core.read32(kHeapFreeHead);
    if (d == 0 || d == kHeapSentinel) return 0;
    bool returned = false;
    for (uint32_t steps = 0; steps < kHeapWalkLimit && !core.bad_access; ++steps) {
        const uint32_t d_size = core.read32(d + kSize);
        const uint32_t d_start = core.read32(d + kAddress);
        const uint32_t d_next = next_of(core, d);
        // One neighbour is merged at most. A block between two free regions leaves the second one
        // separate until a coalescing pass.
        if (d_start + d_size == header) {
            core.write32(d + kSize, d_size + span);
            returned = true;
            break;
        }
        // The free region follows the block: with the header at 0x02022800 and size 12 the span is
        // 24, so a region at 0x02022818 moves back to 0x02022800.
        if (d_start == header + span) {
            core.write32(d + kSize, d_size + span);
            core.write32(d + kAddress, header);
            returned = true;
            break;
        }
        if (d_next == kHeapSentinel) {
            const uint32_t fresh = take_heap_descriptor(core);
            if (fresh == 0) return 0;
            // Taking a descriptor may coalesce and unlink this one, so link after the list's end as it is now.
            const uint32_t tail = last_free_descriptor(core);
            if (tail == 0) return 0;
            write_heap_descriptor(core, fresh, span, header, kHeapSentinel);
            core.write32(tail + kNext, fresh);
            returned = true;
            break;
        }
        d = d_next;
    }
    if (!returned || core.bad_access) return 0;

    // Unlinked last, so that running out of descriptors leaves the block live. Returning the
    // region wrote only to descriptors, so the header can still be read.
    core.write32(previous + kNext, next_of(core, header));
    core.write32(header + kNext, kHeapSentinel);
    return core.bad_access ? 0 : size;
}

void coalesce_free_blocks(MachineCore& core) {
    if (core.bad_access) return;
    uint32_t steps = 0;
    uint32_t a = core.read32(kHeapFreeHead);
    // One counter serves both loops, which bounds the whole pass and not just a single scan.
    auto count_step = [&]() {
        if (++steps < kHeapWalkLimit) return true;
        mark_heap_corrupt(core, a);
        return false;
    };
    while (a != kHeapSentinel && !core.bad_access) {
        uint32_t previous = a;
        uint32_t d = next_of(core, a);
        while (d != kHeapSentinel && !core.bad_access) {
            if (!count_step()) return;
            const uint32_t a_size = core.read32(a + kSize);
            const uint32_t a_start = core.read32(a + kAddress);
            const uint32_t d_size = core.read32(d + kSize);
            const uint32_t d_start = core.read32(d + kAddress);
            if (a_start + a_size == d_start || d_start + d_size == a_start) {
                core.write32(a + kSize, a_size + d_size);
                core.write32(a + kAddress, a_start < d_start ? a_start : d_start);
                // Unlink d before clearing it, because its next word is still needed here. The
                // zeroed entry is then vacant for take_heap_descriptor.
                core.write32(previous + kNext, next_of(core, d));
                write_heap_descriptor(core, d, 0, 0, 0);
                previous = a;  // scan again from the start with the grown region
                d = next_of(core, a);
                continue;
            }
            previous = d;
            d = next_of(core, d);
        }
        if (!count_step()) return;
        a = next_of(core, a);
    }
}

uint32_t take_heap_descriptor(MachineCore& core) {
    if (core.bad_access) return 0;
    // Nothing is reserved: the entry stays vacant until the caller writes it, so it must be filled
    // before the next request.
    if (uint32_t d = find_vacant_descriptor(core)) return d;
    coalesce_free_blocks(core);
    return core.bad_access ? 0 : find_vacant_descriptor(core);
}

}  // namespace pn
