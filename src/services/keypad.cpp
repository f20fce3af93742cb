/*
 * Compares the keys held now with those of the previous call and stores held, pressed, repeat and
 * released words in guest memory. query_keys and publish_keys take their keys from those words, so
 * update_keys has to run before them, and once per frame, since each call ages the repeat
 * countdown.
 */
#include "services/keypad.h"

#include "engine/game_variables.h"
#include "machine/machine_core.h"

namespace pn {

namespace {

constexpr uint16_t kAllKeys = 0x3FF;

// The four words lie two bytes apart in KeyState order, so kind 2 reads 0x03000824.
uint16_t key_word(MachineCore& core, uint8_t kind) {
    return kind <= kKeyReleased ? core.read16(kKeysHeld + 2u * kind) : 0;
}

}  // namespace

bool reset_key_repeat(MachineCore& core) {
    core.write16(kKeyRepeatDelay, 90);
    core.write16(kKeyRepeatRate, 4);
    core.write16(kKeyRepeatCountdown, 0);
    core.write16(kKeyHoldCounter, 0);
    core.write8(kKeySpare, 0);
    core.write8(kKeySpare + 1, 0);
    core.write16(kKeysPreviousHeld, 0);
    return !core.bad_access;
}

bool update_keys(MachineCore& core, KeyMask keys) {
    const uint16_t held = keys & kAllKeys;
    const uint16_t previous = core.read16(kKeysPreviousHeld);
    uint16_t countdown = core.read16(kKeyRepeatCountdown);
    uint16_t hold = core.read16(kKeyHoldCounter);

    const uint16_t pressed = held & ~previous;
    const uint16_t released = previous & ~held;
    // The delay restarts only when every held key is new this frame.
    if (pressed != 0 && pressed == held) countdown = core.read16(kKeyRepeatDelay);
    // With delay 90 the press itself leaves 89, so a held key first repeats 89 calls later, then
    // every 4 calls at rate 4.
    countdown = uint16_t(countdown - 1);
    uint16_t repeat = pressed;
    if (countdown == 0) {
        repeat = held;
        countdown = core.read16(kKeyRepeatRate);
    }
    hold = (held == previous && hold != 0xFFFF) ? uint16_t(hold + 1) : uint16_t(0);

    // The hardware key register is active low: with just bit 0 held it reads 0x3FE.
    core.write16(0x04000130, uint16_t(~held & kAllKeys));
    core.write16(kKeysHeld, held);
    core.write16(kKeysPressed, pressed);
    core.write16(kKeysRepeat, repeat);
    core.write16(kKeysReleased, released);
    core.write16(kKeyRepeatCountdown, countdown);
    core.write16(kKeyHoldCounter, hold);
    core.write16(kKeysPreviousHeld, held);

    // With no direction held, the last step stays in place.
    if (held & 0xF0) {
        const uint32_t i = (held >> 4) & 15;
        core.write16(kKeysDpadStep, uint16_t(core.read8(kDpadStepY + i) << 8 | core.read8(kDpadStepX + i)));
    }
    return !core.bad_access;
}

uint16_t query_keys(MachineCore& core, uint16_t mask, uint8_t kind) { return key_word(core, kind) & mask; }

uint16_t publish_keys(MachineCore& core, uint8_t kind) {
    const uint16_t keys = key_word(core, kind) & core.read16(kPublishedKeyMask);
    write_halfword_variable(core, 0, keys);
    const uint16_t flags = core.read16(kFlagBits);
    // Ten key bits shifted by 6 fill flags 6-15; the lower six flags are kept.
    core.write16(kFlagBits, uint16_t((flags & 0x3F) | (keys << 6)));
    return keys;
}

void set_key_repeat(MachineCore& core, uint16_t delay, uint16_t rate) {
    core.write16(kKeyRepeatDelay, delay);
    core.write16(kKeyRepeatRate, rate);
    core.write16(kKeyRepeatCountdown, 0);
}

}  // namespace pn
