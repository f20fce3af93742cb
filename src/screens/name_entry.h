#pragma once
// The name-entry screen: the game's two stored names, edited by picking
// characters from a three-page character grid. The scripts drive the flow;
// each routine does one step. All state is in the byte variables below.
#include <cstdint>

#include "engine/scene_loading.h"  // kPlayerName, kSecondName

namespace pn {

struct MachineCore;

// The two names: 9 bytes each, cells 0-6 hold glyph codes (1 blank, 0 end).
inline constexpr uint32_t kNameBytes = 9;
inline constexpr uint32_t kNameCells = 7;

// Byte variables of the screen.
inline constexpr uint32_t kNameSelectorVariable = 418;  // 1 player_name, else second_name
inline constexpr uint32_t kGridCursorVariable = 419;    // cell 0-76 of 11 x 7
inline constexpr uint32_t kTextPositionVariable = 420;  // 0-7, 7 = full
inline constexpr uint32_t kGridPageVariable = 421;      // 0-2
inline constexpr uint32_t kMoveFlagVariable = 96;

inline constexpr uint32_t kCharacterGrid = 0x86E6A30;  // 77 codes per page
inline constexpr uint32_t kGridCells = 77;
inline constexpr uint32_t kGridColumns = 11;
inline constexpr uint32_t kGlyphs = 0x887C4C8;       // 64 bytes per code
inline constexpr uint32_t kGlyphWidths = 0x8884507;  // one byte per code
inline constexpr uint32_t kPlayerNameDefault = 0x86E6B17;
inline constexpr uint32_t kSecondNameDefault = 0x86E6B20;
inline constexpr uint32_t kSecondNameDefaultLanguage4 = 0x86E6B29;
inline constexpr uint32_t kPlayerNamePicture = 0x6004020;  // 7 x 2 tiles, 448 bytes
inline constexpr uint32_t kSecondNamePicture = 0x60041E0;

// Writes value into a cell of the selected name unless it is 255; the byte
// now in the cell.
uint8_t name_cell(MachineCore& core, uint32_t cell, uint8_t value);
bool read_grid_cell(MachineCore& core, uint8_t& code);
bool place_text_cursor(MachineCore& core);
bool update_grid_cursor(MachineCore& core);
bool move_grid_cursor(MachineCore& core);
bool move_text_cursor(MachineCore& core, bool right);
void set_grid_page(MachineCore& core, uint8_t page);
// Selector 0 resets both names, 1 player_name, 2 and above second_name.
void reset_names_to_defaults(MachineCore& core, uint8_t selector);
bool finish_name_entry(MachineCore& core);
bool render_name(MachineCore& core);

}  // namespace pn
