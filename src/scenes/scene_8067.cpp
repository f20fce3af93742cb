/*
 * Runs the routines that actor scripts, event scripts and text name by address, with one switch
 * for each of the three call forms. Addresses a switch does not know go to the path walker or the
 * cue dispatchers, or come back as kNotMine. The ball toss works through bytes in guest memory: a
 * throw stores its target point and speed step, and the catch routines read both while byte
 * variable 96 counts frames. The sequence memory shares one position byte between the routine that
 * draws the symbols and the one that checks them. Guest access errors collect in core.bad_access,
 * which the helpers test before reporting success.
 */
#include "scenes/scene_8067.h"

#include "cues/cue_dispatch.h"
#include "engine/actor_helpers.h"
#include "engine/background_scripts.h"
#include "engine/routine_support.h"
#include "engine/scene_loading.h"
#include "engine/screen_effects.h"
#include "machine/bios.h"
#include "machine/guest_math.h"
#include "scenes/path_walker.h"
#include "scenes/scene_dispatch.h"
#include "services/keypad.h"
#include "services/random.h"
#include "services/sound_driver.h"

namespace pn {

using namespace routine;

namespace {

constexpr uint32_t kMusicPlayerA = 0x03004E90, kMusicPlayerB = 0x03005120;
constexpr uint32_t kDistancePlayers = 0x020016BC;
// While this flag is set, music_cue starts nothing. Routine 0x806EDE0 sets it and 0x806EE10 clears
// it.
constexpr uint32_t kMusicMuted = 694;

// Ball toss.
constexpr uint32_t kTossHit = 0x020046C4, kTossPoint = 0x020046C5, kTossesDone = 0x020046C6;
// In the visited byte, bit 0 stands for point 1 and bit 1 for point 2; other points leave no mark.
constexpr uint32_t kTossVisited = 0x020046C7, kTossCount = 0x020046C9, kTossSpeedStep = 0x020046CA;
constexpr uint32_t kTossPoints = 0x0867039C;  // {s32 x, s32 y} per point
constexpr uint32_t kCatchScript10 = 0x088B134B, kCatchScript13 = 0x088B82A5;
// Upper limit on redraws, so a generator that keeps giving the current point ends in a failure
// instead of an endless loop.
constexpr uint32_t kDrawAttempts = 4096;

// Sequence memory.
constexpr uint32_t kSequencePosition = 0x020046C3;
// Ten bytes, one symbol number per position 0 to 9; the rows of x positions start right behind
// them.
constexpr uint32_t kSequence = 0x08670410;
constexpr uint32_t kSymbolX = 0x0867041A;
constexpr uint32_t kShownSymbols = 0x0867044C, kEnteredSymbols = 0x08670460, kRevealedSymbols = 0x08670478;
constexpr uint32_t kLanguageIndex = 0x0200460B;

// Pans.
constexpr uint32_t kSavedLayerX = 0x03001144, kSavedLayerY = 0x03001148;
constexpr uint32_t kLayer0 = 0x03002E40, kLayer1 = 0x03002E6C;

constexpr uint32_t kPendingEventByte = 0x030021E0, kPendingEventNumber = 0x03002A80;

int32_t s32(uint32_t v) { return int32_t(v); }
// Negates as unsigned, so the most negative value gives 0x80000000 without signed overflow.
uint32_t magnitude(int32_t v) { return v < 0 ? uint32_t(0) - uint32_t(v) : uint32_t(v); }

// Must agree with the time start_ball_toss computes from the same step: step 0 gives 96 frames,
// step 5 gives 56.
uint32_t flight_time(MachineCore& core) { return uint8_t((12 - core.read8(kTossSpeedStep)) * 8); }

// Sets a song's volume from the actor's distance to a centre along one axis; offset picks the
// axis. The 12 argument bytes hold actor and player slot as bytes, then song, centre, radius,
// volume at the centre and volume at the edge as halfwords.
bool distance_volume(MachineCore& core, uint32_t p, uint32_t offset) {
    const uint32_t a = actor_address(core, arg8(core, p, 0));
    const uint32_t slot = arg8(core, p, 1), song = arg16(core, p, 2);
    const uint32_t centre = arg16(core, p, 4), radius = arg16(core, p, 6);
    const int32_t at_centre = arg16(core, p, 8), at_edge = arg16(core, p, 10);
    const uint32_t d = magnitude(s32(core.read32(a + offset) - ((centre << 16) + 0x8000)));
    const uint32_t reach = (radius << 16) + 0x8000;
    uint32_t volume = 0;
    if (d <= reach) {
        // Falls in a straight line from the centre volume to the edge volume. With radius 10 the
        // reach is 10.5 pixels, so volumes 256 and 0 give 128 at a distance of 5.25. Beyond the
        // reach the volume stays 0. The product is kept to 32 bits: with a difference of 256 it
        // stays positive for distances under 128 pixels.
        const int32_t product = s32(d * uint32_t(at_centre - at_edge));
        volume = uint16_t(gm::sub(at_centre, divide_or_zero(product, s32(reach))));
    }
    if (!play_song(core, song, 1)) return false;
    control_music_tracks(core, core.read32(kDistancePlayers + 4 * slot), 255, volume, 0);
    return !core.bad_access;
}

// Walks the actor back and forth while actor 10 is at least 40 pixels away in x or 24 in y, and
// stops it when actor 10 is nearer than both.
void pace(MachineCore& core, uint32_t a) {
    const uint32_t watcher = actor_address(core, 10);
    const int32_t x = s32(core.read32(a + actor::kX));
    const int32_t y = s32(core.read32(a + actor::kY));
    const bool away = magnitude(gm::sub(s32(core.read32(watcher + actor::kX)), x)) > 0x27FFFF ||
                      magnitude(gm::sub(s32(core.read32(watcher + actor::kY)), y)) > 0x17FFFF;
    if (!away) {
        core.write32(a + actor::kVelocityX, 0);
        return;
    }
    // Left of 88.5 pixels it turns right, past 120.5 it turns left, and between them it keeps its
    // direction at a quarter pixel a step. A standing actor starts to the right; if it stands past
    // the right limit, the second write overrides the first, so the order matters.
    if (core.read32(a + actor::kVelocityX) == 0 || x <= 0x587FFF) core.write32(a + actor::kVelocityX, 0x4000);
    if (x > 0x788000) core.write32(a + actor::kVelocityX, uint32_t(-0x4000));
}

bool music_cue(MachineCore& core, uint32_t song) {
    // A muted cue counts as success, so the calling script goes on without the song.
    if (read_flag(core, kMusicMuted)) return !core.bad_access;
    control_music_tracks(core, kMusicPlayerB, 255, 256, 0);
    return play_song(core, song, 1) && !core.bad_access;
}

}  // namespace

// Yields are gathered in a local and passed on only after success. The default case hands over the
// caller's own yield and byte count, because the path walker sets them itself.
DispatchResult run_scene_8067_actor_routine(MachineCore& core, uint32_t routine, uint32_t a, uint32_t p,
                                            int32_t& argument_bytes, uint32_t& yield) {
    argument_bytes = 0;
    bool ok = true;
    uint32_t yields = 0;
    switch (routine & ~1u) {
        case 0x806A254:
            ok = play_song(core, 44, 1);
            // True from y 128 pixels on; above that the volume is left as it is.
            if (ok && s32(actor_word(core, player(core), actor::kY)) > 0x7FFFFF)
                control_music_tracks(core, kMusicPlayerA, 255, 256, 0);
            yields = 1;
            break;
        case 0x806A29C:
            ok = play_song(core, 44, 1);
            if (ok) control_music_tracks(core, kMusicPlayerA, 255, 128, 0);
            yields = 1;
            break;
        case 0x806BAD4: break;
        case 0x806BAD8: yields = 1; break;
        case 0x806BAE0:
        case 0x806BB60:
            argument_bytes = 12;
            // The two addresses share arguments and code and differ only in the axis measured.
            ok = distance_volume(core, p, (routine & ~1u) == 0x806BAE0 ? actor::kX : actor::kY);
            yields = 1;
            break;
        case 0x806C4F8: pace(core, a); break;
        case 0x806C570: set_actor_word(core, core.read8(kThirdRoleIndex), actor::kVelocityX, 0); break;
        case 0x806C628:
            // True once the third role's y reaches 272 pixels.
            if (s32(actor_word(core, core.read8(kThirdRoleIndex), actor::kY)) > 0x10FFFFF) {
                set_hvar(core, 44, 1);
                ok = override_actor_script(core, 11, 0x088ED9DF);
            }
            break;
        case 0x806C66C:
            argument_bytes = 1;
            // Past x 320 pixels the actor reappears at -128. The one argument byte is stepped over
            // without being read.
            if (s32(core.read32(a + actor::kX)) > 0x1400000) core.write32(a + actor::kX, 0xFF800000);
            break;
        case 0x806EDE0:
            write_flag(core, kMusicMuted, true);
            control_music_tracks(core, kMusicPlayerB, 255, 128, 0);
            ok = play_song(core, 36, 1);
            yields = 1;
            break;
        case 0x806EE10:
            write_flag(core, kMusicMuted, false);
            yields = 1;
            break;
        case 0x806EE2C: ok = music_cue(core, 38); break;
        case 0x806EE58: ok = music_cue(core, 39); break;
        default: return run_path_walker_actor_routine(core, routine, p, argument_bytes, yield);
    }
    if (!ok) return kFailed;
    if (yields) yield = 1;
    return finish(core, true);
}

// --- ball toss

bool start_ball_toss(MachineCore& core) {
    // Throws the ball from the current point c to a new point g and sets the motion of the ball
    // (actor 30) and its shadow (actor 31). When the number of tosses in variable 0 has been done,
    // g stays 0 and the ball goes to point 0. The done and toss counts are only read here.
    const uint32_t c = core.read8(kTossPoint);
    uint32_t g = 0;
    if (var(core, 0) != core.read8(kTossesDone)) {
        uint32_t attempt = 0;
        // Draws again until the target differs from the current point, since a throw to the same
        // point would have no distance. A bad access also ends the loop.
        do {
            if (++attempt > kDrawAttempts) return false;
            g = random_in_range(core, 1, 6);
        } while (g == c && !core.bad_access);
        if (g == 1 || g == 2) core.write8(kTossVisited, uint8_t(core.read8(kTossVisited) | (g == 1 ? 1 : 2)));
        const uint8_t visited = core.read8(kTossVisited);
        // With two tosses or fewer left and point 1 or 2 still unmarked, the unmarked one replaces
        // the draw. With 10 tosses, 8 done and only bit 0 set, g becomes 2 and the mark becomes 3.
        if (int32_t(var(core, 0)) - int32_t(core.read8(kTossesDone)) <= 2 && (visited & 3) != 3) {
            g = (visited & 1) ? 2 : 1;
            core.write8(kTossVisited, uint8_t(visited | (g == 1 ? 1 : 2)));
        }
    }
    const int32_t dx = s32(core.read32(kTossPoints + 8 * g) - core.read32(kTossPoints + 8 * c));
    const int32_t dy = s32(core.read32(kTossPoints + 8 * g + 4) - core.read32(kTossPoints + 8 * c + 4));
    // The ball's path is 28 pixels shorter in y when it leaves point 0 and 24 longer when it goes
    // there. The shadow below uses the plain distance.
    const int32_t ball_dy = c == 0 ? gm::sub(dy, 0x1C0000) : g == 0 ? gm::add(dy, 0x180000) : dy;
    const uint32_t count = core.read8(kTossCount);
    // The flight gets shorter as tosses add up: count 7 gives step 3 and 72 frames. From count 10
    // on the step is 5, so a flight never drops below 56 frames.
    const uint32_t r = (count < 11 ? count : 11) / 2;
    const int32_t t = int32_t((12 - r) * 8);
    const uint32_t ball = actor_address(core, 30), shadow = actor_address(core, 31);
    core.write32(ball + actor::kVelocityX, uint32_t(divide_or_zero(dx, t)));
    core.write32(ball + actor::kVelocityY, uint32_t(divide_or_zero(ball_dy, t)));
    core.write32(ball + actor::kVelocityHeight, uint32_t(-0x50000));
    // The height speed starts at -5 pixels a frame, and this pull is twice that speed divided by
    // t, so the ball is back at its starting height after about t frames. For t = 64 it is 10240.
    // The sum is done in floating point and then truncated.
    core.write32(ball + actor::kAccelerationHeight, uint32_t(int32_t(32.0 / t * 20480.0)));
    core.write32(shadow + actor::kVelocityX, uint32_t(divide_or_zero(dx, t)));
    core.write32(shadow + actor::kVelocityY, uint32_t(divide_or_zero(dy, t)));
    // Stored last because c was needed for the distances. From here on the byte names the point
    // the ball flies to, which check_catch_press uses to choose the catcher.
    core.write8(kTossPoint, uint8_t(g));
    core.write8(kTossSpeedStep, uint8_t(r));
    return !core.bad_access;
}

bool check_catch_press(MachineCore& core, uint32_t& pressed) {
    // The return value reports access or script errors, not the press; a frame without a press is
    // still a success. A press is ignored while either catcher is still in its catch script, so
    // one catch cannot restart or overlap another.
    pressed = 0;
    if (actor_word(core, 10, actor::kScriptBase) == kCatchScript10 ||
        actor_word(core, 13, actor::kScriptBase) == kCatchScript13 || query_keys(core, 1, kKeyNewlyPressed) == 0)
        return !core.bad_access;
    // Set before the script is started, so the caller may rely on it only when the return value is
    // true.
    pressed = 1;
    const uint32_t point = core.read8(kTossPoint);
    // Points 1 and 4 upward belong to actor 10; points 0, 2 and 3 belong to actor 13.
    const bool by_ten = point == 1 || point >= 4;
    return override_actor_script(core, by_ten ? 10 : 13, by_ten ? kCatchScript10 : kCatchScript13);
}

void count_toss_frame(MachineCore& core, uint32_t limit) {
    // The count is a byte, and variable 97 turns 1 only when it exceeds the limit: with limit 96
    // and a start at 0, that is the 97th call.
    const uint8_t count = uint8_t(var(core, 96) + 1);
    set_var(core, 96, count);
    set_var(core, 97, count > uint8_t(limit) ? 1 : 0);
}

namespace {

bool catch_window(MachineCore& core) {
    const uint8_t t = uint8_t(flight_time(core));
    // Once a hit is recorded the keys are no longer read for this toss, but the frames are still
    // counted.
    if (core.read8(kTossHit) == 0) {
        uint32_t pressed = 0;
        if (!check_catch_press(core, pressed)) return false;
        const uint8_t frame = var(core, 96);
        // A press counts in the last 16 frames of the flight: for 72 frames, from 56 through 71.
        // The frame number is read before count_toss_frame raises it below.
        if (pressed && frame >= uint8_t(t - 16) && frame < t) core.write8(kTossHit, 1);
    }
    count_toss_frame(core, t);
    return !core.bad_access;
}

// --- sequence memory

uint32_t sequence_symbol(MachineCore& core, uint32_t i) { return core.read8(kSequence + i); }
uint32_t symbol_x(MachineCore& core, uint32_t i) {
    // Each language has its own row of ten x positions, indexed by place in the sequence and not
    // by symbol.
    return core.read8(kSymbolX + 10 * core.read8(kLanguageIndex) + i);
}

bool show_sequence(MachineCore& core) {
    // The position n is the number of symbols already matched. With n = 3, actors 30 to 32 show
    // the matched symbols, actor 33 shows the symbol just entered in variable 105, lower on the
    // screen, and actors 34 to 39 are switched off.
    const uint32_t n = core.read8(kSequencePosition);
    for (uint32_t i = 0; i < n; ++i) {
        if (!spawn_actor(core, 30 + i, 1, 116, int32_t(symbol_x(core, i)), 0, 176,
                         core.read32(kShownSymbols + 4 * sequence_symbol(core, i))))
            return false;
        set_actor_flags(core, 30 + i, 12, 0);
    }
    if (!spawn_actor(core, 30 + n, 1, 116, int32_t(symbol_x(core, n)), 0, 224,
                     core.read32(kEnteredSymbols + 4 * var(core, 105))))
        return false;
    set_actor_flags(core, 30 + n, 12, 0);
    // Removes symbols left from a longer row. At n = 9 the entered symbol is actor 39 and the loop
    // does nothing.
    for (uint32_t i = 30 + n + 1; i <= 39; ++i) set_actor_byte(core, i, actor::kActive, 0);
    return start_background_script(core, 4, 132, 0x088EC605);
}

// Compares the symbol in variable 105 with the one due at the current position. A match moves the
// position on; a miss reveals the row and starts over from position 0.
bool check_symbol(MachineCore& core) {
    const uint32_t n = core.read8(kSequencePosition);
    const uint32_t s = var(core, 105);
    if (s == sequence_symbol(core, n)) {
        core.write8(kSequencePosition, uint8_t(n + 1));
        // The tenth match completes the sequence: 255 replaces the entered symbol in variable 105,
        // and the position returns to 0 for a new round.
        if (n == 9) {
            set_var(core, 105, 255);
            core.write8(kSequencePosition, 0);
        }
        return !core.bad_access;
    }
    if (!start_screen_effect_with_state(core, 4, 1, 0x088EC709)) return false;
    // Gives new scripts to the actors show_sequence placed, so that routine must have run for the
    // same position. The position is reset only afterwards, because n selects the actors.
    for (uint32_t i = 0; i < n; ++i)
        if (!override_actor_script(core, 30 + i, core.read32(kRevealedSymbols + 4 * sequence_symbol(core, i))))
            return false;
    if (!override_actor_script(core, 30 + n, core.read32(kRevealedSymbols + 4 * s))) return false;
    core.write8(kSequencePosition, 0);
    return !core.bad_access;
}

// --- placements and pans

void random_row(MachineCore& core, uint32_t i) {
    const uint32_t a = actor_address(core, i);
    // A row is 8 pixels high, and the added half pixel puts the actor mid-pixel: a draw of 10
    // gives y 80.5.
    const uint32_t r = random_in_range(core, 7, 20);
    const int32_t row = int32_t(r << 19);
    int32_t y = row + 0x8000;
    const uint32_t pl = actor_address(core, player(core));
    // Only a player left of x 40.5 can be in the way. For row 80, a player at y 90 sends the actor
    // up to 56.5, and one at y 70 sends it down to 104.5. After the first move y is less than p,
    // so the second test cannot move it again.
    if (s32(core.read32(pl + actor::kX)) <= 0x287FFF) {
        const int32_t p = s32(core.read32(pl + actor::kY));
        if (y < p && p < row + 0x188000) y = row - 0x178000;
        if (y >= p && y < gm::add(p, 0x180000)) y = row + 0x188000;
    }
    core.write32(a + actor::kY, uint32_t(y));
}

void random_place(MachineCore& core, uint32_t i) {
    const uint32_t a = actor_address(core, i);
    // The row is drawn before the column because it limits it: up to row number 16 the column
    // bound is 7, below that 17.
    const uint32_t g = random_in_range(core, 7, 20);
    core.write32(a + actor::kY, g << 19 | 0x8000);
    core.write32(a + actor::kX, random_in_range(core, 5, g <= 16 ? 7 : 17) << 19 | 0x8000);
}

// Starts background channel 5 and gives it the step per frame that brings layer 1 from its present
// position to x, y. A move of 32 pixels in 64 frames gives 0x8000, half a pixel a frame.
bool pan_layers(MachineCore& core, uint32_t frames, uint32_t x, uint32_t y) {
    if (!start_background_script(core, 5, 131, 0x088ED453)) return false;
    // The channel records are 80 bytes long. The steps are written after the script has started,
    // so the start cannot overwrite them.
    const uint32_t channel = core.read32(kBackgroundChannels) + 80 * 5;
    const int32_t n = int32_t(frames);
    core.write32(channel + 4, uint32_t(divide_or_zero(s32(y - core.read32(kLayer1 + 4)), n)));
    core.write32(channel + 12, uint32_t(divide_or_zero(s32(x - core.read32(kLayer1)), n)));
    return !core.bad_access;
}

}  // namespace

// Runs one routine for an event script; p points at its argument bytes, and argument_bytes reports
// how many it used. It is 0 unless a case sets it.
DispatchResult run_scene_8067_script_routine(MachineCore& core, uint32_t routine, uint32_t p, int32_t& argument_bytes) {
    argument_bytes = 0;
    bool ok = true;
    uint32_t pressed = 0;
    switch (routine & ~1u) {
        case 0x801F7BC: set_speaker(core, 10, 0x088A5834); break;
        case 0x8068B20: ok = start_ball_toss(core); break;
        case 0x8068CB8:
            ok = check_catch_press(core, pressed);
            // Takes the limit from the current flight time, while the next case reads it from the
            // script.
            if (ok) count_toss_frame(core, flight_time(core));
            break;
        case 0x8068D60:
            argument_bytes = 1;
            ok = check_catch_press(core, pressed);
            if (ok) count_toss_frame(core, core.read8(p));
            break;
        case 0x8068DF8: ok = check_catch_press(core, pressed); break;
        case 0x8068E68: ok = catch_window(core); break;
        case 0x8069E60:
            write_result_word(core, s32(actor_word(core, 16, actor::kY)) < s32(actor_word(core, 10, actor::kY)) ? 1 : 0);
            break;
        case 0x8069FE8:
            // The fill must follow the unpacking, which would otherwise overwrite it. It puts 163
            // into 26 halfwords on each of four rows of 64 bytes, starting at the second row and
            // third column.
            ok = decompress_lz77(core, 0x080EE48C, 0x02004720, 0x40000);
            for (uint32_t j = 0; ok && j < 4; ++j)
                for (uint32_t i = 0; i < 26; ++i) core.write16(0x02004764 + 64 * j + 2 * i, 163);
            break;
        case 0x806A034: ok = show_sequence(core); break;
        case 0x806A140: ok = check_symbol(core); break;
        case 0x806AF68:
            // The value is used before it is raised, so successive calls pass 0, 30, 60 and so on,
            // to the tracks in mask 3 only.
            control_music_tracks(core, kMusicPlayerA, 3, var(core, 96) * 30u, 1);
            ok = play_song(core, 27, 1);
            set_var(core, 96, var(core, 96) + 1);
            break;
        case 0x806AF9C:
            // A fade-out: 256 at count 0, 8 less on each call, and 0 at count 32.
            control_music_tracks(core, kMusicPlayerA, 255, uint32_t(32 - int32_t(var(core, 96))) << 3, 0);
            set_var(core, 96, var(core, 96) + 1);
            break;
        case 0x806BAA0: {
            const uint32_t i = core.read8(p);
            // A conditional skip of the five bytes that follow.
            argument_bytes = s32(actor_word(core, i, actor::kY)) < s32(actor_word(core, core.read8(kThirdRoleIndex), actor::kY))
                                 ? 6
                                 : 1;
            break;
        }
        case 0x806BBE0:
            argument_bytes = 6;
            // Writes a halfword to an address taken from the script: four bytes of address, then
            // two of value.
            core.write16(arg32(core, p, 0), arg16(core, p, 4));
            break;
        case 0x806BC10:
            argument_bytes = 1;
            random_row(core, core.read8(p));
            break;
        case 0x806BC84:
            argument_bytes = 1;
            random_place(core, core.read8(p));
            break;
        case 0x806BCD8: set_actor_word(core, 19, actor::kX, 0x8000); break;
        case 0x806BDE8:
            set_actor_word(core, 10, actor::kVelocityX, 0);
            set_actor_word(core, 10, actor::kVelocityHeight, 0);
            set_actor_word(core, 10, actor::kVelocityY, 0);
            break;
        case 0x806BE00:
            argument_bytes = 5;
            // Remembers where layer 0 stands before the pan begins; 0x806BE94 later pans back to
            // these words, so it has to run after this case.
            core.write32(kSavedLayerX, core.read32(kLayer0));
            core.write32(kSavedLayerY, core.read32(kLayer0 + 4));
            ok = pan_layers(core, arg8(core, p, 0), (uint32_t(arg16(core, p, 1)) << 16) + 0x8000,
                            (uint32_t(arg16(core, p, 3)) << 16) + 0x8000);
            break;
        case 0x806BE94:
            argument_bytes = 1;
            ok = pan_layers(core, arg8(core, p, 0), core.read32(kSavedLayerX), core.read32(kSavedLayerY));
            break;
        case 0x806C484: {
            // Takes the larger of the two distances from y 72.5 and stores it in whole pixels in
            // both halfword variables. With the player at 60.5 and the partner at 92.5, both
            // become 20.
            const uint32_t a = magnitude(gm::sub(0x488000, s32(actor_word(core, player(core), actor::kY))));
            const uint32_t b = magnitude(gm::sub(0x488000, s32(actor_word(core, partner(core), actor::kY))));
            const uint32_t d = (a > b ? a : b) >> 16;
            set_hvar(core, 42, d);
            set_hvar(core, 43, d);
            break;
        }
        case 0x806C590: {
            const uint32_t f = core.read8(kFourthRoleIndex);
            // "Above" reaches 24 pixels below the fourth role's own y. Actor 22 gets the script
            // that goes with the choice, so the two change together.
            const bool above =
                s32(actor_word(core, player(core), actor::kY)) < s32(actor_word(core, f, actor::kY) + 0x180000);
            ok = override_actor_script(core, f, above ? 0x088C6D1B : 0x088C6CEE) &&
                 override_actor_script(core, 22, above ? 0x088C7886 : 0x088C787E);
            break;
        }
        case 0x806C5F8:
            // True from y 288 pixels on.
            if (s32(actor_word(core, 29, actor::kY)) > 0x11FFFFF) ok = override_actor_script(core, 29, 0x088ED80F);
            break;
        default: return run_cue_script_routine_8067(core, routine, p, argument_bytes);
    }
    return finish(core, ok);
}

// The cue routines are asked first. The script routines listed here read nothing through p, so a
// zero address will do; those that take arguments are left out and give kNotMine. Keep it so when
// adding a case.
DispatchResult run_scene_8067_text_routine(MachineCore& core, uint32_t routine) {
    if (const DispatchResult cue = run_cue_routine_8067(core, routine); cue != kNotMine) return cue;
    switch (routine & ~1u) {
        case 0x801F7BC: case 0x8068B20: case 0x8068CB8: case 0x8068DF8: case 0x8068E68: case 0x8069E60:
        case 0x8069FE8: case 0x806A034: case 0x806A140: case 0x806AF68: case 0x806AF9C: case 0x806BCD8:
        case 0x806BDE8: case 0x806C484: case 0x806C590: case 0x806C5F8: {
            int32_t discarded = 0;
            return run_scene_8067_script_routine(core, routine, 0, discarded);
        }
        case 0x806E628: {
            const uint32_t pl = player(core);
            // Picks the script by the player's active byte and uses it for both the actor and the
            // speaker, so the two agree.
            const uint32_t script = core.read32(0x02001528 + 4 * actor_byte(core, pl, actor::kActive));
            set_actor_script(core, pl, script);
            set_speaker(core, pl, script);
            return finish(core, true);
        }
        default: return kNotMine;
    }
}

// Looks at where the actor will be after this step and does not move it. Past x 56.5 the answer is
// 1 while the next y is under 136.5. Past x -40.5 on the left it raises event number 7 and answers
// 0, as it does anywhere in between.
int32_t run_scene_8067_wander_hook(MachineCore& core, uint32_t a) {
    const int32_t nx = s32(core.read32(a + actor::kX) + core.read32(a + actor::kVelocityX));
    const int32_t ny = s32(core.read32(a + actor::kY) + core.read32(a + actor::kVelocityY));
    if (nx > 0x388000) return ny < 0x888000 ? 1 : 0;
    if (nx < -0x288000) {
        core.write8(kPendingEventByte, uint8_t(core.read8(kPendingEventByte) | 4));
        core.write16(kPendingEventNumber, 7);
    }
    return 0;
}

}  // namespace pn
