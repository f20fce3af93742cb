/*
 * Holds the state of guest time: the display's line and cycle counters with the timers inside the
 * same unit, all moved on by advance_video. init_video_timing comes first and sets up the timers
 * too, so they need no separate init_timers call.
 */
#pragma once
#include <cstdint>

namespace pn {

struct MachineCore;

inline constexpr uint32_t kCyclesPerLine = 1232;
inline constexpr uint32_t kHblankStartCycle = 1008;
inline constexpr uint32_t kLinesPerFrame = 228;
inline constexpr uint32_t kVisibleLines = 160;
inline constexpr uint32_t kCyclesPerFrame = kCyclesPerLine * kLinesPerFrame;  // 280,896
// 160 lines of 1232 cycles each.
inline constexpr uint32_t kFirstFrameCycles = 197120;                           // boot to line 160

using InterruptHandler = void (*)(void* user, uint16_t pending);

struct TimerChannel {
    // Copied into the counter when the timer is switched on and at each overflow.
    uint16_t reload;
    uint16_t counter;
    uint16_t control;
};

// The console's four 16-bit timers.
struct TimerUnit {
    MachineCore* core;
    uint64_t cycles;  // phase reference of the prescalers
    TimerChannel timer[4];
};

// The scanline clock: the machine's only notion of guest time.
struct VideoTimingUnit {
    uint64_t total_cycles;
    uint64_t frame_count;
    uint32_t line;
    // Below kCyclesPerLine between calls, as it returns to 0 at the line's end.
    uint32_t cycle_in_line;
    InterruptHandler handler;
    void* user;
    uint32_t* framebuffer;  // null: lines are not drawn
    TimerUnit timers;
};

void init_video_timing(VideoTimingUnit& unit, MachineCore& core, uint32_t* framebuffer,
                       InterruptHandler handler, void* user);
void advance_video(VideoTimingUnit& unit, MachineCore& core, uint32_t cycles);

void init_timers(TimerUnit& unit, MachineCore& core);
void advance_timers(TimerUnit& unit, uint32_t cycles);
uint32_t cycles_to_timer_overflow(const TimerUnit& unit);
void cascade_timer_overflow(TimerUnit& unit, int n);
uint8_t read_timer_register(const TimerUnit& unit, uint32_t offset);
void write_timer_register(TimerUnit& unit, uint32_t offset, uint32_t value, int width);

}  // namespace pn
