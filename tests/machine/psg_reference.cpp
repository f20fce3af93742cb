/*
 * Models the sound unit one cycle per call. RefSound::tick adds the held output level to two sums,
 * steps the tone and noise channels, and every 512 cycles delivers the averages as a sample pair.
 * The level is held between calls of level_update, which mixes the four channels with the two FIFO
 * samples. Writes enter through RefSound::write, which handles the FIFOs, mixer, power and bias
 * and passes the rest to RefPsg. The FIFOs advance when the caller reports a timer through pop;
 * tick does not do it.
 */
#include "psg_reference.h"

#include <algorithm>

namespace pn::test {
namespace {

// Indexed by channel. Channel 2 has no envelope, and its 0 must not be passed to r(), which would
// index outside reg.
constexpr uint32_t kEnvelopeRegister[4] = {0x63, 0x69, 0, 0x79};
// Countdown of a noise channel whose shift stops it; counting() keeps it from being decremented.
constexpr uint32_t kNever = 0xFFFFFFFFu;

// High for 1, 2, 4 or 6 of the eight steps, for duty 0 to 3.
bool duty_high(uint8_t duty, uint8_t step) {
    switch (duty & 3) {
    case 0: return step == 7;
    case 1: return step == 0 || step == 7;
    case 2: return step == 0 || step >= 5;
    default: return step >= 1 && step <= 6;
    }
}

// Nibble i of a 16-byte bank, high nibble first.
uint8_t nibble(const uint8_t* bank, int i) { return i & 1 ? bank[i / 2] & 0xF : bank[i / 2] >> 4; }

// v has to be 0 to 15; a larger value would spill into the neighbouring nibble.
void set_nibble(uint8_t* bank, int i, uint8_t v) {
    uint8_t& b = bank[i / 2];
    b = i & 1 ? uint8_t((b & 0xF0) | v) : uint8_t((b & 0x0F) | v << 4);
}

// All nibbles one place toward the start, `entering` at the end.
void rotate_bank(uint8_t* bank, uint8_t entering) {
    // Going upward reads each nibble before it is overwritten. Nibble 0 is lost, so the caller
    // saves it first.
    for (int i = 0; i < 31; ++i) set_nibble(bank, i, nibble(bank, i + 1));
    set_nibble(bank, 31, entering);
}

}  // namespace

// ------------------------------------------------------------ tone channels

void RefPsg::set_power(bool on) {
    // Writing the same power state again must not clear a playing channel.
    if (power == uint8_t(on)) return;
    // Clears in both directions, on and off. Wave RAM, the cycle count and sequencer_countdown are
    // left alone, so the sequencer keeps its phase across a power change.
    for (RefChannel& ch : channel) ch = RefChannel{};
    std::fill(std::begin(reg), std::end(reg), uint8_t(0));
    power = on;
    noise_shift = 0;
    sequencer_step = 0;
    sweep_countdown = 0;
    sweep_shadow = 0;
    sweep_active = 0;
    sweep_negated = 0;
}

// Cycles per noise step. Code 1 with shift 2 gives 64 << 2 = 256; code 0 counts as half of code 1.
// The largest result, 448 << 13, fits easily in 32 bits.
uint32_t RefPsg::noise_period() const {
    const uint32_t code = r(0x7C) & 7;
    const uint32_t shift = r(0x7C) >> 4;
    if (shift >= 14) return kNever;
    return (code == 0 ? 32u : code * 64u) << shift;
}

// A triggered tone channel keeps stepping after it is disabled, so its duty position moves on in
// silence; the wave and noise channels stop. running lasts until the power changes.
bool RefPsg::counting(int c) const {
    const RefChannel& ch = channel[c];
    if (!power || !ch.running) return false;
    if (c < 2) return true;
    if (c == 2) return ch.enabled != 0;
    return ch.enabled && (r(0x7C) >> 4) < 14;
}

void RefPsg::tick() {
    // Taken before the sequencer runs, which may disable a channel in this same cycle: a waveform
    // step that falls due now is still taken.
    bool count[4];
    for (int c = 0; c < 4; ++c) {
        count[c] = counting(c);
        if (count[c]) --channel[c].countdown;
    }
    --sequencer_countdown;
    ++cycles;
    if (sequencer_countdown == 0) {
        // 32768 cycles, or 512 ticks a second at the 16.78 MHz clock. It reloads with the power
        // off too, but the step then stands still.
        sequencer_countdown = 0x8000;
        if (power) sequencer_tick();
    }
    if (!power) return;
    for (int c = 0; c < 4; ++c)
        if (count[c] && channel[c].countdown == 0) waveform_step(c);
}

// Writes result even when it returns false. With shadow 0x600 and shift 1, adding gives 0x900,
// above 0x7FF, so it fails; subtracting cannot fail. sweep_negated remembers a subtraction for
// later writes to 0x60.
bool RefPsg::sweep_fits(uint16_t& result) {
    const uint8_t control = r(0x60);
    const uint16_t delta = uint16_t(sweep_shadow >> (control & 7));
    if (control & 8) {
        result = uint16_t(sweep_shadow - delta);
        sweep_negated = 1;
    } else {
        result = uint16_t(sweep_shadow + delta);
    }
    return result <= 0x7FF;
}

void RefPsg::sequencer_tick() {
    const uint8_t k = sequencer_step;
    // Holds the step that will run next. trigger() and control() rely on this: an odd value means
    // the next tick will not clock the length counters.
    sequencer_step = uint8_t((k + 1) & 7);
    if (k % 2 == 0) {
        for (RefChannel& ch : channel) {
            // A counter already at 0 stays there; the channel is disabled just on the change from
            // 1 to 0.
            if (ch.length_enable && ch.length_counter != 0 && --ch.length_counter == 0) ch.enabled = 0;
        }
    }
    if ((k == 2 || k == 6) && sweep_active && --sweep_countdown == 0) {
        const uint8_t period = (r(0x60) >> 4) & 7;
        // Period 0 counts as 8, but the sweep then changes nothing.
        sweep_countdown = period ? period : 8;
        if (period != 0) {
            uint16_t next = 0;
            if (!sweep_fits(next)) {
                channel[0].enabled = 0;
            } else if ((r(0x60) & 7) != 0) {
                channel[0].frequency = next;
                sweep_shadow = next;
                // Tries the following sweep at once and drops its result. From 0x500 with shift 1
                // the first gives 0x780, which fits; the second gives 0xB40, so the channel is
                // disabled now.
                if (!sweep_fits(next)) channel[0].enabled = 0;
            }
        }
    }
    if (k == 7) {
        for (int c : {0, 1, 3}) {
            RefChannel& ch = channel[c];
            // The countdown moves only for an enabled channel with an active envelope, because the
            // tests before it cut the expression short.
            if (!ch.enabled || !ch.envelope_active || --ch.envelope_countdown != 0) continue;
            const uint8_t envelope = r(kEnvelopeRegister[c]);
            const uint8_t period = envelope & 7;
            ch.envelope_countdown = period ? period : 8;
            if (period == 0) continue;
            const int volume = ch.volume + (envelope & 8 ? 1 : -1);
            // At 0 or 15 the volume stays and the envelope stops until the next trigger.
            if (volume < 0 || volume > 15) ch.envelope_active = 0;
            else ch.volume = uint8_t(volume);
        }
    }
}

void RefPsg::waveform_step(int c) {
    RefChannel& ch = channel[c];
    if (c < 2) {
        ch.step = uint8_t((ch.step + 1) & 7);
        ch.fresh = 0;
        // Eight steps make one wave: frequency 0x400 gives 16384 cycles a step, 131072 a wave, or
        // 128 Hz.
        ch.countdown = (2048u - ch.frequency) * 16;
    } else if (c == 2) {
        const int played = power ? (r(0x70) >> 6) & 1 : 0;
        uint8_t* bank = wave[played];
        uint8_t* other = wave[played ^ 1];
        // The play position is kept by rotating the memory itself, so the front nibble is always
        // next. It is saved here because rotating overwrites it.
        const uint8_t first = nibble(bank, 0);
        if (r(0x70) & 0x20) {
            // Both banks form one loop of 64 nibbles: each takes the other's front nibble at its
            // end.
            rotate_bank(bank, nibble(other, 0));
            rotate_bank(other, first);
        } else {
            rotate_bank(bank, first);
        }
        ch.current_sample = first;
        ch.step = uint8_t((ch.step + 1) % 64);
        ch.countdown = (2048u - ch.frequency) * 8;
    } else {
        const uint8_t out = noise_shift & 1;
        noise_shift = uint16_t(noise_shift >> 1);
        // The bit shifted out feeds back into the register. From 0x4000, fourteen steps give 0;
        // the fifteenth gives 1 and leaves 0x6000.
        if (out) noise_shift ^= (r(0x7C) & 8) ? 0x60 : 0x6000;
        ch.current_sample = out;
        ch.countdown = noise_period();
    }
}

void RefPsg::trigger(int c) {
    RefChannel& ch = channel[c];
    // Set by the first trigger after a power change. It mutes a tone channel until its first
    // waveform step; a retrigger keeps the duty position.
    if (!ch.running) ch.fresh = 1;
    ch.running = 1;
    // An empty counter is refilled, one short if length counting is on and the next tick does not
    // clock it: 63 instead of 64.
    if (ch.length_counter == 0)
        ch.length_counter = uint16_t((c == 2 ? 256 : 64) - ((sequencer_step & 1) && ch.length_enable ? 1 : 0));
    if (c == 2) {
        ch.enabled = r(0x70) >> 7;
        ch.step = 0;
        ch.countdown = (2048u - ch.frequency) * 8;
    } else {
        const uint8_t envelope = r(kEnvelopeRegister[c]);
        ch.volume = envelope >> 4;
        ch.enabled = (envelope & 0xF8) != 0;
        // When the next tick is the one that clocks envelopes, one extra count is added, so period
        // 1 starts at 2.
        ch.envelope_countdown = uint8_t(((envelope & 7) ? (envelope & 7) : 8) + (sequencer_step == 7 ? 1 : 0));
        ch.envelope_active = 1;
    }
    // Puts the steps on multiples of 16 cycles. With frequency 0x7FF and cycles & 15 at 5 the
    // countdown is 11. The smallest result is 1, so it cannot start at 0 and wrap.
    if (c < 2) ch.countdown = (2048u - ch.frequency) * 16 - uint32_t(cycles & 15);
    if (c == 0) {
        sweep_shadow = ch.frequency;
        const uint8_t period = (r(0x60) >> 4) & 7;
        const uint8_t shift = r(0x60) & 7;
        sweep_countdown = period ? period : 8;
        // Must come before the sweep_fits() call below, which may set it again.
        sweep_negated = 0;
        sweep_active = period != 0 || shift != 0;
        uint16_t next = 0;
        if (sweep_active && shift != 0 && !sweep_fits(next)) ch.enabled = 0;
    }
    if (c == 3) {
        ch.countdown = noise_period();
        // A single set bit starts the shift register; from 0 it would stay 0 for good.
        noise_shift = (r(0x7C) & 8) ? 0x40 : 0x4000;
        ch.current_sample = 0;
    }
}

void RefPsg::control(int c, uint8_t v) {
    RefChannel& ch = channel[c];
    // Turning length counting on when the next tick would not clock it takes one count at once.
    // This has to look at the old length_enable, and trigger() runs last so that it can refill a
    // counter that just reached 0.
    if (!ch.length_enable && (v & 0x40) && (sequencer_step & 1) && ch.length_counter != 0 &&
        --ch.length_counter == 0)
        ch.enabled = 0;
    ch.length_enable = (v >> 6) & 1;
    if (v & 0x80) trigger(c);
}

// The CPU reaches the bank that is not selected for playing; with the power off that is bank 1.
int RefPsg::wave_write_bank() const { return power && (r(0x70) & 0x40) ? 0 : 1; }

void RefPsg::write(uint32_t offset, uint8_t v) {
    if (offset >= 0x90 && offset <= 0x9F) {
        wave[wave_write_bank()][offset - 0x90] = v;
        return;
    }
    // With the power off, channel registers ignore writes; wave RAM above does not.
    if (!power || offset < 0x60 || offset > 0x81) return;
    uint8_t& stored = reg[offset - 0x60];
    switch (offset) {
    case 0x60: {
        const bool was_subtracting = stored & 8;
        stored = v & 0x7F;
        // Leaving subtract mode disables channel 0 if a subtraction was made since its last
        // trigger.
        if (was_subtracting && !(v & 8) && sweep_negated) channel[0].enabled = 0;
        break;
    }
    case 0x62: case 0x68: case 0x78:
        stored = v;
        channel[offset == 0x62 ? 0 : offset == 0x68 ? 1 : 3].length_counter = uint16_t(64 - (v & 0x3F));
        break;
    case 0x72:
        stored = v;
        channel[2].length_counter = uint16_t(256 - v);
        break;
    case 0x63: case 0x69: case 0x79:
        stored = v;
        // Below 8 means volume 0 and falling, which switches the channel off at once.
        if (v < 8) channel[offset == 0x63 ? 0 : offset == 0x69 ? 1 : 3].enabled = 0;
        break;
    case 0x64: case 0x6C: case 0x74: {
        stored = v;
        RefChannel& ch = channel[(offset - 0x64) / 8];
        ch.frequency = uint16_t((ch.frequency & 0x700) | v);
        break;
    }
    case 0x65: case 0x6D: case 0x75: {
        stored = v & 0x47;
        const int c = int(offset - 0x65) / 8;
        channel[c].frequency = uint16_t((channel[c].frequency & 0xFF) | (v & 7) << 8);
        // After the frequency is stored, since a trigger loads its countdown from it.
        control(c, v);
        break;
    }
    case 0x70:
        stored = v & 0xE0;
        // Clearing bit 7 stops the channel, but setting it does not start it; that takes a
        // trigger.
        if (!(v & 0x80)) channel[2].enabled = 0;
        break;
    case 0x73: stored = v & 0xE0; break;
    case 0x7C: {
        const uint8_t old_shift = stored >> 4;
        stored = v;
        // The countdown stood still under the old shift, so it is loaded afresh from the value
        // just stored.
        if (old_shift >= 14 && (v >> 4) < old_shift) channel[3].countdown = noise_period();
        break;
    }
    case 0x7D:
        stored = v & 0x40;
        control(3, v);
        break;
    case 0x80: stored = v & 0x77; break;
    case 0x81: stored = v; break;
    default: break;  // not a register
    }
}

uint8_t RefPsg::read(uint32_t offset) const {
    if (offset >= 0x90 && offset <= 0x9F) return wave[wave_write_bank()][offset - 0x90];
    if (offset < 0x60 || offset > 0x81) return 0;
    const uint8_t v = r(offset);
    switch (offset) {
    case 0x60: return v & 0x7F;
    case 0x62: case 0x68: return v & 0xC0;
    case 0x63: case 0x69: case 0x79: case 0x7C: case 0x81: return v;
    case 0x65: case 0x6D: case 0x75: case 0x7D: return v & 0x40;
    case 0x70: case 0x73: return v & 0xE0;
    case 0x80: return v & 0x77;
    default: return 0;
    }
}

uint8_t RefPsg::status() const {
    if (!power) return 0;
    uint8_t bits = 0;
    for (int c = 0; c < 4; ++c)
        if (channel[c].enabled) bits |= uint8_t(1 << c);
    return bits;
}

void RefPsg::mix(int32_t& left, int32_t& right) const {
    left = right = 0;
    if (!power) return;
    int32_t analog[4];
    for (int c = 0; c < 4; ++c) {
        const RefChannel& ch = channel[c];
        int32_t d = 0;
        if (ch.enabled) {
            if (c < 2) {
                d = !ch.fresh && duty_high(r(c == 0 ? 0x62 : 0x68) >> 6, ch.step) ? ch.volume : 0;
            } else if (c == 2) {
                const uint8_t volume = r(0x73);
                const uint8_t code = (volume >> 5) & 3;
                // Bit 7 forces three quarters; otherwise codes 1, 2 and 3 give full, half and
                // quarter, and 0 is silent. A sample of 12 gives 9, or 12, 6 and 3.
                d = volume & 0x80 ? ch.current_sample * 3 / 4 : code ? ch.current_sample >> (code - 1) : 0;
            } else {
                d = ch.current_sample == 1 ? ch.volume : 0;
            }
        }
        // Maps 0 to 15 onto -15 to 15, inverted for the wave channel. A disabled channel that is
        // routed still adds a constant -15, or +15 for the wave.
        analog[c] = c == 2 ? 15 - 2 * d : 2 * d - 15;
    }
    const uint8_t volumes = r(0x80);
    const uint8_t routes = r(0x81);
    for (int c = 0; c < 4; ++c) {
        if (routes & (0x10 << c)) left += analog[c];
        if (routes & (0x01 << c)) right += analog[c];
    }
    // Volume 0 to 7 scales by 4 to 32, so 0 is quiet but not mute.
    left *= ((volumes >> 4) & 7) * 4 + 4;
    right *= (volumes & 7) * 4 + 4;
}

// ------------------------------------------------------------ output stage

void RefSound::tick() {
    // Summed before any update below, so a new level counts from the next cycle on.
    left_sum += left_level;
    right_sum += right_level;
    psg.tick();
    ++cycles;
    --level_countdown;
    --window_countdown;
    if (window_countdown == 0) {
        ++pairs;
        out.push_back({int16_t(left_sum / 512), int16_t(right_sum / 512)});
        left_sum = right_sum = 0;
        window_countdown = 512;
    }
    if (level_countdown == 0) level_update();
}

void RefSound::level_update() {
    const int32_t bias = soundbias & 0x3FE;
    int32_t side[2] = {0, 0};
    if (master_enable) {
        psg.mix(side[0], side[1]);
        const int shift = 4 - (soundcnt_h & 3);
        side[0] >>= shift;
        side[1] >>= shift;
        // Each FIFO sample is doubled or quadrupled by its volume bit; the routing bits of the
        // second FIFO lie four above those of the first.
        for (int f = 0; f < 2; ++f) {
            const int32_t sample = fifo[f].current_sample * ((soundcnt_h & (4 << f)) ? 4 : 2);
            if (soundcnt_h & (0x200 << (4 * f))) side[0] += sample;
            if (soundcnt_h & (0x100 << (4 * f))) side[1] += sample;
        }
    }
    const int resolution = soundbias >> 14;
    int16_t* level[2] = {&left_level, &right_level};
    for (int s = 0; s < 2; ++s) {
        // Clamps to ten bits, then drops one to four low bits by resolution. With bias 512, side
        // 101 and resolution 0, 613 becomes 612 and the level 100 * 64 = 6400. The last clamp
        // matters when the bias is far from the middle.
        int32_t v = std::clamp(bias + side[s], 0, 1023);
        v &= ~((1 << (resolution + 1)) - 1);
        *level[s] = int16_t(std::clamp((v - bias) * 64, -32768, 32767));
    }
    level_countdown = 512u >> resolution;
}

void RefSound::pop_one(int f) {
    RefFifo& q = fifo[f];
    // Counted before a word is taken out. The indices wrap at 8, so eight unread words would look
    // like none.
    const uint32_t queued = (q.write_index - q.read_index) & 7;
    if (q.bytes_left == 0 && queued > 0) {
        q.current_word = q.ring[q.read_index];
        q.read_index = (q.read_index + 1) & 7;
        q.bytes_left = 4;
    }
    // After four bytes the word has been shifted down to 0, so a FIFO that runs dry plays 0.
    q.current_sample = int8_t(uint8_t(q.current_word));
    if (q.bytes_left > 0) {
        q.current_word >>= 8;
        --q.bytes_left;
    }
    if (queued <= 3) ++dma_requests[f];
}

void RefSound::pop(int timer) {
    if (!master_enable) return;
    for (int f = 0; f < 2; ++f) {
        const uint16_t bits = uint16_t(soundcnt_h >> (4 * f));
        // Shifts this FIFO's flags to bits 8 to 11: it has to be routed to at least one side, and
        // bit 10 names its timer.
        if ((bits & 0x300) && ((bits >> 10) & 1) == timer) pop_one(f);
    }
}

void RefSound::write_half(uint32_t offset, uint16_t value, int width) {
    if (offset >= 0x82 && offset <= 0x8F) {
        const uint32_t pair = offset & ~1u;
        uint16_t current = 0;
        if (pair == 0x82) current = soundcnt_h;
        else if (pair == 0x84) current = uint16_t(master_enable << 7);
        else if (pair == 0x88) current = soundbias;
        else return;
        uint16_t v = value;
        if (width == 1) {
            // A byte write is merged into the stored halfword, so the masks and side effects below
            // work on full values.
            v = offset & 1 ? uint16_t((current & 0x00FF) | (value & 0xFF) << 8)
                           : uint16_t((current & 0xFF00) | (value & 0xFF));
        }
        if (pair == 0x82) {
            soundcnt_h = v & 0x770F;
            // Tests v, because the mask above has dropped the reset bits. The stored value
            // therefore holds none, and a byte write to 0x82 cannot repeat a reset.
            if (v & 0x0800) fifo[0].read_index = fifo[0].write_index = 0;
            if (v & 0x8000) fifo[1].read_index = fifo[1].write_index = 0;
        } else if (pair == 0x84) {
            const bool was_on = master_enable;
            master_enable = (v >> 7) & 1;
            psg.set_power(master_enable);
            // Switching off clears the volume bits in the low byte but keeps the FIFO routing.
            if (was_on && !master_enable) soundcnt_h &= 0xFF00;
        } else {
            const uint32_t old_period = 512u >> (soundbias >> 14);
            soundbias = v & 0xC3FE;
            const uint32_t period = 512u >> (soundbias >> 14);
            // Realigns updates to multiples of the new period: at cycle 1000 with period 256 the
            // countdown is 24, ending at 1024.
            if (period != old_period) level_countdown = period - uint32_t(cycles & (period - 1));
        }
        return;
    }
    psg.write(offset, uint8_t(value));
    // Low byte first, so a trigger in the high byte sees the whole new frequency.
    if (width == 2) psg.write(offset + 1, uint8_t(value >> 8));
}

void RefSound::write(uint32_t offset, uint32_t value, int width) {
    if (offset >= 0xA0 && offset <= 0xA7) {
        RefFifo& q = fifo[(offset - 0xA0) / 4];
        uint32_t& slot = q.ring[q.write_index];
        if (width == 4) {
            slot = value;
        } else {
            // A narrow write replaces just its own bytes and leaves the slot's old ones, yet still
            // uses up a whole slot.
            for (int i = 0; i < width && (offset & 3) + i < 4; ++i) {
                const uint32_t at = 8 * ((offset & 3) + i);
                slot = (slot & ~(0xFFu << at)) | ((value >> (8 * i)) & 0xFF) << at;
            }
        }
        q.write_index = (q.write_index + 1) & 7;
        return;
    }
    if (width == 4) {
        write_half(offset, uint16_t(value), 2);
        const uint32_t high = offset + 2;
        const bool sound = (high >= 0x60 && high <= 0x85) || high == 0x88 || high == 0x89 ||
                           (high >= 0x90 && high <= 0xA7);
        // The upper half is dropped outside these ranges; a word written to 0x84 reaches 0x84 and
        // 0x85 only.
        if (sound) write(high, value >> 16, 2);
        return;
    }
    write_half(offset, uint16_t(value), width);
}

uint8_t RefSound::read(uint32_t offset) const {
    if (offset >= 0xA0) return 0;
    switch (offset) {
    case 0x82: return uint8_t(soundcnt_h);
    case 0x83: return uint8_t(soundcnt_h >> 8);
    // Bits 0 to 3 tell which channels are enabled, bit 7 whether the unit is on.
    case 0x84: return uint8_t(psg.status() | (master_enable ? 0x80 : 0));
    case 0x85: return 0;
    case 0x88: return uint8_t(soundbias);
    case 0x89: return uint8_t(soundbias >> 8);
    default: return psg.read(offset);
    }
}

}  // namespace pn::test
