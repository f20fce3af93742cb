// The mixer over the PCM buffers, sample-channel envelopes and the
// tone-channel output's pan and wave handling.
#include "services/sound_driver_fixture.h"

#include <cstdlib>

namespace pn {
namespace {

using test::TrackWriter;
using test::VoiceSpec;

// Supplies the helpers with which a test writes one channel record into emulated memory, runs the
// mixer or the whole driver over it, and reads back the PCM buffers and the record. Most mixer
// tests call the mixer directly with a short run of samples; the song-based ones go through
// frames. boot() has to come before any write to the sound area or a channel, and ROM data is
// placed before the mix that reads it.
class MixerTest : public SoundDriverTest {
protected:
    static constexpr uint32_t kSample = 0x8700900;
    static constexpr uint32_t kN = 16;
    // Buffer B starts 1584 bytes after buffer A (2432 - 848), which is nine segments of 176
    // samples. The two are adjacent, so one loop over 2 * 1584 bytes covers both.
    uint32_t buffer_a(uint32_t i) const { return kSoundArea + 848 + i; }
    uint32_t buffer_b(uint32_t i) const { return kSoundArea + 2432 + i; }
    // A started sample channel at full level and volumes.
    void start_channel(uint32_t c, uint8_t type, uint8_t right, uint8_t left, uint32_t frequency = 0) {
        test::GuestWriter(*core)
            .put8(c, 0x80)
            .put8(c + 1, type)
            .put8(c + 2, right)
            .put8(c + 3, left)
            .put8(c + 4, 255)
            .put8(c + 5, 255)
            .put8(c + 6, 255)
            .put8(c + 7, 0)
            .put8(c + 12, 0)
            .put32(c + 32, frequency)
            .put32(c + 36, kSample);
    }
    // One call advances the envelope by one frame's step, however few samples it mixes. With 16
    // samples, the source position and remaining length stay easy to follow by hand.
    bool mix(uint32_t c, uint32_t offset = 0) { return mix_sound_channel(*core, runner(), kSoundArea, c, offset, kN); }
    int8_t a(uint32_t i) { return int8_t(core->read8(buffer_a(i))); }
    int8_t b(uint32_t i) { return int8_t(core->read8(buffer_b(i))); }
};

TEST_F(MixerTest, NoReverbAndNoChannelsClearsTheFramesPart) {
    boot();
    // A nonzero pattern distinguishes bytes the driver cleared from bytes it never touched; zeros
    // would let a driver that clears nothing pass.
    for (uint32_t i = 0; i < 2 * 1584; ++i) core->write8(kSoundArea + 848 + i, 0x5A);
    ASSERT_TRUE(run_driver());
    uint32_t n = core->read32(kSoundArea + 16);
    for (uint32_t i = 0; i < n; ++i) {
        EXPECT_EQ(core->read8(buffer_a(i)), 0) << i;
        EXPECT_EQ(core->read8(buffer_b(i)), 0) << i;
    }
    EXPECT_EQ(core->read8(buffer_a(n)), 0x5A) << "only the frame's part";
}

TEST_F(MixerTest, ReverbMixesTheNextSegmentIntoThisOne) {
    boot();
    core->write8(kSoundArea + 5, 64);
    core->write8(kSoundArea + 4, 3);  // countdown 3: offset (9 - 3 + 1) * 176, source the next segment
    uint32_t n = 176, o = 7 * n;
    struct Case {
        int8_t a_src, b_src, a_now, b_now;
        int8_t expected;
    };
    // The four bytes are summed, multiplied by the reverb level and shifted right by 9: 160 * 64
    // >> 9 is 20. A negative result is raised by one, so -160 gives -20 and then -19, and -8 gives
    // -1 and then 0.
    const Case cases[] = {{40, 40, 40, 40, 20}, {-40, -40, -40, -40, -19}, {0, 0, 0, 8, 1}, {0, 0, 0, -8, 0}};
    for (uint32_t i = 0; i < 4; ++i) {
        const Case& c = cases[i];
        test::GuestWriter(*core)
            .put8(buffer_a(o + n + i), uint8_t(c.a_src))
            .put8(buffer_b(o + n + i), uint8_t(c.b_src))
            .put8(buffer_a(o + i), uint8_t(c.a_now))
            .put8(buffer_b(o + i), uint8_t(c.b_now));
    }
    // The reverb is called on its own, without the driver, so no channel mixing or envelope work
    // can alter the bytes compared below.
    apply_sound_reverb(*core, kSoundArea, o, n);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(a(o + i), cases[i].expected) << i;
        EXPECT_EQ(b(o + i), cases[i].expected) << i;
    }
}

// The countdown selects which segment is written, and the test checks that one as well as the
// segments that must stay as they were. With nine segments, countdown 3 writes segment 7 and reads
// segment 8.
TEST_F(MixerTest, ReverbSourceAndWritePositionFollowTheDmaCountdown) {
    boot();
    const uint32_t n = core->read32(kSoundArea + 16);
    const uint32_t period = core->read8(kSoundArea + 11);
    // The case table uses period - 2 as a segment number and reads up to segment 2, so a very
    // short period would make its cases overlap.
    ASSERT_GE(period, 4u);
    // The values differ by segment and by position, so a wrong source segment or a shifted index
    // changes the sum. They stay small and positive, which keeps the results below 128 and free of
    // the adjustment for negative results.
    auto a_value = [](uint32_t segment, uint32_t i) { return int(8 * segment + 8 + i % 4); };
    auto b_value = [](uint32_t segment, uint32_t) { return int(4 * segment + 4); };
    struct Case {
        uint32_t countdown;
        uint32_t write_segment, source_segment;
    };
    // The segment DMA plays next is mixed in; at countdown 2 that is the
    // buffer's start, since the streams restart there.
    const Case cases[] = {{0, 0, 1}, {1, 0, 1}, {2, period - 1, 0}, {3, period - 2, period - 1}, {period, 1, 2}};
    // Countdowns 0 and 1 both write segment 0, because the formula period - countdown + 1 would
    // otherwise point past the last segment.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.countdown);
        // Each case refills the buffers because the previous run replaced one segment with its
        // reverb result, which would otherwise feed into the next sum.
        for (uint32_t segment = 0; segment < period; ++segment)
            for (uint32_t i = 0; i < n; ++i)
                test::GuestWriter(*core)
                    .put8(buffer_a(segment * n + i), uint8_t(a_value(segment, i)))
                    .put8(buffer_b(segment * n + i), uint8_t(b_value(segment, i)));
        core->write8(kSoundArea + 5, 100);
        core->write8(kSoundArea + 4, uint8_t(c.countdown));
        ASSERT_TRUE(run_driver());
        for (uint32_t segment = 0; segment < period; ++segment) {
            // A stride of 7 shortens the check yet still meets all four values of i % 4, since 7
            // and 4 share no factor.
            for (uint32_t i = 0; i < n; i += 7) {
                int expected_a = a_value(segment, i), expected_b = b_value(segment, i);
                if (segment == c.write_segment) {
                    int sum = a_value(c.source_segment, i) + b_value(c.source_segment, i) + expected_a + expected_b;
                    // Both buffers receive the same value, because the reverb sums A and B from
                    // the two segments before scaling. The level is 100 here, so a sum of 40 gives
                    // 4000 >> 9 = 7.
                    expected_a = expected_b = (100 * sum) >> 9;
                }
                ASSERT_EQ(a(segment * n + i), expected_a) << segment << " " << i;
                ASSERT_EQ(b(segment * n + i), expected_b) << segment << " " << i;
            }
        }
    }
}

TEST_F(MixerTest, FixedRateSampleAddsOneSourceBytePerOutputSample) {
    std::vector<int8_t> samples = {0, 1, -1, 64, -64, 127, -128, 100, 50, 25, 12, 6, 3, 1, 0, -7, 9, 9};
    rom.put_bytes(kSample, test::sample_bytes(1000, false, 0, samples));
    boot();
    core->write8(kSoundArea + 7, 15);
    uint32_t c = sample_channel(0);
    // Type bit 3 selects the fixed rate. The odd frequency is there to show that it has no
    // influence: the source pointer still moves one byte per output sample.
    start_channel(c, 0x08, 255, 128, 0x12345678);
    ASSERT_TRUE(mix(c));
    // Level 255 at master 15: v = 255; outputs (255 * 255) >> 8 and (128 * 255) >> 8.
    EXPECT_EQ(core->read8(c + 10), 254);
    EXPECT_EQ(core->read8(c + 11), 127);
    for (uint32_t i = 0; i < kN; ++i) {
        // The shift rounds toward minus infinity, so a sample of -1 at volume 254 gives -254 >> 8
        // = -1 and not 0. Right goes to buffer A and left to buffer B.
        EXPECT_EQ(a(i), int8_t((254 * samples[i]) >> 8)) << i;
        EXPECT_EQ(b(i), int8_t((127 * samples[i]) >> 8)) << i;
    }
    // The sample data begins 16 bytes after the header's start. After 16 of the 18 samples, the
    // pointer has moved by 16 and the remaining count is 2.
    EXPECT_EQ(core->read32(c + 40), kSample + 16 + kN);
    EXPECT_EQ(core->read32(c + 24), samples.size() - kN);
    EXPECT_EQ(core->read8(c), 2) << "attack 255 goes straight to the decay phase";
}

// Mixing adds bytes without saturation. Each channel contributes 25400 >> 8 = 99, and the sum 198
// is stored as 198 - 256 = -58.
TEST_F(MixerTest, LoudChannelsWrapAroundInEightBits) {
    rom.put_bytes(kSample, test::sample_bytes(1000, false, 0, std::vector<int8_t>(32, 100)));
    boot();
    core->write8(kSoundArea + 7, 15);
    for (uint32_t i = 0; i < 2; ++i) {
        start_channel(sample_channel(i), 0x08, 255, 255);
        ASSERT_TRUE(mix(sample_channel(i)));
    }
    EXPECT_EQ(a(0), int8_t(2 * ((254 * 100) >> 8)));
    EXPECT_EQ(a(0), -58);
}

TEST_F(MixerTest, SampleEndFreesTheChannelAndKeepsTheRestOfTheBuffer) {
    rom.put_bytes(kSample, test::sample_bytes(1000, false, 0, {10, 20, 30, 40, 50, 60}));
    boot();
    // The value 3 stands for earlier mixer output. The channel must add to it while the sample
    // lasts, so the first byte becomes 3 + 9 = 12, and leave it unchanged afterwards.
    for (uint32_t i = 0; i < kN; ++i) core->write8(buffer_a(i), 3);
    core->write8(kSoundArea + 7, 15);
    uint32_t c = sample_channel(0);
    start_channel(c, 0x08, 255, 255);
    ASSERT_TRUE(mix(c));
    EXPECT_EQ(core->read8(c), 0);
    const int8_t played[] = {10, 20, 30, 40, 50, 60};
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(a(i), int8_t(3 + ((254 * played[i]) >> 8))) << i;
    for (uint32_t i = 6; i < kN; ++i) EXPECT_EQ(a(i), 3) << i;
}

TEST_F(MixerTest, LoopedFixedRateSampleRepeatsItsLoop) {
    rom.put_bytes(kSample, test::sample_bytes(1000, true, 2, {10, 20, 30, 40}));
    boot();
    core->write8(kSoundArea + 7, 15);
    uint32_t c = sample_channel(0);
    start_channel(c, 0x08, 255, 255);
    ASSERT_TRUE(mix(c));
    // Bit 0x10 of the status marks a looping channel. The start sets it from the sample header's
    // flags, and it stays set alongside the phase bits.
    EXPECT_EQ(core->read8(c) & 0x10, 0x10);
    // The loop starts at index 2 of four samples, so after 40 the output returns to 30 and the
    // first two values are not heard again.
    const int8_t expected[] = {10, 20, 30, 40, 30, 40, 30, 40};
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(a(i), int8_t((254 * expected[i]) >> 8)) << i;
}

TEST_F(MixerTest, InterpolatedSampleAtHalfSpeed) {
    rom.put_bytes(kSample, test::sample_bytes(1000, false, 0, {0, 100, 0, -100, 0, 100, 0, -100, 0, 0, 0, 0}));
    boot();
    core->write8(kSoundArea + 7, 15);
    // The word at offset 24 scales a channel's frequency. Set to 1, it makes the frequency itself
    // the step, in units where 1 << 23 is one source sample.
    core->write32(kSoundArea + 24, 1);
    uint32_t c = sample_channel(0);
    start_channel(c, 0x00, 255, 255, 1u << 22);  // half a source sample per output sample
    ASSERT_TRUE(mix(c));
    // Each odd output lies halfway between two source samples and is their average, after which
    // the volume is applied: 50 becomes 12700 >> 8 = 49.
    const int src[] = {0, 50, 100, 50, 0, -50, -100, -50, 0, 50, 100, 50};
    for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(a(i), int8_t((254 * src[i]) >> 8)) << i;
    // Sixteen outputs at half a sample each advance the source by exactly eight, which leaves the
    // stored fraction at zero.
    EXPECT_EQ(core->read32(c + 40), kSample + 16 + 8) << "the pointer stays on x0";
    EXPECT_EQ(core->read32(c + 28), 0u);
}

TEST_F(MixerTest, InterpolatedLoopWrapsTheOvershoot) {
    rom.put_bytes(kSample, test::sample_bytes(1000, true, 1, {90, 10, 20, 30}));
    boot();
    core->write8(kSoundArea + 7, 15);
    core->write32(kSoundArea + 24, 1);
    uint32_t c = sample_channel(0);
    start_channel(c, 0x00, 255, 255, 3u << 23);  // three source samples per output sample
    ASSERT_TRUE(mix(c));
    // Position 0, then 3; from there every step overshoots the end by 2 and
    // wraps into the loop 1..3 at position 3 again.
    EXPECT_EQ(a(0), int8_t((254 * 90) >> 8));
    EXPECT_EQ(a(1), int8_t((254 * 30) >> 8));
    EXPECT_EQ(a(2), int8_t((254 * 30) >> 8));
    // The mask 0xC7 leaves out the loop bit 0x10, so the check covers the start, release, echo and
    // phase bits.
    EXPECT_EQ(core->read8(c) & 0xC7, 2);
}

TEST_F(MixerTest, LoopLimitsAndRangeErrors) {
    // A loop start past the sample's end.
    rom.put_bytes(kSample, test::sample_bytes(1000, true, 9, {1, 2, 3, 4}));
    boot();
    uint32_t c = sample_channel(0);
    start_channel(c, 0x00, 255, 255, 1u << 23);
    EXPECT_FALSE(mix(c));
    EXPECT_EQ(runner().error, kSoundErrorRange);
    // The reported address is that of the loop start field in the sample header, not of the sample
    // data, so the error points at the bad value.
    EXPECT_EQ(runner().address, kSample + 8);
}

TEST_F(MixerTest, LoopWrapOfMoreThan512SubtractionsIsALoopLimit) {
    // A looped sample whose loop is empty never finishes its wrap.
    rom.put_bytes(kSample, test::sample_bytes(1000, true, 4, {1, 2, 3, 4}));
    boot();
    core->write32(kSoundArea + 24, 1);
    uint32_t c = sample_channel(0);
    start_channel(c, 0x00, 255, 255, 1u << 23);
    EXPECT_FALSE(mix(c));
    EXPECT_EQ(runner().error, kSoundErrorLoop);
    EXPECT_EQ(runner().address, kSample);
}

TEST_F(MixerTest, EnvelopePhases) {
    // The loop keeps the sample from running out: the ten mixes below need 160 samples and the
    // data holds 64. Otherwise the channel could be freed by the sample's end and hide the
    // envelope's result.
    rom.put_bytes(kSample, test::sample_bytes(1000, true, 0, std::vector<int8_t>(64, 0)));
    boot();
    uint32_t c = sample_channel(0);
    start_channel(c, 0x08, 255, 255);
    test::GuestWriter(*core).put8(c + 4, 100).put8(c + 5, 128).put8(c + 6, 64).put8(c + 7, 128).put8(c + 12, 20).put8(
        c + 13, 2);
    struct Step {
        uint8_t level;
        uint8_t phase_bits;  // status AND 0x47
    };
    // Attack 100 per frame to 255, decay halves to the sustain of 64.
    const Step steps[] = {{100, 3}, {200, 3}, {255, 2}, {127, 2}, {64, 1}, {64, 1}};
    // The start frame already applies one attack step. Then 200 + 100 is capped at 255 and enters
    // decay; 255 * 128 >> 8 is 127, and the next step gives 63, which is raised to the sustain
    // level of 64.
    for (const Step& s : steps) {
        ASSERT_TRUE(mix(c));
        EXPECT_EQ(core->read8(c + 9), s.level);
        EXPECT_EQ(core->read8(c) & 0x47, s.phase_bits);
    }
    // Release halves the level; at or below the echo volume the echo holds it.
    core->write8(c, uint8_t(core->read8(c) | 0x40));
    // Release goes from 64 to 32. The next step would give 16, which is not above the echo volume
    // of 20, so the level is set to 20 and status bit 0x04 marks the echo.
    const Step release[] = {{32, 0x41}, {20, 0x45}};
    for (const Step& s : release) {
        ASSERT_TRUE(mix(c));
        EXPECT_EQ(core->read8(c + 9), s.level);
        EXPECT_EQ(core->read8(c) & 0x47, s.phase_bits);
    }
    ASSERT_TRUE(mix(c));  // echo length 2 -> 1
    EXPECT_NE(core->read8(c), 0);
    ASSERT_TRUE(mix(c));  // the echo ends
    EXPECT_EQ(core->read8(c), 0);
}

TEST_F(MixerTest, EnvelopeStepsAtTheirBoundaries) {
    rom.put_bytes(kSample, test::sample_bytes(1000, true, 0, std::vector<int8_t>(64, 0)));
    boot();
    struct Case {
        const char* name;
        uint8_t status, level, attack, decay, sustain, release, echo_volume;
        uint8_t status_after, level_after;  // status 0: freed
    };
    // Each row places the level so that one step lands on a limit or one unit beside it. Decay by
    // 128 takes 128 to 64, which reaches the sustain level, while 130 gives 65 and remains in
    // decay.
    const Case cases[] = {
        {"release uses the release rate", 0x51, 100, 0, 64, 0, 128, 20, 0x51, 50},
        {"release down to the echo volume starts the echo", 0x51, 40, 0, 0, 0, 128, 20, 0x55, 20},
        {"release without an echo frees", 0x51, 1, 0, 0, 0, 128, 0, 0x00, 0},
        {"decay down to the sustain level sustains", 0x12, 128, 0, 128, 64, 0, 0, 0x11, 64},
        {"decay above the sustain level", 0x12, 130, 0, 128, 64, 0, 0, 0x12, 65},
        {"attack reaching 255 decays", 0x13, 155, 100, 0, 0, 0, 0, 0x12, 255},
        {"attack below 255", 0x13, 154, 100, 0, 0, 0, 0, 0x13, 254},
    };
    uint32_t c = sample_channel(0);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        start_channel(c, 0x08, 255, 255);
        // These statuses lack the start bit, so nothing loads the position or remaining length
        // from the header. Both are written by hand, with 32 samples left so that a mix of 16
        // cannot end the sample.
        test::GuestWriter(*core)
            .put8(c, k.status)
            .put8(c + 4, k.attack)
            .put8(c + 5, k.decay)
            .put8(c + 6, k.sustain)
            .put8(c + 7, k.release)
            .put8(c + 9, k.level)
            .put8(c + 12, k.echo_volume)
            .put8(c + 13, 5)
            .put32(c + 24, 32)
            .put32(c + 40, kSample + 16);
        ASSERT_TRUE(mix(c));
        EXPECT_EQ(core->read8(c), k.status_after);
        if (k.status_after != 0) {
            EXPECT_EQ(core->read8(c + 9), k.level_after);
        }
    }
}

TEST_F(MixerTest, OnlyBothLoopFlagBitsMakeASampleLoop) {
    for (uint8_t flags : {uint8_t(0x40), uint8_t(0x80), uint8_t(0xC0)}) {
        SCOPED_TRACE(int(flags));
        rom.put_bytes(kSample, test::sample_bytes(1000, true, 0, {1, 2, 3, 4}));
        rom.put8(kSample + 3, flags);
        boot();
        uint32_t c = sample_channel(0);
        start_channel(c, 0x08, 255, 255);
        ASSERT_TRUE(mix(c));
        // Four samples cannot fill sixteen outputs, so without a loop the channel is freed in this
        // mix. With one, the status is the loop bit 0x10 plus decay phase 2.
        EXPECT_EQ(core->read8(c), flags == 0xC0 ? 0x12 : 0) << "a sample without a loop ends";
    }
}

TEST_F(MixerTest, InterpolatedLoopWrapsAnOvershootOfAWholeLoop) {
    rom.put_bytes(kSample, test::sample_bytes(1000, true, 1, {90, 10, 20, 30}));
    boot();
    core->write8(kSoundArea + 7, 15);
    core->write32(kSoundArea + 24, 1);
    uint32_t c = sample_channel(0);
    start_channel(c, 0x00, 255, 255, 4u << 23);  // four source samples per output sample
    ASSERT_TRUE(mix(c));
    // Positions 0, 1, 2, 3, 1, 2, 3, ...: the loop 1..3 is three long, so
    // an overshoot of exactly three lands on its start.
    const int8_t expected[] = {90, 10, 20, 30, 10, 20, 30, 10};
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(a(i), int8_t((254 * expected[i]) >> 8)) << i;
}

TEST_F(MixerTest, InterpolatedChannelKeepsItsFractionForTheNextFrame) {
    rom.put_bytes(kSample, test::sample_bytes(1000, false, 0, std::vector<int8_t>(64, 0)));
    boot();
    core->write32(kSoundArea + 24, 1);
    uint32_t c = sample_channel(0);
    const uint32_t step = 0x2AAAAA;  // a third of a source sample
    start_channel(c, 0x00, 255, 255, step);
    ASSERT_TRUE(mix(c));
    // The low 23 bits are the fraction. Sixteen steps make 0x2AAAAA0, which is 5 whole samples and
    // a fraction of 0x2AAAA0; dropping that fraction would shift the pitch at each frame boundary.
    EXPECT_EQ(core->read32(c + 28), (kN * step) & 0x7FFFFF);
    EXPECT_EQ(core->read32(c + 40), kSample + 16 + (kN * step >> 23));
}

TEST_F(MixerTest, StartWithReleaseFreesTheChannel) {
    rom.put_bytes(kSample, test::sample_bytes(1000, false, 0, {1, 2}));
    boot();
    uint32_t c = sample_channel(0);
    start_channel(c, 0x08, 255, 255);
    // 0xC0 combines start with release: the note was let go before its first mix, so the channel
    // is freed without any output.
    core->write8(c, 0xC0);
    ASSERT_TRUE(mix(c));
    EXPECT_EQ(core->read8(c), 0);
    EXPECT_EQ(a(0), 0);
}

TEST_F(MixerTest, SampleVoicePlaysThroughTheDriver) {
    // Eight equal looping samples give a constant output, so the result does not depend on the
    // exact position within the sample.
    rom.put_bytes(kSample, test::sample_bytes(1000, true, 0, std::vector<int8_t>(8, 64)));
    put_voice(0, VoiceSpec{.type = 0x08, .data = kSample, .attack = 255, .decay = 255, .sustain = 255});
    TrackWriter t(kTrackData);
    t.voice(0).volume(127).note(0, 60, 127);
    // The loop label is taken after the note, so the jump repeats the wait alone and the note is
    // not started again.
    uint32_t loop = t.here();
    t.wait(24).jump(loop);
    put_song(1, 0, 0, {t});
    boot();
    ASSERT_TRUE(play_song(*core, 1, 0));
    frame();
    ASSERT_EQ(core->fault.kind, 0u);
    uint32_t c = sample_channel(0);
    EXPECT_EQ(core->read32(c + 44), track(0, 0));
    // Right and left outputs from velocity 127 and track volume 127 at master 13.
    uint32_t v = (255u * 14) >> 4;
    uint8_t right = uint8_t((core->read8(c + 2) * v) >> 8);
    EXPECT_EQ(core->read8(c + 10), right);
    EXPECT_GT(right, 0);
    uint32_t offset = 0;  // countdown after the first V-blank: 9, so offset (9 - 9 + 1) * 176
    // This form of the offset holds for a countdown of 2 or more; at 0 and 1 the driver writes the
    // first segment.
    offset = (core->read8(kSoundArea + 11) - core->read8(kSoundArea + 4) + 1) * 176u;
    EXPECT_EQ(a(offset), int8_t((right * 64) >> 8));
    EXPECT_EQ(b(offset), int8_t((core->read8(c + 11) * 64) >> 8));
}

TEST_F(MixerTest, SampleVoiceReachesTheOutputThroughSoundDma) {
    rom.put_bytes(kSample, test::sample_bytes(1000, true, 0, std::vector<int8_t>(8, 64)));
    put_voice(0, VoiceSpec{.type = 0x08, .data = kSample, .attack = 255, .decay = 255, .sustain = 255});
    TrackWriter t(kTrackData);
    t.voice(0).volume(127).note(0, 60, 127);
    uint32_t loop = t.here();
    t.wait(24).jump(loop);
    put_song(1, 0, 0, {t});
    boot();
    // The silent frames supply the resting output level, which is subtracted below so that the
    // comparison sees just the mixed sample's contribution.
    std::vector<AudioPair> silent = frames(3);
    ASSERT_FALSE(silent.empty());
    const int16_t quiet_right = silent.back().right;
    ASSERT_TRUE(play_song(*core, 1, 0));
    std::vector<AudioPair> playing = frames(4);
    ASSERT_EQ(core->fault.kind, 0u);
    // The mixed buffer reaches FIFO A (routed right) by DMA 1, paced by timer 0.
    int8_t mixed = a((core->read8(kSoundArea + 11) - core->read8(kSoundArea + 4) + 1) * 176u);
    ASSERT_GT(mixed, 0);
    const int expected = mixed * 4 * 64;  // FIFO A at 100 %, 64 output units per level step
    bool heard = false;
    for (AudioPair p : playing)
        if (std::abs(p.right - quiet_right - expected) <= 4 * 64) heard = true;
    EXPECT_TRUE(heard);
}

TEST_F(MixerTest, TonePanGoals) {
    boot();
    struct Case {
        uint8_t right, left, sustain;
        uint8_t goal, pan_bits, sustain_goal;
    };
    // The goal is the sum of both volumes divided by 16: 350 gives 21. When one side is at least
    // twice the other, the tone plays on that side alone and the goal is capped at 15, as with 100
    // and 200, where 300 >> 4 would be 18.
    const Case cases[] = {
        {200, 150, 15, 21, 0x22, (15 * 21 + 15) >> 4},  // balanced: the goal is not limited to 15
        {200, 50, 8, 15, 0x02, (8 * 15 + 15) >> 4},     // right only
        {50, 200, 8, 15, 0x20, (8 * 15 + 15) >> 4},     // left only
        {150, 200, 0, 21, 0x22, 0},
        {100, 200, 8, 15, 0x20, (8 * 15 + 15) >> 4},    // left at twice the right is left only
        {0, 0, 15, 0, 0x02, 0},
    };
    uint32_t c = tone_channel(2);
    for (const Case& k : cases) {
        test::GuestWriter(*core).put8(c + 2, k.right).put8(c + 3, k.left).put8(c + 6, k.sustain);
        set_psg_channel_pan(*core, c);
        EXPECT_EQ(core->read8(c + 10), k.goal) << int(k.right) << " " << int(k.left);
        EXPECT_EQ(core->read8(c + 27), k.pan_bits);
        EXPECT_EQ(core->read8(c + 25), k.sustain_goal);
    }
}

// One update of a tone channel record set up by hand: it is past its start
// and its counter decides what this frame does.
class ToneUpdateTest : public MixerTest {
protected:
    // Booting again for each record prevents registers and driver state from carrying over between
    // cases. Attack 2, decay 3 and release 4 are all different, so the counter after an update
    // shows which rate was reloaded.
    uint32_t setup(uint32_t n, uint8_t status, uint8_t counter, uint8_t volume) {
        boot();
        uint32_t c = tone_channel(n);
        test::GuestWriter(*core)
            .put8(c, status)
            .put8(c + 2, 128)
            .put8(c + 3, 128)  // goal 16, both sides
            .put8(c + 4, 2)
            .put8(c + 5, 3)
            .put8(c + 6, 8)
            .put8(c + 7, 4)
            .put8(c + 9, volume)
            .put8(c + 10, 16)
            .put8(c + 11, counter)
            .put8(c + 12, 10)
            .put8(c + 25, 8)
            .put8(c + 27, 0x22 & (0x11 << (n - 1)))
            .put8(c + 29, 0);
        core->write8(kSoundArea + 10, 5);  // no extra counter step this frame
        return c;
    }
    bool update() { return update_psg_channels(*core, runner()); }
};

TEST_F(ToneUpdateTest, EnvelopePhasesOfTheToneChannels) {
    struct Case {
        const char* name;
        uint8_t status, counter, volume, divider;
        uint8_t status_after, counter_after, volume_after;  // status 0: silenced
    };
    // The counter is reloaded and then decremented within the same update, so the results are one
    // below the rate: 7 leaves 6, decay 3 leaves 2 and attack 2 leaves 1. Volume moves by one unit
    // when the counter is at 0.
    const Case cases[] = {
        {"sustain reloads 7", 0x01, 0, 9, 5, 0x01, 6, 8},
        {"decay down to the sustain goal sustains", 0x02, 0, 9, 5, 0x01, 6, 8},
        {"decay above the sustain goal", 0x02, 0, 10, 5, 0x02, 2, 9},
        {"attack up to the goal decays", 0x03, 0, 15, 5, 0x02, 2, 16},
        {"attack below the goal", 0x03, 0, 14, 5, 0x03, 1, 15},
        // Echo volume (10 x goal 16 + 255) >> 8 = 1.
        {"release to 0 starts the echo", 0x00 | 0x40, 0, 1, 5, 0x44, 0, 1},
        {"an extra check when the divider reaches 0", 0x01, 1, 9, 1, 0x01, 6, 8},
        {"no extra check otherwise", 0x01, 1, 9, 5, 0x01, 0, 9},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        uint32_t c = setup(2, k.status, k.counter, k.volume);
        core->write8(kSoundArea + 10, k.divider);
        ASSERT_TRUE(update());
        EXPECT_EQ(core->read8(c), k.status_after);
        EXPECT_EQ(core->read8(c + 11), k.counter_after);
        EXPECT_EQ(int8_t(core->read8(c + 9)), k.volume_after);
    }
    setup(2, 0x01, 5, 9);
    core->write8(kSoundArea + 10, 0);
    ASSERT_TRUE(update());
    EXPECT_EQ(core->read8(kSoundArea + 10), 14) << "the frame divider counts 14 down to 0";
}

TEST_F(ToneUpdateTest, StartsProgramTheChannelRegisters) {
    // A square with attack 2 starts at volume 0 with the hardware envelope
    // rising (attack + 8 in the envelope register's low bits).
    uint32_t c = setup(2, 0x80, 0, 0);
    test::GuestWriter(*core).put8(c + 30, 0).put32(c + 36, 2).put32(c + 32, 0x500);
    ASSERT_TRUE(update());
    // The volume nibble is 0 and the low bits are attack 2 plus 8, giving 0x0A.
    EXPECT_EQ(core->read8(0x04000069), 0x0A);
    EXPECT_EQ(core->read8(0x04000068), 0x80) << "duty 2";
    EXPECT_EQ(core->read8(0x04000084) & 2, 2) << "triggered";

    // The noise channel's mode goes to bit 3 of its frequency register.
    c = setup(4, 0x80, 0, 0);
    test::GuestWriter(*core).put32(c + 36, 1).put32(c + 32, 0x21);
    ASSERT_TRUE(update());
    EXPECT_EQ(core->read8(0x0400007C), 0x29);

    // A wave note with a length is triggered with length enable.
    c = setup(3, 0x80, 0, 0);
    test::GuestWriter(*core).put8(c + 30, 0x20).put32(c + 36, 0x08700A00).put32(c + 32, 0x600);
    ASSERT_TRUE(update());
    // The trigger bit cannot be read back, so this register shows the length enable bit alone; the
    // channel status bit checked next proves the trigger.
    EXPECT_EQ(core->read8(0x04000075), 0x40);
    EXPECT_EQ(core->read8(0x04000084) & 4, 4);
}

TEST_F(ToneUpdateTest, EchoEndsWhenItsLengthRunsOut) {
    for (uint8_t length : {uint8_t(1), uint8_t(2)}) {
        SCOPED_TRACE(int(length));
        // Status 0x05 is a channel already in its echo. The counter of 3 is not due, so the echo
        // length is seen to count down each frame, independent of the envelope counter.
        uint32_t c = setup(2, 0x05, 3, 9);
        core->write8(c + 13, length);
        ASSERT_TRUE(update());
        EXPECT_EQ(core->read8(c), length == 1 ? 0 : 0x05);
    }
}

TEST_F(ToneUpdateTest, WaveChannelRefreshesItsVolumeAtEachCounterEnd) {
    // The two table entries differ so that the register reveals which volume was looked up: 0x40
    // belongs to the new volume 8, 0x60 to the old volume 9.
    rom.put8(kRomWaveVolume + 8, 0x40).put8(kRomWaveVolume + 9, 0x60);
    uint32_t c = setup(3, 0x01, 0, 9);
    ASSERT_TRUE(update());
    EXPECT_EQ(core->read8(c + 9), 8);
    EXPECT_EQ(core->read8(0x04000073), 0x40);
}

TEST_F(ToneUpdateTest, FrequencyFollowsTheDacResolution) {
    struct Case {
        uint8_t number;  // with type bit 3
        uint16_t bias;
        uint32_t frequency, adjusted;
    };
    // The top two bits of the bias register select the rounding. At 0 the frequency is rounded to
    // a multiple of 4, (0x401 + 2) & 0x7FC = 0x400; at 1 to a multiple of 2; at 2 it is kept.
    // Without type bit 3 nothing is rounded.
    const Case cases[] = {{0x09, 0x0200, 0x401, 0x400}, {0x09, 0x0200, 0x402, 0x404}, {0x09, 0x4200, 0x401, 0x402},
                          {0x09, 0x8200, 0x401, 0x401}, {0x01, 0x0200, 0x401, 0x401}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.bias << " " << int(k.number));
        uint32_t c = setup(1, 0x01, 5, 9);
        core->write16(0x04000088, k.bias);
        // Bit 1 at offset 29 requests a frequency update. The volume tests set bit 0 instead.
        test::GuestWriter(*core).put8(c + 1, k.number).put32(c + 32, k.frequency).put8(c + 29, 2);
        ASSERT_TRUE(update());
        EXPECT_EQ(core->read32(c + 32), k.adjusted);
        EXPECT_EQ(core->sound.psg.channel[0].frequency, k.adjusted);
    }
    // The noise channel keeps its 7-bit mode bit in the frequency register.
    uint32_t c = setup(4, 0x01, 5, 9);
    core->write8(0x0400007C, 0x08);
    test::GuestWriter(*core).put32(c + 32, 0x31).put8(c + 29, 2);
    ASSERT_TRUE(update());
    EXPECT_EQ(core->read8(0x0400007C), 0x39);
}

TEST_F(ToneUpdateTest, VolumeUpdateWritesEnvelopeAndPanRegisters) {
    uint32_t c = setup(2, 0x01, 5, 9);
    core->write8(0x04000081, 0xFF);
    core->write8(0x04000069, 0x0B);
    test::GuestWriter(*core).put8(c + 27, 0x02).put8(c + 29, 1);  // right only
    ASSERT_TRUE(update());
    // Channel 2 owns bits 0x22 of this register. Right only clears 0x20 and keeps 0x02, so 0xFF
    // becomes 0xDF and the other channels' routing survives.
    EXPECT_EQ(core->read8(0x04000081), 0xDF) << "only the channel's pan bits change";
    EXPECT_EQ(core->read8(0x04000069), 0x9B) << "volume, and the envelope bits read back";

    // The wave channel's volume code comes from the cartridge table by volume.
    rom.put8(kRomWaveVolume + 9, 0x60).put8(kRomWaveVolume + 10, 0x20);
    c = setup(3, 0x01, 5, 9);
    test::GuestWriter(*core).put8(c + 26, 0x80).put8(c + 29, 1);
    ASSERT_TRUE(update());
    EXPECT_EQ(core->read8(0x04000073), 0x60);
    EXPECT_EQ(core->read8(c + 26), 0x00) << "the trigger is sent once";
}

TEST_F(MixerTest, WaveChannelReloadsWaveRamOnlyWhenItsDataChanges) {
    constexpr uint32_t kWave = 0x8700A00, kOtherWave = 0x8700A40;
    std::vector<uint8_t> wave(16);
    // The nibbles run from 0 to 7, so a nibble of 15 in wave RAM can come only from data placed in
    // ROM as 0xFF.
    for (uint32_t i = 0; i < 16; ++i) wave[i] = uint8_t(0x11 * (i & 7));  // no nibble 15
    rom.put_bytes(kWave, wave);
    rom.put_bytes(kOtherWave, std::vector<uint8_t>(16, 0xFF));
    put_voice(0, VoiceSpec{.type = 3, .data = kWave, .sustain = 15});
    put_voice(1, VoiceSpec{.type = 3, .data = kOtherWave, .sustain = 15});
    TrackWriter t(kTrackData);
    t.voice(0).volume(127).note(2, 60, 127).wait(4).note(2, 62, 127).wait(4).voice(1).note(2, 64, 127);
    uint32_t loop = t.here();
    t.wait(24).jump(loop);
    put_song(1, 0, 0, {t});
    boot();
    auto has_nibble_15 = [&] {
        // Both banks are searched, because a reload may go to the one that is not playing.
        for (auto& bank : core->sound.psg.wave_ram)
            for (uint8_t byte : bank)
                if ((byte >> 4) == 15 || (byte & 15) == 15) return true;
        return false;
    };
    ASSERT_TRUE(play_song(*core, 1, 0));
    frame();
    uint32_t c = tone_channel(3);
    EXPECT_EQ(core->read32(c + 40), kWave);
    EXPECT_EQ(core->sound.psg.wave_ram[0][1], 0x11) << "loaded into the bank that then plays";
    // The same voice again: a reload would now copy the changed data.
    rom.put_bytes(kWave, std::vector<uint8_t>(16, 0xFF));
    frames(4);
    ASSERT_EQ(core->read8(c + 8), 62) << "the second note started";
    EXPECT_FALSE(has_nibble_15());
    frames(5);
    ASSERT_EQ(core->read8(c + 8), 64) << "the third note started";
    EXPECT_EQ(core->read32(c + 40), kOtherWave);
    EXPECT_TRUE(has_nibble_15());
    EXPECT_EQ(core->fault.kind, 0u);
}

TEST_F(MixerTest, ToneReleaseFadesAndFreesTheChannel) {
    put_voice(0, VoiceSpec{.type = 2, .data = 2, .sustain = 15, .release = 1});
    TrackWriter t(kTrackData);
    t.voice(0).volume(127).note(1, 69, 127);
    uint32_t loop = t.here();
    t.wait(48).jump(loop);
    put_song(1, 0, 0, {t});
    boot();
    ASSERT_TRUE(play_song(*core, 1, 0));
    frame();
    // 0xF8 is volume 15 in the high nibble, with an attack of 0 plus the rising bit 8 in the low
    // one.
    EXPECT_EQ(core->read8(0x04000069), 0xF8);
    frame();  // the gate of one tick ends: release with the hardware envelope
    // The low bits now hold the release rate of 1 without the rising bit, so the hardware fades
    // the tone from 15 while the driver counts its own volume down in step.
    EXPECT_EQ(core->read8(0x04000069), 0xF1);
    EXPECT_EQ(core->read8(tone_channel(2)) & 3, 0);
    frames(60);
    EXPECT_EQ(core->read8(tone_channel(2)), 0);
    // A freed channel is left at volume 0 with the direction bit set.
    EXPECT_EQ(core->read8(0x04000069), 0x08);
}

}  // namespace
}  // namespace pn
