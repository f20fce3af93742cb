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

// The two tone channels, the wave channel and the noise channel.
struct PsgState {
    uint32_t reserved;
};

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
    uint64_t pairs;
    SampleSink sink;
    void* user;
};

void init_sound_unit(SoundUnit& unit, MachineCore& core, SampleSink sink, void* user);
void advance_sound(SoundUnit& unit, uint32_t cycles);
uint32_t cycles_to_sound_event(const SoundUnit& unit);
void pop_fifo_sample(SoundUnit& unit, int timer);

constexpr bool is_sound_register(uint32_t offset) {
    return (offset >= 0x60 && offset <= 0x85) || offset == 0x88 || offset == 0x89 ||
           (offset >= 0x90 && offset <= 0xA7);
}
uint8_t read_sound_register(const SoundUnit& unit, uint32_t offset);
void write_sound_register(SoundUnit& unit, uint32_t offset, uint32_t value, int width);

}  // namespace pn
