// The tone and noise channels: two squares (the first with a frequency
// sweep), the wave player over 32 bytes of wave RAM and the noise generator,
// clocked at the level of waveform steps and a 512 Hz frame sequencer.
#include <algorithm>
#include <cstring>

#include "machine/sound_unit.h"

namespace pn {

namespace {

// Stands in for a period when the noise shift code is 14 or 15. counts() leaves such a channel
// out, so this value is not counted down.
constexpr uint32_t kNever = 0xFFFFFFFFu;

// Takes the I/O offset, such as 0x60, not an array index. There is no range check here; psg_read
// and psg_write test the offset before calling.
uint8_t& reg(PsgState& s, uint32_t offset) { return s.registers[offset - kPsgRegisterBase]; }
uint8_t reg(const PsgState& s, uint32_t offset) { return s.registers[offset - kPsgRegisterBase]; }

// Envelope register and frequency-high/control register of each channel.
constexpr uint32_t kEnvelopeRegister[4] = {0x63, 0x69, 0, 0x79};
constexpr uint32_t kControlRegister[4] = {0x65, 0x6D, 0x75, 0x7D};

// Cycles per eighth of a square wave. The frequency stays within 0 to 2047, so the period runs
// from 16 to 32768 and is never 0 as a divisor in run_channel.
uint32_t square_period(const PsgChannel& c) { return (2048u - c.frequency) * 16u; }
uint32_t wave_period(const PsgChannel& c) { return (2048u - c.frequency) * 8u; }

uint32_t noise_shift_code(const PsgState& s) { return reg(s, 0x7C) >> 4; }

// The low three bits set a base of 32 or r * 64 cycles, doubled once per shift: code 0x23 gives
// 192 << 2 = 768. Bit 3 selects the register width and plays no part here.
uint32_t noise_period(const PsgState& s) {
    uint32_t code = reg(s, 0x7C);
    uint32_t shift = code >> 4;
    if (shift >= 14) return kNever;
    uint32_t r = code & 7;
    return (r == 0 ? 32u : r * 64u) << shift;
}

// Squares keep stepping after their enabled flag clears, because running stays set until the power
// changes, so their phase moves on in silence. Wave and noise stop when disabled.
bool counts(const PsgState& s, int c) {
    const PsgChannel& ch = s.channel[c];
    if (!s.power || !ch.running) return false;
    if (c == 2) return ch.enabled;
    if (c == 3) return ch.enabled && noise_shift_code(s) < 14;
    return true;
}

// Length counters are clocked on even steps. When the next step is odd, trigger and control_rule
// take one extra count.
bool next_step_odd(const PsgState& s) { return s.sequencer_step & 1; }

// One sweep computation from the shadow; true when the result overflows.
bool sweep_overflows(PsgState& s, uint16_t& result) {
    uint8_t r = reg(s, 0x60);
    uint32_t shift = r & 7;
    uint32_t delta = s.sweep_shadow >> shift;
    uint32_t next;
    if (r & 8) {
        next = uint32_t(s.sweep_shadow) - delta;
        // Remembered until the next trigger or power change: psg_write turns channel 0 off if the
        // direction bit is cleared after a subtraction has been computed.
        s.sweep_negated = 1;
    } else {
        next = uint32_t(s.sweep_shadow) + delta;
    }
    result = uint16_t(next);
    if (next > 0x7FF) {
        s.channel[0].enabled = 0;
        return true;
    }
    return false;
}

// A period of 0 still reloads the countdown, as 8, but computes nothing.
void sweep_step(PsgState& s) {
    if (!s.sweep_active) return;
    if (s.sweep_countdown) --s.sweep_countdown;
    if (s.sweep_countdown != 0) return;
    uint8_t r = reg(s, 0x60);
    uint32_t period = (r >> 4) & 7;
    s.sweep_countdown = uint8_t(period == 0 ? 8 : period);
    if (period == 0) return;
    uint16_t next;
    if (sweep_overflows(s, next)) return;
    // This test comes after the overflow check, so a shift of 0 leaves the frequency alone yet can
    // still silence the channel: a shadow of 0x400 doubles to 0x800, above 0x7FF.
    if ((r & 7) == 0) return;
    s.channel[0].frequency = next;
    s.sweep_shadow = next;
    // Checks one sweep ahead and drops the result. From 0x500 with shift 1 the new frequency is
    // 0x780, and the next sum, 0xB40, disables the channel at once.
    sweep_overflows(s, next);
}

// Runs one of eight steps: lengths on even ones, the sweep on 2 and 6, envelopes on 7. That makes
// 256, 128 and 64 Hz from the 512 Hz clock.
void sequencer_step(PsgState& s) {
    uint8_t k = s.sequencer_step;
    s.sequencer_step = uint8_t((k + 1) & 7);
    if ((k & 1) == 0) {
        for (PsgChannel& ch : s.channel) {
            if (ch.length_enable && ch.length_counter != 0 && --ch.length_counter == 0) ch.enabled = 0;
        }
    }
    if (k == 2 || k == 6) sweep_step(s);
    if (k == 7) {
        // The wave channel is skipped, as it has no envelope.
        for (int c : {0, 1, 3}) {
            PsgChannel& ch = s.channel[c];
            if (!ch.enabled || !ch.envelope_active) continue;
            if (ch.envelope_countdown) --ch.envelope_countdown;
            if (ch.envelope_countdown != 0) continue;
            uint8_t env = reg(s, kEnvelopeRegister[c]);
            uint32_t period = env & 7;
            ch.envelope_countdown = uint8_t(period == 0 ? 8 : period);
            if (period == 0) continue;
            int v = ch.volume + ((env & 8) ? 1 : -1);
            // At either limit the volume stays and the envelope stops until the next trigger.
            if (v < 0 || v > 15) {
                ch.envelope_active = 0;
            } else {
                ch.volume = uint8_t(v);
            }
        }
    }
}

// The bank the wave channel plays, and the one the bus reaches.
int played_bank(const PsgState& s) { return s.power ? (reg(s, 0x70) >> 6) & 1 : 0; }
// With power on, the bus reaches the bank that is not selected for playing, so one can be filled
// while the other sounds. With power off it reaches bank 1.
int bus_bank(const PsgState& s) { return s.power && (reg(s, 0x70) & 0x40) ? 0 : 1; }

// Moves a bank's 32 nibbles one place toward its start, `in` entering last.
void shift_bank(uint8_t (&bank)[16], uint8_t in) {
    // The high nibble plays first, so each byte takes its successor's high nibble: 0x12, 0x34
    // makes the first byte 0x23.
    for (int i = 0; i < 15; ++i) bank[i] = uint8_t((bank[i] << 4) | (bank[i + 1] >> 4));
    bank[15] = uint8_t((bank[15] << 4) | (in & 15));
}

void waveform_step(PsgState& s, int c) {
    PsgChannel& ch = s.channel[c];
    if (c < 2) {
        ch.step = uint8_t((ch.step + 1) & 7);
        ch.fresh = 0;
        ch.countdown = square_period(ch);
    } else if (c == 2) {
        int b = played_bank(s);
        // Playing rotates wave RAM itself: the first nibble is the sample and re-enters at the
        // end. It must be read before the shift drops it.
        uint8_t h = s.wave_ram[b][0] >> 4;
        ch.current_sample = h;
        if (reg(s, 0x70) & 0x20) {
            // In two-bank mode the banks form one ring of 64 nibbles, and each bank's first nibble
            // enters the end of the other.
            uint8_t other_first = s.wave_ram[b ^ 1][0] >> 4;
            shift_bank(s.wave_ram[b], other_first);
            shift_bank(s.wave_ram[b ^ 1], h);
        } else {
            shift_bank(s.wave_ram[b], h);
        }
        ch.step = uint8_t((ch.step + 1) & 63);
        ch.countdown = wave_period(ch);
    } else {
        uint16_t out = s.noise_shift & 1;
        s.noise_shift = uint16_t(s.noise_shift >> 1);
        // A 1 shifted out is fed back into bits 5 and 6 of the narrow register, or bits 13 and 14
        // of the wide one.
        if (out) s.noise_shift ^= (reg(s, 0x7C) & 8) ? 0x60 : 0x6000;
        ch.current_sample = uint8_t(out);
        ch.countdown = noise_period(s);
    }
}

// The states the noise register runs through from its trigger value, and
// each state's place on that cycle: many steps at once become one lookup.
constexpr uint16_t kNotOnCycle = 0xFFFF;
// The arrays are inverses: state[position[x]] is x for each x on the cycle, and other positions
// hold kNotOnCycle. Only the first length entries of state are meaningful.
struct NoiseCycle {
    uint32_t length;
    uint16_t state[32768];
    uint16_t position[32768];
};

// Follows the register from its trigger value until a state repeats. Within the register's width
// each step can be undone, so the first repeat is the start value. The wide cycle has 32767
// states, the narrow one 127.
NoiseCycle build_noise_cycle(bool narrow) {
    NoiseCycle c{};
    std::fill(c.position, c.position + 32768, kNotOnCycle);
    const uint16_t taps = narrow ? 0x60 : 0x6000;
    uint16_t shift = narrow ? 0x40 : 0x4000;
    uint32_t n = 0;
    while (c.position[shift] == kNotOnCycle) {
        c.position[shift] = uint16_t(n);
        c.state[n++] = shift;
        uint16_t out = shift & 1;
        // out is 0 or 1, so -out is a mask of no bits or all bits, and the taps apply only when a
        // 1 left. The step must match the one in waveform_step.
        shift = uint16_t((shift >> 1) ^ (taps & -out));
    }
    c.length = n;
    return c;
}

// Both tables are built on the first call, whichever width asks, and then shared by reference.
const NoiseCycle& noise_cycle(bool narrow) {
    static const NoiseCycle wide_cycle = build_noise_cycle(false);
    static const NoiseCycle narrow_cycle = build_noise_cycle(true);
    return narrow ? narrow_cycle : wide_cycle;
}

uint32_t step_period(const PsgState& s, int c) {
    const PsgChannel& ch = s.channel[c];
    return c < 2 ? square_period(ch) : c == 2 ? wave_period(ch) : noise_period(s);
}

// k waveform steps of channel c at once.
void waveform_steps(PsgState& s, int c, uint32_t k) {
    PsgChannel& ch = s.channel[c];
    if (c < 2) {
        ch.step = uint8_t((ch.step + k) & 7);
        ch.fresh = 0;
    } else if (c == 2) {
        // Whole turns of the nibble ring leave wave RAM as it was.
        uint32_t ring = (reg(s, 0x70) & 0x20) ? 64 : 32;
        if (k > ring) {
            // Leaves between 1 and ring steps, so the last one still sets current_sample: k = 70
            // on a ring of 32 skips 64 and plays 6.
            uint32_t skip = (k - 1) / ring * ring;
            ch.step = uint8_t((ch.step + skip) & 63);
            k -= skip;
        }
        // The countdown that each of these steps reloads is overwritten by run_channel afterwards.
        for (uint32_t i = 0; i < k; ++i) waveform_step(s, c);
    } else {
        bool narrow = reg(s, 0x7C) & 8;
        const uint16_t taps = narrow ? 0x60 : 0x6000;
        uint16_t shift = s.noise_shift;
        uint16_t out = 0;
        auto step = [&] {
            out = shift & 1;
            shift = uint16_t((shift >> 1) ^ (taps & -out));
        };
        // Bits above a narrow register's seven leave within eight steps.
        while (k > 0 && (k <= 64 || (narrow && shift >= 0x80))) {
            step();
            --k;
        }
        if (k > 0) {
            const NoiseCycle& cycle = noise_cycle(narrow);
            // The tables cover 15 bits, so a larger value must not be used as an index.
            uint32_t at = shift < 0x8000 ? cycle.position[shift] : kNotOnCycle;
            if (shift == 0) {
                // Narrow mode can reach zero from a leftover wide value: 0xC1 shifts to 0x60, and
                // the taps cancel it.
                out = 0;  // a cleared register stays clear
            } else if (at == kNotOnCycle) {
                while (k-- > 0) step();
            } else {
                // The output bit comes from the state before the last step, hence at - 1. On the
                // wide cycle, place 32760 plus 100 steps gives 32860, which is state 93 with the
                // output taken from state 92.
                at += k;
                shift = cycle.state[at % cycle.length];
                out = cycle.state[(at - 1) % cycle.length] & 1;
            }
        }
        s.noise_shift = shift;
        ch.current_sample = uint8_t(out);
    }
}

// The waveform steps of a counting channel in the next n cycles, which hold
// no sequencer tick before their end; with hold_last a step on the last
// cycle is left pending (countdown 0).
void run_channel(PsgState& s, int c, uint32_t n, bool hold_last) {
    PsgChannel& ch = s.channel[c];
    uint32_t first = ch.countdown == 0 ? 1 : ch.countdown;  // a countdown left at 0 steps after one cycle
    if (n < first) {
        ch.countdown = first - n;
        return;
    }
    // One period serves the whole stretch because no tick or register write falls inside it. With
    // countdown 10, period 16 and n = 50, steps fall at 10, 26 and 42: k is 3, rest is 8, and 8
    // cycles remain.
    uint32_t period = step_period(s, c);
    uint32_t k = 1 + (n - first) / period;
    uint32_t rest = (n - first) % period;
    // With n = 42 in that example, the third step lands on the tick. It is held back with
    // countdown 0, and psg_advance performs it once the sequencer has run.
    bool pending = hold_last && rest == 0;
    if (pending) --k;
    if (k > 0) waveform_steps(s, c, k);
    ch.countdown = pending ? 0 : period - rest;
}

void trigger(PsgState& s, int c) {
    PsgChannel& ch = s.channel[c];
    // On the first trigger after power-on a square outputs 0 until its first waveform step clears
    // fresh.
    if (!ch.running) ch.fresh = 1;
    ch.running = 1;
    // Only an expired counter is reloaded. If the coming sequencer step does not clock lengths and
    // length is enabled, one count is taken at once, leaving 63 or 255.
    if (ch.length_counter == 0) {
        ch.length_counter = c == 2 ? 256 : 64;
        if (next_step_odd(s) && ch.length_enable) --ch.length_counter;
    }
    if (c == 2) {
        // The wave channel plays only if its on bit is set. The rotated wave RAM is not rewound,
        // and current_sample holds its old value until the first step.
        ch.enabled = (reg(s, 0x70) & 0x80) ? 1 : 0;
        ch.step = 0;
        ch.countdown = wave_period(ch);
        return;
    }
    uint8_t env = reg(s, kEnvelopeRegister[c]);
    ch.volume = env >> 4;
    // The channel starts if the initial volume is nonzero or the envelope rises: 0x08 starts
    // silent but enabled.
    ch.enabled = (env & 0xF8) != 0;
    uint32_t period = env & 7;
    // If the next sequencer step is the envelope's, it would consume a count immediately, so one
    // is added: period 3 loads 4.
    ch.envelope_countdown = uint8_t((period == 0 ? 8 : period) + (s.sequencer_step == 7 ? 1 : 0));
    ch.envelope_active = 1;
    // Aligns square steps to multiples of 16 in the cycle count. The period is at least 16 and at
    // most 15 is taken off, so the countdown stays above 0.
    if (c < 2) ch.countdown = square_period(ch) - uint32_t(s.cycles & 15);
    if (c == 0) {
        uint8_t r = reg(s, 0x60);
        uint32_t period_code = (r >> 4) & 7;
        uint32_t shift = r & 7;
        s.sweep_shadow = ch.frequency;
        s.sweep_countdown = uint8_t(period_code == 0 ? 8 : period_code);
        s.sweep_negated = 0;
        if (period_code == 0 && shift == 0) {
            s.sweep_active = 0;
        } else {
            s.sweep_active = 1;
            uint16_t next;
            // An overflow is caught at the trigger itself and can disable the channel before it
            // sounds. The computed frequency is discarded.
            if (shift != 0) sweep_overflows(s, next);
        }
    }
    if (c == 3) {
        ch.countdown = noise_period(s);
        // These are the values build_noise_cycle starts from, so a freshly triggered register lies
        // on the lookup cycle.
        s.noise_shift = (reg(s, 0x7C) & 8) ? 0x40 : 0x4000;
        ch.current_sample = 0;
    }
}

void control_rule(PsgState& s, int c, uint8_t v) {
    PsgChannel& ch = s.channel[c];
    bool enable = v & 0x40;
    // Switching length on when the next step is odd costs one count. The trigger comes last: with
    // counter 1 and v = 0xC0, the counter expires, then trigger reloads 64 and takes one, leaving
    // 63.
    if (!ch.length_enable && enable && next_step_odd(s) && ch.length_counter != 0) {
        if (--ch.length_counter == 0) ch.enabled = 0;
    }
    ch.length_enable = enable;
    if (v & 0x80) trigger(s, c);
}

void set_frequency_high(PsgState& s, int c, uint8_t v) {
    PsgChannel& ch = s.channel[c];
    // The frequency must be in place before control_rule, since a trigger derives the countdown
    // and the sweep shadow from it. The stored register drops the trigger bit.
    ch.frequency = uint16_t((ch.frequency & 0xFF) | (v & 7) << 8);
    reg(s, kControlRegister[c]) = v & 0x47;
    control_rule(s, c, v);
}

void set_frequency_low(PsgState& s, int c, uint8_t v) {
    PsgChannel& ch = s.channel[c];
    // The countdown under way is kept, so the new pitch takes hold at the next reload.
    ch.frequency = uint16_t((ch.frequency & 0x700) | v);
}

// Rows are the duty codes, high for 1, 2, 4 and 6 of the 8 steps.
constexpr bool kSquareHigh[4][8] = {
    {false, false, false, false, false, false, false, true},
    {true, false, false, false, false, false, false, true},
    {true, false, false, false, false, true, true, true},
    {false, true, true, true, true, true, true, false},
};

int digital_value(const PsgState& s, int c) {
    const PsgChannel& ch = s.channel[c];
    if (!ch.enabled) return 0;
    if (c < 2) {
        if (ch.fresh) return 0;
        uint32_t duty = reg(s, c == 0 ? 0x62 : 0x68) >> 6;
        return kSquareHigh[duty][ch.step & 7] ? ch.volume : 0;
    }
    if (c == 2) {
        // Bit 7 forces three quarters and overrides the code: sample 12 gives 9. Otherwise codes
        // 1, 2 and 3 give full, half and quarter level, and 0 mutes.
        uint8_t v = reg(s, 0x73);
        if (v & 0x80) return ch.current_sample * 3 / 4;
        uint32_t code = (v >> 5) & 3;
        return code == 0 ? 0 : ch.current_sample >> (code - 1);
    }
    return ch.current_sample == 1 ? ch.volume : 0;
}

}  // namespace

void reset_psg(PsgState& state) {
    state = PsgState{};
    state.sequencer_countdown = kPsgSequencerPeriod;
}

// A change in either direction clears channels, registers and sweep state. Wave RAM, the cycle
// count and the sequencer countdown survive. Setting the state it already has does nothing.
void psg_set_power(PsgState& state, bool on) {
    if (bool(state.power) == on) return;
    std::memset(state.channel, 0, sizeof state.channel);
    std::memset(state.registers, 0, sizeof state.registers);
    state.power = on ? 1 : 0;
    state.noise_shift = 0;
    state.sequencer_step = 0;
    state.sweep_countdown = 0;
    state.sweep_shadow = 0;
    state.sweep_active = 0;
    state.sweep_negated = 0;
}

// Gives the cycles to the nearest sequencer tick or waveform step. Without register writes,
// psg_mix does not change before then.
uint32_t psg_cycles_to_event(const PsgState& state) {
    uint32_t best = state.sequencer_countdown;
    for (int c = 0; c < 4; ++c)
        if (counts(state, c)) best = std::min(best, state.channel[c].countdown);
    return best;
}

void psg_advance(PsgState& state, uint32_t cycles) {
    while (cycles > 0) {
        // Channels run on their own between sequencer ticks; a waveform step
        // that falls on a tick waits for it, as the tick may change the
        // square's frequency the step reloads from.
        uint32_t step = std::min(cycles, state.sequencer_countdown);
        // A countdown already at 0 would make no progress, so one cycle is spent and the tick
        // follows. The min below keeps the subtraction from wrapping.
        if (step == 0) step = 1;
        bool tick = state.sequencer_countdown <= step;
        bool counting[4];
        for (int c = 0; c < 4; ++c) {
            // Recorded before the tick, because the tick may disable a channel whose step on this
            // very cycle is still owed.
            counting[c] = counts(state, c);
            if (counting[c]) run_channel(state, c, step, tick);
        }
        state.sequencer_countdown -= std::min(step, state.sequencer_countdown);
        cycles -= step;
        state.cycles += step;
        if (state.sequencer_countdown == 0) {
            state.sequencer_countdown = kPsgSequencerPeriod;
            // With power off the 512 Hz phase keeps running, but the step number stands still.
            if (state.power) sequencer_step(state);
        }
        if (!state.power) continue;
        for (int c = 0; c < 4; ++c)
            if (counting[c] && state.channel[c].countdown == 0) waveform_step(state, c);
    }
}

// True when no channel can give a nonzero digital level as things stand. A rising envelope can end
// that at a later tick.
bool psg_quiet(const PsgState& state) {
    if (!state.power) return true;
    for (int c = 0; c < 4; ++c) {
        const PsgChannel& ch = state.channel[c];
        if (!ch.enabled) continue;
        if (c == 2) {
            uint8_t v = reg(state, 0x73);
            if ((v & 0x80) || ((v >> 5) & 3)) return false;
        } else if (ch.volume != 0) {
            return false;
        }
    }
    return true;
}

PsgMix psg_mix(const PsgState& state) {
    if (!state.power) return {0, 0};
    int analog[4];
    for (int c = 0; c < 4; ++c) {
        int d = digital_value(state, c);
        // Levels 0 to 15 become -15 to 15, with the wave channel inverted. A disabled channel has
        // level 0, so while routed it adds a constant -15, or 15 for the wave.
        analog[c] = c == 2 ? 15 - 2 * d : 2 * d - 15;
    }
    uint8_t routing = reg(state, 0x81);
    uint8_t volumes = reg(state, 0x80);
    int left = 0, right = 0;
    for (int c = 0; c < 4; ++c) {
        if (routing & (0x10 << c)) left += analog[c];
        if (routing & (1 << c)) right += analog[c];
    }
    // Volume codes 0 to 7 scale by 4 to 32, so code 0 does not mute. Four channels at full level
    // reach 60 * 32 = 1920.
    left *= ((volumes >> 4) & 7) * 4 + 4;
    right *= (volumes & 7) * 4 + 4;
    return {left, right};
}

uint8_t psg_status(const PsgState& state) {
    if (!state.power) return 0;
    uint8_t bits = 0;
    for (int c = 0; c < 4; ++c)
        if (state.channel[c].enabled) bits = uint8_t(bits | 1 << c);
    return bits;
}

// Wave RAM is readable even with power off. Lengths, frequencies and trigger bits are write-only
// and read as 0.
uint8_t psg_read(const PsgState& state, uint32_t offset) {
    if (offset >= 0x90 && offset <= 0x9F) return state.wave_ram[bus_bank(state)][offset - 0x90];
    if (offset < kPsgRegisterBase || offset >= kPsgRegisterBase + kPsgRegisterCount) return 0;
    uint8_t v = reg(state, offset);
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

void psg_write(PsgState& state, uint32_t offset, uint8_t v) {
    if (offset >= 0x90 && offset <= 0x9F) {
        state.wave_ram[bus_bank(state)][offset - 0x90] = v;
        return;
    }
    if (!state.power || offset < kPsgRegisterBase || offset >= kPsgRegisterBase + kPsgRegisterCount) return;
    switch (offset) {
    case 0x60:
        reg(state, offset) = v & 0x7F;
        if (!(v & 8) && state.sweep_negated) state.channel[0].enabled = 0;
        return;
    case 0x62: case 0x68: case 0x78: {
        reg(state, offset) = v;
        int c = offset == 0x62 ? 0 : offset == 0x68 ? 1 : 3;
        // The field counts up to 64 on the console, so it is stored as what remains: 0x3F leaves 1
        // count and 0 leaves 64.
        state.channel[c].length_counter = uint16_t(64 - (v & 0x3F));
        return;
    }
    case 0x72:
        reg(state, offset) = v;
        state.channel[2].length_counter = uint16_t(256 - v);
        return;
    case 0x63: case 0x69: case 0x79: {
        reg(state, offset) = v;
        int c = offset == 0x63 ? 0 : offset == 0x69 ? 1 : 3;
        // Below 8 both the initial volume and the rise bit are 0, which turns the channel off at
        // once. Larger values take effect at later envelope steps or the next trigger.
        if (v < 8) state.channel[c].enabled = 0;
        return;
    }
    case 0x64: reg(state, offset) = v; set_frequency_low(state, 0, v); return;
    case 0x6C: reg(state, offset) = v; set_frequency_low(state, 1, v); return;
    case 0x74: reg(state, offset) = v; set_frequency_low(state, 2, v); return;
    case 0x65: set_frequency_high(state, 0, v); return;
    case 0x6D: set_frequency_high(state, 1, v); return;
    case 0x75: set_frequency_high(state, 2, v); return;
    case 0x70:
        reg(state, offset) = v & 0xE0;
        if (!(v & 0x80)) state.channel[2].enabled = 0;
        return;
    case 0x73: reg(state, offset) = v & 0xE0; return;
    case 0x7C: {
        uint32_t old_shift = noise_shift_code(state);
        reg(state, offset) = v;
        uint32_t new_shift = v >> 4;
        // Codes 14 and 15 freeze the countdown, possibly at kNever, so lowering the shift has to
        // load a fresh period.
        if (old_shift >= 14 && new_shift < old_shift) state.channel[3].countdown = noise_period(state);
        return;
    }
    case 0x7D:
        reg(state, offset) = v & 0x40;
        control_rule(state, 3, v);
        return;
    case 0x80: reg(state, offset) = v & 0x77; return;
    case 0x81: reg(state, offset) = v; return;
    default: return;  // unused offsets read 0 and ignore writes
    }
}

}  // namespace pn
