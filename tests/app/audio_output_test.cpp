/*
 * Follows samples from 16-bit input through the DC filter and the gain into the SDL queue, and
 * checks how pausing, clearing and refused chunks affect that path. Pure functions come first,
 * then an output without a device, then a fixture on SDL's dummy driver. Tests that must see or
 * refuse queued data point `queue_audio` at a spy, whose static records outlive a test and so are
 * cleared before use. The filter state lives in the output and carries over from push to push
 * until it is cleared. The last test covers the language list of the settings tab.
 */
#include "app/audio_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "app/video_audio_tab.h"
#include "app/translation.h"

namespace pn {
namespace {

TEST(AudioFilter, ConstantInputStartsAtItsValueAndDecays) {
    std::vector<int16_t> in(16, 16384);
    std::vector<float> out(in.size());
    DcState state;
    filter_audio_chunk(in.data(), in.size(), out.data(), state, 1.0f);
    // Sixteen interleaved samples make 8 stereo frames. The first output is 16384 / 32768 = 0.5;
    // after that the input no longer changes, and each frame is the one before times the pole.
    for (size_t frame = 0; frame < 8; ++frame) {
        const float expected = 0.5f * std::pow(kDcBlockPole, float(frame));
        EXPECT_NEAR(out[2 * frame], expected, 1e-6) << frame;
        EXPECT_NEAR(out[2 * frame + 1], expected, 1e-6) << frame;
    }
    // Plain arithmetic without the filter: dividing by 32768 maps the lowest sample to exactly -1.
    EXPECT_FLOAT_EQ(float(int16_t(-32768)) / 32768.0f, -1.0f);
}

TEST(AudioFilter, ChannelsAreFilteredApartAndGainScalesTheOutput) {
    // The left channel holds the lowest sample and the right one is silent, so any mixing of the
    // two would show up in `out[1]` or `out[3]`.
    const int16_t in[] = {-32768, 0, -32768, 0};
    float out[4];
    DcState state;
    filter_audio_chunk(in, 4, out, state, 0.5f);
    EXPECT_FLOAT_EQ(out[0], -0.5f);
    EXPECT_FLOAT_EQ(out[1], 0.0f);
    EXPECT_FLOAT_EQ(out[3], 0.0f);
    EXPECT_NEAR(out[2], -0.5f * kDcBlockPole, 1e-6);
    // The filter state is the unscaled one.
    EXPECT_NEAR(state.s[0], -1.0f + kDcBlockPole * kDcBlockPole, 1e-6);
}

TEST(AudioGain, VolumeIsClampedAndMuteSilences) {
    struct Case {
        int32_t volume;
        bool mute;
        float gain;
    };
    // Covers values beyond both ends of 0 to 100, and mute overriding full volume.
    for (const Case& c : {Case{80, false, 0.8f}, Case{150, false, 1.0f}, Case{-5, false, 0.0f},
                          Case{100, true, 0.0f}, Case{0, false, 0.0f}}) {
        EXPECT_FLOAT_EQ(audio_gain_for(c.volume, c.mute), c.gain) << c.volume << " " << c.mute;
    }
}

TEST(AudioWithoutDevice, EveryOperationIsQuiet) {
    // Relies on no earlier test leaving the audio subsystem running, which is why the fixture
    // below shuts it down in `TearDown`.
    ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    AudioOutput audio;
    open_audio_output(audio);
    EXPECT_FALSE(has_audio_stream(audio));
    const int16_t samples[4] = {1, 2, 3, 4};
    // Without a device a push reports failure, whereas pausing and resuming below report success.
    EXPECT_FALSE(push_audio_samples(audio, samples, 4));
    EXPECT_TRUE(set_audio_paused(audio, true));
    EXPECT_TRUE(set_audio_paused(audio, false));
    EXPECT_EQ(queued_audio_frames(audio), 0u);
    set_audio_gain(audio, 50, false);
    clear_audio_output(audio);
    EXPECT_EQ(audio.dc_state.s[0], 0.0f);
}

// The dummy driver plays nothing while paused, so the queue only grows.
class AudioOnDummyDevice : public ::testing::Test {
protected:
    void SetUp() override {
        // Must precede the subsystem start, when SDL picks its driver. The variable stays set for
        // the rest of the process.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        open_audio_output(audio);
        // A fatal failure here skips the test body, but `TearDown` still runs.
        ASSERT_TRUE(has_audio_stream(audio));
        ASSERT_EQ(SDL_GetAudioDeviceStatus(audio.device), SDL_AUDIO_PAUSED);
    }
    void TearDown() override {
        // The device is closed while its subsystem is still up.
        close_audio_output(audio);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    // Queues raw bytes past the filter, to set up a queue length.
    void queue_bytes(uint32_t bytes) {
        std::vector<uint8_t> zeros(bytes);
        // A fatal assertion in a helper leaves only the helper; the calling test goes on.
        ASSERT_EQ(SDL_QueueAudio(audio.device, zeros.data(), bytes), 0);
    }

    AudioOutput audio;
};

TEST_F(AudioOnDummyDevice, PushRefusesOddCountsAndAcceptsEmpty) {
    const int16_t samples[4] = {};
    // Three samples would end in half a stereo frame.
    EXPECT_FALSE(push_audio_samples(audio, samples, 3));
    EXPECT_TRUE(push_audio_samples(audio, samples, 0));
    EXPECT_EQ(queued_audio_frames(audio), 0u);
    // The array holds just 4 samples, so this count has to be refused before any of them is read.
    EXPECT_FALSE(push_audio_samples(audio, samples, kAudioMaxPushSamples + 1));
    EXPECT_TRUE(push_audio_samples(audio, samples, 4));
    EXPECT_EQ(queued_audio_frames(audio), 2u);
}

TEST_F(AudioOnDummyDevice, PushIsRefusedOnlyAboveTheQueueLimit) {
    const int16_t samples[2] = {};
    // The limit is compared with the length before the push. Exactly at the limit one more frame
    // goes in, giving limit + 1; the next push is refused and leaves the length as it was.
    queue_bytes(kAudioPushQueueLimit * kAudioFrameBytes);
    EXPECT_TRUE(push_audio_samples(audio, samples, 2));
    EXPECT_EQ(queued_audio_frames(audio), kAudioPushQueueLimit + 1);
    EXPECT_FALSE(push_audio_samples(audio, samples, 2));
    EXPECT_EQ(queued_audio_frames(audio), kAudioPushQueueLimit + 1);
}

TEST_F(AudioOnDummyDevice, QueuedFramesCountWholeStereoFrames) {
    // A frame is two floats, 8 bytes: 7 bytes count as 0 frames, and 7 + 9 = 16 bytes as 2.
    queue_bytes(7);
    EXPECT_EQ(queued_audio_frames(audio), 0u);
    queue_bytes(9);
    EXPECT_EQ(queued_audio_frames(audio), 2u);
    clear_audio_output(audio);
    EXPECT_EQ(queued_audio_frames(audio), 0u);
}

// Records the chunks handed to the queue, and can refuse one of them.
struct QueueSpy {
    // Static because `queue_audio` is called with no pointer to a spy object.
    static inline std::vector<std::vector<float>> chunks;
    // Index of the chunk to refuse; -1 matches no size and so refuses none.
    static inline int fail_at = -1;
    static int queue(SDL_AudioDeviceID, const void* data, Uint32 bytes) {
        if (int(chunks.size()) == fail_at) {
            // Refuses once and disarms itself, so later calls and tests are unaffected. The
            // refused chunk is not recorded.
            fail_at = -1;
            return -1;
        }
        const float* f = static_cast<const float*>(data);
        chunks.emplace_back(f, f + bytes / sizeof(float));
        return 0;
    }
};

TEST_F(AudioOnDummyDevice, LongPushesGoInChunksWithTheFilterRunningOn) {
    QueueSpy::chunks.clear();
    audio.queue_audio = QueueSpy::queue;
    std::vector<int16_t> in(4096);
    // Spreads varied values over the 16-bit range. The subtraction may wrap in `size_t`, and the
    // cast brings it back: i = 1 gives 7919 - 32768 = -24849.
    for (size_t i = 0; i < in.size(); ++i) in[i] = int16_t((i * 7919) % 65536 - 32768);
    ASSERT_TRUE(push_audio_samples(audio, in.data(), in.size()));
    ASSERT_EQ(QueueSpy::chunks.size(), 2u);
    EXPECT_EQ(QueueSpy::chunks[0].size(), 2048u);
    EXPECT_EQ(QueueSpy::chunks[1].size(), 2048u);
    std::vector<float> expected(in.size());
    DcState state;
    // The reference filters all 4096 samples in one call. Since the comparison is exact, a filter
    // restarted at the chunk border would show from sample 2048 on.
    filter_audio_chunk(in.data(), in.size(), expected.data(), state, 1.0f);
    for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(QueueSpy::chunks[i / 2048][i % 2048], expected[i]) << i;
    EXPECT_EQ(audio.dc_state.s[0], state.s[0]);
    EXPECT_EQ(audio.dc_state.s[1], state.s[1]);
}

TEST_F(AudioOnDummyDevice, AFailedChunkKeepsTheStateBeforeIt) {
    QueueSpy::chunks.clear();
    // The first chunk of 2048 samples is accepted and the second refused. The push reports failure
    // although half of it is queued, and the state must match that accepted half.
    QueueSpy::fail_at = 1;
    audio.queue_audio = QueueSpy::queue;
    std::vector<int16_t> in(4096, 12000);
    EXPECT_FALSE(push_audio_samples(audio, in.data(), in.size()));
    ASSERT_EQ(QueueSpy::chunks.size(), 1u);
    DcState after_first;
    std::vector<float> scratch(2048);
    filter_audio_chunk(in.data(), 2048, scratch.data(), after_first, 1.0f);
    EXPECT_EQ(audio.dc_state.s[0], after_first.s[0]);
    EXPECT_EQ(audio.dc_state.s[1], after_first.s[1]);
    clear_audio_output(audio);
    EXPECT_EQ(audio.dc_state.s[0], 0.0f);
}

TEST_F(AudioOnDummyDevice, GainAppliesToWhatIsQueuedNext) {
    QueueSpy::chunks.clear();
    audio.queue_audio = QueueSpy::queue;
    const int16_t loud[2] = {16384, 16384};
    set_audio_gain(audio, 100, true);
    ASSERT_TRUE(push_audio_samples(audio, loud, 2));
    // Also resets the filter. Otherwise the second push would continue the decay of the first,
    // whose state ignores the mute, and miss 0.5 * 0.5 = 0.25.
    clear_audio_output(audio);
    set_audio_gain(audio, 50, false);
    ASSERT_TRUE(push_audio_samples(audio, loud, 2));
    ASSERT_EQ(QueueSpy::chunks.size(), 2u);
    EXPECT_EQ(QueueSpy::chunks[0][0], 0.0f);
    EXPECT_FLOAT_EQ(QueueSpy::chunks[1][0], 0.25f);
}

TEST_F(AudioOnDummyDevice, ResumePrimesSilenceOnlyWhenNearlyEmpty) {
    struct Case {
        uint32_t bytes_queued;
        size_t chunks_primed;
    };
    // Six bytes are less than one frame and count as empty; 8 bytes are one frame and already
    // prevent priming.
    for (const Case& c : {Case{0, 2}, Case{6, 2}, Case{8, 0}}) {
        SCOPED_TRACE(c.bytes_queued);
        // The round before left the device playing. Pausing first keeps the few queued bytes from
        // being consumed before the resume looks at them.
        ASSERT_TRUE(set_audio_paused(audio, true));
        clear_audio_output(audio);
        queue_bytes(c.bytes_queued);
        QueueSpy::chunks.clear();
        audio.queue_audio = QueueSpy::queue;
        EXPECT_TRUE(set_audio_paused(audio, false));
        ASSERT_EQ(QueueSpy::chunks.size(), c.chunks_primed);
        for (const auto& chunk : QueueSpy::chunks) {
            EXPECT_EQ(chunk.size(), 2048u);
            for (float f : chunk) ASSERT_EQ(f, 0.0f);
        }
        audio.queue_audio = SDL_QueueAudio;
    }
}

TEST_F(AudioOnDummyDevice, AResumeWhosePrimingFailsIsRefused) {
    QueueSpy::chunks.clear();
    QueueSpy::fail_at = 0;
    audio.queue_audio = QueueSpy::queue;
    // A failed resume leaves the device paused, so the returned false agrees with its actual
    // state.
    EXPECT_FALSE(set_audio_paused(audio, false));
    EXPECT_EQ(SDL_GetAudioDeviceStatus(audio.device), SDL_AUDIO_PAUSED);
}

TEST(VideoAudioTab, LanguageComboEntriesAndIndices) {
    Settings settings = default_settings();
    settings.language = AppLanguage::German;
    // The first entry is worded in the chosen language, with the second argument's language in
    // brackets under its own name.
    const auto entries = language_combo_entries(settings, AppLanguage::English);
    EXPECT_EQ(entries[0], "Automatisch (English)");
    EXPECT_EQ(entries[4], "Deutsch");
    EXPECT_EQ(entries[1], "Español");
    struct Case {
        int index;
        AppLanguage language;
    };
    for (const Case& c : {Case{0, AppLanguage::Automatic}, Case{1, AppLanguage::Spanish},
                          Case{4, AppLanguage::German}, Case{5, AppLanguage::Italian}}) {
        EXPECT_EQ(language_for_combo_index(c.index), c.language);
        EXPECT_EQ(language_combo_index(c.language), c.index);
    }
    // The combo index is the language number plus one, because `Automatic` is -1 and sits at index
    // 0; German is number 3 at index 4.
    EXPECT_EQ(int(language_for_combo_index(4)), 3);
    EXPECT_EQ(language_combo_index(static_cast<AppLanguage>(9)), 2);  // read as English
    settings.language = AppLanguage::French;
    EXPECT_EQ(language_combo_entries(settings, AppLanguage::Italian)[0], "Automatique (Italiano)");
}

}  // namespace
}  // namespace pn
