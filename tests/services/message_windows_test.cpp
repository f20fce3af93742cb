/*
 * Drives the message window service through whole frames and checks what it leaves in guest
 * memory: window fields, the line buffer, VRAM, the tile map, queued copies and actors. A frame
 * stores the keys, then runs the listed windows, which read text codes, draw glyphs into a shared
 * line buffer and queue it for VRAM. Errors stay in the core's window runner with the code and
 * address at fault. Derived fixtures add a sound driver for the key beep and event scripts that
 * open, fill and close windows.
 */
#include "services/message_windows.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/event_script.h"
#include "machine/machine_core.h"
#include "services/dma_queue.h"
#include "services/heap.h"
#include "services/keypad.h"
#include "services/sound_driver.h"
#include "services/text_printer.h"
#include "support/guest_builder.h"
#include "support/script_writer.h"
#include "support/sound_builder.h"
#include "support/text_fixtures.h"

namespace pn {
namespace {

constexpr uint32_t kVram = 0x06000020;  // tile 1 of character block 0
constexpr uint32_t kLineBuffer = 0x02004740;
// The map has 64 bytes, or 32 entries, per row, so the tests address row i, column j as kMap + 64
// * i + 2 * j.
constexpr uint32_t kMap = 0x06008000;
constexpr uint32_t kText = 0x08100000;
constexpr uint16_t kA = 1;
constexpr uint16_t kB = 2;

// One queued copy, compared as a whole: where the bytes come from, where they go and how many
// there are.
struct Entry {
    uint32_t source, destination, bytes;
    bool operator==(const Entry&) const = default;
};

class Windows : public ::testing::Test {
protected:
    void SetUp() override {
        // Code 1: width 4, pixels 1 2 3 1 2 in every row; codes 2-11 plain
        // blocks of widths 6, 7, 4, ... so tests can tell them apart by x.
        test::put_glyph(rom, 0, 4, {1, 2, 3, 1, 2});
        // Glyph index k belongs to text code k + 1, because code 0 ends a text.
        test::put_glyph(rom, 1, 6, {1, 1, 1, 1, 1, 1});
        test::put_glyph(rom, 2, 7, {2, 2, 2, 2, 2, 2, 2});
        for (uint32_t k = 3; k < 11; ++k) test::put_glyph(rom, k, 4, {3, 3});
        core = test::make_hardware_core(rom.bytes());
        // The heap has to exist before the actor table can be taken from it below. The clearing
        // argument makes all 20 actors of 104 bytes start out inactive.
        init_heap(*core);
        init_dma_queue(*core);
        reset_key_repeat(*core);
        test::GuestWriter guest(*core);
        test::put_empty_window_list(guest);
        actors = heap_alloc(*core, 104 * 20, true);
        guest.put32(kActorTable, actors).put8(kActorCount, 20);
    }

    // Width and height count tiles, and a text line is two tile rows high. The defaults give a
    // window of 64 by 32 pixels that prints without delays. Every window uses the same VRAM and
    // map address, so a second one overwrites the first.
    uint32_t open(uint8_t width = 8, uint8_t height = 4, uint8_t start_x = 0, uint8_t spacing = 1, uint8_t delay = 0,
                  uint8_t colour = 1, uint8_t flags = 0) {
        const uint32_t w = create_message_window(*core);
        EXPECT_NE(w, 0u);
        EXPECT_TRUE(init_message_window(*core, w, width, height, start_x, spacing, delay, colour, flags, kVram, kMap));
        return w;
    }

    // Tests call this after the core was built from rom and expect the core to read the new bytes.
    void text(uint32_t address, std::initializer_list<uint8_t> bytes) { rom.put_bytes(address, bytes); }

    // The keys are stored first so that the windows react to them in the same frame. 4096 is the
    // budget of text bytes for one run.
    bool frame(uint16_t keys = 0) {
        update_keys(*core, keys);
        return run_message_windows(*core, core->window_runner, 4096);
    }

    // The ring index counts words and moves by 3 per entry. 252 is the last start position, so the
    // ring has room for 85 entries and then returns to 0.
    std::vector<Entry> queued() {
        std::vector<Entry> out;
        for (uint32_t i = core->read8(kDmaQueueRead); i != core->read8(kDmaQueueWrite); i = i == 252 ? 0 : i + 3) {
            const uint32_t a = kDmaQueueRing + 4 * i;
            out.push_back({core->read32(a), core->read32(a + 4), core->read32(a + 8)});
        }
        return out;
    }
    // Moving the read index up to the write index drops the waiting copies without carrying them
    // out.
    void clear_queue() { core->write8(kDmaQueueRead, core->read8(kDmaQueueWrite)); }

    uint8_t state(uint32_t w) { return core->read8(w + kWinState); }
    uint16_t x(uint32_t w) { return core->read16(w + kWinX); }
    const ServiceRunner& runner() { return core->window_runner; }
    // Actor 0 is the arrow of the key waits. Setting it active makes it look as if it were already
    // on screen.
    void show_arrow() { core->write8(actors + actor::kActive, 1); }

    // Declared before core, so it is destroyed after it.
    test::RomBuilder rom;
    std::unique_ptr<MachineCore> core;
    uint32_t actors = 0;
};

// New windows join at the tail. The back link holds the address of the word that points to the
// window, either the list head or the previous window's next field, so b points back to a +
// kWinNext and a window that becomes first points back to the head. Destroying the sentinel, null,
// a stranger or an already removed window is refused without a bad access.
TEST_F(Windows, ListLinksAndUnlinks) {
    const uint32_t a = create_message_window(*core);
    const uint32_t b = create_message_window(*core);
    const uint32_t c = create_message_window(*core);
    EXPECT_EQ(core->read32(kWindowListHead), a);
    EXPECT_EQ(core->read32(a + kWinNext), b);
    EXPECT_EQ(core->read32(b + kWinBackLink), a + kWinNext);
    EXPECT_EQ(core->read32(c + kWinNext), kWindowSentinel);
    EXPECT_EQ(core->read32(c + kWinText), kNoText);

    EXPECT_FALSE(destroy_message_window(*core, kWindowSentinel));
    EXPECT_FALSE(destroy_message_window(*core, 0));
    EXPECT_FALSE(destroy_message_window(*core, 0x02001000));  // not in the list
    EXPECT_TRUE(destroy_message_window(*core, b));
    EXPECT_EQ(core->read32(a + kWinNext), c);
    EXPECT_EQ(core->read32(c + kWinBackLink), a + kWinNext);
    EXPECT_TRUE(destroy_message_window(*core, a));
    EXPECT_EQ(core->read32(kWindowListHead), c);
    EXPECT_EQ(core->read32(c + kWinBackLink), kWindowListHead);
    EXPECT_TRUE(destroy_message_window(*core, c));
    EXPECT_EQ(core->read32(kWindowListHead), kWindowSentinel);
    EXPECT_FALSE(destroy_message_window(*core, c));  // already gone
    EXPECT_FALSE(core->bad_access);
}

// Colour group 2 has background pixel 2 * 4 = 8, hence the words 0x88888888. The map numbers its
// tiles row by row from tile 1, the one at kVram: row 1, column 1 of a 4-tile window is 1 + 4 + 1
// = 6.
TEST_F(Windows, InitClearsCharacterDataAndNumbersTheMap) {
    core->write16(kMap + 64 + 2, 0x5000);  // palette bits survive
    const uint32_t w = open(4, 4, 0, 1, 0, 2);
    EXPECT_EQ(core->read32(w + kWinLineBuffer), kLineBuffer);
    EXPECT_EQ(core->read8(w + kWinScrollLine), 1);
    EXPECT_EQ(core->read8(w + kWinPageLines), 1);
    for (uint32_t i = 0; i < 4 * 64; i += 4) EXPECT_EQ(core->read32(kVram + i), 0x88888888u) << i;
    EXPECT_EQ(core->read32(kLineBuffer), 0x88888888u);
    EXPECT_EQ(core->read16(kMap), 1);            // tile base 1
    EXPECT_EQ(core->read16(kMap + 6), 4);        // row 0, column 3
    EXPECT_EQ(core->read16(kMap + 64 + 2), 0x5000 + 6);
    EXPECT_EQ(core->read16(kMap + 3 * 64 + 6), 16);
    EXPECT_TRUE(queued().empty());

    // Queued clearing: one copy of the cleared line buffer per line slot.
    const uint32_t q = create_message_window(*core);
    ASSERT_TRUE(init_message_window(*core, q, 4, 4, 0, 1, 0, 0, kWinFlagQueueClear, kVram, kMap));
    // Four tiles of 32 bytes in two rows make a line of 256 bytes, and a height of 4 holds two of
    // them.
    EXPECT_EQ(queued(), (std::vector<Entry>{{kLineBuffer, kVram, 256}, {kLineBuffer, kVram + 256, 256}}));

    // A width of 0 or a height below one two-row line is refused.
    EXPECT_FALSE(init_message_window(*core, q, 0, 4, 0, 1, 0, 0, 0, kVram, kMap));
    EXPECT_FALSE(init_message_window(*core, q, 4, 1, 0, 1, 0, 0, 0, kVram, kMap));
}

TEST_F(Windows, InitClearsEveryLineSlotAndMapEntryOfItsSizeOnly) {
    // Line slots start at rows 0, 2, 4, ... below the height; the map covers
    // height rows of width entries. Everything just outside stays 0xAAAA.
    struct Case {
        uint8_t width, height;
        uint32_t slots;
    };
    // The slots are half the height, rounded up. Height 3 starts lines at rows 0 and 2, so the
    // character data of row 3 is cleared as well, though the map covers just 3 rows.
    const Case cases[] = {{4, 2, 1}, {4, 3, 2}, {4, 4, 2}, {3, 5, 3}, {1, 6, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.width) << "x" << int(c.height));
        const uint32_t line = c.width * 64u;
        for (uint32_t i = 0; i < line * (c.slots + 1); i += 2) core->write16(kVram + i, 0xAAAA);
        for (uint32_t i = 0; i <= c.height; ++i)
            for (uint32_t j = 0; j <= c.width; ++j) core->write16(kMap + 64 * i + 2 * j, 0xAAAA);
        const uint32_t w = create_message_window(*core);
        ASSERT_TRUE(init_message_window(*core, w, c.width, c.height, 0, 1, 0, 1, 0, kVram, kMap));
        EXPECT_EQ(core->read32(kVram), 0x44444444u);
        EXPECT_EQ(core->read32(kVram + line * c.slots - 4), 0x44444444u);
        EXPECT_EQ(core->read32(kVram + line * c.slots), 0xAAAAAAAAu);
        const uint32_t last = uint32_t(c.width) * c.height;  // the window's last tile, from tile base 1
        // The low ten bits of a map entry are the tile number, and the rest of the old entry is
        // kept: for 4 x 3 that is 0xA800 + 12.
        EXPECT_EQ(core->read16(kMap + 64 * (c.height - 1) + 2 * (c.width - 1)), (0xAAAA & 0xFC00) + last);
        EXPECT_EQ(core->read16(kMap + 64 * c.height), 0xAAAA);
        EXPECT_EQ(core->read16(kMap + 2 * c.width), 0xAAAA);
        ASSERT_TRUE(destroy_message_window(*core, w));
        // Queued clearing: one copy per slot.
        clear_queue();
        const uint32_t q = create_message_window(*core);
        ASSERT_TRUE(init_message_window(*core, q, c.width, c.height, 0, 1, 0, 1, kWinFlagQueueClear, kVram, kMap));
        const std::vector<Entry> copies = queued();
        ASSERT_EQ(copies.size(), c.slots);
        EXPECT_EQ(copies.back(), (Entry{kLineBuffer, kVram + line * (c.slots - 1), line}));
        ASSERT_TRUE(destroy_message_window(*core, q));
        clear_queue();
    }
}

// The map rows move up by one at every height, but only heights 4 and 6 wrap the former top row,
// starting with tile 1, to the bottom and start the second step with a countdown of 2. At height 4
// the bottom row's first tile, 13, moves to row 2 and tile 1 takes its place.
TEST_F(Windows, OnlyFourAndSixRowWindowsScrollTheirText) {
    for (uint8_t height : {3, 4, 5, 6, 7}) {
        SCOPED_TRACE(int(height));
        const uint32_t w = open(4, height, 0, 1, 0, 1);
        core->write8(w + kWinCountdown, 9);
        core->write8(kScrollStepPending, 0);
        const uint16_t bottom = core->read16(kMap + 64 * (height - 1));
        ASSERT_TRUE(scroll_window_text(*core, w, false));
        const bool scrolls = height == 4 || height == 6;
        EXPECT_EQ(core->read8(w + kWinCountdown), scrolls ? 2 : 9);
        EXPECT_EQ(core->read8(kScrollStepPending), scrolls ? 1 : 0);
        EXPECT_EQ(core->read16(kMap + 64 * (height - 1)), scrolls ? 1 : bottom);
        EXPECT_EQ(core->read16(kMap + 64 * (height - 2)), bottom) << "the rows move up in every window";
        ASSERT_TRUE(destroy_message_window(*core, w));
    }
}

TEST_F(Windows, TypedGlyphQueuesItsColumnsUpToTheLineEnd) {
    // A 4-tile line (F = 128 bytes per tile row): up to 96 bytes from the
    // glyph's tile column G onward, in both tile rows; nothing once G reaches F.
    struct Case {
        uint8_t x;
        uint32_t from, bytes;
    };
    // The start is x / 8 * 32 and the length is the smaller of 96 and what is left of 128. At x 16
    // the glyph starts at byte 64 and 64 bytes remain; at x 32 nothing remains, so no copy is
    // queued, yet the delay still runs.
    const Case cases[] = {{0, 0, 96}, {8, 32, 96}, {15, 32, 96}, {16, 64, 64}, {31, 96, 32}, {32, 128, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.x));
        const uint32_t w = open(4, 4, c.x, 1, 2);
        text(kText, {1, 0xE1});
        clear_queue();
        ASSERT_TRUE(start_window_text(*core, w, kText));
        ASSERT_TRUE(frame());
        EXPECT_EQ(state(w), kWindowCharDelay);
        if (c.bytes == 0) {
            EXPECT_TRUE(queued().empty());
        } else {
            EXPECT_EQ(queued(), (std::vector<Entry>{{kLineBuffer + c.from, kVram + c.from, c.bytes},
                                                    {kLineBuffer + 128 + c.from, kVram + 128 + c.from, c.bytes}}));
        }
        ASSERT_TRUE(destroy_message_window(*core, w));
    }
}

TEST_F(Windows, UntimedLineDrawsGlyphsAndQueuesTheLine) {
    const uint32_t w = open();
    text(kText, {1, 1, 0xE1});
    ASSERT_TRUE(start_window_text(*core, w, kText));
    ASSERT_TRUE(frame());
    EXPECT_EQ(state(w), kWindowIdle);
    EXPECT_EQ(x(w), 10);  // two glyphs of 4 plus spacing 1 each

    // Colour group 1: pixel p becomes 4 + p, background 4. The second glyph
    // starts at odd x 5 and keeps pixel 4 drawn by the first glyph.
    for (uint32_t row = 0; row < 16; ++row) {
        // The line buffer stores the whole upper tile row first and then the lower one, so rows
        // 8-15 lie 8 * 32 bytes further on.
        const uint32_t at = kLineBuffer + (row < 8 ? 0 : 8 * 32) + (row % 8) * 4;
        // Two pixels share a byte with the left one in the low half. The first glyph's 5 6 7 5 6
        // gives 0x65, 0x57 and a low half of 6; the second glyph's 5 then fills the high half,
        // which makes 0x56.
        EXPECT_EQ(core->read8(at + 0), 0x65) << row;
        EXPECT_EQ(core->read8(at + 1), 0x57) << row;
        EXPECT_EQ(core->read8(at + 2), 0x56) << row;
        EXPECT_EQ(core->read8(at + 3), 0x76) << row;
        EXPECT_EQ(core->read8(at + 32), 0x65) << row;
        EXPECT_EQ(core->read8(at + 33), 0x44) << row;
    }
    // Without delays nothing is queued per glyph; the complete line follows in one copy when the
    // text ends.
    EXPECT_EQ(queued(), (std::vector<Entry>{{kLineBuffer, kVram, 8 * 64}}));
    EXPECT_EQ(core->read8(kLineNotFlushed), 0);
}

TEST_F(Windows, GlyphsAreCutAtTheLineEdge) {
    // A two-tile line: a glyph at x 12 keeps only its first four pixels, in
    // the second tile of each tile row; nothing past the line changes.
    const uint32_t buffer = 0x02001000;
    for (uint32_t i = 0; i < 256; ++i) core->write8(buffer + i, 0xAA);
    ASSERT_TRUE(draw_glyph(*core, 0x0887C508, buffer, 2, 12, 0));
    // Pixels 12-15 are the last two bytes of a row in the second tile. They receive 1 2 3 1 as
    // 0x21 and 0x13, and the glyph's fifth pixel is dropped.
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t tile = (i % 64) / 32;
        const uint32_t column = i % 4;
        uint8_t expected = 0xAA;
        if (i < 128 && tile == 1 && column >= 2) expected = column == 2 ? 0x21 : 0x13;
        EXPECT_EQ(core->read8(buffer + i), expected) << i;
    }
    EXPECT_FALSE(draw_glyph(*core, 0x0887C508, 0, 2, 0, 0));
    EXPECT_FALSE(draw_glyph(*core, 0x0887C508, 0x01000000, 2, 0, 0));  // a bad line buffer
}

TEST_F(Windows, ColourAndSpeedCodes) {
    const uint32_t w = open(8, 4, 0, 1, 0, 0);
    // Colour group 2, then typing speed 2 (the untimed line so far is
    // flushed first), one typed glyph.
    text(kText, {0xE9, 1, 0xED, 1, 0xE1});
    ASSERT_TRUE(start_window_text(*core, w, kText));
    ASSERT_TRUE(frame());
    EXPECT_EQ(core->read8(w + kWinColour), 2);
    EXPECT_EQ(core->read8(w + kWinDelay), 2);
    // The first glyph is drawn in group 2, so its pixels 1 and 2 become 9 and 0xA.
    EXPECT_EQ(core->read8(kLineBuffer), 0xA9);  // pixels 8 + 1 and 8 + 2
    EXPECT_EQ(state(w), kWindowCharDelay);
    const std::vector<Entry> q = queued();
    // One copy is the untimed line, flushed before typing starts; the other two are the upper and
    // lower tile row of the typed glyph.
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0], (Entry{kLineBuffer, kVram, 8 * 64}));
    EXPECT_EQ(q[1].bytes, 96u);

    // 0xEB switches the delay off and 0xE8 selects group 3, so pixels 1 and 2 become 0xD and 0xE.
    text(kText + 0x10, {0xEB, 0xE8, 1, 0xE1});
    ASSERT_TRUE(start_window_text(*core, w, kText + 0x10));
    // Sets x back to the line start, so the glyph lands in the first byte checked below, whatever
    // the earlier text left there.
    core->write16(w + kWinX, 0);
    ASSERT_TRUE(frame());
    EXPECT_EQ(core->read8(w + kWinDelay), 0);
    EXPECT_EQ(core->read8(kLineBuffer), 0xED);  // colour group 3
    EXPECT_EQ(state(w), kWindowIdle);
}

// A new window is closed until it is initialised. The unmapped text pointers turn a wrongly run
// window into a visible bad access.
TEST_F(Windows, IdleAndClosedWindowsAreSkipped) {
    const uint32_t closed = create_message_window(*core);
    const uint32_t idle = create_message_window(*core);
    core->write8(idle + kWinState, kWindowIdle);
    core->write32(closed + kWinText, 0x01000000);  // would be a bad access if read
    core->write32(idle + kWinText, 0x01000000);
    EXPECT_TRUE(frame());
    EXPECT_FALSE(core->bad_access);
    EXPECT_EQ(core->read32(idle + kWinText), 0x01000000u);
}

// A delay of 2 makes a glyph last three frames: the first draws it, the second counts down and the
// third returns the window to printing. The second glyph therefore comes in frame 4 and the end
// code is read in frame 7.
TEST_F(Windows, CharacterDelayShowsOneGlyphEveryThreeFrames) {
    const uint32_t w = open(8, 4, 0, 1, 2);
    text(kText, {1, 1, 0xE1});
    ASSERT_TRUE(start_window_text(*core, w, kText));
    ASSERT_TRUE(frame());
    EXPECT_EQ(state(w), kWindowCharDelay);
    // The typed glyph's three tile columns in both tile rows.
    EXPECT_EQ(queued(), (std::vector<Entry>{{kLineBuffer, kVram, 96}, {kLineBuffer + 256, kVram + 256, 96}}));
    clear_queue();
    ASSERT_TRUE(frame());
    EXPECT_EQ(state(w), kWindowCharDelay);
    ASSERT_TRUE(frame());
    EXPECT_EQ(state(w), kWindowPrinting);
    EXPECT_EQ(x(w), 5);
    ASSERT_TRUE(frame());
    EXPECT_EQ(x(w), 10);
    ASSERT_TRUE(frame());
    ASSERT_TRUE(frame());
    ASSERT_TRUE(frame());
    EXPECT_EQ(state(w), kWindowIdle);
}

TEST_F(Windows, HoldingBFastForwardsTheRest) {
    const uint32_t w = open(8, 4, 0, 1, 2);
    text(kText, {1, 1, 1, 0xE1});
    ASSERT_TRUE(start_window_text(*core, w, kText));
    ASSERT_TRUE(frame());
    clear_queue();
    // B ends the running delay and removes those that follow, so the two remaining glyphs appear
    // in this frame and x reaches 3 * 5 = 15.
    ASSERT_TRUE(frame(kB));
    EXPECT_EQ(state(w), kWindowIdle);
    EXPECT_EQ(x(w), 15);
    // Untimed now: the whole line goes to VRAM at the end.
    EXPECT_EQ(queued(), (std::vector<Entry>{{kLineBuffer, kVram, 8 * 64}}));

    // A window that keeps its delays on B.
    const uint32_t k = open(8, 4, 0, 1, 2, 1, kWinFlagKeepDelaysOnB);
    text(kText + 0x100, {1, 1, 0xE1});
    ASSERT_TRUE(start_window_text(*core, k, kText + 0x100));
    // With the flag set B changes nothing: after two frames the first glyph's delay is still
    // running.
    ASSERT_TRUE(frame(kB));
    ASSERT_TRUE(frame(kB));
    EXPECT_EQ(state(k), kWindowCharDelay);
    EXPECT_EQ(x(k), 5);
}

TEST_F(Windows, FastForwardLastsPastALineBreakUntilANewPage) {
    show_arrow();
    // Six rows hold three lines, so the break moves to the next line without scrolling.
    const uint32_t w = open(8, 6, 0, 1, 2);
    text(kText, {1, 1, 0xE4, 1, 1, 0xE1});
    ASSERT_TRUE(start_window_text(*core, w, kText));
    ASSERT_TRUE(frame());
    ASSERT_TRUE(frame(kB));  // rest of the line at once, then the break
    EXPECT_EQ(core->read16(w + kWinLine), 1);
    // A line break ends the frame's printing. The no-delay bit is kept next to the printing state,
    // which carries the fast-forward into the next frame.
    EXPECT_EQ(state(w), kWindowNoDelays | kWindowPrinting);
    ASSERT_TRUE(frame());  // B released: the next line is still untimed
    EXPECT_EQ(state(w), kWindowIdle);
    EXPECT_EQ(x(w), 10);
}

// 4095 glyphs and the end code use the budget of 4096 exactly. With one glyph more the end code is
// byte 4097, and the error names its address. The glyphs far beyond the line's edge are cut off
// and do not matter.
TEST_F(Windows, BudgetCountsEveryByteRead) {
    std::vector<uint8_t> glyphs(4095, 1);
    glyphs.push_back(0xE1);
    rom.put_bytes(kText, glyphs);
    const uint32_t w = open();
    ASSERT_TRUE(start_window_text(*core, w, kText));
    ASSERT_TRUE(frame());
    EXPECT_EQ(state(w), kWindowIdle);

    glyphs.back() = 1;  // 4096 glyphs: the stop is one byte too far
    glyphs.push_back(0xE1);
    rom.put_bytes(kText + 0x10000, glyphs);
    ASSERT_TRUE(start_window_text(*core, w, kText + 0x10000));
    EXPECT_FALSE(frame());
    EXPECT_EQ(runner().error, kWindowBudget);
    EXPECT_EQ(runner().address, kText + 0x10000 + 4096);
    EXPECT_FALSE(frame());  // the error stays
}

TEST_F(Windows, UntrustedTextEndsInARunnerError) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;  // placed so that they end at the image's last byte
        uint32_t error;
        uint32_t opcode;
        uint32_t address;
    };
    const Case cases[] = {
        {"unterminated glyphs", {1, 1, 1, 1}, kWindowBadAccess, 0, 0x09000000},
        {"table string index", {0xF0}, kWindowBadAccess, 0xF0, 0x09000000},
        {"number operands", {0xF2, 0x01}, kWindowBadAccess, 0xF2, 0x09000000},
        {"routine operand", {0xF4}, kWindowBadAccess, 0xF4, 0x09000000},
    };
    for (const Case& c : cases) {
        SetUp();
        // Placing the text against the end of the image makes the next byte read fall on
        // 0x09000000, so the cases share one failing address. Plain glyphs report opcode 0, while
        // a control code with missing operands reports itself.
        const uint32_t start = 0x09000000 - uint32_t(c.bytes.size());
        rom.put_bytes(start, c.bytes);
        const uint32_t w = open();
        ASSERT_TRUE(start_window_text(*core, w, start));
        EXPECT_FALSE(frame()) << c.name;
        EXPECT_EQ(runner().error, c.error) << c.name;
        EXPECT_EQ(runner().opcode, c.opcode) << c.name;
        EXPECT_EQ(runner().address, c.address) << c.name;
    }
}

TEST_F(Windows, BrokenListIsAnError) {
    const uint32_t w = create_message_window(*core);
    // A null link ends the walk before it has reached the sentinel, and the runner reports that
    // link as the address.
    core->write32(w + kWinNext, 0);
    EXPECT_FALSE(frame());
    EXPECT_EQ(runner().error, kWindowBroken);
    EXPECT_EQ(runner().address, 0u);

    SetUp();
    const uint32_t loop = create_message_window(*core);
    // A window linked to itself hides the sentinel for good. The run and the creation of another
    // window both have to give up after a bounded number of steps.
    core->write32(loop + kWinNext, loop);
    EXPECT_FALSE(frame());
    EXPECT_EQ(runner().error, kWindowBroken);
    EXPECT_EQ(create_message_window(*core), 0u);  // the walk is bounded too

    SetUp();
    const uint32_t bad = create_message_window(*core);
    core->write8(bad + kWinState, kWindowPrinting);  // printing without a size
    EXPECT_FALSE(frame());
    EXPECT_EQ(runner().error, kWindowBroken);
    EXPECT_EQ(runner().address, bad);
}

TEST_F(Windows, UnknownTextRoutineIsErrorTwoWithItsAddress) {
    // The operand of 0xF4 indexes this table of routine addresses directly: 4 reads the entry at +
    // 16, a known routine, and 3 reads the unknown one.
    core->write32(kTextRoutineTable + 4 * 3, 0x08123457);
    core->write32(kTextRoutineTable + 4 * 4, 0x080CB2A5);  // a routine that does nothing
    const uint32_t w = open();
    text(kText, {0xF4, 4, 1, 0xE1});
    ASSERT_TRUE(start_window_text(*core, w, kText));
    ASSERT_TRUE(frame());
    EXPECT_EQ(state(w), kWindowIdle);
    EXPECT_EQ(x(w), 5);

    text(kText + 0x10, {1, 0xF4, 3, 1, 0xE1});
    ASSERT_TRUE(start_window_text(*core, w, kText + 0x10));
    EXPECT_FALSE(frame());
    EXPECT_EQ(runner().error, kWindowRoutineFailed);
    EXPECT_EQ(runner().opcode, 0xF4u);
    // For a failed routine the runner reports the routine's address instead of the text position.
    EXPECT_EQ(runner().address, 0x08123457u);
}

TEST_F(Windows, EndCodeWaitsForAKey) {
    show_arrow();
    const uint32_t w = open();
    text(kText, {1, 0xE0});
    ASSERT_TRUE(start_window_text(*core, w, kText));
    ASSERT_TRUE(frame());
    // The pointer stays on the end code, so each frame reads it again until a key arrives. The
    // queue count below shows that this does not flush the line a second time.
    EXPECT_EQ(core->read32(w + kWinText), kText + 1);  // stays on the code
    EXPECT_EQ(state(w), kWindowPrinting);
    EXPECT_EQ(queued().size(), 1u);  // the line was flushed once
    ASSERT_TRUE(frame());
    EXPECT_EQ(core->read32(w + kWinText), kText + 1);
    EXPECT_EQ(queued().size(), 1u);
    // A key answers with the beep; without a sound driver started it cannot
    // play, which fails the code.
    EXPECT_FALSE(frame(kA));
    EXPECT_EQ(runner().error, kWindowBroken);
    EXPECT_EQ(runner().opcode, 0xE0u);
    EXPECT_EQ(runner().address, kText + 1);
}

TEST_F(Windows, KeyWaitsHoldThePointerOnTheirCode) {
    // A two-row window has one line, so its page is full at once.
    for (uint8_t code : {0xE0, 0xE2, 0xE3, 0xE5, 0xEE}) {
        SetUp();
        show_arrow();
        const uint32_t w = open(8, 2);
        text(kText, {code, 1, 0xE1});
        ASSERT_TRUE(start_window_text(*core, w, kText));
        ASSERT_TRUE(frame()) << int(code);
        ASSERT_TRUE(frame()) << int(code);
        EXPECT_EQ(core->read32(w + kWinText), kText) << int(code);
        EXPECT_EQ(x(w), 0) << int(code);
        EXPECT_EQ(core->read8(actors + actor::kActive), 1) << int(code);
        // The key's beep cannot play without a started sound driver.
        EXPECT_FALSE(frame(kA)) << int(code);
        EXPECT_EQ(runner().error, kWindowBroken) << int(code);
        EXPECT_EQ(runner().opcode, code) << int(code);
    }
}

// 0xEF waits as long as the speaker's actor is active and the word at its offset 4 equals
// kSpeakerScript. Changing that word ends the wait, and the glyph behind the code follows in the
// same frame. Index 20 is one past the 20 actors, so the code fails.
TEST_F(Windows, SpeakerWaitLastsWhileItsScriptPlays) {
    const uint32_t speaker = actors + 104 * 5;
    test::GuestWriter(*core).put8(kSpeakerIndex, 5).put32(kSpeakerScript, 0x08700000);
    core->write8(speaker + actor::kActive, 1);
    core->write32(speaker + 4, 0x08700000);
    const uint32_t w = open();
    text(kText, {0xEF, 1, 0xE1});
    ASSERT_TRUE(start_window_text(*core, w, kText));
    ASSERT_TRUE(frame());
    EXPECT_EQ(core->read32(w + kWinText), kText);
    core->write32(speaker + 4, 0x08700010);  // another script now
    ASSERT_TRUE(frame());
    EXPECT_EQ(state(w), kWindowIdle);
    EXPECT_EQ(x(w), 5);

    core->write8(kSpeakerIndex, 20);  // outside the table
    ASSERT_TRUE(start_window_text(*core, w, kText));
    EXPECT_FALSE(frame());
    EXPECT_EQ(runner().opcode, 0xEFu);
}

// An icon takes 16 pixels of the line whether or not it can be shown, so the text behind it keeps
// its place.
TEST_F(Windows, IconCodeWithoutATemplateOnlyMovesX) {
    const uint32_t w = open();
    text(kText, {0xF5, 2, 1, 0xE1});
    ASSERT_TRUE(start_window_text(*core, w, kText));
    ASSERT_TRUE(frame());
    EXPECT_EQ(state(w), kWindowIdle);
    EXPECT_EQ(x(w), 16 + 5);
}

// A missing actor table is found when the code runs, and the error carries the window's address,
// not the text position.
TEST_F(Windows, KeyCodesNeedTheActorTable) {
    core->write32(kActorTable, 0);
    const uint32_t w = open();
    text(kText, {0xE2});
    ASSERT_TRUE(start_window_text(*core, w, kText));
    EXPECT_FALSE(frame());
    EXPECT_EQ(runner().error, kWindowBroken);
    EXPECT_EQ(runner().opcode, 0xE2u);
    EXPECT_EQ(runner().address, w);
}

TEST_F(Windows, LineBreaksScrollAFourRowWindowInTwoSteps) {
    const uint32_t w = open(4, 4, 0, 1, 0, 0);
    text(kText, {1, 0xE4, 1, 0xE4, 1, 0xE1});
    ASSERT_TRUE(start_window_text(*core, w, kText));
    ASSERT_TRUE(frame());
    EXPECT_EQ(core->read16(w + kWinLine), 1);
    EXPECT_EQ(state(w), kWindowPrinting);
    ASSERT_TRUE(frame());
    EXPECT_EQ(state(w), kWindowScrollWait);
    EXPECT_EQ(core->read16(w + kWinLine), 2);
    auto row = [&](uint32_t i) {
        std::vector<uint16_t> r;
        for (uint32_t j = 0; j < 4; ++j) r.push_back(core->read16(kMap + 64 * i + 2 * j));
        return r;
    };
    EXPECT_EQ(row(0), (std::vector<uint16_t>{5, 6, 7, 8}));
    EXPECT_EQ(row(3), (std::vector<uint16_t>{1, 2, 3, 4}));
    ASSERT_TRUE(frame());
    EXPECT_EQ(state(w), kWindowScrollWait);
    // The second step completes the scroll of one text line two frames after the first. Printing
    // goes on in the frame after that.
    ASSERT_TRUE(frame());
    EXPECT_EQ(state(w), kWindowPrinting);
    EXPECT_EQ(core->read16(w + kWinScrolls), 1);
    EXPECT_EQ(row(0), (std::vector<uint16_t>{9, 10, 11, 12}));
    EXPECT_EQ(row(2), (std::vector<uint16_t>{1, 2, 3, 4}));
    EXPECT_EQ(row(3), (std::vector<uint16_t>{5, 6, 7, 8}));
    clear_queue();
    ASSERT_TRUE(frame());
    EXPECT_EQ(state(w), kWindowIdle);
    // Line 2 lives in slot 0 again.
    EXPECT_EQ(queued(), (std::vector<Entry>{{kLineBuffer, kVram, 256}}));
}

TEST_F(Windows, ScrolledIconsMoveAndDropAboveTheIconLine) {
    test::WindowTemplateFields fields;
    fields.icon_y = 10;
    test::put_window_template(rom, 0, fields);
    const uint32_t w = open();
    core->write32(w + kWinTemplate, test::kTemplateTable);
    // Bit i of the mask stands for actor 3 + i, so 0x03 claims actors 3 and 4.
    core->write8(w + kWinIconMask, 0x03);
    auto actor = [&](uint32_t i) { return actors + 104 * i; };
    for (uint32_t i = 3; i <= 5; ++i) core->write8(actor(i) + actor::kActive, 1);
    core->write32(actor(3) + actor::kHeight, 12u << 16);
    core->write32(actor(4) + actor::kHeight, 30u << 16);
    core->write32(actor(5) + actor::kHeight, 30u << 16);  // active, but not this window's icon
    // A step moves an icon up by 8 pixels, held in the upper 16 bits of its height. Actor 3 goes
    // from 12 to 4, above the template's limit of 10, and is switched off; actor 4 goes from 30 to
    // 22 and stays.
    ASSERT_TRUE(scroll_window_icons(*core, w, true));
    EXPECT_EQ(core->read8(actor(3) + actor::kActive), 0);
    EXPECT_EQ(core->read32(actor(4) + actor::kHeight), 22u << 16);
    EXPECT_EQ(core->read8(actor(4) + actor::kActive), 1);
    EXPECT_EQ(core->read32(actor(5) + actor::kHeight), 30u << 16);
    EXPECT_EQ(core->read8(w + kWinIconMask), 0x02);
    // 22 - 8 = 14 is still not above the limit of 10, so the icon survives the second step as
    // well.
    ASSERT_TRUE(scroll_window_icons(*core, w, false));
    EXPECT_EQ(core->read32(actor(4) + actor::kHeight), 14u << 16);
    ASSERT_TRUE(hide_window_icons(*core, w));
    EXPECT_EQ(core->read8(actor(4) + actor::kActive), 0);
    EXPECT_EQ(core->read8(w + kWinIconMask), 0);

    // A count of 7 covers actors 0-6, so actor 7 is missing. The call is refused even though the
    // mask no longer names an icon.
    core->write8(kActorCount, 7);  // icons need actors 3-7
    EXPECT_FALSE(hide_window_icons(*core, w));
}

TEST_F(Windows, CentredLinesAreMeasured) {
    // Direct table entry 5 names a TextRef whose language-0 text is three glyphs.
    rom.put32(0x085A4B80 + 4 * 5, 0x08110000);
    rom.put32(0x08110000, 0x08110100);
    text(0x08110100, {1, 1, 1, 0xE1});
    struct Case {
        const char* name;
        std::initializer_list<uint8_t> bytes;
        uint8_t spacing;
        uint16_t x;
    };
    // A start of 255 centres the line in 64 pixels. Widths include the spacing between glyphs but
    // not after the last: two glyphs make 4 + 1 + 4 = 9 and start at 27. Inserted strings count as
    // well, so three glyphs and one more make 19. Spacing 0x88 gives cells of 8 pixels, and
    // measuring stops at a line code such as 0xE2.
    const Case cases[] = {
        {"two glyphs", {1, 1, 0xE1}, 1, (64 - 9) / 2},
        {"a table string", {0xF0, 5, 1, 0xE1}, 1, (64 - 19) / 2},
        {"fixed cells", {0xF0, 5, 1, 0xE1}, 0x88, (64 - 32) / 2},
        {"numbers count nothing", {1, 0xF2, 0, 0, 0xE2, 1}, 1, (64 - 4) / 2},
    };
    uint32_t at = kText;
    for (const Case& c : cases) {
        text(at, c.bytes);
        const uint32_t w = open(8, 4, 255, c.spacing);
        ASSERT_TRUE(start_window_text(*core, w, at)) << c.name;
        EXPECT_EQ(x(w), c.x) << c.name;
        at += 0x100;
    }
}

TEST_F(Windows, InsertedTextsReturnToTheMainText) {
    test::GuestWriter guest(*core);
    // The name's end code closes just the inserted text. Printing then goes on behind 0xE6 with
    // code 2.
    guest.put_bytes(kSecondName, {1, 1, 0});  // 0x00 ends like 0xE1
    guest.put8(kByteVariables + 5, 7);
    const uint32_t w = open(16, 4);
    // 0xF2 takes a format and a variable number: 0x83 pads to three places, and byte variable 5
    // holds 7. The number is printed as another inserted text, codes 1, 1 and 9.
    text(kText, {0xE6, 2, 0xF2, 0x83, 5, 0xE1});
    ASSERT_TRUE(start_window_text(*core, w, kText));
    ASSERT_TRUE(frame());
    EXPECT_EQ(state(w), kWindowIdle);
    // 4 + 4 (name), 6 (code 2), then blank, blank and 9 (digit 7).
    EXPECT_EQ(x(w), 5 + 5 + 7 + 5 + 5 + 5);
    // No return address may be left over once the main text has ended.
    EXPECT_EQ(core->read32(w + kWinReturnText), 0u);
}

TEST_F(Windows, VariantPrefixesPickTheVariantList) {
    // Variant table 0x858CFC8: lists for variants 0, 1, 2; entry 0 of each
    // is a TextRef of code 1 (variant 0) or code 3 (variant 1).
    rom.put32(0x0858CFC8, 0x08120000).put32(0x0858CFCC, 0x08120010).put32(0x0858CFD0, 0x08120020);
    rom.put32(0x08120000, 0x08120100).put32(0x08120010, 0x08120200);
    rom.put32(0x08120100, 0x08120300).put32(0x08120200, 0x08120400);
    text(0x08120300, {1, 0xE1});
    text(0x08120400, {3, 0xE1});
    const uint32_t w = open();
    // The prefix 0xFF picks variant 1 for the code that follows it. Afterwards the variant is 0
    // again, so the next text starts from the default list.
    text(kText, {0xFF, 0xF1, 0, 0xE1});
    ASSERT_TRUE(start_window_text(*core, w, kText));
    ASSERT_TRUE(frame());
    EXPECT_EQ(x(w), 8);  // code 3, width 7
    EXPECT_EQ(core->read8(kTextVariant), 0);

    // In front of a plain glyph the prefix has no visible effect: code 2 prints with its width 6
    // plus spacing 1.
    text(kText + 0x10, {0xFF, 2, 0xE1});
    ASSERT_TRUE(start_window_text(*core, w, kText + 0x10));
    core->write16(w + kWinX, 0);
    ASSERT_TRUE(frame());
    EXPECT_EQ(x(w), 7);  // the glyph itself, variant 0
    EXPECT_EQ(core->read8(kTextVariant), 0);

    // 0x5E selects variant 2 for a variant code.
    rom.put32(0x08120020, 0x08120500).put32(0x08120500, 0x08120600);
    text(0x08120600, {2, 0xE1});
    text(kText + 0x30, {0x5E, 0xF1, 0, 0xE1});
    ASSERT_TRUE(start_window_text(*core, w, kText + 0x30));
    core->write16(w + kWinX, 0);
    ASSERT_TRUE(frame());
    EXPECT_EQ(x(w), 7);  // code 2, width 6

    // Language numbers end at 4 here, so the lookup has to refuse instead of reading past the text
    // pointers.
    core->write8(kLanguageByte, 5);  // no such language
    text(kText + 0x20, {0xF1, 0, 0xE1});
    ASSERT_TRUE(start_window_text(*core, w, kText + 0x20));
    EXPECT_FALSE(frame());
    EXPECT_EQ(runner().error, kWindowBroken);
    EXPECT_EQ(runner().opcode, 0xF1u);
}

// Windows whose key waits can beep: the sound driver runs over synthetic
// tables, song 325 being one empty track on player 0.
class WindowsWithSound : public Windows {
protected:
    static constexpr uint32_t kBeepHeader = 0x08780000;
    void SetUp() override {
        // The base setup builds the core that the driver is started on. The tables and the beep
        // song have to be in the image before init_sound_driver reads them.
        Windows::SetUp();
        test::put_sound_driver_tables(rom);
        test::TrackWriter track(0x08780400);
        track.end().put(rom);
        test::put_song(rom, kTextBeepSong, 0, kBeepHeader, 0, 0, 0x08780100, {track.start()});
        ASSERT_TRUE(init_sound_driver(*core));
    }
    // The first word of player 0 names the song it was given, so it equals the beep's header as
    // soon as the beep was started.
    bool beeped() { return core->read32(test::SoundLayout::player(0)) == kBeepHeader; }
    uint32_t arrow() { return actors; }
};

// Without a key the first frame puts the arrow up and waits. The key then starts the beep, hides
// the arrow and idles the window, while the text pointer remains on the end code.
TEST_F(WindowsWithSound, EndCodeShowsTheArrowThenBeepsAndIdles) {
    const uint32_t w = open();
    text(kText, {1, 0xE0});
    ASSERT_TRUE(start_window_text(*core, w, kText));
    ASSERT_TRUE(frame());
    EXPECT_EQ(core->read8(arrow() + actor::kActive), 1);
    EXPECT_EQ(core->read8(arrow() + actor::kPlacement), kWindowActorMode);
    EXPECT_EQ(core->read8(arrow() + actor::kFlags) & 0x0C, 0);
    EXPECT_EQ(core->read32(arrow() + actor::kScriptBase), 0x088A27C1u);  // no template: the default arrow
    EXPECT_FALSE(beeped());
    ASSERT_TRUE(frame(kA));
    EXPECT_TRUE(beeped());
    EXPECT_EQ(state(w), kWindowIdle);
    EXPECT_EQ(core->read8(arrow() + actor::kActive), 0);
    EXPECT_EQ(core->read32(w + kWinText), kText + 1);  // still on the code
}

// Template 1 lies 44 bytes into the table. Positions have 16 fraction bits: x is 100 plus half a
// pixel, and the height is 50 plus 4.5 pixels (0x48000).
TEST_F(WindowsWithSound, TemplatedArrowStandsAtItsPixels) {
    test::WindowTemplateFields fields;
    fields.arrow_x = 100;
    fields.arrow_y = 50;
    fields.arrow_script = 0x08790000;
    test::put_window_template(rom, 1, fields);
    const uint32_t w = open();
    core->write32(w + kWinTemplate, test::kTemplateTable + 44);
    ASSERT_TRUE(show_more_arrow(*core, w));
    EXPECT_EQ(core->read32(arrow() + actor::kX), (100u << 16) + 0x8000);
    EXPECT_EQ(core->read32(arrow() + actor::kHeight), (50u << 16) + 0x48000);
    EXPECT_EQ(core->read32(arrow() + actor::kY), 0u);
    EXPECT_EQ(core->read32(arrow() + actor::kScriptBase), 0x08790000u);

    // No window, no arrow.
    core->write8(arrow() + actor::kActive, 0);
    for (uint32_t none : {0u, kWindowSentinel}) {
        EXPECT_FALSE(show_more_arrow(*core, none)) << none;
        EXPECT_EQ(core->read8(arrow() + actor::kActive), 0);
    }
}

TEST_F(WindowsWithSound, FullPageScrollsAfterAKey) {
    const uint32_t w = open(4, 4, 0, 1, 0, 0);
    text(kText, {1, 0xE2, 1, 0xE2, 1, 0xE1});
    ASSERT_TRUE(start_window_text(*core, w, kText));
    ASSERT_TRUE(frame());
    EXPECT_EQ(core->read16(w + kWinLine), 1);
    // The page had room for one more line, so the first 0xE2 acted as a plain line break and used
    // it up.
    EXPECT_EQ(core->read8(w + kWinPageLines), 0);
    ASSERT_TRUE(frame());
    ASSERT_TRUE(frame());
    EXPECT_EQ(core->read16(w + kWinLine), 1);  // page full: waiting
    EXPECT_EQ(core->read8(arrow() + actor::kActive), 1);
    // The key is answered with the beep, the first scroll step and a hidden arrow. The page count
    // returns to 1, so the next line code will again break without waiting.
    ASSERT_TRUE(frame(kA));
    EXPECT_TRUE(beeped());
    EXPECT_EQ(state(w), kWindowScrollWait);
    EXPECT_EQ(core->read8(arrow() + actor::kActive), 0);
    EXPECT_EQ(core->read8(w + kWinPageLines), 1);
    ASSERT_TRUE(frame());
    ASSERT_TRUE(frame());
    EXPECT_EQ(core->read16(w + kWinScrolls), 1);
    ASSERT_TRUE(frame());
    EXPECT_EQ(state(w), kWindowIdle);
}

TEST_F(WindowsWithSound, NewPageClearsTheWindowAfterAKey) {
    const uint32_t w = open(8, 4, 0, 1, 0, 1);
    text(kText, {1, 0xEE, 1, 0xE1});
    ASSERT_TRUE(start_window_text(*core, w, kText));
    ASSERT_TRUE(frame());
    clear_queue();
    ASSERT_TRUE(frame(kA));
    // The pointer has moved past 0xEE, because the new page completes the code, unlike the end
    // code, which keeps it.
    EXPECT_EQ(core->read32(w + kWinText), kText + 2);
    EXPECT_EQ(x(w), 0);
    EXPECT_EQ(core->read8(w + kWinScrollLine), 1);
    const std::vector<Entry> q = queued();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].destination, kVram);
    // The whole window, 8 x 4 tiles of 32 bytes, is cleared by a single queued transfer of 1024
    // bytes.
    EXPECT_EQ(q[0].bytes, 8u * 4 * 32);
    // The top bit of the source word is masked off to get a readable address; the word found there
    // is the background of colour group 1.
    EXPECT_EQ(core->read32(q[0].source & 0x7FFFFFFF), 0x44444444u);
    ASSERT_TRUE(frame());
    EXPECT_EQ(state(w), kWindowIdle);
}

TEST_F(Windows, InlineIconsUseActorsThreeToSeven) {
    test::WindowTemplateFields fields;
    fields.icon_x = 2;
    fields.icon_y = -3;
    test::put_window_template(rom, 0, fields);
    // The script table has five entries per icon kind, one for each icon actor, so kind 2 starts
    // at entry 10.
    rom.put32(0x0858E788 + 4 * (5 * 2 + 0), 0x08791000).put32(0x0858E788 + 4 * (5 * 2 + 1), 0x08791100);
    const uint32_t w = open();
    core->write32(w + kWinTemplate, test::kTemplateTable);
    core->write8(actors + 104 * 3 + actor::kActive, 1);  // already in use
    text(kText, {1, 0xF5, 2, 0xF5, 2, 0xE1});
    ASSERT_TRUE(start_window_text(*core, w, kText));
    ASSERT_TRUE(frame());
    const uint32_t first = actors + 104 * 4;
    const uint32_t second = actors + 104 * 5;
    // Actor 3 is busy, so the two icons take slots 1 and 2, that is actors 4 and 5, and the mask
    // holds 2 + 4 = 6.
    EXPECT_EQ(core->read8(w + kWinIconMask), 0x06);
    EXPECT_EQ(core->read32(first + actor::kScriptBase), 0x08791100u);  // icon slot 1 of kind 2
    EXPECT_EQ(core->read32(first + actor::kX), ((2u + 5) << 16) + 0x8000);
    EXPECT_EQ(core->read32(first + actor::kHeight), uint32_t(-3 << 16) + 0x8000);
    EXPECT_EQ(core->read8(first + actor::kPlacement), kWindowActorMode);
    // The second icon stands 16 pixels after the first: text x was 5, then 21. One more icon width
    // gives the final 37.
    EXPECT_EQ(core->read32(second + actor::kX), ((2u + 21) << 16) + 0x8000);
    EXPECT_EQ(x(w), 37);

    // With all five icon actors busy the icon is left out and the text goes on.
    for (uint32_t i = 3; i <= 7; ++i) core->write8(actors + 104 * i + actor::kActive, 1);
    text(kText + 0x10, {0xF5, 2, 0xE1});
    ASSERT_TRUE(start_window_text(*core, w, kText + 0x10));
    core->write16(w + kWinX, 0);
    ASSERT_TRUE(frame());
    EXPECT_EQ(state(w), kWindowIdle);
    EXPECT_EQ(x(w), 16);
    // Actor 8 lies just past the five icon actors, and the search must not spill over into it.
    EXPECT_EQ(core->read8(actors + 104 * 8 + actor::kActive), 0);
}

TEST_F(Windows, IconsBelowTheLastLineStayOnIt) {
    test::put_window_template(rom, 0, test::WindowTemplateFields{});
    struct Case {
        uint8_t height;
        uint16_t line, shown_on;
    };
    // The line's own row until 2 x line reaches the height, then line height / 2 - 1.
    const Case cases[] = {{4, 1, 1}, {4, 2, 1}, {5, 2, 2}, {5, 3, 1}, {6, 2, 2}, {6, 3, 2}};
    for (const Case& c : cases) {
        const uint32_t w = open(8, c.height);
        core->write32(w + kWinTemplate, test::kTemplateTable);
        core->write16(w + kWinLine, c.line);
        // Frees actor 3 again after the previous case, so the icon goes to the first slot and is
        // found where the check looks.
        core->write8(actors + 104 * 3 + actor::kActive, 0);
        ASSERT_TRUE(show_inline_icon(*core, w, 0));
        EXPECT_EQ(core->read32(actors + 104 * 3 + actor::kHeight), (uint32_t(16 * c.shown_on) << 16) + 0x8000)
            << int(c.height) << " " << c.line;
        ASSERT_TRUE(destroy_message_window(*core, w));
    }
}

// Digit d has code d + 2 and a blank is code 1. The format's low bits give the width, where 0
// means as many digits as needed, and 0x80 asks for blanks on the left. A number that is too long
// keeps its last digits: 1234 at width 2 becomes 3 and 4, codes 5 and 6.
TEST(NumberCodes, FormatsPadAndTruncate) {
    struct Case {
        uint8_t format;
        uint16_t value;
        std::vector<uint8_t> codes;  // through the terminator
    };
    const Case cases[] = {
        {0x83, 7, {1, 1, 9, 0}},
        {0x02, 1234, {5, 6, 0}},
        {0x00, 0, {2, 0}},
        {0x00, 65535, {8, 7, 7, 5, 7, 0}},
        {0x86, 12345, {1, 3, 4, 5, 6, 7, 0}},
        {0x03, 5, {7, 0}},
        // Each power of ten gains a digit; the digit count equal to the width keeps them all.
        {0x00, 9, {11, 0}},
        {0x00, 10, {3, 2, 0}},
        {0x00, 9999, {11, 11, 11, 11, 0}},
        {0x00, 10000, {3, 2, 2, 2, 2, 0}},
        {0x04, 1234, {3, 4, 5, 6, 0}},
        {0x84, 1234, {3, 4, 5, 6, 0}},
        {0x85, 1234, {1, 3, 4, 5, 6, 0}},
    };
    test::RomBuilder rom;
    auto core = test::make_hardware_core(rom.bytes());
    for (const Case& c : cases) {
        // The buffer is spoiled before each case, so a terminator left by the previous number
        // cannot pass for the new one.
        for (uint32_t i = 0; i < 7; ++i) core->write8(kNumberBuffer + i, 0xAA);
        format_number_codes(*core, c.format, c.value);
        for (uint32_t i = 0; i < c.codes.size(); ++i)
            EXPECT_EQ(core->read8(kNumberBuffer + i), c.codes[i]) << int(c.format) << " " << c.value << " @" << i;
    }
}

// A slot is 32 bytes, so 40 codes without an end are cut there. The first code, 100, becomes 100 -
// 85 = 15 and the others stay as they are.
TEST(CapitalizedStrings, CopyAtMostThirtyTwoCodes) {
    test::RomBuilder rom;
    std::vector<uint8_t> long_text(40, 100);
    rom.put_bytes(0x08100000, long_text);
    rom.put_bytes(0x08100100, {150, 100, 0xE0, 7});
    auto core = test::make_hardware_core(rom.bytes());
    ASSERT_EQ(copy_capitalized_string(*core, 0x08100000, 0), kCapitalSlots);
    EXPECT_EQ(core->read8(kCapitalSlots), 15);
    for (uint32_t i = 1; i < 32; ++i) EXPECT_EQ(core->read8(kCapitalSlots + i), 100) << i;
    ASSERT_EQ(copy_capitalized_string(*core, 0x08100100, 1), kCapitalSlots + 32);
    EXPECT_EQ(core->read8(kCapitalSlots + 32), 150);  // outside 97-143: unchanged
    EXPECT_EQ(core->read8(kCapitalSlots + 34), 0xE0);
    EXPECT_EQ(core->read32(kCapitalSlots + 36), 0xE1u);  // the rest keeps its fill
}

TEST(CapitalizedStrings, OnlyTheFirstCodeInItsRangeIsRaisedAndTheSlotBoundsTheCopy) {
    struct Case {
        std::vector<uint8_t> text;
        std::vector<uint8_t> slot;  // the slot's first bytes afterwards
    };
    const std::vector<uint8_t> fill{0xE1, 0, 0, 0};
    // The range that is raised runs from 97 to 143, and both ends are tested from inside and
    // outside: 97 becomes 12 and 143 becomes 58, while 96 and 144 stay. In the first case the 97
    // in second place stays too, because only the first code is looked at.
    const Case cases[] = {
        {{96, 97, 0xE1}, {96, 97, 0xE1, 0}},
        {{97, 97, 0xE1}, {12, 97, 0xE1, 0}},
        {{143, 0xE0}, {58, 0xE0, 0, 0}},
        {{144, 0xE0}, {144, 0xE0, 0, 0}},
    };
    test::RomBuilder rom;
    for (uint32_t i = 0; i < std::size(cases); ++i) rom.put_bytes(0x08100000 + 0x40 * i, cases[i].text);
    std::vector<uint8_t> ends_last(31, 100);  // the end code is the slot's last byte
    ends_last.push_back(0xE0);
    rom.put_bytes(0x08100200, ends_last);
    rom.put_bytes(0x08100300, std::vector<uint8_t>(33, 101));
    auto core = test::make_hardware_core(rom.bytes());
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        ASSERT_EQ(copy_capitalized_string(*core, 0x08100000 + 0x40 * i, 0), kCapitalSlots);
        for (uint32_t b = 0; b < cases[i].slot.size(); ++b)
            EXPECT_EQ(core->read8(kCapitalSlots + b), cases[i].slot[b]) << i << " @" << b;
        // The slot is filled with words of 0xE1 before the copy, and a short text leaves the last
        // one in place.
        EXPECT_EQ(core->read32(kCapitalSlots + 28), 0xE1u) << i;
    }
    core->write8(kCapitalSlots + 32, 0x77);  // slot 1 must stay as it is
    ASSERT_EQ(copy_capitalized_string(*core, 0x08100200, 0), kCapitalSlots);
    EXPECT_EQ(core->read8(kCapitalSlots + 30), 100);
    EXPECT_EQ(core->read8(kCapitalSlots + 31), 0xE0);
    ASSERT_EQ(copy_capitalized_string(*core, 0x08100300, 0), kCapitalSlots);
    // The 33rd code would land in slot 1. Its byte still reads 0x77 below, so the copy stopped
    // after 32 codes.
    EXPECT_EQ(core->read8(kCapitalSlots), 101 - 85);
    EXPECT_EQ(core->read8(kCapitalSlots + 31), 101);
    EXPECT_EQ(core->read8(kCapitalSlots + 32), 0x77);
}

class WindowScripts : public Windows {
protected:
    void SetUp() override {
        Windows::SetUp();
        test::WindowTemplateFields fields;
        fields.colour = 1;
        test::put_window_template(rom, 2, fields);
        // Four channels of 80 bytes, cleared so that none of them looks busy at the start.
        channels = heap_alloc(*core, 80 * 4, true);
        test::GuestWriter(*core).put32(0x03002E08, channels).put8(0x03002C80, 4);
        // TextRef with a text per language; language 1 is chosen.
        for (uint32_t l = 0; l < 5; ++l) rom.put32(0x08130000 + 4 * l, 0x08130100 + 0x10 * l);
        text(0x08130110, {1, 1, 0xE1});
        core->write8(kLanguageByte, 1);
    }
    // Windows run after the script, so text started by an opcode is printed in the same frame.
    // frame() comes first in the condition so that it runs even when the script failed.
    bool script_frame() {
        const bool ran = run_event_script(*core, core->event_runner, 4096);
        return frame() && ran;
    }
    uint32_t slot_window(uint32_t n) { return core->read32(kSlotWindows + 4 * n); }
    uint32_t channels = 0;
};

TEST_F(WindowScripts, PrepareAndPrintWaitsUntilIdle) {
    test::ScriptWriter s(0x08140000);
    s.op(56).u8(0).u8(2);
    // The operand 3 is a register number rather than an address, so the opcode takes the TextRef
    // from pointer register 3, stored 12 bytes into the register area.
    s.op(26).u8(0).u32(3);  // pointer register 3 names the TextRef
    s.op(39);
    s.write_to(rom);
    core->write32(kPointerRegisters + 12, 0x08130000);
    const uint32_t w = create_message_window(*core);
    core->write32(kSlotWindows, w);
    test::start_event_script(*core, s.base());

    ASSERT_TRUE(script_frame());  // template chosen, window prepared
    EXPECT_EQ(core->read32(w + kWinTemplate), test::kTemplateTable + 2 * 44);
    EXPECT_EQ(core->read8(kSlotStates), 1);
    EXPECT_EQ(core->read8(w + kWinWidth), 8);
    ASSERT_TRUE(script_frame());  // text started, printed by the runner
    // The pointer rests on the end code, two glyphs into the text of language 1.
    EXPECT_EQ(core->read32(w + kWinText), 0x08130112u);
    EXPECT_EQ(state(w), kWindowIdle);
    EXPECT_EQ(core->read32(kArgumentArea), 0x08130000u);
    // Although the text is finished, the script still stands on the printing opcode: it checks the
    // window before the windows run, so it notices the idle state one frame later.
    EXPECT_NE(core->read32(kScriptPc), 0u);
    ASSERT_TRUE(script_frame());  // idle: the opcode finishes, the script ends
    EXPECT_EQ(core->read32(kScriptPc), 0u);
}

// Opcode 25 opens a window with 1 and closes it with 0. Opening waits until the channel with the
// slot's number is free, and closing takes two frames. What happens to the window in the second
// step depends on the slot state: 0 leaves it in the list, 1 destroys it and empties the slot.
TEST_F(WindowScripts, OpenAndCloseFollowTheChannelAndTheSlotState) {
    test::ScriptWriter s(0x08140000);
    s.op(56).u8(1).u8(2);
    s.op(25).u8(1).u8(1);
    s.op(25).u8(1).u8(0);
    s.op(39);
    s.write_to(rom);
    test::start_event_script(*core, s.base());
    core->write8(channels + 80 + 56, 0x88);  // channel 1 busy

    ASSERT_TRUE(script_frame());
    ASSERT_TRUE(script_frame());
    EXPECT_EQ(slot_window(1), 0u);  // still waiting for the channel
    core->write8(channels + 80 + 56, 0);
    ASSERT_TRUE(script_frame());
    const uint32_t w = slot_window(1);
    ASSERT_NE(w, 0u);
    EXPECT_EQ(state(w), kWindowIdle);
    EXPECT_EQ(core->read32(w + kWinLineBuffer), kLineBuffer);
    const std::vector<Entry> fill = queued();
    // The opening clears the window with one queued fill of 8 x 4 tiles, in the background of
    // template 2's colour group 1.
    ASSERT_EQ(fill.size(), 1u);
    EXPECT_EQ(fill[0].destination, kVram);
    EXPECT_EQ(fill[0].bytes, 8u * 4 * 32);
    EXPECT_EQ(core->read32(fill[0].source & 0x7FFFFFFF), 0x44444444u);

    ASSERT_TRUE(script_frame());  // close, first step
    ASSERT_TRUE(script_frame());  // not prepared by 26: the window stays
    EXPECT_EQ(slot_window(1), w);
    EXPECT_EQ(core->read32(kWindowListHead), w);
    EXPECT_EQ(core->read32(kScriptPc), 0u);

    // Prepared: the close frees it.
    test::ScriptWriter again(0x08150000);
    again.op(25).u8(1).u8(0).op(39);
    again.write_to(rom);
    // Sets by hand the state that opcode 26 would leave, so the same close takes the other path.
    core->write8(kSlotStates + 1, 1);
    test::start_event_script(*core, again.base());
    ASSERT_TRUE(script_frame());
    ASSERT_TRUE(script_frame());
    EXPECT_EQ(slot_window(1), 0u);
    EXPECT_EQ(core->read8(kSlotStates + 1), 0);
    EXPECT_EQ(core->read32(kWindowListHead), kWindowSentinel);
}

TEST_F(WindowScripts, RefusalsBecomeScriptErrorSix) {
    struct Case {
        const char* name;
        std::initializer_list<uint8_t> script;
        uint8_t language;
    };
    // The last two texts use the little-endian address 0x08130000. Slots run from 0 to 3, so 4 is
    // the first number outside.
    const Case cases[] = {
        {"slot 4", {56, 4, 0}, 1},
        {"delay without a window", {84, 0, 3}, 1},
        {"language 5", {27, 0, 0x00, 0x00, 0x13, 0x08}, 5},
        {"prepare without a window", {26, 0, 0x00, 0x00, 0x13, 0x08}, 1},  // slot 0 holds no window
    };
    for (const Case& c : cases) {
        SetUp();
        rom.put_bytes(0x08140000, c.script);
        // Gives the language case a window, so that the language is the one thing left to refuse.
        // The other cases keep an empty slot.
        if (c.script.begin()[0] == 27) core->write32(kSlotWindows, create_message_window(*core));
        core->write8(kLanguageByte, c.language);
        test::start_event_script(*core, 0x08140000);
        EXPECT_FALSE(run_event_script(*core, core->event_runner, 4096)) << c.name;
        EXPECT_EQ(core->event_runner.error, uint32_t(kScriptOperationFailed)) << c.name;
        EXPECT_EQ(core->event_runner.opcode, uint32_t(c.script.begin()[0])) << c.name;
    }
}

// Both opcodes act on the window already in slot 2 as well as on the script's slot data: the delay
// goes into the window itself, and template 3 is stored as a number for the slot and as an
// address, 3 * 44 bytes into the table, in the window.
TEST_F(WindowScripts, DelayAndTemplateOpcodes) {
    const uint32_t w = create_message_window(*core);
    core->write32(kSlotWindows + 8, w);
    test::ScriptWriter s(0x08140000);
    s.op(84).u8(2).u8(9).op(56).u8(2).u8(3).op(1);
    s.write_to(rom);
    test::start_event_script(*core, s.base());
    ASSERT_TRUE(run_event_script(*core, core->event_runner, 4096));
    EXPECT_EQ(core->read8(w + kWinDelay), 9);
    EXPECT_EQ(core->read8(kSlotTemplates + 2), 3);
    EXPECT_EQ(core->read32(w + kWinTemplate), test::kTemplateTable + 3 * 44);
}

}  // namespace
}  // namespace pn
