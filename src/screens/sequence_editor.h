#pragma once
// The step-sequence editor: the mark strip that scrolls under the song, the
// word grid, the frame and text tiles of the screen, and its script routines.
#include <cstdint>

#include "engine/dispatch_result.h"

namespace pn {

struct MachineCore;

inline constexpr uint32_t kWordGrid = 0x3003500;  // rows of 14 cells
inline constexpr uint32_t kWordGridRowBytes = 14;
inline constexpr uint32_t kWordGridBytes = 96;
inline constexpr uint32_t kWordGridRows = 0x20046AC;  // rows holding a word
inline constexpr uint32_t kEditorMessageWindow = 0x3003948;
inline constexpr uint32_t kStripBuffer = 0x2013F20;  // 15 entries, then the bottom row at +30
inline constexpr uint32_t kStripBottomRow = 0x2013F3E;
inline constexpr uint32_t kStripMap = 0x600B200;  // the 32-column ring; bottom row at +64
inline constexpr uint32_t kFrameMap = 0x2010720;  // 32 x 20 entries
inline constexpr uint32_t kScrollAccumulator = 0x3002BC0;
inline constexpr uint32_t kStripScrollOffset = 0x3002D2A;
inline constexpr uint32_t kEditorStepIndex = 0x20046A7;
inline constexpr uint32_t kEditorScrollResult = 0x20046A9;
inline constexpr uint32_t kEditorColumn = 0x20046AA;
inline constexpr uint32_t kEditorRow = 0x20046AB;
inline constexpr uint32_t kEditorMarkHere = 0x20046AF;
inline constexpr uint32_t kEditorValue = 0x20046B1;      // scroll mode, column, song ... by routine
inline constexpr uint32_t kEditorDirection = 0x20046B2;  // also the ring column after each column
inline constexpr uint32_t kEditorSlotByte = 0x20046B3;
inline constexpr uint32_t kEditorHeightByte = 0x20046B4;
inline constexpr uint32_t kScrollPositionVariable = 194;  // halfword variables
inline constexpr uint32_t kFirstDrawnColumnVariable = 195;
inline constexpr uint32_t kWholeColumn = 0x8000000;

// The text of the current language, or the no-text address itself.
uint32_t text_for_language(MachineCore& core, uint32_t text_ref);
// Draws a text as map entries of the font tiles, one line per 128 bytes;
// false on a missing heap block, an over-long line or a bad access.
bool draw_text_tiles(MachineCore& core, uint32_t text, uint32_t map, uint32_t palette, uint32_t maximum_length);
// Fills the word grid from the language's word order and the learned flags.
void build_word_grid(MachineCore& core);
bool set_up_sequence_editor(MachineCore& core);
bool close_sequence_editor(MachineCore& core);
bool draw_mark_columns(MachineCore& core);
bool scroll_end_reached(MachineCore& core, uint32_t mode, uint32_t song, uint32_t position, uint32_t step_index);
bool step_mark_scroll(MachineCore& core);

DispatchResult run_sequence_editor_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                                  int32_t& argument_bytes);

}  // namespace pn
