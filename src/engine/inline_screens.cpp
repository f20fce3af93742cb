// The script head's routines of the title and option screens, the area map
// and the actors' line-up.
#include "engine/actor_helpers.h"
#include "engine/actors.h"
#include "engine/background_scripts.h"
#include "engine/inline_routines.h"
#include "engine/routine_support.h"
#include "engine/scene_loading.h"
#include "services/keypad.h"
#include "services/random.h"
#include "services/save_data.h"
#include "services/sound_driver.h"

namespace pn {

using namespace routine;

namespace {

constexpr uint32_t kLanguageIndex = 0x0200460B;
constexpr uint32_t kOptionByte = 0x0200460C;
constexpr uint32_t kSavedLanguage = 0x03001160;  // and the option byte after it
constexpr uint32_t kPreviousLocation = 0x03001164;
constexpr uint32_t kMapRedrawPending = 0x03001165;
constexpr uint32_t kMusicStatusWord = 0x03004ED4;
constexpr uint32_t kSavedLooks = 0x03003730;  // six 16-byte records, character at +0
constexpr uint32_t kSavedLookCount = 6;
constexpr uint32_t kLookDrawLimit = 4096;

constexpr uint32_t kTitleHighlight = 0x086E6718;  // + 6 set + row
constexpr uint32_t kTitleScriptLists = 0x086E664C;  // + 16 language + 4 set
constexpr uint32_t kTitleCursorScripts = 0x086E669C;
constexpr uint32_t kTitlePictures = 0x086E66B4;  // + 4 picture + 20 language
constexpr uint32_t kOptionRowScripts = 0x086E6730;
constexpr uint32_t kOptionValueScripts = 0x086E676C;
constexpr uint32_t kOptionChoiceScripts = 0x086E6780;
constexpr uint32_t kOptionPictures = 0x086E6758;
constexpr uint32_t kOptionCursorScript = 0x088F58FE;

constexpr uint32_t kMapPositions = 0x086E7098;  // + 4 location: u16 x, u16 height
constexpr uint32_t kMapKindMasks = 0x086E7197;
constexpr uint32_t kNeighboursByKnown = 0x02001928;
constexpr uint32_t kNeighboursByKind = 0x02001944;
constexpr uint32_t kLocationPictures = 0x0200194C;  // + 32 language + 4 location

// A row is 23 bytes, a count and 22 entries, so four rows give 92 bytes per language. The x
// offsets and the hop tables use the same row offset r.
constexpr uint32_t kLineUpCounts = 0x086E6B32;  // + r
constexpr uint32_t kLineUpEntries = 0x086E6B33;  // + r + i
constexpr uint32_t kLineUpXOffsets = 0x086E6CFF;
constexpr uint32_t kLineUpScriptIndices = 0x086E6878;  // + 88 language + 22 row + i
constexpr uint32_t kLineUpScripts = 0x086E67A8;
constexpr uint32_t kHopCounts = 0x086E6ECA;
constexpr uint32_t kHopActors = 0x086E6ECB;
constexpr uint32_t kLineUpCountdowns = 422;  // byte variables, one per actor
// The script table ends where kLineUpScriptIndices begins: 0x086E67A8 + 4 * 52 is 0x086E6878, so
// 51 is its last index.
constexpr uint32_t kMaxLineUpScript = 51;

constexpr uint8_t kKeepLayerMask = 0x80;
constexpr uint32_t kSongCursor = 302;

// The flags a map location needs for the game to count it complete.
constexpr uint8_t kLocationFlags[7][22] = {
    {106, 155, 145, 154, 153},
    {75, 139, 116, 138, 130, 84, 137, 115, 76, 132, 82, 117, 147, 143, 129, 126, 135, 131, 136, 118, 127},
    {85, 107, 97, 98, 96, 89, 81, 93, 88, 95, 90, 105, 94, 124},
    {152, 142, 120, 114, 149, 151, 150, 146, 148, 119, 87, 91, 92, 144},
    {86, 122, 101, 123, 100, 125, 104, 103, 141, 102},
    {140, 113, 112, 99, 121, 111, 128, 108, 110, 109},
    {156, 134},
};

uint8_t language(MachineCore& core) { return core.read8(kLanguageIndex); }

bool start_channel(MachineCore& core, uint32_t channel, uint32_t layer_bits, uint32_t script) {
    return start_background_script_checked(core, channel, uint8_t(kKeepLayerMask | layer_bits), script);
}

// ---------------------------------------------------------------- title

uint32_t title_row_kind(MachineCore& core) {
    // Variable 27 is a bit set of the menu entries shown, and its value is mapped to the kind that
    // indexes the tables. Values without a case, among them the 15 of the full menu, count as kind
    // 0.
    switch (var(core, 27)) {
        case 3: return 1;
        case 5: return 2;
        case 1: return 3;
        default: return 0;
    }
}

bool draw_title_rows(MachineCore& core, uint32_t row) {
    const uint32_t lang = language(core);
    if (row > 5 || lang > 4) return false;
    const uint32_t kind = title_row_kind(core);
    const uint32_t list = core.read32(kTitleScriptLists + 16 * lang + 4 * kind);
    const uint8_t set = var(core, 27);
    // A cursor row is a place on the screen, not an entry number; the table translates it for each
    // kind. With set 3 the entries 1, 2 and 5 are reached from rows 3 to 5.
    const uint8_t highlighted = core.read8(kTitleHighlight + 6 * kind + row);
    for (uint32_t i = 1; i <= 5; ++i) {
        if (!(set >> (i - 1) & 1) && i != 5) continue;
        // Words 1 to 5 of the list are the plain scripts and 6 to 10 the highlighted ones: entry 2
        // sits at +8 or, highlighted, at +28. Entry 5 is drawn for every set.
        const uint32_t script = core.read32(list + 4 * i + (i == highlighted ? 20 : 0));
        if (!start_channel(core, i - 1, 2, script)) return false;
    }
    // Row 0 draws the entries without a cursor. Other rows place actor 27 in steps of 16, so row 3
    // puts it at 104.
    if (row != 0 && !spawn_actor_checked(core, 27, 1, 112, 56, int32_t(16 * row + 56), 0,
                                         core.read32(kTitleCursorScripts + 4 * row)))
        return false;
    return true;
}

bool title_set_up(MachineCore& core) {
    uint32_t set = 1, row = 3;
    if (read_flag(core, 71)) {
        if (read_flag(core, 267)) {
            set = 15;
            row = 2;
        } else {
            set = 3;
            row = 4;
        }
    } else {
        for (uint32_t f = 320; f <= 329; ++f)
            if (read_flag(core, f)) set = 5;
    }
    // The set has to be stored before drawing, which reads it back. A row already in variable 25
    // is kept, so the cursor survives a second set-up.
    set_var(core, 27, set);
    if (var(core, 25) == 0) set_var(core, 25, row);
    return draw_title_rows(core, 0);
}

bool move_title_row(MachineCore& core) {
    const uint16_t keys = query_keys(core, 0xC0, kKeyNewlyPressed);
    const bool up = keys & 0x40, down = keys & 0x80;
    const uint32_t kind = title_row_kind(core);
    const uint32_t row = var(core, 25);
    uint32_t next = row;
    if (kind == 3) {
        // Kind 3 shows just two entries, on rows 3 and 5, so the cursor jumps over 4.
        if (up && row == 5) next = 3;
        else if (!up && down && row == 3) next = 5;
    } else {
        // Five entries start at row 1, three at row 3. Up wins when both keys are pressed, and the
        // cursor stops at the ends.
        const uint32_t lowest = kind == 0 ? 1 : 3;
        if (up) {
            if (row > lowest) next = row - 1;
        } else if (down && row < 5) {
            next = row + 1;
        }
    }
    if (next == row) return true;
    // Tested before variable 25 changes, so a failure here leaves the stored row and the screen in
    // step.
    if (!is_sound_driver_ready(core)) return false;
    set_var(core, 25, next);
    return play_song(core, kSongCursor, 0) && draw_title_rows(core, next);
}

bool start_title_cursor_script(MachineCore& core) {
    const uint32_t row = var(core, 25), lang = language(core);
    if (row > 5 || lang > 4) return false;
    const uint32_t kind = title_row_kind(core);
    const uint32_t list = core.read32(kTitleScriptLists + 16 * lang + 4 * kind);
    const uint32_t entry = core.read8(kTitleHighlight + 6 * kind + row);
    // The cursor scripts follow the ten entry scripts in the same list: entry 1 is word 11, at
    // +44.
    return start_channel(core, 0, 2, core.read32(list + 40 + 4 * entry));
}

bool pick_saved_look(MachineCore& core) {
    bool any = false;
    for (uint32_t i = 0; i < kSavedLookCount; ++i)
        if (core.read8(kSavedLooks + 16 * i) != 0) any = true;
    // With no filled record the draw below could not succeed, so character 0 is stored as a valid
    // answer and variable 103 is left alone.
    if (!any) {
        set_var(core, 96, 0);
        return true;
    }
    for (uint32_t tries = 0; tries < kLookDrawLimit; ++tries) {
        const uint32_t i = random_in_range(core, 0, kSavedLookCount);
        const uint8_t character = core.read8(kSavedLooks + 16 * i);
        if (character == 0) continue;
        set_var(core, 103, i);
        set_var(core, 96, character);
        return true;
    }
    return false;
}

bool start_title_picture(MachineCore& core) {
    const uint32_t picture = var(core, 29);
    if (picture > 4) return false;
    if (picture == 0) return true;
    uint32_t lang = language(core);
    // Here an unknown language falls back to 0, while the menu drawing fails on one. Picture 2 in
    // language 3 is read at +68.
    if (lang > 4) lang = 0;
    return start_channel(core, 8, 1, core.read32(kTitlePictures + 4 * picture + 20 * lang));
}

// ---------------------------------------------------------------- options

bool draw_option_rows(MachineCore& core) {
    const uint32_t row = var(core, 30);
    if (row > 4 || core.read8(kBackgroundChannelCount) < 7) return false;
    for (uint32_t i = 0; i < 5; ++i)
        if (!start_channel(core, i, 2, core.read32(kOptionRowScripts + 4 * i + (i == row ? 20 : 0)))) return false;
    if (!start_channel(core, 5, 2, core.read32(kOptionValueScripts + 4 * row))) return false;
    // An option byte of 0 selects the second group of five scripts: row 2 then reads at +28.
    const uint32_t choice = kOptionChoiceScripts + 4 * row + (core.read8(kOptionByte) == 0 ? 20 : 0);
    if (!start_channel(core, 6, 2, core.read32(choice))) return false;
    return spawn_actor_checked(core, 27, 1, 112, 88, int32_t(16 * row + 56), 0, kOptionCursorScript) &&
           set_actor_flags(core, 27, 0x0C, 0);
}

bool move_option_row(MachineCore& core) {
    const uint16_t keys = query_keys(core, 0xC0, kKeyNewlyPressed);
    const uint32_t row = var(core, 30);
    uint32_t next = row;
    if (keys & 0x40) {
        // The rows 0 to 4 do not wrap, so a key at either end plays no sound and redraws nothing.
        if (row != 0) next = row - 1;
    } else if (keys & 0x80) {
        if (row <= 3) next = row + 1;
    }
    if (next == row) return true;
    if (!is_sound_driver_ready(core)) return false;
    set_var(core, 30, next);
    return play_song(core, kSongCursor, 0) && draw_option_rows(core);
}

// A three-way cursor: 1 moved, 2-4 chosen (A), 5 backed out (B).
void three_way_cursor(MachineCore& core) {
    write_result_word(core, 0);
    const uint16_t pressed = publish_keys(core, kKeyNewlyPressed);
    const uint8_t at = var(core, 417);
    if (pressed & 0x1) {
        write_result_word(core, uint16_t(at + 2));
        return;
    }
    if (pressed & 0x2) {
        // B parks the cursor at 3, outside the three choices. A later Left or Up then goes to 2,
        // and Right or Down to 0.
        set_var(core, 417, 3);
        write_result_word(core, 5);
        return;
    }
    const uint16_t repeat = publish_keys(core, kKeyRepeated);
    if (repeat & 0x60) {  // Left or Up
        // Variable 96 keeps the place just left, beside the new one in 417. The cursor wraps: 0
        // goes back to 2, and 2 forward to 0.
        set_var(core, 96, at);
        set_var(core, 417, at == 0 ? 2 : at - 1);
        write_result_word(core, 1);
    } else if (repeat & 0x90) {  // Right or Down
        set_var(core, 96, at);
        set_var(core, 417, at > 1 ? 0 : at + 1);
        write_result_word(core, 1);
    }
}

// ---------------------------------------------------------------- area map

void map_position(MachineCore& core, uint32_t location, int32_t& x, int32_t& height) {
    x = core.read16(kMapPositions + 4 * location);
    height = core.read16(kMapPositions + 4 * location + 2);
}

bool map_icon(MachineCore& core, uint32_t location, uint32_t kind) {
    if (kind > 5) return true;
    // Kinds 1 and 2 share actor 15 and kind 5 has actor 26, so such an icon exists once and moves
    // between locations. The other kinds use one actor per location, 18 to 24 for locations 1 to
    // 7.
    const uint32_t actor = kind == 1 || kind == 2 ? 15 : kind == 5 ? 26 : 17 + location;
    if (kind == 0) return set_actor_active_checked(core, actor, 0);
    static constexpr uint32_t kScripts[6] = {0, 0x088F6FAC, 0x088F6FB4, 0x088F6FD6, 0x088F6FBC, 0x088F6FE8};
    int32_t x = 0, height = 0;
    map_position(core, location, x, height);
    if (!spawn_actor_checked(core, actor, 1, 116, x, height, 0, kScripts[kind])) return false;
    if (kind == 1 || kind == 2 || kind == 5) return set_actor_flags(core, actor, 0x0C, 0x04);
    return true;
}

bool location_complete(MachineCore& core, uint32_t location) {
    if (location < 1 || location > 7) return false;
    for (uint8_t flag : kLocationFlags[location - 1]) {
        // Shorter lists are filled up with zeros, so 0 ends a row and flag 0 cannot be listed.
        // Location 7 needs just flags 156 and 134.
        if (flag == 0) break;
        if (!read_flag(core, flag)) return false;
    }
    return true;
}

bool map_location(MachineCore& core, uint32_t location) {
    if (!read_flag(core, 63 + location)) return true;
    const uint8_t map_kind = var(core, 22);
    if (map_kind != 0) {
        // A map kind other than 0 limits the map to the locations in its mask, where bit 0 is
        // location 1.
        const uint8_t mask = core.read8(kMapKindMasks + map_kind);
        if (location < 1 || location > 8 || !(mask >> (location - 1) & 1)) return true;
    }
    if (location == var(core, 108)) {
        const uint32_t picture = core.read32(kLocationPictures + 32 * language(core) + 4 * location);
        if (!start_channel(core, 4, 1, picture)) return false;
        if (!map_icon(core, location, var(core, 19) != 0 ? 2 : 1)) return false;
    }
    if (!map_icon(core, location, location_complete(core, location) ? 3 : 4)) return false;
    if (location == var(core, 229) && !map_icon(core, location, 5)) return false;
    return true;
}

bool move_map_cursor(MachineCore& core) {
    const uint16_t keys = query_keys(core, 0xF0, kKeyNewlyPressed);
    uint32_t direction;
    // The numbers are the columns of a 4-byte neighbour row: right, left, up, down. With several
    // keys the first test wins.
    if (keys & 0x10) direction = 0;
    else if (keys & 0x20) direction = 1;
    else if (keys & 0x40) direction = 2;
    else if (keys & 0x80) direction = 3;
    else return true;
    const uint8_t map_kind = var(core, 22);
    uint32_t table;
    if (map_kind != 0) {
        table = core.read32(kNeighboursByKind + 4 * map_kind);
    } else {
        uint32_t known = 0;
        for (uint32_t f = 64; f <= 70; ++f) known += read_flag(core, f);
        // The neighbour table depends on how many locations are known. Seven reads the word at
        // 0x02001944, slot 0 of kNeighboursByKind, which that table does not use itself because
        // kind 0 comes here.
        table = core.read32(kNeighboursByKnown + 4 * known);
    }
    const uint8_t location = var(core, 108);
    const uint8_t next = core.read8(table + 4 * location + direction);
    if (next == 0 || !read_flag(core, 63 + next)) return true;
    // Notes both ends of the move for redraw_map, which redraws these two locations instead of the
    // whole map.
    core.write8(kPreviousLocation, location);
    set_var(core, 108, next);
    core.write8(kMapRedrawPending, 1);
    return play_song(core, kSongCursor, 0);
}

bool draw_whole_map(MachineCore& core) {
    for (uint32_t i = 1; i <= 7; ++i)
        if (!map_location(core, i)) return false;
    core.write8(kPreviousLocation, var(core, 108));
    core.write8(kMapRedrawPending, 0);
    return true;
}

bool redraw_map(MachineCore& core) {
    if (core.read8(kMapRedrawPending) == 0) return true;
    if (!map_location(core, var(core, 108)) || !map_location(core, core.read8(kPreviousLocation))) return false;
    core.write8(kMapRedrawPending, 0);
    return true;
}

bool reveal_new_location(MachineCore& core) {
    for (uint32_t i = 0; i < 8; ++i) {
        // Handles one location per call, the lowest request flag first. Moving the mark from flag
        // 384 + i to 64 + i makes the location known to the other map routines.
        if (!read_flag(core, 384 + i)) continue;
        int32_t x = 0, height = 0;
        map_position(core, i, x, height);
        if (!spawn_actor_checked(core, 18 + i, 1, 116, x, height, 0, 0x088F6FC4)) return false;
        write_flag(core, 384 + i, false);
        write_flag(core, 64 + i, true);
        return true;
    }
    return true;
}

bool mark_location(MachineCore& core) {
    const uint8_t location = var(core, 230);
    set_var(core, 229, location);
    int32_t x = 0, height = 0;
    map_position(core, location, x, height);
    return spawn_actor_checked(core, 26, 1, 116, x, height, 0, 0x088F6FF0) && set_actor_flags(core, 26, 0x0C, 0x04);
}

// ---------------------------------------------------------------- line-up

bool line_up(MachineCore& core, uint32_t routine, uint32_t row) {
    const uint32_t lang = language(core);
    if (row >= 4 || lang > 4) return false;
    // The four routines share the same rows and actors 0 to n - 1, and the key chooses the step.
    // Language 2 and row 1 give r 207.
    const uint32_t r = 92 * lang + 23 * row;
    const int32_t signed_count = int8_t(core.read8(kLineUpCounts + r));
    const uint32_t n = signed_count < 1 ? 0 : uint32_t(signed_count);
    if (actor_count(core) < n) return false;
    bool running = false;
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t e = int8_t(core.read8(kLineUpEntries + r + i));
        const uint32_t m = uint32_t(e < 0 ? -e : e);
        const uint32_t countdown = kLineUpCountdowns + i;
        switch (routine) {
            case 0x80C0E3C: {
                const uint8_t index = core.read8(kLineUpScriptIndices + 88 * lang + 22 * row + i);
                if (index > kMaxLineUpScript) return false;
                // The actor starts 8 * e away from its place and moves 8 per step toward it, so m
                // steps bring it there. Entry -5 starts 40 to the left and moves right with
                // countdown 5.
                const int32_t x = 8 * e + core.read8(kLineUpXOffsets + r + i);
                if (!spawn_actor_checked(core, i, 1, 124, x, 0, 4, core.read32(kLineUpScripts + 4 * index)))
                    return false;
                set_actor_word(core, i, actor::kVelocityX, e <= 0 ? 0x80000u : uint32_t(-0x80000));
                set_var(core, countdown, m);
                break;
            }
            case 0x80C0FD0:
                // Delays an actor by how much shorter its way is than the first entry's: with 10
                // first and 4 here the countdown is 6.
                set_var(core, countdown, uint32_t(int8_t(core.read8(kLineUpEntries + r))) - m);
                break;
            default: {
                const uint8_t left = var(core, countdown);
                if (left != 0) {
                    set_var(core, countdown, left - 1);
                    running = true;
                    break;
                }
                if (routine == 0x80C10B0) {
                    set_actor_word(core, i, actor::kVelocityX, 0);
                    set_actor_word(core, i, actor::kVelocityHeight, 0);
                    set_actor_word(core, i, actor::kVelocityY, 0);
                    break;
                }
                // A velocity of 0 shows that the actor still stands, so it is sent back the way it
                // came, with the sign opposite to its arrival. When the countdown next reaches 0
                // the actor is moving, and it goes on to be removed below.
                if (actor_word(core, i, actor::kVelocityX) == 0) {
                    set_actor_word(core, i, actor::kVelocityX, e <= 0 ? uint32_t(-0x80000) : 0x80000u);
                    if (core.read8(kLineUpEntries + 23 * row + i) != 0) {
                        // With m 5 the countdown is 4: four calls lower it and the fifth removes
                        // the actor.
                        set_var(core, countdown, m - 1);
                        break;
                    }
                }
                set_var(core, countdown, 0);
                if (i == partner(core)) core.write8(kPartnerFollowFlag, 0);
                set_actor_byte(core, i, actor::kActive, 0);
                if (!set_actor_script(core, i, 0)) return false;
                break;
            }
        }
    }
    // A pass that found no countdown running stores 255 in variable 422 as a signal. That is also
    // actor 0's countdown, so another call of these two routines would count it down from 255.
    if ((routine == 0x80C10B0 || routine == 0x80C1150) && !running) set_var(core, kLineUpCountdowns, 255);
    return true;
}

}  // namespace

bool hop_line_up(MachineCore& core) {
    const uint32_t row = var(core, 441), lang = language(core);
    if (row >= 4 || lang > 4) return false;
    const uint32_t r = 92 * lang + 23 * row;
    const int32_t signed_count = int8_t(core.read8(kLineUpCounts + r));
    const uint32_t n = signed_count < 0 ? 0 : uint32_t(signed_count);
    if (actor_count(core) < n) return false;
    // Variable 439 counts the calls to the next hop, so 1 makes the next call start one, while 0
    // wraps to 255 and waits on.
    const uint8_t wait = uint8_t(var(core, 439) - 1);
    set_var(core, 439, wait);
    if (wait == 0) {
        set_var(core, 439, 4);
        const uint8_t position = var(core, 440);
        const uint8_t hopper = core.read8(kHopActors + r + position);
        if (!is_actor_index_valid(core, hopper)) return false;
        // In 16.16 fixed point the hop starts at 4 with speed -0.5 and gains 1/16 per step, so it
        // turns after 8 steps and comes back down.
        set_actor_word(core, hopper, actor::kY, 0x40000);
        set_actor_word(core, hopper, actor::kVelocityX, 0);
        set_actor_word(core, hopper, actor::kVelocityHeight, 0);
        set_actor_word(core, hopper, actor::kVelocityY, uint32_t(-0x8000));
        set_actor_word(core, hopper, actor::kAccelerationX, 0);
        set_actor_word(core, hopper, actor::kAccelerationHeight, 0);
        set_actor_word(core, hopper, actor::kAccelerationY, 4096);
        const uint8_t next = uint8_t(position + 1);
        set_var(core, 440, next);
        // After the last hop of the row the order starts again, but with a wait of 127 calls
        // instead of 4.
        if (next == core.read8(kHopCounts + r)) {
            set_var(core, 440, 0);
            set_var(core, 439, 127);
        }
    }
    for (uint32_t i = 0; i < n; ++i) {
        // An actor at 4.5 or beyond has landed and is pinned there. A new hop starts at 4, below
        // the limit, so this pass does not stop it.
        if (int32_t(actor_word(core, i, actor::kY)) <= 0x47FFF) continue;
        set_actor_word(core, i, actor::kY, 0x48000);
        // Relies on the velocity and acceleration fields being consecutive words.
        for (uint32_t offset = actor::kVelocityX; offset <= actor::kAccelerationY; offset += 4)
            set_actor_word(core, i, offset, 0);
    }
    return !core.bad_access;
}

DispatchResult run_inline_screen_routine(MachineCore& core, uint32_t key, uint32_t arguments, int32_t& count) {
    bool ok = true;
    switch (key) {
        case 0x80BFD34: ok = move_title_row(core); break;
        case 0x80BFE10: ok = title_set_up(core); break;
        case 0x80BFF00: ok = draw_title_rows(core, var(core, 25)); break;
        case 0x80C000C: ok = start_title_cursor_script(core); break;
        case 0x80C005C: ok = pick_saved_look(core); break;
        case 0x80C00CC:
            if (var(core, 31) != 255 && (core.read32(kMusicStatusWord) >> 31)) set_var(core, 31, 1);
            break;
        case 0x80C00F0: ok = start_title_picture(core); break;
        case 0x80C0128:
            set_var(core, 8, core.read8(kSaveStatusBytes + arg8(core, arguments, 0)));
            count = 1;
            break;
        case 0x80C0168: {
            const uint32_t row = var(core, 25);
            ok = row <= 5;
            // Answers the entry number under the cursor rather than its row, so the script need
            // not know the menu kind.
            if (ok) write_result_word(core, core.read8(kTitleHighlight + 6 * title_row_kind(core) + row));
            break;
        }
        case 0x80C019C: ok = draw_option_rows(core); break;
        case 0x80C0260: ok = move_option_row(core); break;
        case 0x80C02BC: {
            const uint32_t row = var(core, 30);
            ok = row <= 4 && start_channel(core, 0, 2, core.read32(kOptionPictures + 4 * row));
            break;
        }
        case 0x80C02E4:
            // Together with 0x80C0304 this lets a screen change the language and option byte and
            // then put both back.
            core.write8(kSavedLanguage, core.read8(kLanguageIndex));
            core.write8(kSavedLanguage + 1, core.read8(kOptionByte));
            break;
        case 0x80C0304:
            core.write8(kLanguageIndex, core.read8(kSavedLanguage));
            core.write8(kOptionByte, core.read8(kSavedLanguage + 1));
            break;
        case 0x80C0324: set_key_repeat(core, 16, 8); break;
        case 0x80C0334: three_way_cursor(core); break;
        case 0x80C0E3C: case 0x80C0FD0: case 0x80C10B0: case 0x80C1150:
            // line_up picks its step by the key; a key added here without its own case there would
            // run the leaving step of 0x80C1150.
            ok = line_up(core, key, arg8(core, arguments, 0));
            count = 1;
            break;
        case 0x80C1458: ok = draw_whole_map(core); break;
        case 0x80C1490: ok = redraw_map(core); break;
        case 0x80C19FC: ok = move_map_cursor(core); break;
        case 0x80C1AC4: ok = reveal_new_location(core); break;
        case 0x80C1B34: ok = mark_location(core); break;
        default: return kNotMine;
    }
    return finish(core, ok);
}

}  // namespace pn
