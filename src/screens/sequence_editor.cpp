// The step-sequence editor's routines. Guest bytes 0x20046A0-0x20046B4 are
// parameters the scripts set before each call; each routine reads its own.
#include "screens/sequence_editor.h"

#include "engine/actor_helpers.h"
#include "engine/actors.h"
#include "engine/game_variables.h"
#include "engine/inline_routines.h"
#include "engine/routine_support.h"
#include "engine/scene_loading.h"
#include "machine/bios.h"
#include "machine/machine_core.h"
#include "screens/screen_dispatch.h"
#include "screens/sequence_records.h"
#include "services/display_shadows.h"
#include "services/dma_queue.h"
#include "services/heap.h"
#include "services/message_windows.h"
#include "services/text_printer.h"

namespace pn {

namespace {

using routine::finish;

// Each 4-byte entry holds two map halfwords, the strip's upper row first and its lower row second.
// draw_mark_columns picks the entry by mark byte.
constexpr uint32_t kMarkEntries = 0x86E8432;      // 40 bytes per language, 4 per mark
constexpr uint32_t kCodePairs = 0x86E9002;        // (from, to) pairs, from 0 ends
constexpr uint32_t kFontEntries = 0x2000D84;      // 256 four-byte entries, code 0 ends
constexpr uint32_t kTrackerScripts = 0x200209C;   // actor 25's script by scroll mode
constexpr uint32_t kSongIconScripts = 0x20020BC;  // actor 22's script by song
constexpr uint32_t kPartPictures = 0x2001ED8;     // 84 bytes per language, 28 per entry
constexpr uint32_t kPartMaps = 0x200207C;
constexpr uint32_t kPartBuffer = 0x2014320;
constexpr uint32_t kCurrentSteps = kCurrentSequenceRecord + kSequenceStepsOffset;
// Stepping back from column 0 gives this value, because the position is kept to 16 bits. It means
// "before the first column", where there is nothing to draw.
constexpr uint32_t kNoPosition = 0xFFFF;
constexpr uint32_t kStripColumns = 15;
constexpr uint32_t kMaxLines = 65536;
constexpr uint8_t kScrollStop = 10;
constexpr uint8_t kNoMark = 9;

// The song byte is read again on each call, so the record follows whatever song the scripts have
// selected at that moment.
uint32_t song_record(MachineCore& core) { return kSongRecords + kSongRecordSize * core.read8(kSequenceSong); }
uint32_t language(MachineCore& core) { return core.read8(kLanguageByte); }

// The mark byte of a column, 0 unless it is 1-8.
uint8_t mark_at(MachineCore& core, uint32_t stream, uint32_t column) {
    // Column 0 is the stream's eighth byte. draw_mark_columns reads the same bytes but drops their
    // top bit instead of testing the range.
    const uint8_t m = core.read8(stream + 7 + column);
    return m >= 1 && m <= 8 ? m : 0;
}

// The song number shown in the editor's list: songs 4-7 and 8 on are
// numbered within their page.
uint32_t listed_song(MachineCore& core) {
    // Songs 1, 5 and 9 all give 1, so the result is a place within a page and does not identify a
    // song by itself.
    const uint32_t song = core.read8(kSequenceSong);
    return song >= 8 ? song - 8 : song >= 4 ? song - 4 : song;
}


// The window's map is the strip buffer, which draw_mark_columns and the unlisted form of
// draw_song_entry also fill, so a later call to either overwrites it. The window address is stored
// so that close_sequence_editor can destroy the window.
bool open_message_window(MachineCore& core, uint32_t text_ref) {
    const uint32_t window = create_message_window(core);
    if (window == 0) return false;
    core.write32(kEditorMessageWindow, window);
    return init_message_window(core, window, 24, uint8_t(2 * core.read8(kEditorHeightByte)), 0, 1, 0, 3, 0,
                               0x6000020, kStripBuffer) &&
           start_window_text(core, window, text_for_language(core, text_ref));
}

// Sets the strip to the song's start column, byte 23 of its record. A column is 8 pixels wide and
// scrolling forward lowers the offset, so start column 3 gives 12 - 24 = -12, kept as a 16-bit
// wrapped value.
void start_strip(MachineCore& core) {
    core.write8(kEditorStepIndex, 0);
    const uint8_t start = core.read8(song_record(core) + 23);
    write_halfword_variable(core, kScrollPositionVariable, start);
    core.write16(kStripScrollOffset, uint16_t(12 - 8 * start));
    mark_backgrounds_dirty(core, 1u << 2);
}

// Succeeds without touching the actor while it is active, so repeated calls do not restart it.
// step_mark_scroll clears the active byte when a scroll reaches its end, and only then does a call
// here spawn it again.
bool start_tracker(MachineCore& core) {
    constexpr uint32_t kTracker = 25;
    const uint32_t record = actor_address(core, kTracker);
    if (core.read8(record + actor::kActive) != 0) return true;
    const uint32_t script = core.read32(kTrackerScripts + 4 * core.read8(kEditorValue));
    if (!spawn_actor(core, kTracker, 1, 116, 69, 64, 0, script)) return false;
    const uint32_t speed = core.read32(song_record(core) + 12);
    // The song speed counts whole pixels in its top byte, as the scroll accumulator does. A speed
    // of 0x1000000, one pixel a step, becomes -0x10000 here; the sign matches the falling offset
    // of a forward scroll.
    core.write32(record + actor::kVelocityX, uint32_t(-int32_t(speed >> 8)));
    core.write32(record + actor::kVelocityHeight, 0);
    core.write32(record + actor::kVelocityY, 0);
    core.write16(record + actor::kX, 0);
    return !core.bad_access;
}

// Byte variable 96 picks the end to test: nonzero for the last step, zero for the first. With 8
// steps in record byte 22, index 7 is the last. The answer goes to byte variable 97. The rank
// screen uses both variables for its own state, so the answer does not outlast a visit there.
void test_step_end(MachineCore& core) {
    const uint8_t index = core.read8(kEditorStepIndex);
    const bool at_end = read_byte_variable(core, 96) != 0 ? core.read8(song_record(core) + 22) == index + 1
                                                          : index == 0;
    write_byte_variable(core, 97, at_end ? 1 : 0);
}

// The argument is the number of a byte variable, not the song itself. A value of 2 in that
// variable places the icon at 48 and takes the third script. The table has five entries before
// kSongPictures begins, so the value must be 0-4.
bool spawn_song_icon(MachineCore& core, uint32_t parameters) {
    const uint32_t c = read_byte_variable(core, core.read16(parameters));
    return spawn_actor(core, 22, 1, 114, int32_t(24 * c), 32, 0, core.read32(kSongIconScripts + 4 * c));
}

// The four bytes are inner width, inner height, column and row; the border adds one tile on every
// side. All 20 rows of 32 entries are cleared first, so text must be drawn after the frame. A row
// has 32 entries, so x + w + 2 above 32 runs on into the next row.
void draw_frame(MachineCore& core, uint32_t parameters) {
    const uint32_t w = core.read8(parameters), h = core.read8(parameters + 1);
    const uint32_t x = core.read8(parameters + 2), y = core.read8(parameters + 3);
    for (uint32_t i = 0; i < 640; ++i) core.write16(kFrameMap + 2 * i, 0);
    auto row = [&](uint32_t r, uint16_t left, uint16_t middle, uint16_t right) {
        const uint32_t at = kFrameMap + 2 * (32 * (y + r) + x);
        core.write16(at, left);
        for (uint32_t i = 0; i < w; ++i) core.write16(at + 2 * (i + 1), middle);
        core.write16(at + 2 * (w + 1), right);
    };
    // Three tiles make the whole border: bit 10 of a map entry flips it horizontally and bit 11
    // vertically. The right corner 1456 is 432 + 1024, and the bottom row is the top row plus
    // 2048.
    row(0, 432, 433, 1456);
    for (uint32_t r = 1; r <= h; ++r) row(r, 434, 435, 1458);
    row(h + 1, 2480, 2481, 3504);
}

// Column and row are at the same offsets as in draw_frame, and the text starts one tile inside
// that corner. Byte 0 is the longest line allowed, here not a width; a longer line makes the call
// fail.
bool draw_frame_text(MachineCore& core, uint32_t parameters) {
    const uint32_t column = core.read8(parameters + 2), row = core.read8(parameters + 3);
    const uint32_t text = text_for_language(core, core.read32(parameters + 4));
    return draw_text_tiles(core, text, kFrameMap + 2 * (32 * (row + 1) + column + 1), 5, core.read8(parameters));
}

// Song 5 is second on its page, so its marker stands at (1 + 5) * 16 = 96.
void place_song_marker(MachineCore& core) {
    set_actor_position(core, 23, 120, int32_t((listed_song(core) + 5) * 16), 0);
}

bool mark_song_marker(MachineCore& core) {
    const bool current = listed_song(core) == core.read8(kSequenceSlot);
    return set_actor_script(core, 23, current ? 0x88FA8C2 : 0x88FA8CA);
}

// The picture pointer is chosen by language, then by the argument byte, then by the editor value.
// Each value has its own 8 bytes in the buffer, a 2 by 2 block of map entries, so showing one
// picture leaves the buffered entries of the others intact.
bool show_part_picture(MachineCore& core, uint32_t parameters) {
    const uint32_t c = core.read8(kEditorValue);
    const uint32_t source =
        core.read32(kPartPictures + 84 * language(core) + 28 * core.read8(parameters) + 4 * c);
    if (!core.copy_guest_bytes(kPartBuffer + 8 * c, source, 8)) return false;
    queue_map_rows(core, kPartBuffer + 8 * c, core.read32(kPartMaps + 4 * c), 2, 2, false);
    return !core.bad_access;
}

uint8_t grid_cell(MachineCore& core, uint32_t row, uint32_t column) {
    return core.read8(kWordGrid + kWordGridRowBytes * row + column);
}

// Grid cells hold learned-flag numbers, and a step id is that number less 69: cell 70 gives step 1
// and cell 72 gives step 3. An empty cell stays 0.
void read_grid_step(MachineCore& core) {
    const uint8_t cell = grid_cell(core, core.read8(kEditorRow), core.read8(kEditorColumn));
    core.write8(kEditorValue, cell != 0 ? uint8_t(cell - 69) : 0);
}

// Gives 1 in an odd column, 2 in an even column below the first row, and 0 in an even column of
// row 0.
void test_column_odd(MachineCore& core) {
    const uint8_t value = core.read8(kEditorColumn) & 1 ? 1 : core.read8(kEditorRow) != 0 ? 2 : 0;
    core.write8(kEditorValue, value);
}

void test_column_even(MachineCore& core) {
    const uint8_t column = core.read8(kEditorColumn);
    // Column 1 of the next row is tested, not column 0, because build_word_grid can put the
    // first-step cell in column 0 of a row that has no learned word.
    const uint8_t value = !(column & 1) ? 1 : grid_cell(core, core.read8(kEditorRow) + 1u, 1) != 0 ? 2 : 0;
    core.write8(kEditorValue, value);
}

// A code through the pair table; the first match wins.
uint8_t translate_code(MachineCore& core, uint8_t code) {
    // A code the table does not list comes back unchanged. The limit of 256 pairs ends the search
    // even if the terminating 0 is absent.
    for (uint32_t k = 0; k < 256; ++k) {
        const uint8_t from = core.read8(kCodePairs + 2 * k);
        if (from == 0 || core.bad_access) break;
        if (from == code) return core.read8(kCodePairs + 2 * k + 1);
    }
    return code;
}

// Writes the two map entries of one code; false when the code has no tiles.
bool put_code_tiles(MachineCore& core, uint8_t code, uint32_t at, uint32_t palette) {
    // A character is one tile wide and two high; the lower tile goes 64 bytes on, which is one
    // 32-entry map row. The palette number takes the top four bits, so palette 5 gives 0x5000.
    const uint16_t colour = uint16_t(palette << 12);
    if (code == 0x37) {
        core.write16(at, colour | 0x1F5);
        core.write16(at + 64, colour | 0x215);
        return true;
    }
    for (uint32_t k = 0; k < 256; ++k) {
        const uint32_t entry = kFontEntries + 4 * k;
        const uint8_t c = core.read8(entry);
        // On false nothing has been written, and draw_text_tiles does not advance, so an unknown
        // code leaves no gap in the line.
        if (c == 0 || core.bad_access) return false;
        if (c != code) continue;
        // An entry packs the code in bits 0-7, the upper tile in bits 8-17 and the lower tile in
        // bits 18-27. For 0x0855F541 the code is 0x41, the upper tile 0x1F5 and the lower tile
        // 0x215. The halfword at +2 starts at bit 16, hence the shift by 2.
        core.write16(at, uint16_t(colour | ((core.read32(entry) >> 8) & 0x3FF)));
        core.write16(at + 64, uint16_t(colour | ((core.read16(entry + 2) >> 2) & 0x3FF)));
        return true;
    }
    return false;
}

constexpr uint32_t kTitleWindows = 0x3003930;  // six
constexpr uint32_t kCellWindows = 0x3003590;   // fifteen
constexpr uint32_t kWindowMap = 0x200FF20;
constexpr uint32_t kBlankWord = 0x86E9061;
constexpr uint32_t kFirstStepRef = 0x86E4200;
constexpr uint32_t kUnlearnedStepRef = 0x86E4214;
// Both tables reach the same references: cell 72 reads 8 bytes past this base, and step id 3 reads
// 12 bytes past the next one, which starts 4 bytes earlier.
constexpr uint32_t kGridWordRefs = 0x86E71F4;  // by cell - 70
constexpr uint32_t kStepWordRefs = 0x86E71F0;  // by step id
constexpr uint32_t kNoTitleText = 0x86E9058;
constexpr uint32_t kFirstLearnedFlag = 69;

// The settings that differ between the editor's windows; reprint_window fixes the rest, including
// a height of two tiles.
struct WindowLook {
    uint8_t width, start_x, spacing, colour, flags;
    uint32_t vram;
};

// Re-initialises a window in place, clears its tile buffer and prints a text.
bool reprint_window(MachineCore& core, uint32_t window, const WindowLook& look, uint32_t text) {
    if (window == 0) return false;
    // The RAM tile buffer sits at the same offset from its base as the window's tiles do from the
    // start of video memory, so moving one moves the other.
    const uint32_t buffer = kLineBufferBase + look.vram - 0x6000000;
    core.write8(window + kWinState, 0);
    core.write8(window + kWinWidth, look.width);
    core.write8(window + kWinHeight, 2);
    core.write8(window + kWinStartX, look.start_x);
    core.write8(window + kWinSpacing, look.spacing);
    core.write8(window + kWinDelay, 0);
    core.write8(window + kWinColour, look.colour);
    core.write8(window + kWinFlags, look.flags);
    core.write32(window + kWinVram, look.vram);
    core.write32(window + kWinLineBuffer, buffer);
    core.write32(window + kWinMap, kWindowMap);
    core.write8(window + kWinScrollLine, 0);
    core.write8(window + kWinIconMask, 0);
    core.write16(window + kWinX, 0);
    core.write16(window + kWinLine, 0);
    // Multiplying by 0x44444444 repeats one 4-bit pixel value over a word: colour 2 gives
    // 0x88888888. The count is in words, 16 for each column of two 32-byte tiles; width 6 is 96
    // words, the 384 bytes between neighbouring cell windows. The fill comes before the new text
    // starts, so the old text does not show through.
    if (!dma_fill_now(core, buffer, (look.colour & 3) * 0x44444444u, 16u * look.width)) return false;
    return !core.bad_access && start_window_text(core, window, text);
}

// The shared parameters have other roles here: the editor value is the grid column, the direction
// byte is the grid row and the slot byte selects the colour.
bool show_grid_cell_text(MachineCore& core) {
    const uint32_t i = core.read8(kEditorValue);
    const uint32_t window = core.read32(kCellWindows + 4 * i);
    const uint8_t colour = uint8_t(core.read8(kEditorSlotByte) + 2);
    const uint32_t vram = i <= 10 ? 0x6000320 + 384 * i : 0x6002900 + 384 * i;
    const uint8_t cell = grid_cell(core, core.read8(kEditorDirection), i);
    // The blank word is the address of a text, while the other two are references that still need
    // the language lookup.
    const uint32_t text = cell == 0    ? kBlankWord
                          : cell == 70 ? text_for_language(core, kFirstStepRef)
                                       : text_for_language(core, core.read32(kGridWordRefs + 4 * (cell - 70u)));
    return reprint_window(core, window, {6, 0, 1, colour, 8, vram}, text);
}

bool show_step_text(MachineCore& core) {
    const uint32_t window = core.read32(kCellWindows + 4 * 14);
    const uint32_t s = core.read8(kEditorValue);
    // Ids 0 and 1 print blank: 0 is an empty place and 1 is what read_grid_step gives for the
    // first-step cell. A higher id shows its word only if flag 69 + id is set, and otherwise the
    // unlearned text.
    const uint32_t text = s < 2 ? kBlankWord
                          : read_flag(core, kFirstLearnedFlag + s)
                              ? text_for_language(core, core.read32(kStepWordRefs + 4 * s))
                              : text_for_language(core, kUnlearnedStepRef);
    return reprint_window(core, window, {6, 255, 1, 3, 8, 0x6003680}, text);
}

// Window 0 for parameter 0, else the window of the slot; the title of the
// stored or the current record.
bool show_slot_title(MachineCore& core, uint32_t parameters, bool stored) {
    const uint32_t slot = core.read8(kEditorSlotByte);
    const bool first = core.read8(parameters) == 0;
    // Slot windows follow window 0, so slot 0 uses window 1 and slot 4 the last one, window 5.
    // Video memory moves in step: 0x6000320 is title_vram(1).
    const uint32_t window = core.read32(kTitleWindows + (first ? 0 : 4 * (slot + 1)));
    const uint32_t vram = first ? 0x6000020 : 0x6000320 + 768 * slot;
    const uint8_t colour = uint8_t(core.read8(kEditorDirection) + 2);
    const uint32_t record =
        stored ? sequence_store_record(core, core.read8(kEditorValue), slot) : kCurrentSequenceRecord;
    // Slots 0-3 print the text that starts at byte 3 of the record. For a higher slot the record
    // address is worked out but not read for the title.
    const uint32_t text = slot > 3 ? kNoTitleText : record + 3;
    return reprint_window(core, window, {12, 0, 136, colour, 0, vram}, text);
}

constexpr uint32_t kWordOrder = 0x86E8E54;  // 86 learned-flag numbers per language
constexpr uint32_t kWordOrderLength = 86;
constexpr uint32_t kDefaultNames = 0x86E41EC;
constexpr uint32_t kDefaultNameCodes = 7;
constexpr uint8_t kFirstStepCell = 70;
constexpr uint32_t kWordsPerRow = 13;
constexpr uint32_t kSongs = 10;

// Title windows 1-5 and cell windows 0-9 share video memory: title 1 covers cells 0 and 1, title 2
// covers cells 2 and 3. Printing in one set overwrites the tiles of the other. Window 0 and cells
// 10-14 lie outside that range.
uint32_t title_vram(uint32_t i) { return 0x6000020 + 768 * i; }
uint32_t cell_vram(uint32_t i) { return i <= 10 ? 0x6000320 + 384 * i : i <= 13 ? 0x6002900 + 384 * i : 0x6003680; }

bool create_editor_windows(MachineCore& core) {
    for (uint32_t i = 0; i < 6; ++i) {
        const uint32_t w = create_message_window(core);
        if (w == 0) return false;
        core.write32(kTitleWindows + 4 * i, w);
        if (!init_message_window(core, w, 12, 2, 0, i == 0 ? 136 : 1, 0, 2, 0, title_vram(i), kWindowMap)) return false;
    }
    for (uint32_t i = 0; i < 15; ++i) {
        const uint32_t w = create_message_window(core);
        if (w == 0) return false;
        core.write32(kCellWindows + 4 * i, w);
        if (!init_message_window(core, w, 6, 2, 255, 1, 0, 2, 8, cell_vram(i), kWindowMap)) return false;
    }
    // Zero tells close_sequence_editor that no message window was opened. open_message_window
    // replaces it later.
    core.write32(kEditorMessageWindow, 0);
    return !core.bad_access;
}

// Default records carry the default name of the game's current language.
void rename_default_records(MachineCore& core) {
    const uint32_t name = core.read32(kDefaultNames + 4 * language(core));
    for (uint32_t song = 0; song < kSongs; ++song) {
        const uint32_t r = sequence_store_record(core, song, 0);
        if (core.read8(r) != kSequenceDefault) continue;
        // Bytes 4-14 are filled with code 1 before the name goes in from byte 5. A five-code name
        // takes bytes 5-9, puts its end at byte 10 and stores 5 in byte 2. Seven codes at most are
        // copied, so the end mark is at byte 12 or before.
        for (uint32_t b = 4; b <= 14; ++b) core.write8(r + b, 1);
        core.write8(r + 15, 0);
        core.write8(r + 16, 0);
        uint32_t length = 0;
        for (; length < kDefaultNameCodes; ++length) {
            const uint8_t code = core.read8(name + length);
            if (code == 0) break;
            core.write8(r + 5 + length, code);
        }
        core.write8(r + 5 + length, 0);
        core.write8(r + 2, uint8_t(length));
    }
}

constexpr uint32_t kSongPictures = 0x20020D0;   // 56 bytes per language
constexpr uint32_t kLockedCorners = 0x86E8234;  // 8 bytes per song, 80 per language
constexpr uint32_t kSongListMaps = 0x86E822C;
constexpr uint32_t kAvailabilityFlags = 0x86E83C4;
constexpr uint32_t kSongEntryMap = 0x2013F60;   // 64 bytes per song
constexpr uint32_t kLockedPicture = 12;
constexpr uint32_t kEntryCount = 28;           // 14 per row
constexpr uint32_t kCompressedLimit = 0x40000;

void set_entry_palettes(MachineCore& core, uint32_t map, uint32_t palette) {
    for (uint32_t i = 0; i < kEntryCount; ++i) {
        const uint32_t at = map + 2 * i;
        // Only the top four bits change, so tile and flip bits are kept: 0x5123 with palette 3
        // becomes 0x3123.
        core.write16(at, uint16_t((core.read16(at) & 0x0FFF) | palette << 12));
    }
}

// One song of the song list: its picture (or the locked one), its palette
// by state, and the copy to the list's map.
bool draw_song_entry(MachineCore& core, uint32_t parameters) {
    const bool listed = core.read8(parameters) != 0;
    const uint32_t s = core.read8(kEditorValue);
    const uint32_t store = read_pointer_register(core, 0);
    const bool received = core.read8(store + kReceivedSongMarks + s) != 0;
    const bool available = s < kSongs && read_flag(core, core.read16(kAvailabilityFlags + 2 * s));
    // Songs 0-9 that are neither available nor received show picture 12. A number from 10 up has
    // no availability flag and uses its own picture.
    const uint32_t f = s < kSongs && !available && !received ? kLockedPicture : s;
    const uint32_t map = listed ? kSongEntryMap + 64 * s : kStripBuffer;
    const uint32_t picture = core.read32(kSongPictures + 56 * language(core) + 4 * f);
    if (!decompress_lz77(core, picture, map, kCompressedLimit)) return false;
    if (f == kLockedPicture) {
        const uint32_t corners = kLockedCorners + 8 * s + 80 * language(core);
        // The picture is 14 entries wide, so these four are the left two columns of both rows. The
        // locked picture is shared, and this block is what differs from song to song.
        const uint32_t entries[4] = {0, 1, 14, 15};
        for (uint32_t k = 0; k < 4; ++k) core.write16(map + 2 * entries[k], core.read16(corners + 2 * k));
    }
    int32_t ignored = 0;
    // The sibling dispatcher is called with no arguments and the length it reports is dropped. Any
    // result but kDone fails the entry before its palette is set or its map queued.
    if (run_sequence_record_script_routine(core, 0x80C8C60, 0, ignored) != kDone) return false;
    // With the direction byte set, a received song in the list gets palette 3 and every other
    // entry palette 5. With it clear, a received song gets palette 6 and the rest keep the
    // palettes of the picture.
    if (core.read8(kEditorDirection) != 0) {
        set_entry_palettes(core, map, received && listed ? 3 : 5);
    } else if (received) {
        set_entry_palettes(core, map, 6);
    }
    const uint32_t list_map = core.read32(kSongListMaps + 4 * core.read8(kEditorSlotByte));
    if (listed) {
        // An unlocked song whose state byte is 0 turns on the actor of its row: song 6 is row 2,
        // so actor 37. Nothing here turns the actor off again.
        if (f < kSongs && core.read8(store + kSequenceStateRecord + s) == 0)
            core.write8(actor_address(core, 35 + s % 4) + actor::kActive, 1);
        // The base 644 is row 10, column 2 of a 32-wide map, and each song takes two rows. Song 6
        // lands at 644 + 256 = 900, which is row 14.
        queue_map_rows(core, map, list_map + 128 * (s % 4) + 644, 14, 2, false);
    } else {
        // The unlisted form is 13 columns wide. Moving the second row down one entry drops the
        // first row's last column and makes the rows 13 apart, as the copy below expects. Going
        // upward reads each entry before it is overwritten.
        for (uint32_t i = 13; i <= 25; ++i) core.write16(map + 2 * i, core.read16(map + 2 * (i + 1)));
        queue_map_rows(core, map, list_map + 4, 13, 2, false);
    }
    return !core.bad_access;
}

// Codes 0 and 0xE0 end the whole text, while 0xE2 ends only a line; draw_text_tiles tells them
// apart.
bool is_line_end(uint8_t code) { return code == 0 || code == 0xE0 || code == 0xE2; }

}  // namespace

// Packs the learned words, in the language's order, into rows of 13 behind a first-step cell. With
// 15 learned, row 0 holds 13 and row 1 holds 2, and the row count is 2. With none, row 0 holds
// only its first-step cell and the count is 0.
void build_word_grid(MachineCore& core) {
    for (uint32_t i = 0; i < kWordGridBytes; ++i) core.write8(kWordGrid + i, 0);
    const uint32_t order = kWordOrder + kWordOrderLength * language(core);
    uint32_t row = 0, column = 0, rows = 0;
    for (uint32_t j = 0; j < kWordOrderLength; ++j) {
        const uint32_t cell = kWordGrid + kWordGridRowBytes * row;
        // This comes before the flag test, so a row just begun gets its first-step cell even if no
        // learned word follows. The count goes up only when column 1 is filled, which leaves such
        // a row out.
        if (column == 0) core.write8(cell + column++, kFirstStepCell);
        const uint8_t flag = core.read8(order + j);
        if (!read_flag(core, flag)) continue;
        core.write8(cell + column, flag);
        rows += column == 1;
        if (++column > kWordsPerRow) {
            ++row;
            column = 0;
        }
    }
    core.write8(kWordGridRows, uint8_t(rows));
}

bool set_up_sequence_editor(MachineCore& core) {
    // The party snapshot is taken first, and close_sequence_editor restores it as its last step,
    // once the windows are gone.
    if (!save_party_snapshot(core) || !create_editor_windows(core)) return false;
    rename_default_records(core);
    build_word_grid(core);
    return !core.bad_access;
}

bool close_sequence_editor(MachineCore& core) {
    for (uint32_t i = 15; i-- > 0;)
        if (!destroy_message_window(core, core.read32(kCellWindows + 4 * i))) return false;
    const uint32_t message = core.read32(kEditorMessageWindow);
    if (message != 0 && !destroy_message_window(core, message)) return false;
    for (uint32_t i = 6; i-- > 0;)
        if (!destroy_message_window(core, core.read32(kTitleWindows + 4 * i))) return false;
    return restore_party_snapshot(core);
}

// A reference is the address of a table with one text address per language; kNoText is passed on
// without being read.
uint32_t text_for_language(MachineCore& core, uint32_t text_ref) {
    if (text_ref == kNoText) return kNoText;
    return core.read32(text_ref + 4 * language(core));
}

bool draw_text_tiles(MachineCore& core, uint32_t text, uint32_t map, uint32_t palette, uint32_t maximum_length) {
    // The extra byte holds the end mark, so a line of exactly the maximum length still fits. Every
    // path after this point frees the block.
    const uint32_t block = heap_alloc(core, maximum_length + 1, true);
    if (block == 0) return false;
    uint32_t source = text;
    bool ended = false;
    for (uint32_t line = 0; line < kMaxLines && !ended && !core.bad_access; ++line) {
        // The line goes into the block first; one longer than the block fails.
        uint32_t length = 0;
        uint8_t code = core.read8(source);
        while (!is_line_end(code) && !core.bad_access) {
            // Lines before the one that is too long have already been drawn and stay on the map.
            if (length >= maximum_length) {
                heap_free(core, block);
                return false;
            }
            core.write8(block + length++, code);
            code = core.read8(source + length);
        }
        core.write8(block + length, 0);
        source += length + 1;
        // Each text line is two tiles high, so lines are two map rows, 128 bytes, apart.
        uint32_t at = map + 128 * line;
        for (uint32_t i = 0; i < length && !core.bad_access; ++i)
            if (put_code_tiles(core, translate_code(core, core.read8(block + i)), at, palette)) at += 2;
        ended = code != 0xE2;
    }
    heap_free(core, block);
    return ended && !core.bad_access;
}

// Draws 15 columns of the stream, starting at the first-drawn-column variable, into a map used as
// a 32-column ring. The direction byte here is the target column, not a direction.
bool draw_mark_columns(MachineCore& core) {
    const uint32_t stream = core.read32(song_record(core) + 4);
    const uint32_t first = read_halfword_variable(core, kFirstDrawnColumnVariable);
    const uint32_t entries = kMarkEntries + 40 * language(core);
    for (uint32_t j = 0; j < kStripColumns; ++j) {
        const uint32_t entry = entries + 4 * (core.read8(stream + 7 + first + j) & 0x7F);
        core.write16(kStripBuffer + 2 * j, core.read16(entry));
        core.write16(kStripBottomRow + 2 * j, core.read16(entry + 2));
    }
    // Column 17 is the last start from which 15 columns fit. From 20, 12 columns go to 20-31 and
    // the other 3 to the start of the ring.
    const uint32_t d = core.read8(kEditorDirection) & 31;
    if (d <= 17) {
        queue_map_rows(core, kStripBuffer, kStripMap + 2 * d, kStripColumns, 2, false);
    } else {
        // The ring's end splits each row in two copies.
        for (uint32_t row = 0; row < 2; ++row) {
            const uint32_t source = kStripBuffer + 30 * row, ring = kStripMap + 64 * row;
            queue_map_rows(core, source, ring + 2 * d, uint8_t(32 - d), 1, false);
            queue_map_rows(core, source + 2 * (32 - d), ring, uint8_t(d - 17), 1, false);
        }
    }
    return !core.bad_access;
}

// Modes 1 and 5 give false here, as step_mark_scroll tests their ends itself. Mode 0 leaves out
// kNoPosition, because 0xFFFF + 1 would pass any 16-bit column count.
bool scroll_end_reached(MachineCore& core, uint32_t mode, uint32_t song, uint32_t position, uint32_t step_index) {
    const uint32_t record = kSongRecords + kSongRecordSize * song;
    switch (mode) {
    case 0: return position != kNoPosition && position + 1 >= core.read16(record + 20);
    case 2: return step_index + 1 == core.read8(record + 22);
    case 3: return step_index == 0;
    case 4: return position == kNoPosition;
    default: return false;
    }
}

// The result byte is 0 while no whole column has passed, 1-8 for the mark on the new column, 9 for
// a column without one and 10 for a stop. The direction byte is read at the start and replaced by
// the position when a column is drawn, so it must be set again before the next call.
bool step_mark_scroll(MachineCore& core) {
    core.write8(kEditorScrollResult, 0);
    const uint32_t mode = core.read8(kEditorValue);
    const uint32_t song = core.read8(kSequenceSong);
    const uint32_t record = song_record(core);
    const uint32_t stream = core.read32(record + 4);
    const bool forward = core.read8(kEditorDirection) == 0;
    uint32_t position = read_halfword_variable(core, kScrollPositionVariable);
    uint8_t index = core.read8(kEditorStepIndex);
    auto stop = [&] {
        core.write8(kEditorScrollResult, kScrollStop);
        return !core.bad_access;
    };
    if (mode != 1 && mode != 5) {
        if (scroll_end_reached(core, mode, song, position, index)) return stop();
    } else {
        if (forward && index + 1 == core.read8(record + 22)) return stop();
        if (!forward && index == 0 && mode == 1) return stop();
        if (mode == 5 && mark_at(core, stream, position) != 0) return stop();
    }

    // The top byte of a speed is whole pixels: mode 1 moves four a call and mode 5 two. Modes 2-4
    // cross a column on every call, and mode 0 uses the song's own speed.
    const uint32_t speeds[6] = {core.read32(record + 12), 0x4000000, kWholeColumn, kWholeColumn, kWholeColumn,
                                0x2000000};
    const uint32_t before = core.read32(kScrollAccumulator);
    const uint32_t after = before + (mode < 6 ? speeds[mode] : 0);
    core.write32(kScrollAccumulator, after);
    // Only a change in the top byte moves the strip, and the fraction is carried over: 0x07C00000
    // plus 0x00800000 is 0x08400000, one pixel. This needs the sum before a whole column is taken
    // off below.
    const int32_t moved = int32_t(after >> 24) - int32_t(before >> 24);
    const uint16_t offset = core.read16(kStripScrollOffset);
    core.write16(kStripScrollOffset, uint16_t(forward ? offset - moved : offset + moved));
    mark_backgrounds_dirty(core, 1u << 2);

    const bool whole = after >= kWholeColumn;
    core.write8(kEditorMarkHere, mark_at(core, stream, whole ? position + 1 : position));
    if (!whole) return !core.bad_access;

    core.write32(kScrollAccumulator, after - kWholeColumn);
    // The mask turns a step back from column 0 into kNoPosition, which is the end that mode 4
    // waits for.
    position = (forward ? position + 1 : position - 1) & 0xFFFF;
    write_halfword_variable(core, kScrollPositionVariable, uint16_t(position));
    if (position != kNoPosition) {
        write_halfword_variable(core, kFirstDrawnColumnVariable, uint16_t(position));
        // draw_mark_columns takes its target from this byte and its source from the variable
        // above, so both must be set before the call.
        core.write8(kEditorDirection, uint8_t(position));
        if (!draw_mark_columns(core)) return false;
    }
    const uint8_t mark = mark_at(core, stream, position);
    core.write8(kEditorScrollResult, mark != 0 ? mark : kNoMark);
    if (mark != 0) {
        // Mode 5 stops on the mark without changing the step index; the other modes count the
        // step, and mode 1 then stops.
        if (mode == 5) {
            core.write8(kEditorScrollResult, kScrollStop);
        } else {
            index = uint8_t(forward ? index + 1 : index - 1);
            core.write8(kEditorStepIndex, index);
            if (mode == 1) core.write8(kEditorScrollResult, kScrollStop);
        }
    }
    // Tested again with the new position and index, so the end is reported on the call that
    // reaches it. Clearing the active byte lets start_tracker spawn the actor next time.
    if (scroll_end_reached(core, mode, song, position, index)) {
        core.write8(actor_address(core, 25) + actor::kActive, 0);
        core.write8(kEditorScrollResult, kScrollStop);
    }
    return !core.bad_access;
}

// Each case reports how many argument bytes its routine takes, 0 when all its input comes from the
// shared parameter bytes. For an unknown address the length is left untouched.
DispatchResult run_sequence_editor_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                                  int32_t& argument_bytes) {
    const uint32_t p = argument_address;
    auto done = [&](int32_t length, bool ok) {
        argument_bytes = length;
        return finish(core, ok);
    };
    // The low bit only marks Thumb code in an ARM routine address, so it is cleared before
    // matching.
    switch (routine & ~1u) {
    case 0x80C6A5C: return done(0, set_up_sequence_editor(core));
    case 0x80C6D3C: return done(0, close_sequence_editor(core));
    case 0x80C750C: return done(4, open_message_window(core, core.read32(p)));
    case 0x80C7594: start_strip(core); return done(0, true);
    case 0x80C75F0: return done(0, start_tracker(core));
    case 0x80C7684: test_step_end(core); return done(0, true);
    case 0x80C76D4: return done(0, step_mark_scroll(core));
    case 0x80C7954: return done(0, draw_mark_columns(core));
    case 0x80C7A90: return done(2, spawn_song_icon(core, p));
    case 0x80C7AD8: draw_frame(core, p); return done(4, true);
    case 0x80C7BC0: return done(8, draw_frame_text(core, p));
    case 0x80C7C20: place_song_marker(core); return done(0, true);
    case 0x80C7C5C: return done(0, mark_song_marker(core));
    case 0x80C7CB0: return done(1, draw_song_entry(core, p));
    case 0x80C7EBC: return done(1, show_slot_title(core, p, true));
    case 0x80C7FC4: return done(1, show_slot_title(core, p, false));
    case 0x80C80B4: return done(1, show_part_picture(core, p));
    case 0x80C811C: return done(0, show_grid_cell_text(core));
    case 0x80C8260: return done(0, show_step_text(core));
    case 0x80C8348:
        // Puts the chosen step id into the current record at the step index; case 0x80C83BC reads
        // it back the same way.
        core.write8(kCurrentSteps + core.read8(kEditorStepIndex), core.read8(kEditorValue));
        return done(0, true);
    case 0x80C8370: read_grid_step(core); return done(0, true);
    case 0x80C83BC:
        core.write8(kEditorValue, core.read8(kCurrentSteps + core.read8(kEditorStepIndex)));
        return done(0, true);
    case 0x80C83E4: test_column_odd(core); return done(0, true);
    case 0x80C8420: test_column_even(core); return done(0, true);
    default: return kNotMine;
    }
}

}  // namespace pn
