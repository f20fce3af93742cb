/*
 * Runs an actor's bytecode script one frame at a time and keeps all progress in the actor record,
 * so that a script can be left and resumed between frames. run_actor_script rebuilds the command
 * address from the current base plus a 16-bit offset, counts down the wait, and passes commands to
 * step_actor_script until one yields. execute decodes a command and normally moves the address and
 * the stored offset together. Four slots form one stack for both loops and calls, and the
 * innermost call decides the base. Failures travel back as an Outcome and are recorded in the
 * runner.
 */
#include "engine/actor_script.h"

#include "engine/actors.h"
#include "engine/dispatch.h"
#include "engine/event_script.h"
#include "engine/game_variables.h"
#include "machine/bios.h"
#include "machine/machine_core.h"
#include "services/dma_queue.h"
#include "services/sound_driver.h"

namespace pn {

namespace {

// Marks a stack slot as a call, with the return offset in the low 15 bits. A state without this
// bit is a loop's remaining count, and 0 means that the slot is free.
constexpr uint32_t kCallBit = 0x8000;
// A call saves its return offset in the same halfword as kCallBit, so jump and loop distances are
// held to 15 bits.
constexpr uint32_t kMaxOffset = 0x7FFF;
constexpr uint32_t kBackgroundChannels = 0x03002E08;  // u32 -> 80 bytes per channel

uint32_t slot_base(uint32_t a, uint32_t k) { return a + actor::kSlotBases + 4 * k; }    // k = 0..3: slots 1-4
uint32_t slot_state(uint32_t a, uint32_t k) { return a + actor::kSlotStates + 2 * k; }

// The base of slot k's innermost call at or below it, else the main base.
uint32_t call_base_at_or_below(MachineCore& core, uint32_t a, int32_t k) {
    // k is signed so that the search can run below slot 0 and end at the main base. Loop slots are
    // passed over because a loop does not change what offsets are measured from.
    for (; k >= 0; --k)
        if (core.read16(slot_state(a, uint32_t(k))) & kCallBit) return core.read32(slot_base(a, uint32_t(k)));
    return core.read32(a + actor::kScriptBase);
}

void jump_to(MachineCore& core, uint32_t a, uint32_t& pc, uint32_t target) {
    pc = target;
    // The subtraction is unsigned, so a target in front of the base also counts as too far: base
    // 0x08001000 and target 0x08000FF0 give 0xFFFFFFF0, which takes the rebasing path.
    const uint32_t distance = target - current_script_base(core, a);
    if (distance <= kMaxOffset) {
        core.write16(a + actor::kScriptOffset, uint16_t(distance));
    } else {
        core.write32(a + actor::kScriptBase, target);
        core.write16(a + actor::kScriptOffset, 0);
        log_warning_code(core, kWarningJumpRebased);
    }
}

// Conditional jump: target at pc + target_at; falls through by length.
void branch(MachineCore& core, uint32_t a, uint32_t& pc, bool taken, uint32_t target_at, uint32_t length) {
    // length covers the whole command including the stored target, so the path not taken lands on
    // the next opcode.
    if (taken) {
        jump_to(core, a, pc, core.read32(pc + target_at));
    } else {
        advance_actor_script(core, a, pc, length);
    }
}

int32_t first_free_slot(MachineCore& core, uint32_t a) {
    for (uint32_t k = 0; k < 4; ++k)
        if (core.read16(slot_state(a, k)) == 0) return int32_t(k);
    return -1;
}

uint32_t role_variable(MachineCore& core, uint32_t a) { return uint32_t(role_variable_index(core, a)) & 0xFF; }

uint32_t graphics_set(MachineCore& core, uint32_t a) {
    // Actors 10 to 12 give set 0, and actor 14 gives (14 - 10) / 3 = 1, which lies 284 bytes
    // further on.
    const int32_t i = int32_t(actor_index_of(core, a));
    return kActorGraphicsSets + kActorGraphicsSetSize * (uint32_t((i - 10) / 3) & 0xFF);
}

// Adds a signed value to the byte, halfword or word at an address.
void add_at(MachineCore& core, uint32_t address, uint32_t width, int32_t value) {
    // The sum is cut to the width and wraps: adding -1 to a byte of 0 stores 255 and leaves the
    // neighbouring byte alone.
    switch (width) {
    case 1: core.write8(address, uint8_t(core.read8(address) + value)); break;
    case 2: core.write16(address, uint16_t(core.read16(address) + value)); break;
    default: core.write32(address, core.read32(address) + uint32_t(value)); break;
    }
}

uint32_t read_width(MachineCore& core, uint32_t address, uint32_t width) {
    return width == 1 ? core.read8(address) : width == 2 ? core.read16(address) : core.read32(address);
}

void write_width(MachineCore& core, uint32_t address, uint32_t width, uint32_t value) {
    if (width == 1) core.write8(address, uint8_t(value));
    else if (width == 2) core.write16(address, uint16_t(value));
    else core.write32(address, value);
}

// How a command ended. With an error, address is what gets reported: the command, a routine or a
// data address, depending on the case.
struct Outcome {
    uint32_t error;
    uint32_t address;
};

constexpr Outcome kOk{kActorOk, 0};

Outcome execute(MachineCore& core, const ScriptRunner& runner, uint32_t a, uint32_t op, uint32_t& pc, bool& yield) {
    // Operands are read relative to pc, which still points at the opcode, so they have to be read
    // before adv moves it.
    auto adv = [&](uint32_t n) { advance_actor_script(core, a, pc, n); };
    auto u8_at = [&](uint32_t k) { return core.read8(pc + k); };
    auto u16_at = [&](uint32_t k) { return core.read16(pc + k); };
    auto u32_at = [&](uint32_t k) { return core.read32(pc + k); };

    // The opcode itself is the wait count. A count of 0 sets the frame and goes on to the next
    // command in the same run, while 0xC6 works in the same way with a wait of 198.
    if (op < 0x80 || op == 0xC6) {
        core.write32(a + actor::kFrame, u32_at(1));
        core.write8(a + actor::kWait, uint8_t(op));
        adv(5);
        yield = op != 0;
        return kOk;
    }
    switch (op) {
    case 0x80: {
        for (int32_t k = 3; k >= 0; --k) {
            const uint32_t state = core.read16(slot_state(a, uint32_t(k)));
            if (!(state & kCallBit)) continue;
            const uint32_t offset = state & kMaxOffset;
            core.write16(a + actor::kScriptOffset, uint16_t(offset));
            // The slot has to be free before current_script_base is asked, or the answer would
            // still be the base of the script being left instead of the caller's.
            core.write16(slot_state(a, uint32_t(k)), 0);
            core.write32(slot_base(a, uint32_t(k)), 0);
            pc = current_script_base(core, a) + offset;
            return kOk;
        }
        // With no call to return from, the script is over: the actor goes inactive and the offset
        // stays on this command.
        core.write8(a + actor::kActive, 0);
        yield = true;
        return kOk;
    }
    case 0x81: {
        const uint32_t script = u32_at(1);
        core.write32(a + actor::kScriptBase, script);
        core.write16(a + actor::kScriptOffset, 0);
        pc = script;
        return kOk;
    }
    case 0x82: jump_actor_script(core, a, pc); return kOk;
    case 0x83: {
        const uint16_t offset = u16_at(1);
        core.write16(a + actor::kScriptOffset, offset);
        pc = core.read32(a + actor::kScriptBase) + offset;
        return kOk;
    }
    case 0x84: case 0x85: case 0x86: {
        const uint32_t v = core.read8(u32_at(1));
        const uint32_t w = u8_at(5);
        // The address is at byte 1, the compared byte at 5 and the target at 6, ten bytes in all.
        // The comparison is unsigned.
        branch(core, a, pc, op == 0x84 ? v == w : op == 0x85 ? v < w : v > w, 6, 10);
        return kOk;
    }
    case 0x87: {
        // A taken slot 3 counts as a full stack, whatever the lower slots hold.
        const int32_t k = core.read16(slot_state(a, 3)) != 0 ? -1 : first_free_slot(core, a);
        if (k < 0) {
            log_warning_code(core, kWarningStackFull);
        } else {
            // The count includes the first pass: with 3, command 0x88 lowers it to 2 and then to
            // 1, jumping back both times, and at 0 it goes on, which makes three passes.
            core.write16(slot_state(a, uint32_t(k)), u8_at(1));
            core.write32(slot_base(a, uint32_t(k)), pc + 2);
        }
        adv(2);
        return kOk;
    }
    case 0x88: {
        if (core.read16(slot_state(a, 0)) == 0) {
            log_warning_code(core, kWarningNoLoop);
            adv(1);
            return kOk;
        }
        int32_t k = 3;
        while (k > 0 && core.read16(slot_state(a, uint32_t(k))) == 0) --k;
        const uint16_t state = uint16_t(core.read16(slot_state(a, uint32_t(k))) - 1);
        core.write16(slot_state(a, uint32_t(k)), state);
        if (state == 0) {
            core.write32(slot_base(a, uint32_t(k)), 0);
            adv(1);
            return kOk;
        }
        const uint32_t start = core.read32(slot_base(a, uint32_t(k)));
        // The offset has to be measured from the base of the call that the loop runs in, because
        // the next run adds it to that base again.
        const uint32_t distance = start - call_base_at_or_below(core, a, k);
        if (distance > kMaxOffset) {
            log_warning_code(core, kWarningLoopTooFar);
            adv(1);
            return kOk;
        }
        pc = start;
        core.write16(a + actor::kScriptOffset, uint16_t(distance));
        return kOk;
    }
    case 0x89: {
        const int32_t k = core.read16(slot_state(a, 3)) != 0 ? -1 : first_free_slot(core, a);
        if (k < 0) {
            log_warning_code(core, kWarningStackFull);
            adv(5);
            return kOk;
        }
        const uint32_t script = u32_at(1);
        core.write32(slot_base(a, uint32_t(k)), script);
        // The old offset is saved before it is cleared. A call at offset 0x20 stores 0x8025, and
        // the matching 0x80 resumes at 0x25, just behind the five bytes of this command.
        core.write16(slot_state(a, uint32_t(k)),
                     uint16_t(((core.read16(a + actor::kScriptOffset) + 5u) & 0xFFFF) | kCallBit));
        core.write16(a + actor::kScriptOffset, 0);
        pc = script;
        return kOk;
    }
    case 0x8A: case 0x8B: case 0x8C: {
        const uint32_t v = core.read16(u32_at(1));
        const uint32_t w = u16_at(5);
        branch(core, a, pc, op == 0x8A ? v == w : op == 0x8B ? v < w : v > w, 7, 11);
        return kOk;
    }
    case 0x8D: {
        const uint32_t routine = u32_at(1);
        int32_t bytes = 0;
        uint32_t wants_yield = 0;
        // The routine is given the address behind its own pointer and reports through bytes how
        // much inline data to skip, so the length of this command is known only after the call.
        switch (call_actor_routine(core, runner, routine, a, pc + 5, bytes, wants_yield)) {
        case kNotMine: return {kActorNoRoutine, routine};
        case kDone: break;
        default: return {kActorFailed, routine};
        }
        adv(uint32_t(5 + bytes));
        yield = wants_yield != 0;
        return kOk;
    }
    case 0x8E: case 0x8F: {
        const uint32_t v = read_halfword_variable(core, role_variable(core, a));
        const uint32_t w = u16_at(1);
        branch(core, a, pc, op == 0x8E ? v < w : v > w, 3, 7);
        return kOk;
    }
    case 0x90: adv(1); return kOk;
    // Neither pc nor yield changes, so run_actor_script repeats the command until its budget is
    // spent and then records kActorBudget.
    case 0x91: case 0x9F: case 0xCE: case 0xCF: return kOk;  // stays
    case 0x92: case 0x93: case 0x94: {
        // The value is stored at the width of its destination, so the command takes 6, 7 or 9
        // bytes.
        const uint32_t width = op == 0x92 ? 1 : op == 0x93 ? 2 : 4;
        write_width(core, u32_at(1), width, read_width(core, pc + 5, width));
        adv(5 + width);
        return kOk;
    }
    case 0x95: case 0x96: case 0x97:
        add_at(core, u32_at(1), op == 0x95 ? 1 : op == 0x96 ? 2 : 4, 1);
        adv(5);
        return kOk;
    case 0x98: case 0x99: case 0x9A:
        add_at(core, u32_at(1), op == 0x98 ? 1 : op == 0x99 ? 2 : 4, -1);
        adv(5);
        return kOk;
    case 0x9B: case 0x9C: case 0x9D: {
        const uint32_t width = op == 0x9B ? 1 : op == 0x9C ? 2 : 4;
        const uint32_t raw = read_width(core, pc + 5, width);
        const int32_t value = width == 1 ? int8_t(raw) : width == 2 ? int16_t(raw) : int32_t(raw);
        add_at(core, u32_at(1), width, value);
        adv(5 + width);
        return kOk;
    }
    case 0x9E: {
        const uint32_t v = role_variable(core, a);
        write_halfword_variable(core, v, uint16_t(read_halfword_variable(core, v) + u16_at(1)));
        adv(3);
        return kOk;
    }
    case 0xA0: core.write8(a + actor::kFlags, u8_at(1)); adv(2); return kOk;
    case 0xA1: core.write8(a + actor::kActive, u8_at(1)); adv(2); return kOk;
    case 0xA2: core.write8(a + actor::kPlacement, u8_at(1)); adv(2); return kOk;
    case 0xA3: case 0xA4: case 0xA5:
        core.write32(a + actor::kX + 4 * (op - 0xA3), whole_position(int16_t(u16_at(1))));
        adv(3);
        return kOk;
    case 0xA6: case 0xA7: case 0xA8: {
        const uint32_t field = actor::kX + 4 * (op - 0xA6);
        const uint32_t other = actor_address(core, u8_at(1));
        // Positions are 16.16 fixed point. Shifting the unsigned operand works for negative
        // offsets too because the sum wraps: 0xFFFE becomes 0xFFFE0000, two pixels back. The other
        // actor's fraction is carried over.
        core.write32(a + field, core.read32(other + field) + (uint32_t(u16_at(2)) << 16));
        adv(4);
        return kOk;
    }
    case 0xA9: case 0xAA: case 0xAB: {
        const uint32_t field = a + actor::kX + 4 * (op - 0xA9);
        core.write32(field, core.read32(field) + (uint32_t(u16_at(1)) << 16));
        adv(3);
        return kOk;
    }
    case 0xAC: case 0xAD: case 0xAE:
        core.write32(a + actor::kVelocityX + 4 * (op - 0xAC), u32_at(1));
        adv(5);
        return kOk;
    case 0xAF: case 0xB0: case 0xB1:
        core.write32(a + actor::kAccelerationX + 4 * (op - 0xAF), u32_at(1));
        adv(5);
        return kOk;
    case 0xB2: {
        const uint8_t slot = core.read8(a + actor::kAffineSlot);
        // The range check keeps a number outside the table from writing past its end.
        if (slot < kAffineSlots) core.write8(kAffineSlotUse + slot, 255);
        core.write8(a + actor::kAffineSlot, kNoAffineSlot);
        core.write16(a + actor::kScaleStepX, 0);
        core.write16(a + actor::kScaleStepY, 0);
        // 256 is a scale of 1.0, the unit that the sprite build divides by after multiplying.
        core.write16(a + actor::kScaleX, 256);
        core.write16(a + actor::kScaleY, 256);
        adv(1);
        return kOk;
    }
    case 0xB3: case 0xB4: case 0xB5: case 0xB6: case 0xBC: case 0xBD: {
        static constexpr uint32_t kFields[] = {actor::kScaleStepX, actor::kScaleStepY, actor::kScaleX, actor::kScaleY};
        const uint32_t field = op >= 0xBC ? (op == 0xBC ? actor::kAngle : actor::kRotationStep) : kFields[op - 0xB3];
        // draw_actor reads scale and angle only for an actor with an affine slot, so without one
        // the new value would not show.
        ensure_affine_slot(core, a);
        core.write16(a + field, u16_at(1));
        adv(3);
        return kOk;
    }
    case 0xB7: {
        const uint8_t placement = core.read8(a + actor::kPlacement);
        // There is room for one saved placement, so a second 0xB7 before 0xB8 replaces the first.
        core.write8(a + actor::kSavedPlacement, placement);
        // The top two bits are cleared before the operand is merged: 0x4F with operand 0x80 gives
        // 0x8F.
        core.write8(a + actor::kPlacement, uint8_t((placement & 0x3F) | u8_at(1)));
        adv(2);
        return kOk;
    }
    case 0xB8: core.write8(a + actor::kPlacement, core.read8(a + actor::kSavedPlacement)); adv(1); return kOk;
    case 0xB9: case 0xBA: case 0xBB:
        // This writes the low halfword of the position, which is its fraction, and leaves the
        // whole pixels as they were.
        core.write16(a + actor::kX + 4 * (op - 0xB9), u16_at(1));
        adv(3);
        return kOk;
    case 0xBE: case 0xBF:
        ensure_affine_slot(core, a);
        core.write8(a + (op == 0xBE ? actor::kPivotX : actor::kPivotY), u8_at(1));
        adv(2);
        return kOk;
    case 0xC0:
        core.write8(core.read32(kBackgroundChannels) + 80 * u8_at(1) + 56, u8_at(2));
        adv(3);
        return kOk;
    case 0xC1: case 0xC2:
        core.write16(a + (op == 0xC1 ? actor::kAnchorX : actor::kAnchorY), u16_at(1));
        adv(3);
        return kOk;
    case 0xC3: core.write8(actor_address(core, u8_at(1)) + actor::kActive, u8_at(2)); adv(3); return kOk;
    case 0xC4: case 0xC5: {
        const uint8_t flags = core.read8(a + actor::kFlags);
        core.write8(a + actor::kFlags, op == 0xC4 ? uint8_t(flags | kFlagMuted) : uint8_t(flags & ~kFlagMuted));
        adv(1);
        return kOk;
    }
    case 0xC7: {
        // Waits without touching the frame pointer; a count of 0 continues at once.
        const uint8_t n = u8_at(1);
        core.write8(a + actor::kWait, n);
        adv(2);
        yield = n != 0;
        return kOk;
    }
    case 0xC8: queue_dma(core, u32_at(5), u32_at(1), u16_at(9)); adv(11); return kOk;
    case 0xC9: queue_tile_blocks(core, u32_at(5), u32_at(1), u8_at(9), u8_at(10)); adv(11); return kOk;
    case 0xCA: {
        // The command stores the destination in front of the source. A failure reports the source
        // address instead of pc.
        const uint32_t source = u32_at(5);
        if (!decompress_lz77(core, source, u32_at(1), 0x40000)) return {kActorFailed, source};
        adv(9);
        return kOk;
    }
    case 0xCB: {
        const uint32_t source = u32_at(1);
        if (!decompress_lz77(core, source, core.read32(graphics_set(core, a)), 0x40000)) return {kActorFailed, source};
        adv(5);
        return kOk;
    }
    case 0xCC: {
        const uint32_t set = graphics_set(core, a);
        // Takes the same first word of the set that 0xCB unpacks to, so a script has to run 0xCB
        // before it queues those blocks here.
        queue_tile_blocks(core, core.read32(set), core.read32(set + 4), core.read8(set + 280), core.read8(set + 281));
        adv(1);
        return kOk;
    }
    case 0xCD: {
        const uint8_t n = u8_at(1);
        core.write8(a + actor::kWait, n);
        // The frame pointers start at byte 8 of the set and 0xCC reads bytes 280 and 281, so the
        // index has to stay below (280 - 8) / 4 = 68.
        core.write32(a + actor::kFrame, core.read32(graphics_set(core, a) + 8 + 4 * u8_at(2)));
        adv(3);
        yield = n != 0;
        return kOk;
    }
    case 0xD0: case 0xD1: {
        // A muted actor still steps over the command, so the script runs on alike with or without
        // sound.
        const bool muted = (core.read8(kScriptSoundBits) & 0x40) || (core.read8(a + actor::kFlags) & kFlagMuted);
        if (!muted) {
            // step_actor_script looks at bad_access only after a successful outcome, so a memory
            // error has to be told apart from a failed song here.
            if (!is_sound_driver_ready(core) || !play_song(core, u16_at(1), op == 0xD0 ? 0 : 3))
                return {core.bad_access ? uint32_t(kActorBadAccess) : uint32_t(kActorFailed),
                        core.bad_access ? core.first_bad_address : pc};
        }
        adv(3);
        return kOk;
    }
    default: return {kActorBadOpcode, pc};
    }
}

}  // namespace

uint32_t current_script_base(MachineCore& core, uint32_t a) { return call_base_at_or_below(core, a, 3); }

void advance_actor_script(MachineCore& core, uint32_t a, uint32_t& pc, uint32_t n) {
    pc += n;
    // The address and the stored offset have to move by the same amount, because the next run
    // knows only the offset. The stored sum wraps at 16 bits.
    core.write16(a + actor::kScriptOffset, uint16_t(core.read16(a + actor::kScriptOffset) + n));
}

void jump_actor_script(MachineCore& core, uint32_t a, uint32_t& pc) { jump_to(core, a, pc, core.read32(pc + 1)); }

void ensure_affine_slot(MachineCore& core, uint32_t a) {
    if (core.read8(a + actor::kAffineSlot) != kNoAffineSlot) return;
    const uint32_t slot = find_free_affine_slot(core);
    // The number is provisional, since assign_affine_slots hands out slots afresh on each sprite
    // build; what counts there is that the field is not kNoAffineSlot. A number past the table is
    // stored but marks nothing as used.
    core.write8(a + actor::kAffineSlot, uint8_t(slot));
    if (slot < kAffineSlots) core.write8(kAffineSlotUse + slot, 1);
}

bool step_actor_script(MachineCore& core, ScriptRunner& runner, uint32_t a, uint32_t opcode, uint32_t& pc,
                       bool& yield) {
    // An error sticks: while the runner holds one, no further command is executed with it.
    if (runner.error != kActorOk) return false;
    const Outcome outcome = execute(core, runner, a, opcode, pc, yield);
    // An error named by the command comes before a bad memory access, which is looked at only when
    // the command itself reports success.
    if (outcome.error != kActorOk) return record_script_error(runner, outcome.error, opcode, outcome.address);
    if (core.bad_access) return record_script_error(runner, kActorBadAccess, opcode, core.first_bad_address);
    return true;
}

bool run_actor_script(MachineCore& core, ScriptRunner& runner, uint32_t a, uint32_t budget) {
    if (runner.error != kActorOk) return false;
    uint32_t pc = current_script_base(core, a) + core.read16(a + actor::kScriptOffset);
    for (uint32_t step = 0; step < budget; ++step) {
        const uint8_t wait = core.read8(a + actor::kWait);
        if (wait != 0) {
            // A wait of n covers n runs, counting the one that set it: after 3, the next two runs
            // lower it to 2 and 1 and stop, and the third lowers it to 0 and executes the next
            // command at once.
            core.write8(a + actor::kWait, uint8_t(wait - 1));
            if (wait != 1) return !core.bad_access || record_script_error(runner, kActorBadAccess, 0, core.first_bad_address);
            continue;
        }
        bool yield = false;
        if (!step_actor_script(core, runner, a, core.read8(pc), pc, yield)) return false;
        if (yield) return true;
    }
    // Reached when the budget is spent without a yield, as in a script that loops without waiting.
    // Counting a wait down to 0 also uses one step.
    return record_script_error(runner, kActorBudget, core.read8(pc), pc);
}

}  // namespace pn
