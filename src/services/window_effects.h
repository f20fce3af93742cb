#pragma once
// Scanline window effects: DMA 0 copies one edge word into a window register
// at every H-blank while the H-blank service computes the edge of the next
// line. Also the V-count service and the effect set-ups reached by address.
#include <cstdint>

#include "engine/dispatch_result.h"

namespace pn {

struct MachineCore;
struct ScriptRunner;
struct ServiceRunner;

inline constexpr uint32_t kHblankCallbacks = 0x02000000;  // u32 per mode 1-18
inline constexpr uint32_t kVcountCallbacks = 0x0200004C;  // u32 per mode 1-2
inline constexpr uint32_t kWindowEffectRecord = 0x02000398;  // u32 heap address, 0 = none
inline constexpr uint32_t kWindowEffectKind = 0x03002E0C;    // u8
inline constexpr uint32_t kEdgeWord = 0x03002C70;            // u16, DMA 0 source of the scripted effects

// The line effects (WIN0 only).
inline constexpr uint32_t kLineEdgeWord = 0x03002164;  // u16, their DMA 0 source
inline constexpr uint32_t kLineProgress = 0x03002166;  // u16; the circle's radius acceleration
inline constexpr uint32_t kLineCounter = 0x03001FB4;   // u8; the wave's frame counter
inline constexpr uint32_t kLineBand = 0x03001FB5;      // u8; the wave's phase
inline constexpr uint32_t kLineStagger = 0x03001FB6;   // u8
inline constexpr uint32_t kLineCentreX = 0x03002C08;   // u8 progress or centre x
inline constexpr uint32_t kLineCentreY = 0x03002C09;   // u8 step or centre y
inline constexpr uint32_t kLineRadius = 0x03002C0A;    // u8
inline constexpr uint32_t kLineRadiusStep = 0x03002C0B;  // s8
inline constexpr uint32_t kLineSpeed = 0x03002C54;     // u16 radius speed; the wave's base line
inline constexpr uint32_t kCircleTable = 0x03003DB0;   // u32 heap address of the half-widths
inline constexpr uint32_t kCircleFinished = 0x020046A0;  // u8, 255 when the circle has finished
inline constexpr uint32_t kWindowEffectDone = 0x02004580;  // byte variable 96

// The H-blank and V-count interrupt services.
bool service_hblank(MachineCore& core);
bool service_vcount(MachineCore& core);
// The scanline and blend effect set-ups reached by guest address.
DispatchResult dispatch_effect_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                       int32_t& argument_bytes);

// Screen-effect commands 161-169, 173 and 174; false refuses the command.
bool run_window_effect_opcode(MachineCore& core, uint32_t channel, uint8_t command, uint32_t operand,
                              bool& go_on);
bool start_window_effect(MachineCore& core, uint32_t channel, uint32_t record);
bool center_window_effect(MachineCore& core, uint8_t who);
bool build_iris_widths(MachineCore& core);
bool build_circle_widths(MachineCore& core, uint8_t first_entry);
void restore_effect_layers(MachineCore& core, uint32_t record);
void finish_window_effect(MachineCore& core, uint32_t record);
void free_window_effect(MachineCore& core);
void stop_hblank_dma(MachineCore& core);
bool start_line_effect(MachineCore& core, uint32_t argument_address);

}  // namespace pn
