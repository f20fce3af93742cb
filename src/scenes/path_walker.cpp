/*
 * Moves an actor along a list of halfword commands, keeping its progress in guest variables so
 * that each call continues from the last. A call either counts down a running wait or examines
 * commands in a loop, passing through finished ones until one uses up the frame. One flag records
 * that the walk has started, a second that it runs backwards. The position lives in two halfword
 * variables, and the actor is overwritten from them at the end. Three script forms with different
 * parameters share this one stepper.
 */
#include "scenes/path_walker.h"

#include "engine/routine_support.h"
#include "services/random.h"

namespace pn {

using namespace routine;

namespace {

constexpr uint32_t kSimpleForm = 0x806D38C, kOptionsForm = 0x806D794, kSpeedForm = 0x806DD50;
constexpr uint32_t kWalkerAnimations = 0x020016D4;  // u32 per animation index
constexpr uint32_t kCompanionScripts = 0x02001788;  // u32 per companion
constexpr uint32_t kFaceBoxWalking = 0x08670540;    // 4 bytes per row, by facing - 1
constexpr uint32_t kFaceBoxStanding = 0x08670558;
constexpr uint16_t kListEnd = 0xFFFF;
// Bounds the commands examined in one frame, since a list can go round without any command ending
// the frame.
constexpr uint32_t kExaminations = 4096;

uint16_t list_halfword(MachineCore& core, uint32_t list, uint32_t index) { return core.read16(list + 2 * index); }

// The box ahead of a face-box walker, unsigned 16-bit bounds.
bool in_face_box(uint16_t x, uint16_t y, uint32_t facing, uint16_t px, uint16_t py) {
    struct Box {
        int32_t left, right, top, bottom;
    };
    static constexpr Box kBoxes[4] = {{-28, 28, -36, 16}, {-28, 28, 10, 26}, {-34, -26, -24, 20}, {26, 34, -24, 20}};
    const Box& b = kBoxes[facing - 1];
    // Edges wrap at 16 bits, unlike the signed test in is_path_blocked: with x = 10 and facing 1,
    // the left edge -18 becomes 65518.
    return px >= uint16_t(x + b.left) && px <= uint16_t(x + b.right) && py >= uint16_t(y + b.top) &&
           py <= uint16_t(y + b.bottom);
}

}  // namespace

// Moves the index by one three-halfword command, wrapping at the end marker. With commands at 0, 3
// and 6 and the marker at 9, forwards from 6 gives 0, and backwards from 0 scans 3, 6, 9 and
// settles on 6. The random target is cleared because it belongs to the command being left.
bool step_path_index(MachineCore& core, uint32_t index_address, uint32_t list, bool backwards) {
    uint8_t index = core.read8(index_address);
    if (!backwards) {
        index = uint8_t(index + 3);
        if (list_halfword(core, list, index) == kListEnd) index = 0;
    } else {
        if (index <= 2) {
            uint32_t steps = 0;
            do {
                index = uint8_t(index + 3);
                // Steps of 3 take a byte index through all 256 values in 256 steps, so a longer
                // search cannot find a marker.
                if (++steps > 256) return false;
            } while (list_halfword(core, list, index) != kListEnd && !core.bad_access);
        }
        index = uint8_t(index - 3);
    }
    core.write8(index_address, index);
    core.write16(kWalkerRandomTarget, kNoWalkerTarget);
    return !core.bad_access;
}

// Commands are three halfwords long in the directed forms and two in the simple form, which has no
// backwards walk.
bool advance_path_command(MachineCore& core, uint32_t index_address, uint32_t list, bool directed, bool backwards) {
    if (directed) return step_path_index(core, index_address, list, backwards);
    uint8_t index = uint8_t(core.read8(index_address) + 2);
    if (list_halfword(core, list, index) == kListEnd) index = 0;
    core.write8(index_address, index);
    core.write16(kWalkerRandomTarget, kNoWalkerTarget);
    return !core.bad_access;
}

// Signed test for a point just ahead of the walker; kinds 0 to 3 are up, down, left and right. At
// x = 100 a walk right is blocked by px from 126 to 134.
bool is_path_blocked(int32_t x, int32_t y, int32_t px, int32_t py, uint32_t kind) {
    struct Box {
        int32_t left, right, top, bottom;
    };
    static constexpr Box kBoxes[4] = {{-28, 28, -32, -24}, {-28, 28, 10, 18}, {-34, -26, -24, 20}, {26, 34, -24, 20}};
    if (kind > 3) return false;
    const Box& b = kBoxes[kind];
    return px >= x + b.left && px <= x + b.right && py >= y + b.top && py <= y + b.bottom;
}

// Changes the script only when it differs from the current one, so a running animation is not
// restarted each frame; the companion is then left alone too. The companion takes the actor slot
// after the walker, and number 0 switches that slot off.
bool set_walker_animation(MachineCore& core, uint32_t walker, uint32_t animation, uint32_t companion, uint32_t w) {
    const uint32_t script = core.read32(kWalkerAnimations + 4 * animation);
    if (script == core.read32(walker + actor::kScriptBase)) return !core.bad_access;
    if (!set_actor_script_at(core, walker, script)) return false;
    const uint32_t carried = (w + 1) & 0xFF;
    if (companion == 0) {
        core.write8(actor_address(core, carried) + actor::kActive, 0);
        return !core.bad_access;
    }
    return spawn_actor(core, carried, 1, 176, 0, 0, 0, core.read32(kCompanionScripts + 4 * companion)) &&
           set_actor_mode(core, carried, 2, 3, uint8_t(w));
}

bool step_path_walker(MachineCore& core, uint32_t routine, uint32_t p) {
    const uint32_t form = routine & ~1u;
    const bool simple = form == kSimpleForm, with_speed = form == kSpeedForm;
    const bool directed = !simple;
    const uint8_t w = arg8(core, p, 0);
    const uint32_t v = arg16(core, p, 1), h = arg16(core, p, 3), f = arg16(core, p, 5);
    const uint32_t list = arg32(core, p, 7);
    const uint8_t options = simple ? 0 : arg8(core, p, 11);
    const uint32_t accumulator = with_speed ? halfword_variable_address(arg16(core, p, 12)) : 0;
    const uint32_t speed = with_speed ? arg16(core, p, 14) : 0;
    const uint32_t walker = actor_address(core, w);
    // Byte variable v is the command index, counted in halfwords; v + 1 is the number of frames
    // left to wait.
    const uint32_t d = byte_variable_address(v), c = byte_variable_address(v + 1);
    const uint32_t g = f + 1;
    if (core.bad_access) return false;

    uint16_t x = hvar(core, h), y = hvar(core, h + 1);
    // The first call starts at command 0 from the actor's own position; later calls trust the
    // saved coordinates instead.
    if (!read_flag(core, f)) {
        write_flag(core, f, true);
        core.write8(d, 0);
        core.write8(c, 0);
        x = uint16_t(core.read32(walker + actor::kX) >> 16);
        y = uint16_t(core.read32(walker + actor::kY) >> 16);
        core.write16(kWalkerRandomTarget, kNoWalkerTarget);
    }

    bool examine = true;
    const uint8_t wait = core.read8(c);
    if (wait != 0) {
        core.write8(c, uint8_t(wait - 1));
        // When the count runs out, the wait command is left and the next one examined in the same
        // frame. A wait of 3 ends its own frame, spends two more counting, and moves on in the
        // third.
        examine = wait == 1;
        if (examine && !advance_path_command(core, d, list, directed, read_flag(core, g))) return false;
    }

    bool face_box_seen = false;
    if (examine) {
        const int32_t px = int16_t(core.read16(actor_address(core, player(core)) + actor::kX + 2));
        const int32_t py = int16_t(core.read16(actor_address(core, player(core)) + actor::kY + 2));
        const int32_t qx = int16_t(core.read16(actor_address(core, partner(core)) + actor::kX + 2));
        const int32_t qy = int16_t(core.read16(actor_address(core, partner(core)) + actor::kY + 2));
        bool reversed = false, frame_done = false;
        auto step_command = [&] { return advance_path_command(core, d, list, directed, read_flag(core, g)); };
        uint32_t examined = 0;
        while (!frame_done) {
            if (++examined > kExaminations || core.bad_access) return false;
            const uint32_t at = list + 2 * core.read8(d);
            const uint16_t command = core.read16(at);
            const uint32_t kind = command >> 12;
            const uint16_t operand1 = core.read16(at + 2), operand2 = core.read16(at + 4);
            uint16_t s = 1;
            const bool moves = kind <= 3 || kind == 5 || kind == 6 || kind == 8;
            if (with_speed && moves) {
                // Speed is in 1/256 px and the remainder carries over: from an empty accumulator,
                // 384 gives steps of 1, 2, 1, 2. It is added at each examination of a moving
                // command, so passing through several in one frame adds it several times.
                const uint32_t n = core.read16(accumulator) + speed * 256;
                core.write16(accumulator, uint16_t(n));
                s = uint16_t(n >> 16);
            }
            switch (kind) {
                case 0: case 1: case 2: case 3: {
                    // A blocked walk keeps its command and tries again next frame; arrival below
                    // snaps to the target and goes on to the next command at once.
                    if (is_path_blocked(x, y, px, py, kind)) {
                        frame_done = true;
                        break;
                    }
                    uint16_t& coordinate = kind <= 1 ? y : x;
                    const bool decreasing = kind == 0 || kind == 2;
                    if (decreasing ? coordinate <= operand1 : coordinate >= operand1) {
                        coordinate = operand1;
                        if (!step_command()) return false;
                        break;
                    }
                    coordinate = uint16_t(decreasing ? coordinate - s : coordinate + s);
                    // The active byte doubles as the facing: 1 up, 2 down, 3 left, 4 right.
                    core.write8(walker + actor::kActive, uint8_t(kind + 1));
                    frame_done = true;
                    break;
                }
                case 4:
                    core.write8(c, uint8_t(operand1));
                    frame_done = true;
                    break;
                case 7:
                    core.write8(c, uint8_t(random_in_range(core, 0, 61) + (operand1 & 0xFF)));
                    frame_done = true;
                    break;
                case 5: case 6: {
                    const bool left = kind == 5;
                    uint16_t target = core.read16(kWalkerRandomTarget);
                    // A wander first picks a nearby target, limited by operand1, and is then
                    // examined again in the same frame. Going left from x = 100 with operand1 80,
                    // a step of 24 gives 76, which is raised to 80.
                    if (target == kNoWalkerTarget) {
                        const uint32_t step = 8 * random_in_range(core, 1, 6);
                        target = uint16_t(left ? x - step : x + step);
                        // Catches a step below zero: 10 - 24 wraps to 65522, which has the top bit
                        // set.
                        if (left && (target & 0x8000)) target = 0;
                        if (left ? target <= operand1 : target >= operand1) target = operand1;
                        core.write16(kWalkerRandomTarget, target);
                        break;
                    }
                    // Unlike the plain walks, a blocked wander gives up and goes on to the next
                    // command.
                    if (is_path_blocked(x, y, px, py, left ? 2 : 3)) {
                        if (!step_command()) return false;
                        break;
                    }
                    if (left ? x <= target : x >= target) {
                        x = target;
                        if (!step_command()) return false;
                        break;
                    }
                    x = uint16_t(left ? x - s : x + s);
                    core.write8(walker + actor::kActive, left ? 3 : 4);
                    frame_done = true;
                    break;
                }
                case 8: {
                    if (simple) break;
                    face_box_seen = true;
                    int32_t mx = 0, my = 0;
                    // Horizontal distance is closed first; y changes only once x equals operand1.
                    // With no distance left, the facing stays as it was.
                    if (operand1 < x) {
                        core.write8(walker + actor::kActive, 3);
                        mx = -s;
                    } else if (operand1 > x) {
                        core.write8(walker + actor::kActive, 4);
                        mx = s;
                    } else if (operand2 < y) {
                        core.write8(walker + actor::kActive, 1);
                        my = -s;
                    } else if (operand2 > y) {
                        core.write8(walker + actor::kActive, 2);
                        my = s;
                    }
                    const uint32_t facing = core.read8(walker + actor::kActive);
                    // The box and animation tables are indexed by facing - 1, so any other value
                    // has to stop here.
                    if (facing < 1 || facing > 4) return false;
                    const uint32_t row = command & 0xFF, companion = (command >> 8) & 0xF;
                    const uint32_t walking = core.read8(kFaceBoxWalking + 4 * row + facing - 1);
                    // The player always counts as an obstacle, the partner only when bit 7 of the
                    // options is set.
                    const bool blocked = in_face_box(x, y, facing, uint16_t(px), uint16_t(py)) ||
                                         ((options & 0x80) && in_face_box(x, y, facing, uint16_t(qx), uint16_t(qy)));
                    if (!blocked) {
                        if (!set_walker_animation(core, walker, walking, companion, w)) return false;
                        x = uint16_t(x + mx);
                        y = uint16_t(y + my);
                        if (x == operand1 && y == operand2 && !step_path_index(core, d, list, read_flag(core, g)))
                            return false;
                        frame_done = true;
                    } else if ((options & 0x7F) && !reversed && (with_speed || mx != 0 || my != 0)) {
                        if (!set_walker_animation(core, walker, walking, companion, w)) return false;
                        // Allows one turn per frame: if the way back is blocked too, the walker
                        // stands instead of flipping again.
                        reversed = true;
                        write_flag(core, g, !read_flag(core, g));
                        if (!step_path_index(core, d, list, read_flag(core, g))) return false;
                    } else {
                        const uint32_t standing = core.read8(kFaceBoxStanding + 4 * row + facing - 1);
                        if (!set_walker_animation(core, walker, standing, 0, w)) return false;
                        frame_done = true;
                    }
                    break;
                }
                // These kinds neither move the index nor end the frame, so they repeat until the
                // examination limit fails the call.
                default: break;
            }
        }
    }

    if (!face_box_seen) {
        // In a face-box command the low byte is a table row, not an animation number, so those
        // commands set their animation in the loop. The command read here is the one reached by
        // now, which may not be the one the frame began with.
        const uint16_t command = list_halfword(core, list, core.read8(d));
        if (!set_walker_animation(core, walker, command & 0xFF, (command >> 8) & 0xF, w)) return false;
    }
    set_hvar(core, h, x);
    set_hvar(core, h + 1, y);
    core.write32(walker + actor::kX, uint32_t(x) << 16 | 0x8000);
    core.write32(walker + actor::kY, uint32_t(y) << 16 | 0x8000);
    return !core.bad_access;
}

DispatchResult run_path_walker_actor_routine(MachineCore& core, uint32_t routine, uint32_t p, int32_t& argument_bytes,
                                             uint32_t& yield) {
    switch (routine & ~1u) {
        case kSimpleForm: argument_bytes = 11; break;
        case kOptionsForm: argument_bytes = 12; break;
        case kSpeedForm: argument_bytes = 16; break;
        default: return kNotMine;
    }
    if (!step_path_walker(core, routine, p)) return kFailed;
    yield = 1;
    return finish(core, true);
}

}  // namespace pn
