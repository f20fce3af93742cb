/*
 * Runs the four DMA channels as whole transfers at the moment they are triggered. A control write
 * reaches latch_dma, which captures the addresses and runs immediate transfers at once; the video
 * and sound units trigger the others through start_timed_dmas and request_fifo_dma. All three
 * entry points share dma_running, so a transfer whose writes touch DMA registers or trigger
 * further requests cannot start a nested one. Running addresses live in the core, apart from the
 * registers, and carry over between repeats.
 */
#include "machine/dma.h"

#include "machine/machine_core.h"

namespace pn {

namespace {

constexpr uint32_t kCntEnable = 1u << 31;
constexpr uint32_t kCntInterrupt = 1u << 30;
constexpr uint32_t kCntRepeat = 1u << 25;
constexpr uint32_t kCntWords = 1u << 26;

uint32_t io32(const MachineCore& core, uint32_t offset) {
    return uint32_t(core.io16(offset)) | uint32_t(core.io16(offset + 2)) << 16;
}

void set_io32(MachineCore& core, uint32_t offset, uint32_t v) {
    core.set_io16(offset, uint16_t(v));
    core.set_io16(offset + 2, uint16_t(v >> 16));
}

constexpr uint32_t start_timing(uint32_t cnt) { return (cnt >> 28) & 3; }

// Address step for a control value: 0 increment, 1 decrement, 2 fixed
// (3 is handled by the caller: increment for the destination).
constexpr uint32_t address_step(uint32_t control, uint32_t unit) {
    switch (control) {
    // Unsigned wraparound makes adding this value the same as subtracting the unit.
    case 1: return uint32_t(0) - unit;
    case 2: return 0;
    default: return unit;
    }
}

void note_bad_access(MachineCore& core, uint32_t address) {
    // Only the first failure records its address; later ones leave it in place.
    if (!core.bad_access) {
        core.bad_access = 1;
        core.first_bad_address = address;
    }
}

}  // namespace

void latch_dma(MachineCore& core, int n) {
    if (n < 0 || n > 3) return;
    uint32_t cnt = io32(core, dma_cnt_offset(n));
    // Clearing the enable bit drops the latch, so the next enabling write loads the addresses from
    // the registers again.
    if (!(cnt & kCntEnable)) {
        core.dma_latched[n] = 0;
        return;
    }
    if (core.dma_latched[n]) return;  // a repeated enabling write keeps the running addresses
    core.dma_latched[n] = 1;
    core.dma_source[n] = io32(core, dma_sad_offset(n));
    core.dma_destination[n] = io32(core, dma_dad_offset(n));
    // While another transfer is running, the channel is latched here but not started.
    if (!core.dma_running && start_timing(cnt) == kDmaTimingImmediate) {
        core.dma_running = 1;
        run_dma(core, n, kDmaTimingImmediate, false);
        core.dma_running = 0;
    }
}

void run_dma(MachineCore& core, int n, uint32_t timing, bool fifo) {
    if (n < 0 || n > 3) return;
    const uint32_t cnt = io32(core, dma_cnt_offset(n));
    if (!core.dma_latched[n]) {
        core.dma_source[n] = io32(core, dma_sad_offset(n));
        core.dma_destination[n] = io32(core, dma_dad_offset(n));
        core.dma_latched[n] = 1;
    }
    uint32_t unit = (cnt & kCntWords) ? 4 : 2;
    // Channel 3 has a 16-bit count and the others 14 bits, where 0 stands for the maximum, 0x10000
    // or 0x4000 units.
    uint32_t count = cnt & (n == 3 ? 0xFFFFu : 0x3FFFu);
    uint32_t dest_control = (cnt >> 21) & 3;
    const uint32_t source_control = (cnt >> 23) & 3;
    if (fifo) {
        unit = 4;
        count = 4;
        dest_control = 2;
    }
    // Source control 3 is a prohibited setting, so it is reported as a bad access at the channel's
    // source register before any data moves.
    if (source_control == 3) {
        note_bad_access(core, 0x04000000 + dma_sad_offset(n));
        return;
    }
    if (count == 0) count = n == 3 ? 0x10000 : 0x4000;

    // Both addresses are rounded down to the unit: 0x02000003 becomes 0x02000000 for words and
    // 0x02000002 for halfwords.
    uint32_t source = core.dma_source[n] & ~(unit - 1);
    uint32_t destination = core.dma_destination[n] & ~(unit - 1);
    const uint32_t source_step = address_step(source_control, unit);
    const uint32_t dest_step = address_step(dest_control, unit);
    if (unit == 4) {
        for (uint32_t i = 0; i < count && !core.bad_access; ++i) {
            core.write32(destination, core.read32(source));
            source += source_step;
            destination += dest_step;
        }
    } else {
        for (uint32_t i = 0; i < count && !core.bad_access; ++i) {
            core.write16(destination, core.read16(source));
            source += source_step;
            destination += dest_step;
        }
    }

    core.dma_source[n] = source;
    // Destination control 3 increments during the transfer and then returns to the register's
    // address for the next repeat; the source simply runs on.
    core.dma_destination[n] = dest_control == 3 ? io32(core, dma_dad_offset(n)) : destination;
    // The DMA interrupt flags are bits 8 to 11 of IF, so channel n is bit n of its high byte.
    if (cnt & kCntInterrupt) core.io[kRegIf + 1] = uint8_t(core.io[kRegIf + 1] | (1u << n));
    uint32_t new_cnt = cnt;
    // Only a repeating channel with a timed start stays enabled and latched; otherwise it is
    // switched off once it has run.
    if (!((cnt & kCntRepeat) && timing != kDmaTimingImmediate)) {
        new_cnt &= ~kCntEnable;
        core.dma_latched[n] = 0;
    }
    set_io32(core, dma_cnt_offset(n), new_cnt);
}

void start_timed_dmas(MachineCore& core, uint32_t timing) {
    // Special timing is turned away here because sound transfers need the FIFO check in
    // request_fifo_dma.
    if (core.dma_running || timing > kDmaTimingHblank) return;
    core.dma_running = 1;
    // Channels run from 0 upwards, which is the hardware's priority order.
    for (int n = 0; n < 4 && !core.bad_access; ++n) {
        uint32_t cnt = io32(core, dma_cnt_offset(n));
        if ((cnt & kCntEnable) && start_timing(cnt) == timing) run_dma(core, n, timing, false);
    }
    core.dma_running = 0;
}

void request_fifo_dma(MachineCore& core, int fifo) {
    if (core.dma_running || fifo < 0 || fifo > 1) return;
    core.dma_running = 1;
    const uint32_t fifo_address = 0x040000A0 + 4u * uint32_t(fifo);
    for (int n = 1; n <= 2 && !core.bad_access; ++n) {
        uint32_t cnt = io32(core, dma_cnt_offset(n));
        if (!(cnt & kCntEnable) || start_timing(cnt) != kDmaTimingSpecial) continue;
        // A latched channel is judged by its running destination, since the register may have been
        // rewritten after the channel was enabled.
        uint32_t destination = core.dma_latched[n] ? core.dma_destination[n] : io32(core, dma_dad_offset(n));
        if ((destination & ~3u) == fifo_address) run_dma(core, n, kDmaTimingSpecial, true);
    }
    core.dma_running = 0;
}

}  // namespace pn
