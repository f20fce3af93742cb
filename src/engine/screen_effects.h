#pragma once
// The screen-effect engine: byte-code scripts that animate palettes,
// brightness, blending, mosaic and the windows. A command that animates over
// time puts its channel into a state named after it, and the runner repeats
// that command each frame until its step counter runs out.
#include <cstdint>

namespace pn {

struct MachineCore;
struct ScriptRunner;
struct ServiceRunner;

// Layout of one channel (44 bytes each in the scene's channel area).
struct ScreenEffectChannel {
    static constexpr uint32_t kSize = 44;
    static constexpr uint32_t kState = 0;    // u8: 0 free, 255 halted, 1 reading, else a repeating command
    static constexpr uint32_t kCounter = 1;  // u8 steps left of the running ramp
    static constexpr uint32_t kPeriod = 2;   // u8 frames between two steps
    static constexpr uint32_t kLevelCount = 3;    // u8 x 4, loops and calls share them
    static constexpr uint32_t kLevelAddress = 8;  // u32 x 4
    static constexpr uint32_t kScript = 24;       // u32
    static constexpr uint32_t kWait = 28;         // u16
    static constexpr uint32_t kParam1 = 30;       // u16
    static constexpr uint32_t kParam2 = 32;       // u16
    static constexpr uint32_t kRampA = 34;        // u16 8.8
    static constexpr uint32_t kRampB = 36;
    static constexpr uint32_t kStepA = 38;  // s16 8.8
    static constexpr uint32_t kStepB = 40;
};

inline constexpr uint32_t kLastPaletteCount = 0x03002F20;  // u16
inline constexpr uint32_t kFadeStepCounts = 0x08591314;    // u8 per shift value
inline constexpr uint32_t kWorkingPalettePointer = 0x02000394;
inline constexpr uint32_t kFadeGoals = 0x0201C720;         // u16 x 256
inline constexpr uint32_t kFadeSteps = 0x0201CC40;         // 8 bytes x 512
inline constexpr uint32_t kFadeCurrent = 0x02003920;       // 6 bytes x 512

// Screen-effect runner errors.
inline constexpr uint32_t kEffectUnknownCommand = 1;
inline constexpr uint32_t kEffectRefused = 2;
inline constexpr uint32_t kEffectBudget = 3;
inline constexpr uint32_t kEffectBadAccess = 4;

bool run_screen_effects(MachineCore& core, ServiceRunner& runner, uint32_t budget);
// One command; `go_on` is set when the channel keeps reading commands this frame.
bool run_screen_effect_command(MachineCore& core, ServiceRunner& runner, uint32_t channel, uint8_t opcode,
                               uint32_t operand, bool& go_on);
bool start_screen_effect(MachineCore& core, uint32_t index, uint32_t script);
bool start_screen_effect_checked(MachineCore& core, uint32_t index, uint32_t script);
bool start_screen_effect_with_state(MachineCore& core, uint32_t index, uint8_t state, uint32_t script);
bool start_palette_fade(MachineCore& core, uint32_t shift, uint32_t first, uint32_t count);
bool step_palette_fade(MachineCore& core, uint32_t first, uint32_t count);
void count_effect_step(MachineCore& core, uint32_t channel);
// part 0 backgrounds, 1 sprites, 2 both.
void set_mosaic_nibbles(MachineCore& core, uint32_t part, uint8_t h, uint8_t v);
void set_mosaic_size_bytes(MachineCore& core, uint32_t part, uint8_t h, uint8_t v);

}  // namespace pn
