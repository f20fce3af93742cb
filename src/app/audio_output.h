#pragma once
// The game's sound on the default playback device: 32,768 Hz stereo, fed one
// console frame at a time. Samples pass a DC-blocking filter, take the volume
// and go into SDL's audio queue; the device is paused and resumed with the game.
// No operation throws; without a device everything is a quiet no-op.
#include <SDL2/SDL.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace pn {

inline constexpr int kAudioRate = 32768;                // stereo frames per second
inline constexpr uint32_t kAudioFrameBytes = 8;         // two 32-bit floats
inline constexpr size_t kAudioChunkSamples = 2048;      // 1024 stereo frames
inline constexpr uint32_t kAudioPushQueueLimit = 32768; // stereo frames
inline constexpr size_t kAudioMaxPushSamples = 536870911;
inline constexpr size_t kAudioPrimeSamples = 4096;      // 62.5 ms of silence
inline constexpr float kDcBlockPole = 0.998046875f;     // 511/512

// Filter state of the left and the right channel.
struct DcState {
    float s[2] = {0.0f, 0.0f};
};

// Converts `count` interleaved samples (even left, odd right) into `out`,
// running the DC-blocking filter y[n] = x[n] - x[n-1] + 511/512 * y[n-1]
// from `state`, and scales the result by `gain`. `state` is advanced.
void filter_audio_chunk(const int16_t* samples, size_t count, float* out, DcState& state, float gain);

// Gain for the settings' volume (clamped to 0..100) and mute.
float audio_gain_for(int32_t volume, bool mute);

struct AudioOutput {
    // 0 when no device could be opened: the program runs silent.
    SDL_AudioDeviceID device = 0;
    DcState dc_state;
    float gain = 1.0f;
    // The queue call; tests replace it to watch the chunks or make it fail.
    int (*queue_audio)(SDL_AudioDeviceID, const void*, Uint32) = SDL_QueueAudio;
    std::array<float, kAudioChunkSamples> chunk{};

    // Opens the default device when SDL's audio subsystem is up.
    AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;
    ~AudioOutput();
};

// The ALSA library writes its complaints (no sound card, unknown device) to
// standard error; when it is on the system, they go to SDL's log instead,
// at debug level. Call before SDL's audio starts.
void quiet_sound_library_messages();

// Opens the default playback device, paused. A failure leaves no device and
// is not reported. Needs SDL's audio subsystem; without it nothing opens.
void open_audio_output(AudioOutput& audio);
void close_audio_output(AudioOutput& audio);
bool has_audio_stream(const AudioOutput& audio);
// Drops everything queued and resets the filter state.
void clear_audio_output(AudioOutput& audio);
// Applies to the samples queued from now on.
void set_audio_gain(AudioOutput& audio, int32_t volume, bool mute);
// Pause: the device stops. Resume: with less than one stereo frame queued it
// first queues 62.5 ms of silence (false when that fails), then plays.
// Always true without a device.
bool set_audio_paused(AudioOutput& audio, bool pause);
// Stereo frames waiting in the queue; 0 without a device.
uint32_t queued_audio_frames(const AudioOutput& audio);
// Filters and queues interleaved samples (an even count) in chunks of 2048.
// Refused without a device, for an odd or huge count, or while more than
// 32,768 stereo frames wait. A failed chunk keeps the filter state it had.
bool push_audio_samples(AudioOutput& audio, const int16_t* samples, size_t count);

}  // namespace pn
