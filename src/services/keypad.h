#pragma once
// The game's key state in IWRAM, rebuilt from the host's KeyMask once per
// frame. Every key word uses KeyMask bit order (bit 0 A ... bit 9 L).
#include <cstdint>

namespace pn {

struct MachineCore;
struct ScriptRunner;
struct ServiceRunner;

using KeyMask = uint16_t;

// Guest addresses of the KeyState fields.
inline constexpr uint32_t kKeysHeld = 0x03000820;
inline constexpr uint32_t kKeysPressed = 0x03000822;
inline constexpr uint32_t kKeysRepeat = 0x03000824;
inline constexpr uint32_t kKeysReleased = 0x03000826;
inline constexpr uint32_t kKeysDpadStep = 0x03000828;  // low byte x step, high byte y step
inline constexpr uint32_t kKeyRepeatDelay = 0x0300082C;
inline constexpr uint32_t kKeyRepeatRate = 0x0300082E;
inline constexpr uint32_t kKeyRepeatCountdown = 0x03000830;
inline constexpr uint32_t kKeyHoldCounter = 0x03000832;
inline constexpr uint32_t kKeySpare = 0x03000834;  // two bytes
inline constexpr uint32_t kKeysPreviousHeld = 0x03000838;
inline constexpr uint32_t kPublishedKeyMask = 0x03001F64;
inline constexpr uint32_t kDpadStepX = 0x08590E6C;  // 16 signed bytes each, by the D-pad bits
inline constexpr uint32_t kDpadStepY = 0x08590E7C;

// Which key word query_keys and publish_keys read.
enum KeyState : uint8_t {
    kKeyHeld = 0,
    kKeyNewlyPressed = 1,
    kKeyRepeated = 2,
    kKeyReleased = 3,
};

// Delay 90, rate 4, the counters and the previous held set cleared.
bool reset_key_repeat(MachineCore& core);
// False only through a bad access.
bool update_keys(MachineCore& core, KeyMask keys);
// The chosen key word AND mask; 0 for a kind above 3.
uint16_t query_keys(MachineCore& core, uint16_t mask, uint8_t kind);
// The chosen word AND the published-key mask, also stored in halfword
// variable 0 and in flags 6-15.
uint16_t publish_keys(MachineCore& core, uint8_t kind);
void set_key_repeat(MachineCore& core, uint16_t delay, uint16_t rate);

}  // namespace pn
