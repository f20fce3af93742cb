// The event-script opcode switch: every opcode 0-96. Most are thin front
// ends of the engines and services (actors, channels, field play, display
// shadows); the graphics, sound and save opcodes live in
// event_opcodes_media.cpp. Opcodes above 96 never get here: the step records
// the unknown-opcode error for them.
#include "engine/choice_menu.h"
#include "engine/dispatch.h"
#include "engine/event_opcode_groups.h"
#include "engine/event_script.h"
#include "engine/expressions.h"
#include "engine/game_variables.h"
#include "engine/actors.h"
#include "engine/background_scripts.h"
#include "engine/scene_loading.h"
#include "engine/screen_effects.h"
#include "engine/script_threads.h"
#include "machine/bios.h"
#include "machine/machine_core.h"
#include "services/display_shadows.h"
#include "services/dma_queue.h"
#include "services/field_movement.h"
#include "services/heap.h"
#include "services/keypad.h"
#include "services/message_windows.h"
#include "services/random.h"
#include "services/save_data.h"

namespace pn {

namespace {

constexpr OpcodeOutcome kOk = kOpcodeOk;

// The address tells where the trouble was: usually the operand pc, otherwise the routine, the
// expression or the call-depth byte.
OpcodeOutcome fail(uint32_t error, uint32_t address) { return OpcodeOutcome{error, address}; }

void set_yield(MachineCore& core) { core.write8(kYieldFlag, 1); }

// Steps over the finished opcode's operands and loads the next opcode byte. With pc at 0x100 and
// an operand length of 2, the opcode is read from 0x102 and the new pc is 0x103, its first operand
// byte. Clearing kOpcodeStarted lets a multi-frame opcode do its first-frame setup again.
OpcodeOutcome fetch(MachineCore& core, uint32_t pc) {
    const uint32_t length = core.read32(kOperandLength);
    core.write8(kScriptOpcode, core.read8(pc + length));
    core.write8(kOpcodeStarted, 0);
    core.write32(kOperandLength, 0);
    core.write32(kScriptPc, pc + length + 1);
    return kOk;
}

// Opcode 2: wait a number of frames, yielding each one (0 waits 65,536).
OpcodeOutcome wait_frames(MachineCore& core, uint32_t pc) {
    // Runs on the first frame only. The operand length is set here already, since the later fetch
    // needs it to skip the halfword.
    if (core.read8(kOpcodeStarted) == 0) {
        core.write16(kWaitCounter, core.read16(pc));
        core.write8(kOpcodeStarted, 1);
        core.write32(kOperandLength, 2);
    }
    // The count drops before it is tested, so 1 finishes on this very frame, while 0 wraps to
    // 65,535 and runs the full circle.
    const uint16_t left = uint16_t(core.read16(kWaitCounter) - 1);
    core.write16(kWaitCounter, left);
    // Opcode 0 is the fetch, so the next step moves on; the frame that ends the wait still yields.
    if (left == 0) core.write8(kScriptOpcode, 0);
    set_yield(core);
    return kOk;
}

OpcodeOutcome call(MachineCore& core, uint32_t pc) {
    const uint32_t target = resolved_operand(core, pc, 0);
    const uint32_t depth = core.read8(kScriptCallDepth);
    // Checked before the store, so the return slots used are 0 to kMaxCallDepth - 1.
    if (depth >= kMaxCallDepth) return fail(kScriptCallStack, kScriptCallDepth);
    // The saved address is that of the call's own operand, not of the opcode after it;
    // return_from_call makes up the difference.
    core.write32(kReturnAddresses + 4 * depth, pc);
    core.write8(kScriptCallDepth, uint8_t(depth + 1));
    end_opcode_jump(core, target);
    return kOk;
}

OpcodeOutcome return_from_call(MachineCore& core) {
    const uint32_t depth = core.read8(kScriptCallDepth);
    // A depth of 0 has no slot to return to, and one above the limit would read beyond the table.
    if (depth == 0 || depth > kMaxCallDepth) return fail(kScriptCallStack, kScriptCallDepth);
    core.write8(kScriptCallDepth, uint8_t(depth - 1));
    core.write32(kScriptPc, core.read32(kReturnAddresses + 4 * (depth - 1)));
    end_opcode_advance(core, 4);  // past the call's target operand
    return kOk;
}

// Opcode 28: a game routine by guest address, followed by its inline
// arguments; the routine reports how many argument bytes it consumed.
OpcodeOutcome call_routine(MachineCore& core, ScriptRunner& runner, uint32_t pc) {
    core.write32(kArgumentArea, core.read32(pc));
    const uint32_t routine = core.read32(kArgumentArea);  // never register-resolved
    // Stays signed because a routine may report kScriptPcMoved: -4 + 4 gives an advance of 0. A
    // routine that consumed 6 bytes gives 10, the address word included.
    int32_t count = 0;
    switch (call_script_routine(core, runner, routine, pc + 4, count)) {
    // An address nobody knows gets its own error, apart from a routine that was found and failed.
    case kNotMine: return fail(kScriptNoRoutine, routine);
    case kFailed: return fail(kScriptOperationFailed, routine);
    case kDone: break;
    }
    // kScriptPcMoved: the routine set script_pc itself, so the next fetch reads there.
    end_opcode_advance(core, uint32_t(count + 4));
    return kOk;
}

// Opcodes 34 (test, jump when non-zero) and 35 (assign).
OpcodeOutcome expression(MachineCore& core, uint32_t pc, bool assign) {
    const uint32_t address = resolved_operand(core, pc, 0);
    // Only the test form carries a jump target. That is why it spans 8 operand bytes and the
    // assignment 4.
    const uint32_t target = assign ? 0 : resolved_operand(core, pc + 4, 4);
    int32_t value = 0;
    if (!evaluate_expression(core, address, assign, value)) return fail(kScriptOperationFailed, address);
    if (!assign && value != 0) {
        end_opcode_jump(core, target);
    } else {
        end_opcode_advance(core, assign ? 4 : 8);
    }
    return kOk;
}

// Opcodes 48 (==), 49 (>=) and 50 (<), unsigned, on a halfword or byte variable.
OpcodeOutcome compare_jump(MachineCore& core, uint32_t opcode, uint32_t pc) {
    // Nine operand bytes: a size byte, the variable number at +1, the value at +3 and the jump
    // target at +5.
    const bool halfword = core.read8(pc) != 0;
    const uint32_t index = core.read16(pc + 1);
    uint32_t value = core.read16(pc + 3);
    const uint32_t target = resolved_operand(core, pc + 5, 0);
    uint32_t v = 0;
    if (halfword) {
        v = read_halfword_variable(core, index);
    } else {
        v = read_byte_variable(core, index);
        // A byte variable is compared with the low byte of the operand only, so 0x0105 counts as
        // 5.
        value &= 0xFF;
    }
    // Both sides are unsigned, so a halfword of 0xFFFF is 65,535 and passes >= against any
    // operand.
    const bool taken = opcode == 48 ? v == value : opcode == 49 ? v >= value : v < value;
    if (taken) {
        end_opcode_jump(core, target);
    } else {
        end_opcode_advance(core, 9);
    }
    return kOk;
}

// Opcodes 69 (prepare) and 36 (run): the choice menu ends them itself.
OpcodeOutcome choice_menu(MachineCore& core, uint32_t opcode, uint32_t pc) {
    // No advance follows on success, because a second one here would disturb the state the menu
    // code has left.
    if (!run_choice_menu_opcode(core, opcode, pc)) return fail(kScriptOperationFailed, pc);
    return kOk;
}

// Opcode 38: start (or, with a script of -1, free) a thread slot.
OpcodeOutcome start_thread(MachineCore& core, uint32_t pc) {
    const uint32_t slot = core.read8(pc);
    uint32_t script = resolved_operand(core, pc + 1, 0);
    // An operand of -1 is turned into 0 before the call, so both values reach start_script_thread
    // as the same request.
    if (script == 0xFFFFFFFFu) script = 0;
    if (!start_script_thread(core, slot, script)) return fail(kScriptOperationFailed, pc);
    end_opcode_advance(core, 5);
    set_yield(core);
    return kOk;
}

// Field and scene state the opcodes set directly.
constexpr uint32_t kFieldStatus = 0x03001FA8;       // u8
constexpr uint32_t kFieldEndVariable = 18;          // byte variable cleared when field play ends
// An array of words; opcode 77 writes one entry by its number.
constexpr uint32_t kTriggerZonePointers = 0x030021F0;
constexpr uint32_t kVblankCallbackWord = 0x03002B90;
constexpr uint32_t kCostumeFirst = 0x03001F60;
constexpr uint32_t kCostumeSecond = 0x03001F90;
constexpr uint32_t kPartnerFollowMode = 0x03001FB8;
// One count byte per item; opcode 81 reads entries 0 to 30.
constexpr uint32_t kInventoryCounts = 0x0201CC20;
constexpr uint32_t kRoutineResultVariable = 96;
// Opcode 63 moves the brightness level towards this value from either side, and opcode 64 moves it
// towards 0 or 255.
constexpr uint8_t kNeutralBrightness = 128;

void advance(MachineCore& core, uint32_t bytes) { end_opcode_advance(core, bytes); }

// Actor opcodes that end by giving the actor a script: the partner stops
// following the player.
void after_actor_script(MachineCore& core, uint32_t actor, uint32_t script) {
    // A script of 0 leaves the actor's present script alone, yet the partner's follow flag below
    // is cleared all the same.
    if (script != 0) set_actor_script(core, actor, script);
    if (actor == core.read8(kPartnerIndex)) core.write8(kPartnerFollowFlag, 0);
}

// Opcode 3: wait for a new press of A. It completes like opcode 2, past its
// halfword operand.
OpcodeOutcome wait_for_a(MachineCore& core, uint32_t pc) {
    if (core.read8(kOpcodeStarted) == 0) {
        core.write16(kWaitCounter, core.read16(pc));
        core.write8(kOpcodeStarted, 1);
        core.write32(kOperandLength, 2);
    }
    // Bit 0 is the A button in the GBA key layout. Until it shows up the opcode stays current and
    // is run again after each yield.
    if (core.read16(kKeysPressed) & 1) core.write8(kScriptOpcode, 0);
    set_yield(core);
    return kOk;
}

// Enters another entry of the current area. There is no advance here, so the script goes on from
// whatever state enter_scene leaves.
OpcodeOutcome enter_entry(MachineCore& core, uint32_t pc) {
    const uint32_t area = core.read8(kCurrentArea);
    if (!enter_scene(core, area, core.read8(pc))) return fail(kScriptOperationFailed, pc);
    // The tests run left to right, so the save is written only in areas 1 to 9 with flag 1 set,
    // and only after the scene has been entered. A failed write fails the opcode.
    if (area >= 1 && area <= 9 && read_flag(core, 1) && !write_main_save(core))
        return fail(kScriptOperationFailed, pc);
    reset_depth_order(core);
    rebuild_sprite_sort_list(core);
    return kOk;
}

OpcodeOutcome enter_area(MachineCore& core, uint32_t pc) {
    const uint32_t area = core.read8(pc);
    // Done before enter_scene, while kCurrentArea still names the area being left. Variable group
    // 2 is kept when either side of the move is area 9.
    if (area != 9 && core.read8(kCurrentArea) != 9) reset_variable_group(core, 2);
    // An area is entered at entry 0; opcode 13 is the one that picks another entry.
    if (!enter_scene(core, area, 0)) return fail(kScriptOperationFailed, pc);
    set_yield(core);
    return kOk;
}

OpcodeOutcome place_actor(MachineCore& core, uint32_t pc) {
    const uint32_t i = core.read8(pc);
    const uint32_t script = resolved_operand(core, pc + 9, 0);
    // The clear has to come before the writes below, which fill in the fresh record; the script is
    // given last for the same reason.
    clear_actor(core, i);
    const uint32_t a = actor_address(core, i);
    core.write8(a + actor::kActive, core.read8(pc + 1));
    core.write8(a + actor::kPlacement, core.read8(pc + 2));
    // Puts the value 2 into bits 2-3 and keeps the other flag bits. Opcode 57 changes the same two
    // bits later.
    core.write8(a + actor::kFlags, uint8_t((core.read8(a + actor::kFlags) & ~0x0Cu) | 0x08));
    core.write32(a + actor::kX, whole_position(core.read16(pc + 3)));
    core.write32(a + actor::kHeight, whole_position(core.read16(pc + 5)));
    core.write32(a + actor::kY, whole_position(core.read16(pc + 7)));
    after_actor_script(core, i, script);
    // Thirteen bytes: three single bytes, three halfword coordinates and the script word.
    advance(core, 13);
    return kOk;
}

OpcodeOutcome start_background_channel(MachineCore& core, uint32_t pc) {
    const uint32_t channel = core.read8(pc);
    const uint8_t layers = core.read8(pc + 1);
    const uint32_t script = resolved_operand(core, pc + 2, 0);
    uint8_t mask = layers;
    // Bit 7 asks to keep the layer transforms and is not part of the mask. 0x83 gives mask 3 with
    // the transforms untouched; 0x03 gives the same mask but resets them first.
    if (layers & 0x80) {
        mask = uint8_t(layers & 0x7F);
    } else {
        reset_layer_transforms(core, mask);
    }
    // The channel array is reached through a pointer held in guest memory, so its base is read
    // anew on each call.
    const uint32_t address = core.read32(kBackgroundChannels) + kBackgroundChannelSize * channel;
    // The fill length is in words. It wipes the whole record, so mask and script must be written
    // afterwards, and a script operand of 0 leaves the script field at zero.
    if (!dma_fill_now(core, address, 0, kBackgroundChannelSize / 4)) return fail(kScriptOperationFailed, address);
    core.write8(address + BackgroundChannel::kMask, mask);
    if (script != 0) core.write32(address + BackgroundChannel::kScript, script);
    advance(core, 6);
    return kOk;
}

OpcodeOutcome set_layer_control(MachineCore& core, uint32_t pc) {
    const uint32_t layer = core.read8(pc);
    // There are four backgrounds; a higher number would address memory beyond their 48-byte shadow
    // records.
    if (layer > 3) return fail(kScriptOperationFailed, pc);
    struct Field {
        uint32_t shift, width;
    };
    // priority, character base, mosaic, colours, screen base, wrap, size
    static constexpr Field kFields[7] = {{0, 2}, {2, 2}, {6, 1}, {7, 1}, {8, 5}, {13, 1}, {14, 2}};
    const uint32_t shadow = kShadowBackgrounds + 48 * layer;
    uint32_t control = core.read16(shadow);
    for (uint32_t k = 0; k < 7; ++k) {
        const uint8_t value = core.read8(pc + 1 + k);
        // 255 means "leave this field as it is", so a script can change one field without knowing
        // the others.
        if (value == 255) continue;
        // Builds the field's mask from its width. Screen base has width 5 and shift 8, so the mask
        // is 0x1F00; a value of 3 is stored as 0x0300, and bits too high for the field are cut
        // off.
        const uint32_t mask = ((1u << kFields[k].width) - 1) << kFields[k].shift;
        control = (control & ~mask) | ((uint32_t(value) << kFields[k].shift) & mask);
    }
    core.write16(shadow, uint16_t(control));
    // Only the shadow copy has been changed so far; the dirty bit marks this one layer as changed.
    mark_backgrounds_dirty(core, 1u << layer);
    advance(core, 8);
    return kOk;
}

OpcodeOutcome set_layer_offset(MachineCore& core, uint32_t pc) {
    const uint32_t layer = core.read8(pc);
    if (layer > 3) return fail(kScriptOperationFailed, pc);
    const uint32_t shadow = kShadowBackgrounds + 48 * layer;
    // The two offsets follow the control halfword in the record. For layer 2 they lie at
    // kShadowBackgrounds + 98 and + 100.
    core.write16(shadow + 2, core.read16(pc + 1));
    core.write16(shadow + 4, core.read16(pc + 3));
    mark_backgrounds_dirty(core, 1u << layer);
    advance(core, 5);
    return kOk;
}

// Opcode 29: result word r picks target r (1-based); 0 skips the table.
OpcodeOutcome indexed_jump(MachineCore& core, uint32_t pc) {
    const uint32_t n = core.read8(pc);
    const uint32_t r = read_result_word(core);
    if (r == 0) {
        // Skips the count byte and n target words: with n = 3 that is 13 bytes.
        advance(core, 4 * n + 1);
    } else {
        // With r = 2 the target is read from pc + 5. It is used as it stands, without the
        // resolving step most other jump operands go through.
        end_opcode_jump(core, core.read32(pc + 1 + 4 * (r - 1)));
    }
    return kOk;
}

OpcodeOutcome start_field(MachineCore& core, uint32_t pc) {
    // One byte with several uses: bits 0-4 go to set_up_field, bit 6 keeps the current field
    // options and bit 7 keeps the partner's trail.
    const uint8_t flags = core.read8(pc + 4);
    const uint32_t map = resolved_operand(core, pc + 9, 0);
    // Argument offset 4 keeps this copy clear of the map pointer, which was placed at offset 0.
    const uint32_t zones = resolved_operand(core, pc + 13, 4);
    if (!set_up_field(core, core.read8(pc), core.read8(pc + 1), core.read8(pc + 2), core.read8(pc + 3), flags & 0x1Fu,
                      core.read16(pc + 5), core.read16(pc + 7), map, zones))
        return fail(kScriptOperationFailed, pc);
    if (!(flags & 0x40)) core.write8(kFieldOptions, 0);
    if (!(flags & 0x80) && !reset_partner_trail(core)) return fail(kScriptOperationFailed, pc);
    advance(core, 17);
    return kOk;
}

OpcodeOutcome field_play(MachineCore& core, uint32_t pc) {
    // The walk state is reset on the first frame only; doing it on each run would wipe the walk in
    // progress.
    if (core.read8(kOpcodeStarted) == 0) {
        reset_walk_state(core);
        core.write8(kOpcodeStarted, 1);
    }
    if (!run_player_control(core)) return fail(kScriptOperationFailed, pc);
    const uint8_t status = core.read8(kFieldStatus);
    // Play ends at status 16 or whenever the low two bits equal 2, for example 2, 6 or 18. The
    // opcode then completes without a yield; in other states it stays current and runs again.
    if (status == 16 || (status & 3) == 2) {
        write_byte_variable(core, kFieldEndVariable, 0);
        advance(core, 0);
    } else {
        set_yield(core);
    }
    return kOk;
}

OpcodeOutcome set_camera_box(MachineCore& core, uint32_t pc) {
    const uint32_t box = core.read8(pc);
    // Only boxes 0 to 3 exist, and the writes below would otherwise land past them.
    if (box > 3) return fail(kScriptOperationFailed, pc);
    const uint32_t a = kCameraBoxes + kCameraBoxSize * box;
    core.write16(a + 0, core.read16(pc + 2));
    // Operand order and record order differ: the second operand halfword goes to +4 and the third
    // to +2. Keep the crossing when editing these lines.
    core.write16(a + 4, core.read16(pc + 4));
    core.write16(a + 2, core.read16(pc + 6));
    core.write16(a + 6, core.read16(pc + 8));
    core.write8(a + 8, core.read8(pc + 1));
    advance(core, 10);
    return kOk;
}

OpcodeOutcome copy_variables(MachineCore& core, uint32_t pc) {
    const uint32_t source = core.read16(pc + 1);
    const uint32_t destination = core.read16(pc + 3);
    const uint32_t count = core.read16(pc + 5);
    if (core.read8(pc) != 0) {
        // Halfword variables are copied as one block by address, byte variables one at a time
        // through their accessors.
        copy_or_fill_block(core, halfword_variable_address(source), halfword_variable_address(destination), count);
    } else {
        // Copies upwards, so an overlapping move to a higher number repeats values: source 10,
        // destination 11 and count 3 put variable 10 into 11, 12 and 13. A bad access ends the
        // loop at once.
        for (uint32_t i = 0; i < count && !core.bad_access; ++i)
            write_byte_variable(core, destination + i, read_byte_variable(core, source + i));
    }
    advance(core, 7);
    return kOk;
}

OpcodeOutcome flag_jump(MachineCore& core, uint32_t pc) {
    const bool state = core.read8(pc) != 0;
    const uint32_t target = resolved_operand(core, pc + 3, 0);
    // The first operand is the state to match, so this one opcode covers both "jump if set" and
    // "jump if clear".
    if (read_flag(core, core.read16(pc + 1)) == state) {
        end_opcode_jump(core, target);
    } else {
        advance(core, 7);
    }
    return kOk;
}

OpcodeOutcome script_jump(MachineCore& core, uint32_t pc) {
    const uint32_t i = core.read8(pc);
    const uint32_t script = resolved_operand(core, pc + 1, 0);
    const uint32_t target = resolved_operand(core, pc + 5, 4);
    // The operand is resolved before the comparison, so a script named through a pointer register
    // can match the address in the actor record.
    if (core.read32(actor_address(core, i) + actor::kScriptBase) == script) {
        end_opcode_jump(core, target);
    } else {
        advance(core, 9);
    }
    return kOk;
}

OpcodeOutcome set_placement(MachineCore& core, uint32_t pc) {
    const uint32_t a = actor_address(core, core.read8(pc));
    const uint32_t kind = core.read8(pc + 1);
    const uint32_t follow = core.read8(pc + 2);
    const uint8_t last = core.read8(pc + 3);
    // Packs kind into bits 6-7 and follow into bits 4-5. Kind 1, follow 2 and last 5 give 0x65;
    // kind 2, follow 1 and last 7 give 0x90, with 7 stored as the parent.
    uint32_t placement = (kind << 6) | ((follow << 4) & 0x30);
    if (kind > 1) {
        // For kinds above 1 the last operand names a parent, and the low four bits of the
        // placement stay 0.
        core.write8(a + actor::kParent, last);
    } else {
        placement |= last & 0x0Fu;
    }
    core.write8(a + actor::kPlacement, uint8_t(placement));
    advance(core, 4);
    return kOk;
}

// Opcode 63: one step of the brightness back to neutral.
OpcodeOutcome brightness_to_neutral(MachineCore& core, uint32_t pc) {
    // Forced blank is lifted once, before the first step, so that the fade can be seen.
    if (core.read8(kOpcodeStarted) == 0) {
        set_forced_blank(core, false);
        core.write8(kOpcodeStarted, 1);
    }
    const uint32_t level = core.read8(kShadowBrightness);
    // Tested before stepping, so the frame that reaches neutral still yields and the opcode
    // completes on its next run.
    if (level == kNeutralBrightness) {
        advance(core, 1);
        return kOk;
    }
    const int32_t step = int8_t(core.read8(pc));
    // Only the size of the step counts here; the direction follows from which side of neutral the
    // level is on.
    const uint32_t s = uint32_t(step < 0 ? -step : step);
    uint32_t next = kNeutralBrightness;
    // A step of -128 has size 128 and goes straight to neutral in one frame.
    if (s != 128) {
        if (level < kNeutralBrightness) {
            // Stops at neutral instead of overshooting: level 120 with step 16 would give 136, so
            // 128 is used.
            next = level + s < kNeutralBrightness ? level + s : kNeutralBrightness;
        } else {
            // Comparing against the sum keeps the unsigned subtraction from wrapping. Level 200
            // with step 16 gives 184, and level 140 gives 128.
            next = level > kNeutralBrightness + s ? level - s : kNeutralBrightness;
        }
    }
    set_brightness_level(core, uint8_t(next));
    set_yield(core);
    return kOk;
}

// Opcode 64: one step of the brightness away from neutral.
OpcodeOutcome brightness_away(MachineCore& core, uint32_t pc) {
    const uint32_t level = core.read8(kShadowBrightness);
    const int32_t step = int8_t(core.read8(pc));
    bool done = false;
    if (step < 0) {
        // Ends before the level would reach 0 or below: level 10 with step -16 is done and stays
        // at 10. Forced blank is not touched on this side.
        if (level <= uint32_t(-step)) {
            done = true;
        } else {
            // The signed step is added in unsigned arithmetic, which wraps to the right result:
            // 100 with -16 gives 84.
            set_brightness_level(core, uint8_t(level + step));
        }
    } else if (level + step > 255) {
        // Going past 255 ends the fade with forced blank on, which opcode 63 lifts again on its
        // first run.
        set_forced_blank(core, true);
        done = true;
    } else {
        set_brightness_level(core, uint8_t(level + step));
    }
    if (done) {
        advance(core, 1);
    } else {
        set_yield(core);
    }
    return kOk;
}

// Opcodes 65 and 66: a run of guest bytes or halfwords into variables.
OpcodeOutcome load_variables(MachineCore& core, uint32_t pc, bool halfwords) {
    // The seven bytes are copied to offset 1 and not 0, so that the variable number falls on
    // offset 2 and the source pointer on offset 4, where resolve_argument is told to look.
    for (uint32_t k = 0; k < 7; ++k) core.write8(kArgumentArea + 1 + k, core.read8(pc + k));
    const uint32_t count = core.read8(kArgumentArea + 1);
    const uint32_t n = core.read16(kArgumentArea + 2);
    const uint32_t source = resolve_argument(core, 4);
    for (uint32_t i = 0; i < count && !core.bad_access; ++i) {
        if (halfwords) {
            // The source moves two bytes per value, while the variable number still goes up by
            // one.
            write_halfword_variable(core, n + i, core.read16(source + 2 * i));
        } else {
            write_byte_variable(core, n + i, core.read8(source + i));
        }
    }
    advance(core, 7);
    return kOk;
}

OpcodeOutcome set_velocity(MachineCore& core, uint32_t pc) {
    const uint32_t a = actor_address(core, core.read8(pc));
    // Fills three consecutive velocity words. Each operand is sign-extended before scaling: 0xFFFF
    // is -1 and is stored as -256, where a plain unsigned read would give a large positive speed.
    for (uint32_t k = 0; k < 3; ++k)
        core.write32(a + actor::kVelocityX + 4 * k, uint32_t(int32_t(int16_t(core.read16(pc + 1 + 2 * k))) * 256));
    advance(core, 7);
    return kOk;
}

OpcodeOutcome random_variable(MachineCore& core, uint32_t pc) {
    // The same shift by one byte as in load_variables: size at +1, variable number at +2, and the
    // two range limits at +4 and +6.
    for (uint32_t k = 0; k < 7; ++k) core.write8(kArgumentArea + 1 + k, core.read8(pc + k));
    const bool halfword = core.read8(kArgumentArea + 1) != 0;
    const uint32_t n = core.read16(kArgumentArea + 2);
    const uint32_t value = random_in_range(core, core.read16(kArgumentArea + 4), core.read16(kArgumentArea + 6));
    if (halfword) {
        write_halfword_variable(core, n, uint16_t(value));
    } else {
        write_byte_variable(core, n, uint8_t(value));
    }
    advance(core, 7);
    return kOk;
}

// Opcode 81: the second call form, with the few routines it ever names.
OpcodeOutcome call_fixed_routine(MachineCore& core, uint32_t pc) {
    const uint32_t routine = resolved_operand(core, pc, 0);
    // Bit 0 is masked off, so an address with the Thumb bit set, such as 0x0802C875, finds the
    // same case.
    switch (routine_key(routine)) {
    case 0x0802C874: {
        uint8_t owned = 0;
        for (uint32_t item = 0; item <= 30; ++item) {
            const uint8_t count = core.read8(kInventoryCounts + item);
            // Counts kinds of item, not quantities: counts of 0 and 255 do not add to the total,
            // and a count of 5 adds one.
            if (count >= 1 && count <= 254) ++owned;
        }
        write_byte_variable(core, kRoutineResultVariable, owned);
        break;
    }
    // These three addresses are accepted and have no effect here; the script just moves past the
    // operand.
    case 0x08043118:
    case 0x0804311C:
    case 0x08043120: break;
    default: return fail(kScriptNoRoutine, routine);
    }
    advance(core, 4);
    return kOk;
}

OpcodeOutcome set_pointer_register(MachineCore& core, uint32_t pc) {
    // Copying to offset 2 puts the register number there and its value on offset 4. The value is
    // stored as read, without being resolved.
    for (uint32_t k = 0; k < 6; ++k) core.write8(kArgumentArea + 2 + k, core.read8(pc + k));
    write_pointer_register(core, core.read16(kArgumentArea + 2), core.read32(kArgumentArea + 4));
    advance(core, 6);
    return kOk;
}

}  // namespace

// resolve_argument works on the argument area, not on the script, so the word has to be copied
// there first. A caller with two such operands uses offsets 0 and 4.
uint32_t resolved_operand(MachineCore& core, uint32_t operand_address, uint32_t area_offset) {
    core.write32(kArgumentArea + area_offset, core.read32(operand_address));
    return resolve_argument(core, area_offset);
}

// An opcode ends by advancing, jumping or selecting opcode 0. One that does none of these stays
// current and is executed again on the next step, which is how waits and fades span frames.
OpcodeOutcome execute_event_opcode(MachineCore& core, ScriptRunner& runner, uint32_t opcode, uint32_t pc) {
    switch (opcode) {
    case 0: return fetch(core, pc);
    // Yields without ending, so the script rests on this opcode; opcode 39 relies on that to stop
    // a script.
    case 1:
        core.write8(kNoYieldFlag, 0);
        set_yield(core);
        return kOk;
    case 2: return wait_frames(core, pc);
    case 3: return wait_for_a(core, pc);
    // Sets the no-yield flag and carries on; opcode 5 clears it and also yields once.
    case 4:
        core.write8(kNoYieldFlag, 1);
        advance(core, 0);
        return kOk;
    case 5:
        core.write8(kNoYieldFlag, 0);
        set_yield(core);
        advance(core, 0);
        return kOk;
    case 6:
    case 7:
    case 8:
    case 9:
    case 24:
    case 52:
    case 53: return run_graphics_opcode(core, opcode, pc);
    case 10:
    case 11:
    case 86:
    case 87:
    case 92:
    case 94: return run_sound_opcode(core, opcode, pc);
    // The target is taken straight from the script, whereas opcode 30 resolves its target first.
    case 12: end_opcode_jump(core, core.read32(pc)); return kOk;
    case 13: return enter_entry(core, pc);
    case 14: return enter_area(core, pc);
    case 15: return place_actor(core, pc);
    case 16: {
        const uint32_t i = core.read8(pc);
        after_actor_script(core, i, resolved_operand(core, pc + 1, 0));
        advance(core, 5);
        return kOk;
    }
    // Unlike opcode 15 this keeps the rest of the actor record and changes only the active byte
    // and, if given, the script.
    case 17: {
        const uint32_t i = core.read8(pc);
        const uint32_t script = resolved_operand(core, pc + 2, 0);
        core.write8(actor_address(core, i) + actor::kActive, core.read8(pc + 1));
        after_actor_script(core, i, script);
        advance(core, 6);
        return kOk;
    }
    case 18: return start_background_channel(core, pc);
    case 19: {
        const uint32_t channel = core.read32(kEffectChannels) + kEffectChannelSize * core.read8(pc);
        const uint32_t script = resolved_operand(core, pc + 2, 0);
        core.write8(channel + ScreenEffectChannel::kState, core.read8(pc + 1));
        // A script of 0 keeps the channel's present script, since the record is not cleared here
        // as it is for background channels.
        if (script != 0) core.write32(channel + ScreenEffectChannel::kScript, script);
        advance(core, 6);
        return kOk;
    }
    case 20: return set_layer_control(core, pc);
    case 21: return set_layer_offset(core, pc);
    case 22:
    case 23:
        set_layer_enables(core, opcode == 22, core.read8(pc));
        advance(core, 1);
        return kOk;
    case 25:
    case 26:
    case 27:
    case 56:
    case 84:
        // On success the window code has already dealt with the operands, so no advance is made
        // here.
        if (!run_window_opcode(core, opcode, pc)) return fail(kScriptOperationFailed, pc);
        return kOk;
    case 28: return call_routine(core, runner, pc);
    case 29: return indexed_jump(core, pc);
    case 30: return call(core, pc);
    case 31: return return_from_call(core);
    case 32: return start_field(core, pc);
    case 33: return field_play(core, pc);
    case 34: return expression(core, pc, false);
    case 35: return expression(core, pc, true);
    case 36: return choice_menu(core, opcode, pc);
    case 37: {
        const uint32_t n = core.read8(pc);
        core.write32(kSceneValues + 4 * n, resolved_operand(core, pc + 1, 0));
        advance(core, 5);
        return kOk;
    }
    case 38: return start_thread(core, pc);
    case 39:
        core.write8(kNoYieldFlag, 0);
        // The pc is cleared and opcode 1 is made current, so later steps only yield and never
        // fetch from address 0.
        core.write32(kScriptPc, 0);
        core.write8(kScriptOpcode, 1);
        set_yield(core);
        return kOk;
    case 40: {
        const uint32_t address = resolved_operand(core, pc, 0);
        // The operand is a pointer, and the single byte it points to becomes the result word.
        // Opcodes 41 to 43 fill the same word, which opcode 29 then uses as its table index.
        write_result_word(core, core.read8(address));
        advance(core, 4);
        return kOk;
    }
    case 41:
        write_result_word(core, read_byte_variable(core, core.read16(pc)));
        advance(core, 2);
        return kOk;
    case 42:
        write_result_word(core, read_halfword_variable(core, core.read16(pc)));
        advance(core, 2);
        return kOk;
    case 43:
        write_result_word(core, core.read16(pc));
        advance(core, 2);
        return kOk;
    case 44: return set_camera_box(core, pc);
    case 45:
        write_byte_variable(core, core.read16(pc), core.read8(pc + 2));
        advance(core, 3);
        return kOk;
    case 46:
        write_halfword_variable(core, core.read16(pc), core.read16(pc + 2));
        advance(core, 4);
        return kOk;
    case 47: return copy_variables(core, pc);
    case 48:
    case 49:
    case 50: return compare_jump(core, opcode, pc);
    case 51: return flag_jump(core, pc);
    case 54: {
        const uint32_t block = heap_alloc(core, core.read16(pc), true);
        // The block is kept by register number, so that opcode 55 can free it later from that
        // number alone.
        write_pointer_register(core, core.read8(pc + 2), block);
        core.write32(kArgumentArea + 4, block);
        advance(core, 3);
        return kOk;
    }
    case 55:
        heap_free(core, read_pointer_register(core, core.read8(pc)));
        advance(core, 1);
        return kOk;
    case 57:
        // The operand is moved to bits 2-3: 1 becomes 0x04 and 2 becomes 0x08, the setting opcode
        // 15 starts with.
        set_actor_flags(core, core.read8(pc), 0x0C, uint8_t(core.read8(pc + 1) << 2));
        advance(core, 2);
        return kOk;
    // Moves the actor in place; its script, velocity and flags are left as they are.
    case 58: {
        const uint32_t a = actor_address(core, core.read8(pc));
        core.write32(a + actor::kX, whole_position(core.read16(pc + 1)));
        core.write32(a + actor::kHeight, whole_position(core.read16(pc + 3)));
        core.write32(a + actor::kY, whole_position(core.read16(pc + 5)));
        advance(core, 7);
        return kOk;
    }
    case 59:
        core.write8(actor_address(core, core.read8(pc)) + actor::kActive, core.read8(pc + 1));
        advance(core, 2);
        return kOk;
    case 60: return script_jump(core, pc);
    case 61:
        if (!reset_partner_trail(core)) return fail(kScriptOperationFailed, pc);
        advance(core, 0);
        return kOk;
    case 62: return set_placement(core, pc);
    case 63: return brightness_to_neutral(core, pc);
    case 64: return brightness_away(core, pc);
    case 65: return load_variables(core, pc, false);
    case 66: return load_variables(core, pc, true);
    case 67:
    case 88:
    case 90:
    case 95:
    case 96: return run_save_opcode(core, opcode, pc);
    case 68: return set_velocity(core, pc);
    case 69: return choice_menu(core, opcode, pc);
    case 70:
        write_flag(core, core.read16(pc), core.read8(pc + 2) != 0);
        advance(core, 3);
        return kOk;
    case 71:
        set_mosaic_layers(core, core.read8(pc), 0);
        // The size goes into the high four bits, so 3 becomes 0x30 and anything above 15 loses its
        // upper bits. Opcode 72 does the same for two separate sizes.
        set_mosaic_size(core, uint8_t(core.read8(pc + 1) << 4));
        advance(core, 2);
        return kOk;
    case 72:
        set_mosaic_layers(core, core.read8(pc), 0);
        set_mosaic_sizes(core, uint8_t(core.read8(pc + 1) << 4), uint8_t(core.read8(pc + 2) << 4));
        advance(core, 3);
        return kOk;
    case 73:
        core.write8(kCostumeFirst, core.read8(pc));
        core.write8(kCostumeSecond, core.read8(pc + 1));
        advance(core, 2);
        return kOk;
    case 74:
        if (!move_in_depth_order(core, core.read8(pc), core.read8(pc + 1), core.read8(pc + 2)))
            return fail(kScriptOperationFailed, pc);
        advance(core, 3);
        return kOk;
    case 75:
        set_actor_flags(core, core.read8(pc), 0x03, core.read8(pc + 1));
        advance(core, 2);
        return kOk;
    case 76:
        // The GBA has display modes 0 to 5. A higher number is ignored without an error, and its
        // operand byte is still skipped.
        if (core.read8(pc) <= 5) set_display_mode(core, core.read8(pc));
        advance(core, 1);
        return kOk;
    case 77: {
        const uint32_t n = core.read8(pc);
        core.write32(kTriggerZonePointers + 4 * n, resolved_operand(core, pc + 1, 0));
        advance(core, 5);
        return kOk;
    }
    case 78: {
        uint32_t callback = resolved_operand(core, pc, 0);
        // As in opcode 38, -1 stands for "none" and is stored as 0.
        if (callback == 0xFFFFFFFFu) callback = 0;
        core.write32(kVblankCallbackWord, callback);
        advance(core, 4);
        return kOk;
    }
    case 79:
        // Only bit 5 of the flags changes, and just the lowest bit of the operand can reach it.
        set_actor_flags(core, core.read8(pc), 0x20, uint8_t(core.read8(pc + 1) << 5));
        advance(core, 2);
        return kOk;
    case 80: return random_variable(core, pc);
    case 81: return call_fixed_routine(core, pc);
    case 82:
        set_forced_blank(core, core.read8(pc) != 0);
        set_yield(core);
        advance(core, 1);
        return kOk;
    case 83: return set_pointer_register(core, pc);
    case 85:
        // Turns following back on after an actor opcode such as 15, 16 or 17 has cleared the flag
        // for the partner.
        core.write8(kPartnerFollowFlag, 1);
        core.write8(kPartnerFollowMode, core.read8(pc));
        advance(core, 1);
        return kOk;
    case 89:
        core.write8(kPlayerIndex, core.read8(pc));
        // This index decides which actor after_actor_script treats as the partner.
        core.write8(kPartnerIndex, core.read8(pc + 1));
        core.write8(kThirdRoleIndex, core.read8(pc + 2));
        core.write8(kFourthRoleIndex, core.read8(pc + 3));
        advance(core, 4);
        return kOk;
    case 91:
        core.write16(kOptionMask, core.read16(pc));
        advance(core, 2);
        return kOk;
    case 93: {
        const uint8_t bits = core.read8(pc);
        const uint8_t options = core.read8(kFieldOptions);
        // The second operand chooses between setting and clearing the named bits, and the others
        // are kept. Options 0x05 with bits 0x04 and a second operand of 0 become 0x01.
        core.write8(kFieldOptions, core.read8(pc + 1) != 0 ? uint8_t(options | bits) : uint8_t(options & ~bits));
        advance(core, 2);
        return kOk;
    }
    default:
        // The step refuses opcodes above 96 before the switch.
        return fail(kScriptBadOpcode, pc);
    }
}

}  // namespace pn
