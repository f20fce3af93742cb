/*
 * Runs the shop's script routines, found by guest address in a table. Loading copies the stock
 * list into at most six rows and must come first, since drawing and the cursor moves read those
 * rows and their count. A row cursor in a byte variable and one colour cursor per row decide what
 * is shown, and each move rewrites its cursor before the preview is rebuilt from it. Buying sets a
 * bit in the ownership table, while payment runs separately, one unit per call. The text entry
 * point adds the shopkeeper's poses.
 */
#include "screens/shop.h"

#include "engine/actor_helpers.h"
#include "engine/actors.h"
#include "engine/game_variables.h"
#include "engine/scene_loading.h"
#include "machine/bios.h"
#include "machine/machine_core.h"
#include "screens/counter.h"
#include "screens/dress_up.h"
#include "screens/screen_dispatch.h"
#include "services/dma_queue.h"
#include "services/sound_driver.h"

namespace pn {

namespace {

constexpr uint32_t kListLimit = 0x10000;
constexpr uint32_t kLz77Limit = 0x40000;
constexpr uint32_t kLanguageByte = 0x200460B;
constexpr uint32_t kListTopMap = 0x8577918;
constexpr uint32_t kListBottomMap = 0x8577924;
constexpr uint32_t kListMap = 0x600C000;
constexpr uint32_t kShadeMap = 0x600E000;
constexpr uint32_t kNamePictures = 0x6004020;
constexpr uint32_t kNamePictureBytes = 704;
constexpr uint32_t kNamePictureWords = 0x2002AF4;  // + 120 x language + 4 x part
constexpr uint32_t kHighlightOff = 0x2013F20;
constexpr uint32_t kHighlightOn = 0x2013F78;
constexpr uint32_t kPreviewPlaces = 0x86E97E2;  // u16 x, u16 height per part
constexpr uint32_t kSwatchX = 0x86E97C3;        // + 5 n + i
constexpr uint32_t kSwatchScripts = 0x2002D4C;
constexpr uint32_t kSlotScripts = 0x2002248;
constexpr uint32_t kVariantPalettes = 0x2002418;
constexpr uint32_t kOwnedMarkScript = 0x88FCB52;
constexpr uint32_t kMoveSong = 302;
constexpr uint32_t kShopkeeper = 24;
constexpr uint8_t kPriorityMask = 12;

// A row is four bytes: the part, the colour count in the low three bits of +1 with owned bits
// above it, and the price at +2.
uint32_t row_address(uint32_t row) { return kShopStock + 4 * row; }
uint8_t row_part(MachineCore& core, uint32_t row) { return core.read8(row_address(row)); }
uint8_t row_colours(MachineCore& core, uint32_t row) { return core.read8(row_address(row) + 1) & 7; }
uint16_t row_price(MachineCore& core, uint32_t row) { return core.read16(row_address(row) + 2); }
uint8_t colour_cursor(MachineCore& core, uint32_t row) { return core.read8(kShopColourCursors + row); }
uint8_t row_cursor(MachineCore& core) { return read_byte_variable(core, kShopRowVariable); }
uint32_t ownership(uint32_t part) { return kPartOwnership + kPartOwnershipSize * part; }
// Variants count down from the top bit: 0 is 0x80, 4 is 0x08, and the five together make 0xF8.
uint8_t variant_bit(uint32_t v) { return v < 8 ? uint8_t(0x80u >> v) : 0; }
uint32_t stock_list(MachineCore& core) {
    return core.read32(kShopStockLists + 4 * read_byte_variable(core, kShopVariable));
}

bool spawn_with_priority(MachineCore& core, uint32_t actor, int32_t x, int32_t height, uint32_t script) {
    if (!spawn_actor(core, actor, 1, 0x71, x, height, 0, script)) return false;
    set_actor_flags(core, actor, kPriorityMask, 4);
    return !core.bad_access;
}

// --- routines

bool pay_one_unit(MachineCore& core) {
    // Moves one unit per call, so a price of 30 takes thirty calls; with nothing left to pay the
    // call succeeds without a redraw.
    const uint16_t to_pay = read_halfword_variable(core, kShopToPayVariable);
    if (to_pay == 0) return true;
    write_halfword_variable(core, kShopToPayVariable, uint16_t(to_pay - 1));
    // Money never goes below nothing.
    const uint16_t money = read_halfword_variable(core, kMoneyVariable);
    if (money != 0) write_halfword_variable(core, kMoneyVariable, uint16_t(money - 1));
    return show_shop_money(core);
}

bool buy(MachineCore& core) {
    // Takes no money; pay_one_unit does that. The bit is added to the byte, so colours bought
    // before stay: 0x80 with variant 2 becomes 0xA0.
    const uint8_t row = row_cursor(core);
    const uint32_t own = ownership(row_part(core, row));
    core.write8(own, core.read8(own) | variant_bit(colour_cursor(core, row)));
    return spawn_actor(core, 12, 1, 0x71, 108, 64, 0, kOwnedMarkScript);
}

// After a purchase the reset moves the cursor to the first colour not owned, and the preview has
// to come second to show it.
bool reset_and_preview(MachineCore& core) {
    const uint8_t row = row_cursor(core);
    reset_colour_cursor(core, row);
    return show_shop_preview(core, row, variant_bit(colour_cursor(core, row)));
}

bool colour_owned(MachineCore& core) {
    const uint8_t row = row_cursor(core);
    write_byte_variable(core, 97,
                        uint8_t(ownership_state(core, row_part(core, row), variant_bit(colour_cursor(core, row)))));
    return true;
}

bool variants_owned(MachineCore& core) {
    write_byte_variable(core, 97, uint8_t(ownership_state(core, row_part(core, row_cursor(core)), 0xF8)));
    return true;
}

bool parts_still_missing(MachineCore& core) {
    write_byte_variable(core, 1, uint8_t(kBasePartCount - core.read8(kOwnedPartCount)));
    return true;
}

// Walks the stock list itself rather than the loaded rows, so it can run before load_shop_stock.
// Variable 97 becomes 1 when a part lacks one of its five bits, and an empty list gives 0. The
// limit ends the walk when no end mark turns up.
bool stock_test(MachineCore& core) {
    const uint32_t list = stock_list(core);
    uint8_t missing = 0;
    for (uint32_t i = 0;; ++i) {
        if (i >= kListLimit) return false;
        const uint8_t part = core.read8(list + 4 * i);
        if (core.bad_access) return false;
        if (part == kNoPart) break;
        if ((core.read8(ownership(part)) & 0xF8) != 0xF8) missing = 1;
    }
    write_byte_variable(core, 97, missing);
    return true;
}

bool show_number_from_parameters(MachineCore& core, uint32_t parameters) {
    return show_number_actors(core, core.read8(parameters), row_cursor(core), core.read8(parameters + 1),
                              core.read8(parameters + 2));
}

enum class Routine : uint8_t {
    kLoad, kDraw, kUp, kDown, kLeft, kRight, kPay, kOwnedCount, kBuy, kResetPreview, kColourOwned,
    kVariantsOwned, kSwatches, kMissing, kStockTest, kNumber,
};

struct Entry {
    uint32_t address;
    Routine routine;
};

constexpr Entry kRoutines[] = {
    {0x80CD654, Routine::kLoad},          {0x80CD734, Routine::kDraw},
    {0x80CD854, Routine::kUp},            {0x80CD8C0, Routine::kDown},
    {0x80CD938, Routine::kLeft},          {0x80CD974, Routine::kRight},
    {0x80CD9C0, Routine::kPay},           {0x80CD9EC, Routine::kOwnedCount},
    {0x80CD9F8, Routine::kBuy},           {0x80CDA54, Routine::kResetPreview},
    {0x80CDA84, Routine::kColourOwned},   {0x80CDABC, Routine::kVariantsOwned},
    {0x80CDAE4, Routine::kSwatches},      {0x80CDAF0, Routine::kMissing},
    {0x80CDB08, Routine::kStockTest},     {0x80CDD7C, Routine::kNumber},
};
constexpr uint32_t kNumberParameterBytes = 3;

bool run(MachineCore& core, Routine routine, uint32_t parameters) {
    switch (routine) {
        case Routine::kLoad: return load_shop_stock(core);
        case Routine::kDraw: return draw_shop_list(core);
        case Routine::kUp: return move_shop_row(core, false);
        case Routine::kDown: return move_shop_row(core, true);
        case Routine::kLeft: return move_shop_colour(core, false);
        case Routine::kRight: return move_shop_colour(core, true);
        case Routine::kPay: return pay_one_unit(core);
        case Routine::kOwnedCount: return show_owned_count(core);
        case Routine::kBuy: return buy(core);
        case Routine::kResetPreview: return reset_and_preview(core);
        case Routine::kColourOwned: return colour_owned(core);
        case Routine::kVariantsOwned: return variants_owned(core);
        case Routine::kSwatches: return show_colour_swatches(core);
        case Routine::kMissing: return parts_still_missing(core);
        case Routine::kStockTest: return stock_test(core);
        case Routine::kNumber: return show_number_from_parameters(core, parameters);
    }
    return false;
}

// The table holds even addresses, so bit 0, which is set in a pointer to Thumb code, is dropped
// first: 0x80CD9C1 finds 0x80CD9C0.
const Entry* find_routine(uint32_t routine) {
    for (const Entry& e : kRoutines)
        if (e.address == (routine & ~1u)) return &e;
    return nullptr;
}

struct Pose {
    uint32_t address, script;
};
constexpr Pose kShopkeeperPoses[] = {
    {0x80CD594, 0x88FCA21}, {0x80CD5A8, 0x88FCA29}, {0x80CD5C8, 0x88FCA3D},
    {0x80CD5DC, 0x88FCA59}, {0x80CD5F0, 0x88FCA70}, {0x80CD604, 0x88FCA8C},
    {0x80CD618, 0x88FCAB7}, {0x80CD62C, 0x88FCACE}, {0x80CD640, 0x88FCAE5},
};
constexpr uint32_t kSpeakingPose = 0x80CD5A8;
constexpr uint32_t kShopkeeperSpeaker = 16;

}  // namespace

// For bits 0xF8 an ownership byte of 0xA0 gives 1, some but not all. With no bits asked for the
// answer is 0, because that case is tested first.
uint32_t ownership_state(MachineCore& core, uint32_t part, uint8_t bits) {
    const uint8_t c = bits & core.read8(ownership(part));
    return c == 0 ? 0 : c == bits ? 2 : 1;
}

// Picks the first variant not owned: 0xC0 in the ownership byte gives 2. With all five owned it
// goes back to 0.
void reset_colour_cursor(MachineCore& core, uint32_t row) {
    const uint8_t owned = core.read8(ownership(row_part(core, row)));
    uint8_t cursor = 0;
    for (uint8_t v = 0; v < 5; ++v) {
        if (!(owned & variant_bit(v))) {
            cursor = v;
            break;
        }
    }
    core.write8(kShopColourCursors + row, cursor);
}

bool load_shop_stock(MachineCore& core) {
    const uint32_t list = stock_list(core);
    uint32_t rows = 0;
    for (;; ++rows) {
        core.write32(kShopRowCount, rows);
        const uint32_t entry = list + 4 * rows;
        const uint8_t part = core.read8(entry);
        if (core.bad_access) return false;
        // The end mark is tested before the room, so a list of exactly six rows is accepted.
        if (part == kNoPart) break;
        // The copy has room for six rows; a longer list would overwrite the colour cursors.
        if (rows >= kShopRows) return false;
        const uint32_t own = ownership(part);
        // Both ownership bytes are merged into the row's upper five bits: a count of 3 with 0xA0
        // owned is stored as 0xA3.
        const uint8_t owned = uint8_t((core.read8(own) | core.read8(own + 1)) & 0xF8);
        core.write8(row_address(rows), part);
        core.write8(row_address(rows) + 1, uint8_t((core.read8(entry + 1) & 7) | owned));
        core.write16(row_address(rows) + 2, core.read16(entry + 2));
    }
    for (uint32_t r = 0; r < kShopRows; ++r) core.write8(kShopColourCursors + r, 0);
    core.write8(0x3002D90, 0x50);
    core.write8(0x3002D91, uint8_t((core.read8(0x3002D91) & 0xC1) | 1));
    core.write8(0x3002D92, 4);
    core.write8(0x3002D93, 8);
    core.write8(0x3002D94, 0);
    // draw_shop_list highlights row 0 but previews the row in this variable, so the two agree when
    // it starts at 0.
    write_byte_variable(core, kShopRowVariable, 0);
    return !core.bad_access;
}

// Each row has 22 tiles, 11 on each of two lines, so row 1 starts at tile 23. Adding 0x2000 moves
// an entry from palette 7 to 9 and leaves its tile alone. The two buffers keep the entries apart
// when move_shop_row queues an off and an on in succession.
void highlight_shop_row(MachineCore& core, uint32_t row, bool on) {
    const uint32_t buffer = on ? kHighlightOn : kHighlightOff;
    for (uint32_t k = 0; k < 22; ++k) core.write16(buffer + 2 * k, uint16_t(0x7001 + 22 * row + k + (on ? 0x2000 : 0)));
    queue_map_rows(core, buffer, 0x600C042 + 128 * row, 11, 2, false);
}

bool draw_shop_list(MachineCore& core) {
    if (!decompress_lz77(core, kListTopMap, kListMap + 2, kLz77Limit)) return false;
    const uint32_t rows = core.read32(kShopRowCount);
    if (rows > kListLimit) return false;
    const uint8_t language = core.read8(kLanguageByte);
    for (uint32_t r = 0; r < rows; ++r) {
        // Each picture is unpacked 704 bytes after the one before, which is 22 tiles of 32 bytes
        // and so matches the 22 tile numbers per row written below.
        const uint32_t picture = core.read32(kNamePictureWords + 120 * language + 4 * row_part(core, r));
        if (!decompress_lz77(core, picture, kNamePictures + kNamePictureBytes * r, kLz77Limit)) return false;
        for (uint32_t j = 0; j < 2; ++j) {
            for (uint32_t c = 0; c < 11; ++c) {
                const uint32_t cell = 33 + 64 * r + 32 * j + c;
                core.write16(kListMap + 2 * cell, uint16_t(0x7001 + 22 * r + 11 * j + c));
                core.write16(kShadeMap + 2 * cell, uint16_t(0x9115 + j));
            }
        }
    }
    if (!decompress_lz77(core, kListBottomMap, kListMap + 2 * (33 + 64 * rows), kLz77Limit)) return false;
    const uint8_t row = row_cursor(core);
    reset_colour_cursor(core, row);
    highlight_shop_row(core, 0, true);
    return show_shop_preview(core, row, variant_bit(colour_cursor(core, row))) && show_owned_count(core) &&
           show_shop_money(core);
}

bool move_shop_row(MachineCore& core, bool down) {
    const uint8_t row = row_cursor(core);
    const uint32_t rows = core.read32(kShopRowCount);
    // At either end the call succeeds with no redraw or sound. The test for 0 rows keeps rows - 1
    // from wrapping to a huge unsigned value.
    if (down ? !(rows != 0 && row < rows - 1) : row == 0) return true;
    const uint8_t next = uint8_t(down ? row + 1 : row - 1);
    highlight_shop_row(core, row, false);
    // Must be set before show_shop_preview, which reads the part and price through this variable.
    write_byte_variable(core, kShopRowVariable, next);
    highlight_shop_row(core, next, true);
    const uint32_t marker = actor_address(core, 25) + actor::kHeight;
    // 0x100000 is 16 units in 16.16 fixed point, the height of a list row of two 8-pixel lines.
    core.write32(marker, core.read32(marker) + (down ? 0x100000u : uint32_t(-0x100000)));
    reset_colour_cursor(core, next);
    return show_shop_preview(core, next, variant_bit(colour_cursor(core, next))) && play_song(core, kMoveSong, 0);
}

bool move_shop_colour(MachineCore& core, bool right) {
    const uint8_t row = row_cursor(core);
    const uint8_t colour = colour_cursor(core, row);
    const uint8_t colours = row_colours(core, row);
    if (right ? !(colours != 0 && colour < colours - 1) : colour == 0) return true;
    const uint8_t next = uint8_t(right ? colour + 1 : colour - 1);
    // Stored first because the preview takes its palette and marker position from the cursor.
    core.write8(kShopColourCursors + row, next);
    return show_shop_preview(core, row, variant_bit(next)) && play_song(core, kMoveSong, 0);
}

bool show_shop_preview(MachineCore& core, uint32_t row, uint8_t bit) {
    // A colour already owned shows the owned mark in place of the part, so no part tiles or
    // palette are loaded for it.
    if ((bit & core.read8(ownership(row_part(core, row)))) == bit) {
        if (!spawn_actor(core, 12, 1, 0x71, 108, 64, 0, kOwnedMarkScript)) return false;
    } else {
        // Part and price come from the row cursor and the palette from the argument, so callers
        // pass the row under the cursor.
        const uint8_t part = row_part(core, row_cursor(core));
        clear_actor(core, 12);
        if (!load_part_tiles(core, part, 0)) return false;
        if (!spawn_with_priority(core, 12, core.read16(kPreviewPlaces + 4 * part),
                                 core.read16(kPreviewPlaces + 4 * part + 2),
                                 core.read32(kSlotScripts + 4 * (part % 3))))
            return false;
        if (!load_part_palette(core, row_part(core, row), colour_cursor(core, row), 0)) return false;
    }
    if (!show_colour_swatches(core)) return false;
    // The price may have fewer digits than the one before, so its three actors are cleared first.
    for (uint32_t a = 21; a <= 23; ++a) clear_actor(core, a);
    const uint16_t price = row_price(core, row_cursor(core));
    write_halfword_variable(core, kShopPriceVariable, price);
    if (!show_number_actors(core, 21, price, 200, 92)) return false;
    // There are five x positions per colour count: count 3, colour 1 is byte 5 x 3 + 1 = 16.
    // show_colour_swatches reads the same table, so the marker lines up with its swatch.
    const uint8_t x = core.read8(kSwatchX + 5 * row_colours(core, row) + colour_cursor(core, row));
    core.write32(actor_address(core, 31) + actor::kX, whole_position(x));
    return !core.bad_access;
}

bool show_colour_swatches(MachineCore& core) {
    const uint8_t row = row_cursor(core);
    const uint8_t part = row_part(core, row);
    const uint32_t n = row_colours(core, row);
    const uint32_t first = flat_variant_index(core, part, 0);
    for (uint32_t i = 0; i < n; ++i) {
        if (!spawn_actor(core, 26 + i, 1, 0x71, core.read8(kSwatchX + 5 * n + i), 15, 0,
                         core.read32(kSwatchScripts + 4 * i)))
            return false;
        // Colour 15 of the variant becomes colour 2 + i of OBJ palette 12.
        queue_dma(core, core.read32(kVariantPalettes + 4 * (first + i)) + 30, 0x5000384 + 2 * i, 2);
        set_actor_flags(core, 26 + i, kPriorityMask, 4);
    }
    // Turns off the swatches an earlier row with more colours left behind: with three colours,
    // actors 29 and 30.
    for (uint32_t a = 26 + n; a <= 30; ++a) core.write8(actor_address(core, a) + actor::kActive, 0);
    return !core.bad_access;
}

bool show_owned_count(MachineCore& core) {
    for (uint32_t a = 13; a <= 17; ++a) clear_actor(core, a);
    return show_number_actors(core, 13, core.read8(kOwnedPartCount), 184, 20) &&
           spawn_with_priority(core, 15, 208, 20, 0x88FCB42) && spawn_with_priority(core, 16, 216, 20, 0x88FCB0A) &&
           spawn_with_priority(core, 17, 224, 20, 0x88FCAF2);
}

bool show_shop_money(MachineCore& core) {
    // A fall from 100 to 99 drops a digit, and without the clearing its actor could stay on
    // screen.
    for (uint32_t a = 18; a <= 20; ++a) clear_actor(core, a);
    return show_number_actors(core, 18, read_halfword_variable(core, kMoneyVariable), 200, 56);
}

DispatchResult run_shop_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                       int32_t& argument_bytes) {
    argument_bytes = 0;
    const Entry* e = find_routine(routine);
    if (e == nullptr) return kNotMine;
    // Guest access can fail without a false result, so bad_access is tested after the run as well;
    // beforehand it stops work on top of an earlier failure.
    if (core.bad_access || !run(core, e->routine, argument_address) || core.bad_access) return kFailed;
    if (e->routine == Routine::kNumber) argument_bytes = kNumberParameterBytes;
    return kDone;
}

DispatchResult run_shop_text_routine(MachineCore& core, uint32_t routine) {
    const uint32_t address = routine & ~1u;
    for (const Pose& pose : kShopkeeperPoses) {
        if (pose.address != address) continue;
        if (core.bad_access) return kFailed;
        set_actor_script(core, kShopkeeper, pose.script);
        if (address == kSpeakingPose) set_speaker(core, kShopkeeperSpeaker, pose.script);
        return core.bad_access ? kFailed : kDone;
    }
    const Entry* e = find_routine(routine);
    // This entry has no parameter bytes, so the one routine that reads them is refused; the others
    // run with address 0, which they do not use.
    if (e == nullptr || e->routine == Routine::kNumber) return kNotMine;
    int32_t bytes = 0;
    return run_shop_script_routine(core, routine, 0, bytes);
}

}  // namespace pn
