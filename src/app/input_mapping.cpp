/*
 * Folds key and pad events into tables, then turns the tables, the bindings and a live pad reading
 * into one KeyMask. The note functions write two kinds of mark: held follows a key's present
 * state, while pressed and the latched buttons keep a short tap until the tables' owner clears
 * them. map_key_mask only reads, so it can be called repeatedly between polls.
 */
#include "app/input_mapping.h"

namespace pn {

namespace {

constexpr KeyMask bit(GbaAction action) { return KeyMask(1u << unsigned(action)); }

bool key_down(const KeyTables& tables, int32_t scancode, bool held_only) {
    if (scancode < 1 || scancode >= kScancodeCount) return false;
    return tables.held[size_t(scancode)] || (!held_only && tables.pressed[size_t(scancode)]);
}

}  // namespace

void clear_key_tables(KeyTables& tables) { tables = KeyTables{}; }

void note_key_event(KeyTables& tables, int32_t scancode, bool down, bool repeat, bool focused) {
    if (scancode < 1 || scancode >= kScancodeCount) return;
    auto index = size_t(scancode);
    if (down && focused) {
        tables.held[index] = 1;
        if (!repeat) tables.pressed[index] = 1;
    } else {
        // A release leaves pressed alone, so a key that went down and up between two polls still
        // counts in the next mask.
        tables.held[index] = 0;
    }
}

void note_pad_button(KeyTables& tables, int32_t button, bool focused) {
    if (focused && button >= 0 && button < kPadButtonCount) tables.latched_buttons |= 1u << unsigned(button);
}

// Truncates toward zero: 25 percent gives 8191, from 8191.75.
int32_t stick_threshold(int32_t deadzone_percent) { return int32_t(double(deadzone_percent) * 32767.0 / 100.0); }

KeyMask map_key_mask(const Settings& settings, const KeyTables& tables, bool focused, const PadReading* pad,
                     bool held_only) {
    if (!focused) return 0;
    KeyMask mask = 0;
    for (size_t i = 0; i < gba_action_count; ++i) {
        bool on = key_down(tables, settings.key[i], held_only);
        int32_t button = settings.pad[i];
        if (pad && button >= 0 && button < kPadButtonCount) {
            uint32_t button_bit = 1u << unsigned(button);
            if ((pad->buttons_down & button_bit) || (!held_only && (tables.latched_buttons & button_bit))) on = true;
        }
        // The loop index is both the binding's slot and the action's bit, so the order of
        // GbaAction has to match the settings arrays.
        if (on) mask |= KeyMask(1u << i);
    }
    if (settings.wasd) {
        if (key_down(tables, 26, held_only)) mask |= bit(GbaAction::Up);
        if (key_down(tables, 4, held_only)) mask |= bit(GbaAction::Left);
        if (key_down(tables, 22, held_only)) mask |= bit(GbaAction::Down);
        if (key_down(tables, 7, held_only)) mask |= bit(GbaAction::Right);
    }
    if (pad) {
        int32_t t = stick_threshold(settings.deadzone);
        if (pad->left_x > t) mask |= bit(GbaAction::Right);
        if (pad->left_x < -t) mask |= bit(GbaAction::Left);
        if (pad->left_y > t) mask |= bit(GbaAction::Down);
        if (pad->left_y < -t) mask |= bit(GbaAction::Up);
    }
    const KeyMask horizontal = bit(GbaAction::Right) | bit(GbaAction::Left);
    const KeyMask vertical = bit(GbaAction::Up) | bit(GbaAction::Down);
    // Opposite directions cancel whichever inputs they came from: Left on a key with the stick
    // pushed right leaves neither bit, while Up stays.
    if ((mask & horizontal) == horizontal) mask &= KeyMask(~horizontal);
    if ((mask & vertical) == vertical) mask &= KeyMask(~vertical);
    return mask;
}

}  // namespace pn
