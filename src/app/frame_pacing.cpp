/*
 * Keeps a debt of unplayed time in one shared FramePacing. take_elapsed_time adds to it, frame_due
 * tests it, consume_frame pays off one console frame, and next_frame_due_ns turns what is left
 * into a wake time. That wake time counts from the last tick, so the elapsed time has to be taken
 * first.
 */
#include "app/frame_pacing.h"

#include <algorithm>

namespace pn {

void reset_pacing(FramePacing& pacing) { pacing = FramePacing{}; }

bool take_elapsed_time(FramePacing& pacing, uint64_t now_ns) {
    uint64_t previous = pacing.last_tick_ns;
    pacing.last_tick_ns = now_ns;
    // Zero stands for no earlier tick, so a gap before a reset is not counted.
    if (previous == 0) return false;
    double elapsed = double(now_ns - previous) / 1e9;
    // A stall of one second is cut to about 67 ms, so no long burst of catch-up frames follows.
    pacing.owed_seconds = std::min(pacing.owed_seconds + elapsed, kOwedLimitSeconds);
    return true;
}

bool frame_due(const FramePacing& pacing, int steps) {
    return pacing.owed_seconds >= kConsoleFrameSeconds && steps < kMaxStepsPerCall;
}

void consume_frame(FramePacing& pacing) { pacing.owed_seconds -= kConsoleFrameSeconds; }

void hold_for_audio(FramePacing& pacing) { pacing.owed_seconds = std::min(pacing.owed_seconds, kConsoleFrameSeconds); }

uint64_t next_frame_due_ns(const FramePacing& pacing) {
    double wait = std::max(0.0, kConsoleFrameSeconds - pacing.owed_seconds);
    return pacing.last_tick_ns + uint64_t(wait * 1e9);
}

uint32_t sleep_milliseconds(uint64_t wake_ns, uint64_t now_ns) {
    if (wake_ns <= now_ns) return 1;
    uint64_t ms = (wake_ns - now_ns) / 1000000;
    // A wake 0.4 ms ahead truncates to 0 and is raised to 1; one 250 ms ahead gives 100, so the
    // caller wakes early.
    return uint32_t(std::clamp<uint64_t>(ms, 1, 100));
}

bool render_due(bool minimised, bool produced, bool redraw, bool advancing, uint64_t now_ns, uint64_t next_render_ns) {
    if (minimised) return false;
    return produced || redraw || (!advancing && now_ns >= next_render_ns);
}

uint64_t wake_time_ns(const FramePacing& pacing, bool minimised, bool advancing, uint64_t now_ns,
                      uint64_t next_render_ns) {
    if (advancing) return next_frame_due_ns(pacing);
    return minimised ? now_ns + kMinimisedWakeNs : next_render_ns;
}

PictureRect picture_rect(int output_w, int output_h, bool integer_scale) {
    float s = std::min(float(output_h) / 160.0f, float(output_w) / 240.0f);
    // An output of 1000 x 700 gives 4.17, cut to 4: a picture of 960 x 640 at (20, 30). Below 1
    // the fraction stays, since cutting it would give 0.
    if (integer_scale && s >= 1.0f) s = float(int(s));
    float w = 240.0f * s, h = 160.0f * s;
    return PictureRect{(float(output_w) - w) / 2, (float(output_h) - h) / 2, w, h};
}

}  // namespace pn
