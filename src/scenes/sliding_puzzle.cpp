// The sliding-piece puzzle and the cut-scene steps of module 80b9.
//
// Board: cells 1-9 in three rows (1 2 3 / 4 5 6 / 7 8 9), cell 0 left of
// cell 1 and square 10 below cell 0 and left of cell 4. Piece p is actor
// p + 24.
#include "scenes/sliding_puzzle.h"

#include <initializer_list>

#include "cues/cue_dispatch.h"
#include "engine/actor_helpers.h"
#include "engine/actors.h"
#include "engine/background_scripts.h"
#include "engine/game_variables.h"
#include "engine/routine_support.h"
#include "engine/screen_effects.h"
#include "scenes/scene_809f.h"
#include "scenes/scene_dispatch.h"

namespace pn {
namespace {

using namespace routine;

constexpr uint32_t kCells = 416;      // byte variables 416-425
// Directly follows the ten cells, so reading cell 10 would return the walker's place instead of a
// piece. Code that handles square 10 must not look it up as a cell.
constexpr uint32_t kPosition = 426;
// Shared result variable: move_walker sets it to 1 when the walker steps, test_solved sets it to 1
// when the board is not solved. Each call overwrites the other's answer.
constexpr uint32_t kStepped = 0;
constexpr uint32_t kPieceMoved = 96;
constexpr uint32_t kFlagSolved = 429;
constexpr uint32_t kDirectionOffsets = 0x20018E8;  // s16 down, up, left, right
constexpr uint32_t kPieceScripts = 0x86CE184;
constexpr uint32_t kPlaces = 0x86CE1AC;           // s16 pair per place 0-10
constexpr uint32_t kSlideVelocities = 0x86CE1D8;  // s16 8.8 pair per direction
// The same number as kSquare but a different thing: this is an actor index, kSquare a place on the
// board.
constexpr uint32_t kWalker = 10;
constexpr uint32_t kSquare = 10;

// The order is that of the guest tables of offsets and velocities and of kSteps, all indexed by
// these values.
enum Direction : uint32_t { kDown, kUp, kLeft, kRight };

uint8_t cell(MachineCore& core, uint32_t c) { return var(core, kCells + c); }
int16_t place_x(MachineCore& core, uint32_t e) { return int16_t(core.read16(kPlaces + 4 * e)); }
int16_t place_y(MachineCore& core, uint32_t e) { return int16_t(core.read16(kPlaces + 2 + 4 * e)); }

bool all_valid(MachineCore& core, std::initializer_list<uint32_t> actors) {
    for (uint32_t i : actors)
        if (!is_actor_index_valid(core, i)) return false;
    return true;
}

// Expects a direction of 0-3, which move_walker's switch has already ensured. A velocity of 256 is
// 1.0 in 8.8 form.
bool step_walker(MachineCore& core, uint32_t direction) {
    struct Step {
        uint32_t script;
        int32_t vx, vy;
    };
    constexpr Step kSteps[4] = {{0x88AC21B, 0, 256}, {0x88AC2BA, 0, -256}, {0x88AC359, -256, 0}, {0x88AC3F8, 256, 0}};
    if (!is_actor_index_valid(core, kWalker)) return false;
    switch_actor_script(core, kWalker, kSteps[direction].script);
    set_actor_velocity_8_8(core, kWalker, kSteps[direction].vx, 0, kSteps[direction].vy);
    set_var(core, kStepped, 1);
    return true;
}

bool set_up_puzzle(MachineCore& core) {
    // Indexed by cell, giving the piece that starts there; 0 is the gap, here in cell 4. A solved
    // board instead has piece c in cell c, which leaves the gap in cell 0.
    constexpr uint8_t kStart[10] = {1, 2, 6, 5, 0, 7, 3, 8, 4, 9};
    const bool solved = read_flag(core, kFlagSolved);
    for (uint32_t c = 0; c < 10; ++c) set_var(core, kCells + c, solved ? c : kStart[c]);
    return true;
}

bool spawn_pieces(MachineCore& core) {
    for (uint32_t c = 0; c < 10; ++c) {
        const uint8_t p = cell(core, c);
        // The gap has no actor, so only actors 25-33 are spawned.
        if (p == 0) continue;
        if (!spawn_actor_checked(core, p + 24u, 1, 0x72, place_x(core, c), place_y(core, c), 0,
                                 core.read32(kPieceScripts + 4 * uint32_t(p))))
            return false;
    }
    return true;
}

// Moves the walker one place and lets the piece in the cell being left slide along if the cell
// ahead is empty. The walker steps even when the piece cannot move. A move off the board, or a
// direction above 3, succeeds with both result variables at 0, which is how a caller can tell that
// nothing happened.
bool move_walker(MachineCore& core, uint32_t d) {
    set_var(core, kStepped, 0);
    set_var(core, kPieceMoved, 0);
    uint32_t e = var(core, kPosition);
    bool allowed = false;
    int32_t along = 0;  // the cell change when the walker stays on the board
    uint32_t via_square = 0, square_target = 0;
    switch (d) {
    // Square 10 links cells 0 and 4, so each direction has one starting place whose move does not
    // follow the cell numbers. Down from 0 leads to 10 and right from 10 to 4, while down from 1
    // is simply 1 + 3 = 4.
    case kDown: allowed = e <= 6, along = 3, via_square = 0, square_target = kSquare; break;
    case kUp: allowed = e > 3, along = -3, via_square = kSquare, square_target = 0; break;
    case kLeft: allowed = e != 0 && e != 7 && e != kSquare, along = -1, via_square = 4, square_target = kSquare; break;
    case kRight: allowed = e != 3 && e != 6 && e != 9, along = 1, via_square = kSquare, square_target = 4; break;
    default: return true;
    }
    if (!allowed) return true;
    if (!step_walker(core, d)) return false;
    // Moves into or out of the square carry no piece. Left from cell 4 would otherwise count back
    // to cell 3, at the far end of the row above.
    if (e == via_square) {
        e = square_target;
    } else {
        // Must use the old place, because the piece under the walker is the one that slides. If it
        // fails, the stored position stays unchanged.
        if (!slide_puzzle_piece(core, e, d)) return false;
        e = uint32_t(int32_t(e) + along);
    }
    set_var(core, kPosition, e);
    return true;
}

// Leaves 0 for a solved board and 1 otherwise. Solved means that every cell c holds piece c,
// including the gap in cell 0.
bool test_solved(MachineCore& core) {
    set_var(core, kStepped, 0);
    for (uint32_t c = 0; c < 10; ++c)
        if (cell(core, c) != c) {
            set_var(core, kStepped, 1);
            break;
        }
    return true;
}

bool spawn_arrows(MachineCore& core) {
    const uint32_t e = var(core, kPosition);
    const int32_t bx = place_x(core, e), by = place_y(core, e);
    struct Arrow {
        uint32_t actor;
        bool allowed;
        int32_t neighbour;
        int32_t x, y;
        uint32_t taken, free;
        bool taken_on_square;
    };
    // Up, down, left and right in turn. The allowed conditions repeat those in move_walker and
    // must change together with them. In the last one 0 needs its own test, as 0 % 3 is 0 although
    // cell 0 does have a right neighbour.
    const Arrow arrows[4] = {
        {34, e > 3, int32_t(e) - 3, bx + 12, by - 16, 0x88F4879, 0x88F4899, true},
        {35, e <= 6, int32_t(e) + 3, bx + 12, by + 40, 0x88F4881, 0x88F48A1, false},
        {36, e != 0 && e != 7 && e != kSquare, int32_t(e) - 1, bx - 16, by + 12, 0x88F4889, 0x88F48A9, false},
        {37, e % 3 != 0 || e == 0, int32_t(e) + 1, bx + 40, by + 12, 0x88F4891, 0x88F48B1, true},
    };
    for (const Arrow& a : arrows) {
        if (!a.allowed) continue;
        // The square test comes first because 10 - 3 and 10 + 1 are not the square's real
        // neighbours, and 11 would read a variable beyond the board.
        const bool taken = (a.taken_on_square && e == kSquare) || var(core, uint32_t(int32_t(kCells) + a.neighbour)) != 0;
        if (!spawn_actor_checked(core, a.actor, 1, 0x72, a.x, 0, a.y, taken ? a.taken : a.free)) return false;
    }
    return true;
}

// Cue routines by constant address; any answer but done stops the step.
bool run_cues(MachineCore& core, std::initializer_list<uint32_t> routines) {
    for (uint32_t r : routines)
        if (run_general_cue_routine(core, r) != kDone) return false;
    return true;
}

bool set_script_of(MachineCore& core, uint32_t i, uint32_t script) {
    return is_actor_index_valid(core, i) && set_actor_script(core, i, script);
}

bool actor16_step(MachineCore& core, uint32_t script) {
    // Checked here because reset_actor16_position writes the actor's record without a check of its
    // own.
    if (!is_actor_index_valid(core, 16)) return false;
    reset_actor16_position(core);
    return set_actor_script(core, 16, script);
}

uint8_t third_role(MachineCore& core) { return core.read8(kThirdRoleIndex); }

// The prop always takes the actor slot just below the third role. For role 0 the uint8_t cast
// turns that slot into 255, which then has to pass the index check like any other.
bool third_role_with_prop(MachineCore& core, uint32_t script, uint32_t prop) {
    const uint8_t third = third_role(core);
    if (!all_valid(core, {third, uint8_t(third - 1)})) return false;
    return set_actor_script(core, third, script) && spawn_attached_actor(core, uint8_t(third - 1), third, prop);
}

bool third_role_entrance(MachineCore& core, uint32_t s) {
    const uint8_t third = third_role(core);
    // third_role_with_prop repeats this check, but only after the screen effect has started;
    // testing here makes a bad role fail with no effect begun.
    if (!all_valid(core, {third, uint8_t(third - 1)})) return false;
    if (!start_screen_effect_with_state(core, 4, 1, 0x88E135C)) return false;
    // The prop's script lies 26 bytes after the role's own: 0x88C9A09 gives 0x88C9A23.
    if (!third_role_with_prop(core, s, s + 26)) return false;
    set_speaker(core, third, s);
    return true;
}

bool fourth_role_speaks(MachineCore& core, uint32_t script) {
    const uint8_t fourth = core.read8(kFourthRoleIndex);
    if (!is_actor_index_valid(core, fourth)) return false;
    set_speaker(core, fourth, script);
    return true;
}

// One routine serves five addresses that differ only in scripts and in actor 25. The three actors
// are checked before the background script starts, so a bad index leaves nothing half done.
bool background_step(MachineCore& core, uint32_t x) {
    if (!all_valid(core, {24, 25, 30})) return false;
    uint32_t s = 0x88F4E2F, actor24 = 0x88F4A7A;
    switch (x) {
    case 0x80B9A3C: s = 0x88F4E2F, actor24 = 0x88F4A9C; break;
    case 0x80B9A70: s = 0x88F4E12, actor24 = 0x88F4A7A; break;
    case 0x80B9AB4: s = 0x88F4E06, actor24 = 0x88F4A7A; break;
    case 0x80B9AE8: s = 0x88F4E2F, actor24 = 0x88F4AE0; break;
    default: s = 0x88F4E44, actor24 = 0x88F4AA9; break;
    }
    if (!start_background_script(core, 4, 1, s)) return false;
    if (!set_actor_script(core, 30, x == 0x80B9AB4 ? 0x88F4D0F : 0x88F4BFD)) return false;
    if (!set_actor_script(core, 24, actor24)) return false;
    // Only this address brings actor 25 in; the other four deactivate it.
    if (x == 0x80B9AE8) return spawn_actor(core, 25, 1, 0x71, 0, 0, 0, 0x88F4AF5);
    set_actor_byte(core, 25, actor::kActive, 0);
    return true;
}

// Expects x with bit 0 cleared. An unlisted address returns true with known set to false, so the
// caller has to look at known before trusting the result.
bool run_scene_step(MachineCore& core, uint32_t x, bool& known) {
    known = true;
    switch (x) {
    case 0x80B9700:
    case 0x80B9808: return true;
    case 0x80B9704:
        if (!all_valid(core, {16, 17}) || !actor16_step(core, 0x88C97B7)) return false;
        return spawn_actor(core, 17, 1, 0xB0, 0, 0, 0, 0x88C97D4) && set_actor_mode(core, 17, 2, 3, 16);
    case 0x80B974C: return actor16_step(core, 0x88C97F5);
    case 0x80B976C:
        if (!actor16_step(core, 0x88C9809)) return false;
        set_speaker(core, 16, 0x88C9809);
        return true;
    case 0x80B9798: return actor16_step(core, 0x88C980C);
    case 0x80B97B8: return actor16_step(core, 0x88C9820);
    case 0x80B97D8: return fourth_role_speaks(core, 0x88CABD0);
    case 0x80B97F0: return fourth_role_speaks(core, 0x88CC40C);
    case 0x80B980C: return run_cues(core, {0x8013D90, 0x801A8C0});
    case 0x80B981C: return run_cues(core, {0x8013DA8, 0x801A914});
    case 0x80B982C: {
        if (!run_cues(core, {0x8013E20})) return false;
        // Read after the cue has run, so a role changed by the cue is the one that gets the prop.
        const uint8_t third = third_role(core);
        if (!all_valid(core, {third, uint8_t(third - 1)})) return false;
        return spawn_attached_actor(core, uint8_t(third - 1), third, 0x88C4BA6);
    }
    case 0x80B9874: return run_cues(core, {0x801499C});
    case 0x80B9880: return run_cues(core, {0x80149E4, 0x801A4AC, 0x801A500});
    case 0x80B9894: return run_cues(core, {0x8014A2C, 0x801A554});
    case 0x80B98A4: return set_script_of(core, third_role(core), 0x88C99F4);
    case 0x80B98BC: return third_role_entrance(core, 0x88C9A09);
    case 0x80B9924: return third_role_entrance(core, 0x88C9A2F);
    case 0x80B998C: return third_role_with_prop(core, 0x88C9A55, 0x88C9A61);
    case 0x80B99DC: {
        const uint8_t third = third_role(core);
        if (!all_valid(core, {third, uint8_t(third - 1)})) return false;
        if (!start_screen_effect_with_state(core, 4, 1, 0x88E13AB)) return false;
        return third_role_with_prop(core, 0x88C9A6D, 0x88C9A85);
    }
    case 0x80B9A3C:
    case 0x80B9A70:
    case 0x80B9AB4:
    case 0x80B9AE8:
    case 0x80B9B34: return background_step(core, x);
    case 0x80B9AA4: return run_cues(core, {0x8012EB0, 0x8013474});
    default: known = false; return true;
    }
}

}  // namespace

void reset_actor16_position(MachineCore& core) {
    set_actor_word(core, 16, actor::kX, 0x608000);
    set_actor_word(core, 16, actor::kHeight, 0x8000);
    set_actor_word(core, 16, actor::kY, 0x408000);
}

// Slides the piece of cell a one cell in direction d if that cell is empty. An occupied target is
// not a failure: nothing moves, and kPieceMoved keeps the 0 that move_walker gave it.
bool slide_puzzle_piece(MachineCore& core, uint32_t a, uint32_t d) {
    const int32_t off = int16_t(core.read16(kDirectionOffsets + 2 * d));
    const uint32_t target = uint32_t(int32_t(kCells + a) + off);
    if (var(core, target) != 0) return !core.bad_access;
    // Nine pieces in ten cells leave one gap, so an empty target means cell a holds a piece.
    // Without that rule p could be 0 and actor 24, which is no piece, would be set moving.
    const uint8_t p = cell(core, a);
    if (!is_actor_index_valid(core, p + 24u)) return false;
    const int32_t vx = int16_t(core.read16(kSlideVelocities + 4 * d));
    const int32_t vheight = int16_t(core.read16(kSlideVelocities + 2 + 4 * d));
    set_actor_velocity_8_8(core, p + 24u, vx, vheight, 0);
    // The board changes at once, while the actor has only been given a velocity. Later tests see
    // the piece in its new cell even if it is still travelling.
    set_var(core, target, p);
    set_var(core, kCells + a, 0);
    set_var(core, kPieceMoved, 1);
    return !core.bad_access;
}

DispatchResult run_sliding_puzzle_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                                 int32_t& argument_bytes) {
    argument_bytes = 0;
    switch (routine & ~1u) {
    case 0x80B91A8: return finish(core, set_up_puzzle(core));
    case 0x80B9254: return finish(core, spawn_pieces(core));
    case 0x80B92CC: {
        // Set before the move runs, so the direction byte is counted even when the move fails.
        argument_bytes = 1;
        return finish(core, move_walker(core, arg8(core, argument_address, 0)));
    }
    case 0x80B94B4: return finish(core, test_solved(core));
    case 0x80B94F0: return finish(core, spawn_arrows(core));
    default: return kNotMine;
    }
}

DispatchResult run_scene_80b9_text_routine(MachineCore& core, uint32_t routine) {
    const uint32_t x = routine & ~1u;
    switch (x) {
    case 0x80B91A8:
    case 0x80B9254:
    case 0x80B94B4:
    case 0x80B94F0: {
        // Address 0 is never read, since none of these four routines takes an argument.
        int32_t ignored = 0;
        return run_sliding_puzzle_script_routine(core, x, 0, ignored);
    }
    default: break;
    }
    bool known = false;
    const bool ok = run_scene_step(core, x, known);
    // Tested before finish, because an unknown address also comes back with ok true and would
    // otherwise be reported as handled.
    if (!known) return kNotMine;
    return finish(core, ok);
}

}  // namespace pn
