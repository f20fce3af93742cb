#pragma once
// The background engine: byte-code scripts that move, scroll, scale and
// rotate the four background layers and copy map and tile data for them.
// Channels, layer transforms and camera boxes all live in guest memory.
#include <cstdint>

#include "engine/actors.h"  // kSineTable

namespace pn {

struct MachineCore;
struct ScriptRunner;
struct ServiceRunner;

// Layout of one layer's transform (44 bytes, four of them at 0x3002E40).
struct LayerTransform {
    static constexpr uint32_t kBase = 0x03002E40;
    static constexpr uint32_t kSize = 44;
    static constexpr uint32_t kDisplacementX = 0;  // s32 16.16, the negated camera position
    static constexpr uint32_t kDisplacementY = 4;
    static constexpr uint32_t kReferenceX = 8;  // s32, computed
    static constexpr uint32_t kReferenceY = 12;
    static constexpr uint32_t kScrollX = 16;  // s32 16.16
    static constexpr uint32_t kScrollY = 20;
    static constexpr uint32_t kScaleX = 24;  // s16 8.8
    static constexpr uint32_t kScaleY = 26;
    static constexpr uint32_t kAngle = 28;    // u16, 0-255 per turn
    static constexpr uint32_t kCentreX = 30;  // s16 pixels
    static constexpr uint32_t kCentreY = 32;
    static constexpr uint32_t kPa = 34;  // s16 x 4, computed
    static constexpr uint32_t kPb = 36;
    static constexpr uint32_t kPc = 38;
    static constexpr uint32_t kPd = 40;
    static constexpr uint32_t address(uint32_t layer) { return kBase + kSize * layer; }
};

// Layout of one layer's camera box (12 bytes, four of them at 0x30034B0).
struct CameraBox {
    static constexpr uint32_t kBase = 0x030034B0;
    static constexpr uint32_t kSize = 12;
    static constexpr uint32_t kX0 = 0;  // s16 world limits of the view
    static constexpr uint32_t kX1 = 2;
    static constexpr uint32_t kY0 = 4;
    static constexpr uint32_t kY1 = 6;
    static constexpr uint32_t kEnable = 8;  // bit 0
    static constexpr uint32_t address(uint32_t layer) { return kBase + kSize * layer; }
};

// Layout of one background channel (80 bytes each in the scene's channel area).
struct BackgroundChannel {
    static constexpr uint32_t kSize = 80;
    static constexpr uint32_t kAccelY = 0;  // s32 16.16
    static constexpr uint32_t kVelY = 4;
    static constexpr uint32_t kAccelX = 8;
    static constexpr uint32_t kVelX = 12;
    static constexpr uint32_t kWait = 16;          // u16
    static constexpr uint32_t kMotionFrames = 18;  // u16
    static constexpr uint32_t kScript = 20;        // u32
    static constexpr uint32_t kLoopStart = 24;     // u32 x 4
    static constexpr uint32_t kReturn = 40;        // u32 x 4
    static constexpr uint32_t kMask = 56;          // u8, 0 = free
    static constexpr uint32_t kLoopCount = 57;     // u8 x 4
    static constexpr uint32_t kDepth = 61;         // u8
    static constexpr uint32_t kAngleAccel = 62;    // s8
    static constexpr uint32_t kAngleVel = 63;      // s8
    static constexpr uint32_t kScaleXAccel = 64;   // s16 pairs: acceleration, velocity
    static constexpr uint32_t kScaleXVel = 66;
    static constexpr uint32_t kScaleYAccel = 68;
    static constexpr uint32_t kScaleYVel = 70;
    static constexpr uint32_t kCentreXAccel = 72;
    static constexpr uint32_t kCentreXVel = 74;
    static constexpr uint32_t kCentreYAccel = 76;
    static constexpr uint32_t kCentreYVel = 78;
};

inline constexpr uint32_t kCosineTable = 0x0858EA90;
inline constexpr uint32_t kDeferredStaging = 0x030010D4;

// Background runner errors.
inline constexpr uint32_t kBackgroundUnknownCommand = 1;
inline constexpr uint32_t kBackgroundBadArgument = 2;
inline constexpr uint32_t kBackgroundBudget = 3;
inline constexpr uint32_t kBackgroundBadAccess = 4;
inline constexpr uint32_t kBackgroundOperationFailed = 5;

bool run_background_scripts(MachineCore& core, ServiceRunner& runner, uint32_t budget);
// One command; `operand` enters as the address after the opcode and leaves at
// the next command.
bool run_background_command(MachineCore& core, ServiceRunner& runner, uint32_t channel, uint8_t opcode,
                            uint32_t& operand, bool& yield);
// Mask bit 7 keeps the layers' transforms; without it they are reset.
bool start_background_script(MachineCore& core, uint32_t index, uint8_t mask, uint32_t script);
bool start_background_script_checked(MachineCore& core, uint32_t index, uint8_t mask, uint32_t script);
bool step_background_motion(MachineCore& core, uint32_t channel);
bool update_layer_shadow(MachineCore& core, uint32_t layer);
// axis 0 = x, 1 = y.
void clamp_to_camera_box(MachineCore& core, uint32_t layer, uint32_t displacement_word, uint32_t axis);
bool copy_map_rectangle(MachineCore& core, uint32_t channel, uint32_t operand);

}  // namespace pn
