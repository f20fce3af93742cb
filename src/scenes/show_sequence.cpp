// The show sequence, the wheel, the ride seats, the fades of song 55 and the
// fall of actor 22.
#include "scenes/show_sequence.h"

#include <initializer_list>

#include "engine/actor_helpers.h"
#include "engine/actors.h"
#include "engine/background_scripts.h"
#include "engine/game_variables.h"
#include "engine/routine_support.h"
#include "machine/bios.h"
#include "services/random.h"
#include "services/sound_driver.h"

namespace pn {
namespace {

using namespace routine;

constexpr uint32_t kStage = 96;
constexpr uint32_t kPatterns = 99;  // stages 0-2 at 99, 100, 101
// One non-zero setting buys one stage: advance_show_stage clears it before acting and does nothing
// while it is 0.
constexpr uint32_t kStageReady = 102;
constexpr uint32_t kRideSeatFive = 147;
constexpr uint32_t kRidePaused = 464;
// Holds seat + 1, so that 0 can mean no seat is at the top.
constexpr uint32_t kRideTopSeat = 465;
constexpr uint32_t kFadeLevel = 475;
// The wheel uses this counter itself, while the ride seats use this index plus their seat number,
// so seat 0 and the wheel share one counter.
constexpr uint32_t kWheelCounter = 227;
constexpr uint32_t kFallCountdown = 87;
// Words 0 and 4 of a record are the scripts of actors 15 and 16, words 8, 12 and 16 those of
// background slots 4-6. Six records take 120 bytes and end exactly where kRiderScripts begins.
constexpr uint32_t kPatternRecords = 0x20015C8;  // 20 bytes each
constexpr uint32_t kRiderScripts = 0x2001640;
constexpr uint32_t kShowSongPlayer = 0x3004E90;
constexpr uint32_t kShowSong = 55;
constexpr uint32_t kMaxDraws = 4096;
// Actors 15-34 take part; the scene allocates them.
constexpr uint32_t kShowActors = 35;

// The pattern of a stage by the draw state and a roll of 0-15.
constexpr uint8_t kPatternByRoll[5][16] = {
    {1, 1, 1, 1, 1, 1, 1, 2, 2, 4, 4, 4, 4, 4, 4, 5},
    {1, 1, 2, 2, 2, 0, 1, 1, 1, 1, 1, 2, 2, 2, 0, 0},
    {1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0, 0},
    {4, 4, 5, 5, 5, 3, 4, 4, 4, 4, 4, 5, 5, 5, 3, 3},
    {4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 3, 3},
};

// The table holds signed halfwords, and the int16_t cast keeps negative values negative when
// widened. Callers pass an index of 0-255.
int32_t sine(MachineCore& core, uint32_t s) { return int16_t(core.read16(kSineTable + 2 * s)); }
int32_t cosine(MachineCore& core, uint32_t s) { return int16_t(core.read16(kCosineTable + 2 * s)); }

uint32_t pattern_word(MachineCore& core, uint32_t k, uint32_t offset) {
    return core.read32(kPatternRecords + 20 * k + offset);
}

void add_word(MachineCore& core, uint32_t address, int32_t delta) {
    core.write32(address, core.read32(address) + uint32_t(delta));
}

// g is 1 or -1 and mirrors the row around x 0. With g = -1 the near pieces stand at 0, -450, -900
// and so on, the far ones at -256, -706 and onwards.
bool spawn_scenery(MachineCore& core, int32_t g) {
    constexpr uint32_t kNear[5] = {0x88EA03F, 0x88EA095, 0x88EA06A, 0x88EA095, 0x88EA03F};
    constexpr uint32_t kFar[5] = {0x88EA168, 0x88EA112, 0x88EA13D, 0x88EA168, 0x88EA112};
    for (int32_t j = 0; j < 5; ++j)
        if (!spawn_actor(core, 17 + j, 1, 0x74, g * 450 * j, 100, 0, kNear[j])) return false;
    for (int32_t j = 0; j < 5; ++j)
        if (!spawn_actor(core, 22 + j, 1, 0x74, g * (256 + 450 * j), 72, 0, kFar[j])) return false;
    for (uint32_t i = 17; i <= 26; ++i) set_actor_flags(core, i, 12, 12);
    return true;
}

// The last stage's pattern picks the side: 0-2 enters at x 272, 3-5 at x -32. Actor 17, until now
// a piece of scenery, is reused here. Flag 700 or 406 selects another script and adds actors 27
// and 28, whose mode calls name actor 17.
bool arrive(MachineCore& core) {
    const uint8_t k = var(core, kPatterns + 2);
    const bool variant = read_flag(core, 700) || read_flag(core, 406);
    const bool first_half = k <= 2;
    const uint32_t script = first_half ? (variant ? 0x88EA1AF : 0x88EA193) : (variant ? 0x88EA1E5 : 0x88EA1CA);
    if (!spawn_actor(core, 17, 1, 0x78, first_half ? 272 : -32, 110, 0, script)) return false;
    if (!variant) return true;
    if (!spawn_actor(core, 27, 1, 0xB0, 12, -20, 0, 0x88EA200) || !set_actor_mode(core, 27, 2, 3, 17)) return false;
    return spawn_actor(core, 28, 1, 0xB0, -14, -20, 0, 0x88EA216) && set_actor_mode(core, 28, 2, 3, 17);
}

bool set_show_song_level(MachineCore& core, uint8_t v) {
    control_music_tracks(core, kShowSongPlayer, 255, uint32_t(v) * 4, 0);
    return true;
}

}  // namespace

// Draws the patterns of all three stages up front, then starts the actors, background scripts and
// scenery from them. The actor count is checked first, so a scene that is too small fails before
// any variable is changed.
bool start_show(MachineCore& core) {
    if (!has_actors(core, kShowActors)) return false;
    for (uint32_t n : {99u, 100u, 101u, 102u, 96u}) set_var(core, n, 0);
    // State 0 is the first draw, 1 and 2 alternate after patterns 0-2, 3 and 4 after patterns 3-5.
    // Rolls 9, 5, 0 give pattern 4 and state 3, then pattern 3 and state 4, then pattern 4. Rows
    // 1-2 hold only 0-2 and rows 3-4 only 3-5, so the first draw fixes the half for the whole
    // show.
    uint32_t state = 0;
    for (uint32_t stage = 0; stage < 3; ++stage) {
        // The mask keeps the column within the 16 entries even if the roll were to include its
        // upper bound.
        const uint32_t r = random_in_range(core, 0, 16) & 15;
        const uint8_t pattern = kPatternByRoll[state][r];
        if (pattern <= 2) state = state == 1 ? 2 : 1;
        else state = state == 3 ? 4 : 3;
        set_var(core, kPatterns + stage, pattern);
    }
    const uint8_t k = var(core, kPatterns + 2);
    for (uint32_t i : {15u, 16u}) {
        if (!spawn_actor(core, i, 1, 0x78, 120, 0, 120, pattern_word(core, k, 4 * (i - 15)))) return false;
        set_actor_flags(core, i, 12, 4);
    }
    for (uint32_t j = 0; j < 3; ++j)
        if (!start_background_script(core, 4 + j, uint8_t(1u << j), pattern_word(core, k, 8 + 4 * j))) return false;
    return spawn_scenery(core, var(core, kPatterns) <= 2 ? 1 : -1);
}

// Waiting counts as success: while the ready variable is 0 this returns true and changes nothing.
bool advance_show_stage(MachineCore& core) {
    if (!has_actors(core, kShowActors)) return false;
    if (var(core, kStageReady) == 0) return true;
    set_var(core, kStageReady, 0);
    const uint8_t r = uint8_t(var(core, kStage) + 1);
    set_var(core, kStage, r);
    if (r == 2 && !arrive(core)) return false;
    // Stages beyond 2 keep using the third pattern, which keeps the index inside variables 99-101.
    const uint8_t k = var(core, kPatterns + (r < 2 ? r : 2));
    if (!override_actor_script(core, 15, pattern_word(core, k, 0))) return false;
    if (!override_actor_script(core, 16, pattern_word(core, k, 4))) return false;
    // The shift binds tighter than the OR, so the masks are 0x81, 0x82 and 0x84.
    for (uint32_t j = 0; j < 3; ++j)
        if (!start_background_script(core, 4 + j, uint8_t(0x80 | 1u << j), pattern_word(core, k, 8 + 4 * j)))
            return false;
    return true;
}

bool set_up_wheel(MachineCore& core) {
    if (!has_actors(core, kShowActors)) return false;
    // 255 marks a free car. Rider 4 always sits in car 4, and rider 5 is fixed in car 5 only when
    // variable 147 is 4; everyone else draws a free car.
    uint8_t seats[6] = {255, 255, 255, 255, 4, uint8_t(var(core, kRideSeatFive) == 4 ? 5 : 255)};
    for (uint8_t rider = 0; rider < 6; ++rider) {
        if (seats[rider] == rider) continue;
        uint32_t draws = 0;
        for (;;) {
            // Riders and cars are equal in number, so a free car always remains, but random draws
            // may keep missing it. The cap makes the routine fail after 4096 draws for one rider
            // instead of looping forever.
            if (draws++ == kMaxDraws) return false;
            const uint32_t p = random_in_range(core, 0, 6);
            if (p < 6 && seats[p] == 255) {
                seats[p] = rider;
                break;
            }
        }
    }
    for (uint32_t car = 0; car < 6; ++car) {
        // Riders become actors 17, 20, 23 and so on up to 32, each tied by its mode call to the
        // actor one index below.
        const uint32_t e = 17 + 3 * car;
        const uint32_t script = core.read32(kRiderScripts + 4 * uint32_t(seats[car]));
        if (!spawn_actor(core, e, 1, 0xB0, 0, 0, 0, script)) return false;
        if (!set_actor_mode(core, e, 2, 3, uint8_t(e - 1))) return false;
        set_actor_flags(core, e, 12, 4);
    }
    set_hvar(core, kWheelCounter, 0);
    return true;
}

// Returns true both while waiting and once finished. A single actor of 22-31 whose Y plus height
// is above -0x180000 keeps all ten active; flag 692 is cleared only when none is.
bool test_wheel_clear_away(MachineCore& core) {
    if (!has_actors(core, kShowActors)) return false;
    for (uint32_t i = 22; i <= 31; ++i) {
        const int32_t top = int32_t(actor_word(core, i, actor::kY) + actor_word(core, i, actor::kHeight));
        if (top > -0x180000) return true;
    }
    write_flag(core, 692, false);
    for (uint32_t i = 22; i <= 31; ++i) set_actor_byte(core, i, actor::kActive, 0);
    return true;
}

// The song starts only from level 0, and the first call then sets level 6, sent to the player as
// 24. fade_out_show_song ends on exactly 0, so both must use the same step, or the byte would pass
// 0 and wrap.
bool fade_in_show_song(MachineCore& core) {
    if (read_flag(core, 718)) return play_song(core, kShowSong, 3);
    uint8_t v = var(core, kFadeLevel);
    if (v == 0 && !play_song(core, kShowSong, 0)) return false;
    v = uint8_t(v + 6);
    set_var(core, kFadeLevel, v);
    return set_show_song_level(core, v);
}

bool fade_out_show_song(MachineCore& core) {
    if (read_flag(core, 718)) return play_song(core, kShowSong, 3);
    const uint8_t v = uint8_t(var(core, kFadeLevel) - 6);
    set_var(core, kFadeLevel, v);
    if (v == 0) return play_song(core, kShowSong, 3);
    return set_show_song_level(core, v);
}

bool step_ride_counter(MachineCore& core, uint8_t seat) {
    if (var(core, kRidePaused) != 0) return true;
    uint16_t count = uint16_t(hvar(core, kWheelCounter + seat) + 1);
    // Skips two of every eight counts: 12 becomes 13 and is stored as 15, and the next call gives
    // 16. A seat therefore moves on every sixth call.
    if ((count & 7) == 5) count |= 7;
    set_hvar(core, kWheelCounter + seat, count);
    return true;
}

// Moves the seat only on counts divisible by 8, with the count over 8 as the angle. It does not
// advance the count itself, so step_ride_counter must run between two calls or the same move is
// added twice.
bool step_ride(MachineCore& core, uint32_t a, uint8_t seat) {
    const uint16_t count = hvar(core, kWheelCounter + seat);
    if (var(core, kRidePaused) != 0 || (count & 7) != 0) return true;
    const uint8_t s = uint8_t(count >> 3);
    add_word(core, a + actor::kX, cosine(core, s) * 1024);
    add_word(core, a + actor::kHeight, sine(core, s) * 1024);
    if (s > 174) {
        // 648 is 81 times 8, so the seat resumes at angle 81. The fixed position replaces the sums
        // just added, so no error builds up from lap to lap.
        set_hvar(core, kWheelCounter + seat, 648);
        core.write32(a + actor::kX, 0x13A8000);
        core.write32(a + actor::kHeight, 0x8000);
        core.write32(a + actor::kY, 0x98000);
    } else if (s == 128) {
        set_var(core, kRideTopSeat, seat + 1u);
        return start_background_script(core, 8, 0x81, 0x88EA7BB);
    } else if (s == 129) {
        set_var(core, kRideTopSeat, 0);
    }
    return true;
}

// All six cars read this one count, so it must advance once per round of step_wheel calls, not
// once per car.
bool step_wheel_counter(MachineCore& core) {
    set_hvar(core, kWheelCounter, hvar(core, kWheelCounter) + 1u);
    return true;
}

bool step_wheel(MachineCore& core, uint32_t a, uint8_t car) {
    const uint16_t count = hvar(core, kWheelCounter);
    if ((count & 7) != 0) return true;
    // Cars sit 42 of 256 angle steps apart: at count 16 car 3 is at 2 + 126 = 128. The halfword
    // counter wraps after 8192 steps, exactly 32 turns, so no car jumps.
    const uint8_t s = uint8_t((count >> 3) + 42u * car);
    add_word(core, a + actor::kX, cosine(core, s) * 256);
    add_word(core, a + actor::kHeight, sine(core, s) * 256);
    if (s == 0) return start_background_script(core, 8, 0x81, 0x88EAB9E);
    return true;
}

// Takes X and Y of actor 22 from the countdown alone, X shrinking by 20000 a call. The call that
// reads 0 still places the actor, then switches its script and deactivates the actor at address a.
bool step_fall(MachineCore& core, uint32_t a) {
    if (!has_actors(core, 23)) return false;
    const uint16_t f = hvar(core, kFallCountdown);
    set_hvar(core, kFallCountdown, uint16_t(f - 1));
    set_actor_word(core, 22, actor::kX, uint32_t(f) * 20000 + 0xA38000);
    const int32_t y = sine(core, (2u * f) & 255) * 1024 + 0x8B8000 + int32_t(integer_sqrt(f));
    set_actor_word(core, 22, actor::kY, uint32_t(y));
    if (f != 0) return true;
    if (!override_actor_script(core, 22, 0x88E5291)) return false;
    core.write8(a + actor::kActive, 0);
    return true;
}

}  // namespace pn
