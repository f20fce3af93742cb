/*
 * Shows the worn parts of two figures as actors and runs the steps that change, commit and restore
 * them. A part and variant pair comes from a list, the worn record or a saved look; its placement
 * positions an actor, and show_and_colour loads tiles, script and palette for slot 3 * figure +
 * category. Actors 9 to 14 stand for these six slots while parts are browsed. place_actor takes
 * 16.16 coordinates, but spawn_actor takes whole pixels. The lists and positions are shared with
 * the list-building code, so the lists must be built before a pair is read through a position.
 */
#include "screens/dress_up_figures.h"

#include "engine/actors.h"
#include "engine/game_variables.h"
#include "engine/scene_loading.h"
#include "engine/screen_effects.h"
#include "machine/bios.h"
#include "machine/guest_math.h"
#include "machine/machine_core.h"
#include "screens/dress_up.h"
#include "services/display_shadows.h"
#include "services/dma_queue.h"
#include "services/heap.h"

namespace pn {

namespace {

constexpr uint32_t kWalkLimit = 4096;
constexpr int32_t kOne = 0x10000;  // 1.0 in 16.16
constexpr int32_t kHalf = 0x8000;
constexpr uint32_t kTabVariable = 112;
constexpr uint32_t kFigureVariable = 114;
constexpr uint32_t kRowVariable = 113;
constexpr uint32_t kLookCursorVariable = 385;
// When set, browsing goes from the last entry straight to the first and rests on the end pair only
// if the list is empty. When clear, the end pair is a stop of its own that shows nothing, and
// step_part_change keeps the figures off the same entry.
constexpr uint32_t kBrowseWrapsFlag = 247;
constexpr uint32_t kLanguageByte = 0x200460B;
constexpr uint32_t kNoTextRef = 0x858C6B0;
constexpr uint32_t kLz77Limit = 0x40000;

// Per slot 3 f + k.
constexpr uint32_t kTileStaging = 0x2002230;
constexpr uint32_t kTileDestinations = 0x86E9074;
constexpr uint32_t kSlotScripts = 0x2002248;
constexpr uint32_t kTileShapes = 0x86E908C;  // tiles per block, blocks; per category
constexpr uint32_t kPartTiles = 0x2002260;
constexpr uint32_t kVariantPalettes = 0x2002418;
// Object palettes start at 0x5000200 with 32 bytes each, so this is palette 4 and the six slots
// take palettes 4 to 9.
constexpr uint32_t kObjPalettes = 0x5000280;
constexpr uint32_t kSlotFlags = 0x86E911A;  // u16 flag numbers

constexpr uint32_t kBasePlacements = 0x86E912A;
constexpr uint32_t kFlatPlacements = 0x86E91DE;
constexpr uint32_t kChangeVelocities = 0x86E9126;
constexpr uint32_t kRowMarkerX = 0x86E9110;
constexpr uint32_t kTabLabelX = 0x86E910E;
constexpr uint32_t kTabLabelHeight = 0x86E9106;
constexpr uint32_t kTabLabelScripts = 0x2002758;
constexpr uint32_t kChangeOutEffect = 0x88FAD2B;
constexpr uint32_t kChangeInEffect = 0x88FADF5;

constexpr uint32_t kPortraitOffsets = 0x86E9396;
constexpr uint32_t kPortraitMaps = 0x600F000;
constexpr uint32_t kPortraitFrames = 0x600F800;
constexpr uint32_t kPortraitMapWords = 0x2002784;  // two per character c, at + 8 c
constexpr uint32_t kPortraitPalettes = 0x20027C8;
constexpr uint32_t kPortraitScripts = 0x20027E8;
// Six rows of nine halfword map entries.
constexpr uint32_t kPortraitMapBytes = 108;
constexpr uint16_t kEmptyPortraitEntry = 0xF3A2;
constexpr uint32_t kPortraitMarkScript = 0x88FB2DA;

constexpr uint32_t kPartNames = 0x2002808;
constexpr uint32_t kColourNames = 0x20029C4;
constexpr uint32_t kColourNameOfVariant = 0x86E93F1;  // + flat index + (variant + 1)
constexpr uint32_t kMadeNameBuffer = 0x3003B20;
constexpr uint32_t kMadeNameCodes = 32;
constexpr uint32_t kMadeNameRef = 0x2002A2C;

constexpr uint8_t kPriorityMask = 12;

struct Pair {
    uint8_t part = kNoPart, variant = 0;
};

Pair list_pair(MachineCore& core, uint32_t k, uint32_t index) {
    const uint32_t a = part_list_address(k) + 2 * index;
    return {core.read8(a), core.read8(a + 1)};
}
Pair slot_pair(MachineCore& core, uint32_t slot) {
    return list_pair(core, slot % 3, core.read8(kListPositions + slot));
}
uint32_t slot_of(uint32_t part, uint32_t figure) { return 3 * figure + part_category(part); }
int32_t whole(int32_t v) { return v >> 16; }
uint32_t actor_field(MachineCore& core, uint32_t actor, uint32_t field) {
    return actor_address(core, actor) + field;
}
void set_velocities(MachineCore& core, uint32_t actor, int32_t vx) {
    core.write32(actor_field(core, actor, actor::kVelocityX), uint32_t(vx));
    core.write32(actor_field(core, actor, actor::kVelocityHeight), 0);
    core.write32(actor_field(core, actor, actor::kVelocityY), 0);
}
bool is_lifted_part(uint32_t part) { return part == 12 || part == 18 || part == 21 || part == 27; }

bool show_and_colour(MachineCore& core, uint32_t actor, Pair pair, uint32_t figure) {
    return show_part_on_actor(core, actor, pair.part, figure) &&
           load_part_palette(core, pair.part, pair.variant, figure);
}

void place_at_part(MachineCore& core, uint32_t actor, uint32_t part, uint32_t style, int32_t dx = 0) {
    const PartPlacement at = part_placement(core, part, style);
    place_actor(core, actor, at.x + dx, at.height + at.extra_height, at.y);
}

// Spawned carried by another actor, at a part's placement in whole pixels.
bool spawn_carried(MachineCore& core, uint32_t actor, int32_t x, int32_t height, int32_t y, uint8_t carrier) {
    if (!spawn_actor(core, actor, 1, 0xB0, x, height, y, kNoPartScript)) return false;
    set_actor_flags(core, actor, kPriorityMask, 4);
    core.write8(actor_field(core, actor, actor::kParent), carrier);
    return !core.bad_access;
}

// Spawns six actors from number variable 97 on. The first three are carried by the actor in
// variable 98, the other three by the one after it. The pairs come from the saved look in variable
// 96 or from the current list positions.
bool show_look(MachineCore& core, bool saved) {
    const uint8_t first = read_byte_variable(core, 97);
    const uint8_t carrier = read_byte_variable(core, 98);
    const uint32_t look = kSavedLooks + kSavedLookSize * read_byte_variable(core, 96);
    int32_t last_y = 0;
    for (uint32_t i = 0; i < 6; ++i) {
        const Pair pair = saved ? Pair{core.read8(look + 1 + 2 * i), core.read8(look + 2 + 2 * i)}
                                : slot_pair(core, i);
        int32_t x = 0, height = 0;
        if (pair.part != kNoPart) {
            const PartPlacement at = part_placement(core, pair.part, 0);
            x = whole(at.x);
            height = whole(at.height + at.extra_height);
            // An empty slot leaves this unchanged and so takes the y of the last worn slot before
            // it, where place_figure_actors uses 0.
            last_y = whole(at.y);
        }
        const uint8_t parent = uint8_t(i < 3 ? carrier : carrier + 1);
        if (!spawn_carried(core, first + i, x, height, last_y, parent)) return false;
        if (!show_and_colour(core, first + i, pair, i / 3)) return false;
    }
    return true;
}

bool tab_list(MachineCore& core, uint32_t& k) {
    k = uint32_t(read_byte_variable(core, kTabVariable)) - 1;
    return k < 3;
}

}  // namespace

// --- inner routines

PartPlacement part_placement(MachineCore& core, uint32_t part, uint32_t style) {
    PartPlacement at;
    if (style == 1) {
        // The halfword's top bit becomes the sign after the shift: 0xFFFE turns into 0xFFFE0000,
        // which is -2.0.
        at.x = int32_t(core.read16(kFlatPlacements + 4 * part)) << 16;
        at.height = int32_t(core.read16(kFlatPlacements + 4 * part + 2)) << 16;
        if (is_lifted_part(part)) {
            // Raw units: y and height change by 1/65536 of a pixel here, while commit_worn_parts
            // moves the same parts by a whole pixel.
            at.y = -1;
            at.height += 1;
        }
        return at;
    }
    if (part < kBasePartCount) {
        at.x = int32_t(core.read16(kBasePlacements + 6 * part)) << 16;
        at.height = int32_t(core.read16(kBasePlacements + 6 * part + 2)) << 16;
        at.y = int32_t(core.read16(kBasePlacements + 6 * part + 4)) << 16;
        return at;
    }
    // Made parts take their position from the id range, and the switch then lowers some of them.
    // Part 57 ends at 25 - 8 = 17, but only once the caller adds extra_height.
    if (part <= 50) {
        // A raw -1, next to nothing as a 16.16 position, yet a full -1 after whole(), whose shift
        // rounds down.
        at.x = -1;
        at.height = 9 * kOne;
    } else if (part <= 67) {
        at.x = -kOne;
        at.height = 25 * kOne;
    } else {
        at.x = -9 * kOne;
        at.height = 41 * kOne;
    }
    switch (part) {
        case 57: case 60: case 61: case 67: at.extra_height = -8 * kOne; break;
        case 55: case 56: case 58: case 62: case 63: case 65: at.extra_height = -7 * kOne; break;
        default: break;
    }
    return at;
}

void place_actor(MachineCore& core, uint32_t actor, int32_t x, int32_t height, int32_t y) {
    core.write32(actor_field(core, actor, actor::kX), uint32_t(x));
    core.write32(actor_field(core, actor, actor::kHeight), uint32_t(height));
    core.write32(actor_field(core, actor, actor::kY), uint32_t(y));
}

bool load_part_tiles(MachineCore& core, uint32_t part, uint32_t figure) {
    // Having no part to draw is a normal state and not a failure.
    if (part >= kPartCount) return true;
    const uint32_t k = part_category(part);
    const uint32_t slot = 3 * figure + k;
    // Staging buffer and destination are chosen by slot, so a new part replaces the tiles of the
    // part shown there before. The transfer is queued, so the staging data must stay as it is
    // until the queue has run.
    const uint32_t staging = core.read32(kTileStaging + 4 * slot);
    if (!decompress_lz77(core, core.read32(kPartTiles + 4 * part), staging, kLz77Limit)) return false;
    queue_tile_blocks(core, staging, core.read32(kTileDestinations + 4 * slot), core.read8(kTileShapes + 2 * k),
                      core.read8(kTileShapes + 2 * k + 1));
    return !core.bad_access;
}

bool load_part_palette(MachineCore& core, uint32_t part, uint32_t variant, uint32_t figure) {
    // Palettes are stored per variant of every part in one row, hence the flat index. The
    // destination depends on the slot alone.
    const uint32_t flat = flat_variant_index(core, part, variant);
    queue_dma(core, core.read32(kVariantPalettes + 4 * flat), kObjPalettes + 32 * slot_of(part, figure), 32);
    return !core.bad_access;
}

bool show_part_on_actor(MachineCore& core, uint32_t actor, uint32_t part, uint32_t figure) {
    if (part >= kPartCount) return set_actor_script(core, actor, kNoPartScript) && !core.bad_access;
    if (!load_part_tiles(core, part, figure)) return false;
    // The script belongs to the slot, not to the part: parts in one slot share it and differ in
    // the tiles and colours loaded under it.
    set_actor_script(core, actor, core.read32(kSlotScripts + 4 * slot_of(part, figure)));
    return !core.bad_access;
}

// Takes two actors, tens first and units eight pixels to the right. 47 shows 4 and 7, while 5
// leaves the tens actor blank. The value must stay below 100, because value / 10 picks one digit
// script.
bool show_two_digit_number(MachineCore& core, uint32_t actor, uint32_t value, int32_t x, int32_t height) {
    if (!spawn_actor(core, actor, 1, 0x74, x, height, 0, kNoPartScript)) return false;
    if (value / 10 != 0) set_actor_script(core, actor, core.read32(kDigitScriptsA + 4 * (value / 10)));
    if (!spawn_actor(core, actor + 1, 1, 0x74, x + 8, height, 0, core.read32(kDigitScriptsA + 4 * (value % 10))))
        return false;
    set_actor_flags(core, actor, kPriorityMask, 4);
    set_actor_flags(core, actor + 1, kPriorityMask, 4);
    return !core.bad_access;
}

// Resets actors 15 to 20 to the plain look at heights 22, 46 and 70 without spawning them. It
// undoes an earlier highlight, so highlight_tab_count has to come after it.
bool show_list_counts(MachineCore& core) {
    for (uint32_t actor = 15; actor <= 20; ++actor) {
        // Each count's tens digit (the odd actor) stands left of its units.
        place_actor(core, actor, (actor % 2 == 1 ? 136 : 144) * kOne, (22 + 24 * ((actor - 15) / 2)) * kOne, 0);
        set_actor_flags(core, actor, kPriorityMask, 4);
    }
    for (uint32_t k = 0; k < 3; ++k) {
        const uint8_t length = core.read8(kPartListLengths + k);
        set_actor_script(core, 15 + 2 * k,
                         length > 9 ? core.read32(kDigitScriptsA + 4 * (length / 10)) : kNoPartScript);
        set_actor_script(core, 16 + 2 * k, core.read32(kDigitScriptsA + 4 * (length % 10)));
    }
    return !core.bad_access;
}

bool highlight_tab_count(MachineCore& core) {
    uint32_t k = 0;
    if (!tab_list(core, k)) return false;
    const uint32_t t = k + 1;
    const uint8_t length = core.read8(kPartListLengths + k);
    // Tab 1 has actors 15 and 16, tab 2 has 17 and 18, tab 3 has 19 and 20. The highlighted pair
    // stands at height 24 * t, two pixels off the plain one, and uses the other digit scripts.
    const uint32_t tens = 2 * t + 13, units = 2 * t + 14;
    set_actor_script(core, tens, length > 9 ? core.read32(kDigitScripts + 4 * (length / 10)) : kNoPartScript);
    set_actor_script(core, units, core.read32(kDigitScripts + 4 * (length % 10)));
    place_actor(core, tens, 136 * kOne, int32_t(24 * t) * kOne, 0);
    place_actor(core, units, 144 * kOne, int32_t(24 * t) * kOne, 0);
    set_actor_flags(core, tens, kPriorityMask, 0);
    set_actor_flags(core, units, kPriorityMask, 0);
    return !core.bad_access;
}

void copy_portrait_map(MachineCore& core, uint32_t destination, uint32_t source, uint16_t palette_bits) {
    // The source is packed at 18 bytes a row, while a screen map row is 32 entries or 64 bytes.
    // The mask 0xFFF keeps the tile number and flip bits and drops the stored palette number in
    // favour of palette_bits.
    for (uint32_t row = 0; row < 6; ++row)
        for (uint32_t c = 0; c < 9; ++c)
            core.write16(destination + 64 * row + 2 * c,
                         uint16_t(palette_bits | (core.read16(source + 18 * row + 2 * c) & 0xFFF)));
}

// --- routines

bool show_number_from_parameters(MachineCore& core, uint32_t parameters) {
    return show_two_digit_number(core, core.read8(parameters), read_byte_variable(core, 96), core.read8(parameters + 1),
                                 core.read8(parameters + 2));
}

// Keeps one flag per slot telling whether a made part is worn there. show_tab_label reads these
// flags, so they must be refreshed whenever positions change.
bool set_worn_made_part_flags(MachineCore& core, uint32_t) {
    for (uint32_t i = 0; i < 6; ++i) {
        const uint8_t part = slot_pair(core, i).part;
        write_flag(core, core.read16(kSlotFlags + 2 * i), part >= kBasePartCount && part != kNoPart);
    }
    return !core.bad_access;
}

bool commit_worn_parts(MachineCore& core, uint32_t) {
    const uint32_t figure = read_byte_variable(core, kFigureVariable);
    const uint32_t first = figure == 0 ? 9 : 12;
    for (uint32_t k = 0; k < 3; ++k) {
        // The current figure is drawn with entry 0 of each list, not with the entry at its
        // position.
        const Pair pair = list_pair(core, k, 0);
        int32_t x = int32_t(core.read16(kFlatPlacements + 4 * pair.part)) << 16;
        int32_t height = int32_t(core.read16(kFlatPlacements + 4 * pair.part + 2)) << 16;
        int32_t y = 0;
        if (is_lifted_part(pair.part)) {
            height = gm::add(height, kOne);
            y = -kOne;
        }
        place_actor(core, first + k, x, height, y);
        if (!show_and_colour(core, first + k, pair, figure == 0 ? 0 : 1)) return false;
    }
    // The pair must be read before its position is cleared, or entry 0 would be recorded as worn.
    // The flags set afterwards therefore describe entry 0 of each list and not the recorded pairs.
    for (uint32_t i = 0; i < 6; ++i) {
        const Pair pair = slot_pair(core, i);
        core.write8(kWornParts + 2 * i, pair.part);
        core.write8(kWornParts + 2 * i + 1, pair.variant);
        core.write8(kListPositions + i, 0);
    }
    return set_worn_made_part_flags(core, 0);
}

// Looks the worn pairs up again, since their indexes may have moved after a rebuild. A pair that
// is gone falls to the end pair and its actor goes blank.
bool restore_worn_parts(MachineCore& core, uint32_t) {
    for (uint32_t i = 0; i < 6; ++i) {
        uint32_t index = 0;
        if (!find_list_pair(core, i % 3, core.read8(kWornParts + 2 * i), core.read8(kWornParts + 2 * i + 1), index))
            return false;
        core.write8(kListPositions + i, uint8_t(index));
        const Pair pair = list_pair(core, i % 3, index);
        place_at_part(core, 9 + i, pair.part, 0);
        if (!show_and_colour(core, 9 + i, pair, i / 3)) return false;
    }
    return set_worn_made_part_flags(core, 0);
}

bool show_saved_look_figures(MachineCore& core, uint32_t) { return show_look(core, true); }
bool show_current_look_figures(MachineCore& core, uint32_t) { return show_look(core, false); }

// Spawns the three actors of one figure with a blank script; loading the graphics is left to the
// caller. Variable 97 gives the first actor, 98 the carrier, and 99 picks the figure, with any
// nonzero value meaning the second.
bool place_figure_actors(MachineCore& core, uint32_t) {
    const uint8_t first = read_byte_variable(core, 97);
    const uint8_t carrier = read_byte_variable(core, 98);
    const uint32_t slots = read_byte_variable(core, 99) == 0 ? 0 : 3;
    for (uint32_t k = 0; k < 3; ++k) {
        const Pair pair = slot_pair(core, slots + k);
        int32_t x = 0, height = 0, y = 0;
        if (pair.part != kNoPart) {
            const PartPlacement at = part_placement(core, pair.part, 0);
            x = whole(at.x);
            height = whole(at.height + at.extra_height);
            y = whole(at.y);
        }
        if (!spawn_carried(core, first + k, x, height, y, carrier)) return false;
    }
    return true;
}

bool show_both_figures(MachineCore& core, uint32_t) {
    // Kept aside because variable 97 is moved on by 3 for the second figure. Variables 97, 98 and
    // 99 are left changed, so a caller that needs the old values must set them again.
    const uint8_t first = read_byte_variable(core, 97);
    write_byte_variable(core, 99, 0);
    if (!place_figure_actors(core, 0)) return false;
    write_byte_variable(core, 97, uint8_t(first + 3));
    write_byte_variable(core, 98, uint8_t(read_byte_variable(core, 98) + 1));
    write_byte_variable(core, 99, 1);
    if (!place_figure_actors(core, 0)) return false;
    for (uint32_t i = 0; i < 6; ++i)
        if (!show_and_colour(core, first + i, slot_pair(core, i), i / 3)) return false;
    return true;
}

// Makes one step of a part change per call, with the state in variable 96 and the countdown in 98.
// State 0 starts the slide out, 1 ends it and picks the next entry, 2 waits and starts the slide
// in, 3 stops the actor, and 4 means finished. To begin, a script sets variable 96 to 0 and keeps
// the direction in 97, zero for forward.
bool step_part_change(MachineCore& core, uint32_t) {
    uint32_t k = 0;
    if (!tab_list(core, k)) return false;
    const uint32_t figure = read_byte_variable(core, kFigureVariable);
    if (figure > 1) return false;
    const uint32_t slot = k + 3 * figure;
    const uint32_t actor = 9 + slot;
    const bool back = read_byte_variable(core, 97) != 0;
    const bool wraps = read_flag(core, kBrowseWrapsFlag);
    // The table holds signed 8.8 values, scaled here to 16.16: 0xFC00 becomes -4.0.
    const int32_t velocity = int32_t(int16_t(core.read16(kChangeVelocities + 2 * read_byte_variable(core, 97)))) << 8;
    uint8_t state = read_byte_variable(core, 96);
    uint8_t countdown = read_byte_variable(core, 98);
    uint32_t p = core.read8(kListPositions + slot);

    switch (state) {
        case 0:
            set_velocities(core, actor, velocity);
            set_actor_flags(core, actor, 3, 1);
            if (!start_screen_effect(core, 4, kChangeOutEffect)) return false;
            // With nothing on show there is no slide to wait for, so the next call already picks
            // the entry.
            countdown = list_pair(core, k, p).part == kNoPart ? 1 : 8;
            state = 1;
            break;
        case 1: {
            if (--countdown != 0) break;
            set_velocities(core, actor, 0);
            core.write8(actor_field(core, actor, actor::kActive), 0);
            // With three entries and the wrap flag set, forward goes from 2 to 0 and back goes
            // from 0 to 2. With it clear, both ways pass through position 3, the end pair.
            if (!back) {
                if (list_pair(core, k, p).part == kNoPart) {
                    p = 0;
                } else {
                    ++p;
                    if (wraps && list_pair(core, k, p).part == kNoPart) p = 0;
                }
            } else if (p > 0) {
                --p;
            } else {
                uint32_t end = 0;
                while (end <= kWalkLimit && list_pair(core, k, end).part != kNoPart) ++end;
                if (end > kWalkLimit) return false;
                p = wraps && end > 0 ? end - 1 : end;
            }
            core.write8(kListPositions + slot, uint8_t(p));
            const Pair entry = list_pair(core, k, uint8_t(p));
            const uint32_t other = k + 3 * (1 - figure);
            // The state stays 1 with a countdown of 1, so the next call steps once more in the
            // same direction from the position just stored. The end pair is exempt: both figures
            // may wear nothing.
            if (!wraps && uint8_t(p) == core.read8(kListPositions + other) && entry.part != kNoPart) {
                countdown = 1;  // both figures never show the same entry
            } else {
                countdown = entry.part != kNoPart ? 16 : 1;
                state = 2;
            }
            break;
        }
        case 2: {
            if (--countdown != 0) break;
            core.write8(actor_field(core, actor, actor::kActive), 1);
            set_velocities(core, actor, velocity);
            const Pair entry = list_pair(core, k, p);
            // The new part starts 32 pixels to the right when going forward and to the left when
            // going back. A list browsed with wrapping uses the flat placement table.
            place_at_part(core, actor, entry.part, wraps ? 1 : 0, back ? -32 * kOne : 32 * kOne);
            if (entry.part != kNoPart) {
                if (!show_and_colour(core, actor, entry, figure)) return false;
                countdown = 8;
            } else {
                set_actor_script(core, actor, kNoPartScript);
                countdown = 1;
            }
            if (!start_screen_effect(core, 4, kChangeInEffect)) return false;
            write_byte_variable(core, 99, entry.part);
            state = 3;
            break;
        }
        case 3:
            if (--countdown != 0) break;
            set_velocities(core, actor, 0);
            set_actor_flags(core, actor, 3, 0);
            state = 4;
            break;
        default:
            break;
    }
    // Reached by every path except the failing ones, which leave state and countdown as they were.
    write_byte_variable(core, 98, countdown);
    write_byte_variable(core, 96, state);
    return !core.bad_access;
}

bool show_counts_at_tabs(MachineCore& core, uint32_t) {
    for (uint32_t k = 0; k < 3; ++k)
        if (!show_two_digit_number(core, 15 + 2 * k, core.read8(kPartListLengths + k), 136, int32_t(22 + 24 * k)))
            return false;
    // Must follow the loop, which spawns the digit actors that the highlight then changes.
    return highlight_tab_count(core);
}

bool show_counts_and_highlight(MachineCore& core, uint32_t) {
    return show_list_counts(core) && highlight_tab_count(core);
}

bool place_row_marker(MachineCore& core, uint32_t) {
    const uint16_t x = core.read16(kRowMarkerX + 2 * read_byte_variable(core, kRowVariable));
    core.write32(actor_field(core, 26, actor::kX), whole_position(x));
    return !core.bad_access;
}

bool show_tab_label(MachineCore& core, uint32_t) {
    const uint32_t figure = read_byte_variable(core, kFigureVariable);
    const uint8_t t = read_byte_variable(core, kTabVariable);
    if (figure > 1) return false;
    place_actor(core, 23, int32_t(core.read16(kTabLabelX + 2 * figure)) << 16,
                int32_t(core.read16(kTabLabelHeight + 2 * uint8_t(t - 1))) << 16, kOne);
    // Each figure has five label scripts, 20 bytes in all. Entries 0 to 3 follow the tab, and
    // entry 4 replaces the first three when the slot's flag says a made part is worn there.
    uint32_t e = uint8_t(t - 1);
    if (e <= 2 && read_flag(core, core.read16(kSlotFlags + 2 * (e + 3 * figure)))) e = 4;
    set_actor_script(core, 23, core.read32(kTabLabelScripts + 20 * figure + 4 * e));
    return !core.bad_access;
}

// Draws the saved looks three to a row. One heap block takes both unpacked maps of a look, and
// failures inside the loop break out instead of returning, so the block is freed on every path.
bool draw_look_portraits(MachineCore& core, uint32_t) {
    const uint32_t block = heap_alloc(core, 2 * kPortraitMapBytes, false);
    if (block == 0) return false;
    bool ok = true;
    for (uint32_t i = 0; i < kSavedLookCount && ok; ++i) {
        const uint32_t offset = core.read16(kPortraitOffsets + 2 * i);
        const uint32_t map = kPortraitMaps + offset;
        const uint8_t c = core.read8(kSavedLooks + kSavedLookSize * i);
        // Character 0 marks an unused look: its portrait area is blanked, and no palette or actors
        // are set up for it.
        if (c == 0) {
            for (uint32_t row = 0; row < 6; ++row)
                for (uint32_t col = 0; col < 9; ++col) core.write16(map + 64 * row + 2 * col, kEmptyPortraitEntry);
            continue;
        }
        // Each map keeps to its half of the block, however long its stream.
        ok = decompress_lz77_within(core, core.read32(kPortraitMapWords + 8 * c), block, kPortraitMapBytes,
                                    kLz77Limit) &&
             decompress_lz77_within(core, core.read32(kPortraitMapWords + 8 * c + 4), block + kPortraitMapBytes,
                                    kPortraitMapBytes, kLz77Limit);
        if (!ok) break;
        // Look i owns background palettes 2 * i for the frame and 2 * i + 1 for the portrait,
        // which is why 64 bytes of colours are copied below. Look 4 uses palettes 8 and 9 and
        // stands at x 84, height 88.
        copy_portrait_map(core, map, block, uint16_t((2 * i + 1) << 12));
        copy_portrait_map(core, kPortraitFrames + offset, block + kPortraitMapBytes, uint16_t((2 * i) << 12));
        ok = core.copy_guest_bytes(0x5000000 + 64 * i, core.read32(kPortraitPalettes + 4 * c), 64);
        const int32_t x = int32_t(4 + 80 * (i % 3)), height = i < 3 ? 32 : 88;
        ok = ok && spawn_actor(core, 25 + i, 1, 0x74, x, height, 0, core.read32(kPortraitScripts + 4 * c)) &&
             spawn_actor(core, 19 + i, 1, 0x74, x + 32, height + 25, 1, kPortraitMarkScript);
    }
    heap_free(core, block);
    return ok && !core.bad_access;
}

bool place_look_cursor(MachineCore& core, uint32_t) {
    const uint32_t n = read_byte_variable(core, kLookCursorVariable);
    // Look 4 puts the cursor at x 2.5 + 80 = 82.5 and height 85.5, just off the corner of its
    // portrait.
    const int32_t x = 2 * kOne + kHalf + int32_t(80 * (n % 3)) * kOne;
    place_actor(core, 18, x, n < 3 ? 29 * kOne + kHalf : 85 * kOne + kHalf, kHalf);
    return !core.bad_access;
}

bool clear_blend_mode(MachineCore& core, uint32_t) {
    set_blend_mode(core, 0);
    return !core.bad_access;
}

bool reset_transforms_from_parameters(MachineCore& core, uint32_t parameters) {
    reset_layer_transforms(core, core.read8(parameters));
    return !core.bad_access;
}

// Expects part + 1 in variable 96 and variant + 1 in 97, as entry_information leaves them. Pointer
// register 0 receives the part name and register 1 the colour name.
bool set_part_text_pointers(MachineCore& core, uint32_t) {
    const uint8_t a = read_byte_variable(core, 96);
    const uint32_t flat = flat_variant_index(core, uint8_t(a - 1), 0);
    if (a <= kBasePartCount) {
        write_pointer_register(core, 0, core.read32(kPartNames + 4 * a));
    } else {
        const uint8_t language = core.read8(kLanguageByte);
        const uint32_t ref = core.read32(kPartNames + 4 * a);
        // A normal reference leads to a table with one text pointer per language; kNoTextRef is
        // itself the text and must not be followed.
        const uint32_t text = ref == kNoTextRef ? ref : core.read32(ref + 4 * language);
        bool in_word = false;
        uint32_t n = 0;
        // Copies at most 31 codes, which leaves room for the closing 0 in the 32-byte buffer.
        for (; n + 1 < kMadeNameCodes; ++n) {
            uint8_t code = core.read8(text + n);
            if (code == 0) break;
            // The first letter of a word moves from codes 97-145 down to 12-60, and code 1 ends a
            // word. So 97, 98, 1, 99 becomes 12, 98, 1, 14. In language 3 a word end is ignored,
            // and the last code stays 99.
            if (code == 1) {
                if (language != 3) in_word = false;
            } else if (code >= 97 && code <= 145 && !in_word) {
                code = uint8_t(code - 85);
                in_word = true;
            } else if (code >= 12 && code <= 60) {
                in_word = true;
            }
            core.write8(kMadeNameBuffer + n, code);
        }
        core.write8(kMadeNameBuffer + n, 0);
        core.write8(kMadeNameBuffer + kMadeNameCodes - 1, 0);
        write_pointer_register(core, 0, kMadeNameRef);
    }
    // flat was taken for variant 0, so adding variable 97 selects the variant, counted from 1.
    const uint8_t colour = core.read8(kColourNameOfVariant + flat + read_byte_variable(core, 97));
    write_pointer_register(core, 1, core.read32(kColourNames + 4 * colour));
    return !core.bad_access;
}

}  // namespace pn
