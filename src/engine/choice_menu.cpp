/*
 * Runs an on-screen choice menu as a state machine whose state sits in guest memory, so nothing is
 * held in C++ between frames. Opcode 69 stores the settings; opcode 36 then runs one step per
 * execution and yields until the closing script has ended. Setup fills the slots with the options
 * whose conditions hold, and the later steps find options, dimming and windows through those
 * slots. The layout is looked up again from the shown count when a step needs it, so that count
 * and the layout set must stay unchanged while a menu is open.
 */
#include "engine/choice_menu.h"

#include "engine/actors.h"
#include "engine/background_scripts.h"
#include "engine/event_script.h"
#include "engine/expressions.h"
#include "engine/game_variables.h"
#include "engine/scene_loading.h"
#include "engine/screen_effects.h"
#include "machine/machine_core.h"
#include "services/field_movement.h"
#include "services/keypad.h"
#include "services/message_windows.h"
#include "services/sound_driver.h"
#include "services/text_printer.h"

namespace pn {

namespace {

// A confirmed choice runs 0, 1, 2, 3, 4. A cancel goes from 2 through 5 when there is a cancel
// value, or through 6 when it is zero, and both rejoin at 3. The opcode handler compares with <=
// kMenuChoosing, so the numeric order matters.
enum MenuState : uint16_t {
    kMenuIdle = 0,
    kMenuPlacing = 1,
    kMenuChoosing = 2,
    kMenuClosing = 3,
    kMenuFinished = 4,
    kMenuShowingCancel = 5,
    kMenuClosingAfterCancel = 6,
};

// Background channel 0 runs the menu's layer scripts on layer 3, keeping its transform.
constexpr uint8_t kMenuLayerMask = 0x88;
constexpr uint32_t kChannelLayerMask = 56;
constexpr uint32_t kActorActive = 96;
constexpr uint32_t kActorX = 24;
constexpr uint32_t kActorHeight = 28;
constexpr uint32_t kActorY = 32;
constexpr uint32_t kCancelCountdown = 8;
constexpr uint32_t kWindowTileBuffer = 24;       // MessageWindow line buffer word
constexpr uint32_t kMenuStatusVariable = 105;  // byte variable set by close_open_choice_menu

constexpr uint16_t kKeyA = 0x01;
constexpr uint16_t kKeyB = 0x02;
constexpr uint16_t kKeyRight = 0x10;
constexpr uint16_t kKeyLeft = 0x20;
constexpr uint16_t kKeyUp = 0x40;
constexpr uint16_t kKeyDown = 0x80;

uint32_t slot_address(uint32_t k) { return kChoiceSlots + kChoiceSlotSize * k; }
uint32_t slot_option(MachineCore& core, uint32_t k) { return core.read32(slot_address(k) + kChoiceOption); }
bool slot_dimmed(MachineCore& core, uint32_t k) { return core.read32(slot_address(k) + kChoiceDimmed) != 0; }

uint16_t menu_state(MachineCore& core) { return core.read16(kMenuState); }
void set_menu_state(MachineCore& core, uint16_t state) { core.write16(kMenuState, state); }
uint8_t menu_flags(MachineCore& core) { return core.read8(kMenuFlags); }

// The grid of a layout; usable only with rows and columns and at most nine cells.
struct Grid {
    uint32_t columns;
    uint32_t rows;
    // Callers test this before dividing by columns, and the product limit keeps each cell inside
    // the nine slots. A 3 by 3 grid just fits, while 2 by 5 is refused.
    bool usable() const { return columns != 0 && rows != 0 && columns * rows <= kChoiceSlotCount; }
};

Grid layout_grid(MachineCore& core, uint32_t layout) {
    return Grid{core.read8(layout + kLayoutColumns), core.read8(layout + kLayoutRows)};
}

// A nonzero layer mask means the channel still runs a script. The menu starts its opening, redraw
// and closing scripts on this one channel and polls this to learn when the opening or closing one
// has ended.
bool channel_zero_busy(MachineCore& core) {
    return core.read8(core.read32(kBackgroundChannels) + kChannelLayerMask) != 0;
}

// The cursor is built from actors 0 and 1, so the table must exist and hold at least two records
// before cursor_actor may be used.
bool cursor_actors_available(MachineCore& core) {
    return core.read8(kActorCount) > 1 && core.read32(kActorTable) != 0;
}

uint32_t cursor_actor(MachineCore& core, uint32_t i) { return core.read32(kActorTable) + kActorRecordSize * i; }

// The cursor's slot index, or false when it lies outside the grid.
bool cursor_index(MachineCore& core, const Grid& grid, uint32_t& index) {
    const uint32_t column = core.read8(kCursorColumn);
    const uint32_t row = core.read8(kCursorRow);
    // Slots are numbered row by row: with two columns, column 1 of row 2 is slot 1 + 2 * 2 = 5.
    index = column + row * grid.columns;
    return column < grid.columns && row < grid.rows && index < kChoiceSlotCount;
}

uint32_t current_layout(MachineCore& core) { return layout_for_count(core, core.read8(kShownOptions)); }

// The text of option id d, as a message window takes it.
uint32_t option_text(MachineCore& core, uint32_t id, uint32_t scratch_slot) {
    const bool name = id >= kFirstNameOption;
    // The id indexes either table without being rebased, so the first name, id 87, is read at
    // kOptionNames + 348. The entry found there points to a list of text addresses, one per
    // language.
    const uint32_t ref = core.read32((name ? kOptionNames : kOptionTextRefs) + 4 * id);
    uint32_t text = ref == kNoText ? kNoText : core.read32(ref + 4 * core.read8(kMenuLanguage));
    if (name) text = copy_capitalized_string(core, text, scratch_slot);
    return text;
}

// State 0: evaluate the option conditions, fill the slots and open the menu.
bool set_up_menu(MachineCore& core, uint32_t count, uint32_t option_list, uint32_t condition_list) {
    // Returning true without changing the state makes the next step try again, so the menu waits
    // for a running layer script instead of replacing it.
    if (channel_zero_busy(core)) return true;
    core.write32(kTestCursor, condition_list);
    const uint16_t mask = core.read16(kOptionMask);
    uint32_t shown = 0;
    for (uint32_t i = 1; i <= count; ++i) {
        int32_t condition = 0;
        // The address is reread from the cursor word on each pass, so each expression starts
        // wherever that word points after the previous one. Every condition has to be evaluated,
        // even for options that end up hidden.
        if (!evaluate_expression(core, core.read32(kTestCursor), false, condition)) return false;
        // Hidden options take no slot but still use up their number. With conditions 1, 0, 1 the
        // first two slots hold options 1 and 3, and choosing the second reports 3.
        if (condition == 0) continue;
        if (shown == kChoiceSlotCount) return false;
        const uint32_t slot = slot_address(shown++);
        core.write32(slot + kChoiceOption, i);
        // The mask goes by option number, not by slot: 0x0004 dims option 3 wherever it is shown.
        // Options past 16 have no bit and are never dimmed.
        core.write32(slot + kChoiceDimmed, i <= 16 ? (mask >> (i - 1)) & 1u : 0u);
    }
    // Zero marks a slot as empty. Cursor movement and window creation both test for it, so
    // leftovers from an earlier menu must not remain.
    for (uint32_t k = shown; k < kChoiceSlotCount; ++k) core.write32(slot_address(k) + kChoiceOption, 0);
    core.write8(kShownOptions, uint8_t(shown));

    // With no option shown there is no layout, and setup fails here before any script, window or
    // sound is started.
    const uint32_t layout = layout_for_count(core, shown);
    if (layout == 0 || !layout_grid(core, layout).usable()) return false;
    if (!(menu_flags(core) & kMenuKeepAnimations)) {
        if (!set_standing_animations(core, 0)) return false;
        if (core.read8(kPartnerIndex) != 0 && !set_standing_animations(core, 1)) return false;
    }
    if (!start_background_script_checked(core, 0, kMenuLayerMask, core.read32(layout + kLayoutOpenScript)))
        return false;
    const uint32_t effect = core.read32(layout + kLayoutEffectScript);
    if (!start_menu_effect(core, 1, effect != 0 ? effect : kDefaultMenuEffect)) return false;
    if (!create_option_windows(core, layout, option_list)) return false;
    set_key_repeat(core, 30, 8);
    if (!play_menu_sound(core, kMenuOpenSound)) return false;
    set_menu_state(core, kMenuPlacing);
    return true;
}

// State 1: once the opening script is done, put the cursor on the start option.
bool place_cursor_first(MachineCore& core) {
    if (channel_zero_busy(core)) return true;
    const uint32_t layout = current_layout(core);
    if (layout == 0) return false;
    const uint32_t start = core.read32(kStartOption);
    // If the start option is hidden or does not exist, the index stays 0 and the cursor begins on
    // the first shown option.
    uint32_t index = 0;
    for (uint32_t k = 0; k < kChoiceSlotCount; ++k) {
        if (slot_option(core, k) == start) {
            index = k;
            break;
        }
    }
    if (!place_choice_cursor(core, layout, index) || !cursor_actors_available(core)) return false;
    for (uint32_t i = 0; i < 2; ++i) {
        clear_actor(core, i);
        core.write8(cursor_actor(core, i) + kActorActive, 1);
    }
    if (!draw_choice_cursor(core, layout)) return false;
    set_menu_state(core, kMenuChoosing);
    return true;
}

// A cancel (or a preselection): show the cancel value's option for a moment, or close at once.
bool take_cancel(MachineCore& core, uint32_t layout, uint32_t& value) {
    const uint32_t cancel = core.read32(kCancelValue);
    // The value is reported in this step, while the state is still kMenuChoosing on entry, because
    // the opcode handler ignores values from the later closing states.
    value = cancel;
    if (cancel == 0) {
        set_menu_state(core, kMenuClosingAfterCancel);
    } else {
        const uint32_t shown = core.read8(kShownOptions);
        uint32_t index = shown;
        for (uint32_t k = 0; k < shown && k < kChoiceSlotCount; ++k) {
            if (slot_option(core, k) == cancel) {
                index = k;
                break;
            }
        }
        if (index >= kChoiceSlotCount) return false;
        // Only the highlight moves to the first slot when the cancel option is dimmed; the value
        // already set above is still what the script receives.
        if (slot_dimmed(core, index)) index = 0;
        if (!place_choice_cursor(core, layout, index) || !draw_choice_cursor(core, layout)) return false;
        core.write32(kMenuCountdown, kCancelCountdown);
        set_menu_state(core, kMenuShowingCancel);
    }
    return play_menu_sound(core, kCancelSound);
}

// The nearest row in `step` direction whose slot in this column is not dimmed.
bool next_open_row(MachineCore& core, const Grid& grid, uint32_t column, uint32_t& row, int step) {
    // The row is signed so that stepping up from row 0 gives -1 and ends the loop. There is no
    // wrap-around, and `row` is left alone when no open row exists. In a two-column grid, going
    // down from slot 1 with slot 3 dimmed lands on slot 5.
    for (int32_t r = int32_t(row) + step; r >= 0 && uint32_t(r) < grid.rows; r += step) {
        const uint32_t index = column + uint32_t(r) * grid.columns;
        if (index >= kChoiceSlotCount) return false;
        if (!slot_dimmed(core, index)) {
            row = uint32_t(r);
            return true;
        }
    }
    return false;
}

// State 2: the player's keys.
bool choose(MachineCore& core, uint32_t& value) {
    const uint32_t layout = current_layout(core);
    if (layout == 0) return false;
    const Grid grid = layout_grid(core, layout);
    if (!grid.usable()) return false;
    const uint16_t buttons = query_keys(core, kKeyA | kKeyB, kKeyNewlyPressed);
    // The d-pad is read with key repeat, so holding a direction keeps moving the cursor, while A
    // and B count only when newly pressed.
    const uint16_t dpad = query_keys(core, 0xF0, kKeyRepeated);
    uint32_t index = 0;
    if (!cursor_index(core, grid, index)) return false;

    if (buttons & kKeyA) {
        // The option must be read before the menu closes, since close_choice_menu zeroes the
        // slots. A is tested first, so it wins over B and over a preselection in the same step.
        value = slot_option(core, index);
        if (!close_choice_menu(core, core.read32(layout + kLayoutCloseScript))) return false;
        reset_key_repeat(core);
        if (!play_menu_sound(core, kConfirmSound)) return false;
        set_menu_state(core, kMenuClosing);
        return true;
    }
    const uint8_t flags = menu_flags(core);
    // A preselection cancels without any key and even when cancelling is refused. A refused B only
    // plays a sound, and the d-pad is still handled in that step.
    if ((flags & kMenuPreselected) || ((buttons & kKeyB) && !(flags & kMenuCancelRefused)))
        return take_cancel(core, layout, value);
    if ((buttons & kKeyB) && !play_menu_sound(core, kCancelRefusedSound)) return false;

    uint32_t column = core.read8(kCursorColumn);
    uint32_t row = core.read8(kCursorRow);
    bool moved = false;
    if (dpad & kKeyRight) {
        if (column + 1 < grid.columns) {
            ++column;
            moved = true;
        }
    } else if (dpad & kKeyLeft) {
        if (column > 0) {
            --column;
            moved = true;
        }
    } else if (dpad & kKeyDown) {
        moved = next_open_row(core, grid, column, row, 1);
    } else if (dpad & kKeyUp) {
        moved = next_open_row(core, grid, column, row, -1);
    }
    if (moved && !play_menu_sound(core, kCursorMoveSound)) return false;
    index = column + row * grid.columns;
    const bool empty = slot_option(core, index) == 0;
    if (empty) {
        // Options fill the grid from its start, so the row's last option lies to the left.
        bool found = false;
        // With three columns and four options, moving right from slot 3 reaches the empty slot 4,
        // and the walk goes back to slot 3. A row with no option at all makes the step fail.
        while (column > 0 && !found) {
            --column;
            found = slot_option(core, column + row * grid.columns) != 0;
        }
        if (!found) return false;
    }
    core.write8(kCursorColumn, uint8_t(column));
    core.write8(kCursorRow, uint8_t(row));
    if (!moved && !empty) return true;
    return draw_choice_cursor(core, layout);
}

// Shared by both cancel paths. It plays no sound because take_cancel has already done so.
bool close_after_cancel(MachineCore& core) {
    const uint32_t layout = current_layout(core);
    if (layout == 0 || !close_choice_menu(core, core.read32(layout + kLayoutCloseScript))) return false;
    reset_key_repeat(core);
    set_menu_state(core, kMenuClosing);
    return true;
}

}  // namespace

uint32_t layout_for_count(MachineCore& core, uint32_t shown) {
    // The range check keeps the lookup inside the layout set's nine addresses; four shown options
    // read the word at list + 12.
    if (shown < 1 || shown > kChoiceSlotCount) return 0;
    const uint32_t list = core.read32(kChoiceLayoutTable + 4 * core.read8(kMenuLayoutSet));
    return core.read32(list + 4 * (shown - 1));
}

bool play_menu_sound(MachineCore& core, uint32_t song) {
    // A sound driver that is not ready counts as success, so the menu goes on silently instead of
    // failing.
    if (!is_sound_driver_ready(core)) return true;
    return play_song(core, song, 0);
}

bool start_menu_effect(MachineCore& core, uint8_t state, uint32_t script) {
    if (!start_screen_effect_checked(core, 0, script)) return false;
    // The state byte is written after the effect has started, so the caller's value is the one
    // left in the first byte of effect channel 0.
    core.write8(core.read32(kEffectChannels), state);
    return !core.bad_access;
}

bool place_choice_cursor(MachineCore& core, uint32_t layout, uint32_t index) {
    const Grid grid = layout_grid(core, layout);
    if (!grid.usable() || index >= kChoiceSlotCount) return false;
    // usable() has ruled out zero columns, so the division is defined. Slot 5 in a two-column grid
    // becomes column 1, row 2.
    core.write8(kCursorColumn, uint8_t(index % grid.columns));
    core.write8(kCursorRow, uint8_t(index / grid.columns));
    return !core.bad_access;
}

bool draw_choice_cursor(MachineCore& core, uint32_t layout) {
    const Grid grid = layout_grid(core, layout);
    uint32_t index = 0;
    if (!grid.usable() || !cursor_actors_available(core) || !cursor_index(core, grid, index)) return false;
    if (!start_menu_effect(core, 1, kCursorEffect)) return false;
    const uint32_t width = core.read8(layout + kLayoutOptionWidth);
    if (!set_actor_script(core, 0, kCursorLeftScript)) return false;
    if (!set_actor_script(core, 1, width == kWideOptionWidth ? kCursorRightWideScript : kCursorRightScript))
        return false;
    const uint32_t column = core.read8(kCursorColumn);
    const uint32_t row = core.read8(kCursorRow);
    // Positions are pixels shifted into the upper 16 bits. Two-column layouts space their columns
    // 88 pixels apart and others 72, so column 1 with a cursor offset of 10 lies at 98 or 82.
    const uint32_t x = ((grid.columns == 2 ? 88u : 72u) * column + core.read8(layout + kLayoutCursorX)) << 16;
    const uint32_t height = (16 * row + core.read8(layout + kLayoutCursorY)) << 16;
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t a = cursor_actor(core, i);
        core.write32(a + kActorX, x);
        core.write32(a + kActorHeight, height);
        core.write32(a + kActorY, 0);
    }
    // The highlighted option's tiles take palette 1, every other option's palette 0.
    const uint32_t first = 2 * width * index + 1;
    const uint32_t last = 2 * width * (index + 1);
    for (uint32_t e = 0; e < kOptionMapEntries; ++e) {
        const uint32_t at = kOptionMap + 2 * e;
        const uint16_t entry = core.read16(at);
        const uint16_t tile = entry & 0x0FFF;
        // Tile 0 belongs to no option, so its map entries keep their palette.
        if (tile == 0) continue;
        core.write16(at, uint16_t(tile | (tile >= first && tile <= last ? 0x1000 : 0)));
    }
    if (!start_background_script_checked(core, 0, kMenuLayerMask, core.read32(layout + kLayoutRedrawScript)))
        return false;
    return !core.bad_access;
}

bool create_option_windows(MachineCore& core, uint32_t layout, uint32_t option_list) {
    const uint32_t width = core.read8(layout + kLayoutOptionWidth);
    if (width == 0) return false;
    const uint8_t window_flags = (menu_flags(core) & kMenuSecondFont) ? 8 : 0;
    // All nine slots get a window, including empty ones, because close_choice_menu destroys nine
    // without checking. The slots must already be filled when this runs.
    for (uint32_t k = 0; k < kChoiceSlotCount; ++k) {
        const uint32_t slot = slot_address(k);
        const uint32_t window = create_message_window(core);
        if (window == 0) return false;
        core.write32(slot + kChoiceWindow, window);
        // A window is two tiles high and a tile takes 32 bytes, hence 64 * width bytes each. With
        // width 10, window 3 begins 1920 bytes in, both in this buffer and in video memory.
        core.write32(window + kWindowTileBuffer, 0x02004740 + 64 * width * k);
        const uint32_t option = core.read32(slot + kChoiceOption);
        const uint8_t colour = option != 0 && core.read32(slot + kChoiceDimmed) != 0 ? 2 : 3;
        if (!init_message_window(core, window, uint8_t(width), 2, core.read8(layout + kLayoutTextX), 1, 0, colour,
                                 window_flags, 0x06000020 + 64 * width * k, 0x0600B520))
            return false;
        // Capitalised names each get their own scratch slot; slot 0 belongs to the text codes.
        const uint32_t text = option == 0 ? kNoText : option_text(core, core.read8(option_list + option - 1), k + 1);
        if (text == 0 || !start_window_text(core, window, text)) return false;
    }
    return !core.bad_access;
}

bool close_choice_menu(MachineCore& core, uint32_t closing_script) {
    if (!start_menu_effect(core, 0, 0)) return false;
    if (!cursor_actors_available(core)) return false;
    for (uint32_t i = 0; i < 2; ++i) core.write8(cursor_actor(core, i) + kActorActive, 0);
    if (!start_background_script_checked(core, 0, kMenuLayerMask, closing_script)) return false;
    // Windows are destroyed in the reverse of the order in which they were created. Clearing the
    // option words here means no choice can be read from the slots afterwards.
    for (uint32_t k = kChoiceSlotCount; k-- > 0;) {
        const uint32_t slot = slot_address(k);
        core.write32(slot + kChoiceOption, 0);
        if (!destroy_message_window(core, core.read32(slot + kChoiceWindow))) return false;
    }
    return !core.bad_access;
}

bool run_choice_menu_step(MachineCore& core, uint32_t option_count, uint32_t option_list, uint32_t condition_list,
                          uint32_t& value) {
    value = 0;
    if (core.bad_access) return false;
    // The busy test reads through this pointer without a check of its own, so the step must refuse
    // to run before the channels exist.
    if (core.read32(kBackgroundChannels) == 0 || core.read8(kBackgroundChannelCount) == 0) return false;
    bool ok = true;
    switch (menu_state(core)) {
    case kMenuIdle: ok = set_up_menu(core, option_count, option_list, condition_list); break;
    case kMenuPlacing: ok = place_cursor_first(core); break;
    case kMenuChoosing: ok = choose(core, value); break;
    case kMenuClosing:
        if (!channel_zero_busy(core)) {
            // The flag is dropped once the preselection has been carried out; if it stayed set, a
            // menu run again with the same flags would cancel itself at once.
            core.write8(kMenuFlags, uint8_t(menu_flags(core) & ~kMenuPreselected));
            set_menu_state(core, kMenuFinished);
        }
        break;
    case kMenuShowingCancel: {
        // take_cancel sets the count to 8, so the highlighted cancel option stays up until the
        // eighth step in this state closes the menu.
        const uint32_t left = core.read32(kMenuCountdown) - 1;
        core.write32(kMenuCountdown, left);
        if (left == 0) ok = close_after_cancel(core);
        break;
    }
    case kMenuClosingAfterCancel: ok = close_after_cancel(core); break;
    default: break;  // finished, or a state the menu never sets
    }
    return ok && !core.bad_access;
}

void preselect_choice(MachineCore& core, uint32_t value) {
    core.write8(kMenuFlags, uint8_t(menu_flags(core) | kMenuPreselected));
    core.write32(kCancelValue, value);
}

bool close_open_choice_menu(MachineCore& core) {
    const uint16_t state = menu_state(core);
    if (state == kMenuChoosing || state == kMenuClosingAfterCancel) {
        // The state goes straight to idle without waiting in kMenuClosing, so opcode 36 would
        // begin a new menu on its next run. In the other states the menu is left as it is and only
        // the status variable is written.
        if (!close_choice_menu(core, kRoutineCloseScript)) return false;
        set_menu_state(core, kMenuIdle);
        write_byte_variable(core, kMenuStatusVariable, 1);
    } else {
        write_byte_variable(core, kMenuStatusVariable, state == kMenuPlacing ? 0 : 1);
    }
    return !core.bad_access;
}

bool run_choice_menu_opcode(MachineCore& core, uint32_t opcode, uint32_t operand_address) {
    const uint32_t pc = operand_address;
    if (opcode == 69) {
        core.write8(kMenuLayoutSet, core.read8(pc));
        core.write8(kMenuFlags, core.read8(pc + 1));
        // Preparing a menu clears the dimming, so a script has to set the mask after opcode 69 and
        // before opcode 36 sets the menu up.
        core.write16(kOptionMask, 0);
        core.write32(kCancelValue, core.read8(pc + 2));
        const uint32_t s = core.read16(pc + 3);
        uint32_t start = 0;
        // Values up to 15 are used directly, 16 to 511 name a byte variable, and 512 to 527 reach
        // variables 0 to 15, which the direct range hides. So 3 means 3, 20 reads variable 20 and
        // 514 reads variable 2; anything higher gives 0.
        if (s <= 15) {
            start = s;
        } else if (s <= 511) {
            start = read_byte_variable(core, s);
        } else if (s <= 527) {
            start = read_byte_variable(core, s - 512);
        }
        // The operand counts from 0 but slots store option numbers from 1, so a start of 3 puts
        // the cursor on option 4.
        core.write32(kStartOption, start + 1);
        end_opcode_advance(core, 5);
        return true;
    }
    if (opcode != 36) return false;
    const uint32_t count = core.read8(pc);
    core.write32(kArgumentArea, core.read32(pc + 1));
    core.write32(kArgumentArea + 4, core.read32(pc + 5));
    const uint32_t option_list = resolve_argument(core, 0);
    const uint32_t condition_list = resolve_argument(core, 4);
    // The state is taken before the step because a choice moves it on to closing in the same step,
    // and that is when the value must be stored.
    const uint16_t before = menu_state(core);
    uint32_t value = 0;
    if (!run_choice_menu_step(core, count, option_list, condition_list, value)) return false;
    // Up to the choosing state the result is rewritten on each step, with 0 until something is
    // taken. Closing steps return 0 as well, so writing then would erase the choice.
    if (before <= kMenuChoosing) write_result_word(core, uint16_t(value));
    if (menu_state(core) == kMenuFinished) {
        set_menu_state(core, kMenuIdle);
        end_opcode_advance(core, 9);
    } else {
        // The script position is not advanced, so the same opcode runs again after the yield. Only
        // a finished menu skips the 9 operand bytes: a count and two 4-byte list arguments.
        core.write8(kYieldFlag, 1);
    }
    return true;
}

}  // namespace pn
