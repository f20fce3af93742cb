/*
 * Moves guest time forward by cutting the requested cycles into steps that end no later than the
 * next horizontal blank, line end, timer overflow or sound event, so those fall on the end of a
 * step. Each step runs the sound unit, then the timers, then a line event if one was reached, and
 * last reports pending interrupts to the handler. Registers and interrupt requests are shared
 * through the core's I/O area, and init_video_timing has to run first.
 */
#include "machine/video_timing.h"

#include <algorithm>

#include "machine/dma.h"
#include "machine/machine_core.h"
#include "machine/renderer.h"

namespace pn {

namespace {

constexpr uint32_t kPrescaleShift[4] = {0, 6, 8, 10};
constexpr uint16_t kIfVblank = 1, kIfHblank = 2, kIfVcount = 4;

void raise(MachineCore& core, uint16_t bits) { core.set_io16(kRegIf, uint16_t(core.io16(kRegIf) | bits)); }

// Timers that count by the clock (timer 0 always; 1-3 unless chained).
bool counts_by_clock(const TimerUnit& unit, int n) {
    uint16_t c = unit.timer[n].control;
    return (c & 0x80) && (n == 0 || !(c & 4));
}

bool chained_above(const TimerUnit& unit, int n) {
    return n < 3 && (unit.timer[n + 1].control & 0x80) && (unit.timer[n + 1].control & 4);
}

// Counter reload, interrupt request and FIFO pacing of an overflow; then the
// count-up of the timer above.
void overflow(TimerUnit& unit, int n) {
    MachineCore& core = *unit.core;
    TimerChannel& t = unit.timer[n];
    t.counter = t.reload;
    if (t.control & 0x40) raise(core, uint16_t(8u << n));
    if (n < 2 && core.sound_unit) pop_fifo_sample(*core.sound_unit, n);
    if (chained_above(unit, n)) {
        TimerChannel& up = unit.timer[n + 1];
        // A chained counter that wraps from 0xFFFF to 0 overflows in turn. The recursion climbs
        // one timer at a time and ends at timer 3, which has none above it.
        if (++up.counter == 0) cascade_timer_overflow(unit, n + 1);
    }
}

}  // namespace

void init_timers(TimerUnit& unit, MachineCore& core) {
    unit = TimerUnit{};
    unit.core = &core;
    core.timer_unit = &unit;
    std::memset(core.io + 0x100, 0, 0x10);
}

uint32_t cycles_to_timer_overflow(const TimerUnit& unit) {
    uint64_t best = 0xFFFFFFFFu;
    for (int n = 0; n < 4; ++n) {
        if (!counts_by_clock(unit, n)) continue;
        uint32_t shift = kPrescaleShift[unit.timer[n].control & 3];
        // Ticks still needed, less the part of the current tick already gone by. With shift 6,
        // counter 0xFFFE and cycles at 100, this gives 2 * 64 - 36 = 92, which ends on cycle 192,
        // the second multiple of 64 after 100.
        uint64_t d = (uint64_t(0x10000u - unit.timer[n].counter) << shift) - (unit.cycles & ((1u << shift) - 1));
        if (d < best) best = d;
    }
    return best == 0 ? 1 : uint32_t(best);
}

void advance_timers(TimerUnit& unit, uint32_t cycles) {
    while (cycles > 0 && !unit.core->bad_access) {
        uint32_t step = std::min(cycles, cycles_to_timer_overflow(unit));
        uint64_t old = unit.cycles;
        unit.cycles += step;
        bool overflowed[4] = {};
        for (int n = 0; n < 4; ++n) {
            if (!counts_by_clock(unit, n)) continue;
            uint32_t shift = kPrescaleShift[unit.timer[n].control & 3];
            // Counts the prescaler boundaries crossed in this step. A step ends at the first
            // overflow at the latest, so the sum is at most 0x10000, which is stored as 0 until
            // overflow() puts in the reload value.
            uint32_t sum = unit.timer[n].counter + uint32_t((unit.cycles >> shift) - (old >> shift));
            overflowed[n] = sum >= 0x10000;
            unit.timer[n].counter = uint16_t(sum);
        }
        for (int n = 0; n < 4; ++n)
            if (overflowed[n]) overflow(unit, n);
        cycles -= step;
    }
}

void cascade_timer_overflow(TimerUnit& unit, int n) { overflow(unit, n); }

uint8_t read_timer_register(const TimerUnit& unit, uint32_t offset) {
    const TimerChannel& t = unit.timer[(offset - 0x100) / 4];
    uint16_t field = (offset & 2) ? t.control : t.counter;
    return uint8_t((offset & 1) ? field >> 8 : field);
}

void write_timer_register(TimerUnit& unit, uint32_t offset, uint32_t value, int width) {
    int n = int((offset - 0x100) / 4);
    TimerChannel& t = unit.timer[n];
    // Writes to the counter's address land in the reload value, while reads return the live count.
    // A running timer takes the new value at its next overflow.
    uint16_t& field = (offset & 2) ? t.control : t.reload;
    uint16_t old = field;
    uint16_t v;
    if (width == 1) {
        v = (offset & 1) ? uint16_t((old & 0x00FF) | (value & 0xFF) << 8) : uint16_t((old & 0xFF00) | (value & 0xFF));
    } else {
        v = uint16_t(value);
    }
    if (&field == &t.reload) {
        t.reload = v;
        return;
    }
    t.control = uint16_t(v & (n == 0 ? 0xC3 : 0xC7));
    // Only a change from off to on loads the counter, so rewriting the control of a running timer
    // keeps its count. The prescaler phase is shared and not restarted, so the first tick may come
    // early.
    if (!(old & 0x80) && (t.control & 0x80)) t.counter = t.reload;
}

void init_video_timing(VideoTimingUnit& unit, MachineCore& core, uint32_t* framebuffer, InterruptHandler handler,
                       void* user) {
    unit = VideoTimingUnit{};
    unit.handler = handler;
    unit.user = user;
    unit.framebuffer = framebuffer;
    init_timers(unit.timers, core);
    core.set_io16(kRegVcount, 0);
    uint16_t s = uint16_t(core.io16(kRegDispstat) & ~7u);
    if ((s >> 8) == 0) s |= 4;
    core.set_io16(kRegDispstat, s);
}

void advance_video(VideoTimingUnit& unit, MachineCore& core, uint32_t cycles) {
    while (cycles > 0 && !core.bad_access) {
        uint32_t event = unit.cycle_in_line < kHblankStartCycle ? kHblankStartCycle : kCyclesPerLine;
        uint32_t step = std::min(cycles, event - unit.cycle_in_line);
        step = std::min(step, cycles_to_timer_overflow(unit.timers));
        if (core.sound_unit) step = std::min(step, cycles_to_sound_event(*core.sound_unit));
        unit.cycle_in_line += step;
        unit.total_cycles += step;
        cycles -= step;
        // Sound goes before the timers, so that this step's cycles are accounted for before an
        // overflow at its end pops the next FIFO sample.
        if (core.sound_unit) advance_sound(*core.sound_unit, step);
        advance_timers(unit.timers, step);

        if (unit.cycle_in_line == event) {
            uint16_t s = core.io16(kRegDispstat);
            uint16_t requests = 0;
            if (event == kHblankStartCycle) {
                core.set_io16(kRegDispstat, uint16_t(s | 2));
                if (unit.line < kVisibleLines) {
                    if (unit.framebuffer) render_scanline(core, unit.line, unit.framebuffer + 240 * unit.line);
                    start_timed_dmas(core, kDmaTimingHblank);
                }
                if (s & 0x10) requests = kIfHblank;
            } else {
                unit.cycle_in_line = 0;
                if (++unit.line == kLinesPerFrame) {
                    unit.line = 0;
                    ++unit.frame_count;
                }
                core.set_io16(kRegVcount, uint16_t(unit.line));
                s &= uint16_t(~6u);
                if (unit.line == uint32_t(s >> 8)) {
                    s |= 4;
                    if (s & 0x20) requests = kIfVcount;
                }
                if (unit.line == kVisibleLines) {
                    s |= 1;
                    start_timed_dmas(core, kDmaTimingVblank);
                    if (s & 8) requests |= kIfVblank;
                }
                if (unit.line == kLinesPerFrame - 1) s &= uint16_t(~1u);
                core.set_io16(kRegDispstat, s);
            }
            raise(core, requests);
        }
        // Checked after each step and not just at line events, since timer overflows request
        // interrupts too. The handler is called again after the next step while an enabled request
        // stays set.
        if ((core.io[kRegIme] & 1) && (core.io16(kRegIe) & core.io16(kRegIf)) && unit.handler)
            unit.handler(unit.user, uint16_t(core.io16(kRegIe) & core.io16(kRegIf)));
    }
    if (core.sound_unit) settle_sound(*core.sound_unit);
}

}  // namespace pn
