/*
 * Turns the console's 16-bit samples into filtered floats for SDL's audio queue, and routes the
 * ALSA library's messages to SDL's log. A push is checked as a whole, then cut into chunks; each
 * chunk is filtered with a copy of the filter state, which is stored back once SDL has taken the
 * chunk. The operations share the device id, gain and filter state held in AudioOutput, and a
 * device id of 0 means that SDL is not called for them.
 */
#include "app/audio_output.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace pn {

namespace {

// Called by the ALSA library with printf-style arguments. The text is cut to 511 characters plus
// the terminator, and null names are logged as empty ones.
void sound_library_message(const char* file, int line, const char* function, int error, const char* format, ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    SDL_LogDebug(SDL_LOG_CATEGORY_AUDIO, "ALSA %s:%d (%s) %s (%d)", file ? file : "", line, function ? function : "",
                 text, error);
}

}  // namespace

void quiet_sound_library_messages() {
    // Loaded, not linked: it is SDL's own, optional dependency. The handle stays
    // open for the process, as SDL's does.
    void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!library) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    // A library without this symbol keeps its own handler.
    if (auto set = reinterpret_cast<SetHandler>(dlsym(library, "snd_lib_error_set_handler"))) set(sound_library_message);
}

void filter_audio_chunk(const int16_t* samples, size_t count, float* out, DcState& state, float gain) {
    constexpr float kScale = 1.0f / 32768.0f;
    for (size_t i = 0; i < count; ++i) {
        // Even indices are left and odd ones right, so each call must begin on a left sample;
        // chunks of 2048, an even number, keep to that.
        float& s = state.s[i & 1];
        const float x = float(samples[i]) * kScale;
        const float y = x - s;
        // One float per channel is enough because s holds x[n-1] - 511/512 * y[n-1]. A constant
        // 0.5 from a fresh state gives y = 0.5, then s = 0.0009765625, then y = 0.4990234375, and
        // so fades towards zero.
        s = x - kDcBlockPole * y;
        out[i] = y * gain;
    }
}

float audio_gain_for(int32_t volume, bool mute) {
    if (mute) return 0.0f;
    // Volume 25 gives 0.25, and 150 is clamped and gives 1.0.
    return float(std::clamp(volume, 0, 100)) / 100.0f;
}

AudioOutput::AudioOutput() { open_audio_output(*this); }

AudioOutput::~AudioOutput() { close_audio_output(*this); }

void open_audio_output(AudioOutput& audio) {
    // Reopening first releases the device already held, which would otherwise leak.
    close_audio_output(audio);
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0) return;
    SDL_AudioSpec wanted{};
    wanted.freq = kAudioRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = 1024;
    wanted.callback = nullptr;  // queue mode
    SDL_AudioSpec obtained{};
    // No allowed changes: SDL converts to whatever the device really wants,
    // so the queue always holds 8-byte float frames at 32,768 Hz.
    audio.device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    audio.dc_state = DcState{};
}

void close_audio_output(AudioOutput& audio) {
    if (audio.device != 0) SDL_CloseAudioDevice(audio.device);
    // Reset so that a second close, such as the destructor's, does nothing.
    audio.device = 0;
}

bool has_audio_stream(const AudioOutput& audio) { return audio.device != 0; }

void clear_audio_output(AudioOutput& audio) {
    if (audio.device != 0) SDL_ClearQueuedAudio(audio.device);
    audio.dc_state = DcState{};
}

void set_audio_gain(AudioOutput& audio, int32_t volume, bool mute) {
    if (audio.device == 0) return;
    // Stored only with a device open; without one the previous gain stays.
    audio.gain = audio_gain_for(volume, mute);
}

bool set_audio_paused(AudioOutput& audio, bool pause) {
    if (audio.device == 0) return true;
    if (pause) {
        SDL_PauseAudioDevice(audio.device, 1);
        // A device that SDL has lost reports stopped instead of paused, which counts as a failure
        // here.
        return SDL_GetAudioDeviceStatus(audio.device) != SDL_AUDIO_STOPPED;
    }
    if (SDL_GetQueuedAudioSize(audio.device) < kAudioFrameBytes) {
        // Start on a little silence so that the first frames do not starve the device.
        static constexpr std::array<int16_t, kAudioPrimeSamples> silence{};
        if (!push_audio_samples(audio, silence.data(), silence.size())) return false;
    }
    SDL_PauseAudioDevice(audio.device, 0);
    return SDL_GetAudioDeviceStatus(audio.device) == SDL_AUDIO_PLAYING;
}

uint32_t queued_audio_frames(const AudioOutput& audio) {
    if (audio.device == 0) return 0;
    return SDL_GetQueuedAudioSize(audio.device) / kAudioFrameBytes;
}

bool push_audio_samples(AudioOutput& audio, const int16_t* samples, size_t count) {
    if (audio.device == 0 || count % 2 != 0 || count > kAudioMaxPushSamples) return false;
    // Checked once before the first chunk: exactly 32,768 waiting frames still let a push in, and
    // that push may then raise the queue above the limit.
    if (queued_audio_frames(audio) > kAudioPushQueueLimit) return false;
    size_t done = 0;
    while (done < count) {
        const size_t n = std::min(kAudioChunkSamples, count - done);
        // 5000 samples go out as 2048, 2048 and 904. If the second chunk fails, the first stays
        // queued and the stored state matches its end.
        DcState next = audio.dc_state;
        filter_audio_chunk(samples + done, n, audio.chunk.data(), next, audio.gain);
        if (audio.queue_audio(audio.device, audio.chunk.data(), Uint32(n * sizeof(float))) != 0) return false;
        audio.dc_state = next;
        done += n;
    }
    return true;
}

}  // namespace pn
