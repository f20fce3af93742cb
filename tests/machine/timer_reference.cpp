/*
 * Models the timers one cycle at a time: tick() counts the clocked timers and passes each wrap to
 * overflow(), which reloads, raises the request, pops the sound FIFO and carries into a count-up
 * timer above. write() and read() reach the same counters and controls by register offset.
 * Starting a timer copies its reload value, so the reload has to be written first.
 */
#include "timer_reference.h"

#include "psg_reference.h"

namespace pn::test {
namespace {

constexpr uint32_t kPeriod[4] = {1, 64, 256, 1024};

bool enabled(const RefTimer& t) { return t.control & 0x80; }
bool counts_up(const RefTimer& t) { return t.control & 4; }

}  // namespace

void RefTimers::tick() {
    ++cycles;
    bool wrapped[4] = {};
    for (int n = 0; n < 4; ++n) {
        RefTimer& t = timer[n];
        if (!enabled(t) || (n > 0 && counts_up(t))) continue;
        // Prescalers follow the shared cycle count: at period 64, a timer started at cycle 10
        // first ticks at cycle 64.
        if (cycles % kPeriod[t.control & 3] == 0 && ++t.counter == 0) wrapped[n] = true;
    }
    for (int n = 0; n < 4; ++n)
        if (wrapped[n]) overflow(n);
}

void RefTimers::overflow(int n) {
    RefTimer& t = timer[n];
    t.counter = t.reload;
    if (t.control & 0x40) requests |= uint16_t(8 << n);
    if (n < 2 && sound_) sound_->pop(n);
    if (n == 3) return;
    RefTimer& next = timer[n + 1];
    // The carry recurses, so a chain of full counters wraps within one cycle.
    if (enabled(next) && counts_up(next) && ++next.counter == 0) overflow(n + 1);
}

void RefTimers::write(uint32_t offset, uint16_t value, int width) {
    const int n = int(offset - 0x100) / 4;
    RefTimer& t = timer[n];
    const bool control = offset & 2;
    uint16_t& field = control ? t.control : t.reload;
    uint16_t v = value;
    if (width == 1) {
        v = offset & 1 ? uint16_t((field & 0x00FF) | (value & 0xFF) << 8) : uint16_t((field & 0xFF00) | (value & 0xFF));
    }
    if (!control) {
        t.reload = v;
        return;
    }
    const bool was_enabled = enabled(t);
    // Timer 0 has no timer below it, so its count-up bit is dropped.
    t.control = v & (n == 0 ? 0xC3 : 0xC7);
    if (!was_enabled && enabled(t)) t.counter = t.reload;
}

uint8_t RefTimers::read(uint32_t offset) const {
    const RefTimer& t = timer[(offset - 0x100) / 4];
    switch (offset & 3) {
    case 0: return uint8_t(t.counter);
    case 1: return uint8_t(t.counter >> 8);
    case 2: return uint8_t(t.control);
    default: return uint8_t(t.control >> 8);
    }
}

}  // namespace pn::test
