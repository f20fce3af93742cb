#pragma once
// The album: the collected entries of a 48-entry collection as a grid of
// pictures, eight per row with two rows visible, and the picture and the
// description lines of the entry under the cursor.
#include <cstdint>

#include "engine/dispatch_result.h"

namespace pn {

struct MachineCore;

inline constexpr uint32_t kAlbumEntries = 0x3003900;  // 48 entry ids, packed, 255 = none
inline constexpr uint32_t kAlbumSlots = 48;
inline constexpr uint32_t kAlbumLastRowVariable = 386;     // byte variables
inline constexpr uint32_t kAlbumTextOffsetVariable = 387;
inline constexpr uint32_t kAlbumDownLimits = 0x2001C00;    // one byte per last row

enum AlbumDirection : uint8_t { kAlbumDown = 0, kAlbumUp = 1, kAlbumLeft = 2, kAlbumRight = 3 };

// next 0: all four windows with the entry's first lines; next 1: the three
// lower ones with the lines after the text offset.
bool open_album_text_windows(MachineCore& core, uint8_t next);
bool move_album_cursor(MachineCore& core, uint8_t direction);
bool scroll_album_rows(MachineCore& core, uint8_t old_cursor, bool down);

// The album's cases of the menu sub-screens' script dispatcher.
DispatchResult run_album_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                 int32_t& argument_bytes);

}  // namespace pn
