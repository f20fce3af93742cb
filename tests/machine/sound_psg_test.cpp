// Tone and noise channels: waveform steps, the frame sequencer's lengths,
// sweep and envelopes, the register rules and the analog mix.
#include <gtest/gtest.h>

#include <vector>

#include "machine/sound_unit.h"

namespace pn {
namespace {

// Drives the tone and noise unit through register writes and exact cycle counts, then checks its
// state fields, status bits, read-back values and mixed output. Time moves only through
// psg_advance; every 0x8000 cycles the frame sequencer takes one of its eight steps, and
// psg.sequencer_step holds the one due next, so the first tick after a reset runs step 0. Channels
// are set up before their trigger write, since the envelope or the wave power decides whether the
// trigger enables them. Loops over cases reset and power up the unit again where a case needs a
// fresh start.
constexpr uint32_t kSequencerTick = 0x8000;

class PsgTest : public ::testing::Test {
protected:
    // Tests also call this themselves to start a case over. Power comes after the reset because
    // the unit ignores register writes while it is off, wave RAM excepted.
    void SetUp() override {
        reset_psg(psg);
        psg_set_power(psg, true);
    }
    void write(uint32_t offset, uint8_t v) { psg_write(psg, offset, v); }
    // Triggers square channel 2 at an 11-bit frequency.
    void trigger_square2(uint8_t duty_length, uint8_t envelope, uint16_t frequency) {
        write(0x68, duty_length);
        write(0x69, envelope);
        // The low byte goes in before the control register, whose bit 7 triggers the channel. For
        // 1792 = 0x700 the two writes are 0x00 and 0x87; bit 6, the length enable, stays clear.
        write(0x6C, uint8_t(frequency));
        write(0x6D, uint8_t(0x80 | (frequency >> 8)));
    }
    PsgState psg{};
};

TEST_F(PsgTest, SquareAt1792StepsEvery4096CyclesAndRepeatsAt512Hz) {
    trigger_square2(0x80, 0xF0, 1792);
    const PsgChannel& ch = psg.channel[1];
    EXPECT_EQ(ch.countdown, 4096u);
    EXPECT_EQ(psg_cycles_to_event(psg), 4096u);
    psg_advance(psg, 4095);
    EXPECT_EQ(ch.step, 0);
    EXPECT_EQ(ch.fresh, 1);
    psg_advance(psg, 1);
    EXPECT_EQ(ch.step, 1);
    EXPECT_EQ(ch.fresh, 0);
    psg_advance(psg, 7 * 4096);
    EXPECT_EQ(ch.step, 0);  // eight steps: one period in 32,768 cycles
    EXPECT_EQ(psg.cycles, 32768u);
}

TEST_F(PsgTest, TriggerPhaseAlignsSquaresButNotWaveOrNoise) {
    // Squares step on the 16-cycle grid of the unit's cycle count; the wave
    // and noise channels count their whole period from the trigger.
    struct Case {
        uint32_t offset;  // control register
        uint32_t period;
        bool aligned;
    };
    const Case channels[] = {{0x65, (2048 - 1792) * 16, true}, {0x6D, (2048 - 1792) * 16, true},
                             {0x75, (2048 - 1792) * 8, false}, {0x7D, 64 << 2, false}};
    for (const Case& c : channels) {
        for (uint32_t phase : {0u, 5u, 15u, 16u, 37u}) {
            SCOPED_TRACE(testing::Message() << std::hex << c.offset << std::dec << " phase " << phase);
            SetUp();
            psg_advance(psg, phase);
            write(0x63, 0xF0);
            write(0x69, 0xF0);
            write(0x79, 0xF0);
            write(0x70, 0x80);
            write(0x7C, 0x21);  // divisor 64, shift 2
            // Register 0x7C holds the noise divisor and shift instead of a frequency byte, so it
            // must keep the value written above.
            if (c.offset != 0x7D) write(c.offset - 1, uint8_t(1792 & 0xFF));
            write(c.offset, uint8_t(0x80 | 1792 >> 8));
            const PsgChannel& ch = psg.channel[(c.offset - 0x65) / 8];
            // A square's first step comes early by the trigger's offset within the 16-cycle grid:
            // at phase 37 that is 5, so 4096 - 5 = 4091 cycles.
            const uint32_t first = c.aligned ? c.period - phase % 16 : c.period;
            // Noise progress shows in the shift register and not in step. The value is taken after
            // the trigger, because the trigger loads the register's start value.
            const uint16_t shift = psg.noise_shift;
            psg_advance(psg, first - 1);
            EXPECT_EQ(ch.step, 0);
            EXPECT_EQ(psg.noise_shift, shift);
            psg_advance(psg, 1);
            if (c.offset == 0x7D) {
                EXPECT_NE(psg.noise_shift, shift);
            } else {
                EXPECT_EQ(ch.step, 1);
            }
        }
    }
}

TEST_F(PsgTest, TriggerAtEachSequencerStep) {
    // The next sequencer step decides the envelope's extra tick (next step
    // 7), the shortened fresh length and the extra length clock (odd).
    for (uint32_t k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        const bool odd = k & 1;
        SetUp();
        // After k ticks, steps 0 to k - 1 have run and step k is due next.
        psg_advance(psg, k * kSequencerTick);
        ASSERT_EQ(psg.sequencer_step, k);

        // Envelope 0xF1: one step down per step 7, the first one tick late
        // when triggered just before a step 7.
        trigger_square2(0, 0xF1, 0);
        const PsgChannel& ch = psg.channel[1];
        // From k = 3, steps 3 to 7 take five ticks. At k = 7 the step is one tick away, but the
        // extra count lets it pass without effect, and the next step 7 is eight ticks later, nine
        // in all.
        const uint32_t ticks = (7 - k) + 1 + (k == 7 ? 8 : 0);
        psg_advance(psg, (ticks - 1) * kSequencerTick);
        EXPECT_EQ(ch.volume, 15);
        psg_advance(psg, kSequencerTick);
        EXPECT_EQ(ch.volume, 14);

        // A zero length counter reloads with 64 (wave 256), one less with
        // length enable before an odd step.
        SetUp();
        psg_advance(psg, k * kSequencerTick);
        write(0x69, 0xF0);
        // 0xC0 triggers and enables the length in one write. No length was loaded before, so the
        // trigger itself has to fill the counter.
        write(0x6D, 0xC0);
        EXPECT_EQ(psg.channel[1].length_counter, odd ? 63 : 64);
        write(0x70, 0x80);
        write(0x75, 0xC0);
        EXPECT_EQ(psg.channel[2].length_counter, odd ? 255 : 256);
        write(0x79, 0xF0);
        write(0x7D, 0x80);  // no length enable: the full reload
        EXPECT_EQ(psg.channel[3].length_counter, 64);

        // Turning length enable on before an odd step clocks it once.
        SetUp();
        psg_advance(psg, k * kSequencerTick);
        write(0x62, 62);  // length 2
        write(0x63, 0xF0);
        write(0x65, 0x80);
        // Bit 7 is clear, so this write turns the length enable on without a second trigger. The
        // clock comes from the bit's change from 0 to 1, which is why writing the same value again
        // does nothing.
        write(0x65, 0x40);
        EXPECT_EQ(psg.channel[0].length_counter, odd ? 1 : 2);
        write(0x65, 0x40);  // already enabled: no further clock
        EXPECT_EQ(psg.channel[0].length_counter, odd ? 1 : 2);
        write(0x68, 63);  // length 1: the extra clock disables the channel
        write(0x69, 0xF0);
        write(0x6D, 0x80);
        write(0x6D, 0x40);
        EXPECT_EQ(psg.channel[1].enabled, odd ? 0 : 1);
    }
}

TEST_F(PsgTest, DutyPatternsGiveTheirShareOfHighSteps) {
    struct Case {
        uint8_t duty;
        int high_steps;
    };
    for (Case c : {Case{0, 1}, Case{1, 2}, Case{2, 4}, Case{3, 6}}) {
        SCOPED_TRACE(int(c.duty));
        reset_psg(psg);
        psg_set_power(psg, true);
        write(0x80, 0x00);  // right volume 0: factor 4
        write(0x81, 0x02);  // channel 2 to the right only
        trigger_square2(uint8_t(c.duty << 6), 0xF0, 2047);  // 16 cycles per step
        EXPECT_EQ(psg_mix(psg).right, -60) << "silent while fresh";
        int high = 0;
        // Eight steps cover the whole duty pattern once, so the count does not depend on where it
        // starts. With volume 15 and factor 4 a high step gives 60 and a low one -60, and 128
        // cycles are too few to reach a sequencer step.
        for (int i = 0; i < 8; ++i) {
            psg_advance(psg, 16);
            int32_t r = psg_mix(psg).right;
            EXPECT_TRUE(r == 60 || r == -60) << r;
            if (r == 60) ++high;
        }
        EXPECT_EQ(high, c.high_steps);
    }
}

TEST_F(PsgTest, EnvelopeRegisterDecidesWhetherATriggerEnables) {
    struct Case {
        uint8_t envelope;
        bool enabled;
        uint8_t volume;
    };
    // The upper five bits, volume and direction, decide. 0x07 holds only a period and stays off,
    // while 0x08 starts at volume 0 with an increasing envelope and counts as on.
    for (Case c : {Case{0x00, false, 0}, Case{0x07, false, 0}, Case{0x08, true, 0}, Case{0xA0, true, 10}}) {
        SCOPED_TRACE(int(c.envelope));
        reset_psg(psg);
        psg_set_power(psg, true);
        trigger_square2(0, c.envelope, 1000);
        EXPECT_EQ(psg.channel[1].enabled, c.enabled);
        EXPECT_EQ(psg.channel[1].volume, c.volume);
        EXPECT_EQ(psg_status(psg), c.enabled ? 2 : 0);
    }
}

TEST_F(PsgTest, DecreasingEnvelopeStepsEvery64thOfASecondAndStopsAtZero) {
    trigger_square2(0, 0xF1, 1000);
    const PsgChannel& ch = psg.channel[1];
    constexpr uint32_t k64th = 8 * kSequencerTick;  // 262,144 cycles
    psg_advance(psg, k64th - 1);
    EXPECT_EQ(ch.volume, 15);
    psg_advance(psg, 1);
    EXPECT_EQ(ch.volume, 14);
    psg_advance(psg, 14 * k64th);
    EXPECT_EQ(ch.volume, 0);
    // Reaching zero does not end the envelope yet. The next step 7, which finds no room to go
    // lower, clears envelope_active.
    EXPECT_EQ(ch.envelope_active, 1);
    psg_advance(psg, k64th);
    EXPECT_EQ(ch.volume, 0);
    EXPECT_EQ(ch.envelope_active, 0);
}

TEST_F(PsgTest, LengthCounterDisablesTheChannel) {
    // Length 62 -> 2 ticks; length enable; lengths count on even sequencer steps.
    write(0x68, 62);
    write(0x69, 0xF0);
    write(0x6D, 0xC0);
    // 64 - 62 = 2. The trigger comes before step 0, an even one, so the length enable takes no
    // extra count.
    EXPECT_EQ(psg.channel[1].length_counter, 2);
    psg_advance(psg, kSequencerTick);  // step 0
    EXPECT_EQ(psg.channel[1].enabled, 1);
    psg_advance(psg, 2 * kSequencerTick);  // steps 1 and 2
    EXPECT_EQ(psg.channel[1].enabled, 0);
}

TEST_F(PsgTest, SweepOverflowRules) {
    // Period 1, shift 1, addition.
    write(0x60, 0x11);
    write(0x62, 0);
    write(0x63, 0xF0);
    write(0x64, uint8_t(1500 & 0xFF));
    write(0x65, uint8_t(0x80 | (1500 >> 8)));
    EXPECT_EQ(psg.channel[0].enabled, 0) << "1500 + 750 overflows at the trigger";

    reset_psg(psg);
    psg_set_power(psg, true);
    write(0x60, 0x11);
    write(0x63, 0xF0);
    write(0x64, uint8_t(1000 & 0xFF));
    write(0x65, uint8_t(0x80 | (1000 >> 8)));
    EXPECT_EQ(psg.channel[0].enabled, 1);
    psg_advance(psg, 2 * kSequencerTick);  // steps 0 and 1
    EXPECT_EQ(psg.channel[0].frequency, 1000);
    psg_advance(psg, kSequencerTick);  // step 2: the sweep
    // The sweep stores 1000 + 500 and then checks the value after it at once, so the channel goes
    // off with the new frequency already in place.
    EXPECT_EQ(psg.channel[0].frequency, 1500);
    EXPECT_EQ(psg.channel[0].enabled, 0) << "the second computation (2250) overflows";
}

TEST_F(PsgTest, SweepStepsAtSequencerSteps2And6) {
    struct Case {
        const char* name;
        uint8_t sweep;
        uint16_t frequency;
        bool enabled_at_trigger;
        uint16_t after_step_2, after_step_6;  // 0: disabled by then
    };
    // The sweep byte holds the period in bits 4-6, subtraction in bit 3 and the shift in bits 0-2.
    // With 0x12, 1000 + 250 = 1250 and 1250 + 312 = 1562; with 0x1A, 1000 - 250 = 750 and 750 -
    // 187 = 563. In the first case 2047 passes at the trigger, but 2047 + 1023 overflows when step
    // 2 looks ahead.
    const Case cases[] = {
        {"1365 + 682 is exactly 0x7FF", 0x11, 1365, true, 0, 0},
        {"period 1, shift 2", 0x12, 1000, true, 1250, 1562},
        {"period 2 skips a sweep step", 0x22, 1000, true, 1000, 1250},
        {"shift 0 checks but never changes", 0x10, 500, true, 500, 500},
        {"period 0 still checks at the trigger", 0x01, 1500, false, 0, 0},
        {"period 0 never changes", 0x01, 1000, true, 1000, 1000},
        {"subtraction", 0x1A, 1000, true, 750, 563},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        write(0x60, c.sweep);
        write(0x63, 0xF0);
        write(0x64, uint8_t(c.frequency));
        write(0x65, uint8_t(0x80 | c.frequency >> 8));
        EXPECT_EQ(psg.channel[0].enabled, c.enabled_at_trigger);
        if (!c.enabled_at_trigger) continue;
        psg_advance(psg, 3 * kSequencerTick);  // steps 0-2
        EXPECT_EQ(psg.channel[0].enabled, c.after_step_2 != 0);
        if (c.after_step_2) {
            EXPECT_EQ(psg.channel[0].frequency, c.after_step_2);
        }
        psg_advance(psg, 4 * kSequencerTick);  // steps 3-6
        EXPECT_EQ(psg.channel[0].enabled, c.after_step_6 != 0);
        if (c.after_step_6) {
            EXPECT_EQ(psg.channel[0].frequency, c.after_step_6);
        }
    }
}

TEST_F(PsgTest, EnvelopesOfBothSquaresAndTheNoise) {
    struct Case {
        uint32_t envelope_register, control_register;
        uint8_t envelope;
        uint8_t volumes[3];  // after 0, 1 and 2 envelope ticks (step 7)
    };
    // The upper four bits are the start volume, bit 3 the direction and the low three bits the
    // period in envelope ticks. 0xF2 needs two ticks for each change, hence 15, 15, 14.
    const Case cases[] = {
        {0x63, 0x65, 0x09, {0, 1, 2}},    // increase from 0
        {0x69, 0x6D, 0xE9, {14, 15, 15}},  // increase stops at 15
        {0x79, 0x7D, 0xF1, {15, 14, 13}},  // the noise channel too
        {0x69, 0x6D, 0xF2, {15, 15, 14}},  // period 2
        {0x69, 0x6D, 0xF0, {15, 15, 15}},  // period 0: no change
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.envelope_register << " " << int(c.envelope));
        SetUp();
        write(c.envelope_register, c.envelope);
        write(c.control_register, 0x80);
        const PsgChannel& ch = psg.channel[c.envelope_register == 0x63 ? 0 : c.envelope_register == 0x69 ? 1 : 3];
        for (int tick = 0; tick < 3; ++tick) {
            EXPECT_EQ(ch.volume, c.volumes[tick]) << tick;
            psg_advance(psg, 8 * kSequencerTick);
        }
    }
}

TEST_F(PsgTest, LengthRegistersAndTheLengthEnable) {
    struct Case {
        uint32_t length_register, control_register;
        uint8_t value;
        uint16_t length;
    };
    // Squares and noise count 64 minus the low six bits, the wave channel 256 minus the whole
    // byte. 0xC5 leaves 5 without its two duty bits and gives 59; 0x05 gives 251 for the wave.
    const Case cases[] = {{0x62, 0x65, 0xC5, 59}, {0x68, 0x6D, 0x3F, 1}, {0x72, 0x75, 0x05, 251}, {0x78, 0x7D, 0x30, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.length_register);
        const int n = int(c.control_register - 0x65) / 8;
        for (bool enable : {false, true}) {
            SetUp();
            write(0x63, 0xF0);
            write(0x69, 0xF0);
            write(0x79, 0xF0);
            write(0x70, 0x80);
            write(c.length_register, c.value);
            EXPECT_EQ(psg.channel[n].length_counter, c.length);
            write(c.control_register, enable ? 0xC0 : 0x80);
            // Lengths count on the even steps, from step 0: the last count
            // comes at tick 2 * length - 1.
            psg_advance(psg, (2 * c.length - 2) * kSequencerTick);
            // A length of 59 has had 58 counts after 116 ticks and ends on tick 117. For length 1
            // the advance above is zero cycles long and the single tick below is enough.
            EXPECT_EQ(psg.channel[n].enabled, 1);
            psg_advance(psg, kSequencerTick);
            EXPECT_EQ(psg.channel[n].enabled, enable ? 0 : 1) << "only with length enable";
        }
    }
}

TEST_F(PsgTest, ChannelEnableRules) {
    // Envelope writes below 8 (volume 0, decrease) switch a square or the
    // noise off; the wave channel follows its power bit at the trigger and
    // at every write.
    struct Case {
        uint32_t offset;
        uint8_t value;
        uint8_t status;
    };
    // Status bit n stands for channel n + 1, so a status of 0x0D has lost channel 2 and 0x0B the
    // wave channel. Writing 0x08 or 0x0F to an envelope keeps its channel on although the volume
    // is 0, because bit 3 asks for an increase.
    const Case cases[] = {{0x69, 0x08, 0x0F}, {0x69, 0x07, 0x0D}, {0x63, 0x00, 0x0E}, {0x79, 0x0F, 0x0F},
                          {0x79, 0x07, 0x07}, {0x70, 0x7F, 0x0B}, {0x70, 0x80, 0x0F}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.offset << " " << int(c.value));
        SetUp();
        for (uint32_t r : {0x63u, 0x69u, 0x79u}) write(r, 0xF0);
        write(0x70, 0x80);
        for (uint32_t r : {0x65u, 0x6Du, 0x75u, 0x7Du}) write(r, 0x80);
        ASSERT_EQ(psg_status(psg), 0x0F);
        write(c.offset, c.value);
        EXPECT_EQ(psg_status(psg), c.status);
    }
    SetUp();
    write(0x70, 0x00);
    write(0x75, 0x80);
    EXPECT_EQ(psg_status(psg), 0) << "a wave channel without power stays off";
}

TEST_F(PsgTest, PowerWritesOnlyActOnAChange) {
    write(0x69, 0xF0);
    write(0x6D, 0xC0);
    write(0x80, 0x77);
    // Three ticks move the sequencer off step 0; without them a restart by the repeated power-on
    // could not be seen.
    psg_advance(psg, 3 * kSequencerTick);
    psg_set_power(psg, true);  // already on
    EXPECT_EQ(psg_status(psg), 0x02);
    EXPECT_EQ(psg_read(psg, 0x80), 0x77);
    EXPECT_EQ(psg.sequencer_step, 3);
    psg_set_power(psg, false);
    psg_set_power(psg, true);
    EXPECT_EQ(psg_status(psg), 0);
    EXPECT_EQ(psg_read(psg, 0x80), 0);
    EXPECT_EQ(psg.sequencer_step, 0) << "the sequencer restarts at step 0";
}

TEST_F(PsgTest, NoiseOutputAndFifteenBitFeedback) {
    write(0x80, 0x00);
    write(0x81, 0x08);  // noise to the right, factor 4
    write(0x79, 0xF0);
    write(0x7C, 0x00);
    write(0x7D, 0x80);
    EXPECT_EQ(psg_mix(psg).right, -15 * 4) << "output 0";
    // This has to follow the trigger, which would load its own start value. With only bit 0 set,
    // one step shifts out a 1, leaves 0 and puts the feedback into bits 14 and 13, which is
    // 0x6000.
    psg.noise_shift = 1;
    psg_advance(psg, 32);
    EXPECT_EQ(psg.noise_shift, 0x6000);
    EXPECT_EQ(psg_mix(psg).right, 15 * 4) << "output 1 plays the volume";
}

TEST_F(PsgTest, ForcedThreeQuarterWaveVolumeRoundsDown) {
    write(0x81, 0x04);
    write(0x70, 0x40);  // bank 1 plays: the bus reaches bank 0
    write(0x90, 0xDD);
    write(0x70, 0x80);
    write(0x73, 0x80);
    write(0x74, 0xFF);
    write(0x75, 0x87);
    psg_advance(psg, 8);
    ASSERT_EQ(psg.channel[2].current_sample, 13);
    // 13 * 3 / 4 = 9.75 becomes 9, which gives -12; rounding up to 10 would give -20. The wave
    // channel enters the mix inverted, as 15 - 2 * 9.
    EXPECT_EQ(psg_mix(psg).right, (15 - 2 * 9) * 4);
}

TEST_F(PsgTest, ClearingSubtractAfterANegatedSweepDisablesChannel1) {
    write(0x60, 0x19);  // period 1, subtract, shift 1
    write(0x63, 0xF0);
    write(0x64, 0x00);
    write(0x65, 0x84);
    EXPECT_EQ(psg.sweep_negated, 1);
    EXPECT_EQ(psg.channel[0].enabled, 1);
    // Bit 3 goes from subtract to add. The sum 1024 + 512 would not overflow, so the channel goes
    // off only because the trigger has already computed a subtraction.
    write(0x60, 0x11);
    EXPECT_EQ(psg.channel[0].enabled, 0);
}

TEST_F(PsgTest, TwoBankWavePlaysAll64SamplesBeforeRepeating) {
    // Play bank 0 in two-bank mode; the bus then reaches bank 1.
    write(0x70, 0xA0);
    for (uint32_t i = 0; i < 16; ++i) write(0x90 + i, 0xFF);
    write(0x70, 0xE0);  // play bank 1; the bus reaches bank 0
    // Each byte holds two samples, upper half first. Bank 0 becomes the ramp 0 to 15 twice (byte 3
    // is 0x67) against a constant 15 in bank 1, so the samples show which bank is playing.
    for (uint32_t i = 0; i < 16; ++i) write(0x90 + i, uint8_t(((2 * i) & 15) << 4 | ((2 * i + 1) & 15)));
    write(0x70, 0xA0);  // back to bank 0 first
    write(0x73, 0x20);  // 100 %
    write(0x74, 0xFF);
    write(0x75, 0x87);  // frequency 2047: 8 cycles per sample
    std::vector<int> samples;
    for (int i = 0; i < 128; ++i) {
        psg_advance(psg, 8);
        samples.push_back(psg.channel[2].current_sample);
    }
    for (int i = 0; i < 32; ++i) EXPECT_EQ(samples[i], i & 15) << i;
    for (int i = 32; i < 64; ++i) EXPECT_EQ(samples[i], 15) << i;
    for (int i = 0; i < 64; ++i) EXPECT_EQ(samples[i + 64], samples[i]) << i;
}

TEST_F(PsgTest, OneBankWaveRepeatsAfter32Samples) {
    write(0x70, 0x80);  // bus reaches bank 1, bank 0 plays
    write(0x70, 0xC0);  // bank 1 plays; bus reaches bank 0
    // Byte 0 is 0x0F and byte 1 is 0x1E, so the samples begin 0, 15, 1, 14, and swapped halves
    // would show in the first two.
    for (uint32_t i = 0; i < 16; ++i) write(0x90 + i, uint8_t(i << 4 | (15 - i)));
    write(0x70, 0x80);
    write(0x73, 0x20);
    write(0x74, 0xFF);
    write(0x75, 0x87);
    std::vector<int> samples;
    for (int i = 0; i < 64; ++i) {
        psg_advance(psg, 8);
        samples.push_back(psg.channel[2].current_sample);
    }
    for (int i = 0; i < 32; ++i) EXPECT_EQ(samples[i + 32], samples[i]);
    EXPECT_EQ(samples[0], 0);
    EXPECT_EQ(samples[1], 15);
}

TEST_F(PsgTest, NoiseShiftCodes14And15NeverStep) {
    for (uint8_t code : {uint8_t(0xE0), uint8_t(0xF3)}) {
        reset_psg(psg);
        psg_set_power(psg, true);
        write(0x79, 0xF0);
        write(0x7C, code);
        write(0x7D, 0x80);
        uint16_t shift = psg.noise_shift;
        // A noise channel that never steps offers no event of its own, which leaves the
        // sequencer's countdown as the next one.
        EXPECT_EQ(psg_cycles_to_event(psg), psg.sequencer_countdown);
        psg_advance(psg, 1000000);
        EXPECT_EQ(psg.noise_shift, shift);
        // Lowering the shift code starts the steps at once.
        write(0x7C, 0x00);
        EXPECT_EQ(psg.channel[3].countdown, 32u);
    }
}

TEST_F(PsgTest, NoiseLfsrFifteenAndSevenBitModes) {
    struct Case {
        uint8_t code;
        uint16_t after_first_steps[3];
    };
    // 15-bit: 0x4000 >> 1 = 0x2000 ... ; 7-bit: 0x40 >> 1 ...
    for (Case c : {Case{0x00, {0x2000, 0x1000, 0x0800}}, Case{0x08, {0x20, 0x10, 0x08}}}) {
        reset_psg(psg);
        psg_set_power(psg, true);
        write(0x79, 0xF0);
        write(0x7C, c.code);
        write(0x7D, 0x80);
        // The single set bit starts at the top of the register. Until it reaches bit 0 each step
        // shifts out a 0 and adds no feedback, so the value just halves.
        for (uint16_t expected : c.after_first_steps) {
            psg_advance(psg, 32);
            EXPECT_EQ(psg.noise_shift, expected);
            EXPECT_EQ(psg.channel[3].current_sample, 0);
        }
    }
    // Output 1 feeds the taps back.
    reset_psg(psg);
    psg_set_power(psg, true);
    write(0x79, 0xF0);
    write(0x7C, 0x08);
    write(0x7D, 0x80);
    psg.noise_shift = 1;
    psg_advance(psg, 32);
    EXPECT_EQ(psg.noise_shift, 0x60);
    EXPECT_EQ(psg.channel[3].current_sample, 1);
}

TEST_F(PsgTest, RegisterReadMasks) {
    struct Case {
        uint32_t offset;
        uint8_t written;
        uint8_t read;
    };
    // The values for the four control registers leave bit 7 clear, so no channel is triggered, and
    // only bit 6, the length enable, reads back from them. Each register is read right after its
    // own write, so what earlier rows left behind does not matter.
    const Case cases[] = {
        {0x60, 0xFF, 0x7F}, {0x61, 0xFF, 0x00}, {0x62, 0xFF, 0xC0}, {0x63, 0xFF, 0xFF}, {0x64, 0xFF, 0x00},
        {0x65, 0x7F, 0x40}, {0x68, 0xFF, 0xC0}, {0x69, 0xFF, 0xFF}, {0x6C, 0xFF, 0x00}, {0x6D, 0x47, 0x40},
        {0x70, 0xFF, 0xE0}, {0x72, 0xFF, 0x00}, {0x73, 0xFF, 0xE0}, {0x74, 0xFF, 0x00}, {0x75, 0x7F, 0x40},
        {0x78, 0xFF, 0x00}, {0x79, 0xFF, 0xFF}, {0x7C, 0xFF, 0xFF}, {0x7D, 0x7F, 0x40}, {0x80, 0xFF, 0x77},
        {0x81, 0xFF, 0xFF}, {0x7E, 0xFF, 0x00},
    };
    for (const Case& c : cases) {
        write(c.offset, c.written);
        EXPECT_EQ(psg_read(psg, c.offset), c.read) << std::hex << c.offset;
    }
}

TEST_F(PsgTest, PowerOffIgnoresRegisterWritesButKeepsWaveRam) {
    psg_set_power(psg, false);
    write(0x80, 0x77);
    write(0x63, 0xF0);
    write(0x65, 0x80);
    // Register 0x70 is still 0 after the reset, so bank 0 is selected and the bus reaches bank 1,
    // where the byte is looked for below.
    write(0x90, 0x5A);
    EXPECT_EQ(psg_read(psg, 0x80), 0);
    EXPECT_EQ(psg_read(psg, 0x63), 0);
    EXPECT_EQ(psg.channel[0].running, 0);
    EXPECT_EQ(psg_read(psg, 0x90), 0x5A);
    EXPECT_EQ(psg.wave_ram[1][0], 0x5A);
    EXPECT_EQ(psg_status(psg), 0);
    EXPECT_EQ(psg_mix(psg).left, 0);
    psg_set_power(psg, true);
    EXPECT_EQ(psg.wave_ram[1][0], 0x5A) << "wave RAM survives power changes";
}

TEST_F(PsgTest, SilentChannelsStillPullTheMixDown) {
    write(0x80, 0x70);  // left volume 7, right volume 0
    write(0x81, 0xF0);  // all four to the left
    PsgMix m = psg_mix(psg);
    // A silent square or noise channel gives -15 and the inverted wave channel +15. The sum of -30
    // times the factor for volume 7, (7 + 1) * 4 = 32, is -960.
    EXPECT_EQ(m.left, (-15 - 15 + 15 - 15) * 32);
    EXPECT_EQ(m.right, 0);
}

TEST_F(PsgTest, WaveVolumeCodes) {
    struct Case {
        uint8_t reg73;
        int expected_digital;  // for sample 12
    };
    // Analog for channel 3 is 15 - 2d; right volume 0 gives factor 4.
    for (Case c : {Case{0x00, 0}, Case{0x20, 12}, Case{0x40, 6}, Case{0x60, 3}, Case{0x80, 9}}) {
        reset_psg(psg);
        psg_set_power(psg, true);
        write(0x81, 0x04);
        write(0x70, 0x40);  // bank 1 plays: the bus reaches bank 0
        // Both halves are 12, so it does not matter which one plays first, and 12 divides by 4, so
        // none of the volume codes needs rounding here.
        write(0x90, 0xCC);
        write(0x70, 0x80);
        write(0x73, c.reg73);
        write(0x74, 0xFF);
        write(0x75, 0x87);
        psg_advance(psg, 8);
        ASSERT_EQ(psg.channel[2].current_sample, 12);
        EXPECT_EQ(psg_mix(psg).right, (15 - 2 * c.expected_digital) * 4) << int(c.reg73);
    }
}

}  // namespace
}  // namespace pn
