#pragma once
#include <cstdint>

namespace pn {

struct MachineCore;

using SampleSink = void (*)(void* user, int16_t left, int16_t right);

inline constexpr uint32_t kCyclesPerSamplePair = 512;
inline constexpr uint32_t kMaxPairsPerFrame = 1024;

// One direct-sound FIFO: a ring of eight words shifted out byte by byte.
struct SoundFifo {
    uint32_t ring[8];
    uint32_t current_word;
    uint32_t read_index;
    uint32_t write_index;
    uint32_t bytes_left;
    int8_t current_sample;
};

// One of the four tone and noise channels (0-1 squares, 2 wave, 3 noise).
struct PsgChannel {
    uint32_t countdown;  // cycles to the next waveform step; 0xFFFFFFFF never
    uint16_t frequency;  // 11 bits
    uint16_t length_counter;
    uint8_t step;  // duty step 0-7, or wave position 0-63
    uint8_t volume;
    uint8_t envelope_countdown;
    uint8_t current_sample;  // wave nibble, or the noise output bit
    uint8_t enabled;
    uint8_t running;  // triggered since power-on
    uint8_t fresh;    // a square triggered from stopped that has not stepped yet
    uint8_t length_enable;
    uint8_t envelope_active;
};

inline constexpr uint32_t kPsgRegisterBase = 0x60;
inline constexpr uint32_t kPsgRegisterCount = 0x22;  // 0x60-0x81
inline constexpr uint32_t kPsgSequencerPeriod = 0x8000;

// The two tone channels, the wave channel and the noise channel.
struct PsgState {
    PsgChannel channel[4];
    uint8_t registers[kPsgRegisterCount];  // as last written, offsets 0x60-0x81
    uint8_t wave_ram[2][16];               // bank 0 then bank 1, high nibble first
    uint32_t sequencer_countdown;
    uint64_t cycles;
    uint16_t sweep_shadow;
    uint16_t noise_shift;
    uint8_t sequencer_step;  // the next step to run, 0-7
    uint8_t sweep_countdown;
    uint8_t power;
    uint8_t sweep_active;
    uint8_t sweep_negated;
};

struct PsgMix {
    int32_t left;
    int32_t right;
};

void reset_psg(PsgState& state);
void psg_set_power(PsgState& state, bool on);
void psg_advance(PsgState& state, uint32_t cycles);
uint32_t psg_cycles_to_event(const PsgState& state);
PsgMix psg_mix(const PsgState& state);
// True when every channel outputs 0 whatever its waveform position; only a
// sequencer tick or a register write can change that.
bool psg_quiet(const PsgState& state);
uint8_t psg_status(const PsgState& state);
uint8_t psg_read(const PsgState& state, uint32_t offset);
void psg_write(PsgState& state, uint32_t offset, uint8_t value);

struct SoundUnit {
    MachineCore* core;
    SoundFifo fifo_a;
    SoundFifo fifo_b;
    PsgState psg;
    uint16_t soundcnt_h;
    uint16_t soundbias;
    uint8_t master_enable;
    uint32_t level_countdown;
    uint32_t window_countdown;
    int16_t left_level;
    int16_t right_level;
    int32_t left_sum;
    int32_t right_sum;
    uint64_t cycles;
    uint32_t psg_lag;  // cycles the tone channels are behind; brought up when read
    uint64_t pairs;
    SampleSink sink;
    void* user;
};

void init_sound_unit(SoundUnit& unit, MachineCore& core, SampleSink sink, void* user);
void advance_sound(SoundUnit& unit, uint32_t cycles);
uint32_t cycles_to_sound_event(const SoundUnit& unit);
void pop_fifo_sample(SoundUnit& unit, int timer);
// Brings the tone channels and the status mirror in I/O up to date.
void settle_sound(SoundUnit& unit);

constexpr bool is_sound_register(uint32_t offset) {
    return (offset >= 0x60 && offset <= 0x85) || offset == 0x88 || offset == 0x89 ||
           (offset >= 0x90 && offset <= 0xA7);
}
uint8_t read_sound_register(SoundUnit& unit, uint32_t offset);
void write_sound_register(SoundUnit& unit, uint32_t offset, uint32_t value, int width);

}  // namespace pn
