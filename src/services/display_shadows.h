#pragma once
// Copies of the display registers that the game edits during a frame; the
// V-blank after a finished frame commits the marked ones all at once.
#include <cstdint>

namespace pn {

struct MachineCore;

inline constexpr uint32_t kShadowDirty = 0x3002C90;
inline constexpr uint32_t kShadowCameraX = 0x3002C94;
inline constexpr uint32_t kShadowCameraY = 0x3002C98;
inline constexpr uint32_t kShadowDispcnt = 0x3002CC4;
inline constexpr uint32_t kShadowBackgrounds = 0x3002CC8;  // 48 bytes each
inline constexpr uint32_t kShadowMosaic = 0x3002D88;
inline constexpr uint32_t kShadowMosaicMode = 0x3002D8A;
inline constexpr uint32_t kShadowMosaicLayers = 0x3002D8B;
inline constexpr uint32_t kShadowMosaicSizes = 0x3002D8C;  // bg h, bg v, sprite h, sprite v (x16)
inline constexpr uint32_t kShadowBldcnt = 0x3002D90;
inline constexpr uint32_t kShadowEva = 0x3002D92;
inline constexpr uint32_t kShadowBrightness = 0x3002D96;
inline constexpr uint32_t kShadowDispstat = 0x3002DD4;
inline constexpr uint32_t kHblankModeByte = 0x3001F6C;
inline constexpr uint32_t kVcountModeByte = 0x3002178;

bool init_display_shadows(MachineCore& core);
void commit_display_registers(MachineCore& core);
void mark_backgrounds_dirty(MachineCore& core, uint32_t mask);
void set_display_mode(MachineCore& core, uint32_t mode);
void set_layer_enables(MachineCore& core, bool on, uint32_t bits);
void set_forced_blank(MachineCore& core, bool on);
void set_blend_coefficients(MachineCore& core, int8_t eva, int8_t evb, int8_t evy);
void set_blend_mode(MachineCore& core, uint32_t mode);
void set_blend_targets(MachineCore& core, uint8_t first, uint8_t second);
void set_brightness_level(MachineCore& core, uint8_t level);
bool reset_mosaic(MachineCore& core);
void set_mosaic_layers(MachineCore& core, uint8_t layers, uint8_t mode);
void set_mosaic_sizes(MachineCore& core, uint8_t horizontal, uint8_t vertical);
void set_mosaic_size(MachineCore& core, uint8_t size);
bool update_mosaic(MachineCore& core);
void set_hblank_mode(MachineCore& core, uint8_t mode);
void set_vcount_mode(MachineCore& core, uint8_t mode, uint8_t line);

}  // namespace pn
