#pragma once
// A plain model of the sound unit for differential tests: the tone and noise
// channels, the FIFOs and the output stage, advanced one cycle at a time with
// every waveform step and sequencer tick taken where it falls. Slow on
// purpose; nothing here shares code with the machine's own sound unit.
#include <cstdint>
#include <vector>

namespace pn::test {

struct RefChannel {
    uint32_t countdown = 0;
    uint16_t frequency = 0;
    uint16_t length_counter = 0;
    uint8_t step = 0;
    uint8_t volume = 0;
    uint8_t envelope_countdown = 0;
    uint8_t current_sample = 0;
    uint8_t enabled = 0;
    uint8_t running = 0;
    uint8_t fresh = 0;
    uint8_t length_enable = 0;
    uint8_t envelope_active = 0;
};

class RefPsg {
public:
    RefChannel channel[4];
    uint8_t reg[0x22] = {};  // 0x60-0x81 as stored
    uint8_t wave[2][16] = {};
    uint32_t sequencer_countdown = 0x8000;
    uint64_t cycles = 0;
    uint16_t sweep_shadow = 0;
    uint16_t noise_shift = 0;
    uint8_t sequencer_step = 0;
    uint8_t sweep_countdown = 0;
    uint8_t power = 0;
    uint8_t sweep_active = 0;
    uint8_t sweep_negated = 0;

    void set_power(bool on);
    void tick();  // one cycle
    void write(uint32_t offset, uint8_t v);
    uint8_t read(uint32_t offset) const;
    uint8_t status() const;
    void mix(int32_t& left, int32_t& right) const;
    bool counting(int c) const;
    uint32_t noise_period() const;

private:
    uint8_t r(uint32_t offset) const { return reg[offset - 0x60]; }
    void sequencer_tick();
    void waveform_step(int c);
    void trigger(int c);
    void control(int c, uint8_t v);
    // One sweep computation from the shadow; false when it overflows.
    bool sweep_fits(uint16_t& result);
    int wave_write_bank() const;
};

struct RefFifo {
    uint32_t ring[8] = {};
    uint32_t current_word = 0;
    uint32_t read_index = 0;
    uint32_t write_index = 0;
    uint32_t bytes_left = 0;
    int8_t current_sample = 0;
};

struct RefPair {
    int16_t left;
    int16_t right;
};

class RefSound {
public:
    RefFifo fifo[2];
    RefPsg psg;
    uint16_t soundcnt_h = 0;
    uint16_t soundbias = 0x0200;
    uint8_t master_enable = 0;
    uint32_t level_countdown = 512;
    uint32_t window_countdown = 512;
    int16_t left_level = 0;
    int16_t right_level = 0;
    int32_t left_sum = 0;
    int32_t right_sum = 0;
    uint64_t cycles = 0;
    uint64_t pairs = 0;
    std::vector<RefPair> out;  // every pair delivered
    uint32_t dma_requests[2] = {};

    void tick();  // one cycle
    void pop(int timer);
    // Offsets from 0x04000000; width 1, 2 or 4 as the bus hands it on.
    void write(uint32_t offset, uint32_t value, int width);
    uint8_t read(uint32_t offset) const;

private:
    void write_half(uint32_t offset, uint16_t value, int width);
    void level_update();
    void pop_one(int f);
};

}  // namespace pn::test
