#pragma once
// The animated three-digit counter: money (kind 0), the used pending slots
// (kind 1) or halfword variable 10 (kind 2), shown by actor 2 and counted
// up or down one tick at a time after an amount was added or removed.
// The new value is stored at once; the counter words only drive the display.
#include <cstdint>

namespace pn {

struct MachineCore;

inline constexpr uint32_t kMoneyVariable = 9;          // halfword variable, 0-999
inline constexpr uint32_t kCounterExtraVariable = 10;  // halfword variable, 0-50
inline constexpr uint32_t kPendingUsedVariable = 11;   // halfword variable
inline constexpr uint32_t kCounterAmountVariable = 6;  // amount asked, then the amount moved
inline constexpr uint32_t kCounterTargetVariable = 7;  // the value the display heads for

inline constexpr uint32_t kCounterKind = 0x3003798;       // u32
inline constexpr uint32_t kCounterStep = 0x3001128;       // s32 per tick
inline constexpr uint32_t kCounterDelay = 0x300112C;      // frames between ticks
inline constexpr uint32_t kCounterCountdown = 0x3001130;  // frames to the next tick
inline constexpr uint32_t kCounterTicks = 0x30037EC;      // ticks still to come
inline constexpr uint32_t kCounterFrame = 0x3003EC0;      // 32-byte sprite frame
inline constexpr uint32_t kCounterFrameTemplates = 0x85A4310;  // u32 per kind
inline constexpr uint32_t kCounterColours = 0x85A42B4;         // 3 x u16 per kind
inline constexpr uint32_t kCounterPalette = 0x500020A;
inline constexpr uint32_t kCounterActor = 2;
inline constexpr uint32_t kCounterScript = 0x889F6BE;

// Shows the kind's counter at once, without animation.
bool show_counter(MachineCore& core, uint32_t value, uint32_t kind);
// Kind 0 or 2: moves halfword variable 6 into (or out of) the kind's
// variable, clamped, and starts the counting animation.
bool start_counter_change(MachineCore& core, uint32_t kind, bool remove);
// Rebuilds the counter's frame for a value.
bool redraw_counter_digits(MachineCore& core, uint32_t value);
// One frame of the animation; yield is set to 1.
bool step_counter(MachineCore& core, uint32_t& yield);

}  // namespace pn
