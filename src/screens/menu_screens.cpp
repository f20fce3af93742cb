/*
 * Serves menu routines in two forms, a script form that may read one inline byte and a text form
 * without arguments. The script form tries its own switch, then the album, then the item list; the
 * text form tries a table of actor animations and passes the rest on to the script form. Texts are
 * looked up by language, copied with capitals into one shared buffer, kComposedText, and printed
 * in windows whose handles live in numbered slots. Other routines place actors and cursors, load
 * pictures, fill the stock and run a window wipe that is started once and then stepped until the
 * menu result variable becomes 1.
 */
#include "screens/menu_screens.h"

#include "engine/actor_helpers.h"
#include "engine/actors.h"
#include "engine/dispatch.h"
#include "engine/game_variables.h"
#include "engine/routine_support.h"
#include "engine/scene_loading.h"
#include "machine/bios.h"
#include "machine/machine_core.h"
#include "screens/album.h"
#include "screens/counter.h"
#include "screens/item_list.h"
#include "screens/screen_dispatch.h"
#include "services/display_shadows.h"
#include "services/dma_queue.h"
#include "services/keypad.h"
#include "services/message_windows.h"
#include "services/text_printer.h"

namespace pn {

namespace {

using routine::finish;

constexpr uint32_t kLz77Limit = 0x40000;
// Bounds the search for an end code, so a text without one makes compose_text fail and not run on.
constexpr uint32_t kTextCopyLimit = 0x10000;
constexpr uint32_t kComposedTextBytes = 256;

constexpr uint8_t kCodeEnd = 0;
constexpr uint8_t kCodeBlank = 1;
constexpr uint8_t kCodeDigitZero = 2;
// Subtracting the offset maps 97 to 146 onto the capitals 12 to 61.
constexpr uint8_t kFirstLower = 97, kLastLower = 146, kCapitalOffset = 85;
constexpr uint8_t kNoCapitalsLanguage = 3;  // words after the first keep their case

constexpr uint32_t kRecipeNames = 0x2000FC0;  // u32 TextRef per recipe id
// Indexed by the kind byte of compose_name_text; kind 2 is the same table as kRecipeNames.
constexpr uint32_t kNameTables[] = {0x2001248, 0x2001104, 0x2000FC0};
constexpr uint32_t kCapitalisedNames = 0x85CBFC8;  // 15 bytes of kind-1 names
constexpr uint32_t kComposedTextPointer = 0x2000AF4;
constexpr uint32_t kNameIndexVariable = 9;
constexpr uint32_t kCapitalisedVariable = 105;

constexpr uint32_t kWipeEdge = 0x3002C70;  // u16 copied into WIN0H at every V-blank
constexpr uint16_t kWipeStart = 0x50E0;
constexpr uint16_t kWipeStep = 0x400;

constexpr uint32_t kPlacementVariable = 229;
constexpr uint32_t kPlacements = 0x86E7098;  // s16 x, s16 height per value

constexpr uint16_t kKeyUp = 1u << 6, kKeyDown = 1u << 7, kKeyR = 1u << 8, kKeyL = 1u << 9;


uint8_t language(MachineCore& core) { return core.read8(kLanguageByte); }
bool is_lower(uint8_t code) { return code >= kFirstLower && code <= kLastLower; }

// Copies a text into composed_text up to its end code; `raise` decides, for
// each lower-case code, whether it becomes a capital.
template <typename Raise>
bool compose_text(MachineCore& core, uint32_t text, Raise raise) {
    uint8_t previous = kCodeEnd;
    for (uint32_t i = 0; i < kTextCopyLimit; ++i) {
        const uint8_t code = core.read8(text + i);
        if (core.bad_access) return false;
        if (code == kCodeEnd) {
            // The index wraps at 256, so a longer text overwrites the start of the buffer and
            // never writes past it.
            core.write8(kComposedText + i % kComposedTextBytes, kCodeEnd);
            return !core.bad_access;
        }
        const bool capital = is_lower(code) && raise(i, previous);
        core.write8(kComposedText + i % kComposedTextBytes, capital ? uint8_t(code - kCapitalOffset) : code);
        previous = code;
    }
    return false;
}

// Raises the first letter, and the first letter of later words except in language 3.
bool compose_recipe_name(MachineCore& core, uint32_t recipe) {
    const uint32_t text = resolve_text_ref(core, core.read32(kRecipeNames + 4 * recipe));
    const bool later_words = language(core) != kNoCapitalsLanguage;
    return compose_text(core, text, [&](uint32_t i, uint8_t previous) {
        return i == 0 || (previous == kCodeBlank && later_words);
    });
}

bool place_actor_26(MachineCore& core) {
    const uint8_t c = read_byte_variable(core, kPlacementVariable);
    // The request is cleared as soon as it is read, so it is carried out once; a second call finds
    // 0 and takes the branch below 2.
    write_byte_variable(core, kPlacementVariable, 0);
    if (c < 2) {
        switch_actor_script(core, 26, 0x88F7039);
    } else {
        // Each value has 4 bytes, x and then height, so value 7 reads offsets 28 and 30. The casts
        // extend the sign: 0xFFF0 is -16.
        const int32_t x = int16_t(core.read16(kPlacements + 4 * c));
        const int32_t height = int16_t(core.read16(kPlacements + 4 * c + 2));
        if (!spawn_actor(core, 26, 1, 116, x, height, 0, c == 7 ? 0x88F703A : 0x88F701B)) return false;
        // Value 7 adds actor 27, whose mode is set with actor 26 as its last argument, so 26 is
        // spawned first.
        if (c == 7) {
            if (!spawn_actor(core, 27, 1, 176, 0, 0, 0, 0x88F70A5) || !set_actor_mode(core, 27, 2, 3, 26))
                return false;
            set_actor_flags(core, 27, kPriorityMask, 4);
        }
    }
    set_actor_flags(core, 26, kPriorityMask, 4);
    return !core.bad_access;
}

// Sets both hardware windows to the same area, columns 80 to 224 over the full 160 lines. Window 0
// has priority, so at first only its layers show; as it narrows, window 1 appears in the columns
// it gives up.
void start_window_wipe(MachineCore& core, uint32_t argument_address) {
    const uint8_t p = core.read8(argument_address);
    // Turns on the four backgrounds, the sprites and both windows in the shadow copy of DISPCNT;
    // the dirty bit marks that shadow as changed.
    core.write8(kShadowDispcnt + 1, uint8_t(core.read8(kShadowDispcnt + 1) | 0x7F));
    core.write32(kShadowDirty, core.read32(kShadowDirty) | 1);
    // The low byte is for window 0 and the high byte for window 1. The argument swaps the two
    // layer sets, so the same wipe can uncover either one.
    core.write16(0x4000048, p != 0 ? 0x1B0C : 0x0C1B);  // WININ
    core.write16(0x400004A, 0x001F);                     // WINOUT
    core.write16(0x4000040, kWipeStart);                 // WIN0H
    core.write16(0x4000044, 0x00A0);                     // WIN0V
    core.write16(0x4000042, kWipeStart);                 // WIN1H
    core.write16(0x4000046, 0x00A0);                     // WIN1V
    // The edge must hold its start value before the DMA is enabled, or the first V-blank would
    // copy an old one into WIN0H.
    core.write16(kWipeEdge, kWipeStart);
    // DMA 0 copies the edge into WIN0H at every V-blank until the step stops it.
    core.write32(0x40000B0, kWipeEdge);
    // One halfword per V-blank, with source and destination both fixed and repeat on. The control
    // word is written last because its top bit starts the channel.
    core.write32(0x40000B4, 0x4000040);
    core.write16(0x40000B8, 1);
    core.write16(0x40000BA, 0x9340);
}

void step_window_wipe(MachineCore& core) {
    // The high byte is the left edge, so each step moves it 4 pixels right while the right edge
    // stays at 224.
    const uint16_t edge = uint16_t(core.read16(kWipeEdge) + kWipeStep);
    core.write16(kWipeEdge, edge);
    write_byte_variable(core, kMenuResultVariable, 0);
    // The left edge goes from 0x50 to 0xE0 in 36 steps. There it meets the right edge, window 0 is
    // empty, and the wipe is done.
    if ((edge >> 8) > 0xDF) {
        core.write32(0x40000B0, 0);
        core.write32(0x40000B4, 0);
        // A 32-bit write clears the count and the control halfword together, which disables the
        // channel.
        core.write32(0x40000B8, 0);
        write_byte_variable(core, kMenuResultVariable, 1);
    }
}

// A request of 255 starts at slot 0 with result 0. Otherwise the cursor goes to the last item
// before the first empty slot, with result 1: for 13 items that is slot 12, at x 49 and y 99.
bool place_shelf_cursor(MachineCore& core) {
    constexpr uint32_t kScript = 0x88FA30C;
    if (read_byte_variable(core, kShelfRequestVariable) == 255) {
        write_byte_variable(core, kMenuCursorVariable, 0);
        if (!spawn_actor(core, 21, 1, 114, 5, 0, 79, kScript)) return false;
        write_byte_variable(core, kMenuResultVariable, 0);
        return !core.bad_access;
    }
    uint32_t n = 0;
    while (n < kMadeItemSlots && core.read8(kMadeItems + n) != 0) ++n;
    const uint8_t cursor = uint8_t(n - 1);
    write_byte_variable(core, kMenuCursorVariable, cursor);
    if (!spawn_actor(core, 21, 1, 114, (cursor % 10) * 22 + 5, 0, (cursor / 10) * 20 + 79, kScript)) return false;
    write_byte_variable(core, kMenuResultVariable, 1);
    return !core.bad_access;
}

bool show_made_item_picture(MachineCore& core) {
    uint8_t c = read_byte_variable(core, kMenuCursorVariable);
    // All button values are folded into 255, which counts as no recipe, so the list is never
    // indexed with bit 7 set.
    if (c & 0x80) c = 255;
    const uint8_t recipe = c != 255 ? core.read8(kMadeItems + c) : 0;
    uint32_t script = kShowsNothing;
    uint8_t priority = 12;
    if (recipe != 0) {
        const uint32_t record = kRecipeRecords + kRecipeRecordSize * recipe;
        if (!load_large_picture(core, core.read32(record + 12), core.read32(record + 16))) return false;
        script = 0x88FA387;
        priority = 8;
    }
    if (!spawn_actor(core, 12, 1, 114, 12, 0, 8, script)) return false;
    set_actor_flags(core, 12, kPriorityMask, priority);
    return !core.bad_access;
}

// Works only while flag 2 is set. If several keys are held, L goes before R, R before up, and up
// before down.
void fill_made_items_by_keys(MachineCore& core) {
    if (!read_flag(core, 2)) return;
    const uint16_t held = publish_keys(core, kKeyHeld);
    if (!(held & (kKeyL | kKeyR | kKeyUp | kKeyDown))) return;
    // Each base is the first of 30 consecutive recipe ids: L gives 1 to 30, R 31 to 60, up 61
    // onward. Base 0, for down, empties the list.
    const uint32_t base = held & kKeyL ? 1 : held & kKeyR ? 31 : held & kKeyUp ? 61 : 0;
    for (uint32_t i = 0; i < kMadeItemSlots; ++i) {
        const uint32_t v = base == 0 ? 0 : i + base;
        // Ids stop at 80, so with up the first 20 slots get 61 to 80 and the last 10 get 0.
        core.write8(kMadeItems + i, uint8_t(v < 81 ? v : 0));
    }
}

void fill_inventory(MachineCore& core) {
    // Counts are indexed by item id, starting at 1; byte 0 is left as it is.
    for (uint32_t id = 1; id <= 30; ++id) core.write8(kInventoryCounts + id, 10);
    write_halfword_variable(core, kMoneyVariable, 256);
}

// The text form's one-line animations.
struct Animation {
    uint32_t routine, actor, script;
    // Signed so that -1 can mean none, since 0 would be a valid variable number.
    int32_t variable;  // halfword variable set to 40 first, or -1
};
constexpr Animation kAnimations[] = {
    {0x8024988, 19, 0x88D1272, -1}, {0x802499C, 19, 0x88D12CF, -1}, {0x80249B0, 19, 0x88D1236, 45},
    {0x80249D0, 19, 0x88D12C3, -1}, {0x80249E4, 19, 0x88D12AE, -1}, {0x80249F8, 16, 0x88DE8D1, -1},
    {0x8024A0C, 16, 0x88DE6FA, -1}, {0x8024A20, 16, 0x88DE90A, -1}, {0x8024A34, 16, 0x88DE916, -1},
    {0x8024A48, 16, 0x88DE963, -1}, {0x8024A5C, 16, 0x88DE8BD, 44},
};

// The script form's routines that read an inline byte; the text form has none of them.
constexpr uint32_t kWithInlineByte[] = {0x80232FC, 0x80247A4, 0x80C4078, 0x80C48EC, 0x80C4CBC};

}  // namespace

// A reference points to a table of u32 text addresses, one per language. kNoText is no table and
// is returned unchanged.
uint32_t resolve_text_ref(MachineCore& core, uint32_t ref) {
    return ref == kNoText ? kNoText : core.read32(ref + 4 * language(core));
}

// The handle is stored before it is checked, so after a failed creation the slot holds 0 and not
// an old window.
bool open_slot_window(MachineCore& core, uint32_t slot, uint8_t width, uint8_t start_x, uint8_t spacing,
                      uint8_t colour, uint8_t flags, uint32_t vram, uint32_t map) {
    const uint32_t window = create_message_window(core);
    core.write32(window_slot(slot), window);
    return window != 0 && init_message_window(core, window, width, 2, start_x, spacing, 0, colour, flags, vram, map);
}

// Closes the windows from slot last down to slot 0 and stops at the first failure. The counter is
// signed so that the loop can end below 0.
bool destroy_slot_windows(MachineCore& core, uint32_t last) {
    for (int32_t k = int32_t(last); k >= 0; --k)
        if (!destroy_message_window(core, core.read32(window_slot(uint32_t(k))))) return false;
    return !core.bad_access;
}

bool load_large_picture(MachineCore& core, uint32_t tiles, uint32_t palette) {
    return load_compressed_rows(core, tiles, kPictureTiles, 256, 8, 1024) &&
           decompress_lz77(core, palette, kPicturePalette, kLz77Limit) && !core.bad_access;
}

// If the actor is the partner, its follow flag is dropped as well, before the actor is switched
// off and loses its script and priority bits.
bool clear_menu_actor(MachineCore& core, uint32_t actor) {
    if (actor == core.read8(kPartnerIndex)) core.write8(kPartnerFollowFlag, 0);
    set_actor_active(core, actor, 0);
    set_actor_script(core, actor, 0);
    set_actor_flags(core, actor, kPriorityMask, 0);
    return !core.bad_access;
}

bool open_recipe_name_windows(MachineCore& core, uint32_t argument_address) {
    // The inline byte names a halfword variable, and that variable holds the recipe id.
    const uint16_t recipe = read_halfword_variable(core, core.read8(argument_address));
    if (!open_slot_window(core, 0, 12, 255, 1, 3, 24, 0x6005400, 0x200FF2E)) return false;
    if (!compose_recipe_name(core, recipe)) return false;
    if (!start_window_text(core, core.read32(window_slot(0)), kComposedText)) return false;
    const uint8_t e = core.read8(kRecipeRecords + kRecipeRecordSize * recipe + 3);
    // Digit codes start at 2 for 0, and two digits are always written: 7 becomes 2, 9 and 12
    // becomes 3, 4.
    core.write8(kNumberText, uint8_t(e / 10 + kCodeDigitZero));
    core.write8(kNumberText + 1, uint8_t(e % 10 + kCodeDigitZero));
    core.write8(kNumberText + 2, kCodeEnd);
    if (!open_slot_window(core, 1, 2, 255, 1, 3, 24, 0x6005C00, 0x200FF4A)) return false;
    return start_window_text(core, core.read32(window_slot(1)), kNumberText) && !core.bad_access;
}

bool compose_name_text(MachineCore& core, uint32_t argument_address) {
    const uint8_t i = read_byte_variable(core, kNameIndexVariable);
    write_byte_variable(core, kCapitalisedVariable, 0);
    const uint8_t kind = core.read8(argument_address);
    // Checked before the table lookup, which has entries for kinds 0 to 2 only.
    if (kind > 2) return false;
    const uint32_t text = resolve_text_ref(core, core.read32(kNameTables[kind] + 4 * i));
    const uint8_t lang = language(core);
    // Kinds 0 and 2 always start with a capital. Kind 1 does so in languages 1, 3 and 4, and
    // elsewhere only if its index is among the 15 listed bytes.
    bool capital_first = kind != 1 || lang == 1 || lang == 3 || lang == 4;
    if (kind == 1) {
        for (uint32_t k = 0; k < 15; ++k) {
            if (core.read8(kCapitalisedNames + k) == i) {
                // Set for a listed name in any language, even where the capital was already due.
                write_byte_variable(core, kCapitalisedVariable, 1);
                capital_first = true;
                break;
            }
        }
    }
    bool first_word_seen = false;
    const bool ok = compose_text(core, text, [&](uint32_t index, uint8_t previous) {
        if (index == 0) return capital_first;
        if (previous != kCodeBlank) return false;
        if (lang != kNoCapitalsLanguage) return true;
        // In language 3 only the first lower-case word after a blank is raised, and only for kinds
        // 0 and 1. A name of three lower-case words gets capitals on its first two.
        const bool first_word = !first_word_seen;
        first_word_seen = true;
        return first_word && kind <= 1;
    });
    if (!ok) return false;
    write_pointer_register(core, 0, kComposedTextPointer);
    return !core.bad_access;
}

// Cases that read the inline byte report one argument byte before they run. Addresses not in the
// switch go to the album and, if it declines them, to the item list, whose answer is final.
DispatchResult run_menu_screen_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                              int32_t& argument_bytes) {
    argument_bytes = 0;
    switch (routine_key(routine)) {
    case 0x80232C0: core.write16(0x400001A, 8); return finish(core);
    case 0x80232D0: fill_inventory(core); return finish(core);
    case 0x80232FC: argument_bytes = 1; return finish(core, open_recipe_name_windows(core, argument_address));
    case 0x8023468:
        // Closes slot 1 before slot 0, the reverse of the order in which open_recipe_name_windows
        // opened them; if the first fails, the second is not tried.
        return finish(core, destroy_message_window(core, core.read32(window_slot(1))) &&
                                destroy_message_window(core, core.read32(window_slot(0))));
    case 0x80247A4: argument_bytes = 1; return finish(core, compose_name_text(core, argument_address));
    case 0x80C1B84: return finish(core, place_actor_26(core));
    case 0x80C48EC:
        argument_bytes = 1;
        start_window_wipe(core, argument_address);
        return finish(core);
    case 0x80C4990: step_window_wipe(core); return finish(core);
    case 0x80C5510: return finish(core, place_shelf_cursor(core));
    case 0x80C55E8: return finish(core, show_made_item_picture(core));
    case 0x80C56B8: fill_made_items_by_keys(core); return finish(core);
    default: break;
    }
    const DispatchResult album = run_album_routine(core, routine, argument_address, argument_bytes);
    if (album != kNotMine) return album;
    return run_item_list_routine(core, routine, argument_address, argument_bytes);
}

DispatchResult run_menu_screen_text_routine(MachineCore& core, uint32_t routine) {
    const uint32_t key = routine_key(routine);
    for (const Animation& a : kAnimations) {
        if (a.routine != key) continue;
        // The variable is set before the script is switched, so the new script finds 40 in it from
        // its start.
        if (a.variable >= 0) write_halfword_variable(core, uint32_t(a.variable), 40);
        switch_actor_script(core, a.actor, a.script);
        return finish(core);
    }
    for (uint32_t with_byte : kWithInlineByte)
        if (with_byte == key) return kNotMine;
    int32_t ignored = 0;
    return run_menu_screen_script_routine(core, routine, 0, ignored);
}

}  // namespace pn
