#pragma once
// A plain model of the four hardware timers for differential tests: the
// prescalers tick one cycle at a time and each overflow, count-up and FIFO
// pop is taken as it happens. Shares nothing with the machine's timer unit.
#include <cstdint>

namespace pn::test {

class RefSound;

struct RefTimer {
    uint16_t reload = 0;
    uint16_t counter = 0;
    uint16_t control = 0;
};

class RefTimers {
public:
    explicit RefTimers(RefSound* sound) : sound_(sound) {}

    uint64_t cycles = 0;
    RefTimer timer[4];
    uint16_t requests = 0;  // interrupt request bits raised by overflows

    void tick();  // one cycle
    // Offsets 0x100-0x10F; width 1 or 2.
    void write(uint32_t offset, uint16_t value, int width);
    uint8_t read(uint32_t offset) const;

private:
    void overflow(int n);
    RefSound* sound_;
};

}  // namespace pn::test
