#pragma once
// The arithmetic of the main loop's pacing, kept free of SDL so that it can
// be driven by a fake clock.
#include <cstdint>

namespace pn {

inline constexpr double kConsoleFrameSeconds = 280896.0 / 16777216.0;  // 0.016742706298828125
inline constexpr double kOwedLimitSeconds = 4 * kConsoleFrameSeconds;
inline constexpr int kMaxStepsPerCall = 4;
inline constexpr uint32_t kAudioQueueLimit = 4096;  // stereo frames
inline constexpr uint64_t kIdleRedrawNs = 16666666;
inline constexpr uint64_t kMinimisedWakeNs = 100000000;

struct FramePacing {
    uint64_t last_tick_ns = 0;
    double owed_seconds = 0;
};

void reset_pacing(FramePacing& pacing);
// Takes the time passed since the last call into the owed time (capped at
// four console frames). False on the first call after a reset, which only
// records the time.
bool take_elapsed_time(FramePacing& pacing, uint64_t now_ns);
// Whether another console frame is due after `steps` frames in this call.
bool frame_due(const FramePacing& pacing, int steps);
void consume_frame(FramePacing& pacing);
// More than the queue limit waiting: hold back, owing at most one frame.
void hold_for_audio(FramePacing& pacing);

// When the next console frame becomes due.
uint64_t next_frame_due_ns(const FramePacing& pacing);
// Whole milliseconds to sleep until `wake_ns`, within 1..100.
uint32_t sleep_milliseconds(uint64_t wake_ns, uint64_t now_ns);

// Whether the loop draws in this iteration: never while minimised; else when
// a frame was produced, a redraw was asked for, or, while the game does not
// advance, the idle redraw time has come.
bool render_due(bool minimised, bool produced, bool redraw, bool advancing, uint64_t now_ns, uint64_t next_render_ns);
// When the loop should wake: the next console frame while the game
// advances, else the next idle redraw (100 ms ahead while minimised).
uint64_t wake_time_ns(const FramePacing& pacing, bool minimised, bool advancing, uint64_t now_ns,
                      uint64_t next_render_ns);

struct PictureRect {
    float x, y, w, h;
};
// The console picture centred in an output of w x h pixels, letterboxed.
PictureRect picture_rect(int output_w, int output_h, bool integer_scale);

}  // namespace pn
