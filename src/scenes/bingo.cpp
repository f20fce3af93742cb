/*
 * Plays a bingo game whose state lies in the machine's memory (byte variables, flags, the card and
 * sixteen ball slots), so nothing is kept on the C++ side between calls. start_bingo must come
 * first: it resets that state, deals the card and fills the chain. The dispatchers at the end then
 * run single steps by address: advance_chain moves balls in and out, the throwers put objects in
 * flight, and check_ball_hits turns contacts into effects, marks and lines. A step that returns
 * false may have stopped part way, and what it wrote stays written.
 */
#include "scenes/bingo.h"

#include <utility>

#include "engine/actor_helpers.h"
#include "engine/background_scripts.h"
#include "engine/routine_support.h"
#include "engine/screen_effects.h"
#include "scenes/scene_dispatch.h"
#include "services/keypad.h"
#include "services/random.h"
#include "services/sound_driver.h"

namespace pn {

using namespace routine;

namespace {

// Byte variables.
constexpr uint32_t kDirection = 435, kDistance = 436, kSpeed = 437, kThrows = 438;
// These bytes must stay adjacent: 439 is the player's throw state, 440 and 441 those of the two
// sides, and start_bingo clears all three in one loop.
constexpr uint32_t kPlayerThrow = 439, kSideThrow = 440;  // + side
constexpr uint32_t kMarkerTimer = 442, kMarkerPosition = 443, kTileFrame = 444;
// kHead is the ball at the leaving end of the chain and kTail the one that entered last. Both hold
// a slot number, or kNone.
constexpr uint32_t kOddsRow = 445, kLastType = 446, kCooldown = 447, kTail = 448, kHead = 449, kLines = 450;
constexpr uint32_t kAutoTimer = 451, kSideTimer = 452;  // + side
constexpr uint32_t kHitSound = 470, kLineChange = 487;
constexpr uint32_t kCallCounter = 96, kCallFrame = 97;

// Flags.
constexpr uint32_t kGameOver = 253, kAutoThrow = 677, kSidesPaused = 678;

// The card and the balls.
constexpr uint32_t kCardNumbers = 0x03003B40;
// One byte per cell: 0 for unmarked, else the ball number from 1 to 9. Card numbers are stored one
// lower, so mark 5 belongs on the cell that holds 4.
constexpr uint32_t kCardMarks = 0x03003570;
constexpr uint32_t kBalls = 0x030035D0;
constexpr uint32_t kBallCount = 16;
// Ball slot b is drawn by actor 22 + b, so the chain owns actors 22 to 37.
constexpr uint32_t kFirstBallActor = 22;
constexpr uint8_t kNone = 255;
// kType is 1 to 17 for a live ball, 0 for one that has burst but still rides along in its slot,
// and kNone for a free slot. kLeft and kRight are neighbours by place on the screen, not by order
// of entry.
enum BallField : uint32_t { kType = 0, kLow = 1, kHigh = 2, kLeft = 3, kRight = 4 };

// Cartridge tables.
constexpr uint32_t kBallSpeeds = 0x08630E54;
constexpr uint32_t kDistanceSteps = 0x08630E5A;
constexpr uint32_t kOddsRows = 0x08630E5D;
constexpr uint32_t kMarkerTimes = 0x08630E72;
constexpr uint32_t kBallScripts = 0x08630E8C;
constexpr uint32_t kBurstScripts = 0x08630ED4;
constexpr uint32_t kRevealScripts = 0x08630F18;
constexpr uint32_t kPairScripts = 0x08630F40;
constexpr uint32_t kMarkerScripts = 0x08630FD0;
constexpr uint32_t kThrowsDigits = 0x08630FF0;
constexpr uint32_t kLinesDigits = 0x08631018;
constexpr uint32_t kNumberPictures = 0x0863103C;
constexpr uint32_t kCellEffects = 0x08631060;
constexpr uint32_t kNumberEffects = 0x08631084;
constexpr uint32_t kLineEffects = 0x086310A8;
constexpr uint32_t kCardPool = 0x086310C8;

// Scripts.
constexpr uint32_t kCardEffectA = 0x088E902A, kCardEffectB = 0x088E9058;
constexpr uint32_t kSceneBackground = 0x088E8F23;
constexpr uint32_t kThrowEntry = 0x088E8DBE, kThrowFlying = 0x088E8DE4;
constexpr uint32_t kFlashEffect = 0x088E13AB, kFlashActor = 0x088E16C5;
constexpr uint32_t kManyThrows = 0x088E8E20;
constexpr uint32_t kLineCompleted = 0x088E8E28;

constexpr uint32_t kTileHalfwordA = 0x020015A6, kTileHalfwordB = 0x020015BA;
// Bounds the loops that draw again after an unsuitable value, so an unlucky or stuck random source
// ends in a failed routine and not in a hang.
constexpr uint32_t kDrawAttempts = 4096;

uint32_t ball(uint32_t b, uint32_t field) { return kBalls + 8 * b + field; }
uint8_t ball_byte(MachineCore& core, uint32_t b, uint32_t field) { return core.read8(ball(b, field)); }
void set_ball_byte(MachineCore& core, uint32_t b, uint32_t field, uint32_t v) { core.write8(ball(b, field), uint8_t(v)); }

// Positions hold whole pixels in their upper 16 bits and the table counts in 1/256 pixel, hence
// the factor 256: an entry of 128 becomes 0x8000, half a pixel. Direction 1 is rightward;
// otherwise the unsigned subtraction gives the negative value.
uint32_t ball_velocity(MachineCore& core) {
    const uint32_t v = uint32_t(core.read16(kBallSpeeds + 2 * var(core, kSpeed))) * 256;
    return var(core, kDirection) == 1 ? v : uint32_t(0) - v;
}

// Cells run row by row, so cell 4, the middle one, lies at x = 32 and y = 104.
int32_t cell_x(uint32_t c) { return int32_t(16 * (c % 3 + 1)); }
int32_t cell_y(uint32_t c) { return int32_t(16 * (c / 3) + 88); }

bool restart_card_effects(MachineCore& core) {
    return start_screen_effect_with_state(core, 1, 1, kCardEffectA) &&
           start_screen_effect_with_state(core, 2, 1, kCardEffectB);
}

bool hide(MachineCore& core, uint32_t i) { return set_actor_active(core, i, 0); }

// The cell that holds number n, or 9.
uint32_t cell_of(MachineCore& core, uint32_t n) {
    for (uint32_t c = 0; c < 9; ++c)
        if (core.read8(kCardNumbers + c) == n) return c;
    return 9;
}

// A neighbour's link back to a ball is dropped.
void unlink_neighbours(MachineCore& core, uint32_t b) {
    // Only the neighbours change; the ball keeps its own two links, because a type-12 effect reads
    // them afterwards to find whom to burst.
    const uint8_t left = ball_byte(core, b, kLeft), right = ball_byte(core, b, kRight);
    if (left != kNone) set_ball_byte(core, left, kRight, kNone);
    if (right != kNone) set_ball_byte(core, right, kLeft, kNone);
}

// The script is chosen by the ball's type, so this must run before clear_ball_type sets the type
// to 0.
bool burst(MachineCore& core, uint32_t b) {
    return override_actor_script(core, kFirstBallActor + b, core.read32(kBurstScripts + 4 * ball_byte(core, b, kType)));
}

// The slot stays occupied and keeps its links; remove_exited_balls frees it once the burst ball
// has travelled off the end.
void clear_ball_type(MachineCore& core, uint32_t b) {
    set_ball_byte(core, b, kType, 0);
    set_ball_byte(core, b, kLow, 0);
    set_ball_byte(core, b, kHigh, 0);
}

// The new ball's animation, with its pair for a type-10 ball.
bool spawn_ball(MachineCore& core, uint32_t b, uint32_t type, int32_t x) {
    const uint32_t i = kFirstBallActor + b;
    uint32_t script = core.read32(kBallScripts + 4 * type);
    if (type == 10) {
        uint32_t pair = 0;
        // The pick also stores both numbers in the slot, so callers must clear kLow and kHigh
        // before spawning, not after.
        if (!pick_number_pair(core, b, pair)) return false;
        script = core.read32(kPairScripts + 4 * pair);
    }
    if (!spawn_actor(core, i, 1, 0x72, x, 0, 6, script)) return false;
    set_actor_word(core, i, actor::kVelocityX, ball_velocity(core));
    return !core.bad_access;
}

bool spawn_flash(MachineCore& core, uint32_t flash, uint32_t thrower) {
    return spawn_actor(core, flash, 1, 0xB0, 0, 0, 0, kFlashActor) && set_actor_mode(core, flash, 2, 3, uint8_t(thrower));
}

}  // namespace

// --- The card.

bool deal_bingo_card(MachineCore& core) {
    // The pool is a working copy, since dealt numbers are taken out of it. The old marks are saved
    // because the card is wiped before the new deal.
    uint8_t pool[9], old_marks[9];
    for (uint32_t c = 0; c < 9; ++c) {
        pool[c] = core.read8(kCardPool + c);
        old_marks[c] = core.read8(kCardMarks + c);
        core.write8(kCardNumbers + c, 0);
        core.write8(kCardMarks + c, 0);
    }
    for (uint32_t c = 0; c < 9; ++c) {
        const uint32_t left = 9 - c;
        uint32_t p = random_in_range(core, 0, left);
        // Keeps the index inside the numbers still left, should the draw return its upper bound.
        if (p >= left) p = left - 1;
        core.write8(kCardNumbers + c, pool[p]);
        // Closes the gap so that no pool entry is dealt twice: from 4, 7, 2 with p = 1, the cell
        // gets 7 and the pool becomes 4, 2.
        for (uint32_t k = p; k + 1 < left; ++k) pool[k] = pool[k + 1];
    }
    for (uint32_t c = 0; c < 9; ++c) {
        const uint32_t number = core.read8(kCardNumbers + c);
        if (!spawn_actor(core, 1 + c, 1, 0x74, cell_x(c), 0, cell_y(c), core.read32(kNumberPictures + 4 * number)))
            return false;
        set_actor_flags(core, 1 + c, 12, 0);
    }
    // Marks follow their number and not their cell: if 4 moved from cell 0 to cell 6, mark 5 moves
    // with it. A marked number that the new card lacks makes the deal fail.
    for (uint8_t m : old_marks) {
        if (m == 0) continue;
        const uint32_t c = cell_of(core, uint32_t(m) - 1);
        if (c == 9) return false;
        core.write8(kCardMarks + c, m);
    }
    return !core.bad_access;
}

// Finds the cell through the ball number v and writes m there, so m = 0 erases a mark. When the
// number is not on the card, m itself serves as the cell index if it is below 9.
void mark_number(MachineCore& core, uint32_t v, uint32_t m) {
    const uint32_t c = cell_of(core, (v - 1) & 0xFF);
    if (c < 9)
        core.write8(kCardMarks + c, uint8_t(m));
    else if (m < 9)
        core.write8(kCardMarks + m, uint8_t(m));
}

// Effect slots are shared out by number: 3 to 11 light the cell and 12 to 20 the number. Slot 21
// belongs to the throw flash and 22 to 29 to the lines, so these ranges must not grow into each
// other.
bool highlight_marked_numbers(MachineCore& core) {
    if (!restart_card_effects(core)) return false;
    for (uint32_t n = 0; n < 9; ++n) {
        const uint32_t c = cell_of(core, n);
        if (c == 9 || core.read8(kCardMarks + c) == 0) continue;
        if (!start_screen_effect_with_state(core, 3 + n, 1, core.read32(kCellEffects + 4 * c)) ||
            !start_screen_effect_with_state(core, 12 + n, 1, core.read32(kNumberEffects + 4 * n)))
            return false;
    }
    return !core.bad_access;
}

bool show_line_count(MachineCore& core) {
    if (!spawn_actor(core, 14, 1, 0x74, 8, 0, 128, core.read32(kLinesDigits + 4 * var(core, kLines)))) return false;
    set_actor_flags(core, 14, 12, 0);
    return !core.bad_access;
}

// Recounts all lines from the marks instead of adding to the old count, so it is also right after
// marks were erased or moved by a new deal.
bool count_lines(MachineCore& core) {
    if (!highlight_marked_numbers(core)) return false;
    struct Line {
        uint8_t cells[3];
        uint8_t effect;
    };
    // The three rows, the three columns and the two diagonals, each with its own effect slot. The
    // order also selects the entry in kLineEffects.
    static constexpr Line kLinesOfCard[8] = {
        {{0, 1, 2}, 22}, {{3, 4, 5}, 23}, {{6, 7, 8}, 24}, {{0, 3, 6}, 25},
        {{1, 4, 7}, 26}, {{2, 5, 8}, 27}, {{0, 4, 8}, 28}, {{2, 4, 6}, 29},
    };
    uint32_t count = 0;
    for (uint32_t k = 0; k < 8; ++k) {
        const Line& line = kLinesOfCard[k];
        bool complete = true;
        for (uint8_t c : line.cells) complete = complete && core.read8(kCardMarks + c) != 0;
        if (!complete) continue;
        if (!start_screen_effect_with_state(core, line.effect, 1, core.read32(kLineEffects + 4 * k))) return false;
        ++count;
    }
    // The change is noted for a falling count too: going from 0 to 1 or from 2 to 1 stores 1,
    // while 1 to 2 or 1 to 0 stores 2. An equal count leaves the variable as it was.
    if (count != var(core, kLines)) set_var(core, kLineChange, count == 1 ? 1 : 2);
    set_var(core, kLines, count);
    return show_line_count(core);
}

bool show_lives(MachineCore& core) {
    const uint32_t n = var(core, kThrows);
    // The digit table ends at 9, so larger counts share one script.
    const uint32_t script = n > 9 ? kManyThrows : core.read32(kThrowsDigits + 4 * n);
    if (!spawn_actor(core, 39, 1, 0x72, 140, 0, 106, script)) return false;
    set_actor_flags(core, 39, 12, 0);
    return !core.bad_access;
}

// --- The chain.

bool draw_ball_type(MachineCore& core, uint32_t& type) {
    // A row holds seven rising limits, and the first one above r decides. With limits starting 8,
    // 10, a draw of 9 fails the first test, passes the second and gives type 10.
    const uint32_t row = kOddsRows + 7 * var(core, kOddsRow);
    const uint32_t last = var(core, kLastType);
    bool drawn = false;
    for (uint32_t attempt = 0; attempt < kDrawAttempts && !drawn && !core.bad_access; ++attempt) {
        const uint32_t r = random_in_range(core, 0, 16);
        auto below = [&](uint32_t k) { return r < core.read8(row + k); };
        drawn = true;
        if (below(0)) {
            type = random_in_range(core, 1, 10);
            // Moves on to the next number, from 9 back to 1, so that the same number does not come
            // twice running.
            if (type == last) type = type == 9 ? 1 : type + 1;
        } else if (below(1)) {
            type = 10;
        } else if (below(2)) {
            type = 11;
        } else if (below(3)) {
            // Two type-12 balls never follow each other directly; the second becomes a type 10.
            type = last == 12 ? 10 : 12;
        } else if (below(4)) {
            type = 13;
        } else if (below(5)) {
            // While the cooldown runs, the whole draw is repeated with a new r. The 12 set here
            // already drops to 11 at the end of this call, so eleven more draws must pass before
            // type 14 can return.
            if (var(core, kCooldown) == 0) {
                type = 14;
                set_var(core, kCooldown, 12);
            } else {
                drawn = false;
            }
        } else if (below(6)) {
            // Offers a speed change that can have an effect: faster (15) at the lowest level,
            // slower (16) at the highest, and either one at the middle level.
            const uint32_t level = var(core, kSpeed);
            type = level == 0 ? 15 : level == 2 ? 16 : (random_in_range(core, 0, 2) == 0 ? 15 : 16);
        } else {
            type = 17;
        }
    }
    if (!drawn || core.bad_access) return false;
    set_var(core, kLastType, type);
    const uint32_t cooldown = var(core, kCooldown);
    // 255 is left out on purpose of the countdown: apply_ball_effect stores it to bar type 14
    // until start_bingo resets the cooldown.
    if (cooldown >= 1 && cooldown <= 254) set_var(core, kCooldown, cooldown - 1);
    return !core.bad_access;
}

bool pick_number_pair(MachineCore& core, uint32_t b, uint32_t& pair) {
    for (uint32_t attempt = 0; attempt < kDrawAttempts; ++attempt) {
        const uint32_t first = random_in_range(core, 1, 10), second = random_in_range(core, 1, 10);
        if (first == second) continue;
        const uint32_t lo = first < second ? first : second, hi = first < second ? second : first;
        set_ball_byte(core, b, kLow, lo);
        set_ball_byte(core, b, kHigh, hi);
        // Numbers the 36 pairs in order: 1-2 is 0, 1-9 is 7, 2-3 is 8 and 8-9 is 35. For 3-5 the
        // start is 5 - 3 - 1 = 1, and the loop adds 8 and 7 for the pairs beginning with 1 and 2,
        // giving 16.
        pair = hi - lo - 1;
        for (uint32_t j = 1; j < lo; ++j) pair += 9 - j;
        return !core.bad_access;
    }
    return false;
}

void free_ball_slot(MachineCore& core, uint32_t b) {
    set_ball_byte(core, b, kType, kNone);
    set_ball_byte(core, b, kLow, 0);
    set_ball_byte(core, b, kHigh, 0);
    set_ball_byte(core, b, kLeft, kNone);
    set_ball_byte(core, b, kRight, kNone);
    if (var(core, kHead) == b) set_var(core, kHead, kNone);
}

bool add_ball(MachineCore& core) {
    // A slot is usable when it is free and its actor is inactive as well, since the picture may
    // outlast the ball's entry in the table.
    uint32_t b = 0;
    while (b < kBallCount && !(ball_byte(core, b, kType) == kNone &&
                               actor_byte(core, kFirstBallActor + b, actor::kActive) == 0))
        ++b;
    // A full chain is not an error; this turn simply brings no new ball.
    if (b == kBallCount) return !core.bad_access;
    uint32_t type = 0;
    if (!draw_ball_type(core, type)) return false;
    set_ball_byte(core, b, kType, type);
    set_ball_byte(core, b, kLow, 0);
    set_ball_byte(core, b, kHigh, 0);
    const uint32_t tail = var(core, kTail);
    const bool rightward = var(core, kDirection) == 1;
    // The new ball enters on the side the chain comes from.
    if (tail != kNone) set_ball_byte(core, tail, rightward ? kLeft : kRight, b);
    set_ball_byte(core, b, rightward ? kRight : kLeft, tail);
    set_ball_byte(core, b, rightward ? kLeft : kRight, kNone);
    // kTail is moved only after the ball has been spawned. The start is -24 or 240, depending on
    // the side of entry.
    if (!spawn_ball(core, b, type, rightward ? -24 : 240)) return false;
    set_var(core, kTail, b);
    return !core.bad_access;
}

// Frees balls beyond the leaving end, burst ones included. Going right, that is from x = 232.5 on;
// going left, from -16 down, which is why the position is compared as a signed number.
bool remove_exited_balls(MachineCore& core) {
    const bool rightward = var(core, kDirection) == 1;
    for (uint32_t b = 0; b < kBallCount; ++b) {
        if (ball_byte(core, b, kType) == kNone) continue;
        const int32_t x = int32_t(actor_word(core, kFirstBallActor + b, actor::kX));
        if (rightward ? x <= 0xE87FFF : x > -0x100000) continue;
        if (!hide(core, kFirstBallActor + b)) return false;
        // The next ball in line becomes the head. This must be read before free_ball_slot wipes
        // the links.
        set_var(core, kHead, ball_byte(core, b, rightward ? kLeft : kRight));
        unlink_neighbours(core, b);
        free_ball_slot(core, b);
    }
    return !core.bad_access;
}

void apply_ball_speed(MachineCore& core) {
    const uint32_t v = ball_velocity(core);
    for (uint32_t b = 0; b < kBallCount; ++b)
        if (ball_byte(core, b, kType) != kNone) set_actor_word(core, kFirstBallActor + b, actor::kVelocityX, v);
}

bool start_bingo(MachineCore& core) {
    set_var(core, kOddsRow, 2);
    set_var(core, kDistance, 0);
    set_var(core, kLines, 0);
    set_var(core, kDirection, 0);
    set_var(core, kSpeed, 1);
    set_var(core, kThrows, 4);
    for (uint32_t s = 0; s < 3; ++s) set_var(core, kPlayerThrow + s, 0);
    set_var(core, kTail, kNone);
    set_var(core, kHead, kNone);
    set_var(core, kCooldown, 0);
    write_flag(core, kGameOver, false);
    if (!deal_bingo_card(core) || !restart_card_effects(core)) return false;
    // The deal carries marks over from the card before it, so a new game has to erase them
    // afterwards.
    for (uint32_t c = 0; c < 9; ++c) core.write8(kCardMarks + c, 0);
    if (!start_background_script(core, 6, 0x84, kSceneBackground)) return false;
    // Eleven balls stand 24 pixels apart from x = 0 to 240. The chain starts out moving left, so
    // the last and rightmost one is the tail, just as add_ball would have linked it.
    for (uint32_t b = 0; b <= 10; ++b) {
        uint32_t type = 0;
        if (!draw_ball_type(core, type)) return false;
        set_ball_byte(core, b, kType, type);
        set_ball_byte(core, b, kLow, 0);
        set_ball_byte(core, b, kHigh, 0);
        const uint32_t tail = var(core, kTail);
        if (tail != kNone) set_ball_byte(core, tail, kRight, b);
        set_ball_byte(core, b, kLeft, tail);
        set_ball_byte(core, b, kRight, kNone);
        set_var(core, kTail, b);
        if (!spawn_ball(core, b, type, int32_t(24 * b))) return false;
    }
    for (uint32_t b = 11; b < kBallCount; ++b) free_ball_slot(core, b);
    if (!show_lives(core) || !show_line_count(core)) return false;
    if (!read_flag(core, kAutoThrow)) set_var(core, kAutoTimer, random_in_range(core, 60, 180));
    return !core.bad_access;
}

namespace {

// Hides the actors without touching the ball slots or the card; start_bingo rebuilds those. The
// results of hide are not looked at here, so only a bad memory access makes the routine fail.
bool clear_away(MachineCore& core) {
    hide(core, 0);
    hide(core, 14);
    set_var(core, kOddsRow, kNone);
    for (uint32_t i = 1; i <= 9; ++i) hide(core, i);
    for (uint32_t b = 0; b < kBallCount; ++b) hide(core, kFirstBallActor + b);
    return !core.bad_access;
}

void set_tile_frame(MachineCore& core, uint32_t frame) {
    core.write16(kTileHalfwordA, uint16_t(0x81D7 + frame));
    core.write16(kTileHalfwordB, uint16_t(0x81D7 + frame));
}

// Cycles through nine frames, 0 to 8.
uint32_t next_frame(uint32_t frame) { return frame + 1 > 8 ? 0 : frame + 1; }

bool advance_chain(MachineCore& core) {
    const uint32_t distance = (var(core, kDistance) + core.read8(kDistanceSteps + var(core, kSpeed))) & 255;
    set_var(core, kDistance, distance);
    if (distance >= 96) {
        set_var(core, kDistance, 0);
        // Removal comes first so that a slot freed by a leaving ball can be used again for the new
        // one in the same call.
        if (!remove_exited_balls(core) || !add_ball(core)) return false;
    }
    // Read again because the distance may just have gone back to 0, which also counts as a
    // multiple of ten. With a step of 3 the frame changes at 30, 60, 90 and 0.
    if (var(core, kDistance) % 10 == 0) {
        const uint32_t frame = next_frame(var(core, kTileFrame));
        set_var(core, kTileFrame, frame);
        set_tile_frame(core, frame);
    }
    return !core.bad_access;
}

bool step_marker(MachineCore& core) {
    const uint8_t timer = uint8_t(var(core, kMarkerTimer) - 1);
    set_var(core, kMarkerTimer, timer);
    if (timer != 0) return !core.bad_access;
    // Adding 7 and keeping three bits steps back by one, so position 0 goes to 7 when the chain
    // runs right.
    const uint32_t position = (var(core, kMarkerPosition) + (var(core, kDirection) == 0 ? 1 : 7)) & 7;
    set_var(core, kMarkerPosition, position);
    set_var(core, kMarkerTimer, core.read8(kMarkerTimes + 8 * var(core, kSpeed) + position));
    return start_background_script(core, 5, 0x82, core.read32(kMarkerScripts + 4 * position));
}

// Borrows ball actors 22 to 30 for the pictures of numbers 0 to 8, laid out in plain order and not
// as the card was dealt. The balls those actors showed are replaced.
bool show_number_pictures(MachineCore& core) {
    if (!override_actor_script(core, 16, 0x088D134F)) return false;
    if (!start_background_script(core, 6, 0x84, kSceneBackground) || !restart_card_effects(core)) return false;
    for (uint32_t n = 0; n < 9; ++n) {
        if (!spawn_actor(core, kFirstBallActor + n, 1, 0x74, cell_x(n), 0, cell_y(n),
                         core.read32(kNumberPictures + 4 * n)))
            return false;
        set_actor_flags(core, kFirstBallActor + n, 12, 0);
    }
    return !core.bad_access;
}

}  // namespace

// --- The throwers.

bool step_player_throw(MachineCore& core) {
    // State 0 brings in an object, 1 waits for its entry script to end, 2 is ready and 3 is in
    // flight. The step from 2 to 3 is made by step_thrower.
    switch (var(core, kPlayerThrow)) {
        case 0:
            if (!spawn_actor(core, 16, 1, 0x72, 120, 0, 109, kThrowEntry)) return false;
            // The throw is paid for when the object appears, so kThrows counts those still to come
            // after this one.
            set_var(core, kThrows, var(core, kThrows) - 1);
            if (!show_lives(core)) return false;
            set_var(core, kPlayerThrow, 1);
            break;
        case 1:
            if (actor_word(core, 16, actor::kScriptBase) != kThrowEntry) set_var(core, kPlayerThrow, 2);
            break;
        case 3:
            // The object is gone once it is more than 24 pixels above the top. Only then is the
            // count tested, so a last throw that hits a type-14 ball still earns another turn.
            if (int32_t(actor_word(core, 16, actor::kY)) < -0x180000) {
                if (!hide(core, 16)) return false;
                if (var(core, kThrows) != 0)
                    set_var(core, kPlayerThrow, 0);
                else
                    write_flag(core, kGameOver, true);
            }
            break;
        default: break;
    }
    return !core.bad_access;
}

bool step_thrower(MachineCore& core) {
    const uint16_t pressed = publish_keys(core, 1);
    const uint32_t state = var(core, kPlayerThrow);
    auto flash = [&] {
        if (!spawn_flash(core, 11, 10)) return false;
        set_actor_flags(core, 11, 12, 0);
        return !core.bad_access;
    };
    auto throw_now = [&] {
        if (!override_actor_script(core, 16, kThrowFlying)) return false;
        set_var(core, kPlayerThrow, 3);
        return true;
    };
    // With automatic throwing the buttons have no effect here. The timer runs only while an object
    // is ready, and a new wait is drawn after each throw.
    if (read_flag(core, kAutoThrow)) {
        if (state != 2) return !core.bad_access;
        const uint8_t timer = uint8_t(var(core, kAutoTimer) - 1);
        set_var(core, kAutoTimer, timer);
        if (timer != 0) return !core.bad_access;
        if (!override_actor_script(core, 10, 0x088B8503) ||
            !start_screen_effect_with_state(core, 21, 1, kFlashEffect) || !flash() || !throw_now())
            return false;
        set_var(core, kAutoTimer, random_in_range(core, 60, 180));
        return !core.bad_access;
    }
    // A press counts only while actor 10 stands still.
    if ((pressed & 1) == 0 || actor_word(core, 10, actor::kVelocityX) != 0) return !core.bad_access;
    if (!override_actor_script(core, 10, 0x088B139E) || !start_screen_effect_with_state(core, 21, 1, kFlashEffect))
        return false;
    // To the right of x = 104.5 a press plays the flash but throws nothing. Elsewhere, pressing
    // before an object is ready still plays the script and screen effect set above.
    if (int32_t(actor_word(core, 10, actor::kX)) > 0x688000) return flash();
    if (state == 2 && (!flash() || !throw_now())) return false;
    return !core.bad_access;
}

// The same cycle as the player's, run by a timer and without a limit on throws. Side 0 uses actors
// 15, 18 and 20, side 1 uses 17, 19 and 21.
bool step_side_thrower(MachineCore& core, uint32_t side) {
    const uint32_t object = side == 0 ? 15 : 17, thrower = 18 + side, flash = 20 + side;
    const uint32_t state_variable = kSideThrow + side, timer_variable = kSideTimer + side;
    switch (var(core, state_variable)) {
        case 0:
            if (!spawn_actor(core, object, 1, 0x72, side == 0 ? 40 : 200, 0, 109, kThrowEntry) ||
                !spawn_actor(core, thrower, 1, 0x72, side == 0 ? 8 : 168, 0, 120, 0x088E8EC1))
                return false;
            set_var(core, timer_variable, random_in_range(core, 180, 250));
            set_var(core, state_variable, 1);
            break;
        case 1:
            if (actor_word(core, object, actor::kScriptBase) != kThrowEntry) set_var(core, state_variable, 2);
            break;
        case 2: {
            // A pause holds back only the next throw; the timer keeps its value and an object
            // already in flight goes on.
            if (read_flag(core, kSidesPaused)) break;
            const uint8_t timer = uint8_t(var(core, timer_variable) - 1);
            set_var(core, timer_variable, timer);
            if (timer != 0) break;
            if (!override_actor_script(core, thrower, 0x088E8EC9) ||
                !start_screen_effect_with_state(core, 21, 1, kFlashEffect) || !spawn_flash(core, flash, thrower) ||
                !override_actor_script(core, object, kThrowFlying))
                return false;
            set_var(core, state_variable, 3);
            break;
        }
        case 3:
            if (int32_t(actor_word(core, object, actor::kY)) < -0x180000) {
                if (!hide(core, object)) return false;
                set_var(core, state_variable, 0);
            }
            break;
        default: break;
    }
    return !core.bad_access;
}

bool handle_bingo_buttons(MachineCore& core) {
    const uint16_t pressed = publish_keys(core, 1);
    if (pressed & 0x0002) {
        if (!restart_card_effects(core) || !deal_bingo_card(core)) return false;
        for (uint32_t c = 0; c < 9; ++c) {
            const uint8_t m = core.read8(kCardMarks + c);
            if (m != 0) mark_number(core, m, m);
        }
        // Marks moved with their numbers, so the new deal may have made or broken lines.
        if (!count_lines(core)) return false;
    }
    // Raising is handled before lowering, and the level stays within 0 to 2. With both bits set,
    // level 1 goes to 2 and back to 1, while level 2 cannot rise and ends at 1.
    for (const auto& [bit, up] : {std::pair{0x0200u, true}, std::pair{0x0100u, false}}) {
        if ((pressed & bit) == 0) continue;
        const uint32_t level = var(core, kSpeed);
        if (up && level < 2) set_var(core, kSpeed, level + 1);
        if (!up && level > 0) set_var(core, kSpeed, level - 1);
        // Every slot but a burst one, free slots included.
        const uint32_t v = ball_velocity(core);
        for (uint32_t b = 0; b < kBallCount; ++b)
            if (ball_byte(core, b, kType) != 0) set_actor_word(core, kFirstBallActor + b, actor::kVelocityX, v);
    }
    return !core.bad_access;
}

bool spans_overlap(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, uint8_t x1, uint8_t y1, uint8_t x2,
                   uint8_t y2) {
    // Asks whether an edge of the second box lies strictly inside the first, so boxes that merely
    // touch do not overlap. Both directions must agree.
    const bool across = (left < x1 && x1 < right) || (left < x2 && x2 < right);
    const bool down = (top < y1 && y1 < bottom) || (top < y2 && y2 < bottom);
    return across && down;
}

// Thrower 1 is the player, whose hits alone change the card, the throws and the hit sound. Speed,
// direction and bursting neighbours work for the side throwers too. The caller clears the ball's
// type afterwards, because the effect still needs the numbers and links in the slot.
bool apply_ball_effect(MachineCore& core, uint32_t b, uint32_t thrower, uint32_t type, uint32_t depth) {
    if (depth > 63) return false;
    const bool by_player = thrower == 1;
    switch (type) {
        case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9:
            if (by_player) mark_number(core, type, type);
            break;
        case 10:
            if (by_player) {
                const uint32_t lo = ball_byte(core, b, kLow), hi = ball_byte(core, b, kHigh);
                mark_number(core, lo, lo);
                mark_number(core, hi, hi);
            }
            break;
        case 11: {
            uint32_t d = random_in_range(core, 1, 10);
            if (by_player) {
                uint8_t unmarked[9];
                uint32_t count = 0;
                for (uint32_t c = 0; c < 9; ++c)
                    if (core.read8(kCardMarks + c) == 0) unmarked[count++] = uint8_t(core.read8(kCardNumbers + c) + 1);
                // The player gets a number not yet marked, stored on the card one lower than the
                // ball number. On a full card the first draw stands.
                if (count != 0) {
                    uint32_t k = random_in_range(core, 0, count);
                    if (k >= count) k = count - 1;
                    d = unmarked[k];
                }
                mark_number(core, d, d);
            }
            // Replaces the burst script that was set just before, so this override must come after
            // burst.
            if (!override_actor_script(core, kFirstBallActor + b, core.read32(kRevealScripts + 4 * d))) return false;
            break;
        }
        case 12:
            for (uint32_t side : {uint32_t(kLeft), uint32_t(kRight)}) {
                const uint32_t n = ball_byte(core, b, side);
                // Skips missing links, a link to the ball itself and values that are no slot.
                if (n == kNone || n == b || n > 15) continue;
                if (!burst(core, n)) return false;
                // Cutting the link back before going deeper keeps two adjacent type-12 balls from
                // bursting each other without end.
                unlink_neighbours(core, n);
                if (!apply_ball_effect(core, n, thrower, ball_byte(core, n, kType), depth + 1)) return false;
                clear_ball_type(core, n);
            }
            break;
        case 13: {
            if (!by_player) break;
            bool any_marked = false;
            for (uint32_t c = 0; c < 9; ++c) any_marked = any_marked || core.read8(kCardMarks + c) != 0;
            // With marks on the card, about half of the hits erase one of them and the rest deal
            // again. With none, the card is dealt again without this extra draw.
            if (any_marked && random_in_range(core, 0, 2) == 0) {
                uint32_t attempt = 0;
                for (; attempt < kDrawAttempts; ++attempt) {
                    const uint32_t c = random_in_range(core, 0, 9);
                    const uint8_t m = c < 9 ? core.read8(kCardMarks + c) : 0;
                    if (m == 0) continue;
                    mark_number(core, m, 0);
                    break;
                }
                if (attempt == kDrawAttempts) return false;
            } else if (!deal_bingo_card(core)) {
                return false;
            }
            break;
        }
        case 14:
            if (!by_player) break;
            set_var(core, kThrows, var(core, kThrows) + 1);
            if (!show_lives(core)) return false;
            set_var(core, kCooldown, 255);
            break;
        case 15:
            if (var(core, kSpeed) <= 1) set_var(core, kSpeed, var(core, kSpeed) + 1);
            apply_ball_speed(core);
            break;
        case 16:
            if (var(core, kSpeed) != 0) set_var(core, kSpeed, var(core, kSpeed) - 1);
            apply_ball_speed(core);
            break;
        case 17: {
            set_var(core, kDirection, var(core, kDirection) ^ 1);
            // Mirrors the progress towards the next ball. After 30 of 96 the value becomes 66, so
            // another 30 back the other way completes the spacing.
            set_var(core, kDistance, (96 - var(core, kDistance)) & 255);
            const uint32_t head = var(core, kHead);
            // The ends change roles when the direction turns, but the left and right links
            // describe places on the screen and stay valid.
            set_var(core, kHead, var(core, kTail));
            set_var(core, kTail, head);
            for (uint32_t k = 0; k < kBallCount; ++k)
                if (ball_byte(core, k, kType) != kNone)
                    set_actor_word(core, kFirstBallActor + k, actor::kVelocityX,
                                   uint32_t(0) - actor_word(core, kFirstBallActor + k, actor::kVelocityX));
            break;
        }
        default: break;
    }
    if (by_player) {
        // The strongest sound of the pass wins: 3 over 2 over 1. Neighbours of a type-12 ball are
        // handled before this point, so a speed ball among them has already set 3, and the 12
        // leaves it alone.
        const uint32_t sound = var(core, kHitSound);
        if (type == 12) {
            if (sound != 3) set_var(core, kHitSound, 2);
        } else if (type == 13 || (type >= 15 && type <= 17)) {
            set_var(core, kHitSound, 3);
        } else if (sound <= 1) {
            set_var(core, kHitSound, 1);
        }
    }
    return !core.bad_access;
}

bool check_ball_hits(MachineCore& core) {
    set_var(core, kHitSound, 0);
    const uint32_t lines_before = var(core, kLines);
    bool player_hit = false;
    // Takes the whole pixel from the upper half of the position and keeps its low byte: 0x00688000
    // gives 104.
    auto pixel = [&](uint32_t i, uint32_t offset) { return uint8_t(core.read16(field_of(core, i, offset) + 2)); };
    auto touches = [&](uint32_t thrown, uint8_t bx, uint8_t by) {
        const uint8_t sx = pixel(thrown, actor::kX), sy = pixel(thrown, actor::kY);
        return spans_overlap(sx, uint8_t(sy + 8), uint8_t(sx + 24), uint8_t(sy + 16), bx, uint8_t(by + 8),
                             uint8_t(bx + 24), uint8_t(by + 24));
    };
    for (uint32_t b = 0; b < kBallCount; ++b) {
        const uint32_t type = ball_byte(core, b, kType);
        // The type is read afresh for each slot, so a ball burst earlier in this pass by its
        // neighbour is not hit a second time.
        if (type == 0 || type == kNone) continue;
        const uint32_t i = kFirstBallActor + b;
        const uint8_t bx = pixel(i, actor::kX), by = pixel(i, actor::kY);
        uint32_t o = 0;
        if (var(core, kPlayerThrow) == 3 && touches(16, bx, by)) {
            o = 1;
            player_hit = true;
        }
        // Each side reaches only its own part of the row: up to x = 63 on the left, from 153 on
        // the right. If a side object and the player's touch the same ball, the ball counts as the
        // side's.
        if (var(core, kSideThrow) == 3 && bx <= 63 && touches(15, bx, by)) o = 2;
        if (var(core, kSideThrow + 1) == 3 && bx > 152 && touches(17, bx, by)) o = 2;
        if (o == 0) continue;
        if (!burst(core, b)) return false;
        unlink_neighbours(core, b);
        if (!apply_ball_effect(core, b, o, type, 0)) return false;
        clear_ball_type(core, b);
    }
    static constexpr uint32_t kSongs[] = {0, 63, 61, 345};
    const uint32_t sound = var(core, kHitSound);
    if (sound >= 1 && sound <= 3 && !play_song(core, kSongs[sound], 0)) return false;
    if (player_hit) {
        // The count is taken once after all balls, so one throw that marks several numbers is
        // judged on the final card.
        if (!count_lines(core)) return false;
        if (var(core, kLines) > lines_before && !spawn_actor(core, 12, 1, 0, 0, 0, 0, kLineCompleted)) return false;
    }
    return !core.bad_access;
}

// --- Dispatch.

DispatchResult run_bingo_script_routine(MachineCore& core, uint32_t routine, uint32_t, int32_t& argument_bytes) {
    argument_bytes = 0;
    bool ok = false;
    // Bit 0 of a code address only selects the Thumb instruction set, so it is dropped before
    // comparing.
    switch (routine & ~1u) {
        case 0x804D4E0: ok = start_bingo(core); break;
        case 0x804D708: ok = clear_away(core); break;
        case 0x804D764: ok = step_thrower(core); break;
        case 0x804D8E4: ok = handle_bingo_buttons(core); break;
        case 0x804DA88: ok = advance_chain(core); break;
        case 0x804DB14: ok = step_player_throw(core); break;
        case 0x804DC1C: ok = step_side_thrower(core, 0); break;
        case 0x804DD50: ok = step_side_thrower(core, 1); break;
        case 0x804DE90: ok = remove_exited_balls(core); break;
        case 0x804DF44: ok = check_ball_hits(core); break;
        case 0x804E7E0: {
            // This draw updates the last type and the cooldown just as one for a real ball does.
            uint32_t type = 0;
            ok = draw_ball_type(core, type);
            // The script passes over as many bytes as the type drawn.
            if (ok) argument_bytes = int32_t(type);
            break;
        }
        case 0x804EA1C: ok = step_marker(core); break;
        default: return kNotMine;
    }
    return finish(core, ok);
}

DispatchResult run_bingo_text_routine(MachineCore& core, uint32_t routine) {
    bool ok = false;
    switch (routine & ~1u) {
        case 0x804E62C: ok = add_ball(core); break;
        case 0x804EAB8: ok = show_lives(core); break;
        case 0x804EB20: ok = show_line_count(core); break;
        case 0x804EB64: ok = deal_bingo_card(core); break;
        case 0x804EC8C: ok = highlight_marked_numbers(core); break;
        case 0x804ED68: ok = count_lines(core); break;
        case 0x804EEF0: ok = show_number_pictures(core); break;
        default: {
            // Script routines can be reached from here as well, but the byte count they report is
            // dropped.
            int32_t discarded = 0;
            return run_bingo_script_routine(core, routine, 0, discarded);
        }
    }
    return finish(core, ok);
}

DispatchResult run_bingo_actor_routine(MachineCore& core, uint32_t routine, int32_t& argument_bytes, uint32_t& yield) {
    if ((routine & ~1u) != 0x804EE88) return kNotMine;
    argument_bytes = 0;
    yield = 0;
    const uint32_t counter = var(core, kCallCounter);
    // Steps the same tile pictures as advance_chain, but with its own frame variable and once in
    // ten calls, starting with the call that finds the counter at 0.
    if (counter % 10 == 0) {
        const uint32_t frame = next_frame(var(core, kCallFrame));
        set_var(core, kCallFrame, frame);
        set_tile_frame(core, frame);
    }
    set_var(core, kCallCounter, counter + 1);
    return finish(core, true);
}

}  // namespace pn
