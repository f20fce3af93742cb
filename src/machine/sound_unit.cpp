// The sound unit's direct-sound FIFOs and output stage: levels are updated
// at the bias resolution's rate and every 512 cycles the time-weighted
// average of the levels held becomes one stereo pair for the sink.
#include "machine/sound_unit.h"

#include <algorithm>
#include <cstring>

#include "machine/dma.h"
#include "machine/machine_core.h"

namespace pn {

namespace {

constexpr uint32_t kRegSoundcntH = 0x82;
constexpr uint32_t kRegSoundcntX = 0x84;
constexpr uint32_t kRegSoundbias = 0x88;

// The top two bits of soundbias, so 0 to 3.
uint32_t resolution(const SoundUnit& u) { return u.soundbias >> 14; }
// Each resolution step halves the period: 512, 256, 128 or 64 cycles. It stays a power of two,
// which write_control relies on when it masks with period - 1.
uint32_t level_period(const SoundUnit& u) { return kCyclesPerSamplePair >> resolution(u); }

uint8_t status_byte(const SoundUnit& u) { return uint8_t(psg_status(u.psg) | (u.master_enable ? 0x80 : 0)); }

// Copies the unit's own control state into the I/O bytes, so it has to run after the state has
// changed.
void mirror_controls(SoundUnit& u) {
    MachineCore& core = *u.core;
    core.set_io16(kRegSoundcntH, u.soundcnt_h);
    core.io[kRegSoundcntX] = status_byte(u);
    core.set_io16(kRegSoundbias, u.soundbias);
}

// The I/O bytes take what psg_read reports, not the raw value written, and the status byte is
// renewed with them.
void mirror_tone_registers(SoundUnit& u) {
    MachineCore& core = *u.core;
    for (uint32_t o = kPsgRegisterBase; o < kPsgRegisterBase + kPsgRegisterCount; ++o) core.io[o] = psg_read(u.psg, o);
    core.io[kRegSoundcntX] = status_byte(u);
}

// Adds the bias, clips to the 10-bit range, drops the low res + 1 bits and scales the distance
// from the bias to 16 bits. With side 100, bias 512 and res 3: 612 becomes 608, and (608 - 512) *
// 64 gives 6144. The last clamp matters when the bias is far from the middle: bias 0 with 1022
// would give 65408.
int32_t clamp_level(int32_t side, int32_t bias, uint32_t res) {
    int32_t v = std::clamp(bias + side, 0, 1023);
    v &= -1 << (res + 1);
    return std::clamp((v - bias) * 64, -32768, 32767);
}

// Runs the tone channels through the cycles counted in psg_lag. Do this before their state is read
// or changed, or the pending cycles would run under the new settings.
void sync_psg(SoundUnit& u) {
    if (u.psg_lag == 0) return;
    psg_advance(u.psg, u.psg_lag);
    u.psg_lag = 0;
}

void update_levels(SoundUnit& u) {
    // Quiet channels mix the same at any position: they may stay behind
    // until a sequencer tick falls due.
    if (u.psg_lag >= u.psg.sequencer_countdown || !psg_quiet(u.psg)) sync_psg(u);
    int32_t bias = u.soundbias & 0x3FE;
    int32_t left = 0, right = 0;
    if (u.master_enable) {
        PsgMix mix = psg_mix(u.psg);
        // Volume bits 0, 1, 2 and 3 shift the tone mix right by 4, 3, 2 and 1.
        uint32_t shift = 4 - (u.soundcnt_h & 3);
        left = mix.left >> shift;
        right = mix.right >> shift;
        int32_t a = u.fifo_a.current_sample * ((u.soundcnt_h & 4) ? 4 : 2);
        int32_t b = u.fifo_b.current_sample * ((u.soundcnt_h & 8) ? 4 : 2);
        if (u.soundcnt_h & 0x0200) left += a;
        if (u.soundcnt_h & 0x0100) right += a;
        if (u.soundcnt_h & 0x2000) left += b;
        if (u.soundcnt_h & 0x1000) right += b;
    }
    uint32_t res = resolution(u);
    u.left_level = int16_t(clamp_level(left, bias, res));
    u.right_level = int16_t(clamp_level(right, bias, res));
    u.level_countdown = level_period(u);
}

// Plays the next byte of the current word, lowest byte first, and loads a new word when the last
// one is used up. Equal indices mean an empty ring.
void pop_one(SoundUnit& u, SoundFifo& f, int fifo) {
    uint32_t queued = (f.write_index - f.read_index) & 7;
    if (f.bytes_left == 0 && queued > 0) {
        f.current_word = f.ring[f.read_index];
        f.read_index = (f.read_index + 1) & 7;
        f.bytes_left = 4;
    }
    f.current_sample = int8_t(uint8_t(f.current_word));
    if (f.bytes_left > 0) {
        f.current_word >>= 8;
        --f.bytes_left;
    }
    // The count was taken before the load above: with 4 words queued and one just loaded, 3 remain
    // but the request waits for the next pop.
    if (queued <= 3) request_fifo_dma(*u.core, fifo);
}

// Any write, whatever its width, fills one slot and moves the index on. A byte at offset 2
// replaces bits 16-23 and leaves the slot's other bits as they were.
void write_fifo(SoundFifo& f, uint32_t offset, uint32_t value, int width) {
    uint32_t& slot = f.ring[f.write_index];
    if (width == 4) {
        slot = value;
    } else {
        uint32_t pos = (offset & 3) * 8;
        uint32_t mask = width == 1 ? 0xFFu : 0xFFFFu;
        uint64_t m = uint64_t(mask) << pos;  // a halfword at byte 3 keeps only its low byte
        slot = uint32_t((slot & ~m) | ((uint64_t(value & mask) << pos) & m));
    }
    f.write_index = (f.write_index + 1) & 7;
}

void write_control(SoundUnit& u, uint32_t offset, uint32_t value, int width) {
    uint32_t pair = offset & ~1u;
    // A byte write is merged with the current value of its pair, so writing 0x85 leaves the master
    // enable in the low byte unchanged.
    uint16_t current = pair == kRegSoundcntH ? u.soundcnt_h
                       : pair == kRegSoundbias ? u.soundbias
                       : uint16_t(u.master_enable ? 0x80 : 0);
    uint16_t v;
    if (width == 1) {
        v = (offset & 1) ? uint16_t((current & 0x00FF) | (value & 0xFF) << 8)
                         : uint16_t((current & 0xFF00) | (value & 0xFF));
    } else {
        v = uint16_t(value);
    }
    if (pair == kRegSoundcntH) {
        // The FIFO reset bits 0x0800 and 0x8000 are acted on from v but not stored, so a later
        // byte write to 0x82 cannot repeat a reset.
        u.soundcnt_h = v & 0x770F;
        if (v & 0x0800) u.fifo_a.read_index = u.fifo_a.write_index = 0;
        if (v & 0x8000) u.fifo_b.read_index = u.fifo_b.write_index = 0;
    } else if (pair == kRegSoundcntX) {
        bool was_on = u.master_enable;
        u.master_enable = (v & 0x80) ? 1 : 0;
        psg_set_power(u.psg, u.master_enable);
        if (was_on && !u.master_enable) {
            std::memset(u.core->io + kPsgRegisterBase, 0, kPsgRegisterCount);
            u.soundcnt_h &= 0xFF00;
        }
    } else if (pair == kRegSoundbias) {
        uint32_t old_period = level_period(u);
        u.soundbias = v & 0xC3FE;
        uint32_t period = level_period(u);
        // Puts the next update on a multiple of the new period: at cycle 1000 with period 128,
        // 1000 & 127 is 104, so 24 cycles remain until 1024.
        if (period != old_period) u.level_countdown = period - uint32_t(u.cycles & (period - 1));
    } else {
        return;
    }
    mirror_controls(u);
}

}  // namespace

// The core and the unit keep pointers to each other, so both must stay in place while either is
// used. The wholesale assignment comes first because it would wipe the fields set after it.
void init_sound_unit(SoundUnit& unit, MachineCore& core, SampleSink sink, void* user) {
    unit = SoundUnit{};
    unit.core = &core;
    unit.soundbias = 0x0200;
    unit.level_countdown = kCyclesPerSamplePair;
    unit.window_countdown = kCyclesPerSamplePair;
    unit.sink = sink;
    unit.user = user;
    core.sound_unit = &unit;
    reset_psg(unit.psg);
    std::memset(core.io + 0x60, 0, 0x85 - 0x60);
    core.set_io16(kRegSoundbias, 0x0200);
}

// The tone and noise channels are no events of their own: they are brought
// up to date whenever the unit steps.
uint32_t cycles_to_sound_event(const SoundUnit& unit) { return std::min(unit.level_countdown, unit.window_countdown); }

// Each step ends at the nearer of the two countdowns, so the levels are constant within it and
// level times cycles adds up exactly. Level 1000 for 256 cycles and 3000 for 256 average to 2000.
void advance_sound(SoundUnit& unit, uint32_t cycles) {
    while (cycles > 0) {
        uint32_t step = std::min(cycles, cycles_to_sound_event(unit));
        // Guarantees progress if a countdown is already 0; the std::min calls below then keep it
        // from wrapping.
        if (step == 0) step = 1;
        unit.left_sum += int32_t(unit.left_level) * int32_t(step);
        unit.right_sum += int32_t(unit.right_level) * int32_t(step);
        unit.psg_lag += step;
        unit.cycles += step;
        unit.level_countdown -= std::min(step, unit.level_countdown);
        unit.window_countdown -= std::min(step, unit.window_countdown);
        cycles -= step;
        if (unit.window_countdown == 0) {
            ++unit.pairs;
            int32_t left = unit.left_sum / int32_t(kCyclesPerSamplePair);
            int32_t right = unit.right_sum / int32_t(kCyclesPerSamplePair);
            unit.left_sum = unit.right_sum = 0;
            unit.window_countdown = kCyclesPerSamplePair;
            if (unit.sink) unit.sink(unit.user, int16_t(left), int16_t(right));
        }
        // Runs after the window is closed, so a new level counts towards the next pair when both
        // fall due on the same cycle. It also reloads level_countdown.
        if (unit.level_countdown == 0) update_levels(unit);
    }
}

// Bit 10 selects the timer for FIFO A and bit 14 the one for FIFO B. A FIFO routed to neither side
// is not popped. The new sample reaches the output at the next update_levels.
void pop_fifo_sample(SoundUnit& unit, int timer) {
    if (!unit.master_enable) return;
    uint32_t t = uint32_t(timer);
    if ((unit.soundcnt_h & 0x0300) && ((unit.soundcnt_h >> 10) & 1) == t) pop_one(unit, unit.fifo_a, 0);
    if ((unit.soundcnt_h & 0x3000) && ((unit.soundcnt_h >> 14) & 1) == t) pop_one(unit, unit.fifo_b, 1);
}

// Brings the status byte in the I/O array up to the current cycle, for code that reads the array
// directly.
void settle_sound(SoundUnit& unit) {
    sync_psg(unit);
    unit.core->io[kRegSoundcntX] = status_byte(unit);
}

uint8_t read_sound_register(SoundUnit& unit, uint32_t offset) {
    if (offset >= 0xA0) return 0;
    sync_psg(unit);
    switch (offset) {
    case 0x82: return uint8_t(unit.soundcnt_h);
    case 0x83: return uint8_t(unit.soundcnt_h >> 8);
    case 0x84: return status_byte(unit);
    case 0x85: return 0;
    case 0x88: return uint8_t(unit.soundbias);
    case 0x89: return uint8_t(unit.soundbias >> 8);
    default: return psg_read(unit.psg, offset);
    }
}

void write_sound_register(SoundUnit& unit, uint32_t offset, uint32_t value, int width) {
    if (offset >= 0xA0 && offset <= 0xA7) {
        write_fifo(offset < 0xA4 ? unit.fifo_a : unit.fifo_b, offset, value, width);
        return;
    }
    // The cycles already elapsed must run with the old register values.
    sync_psg(unit);
    if (width == 4) {
        // A word is handled as two halfwords, low one first, because its halves can belong to
        // different groups: at 0x80 the low half goes to psg_write and the high half to
        // write_control.
        write_sound_register(unit, offset, value & 0xFFFF, 2);
        if (is_sound_register(offset + 2)) write_sound_register(unit, offset + 2, value >> 16, 2);
        return;
    }
    if (offset >= 0x82 && offset <= 0x8F) {
        write_control(unit, offset, value, width);
        return;
    }
    psg_write(unit.psg, offset, uint8_t(value));
    if (width == 2) psg_write(unit.psg, offset + 1, uint8_t(value >> 8));
    mirror_tone_registers(unit);
}

}  // namespace pn
