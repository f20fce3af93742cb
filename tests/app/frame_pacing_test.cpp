/*
 * Checks how many console frames run, when to render and how long to sleep, with times passed in
 * as plain nanosecond values instead of a clock. run_call follows the main loop's order: take the
 * elapsed time, then consume frames while one is due. What is left over stays in owed_seconds for
 * the next call.
 */
#include "app/frame_pacing.h"

#include <gtest/gtest.h>

namespace pn {
namespace {

constexpr uint64_t kFrameNs = 16742706;  // one console frame, truncated

// Runs one pacing call the way the main loop does, with a queue that holds
// `queued` stereo frames; returns the frames produced.
int run_call(FramePacing& p, uint64_t now, uint32_t queued = 0) {
    if (!take_elapsed_time(p, now)) return 0;
    int steps = 0;
    while (frame_due(p, steps)) {
        // Checked before a frame is consumed. A queue exactly at the limit still lets frames run;
        // one above it ends the call and cuts down the owed time.
        if (queued > kAudioQueueLimit) {
            hold_for_audio(p);
            break;
        }
        consume_frame(p);
        ++steps;
    }
    return steps;
}

TEST(FramePacing, FirstCallAfterResetOnlyRecordsTheTime) {
    FramePacing p;
    EXPECT_EQ(run_call(p, 1000), 0);
    EXPECT_EQ(p.last_tick_ns, 1000u);
    // Owed time adds up over calls: one nanosecond too little here, two more on the next call. The
    // extra one is needed because kFrameNs is rounded down.
    EXPECT_EQ(run_call(p, 1000 + kFrameNs - 1), 0);
    EXPECT_EQ(run_call(p, 1000 + kFrameNs + 1), 1);
}

TEST(FramePacing, StallIsCappedAtFourFrames) {
    FramePacing p;
    run_call(p, 5);
    EXPECT_EQ(run_call(p, 5 + 1000000000ull), 4);
    EXPECT_DOUBLE_EQ(p.owed_seconds, 0.0);
}

TEST(FramePacing, FullAudioQueueHoldsFramesBack) {
    FramePacing p;
    run_call(p, 5);
    EXPECT_EQ(run_call(p, 5 + 3 * kFrameNs, kAudioQueueLimit + 1), 0);
    EXPECT_LE(p.owed_seconds, kConsoleFrameSeconds);
    // At most one frame stayed owed after the hold, and slightly less than one is added. The sum
    // is below two, so one frame runs and the held ones are not caught up.
    EXPECT_EQ(run_call(p, 5 + 4 * kFrameNs, kAudioQueueLimit), 1);
}

TEST(FramePacing, WakeAtTheNextDueFrame) {
    FramePacing p;
    p.last_tick_ns = 1000000000;
    p.owed_seconds = kConsoleFrameSeconds / 2;
    EXPECT_EQ(next_frame_due_ns(p), 1000000000 + uint64_t(kConsoleFrameSeconds / 2 * 1e9));
    p.owed_seconds = 2 * kConsoleFrameSeconds;
    EXPECT_EQ(next_frame_due_ns(p), 1000000000u);
}

TEST(FramePacing, SleepsWholeMillisecondsWithinBounds) {
    struct {
        uint64_t wake, now;
        uint32_t ms;
    } cases[] = {{100, 200, 1}, {200, 200, 1}, {200 + 999999, 200, 1}, {16700000, 0, 16}, {500000000, 0, 100}};
    for (auto c : cases) EXPECT_EQ(sleep_milliseconds(c.wake, c.now), c.ms) << c.wake << " " << c.now;
}

TEST(FramePacing, PictureIsCentredAndOptionallyWholeScaled) {
    struct {
        int w, h;
        bool integer;
        PictureRect r;
    } cases[] = {
        {960, 640, false, {0, 0, 960, 640}},
        {1000, 700, true, {20, 30, 960, 640}},
        {1000, 700, false, {0, (700 - 1000 / 1.5f) / 2, 1000, 1000 / 1.5f}},
        {200, 100, true, {25, 0, 150, 100}},
        {200, 100, false, {25, 0, 150, 100}},
    };
    // A window of 1000 by 700 would allow a scale of about 4.17; whole scaling takes 4, which
    // gives 960 by 640 with margins of 20 and 30. At 200 by 100 not even scale 1 fits, so the
    // fractional 0.625 is used in both modes.
    for (auto c : cases) {
        PictureRect r = picture_rect(c.w, c.h, c.integer);
        EXPECT_NEAR(r.x, c.r.x, 1e-3);
        EXPECT_NEAR(r.y, c.r.y, 1e-3);
        EXPECT_NEAR(r.w, c.r.w, 1e-3);
        EXPECT_NEAR(r.h, c.r.h, 1e-3);
    }
}

}  // namespace
}  // namespace pn

namespace pn {
namespace {

TEST(LoopPacing, WhenToRender) {
    struct {
        bool minimised, produced, redraw, advancing;
        uint64_t now, next;
        bool render;
    } cases[] = {
        {true, true, true, false, 100, 0, false},     // minimised: never
        {false, true, false, true, 0, 100, true},     // a new console frame
        {false, false, true, true, 0, 100, true},     // exposed, resized, restored
        {false, false, false, true, 200, 100, false}, // advancing: only new frames
        {false, false, false, false, 99, 100, false}, // idle, before the redraw time
        {false, false, false, false, 100, 100, true}, // idle, at the redraw time
    };
    for (auto c : cases)
        EXPECT_EQ(render_due(c.minimised, c.produced, c.redraw, c.advancing, c.now, c.next), c.render)
            << c.minimised << c.produced << c.redraw << c.advancing << " " << c.now;
}

TEST(LoopPacing, WhenToWake) {
    FramePacing p;
    p.last_tick_ns = 1000000000;
    p.owed_seconds = 0;
    EXPECT_EQ(wake_time_ns(p, false, false, 5000, 7000), 7000u);
    EXPECT_EQ(wake_time_ns(p, true, false, 5000, 7000), 5000u + kMinimisedWakeNs);
    // A game that advances keeps its pace while minimised.
    EXPECT_EQ(wake_time_ns(p, true, true, 5000, 7000), next_frame_due_ns(p));
    EXPECT_EQ(wake_time_ns(p, false, true, 5000, 7000), 1000000000u + 16742706u);
}

}  // namespace
}  // namespace pn
