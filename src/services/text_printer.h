#pragma once
// The text printer: the game's one-byte text encoding (glyphs 0x01-0xDF,
// the variant prefixes 0x5E and 0xFF, control codes 0xE0-0xFF, 0x00 ending
// like 0xE1), the two fonts, glyph drawing into a window's line buffer,
// centring, inserted names, numbers and table strings.
#include <cstdint>

#include "engine/actor_helpers.h"
#include "engine/game_variables.h"

namespace pn {

struct MachineCore;
struct ServiceRunner;

// Fonts in the cartridge: 64-byte 2-bit glyphs and one width byte each;
// the second font is glyphs 256 and up.
inline constexpr uint32_t kFontGlyphs = 0x0887C508;
inline constexpr uint32_t kFontWidths = 0x08884508;
inline constexpr uint32_t kSecondFontGlyphs = 256;

inline constexpr uint32_t kLanguageByte = 0x0200460B;  // 0-4
inline constexpr uint32_t kLanguageCount = 5;
inline constexpr uint32_t kNumberBuffer = 0x03000648;
inline constexpr uint32_t kCapitalSlots = 0x03000658;  // 32 bytes per slot
inline constexpr uint32_t kTextRoutineTable = 0x03001FC0;
inline constexpr uint32_t kDirectStrings = 0x085A4B80;
inline constexpr uint32_t kVariantTableSearch = 0x0858CFD4;  // five three-variant tables
inline constexpr uint32_t kIconScripts = 0x0858E788;         // 5 words per icon kind
inline constexpr uint32_t kTextBeepSong = 325;
inline constexpr uint32_t kMeasureBudget = 0x4000;
inline constexpr uint32_t kMeasureDepthLimit = 64;

// The window runner's wrapper: checks, runs the code, records runner errors.
bool run_text_control_code(MachineCore& core, ServiceRunner& runner, uint32_t window, uint8_t code,
                           uint32_t& keep_going);
// One code 0xE0-0xFF; keep_going is set to 1 and cleared by codes that end
// the window's turn for this frame.
bool apply_text_control_code(MachineCore& core, uint32_t window, uint8_t code, uint32_t& keep_going);
bool start_next_line(MachineCore& core, uint32_t window, bool scroll);
// x 255 or more centres the line at the text pointer.
bool set_line_start_x(MachineCore& core, uint32_t window, uint32_t x);
bool measure_text_width(MachineCore& core, uint32_t text, bool second_font, bool count_cells, int32_t& width,
                        uint32_t depth, uint32_t& budget);
void set_text_variant(MachineCore& core, uint32_t window, uint8_t variant);
bool lookup_table_string(MachineCore& core, uint8_t code, uint8_t index, uint32_t& text);
// Copies a text into capital scratch slot `slot` with its first letter
// raised; the slot's address, or 0 after a bad access.
uint32_t copy_capitalized_string(MachineCore& core, uint32_t text, uint32_t slot);
void format_number_codes(MachineCore& core, uint8_t format, uint16_t value);
bool show_inline_icon(MachineCore& core, uint32_t window, uint8_t kind);
bool play_text_beep(MachineCore& core);
// Draws one 16x16 glyph of 2-bit pixels into a buffer of 4-bit tiles that is
// `width` tiles wide and two tiles high; false for a null buffer, a failed
// scratch allocation or a bad access.
bool draw_glyph(MachineCore& core, uint32_t glyph, uint32_t buffer, uint32_t width, uint32_t x, uint32_t colour);

}  // namespace pn
