// The choice menu on a synthetic image: layout tables, option texts and
// conditions in the cartridge, channel areas and actors in EWRAM, keys
// through the keypad state. Steps that need the window, actor, layer and
// effect services run only once those services exist.
#include "engine/choice_menu.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/actors.h"
#include "engine/background_scripts.h"
#include "engine/event_script.h"
#include "engine/expressions.h"
#include "engine/game_variables.h"
#include "engine/runners.h"
#include "engine/scene_loading.h"
#include "engine/screen_effects.h"
#include "machine/machine_core.h"
#include "services/field_movement.h"
#include "services/heap.h"
#include "services/keypad.h"
#include "services/message_windows.h"
#include "services/sound_driver.h"
#include "services/text_printer.h"
#include "support/guest_builder.h"
#include "support/script_writer.h"
#include "support/sound_builder.h"

namespace pn {
namespace {

using test::GuestWriter;
using test::ScriptWriter;

constexpr uint32_t kLayoutList = 0x08900000;  // layout set 0: nine layout addresses
constexpr uint32_t kLayoutList1 = 0x08900040;
constexpr uint32_t kLayouts = 0x08900100;      // 24 bytes apart
// Texts take 0x100 bytes per id, so ids from 16 on would run into kTextRefs at 0x08911000. The ids
// used here, 1 to 9 and 90, stay clear of it.
constexpr uint32_t kTexts = 0x08910000;
constexpr uint32_t kTextRefs = 0x08911000;
// A list has room for 16 one-word conditions. The longest one built by conditions() has ten.
constexpr uint32_t kConditions = 0x02002000;   // condition lists, 32 bytes apart
constexpr uint32_t kOptionLists = 0x08921000;
constexpr uint32_t kScript = 0x02000100;
constexpr uint32_t kBackgroundArea = 0x02001000;  // below the heap and the sound players
constexpr uint32_t kEffectArea = 0x02001200;
constexpr uint32_t kActorArea = 0x02001400;
constexpr uint32_t kSongHeaders = 0x08700000;      // song s at + 0x40 s, all on player 0
constexpr uint32_t kOpenScript = 0x08930000, kCloseScript = 0x08930010, kRedrawScript = 0x08930020,
                   kEffectScript = 0x08930030;

// A whole condition in one halfword: an immediate operand followed directly by the end operator.
// The reader therefore moves on two bytes per option.
constexpr uint16_t kTrue = expression_word(kOperandImmediate9, kOpEnd, 1);
constexpr uint16_t kFalse = expression_word(kOperandImmediate9, kOpEnd, 0);

// Columns times rows gives the cells of the grid. The width is in tiles, and an option slot owns
// twice that many tile numbers.
struct LayoutSpec {
    uint8_t columns, rows, width;
};

// Layouts by shown count: 1-2: one column of two; 3: one column of three
// with the default menu effect;
// 4: two by two; 5: no columns; 6: two by three, wide; 7: none; 8: twelve
// cells; 9: three by three.
constexpr LayoutSpec kLayoutSpecs[9] = {{1, 2, 6}, {1, 2, 6}, {1, 3, 6}, {2, 2, 6}, {0, 3, 6},
                                        {2, 3, 10}, {0, 0, 0}, {3, 4, 6}, {3, 3, 4}};

// The shown count starts at 1, so a count of 1 gives the first layout. The square layout of set 1
// takes the tenth place, behind these nine.
uint32_t layout_address(uint32_t shown) { return kLayouts + 24 * (shown - 1); }
constexpr uint32_t kSquareLayout = kLayouts + 24 * 9;
uint32_t text_of(uint32_t id, uint32_t language) { return kTexts + 0x100 * id + 0x10 * language; }

// Holds the cartridge contents that the tests share. The tests only read it, and whatever a test
// changes lives in the RAM of its own core.
struct MenuImage {
    test::RomBuilder rom;
    MenuImage() {
        rom.put32(kChoiceLayoutTable, kLayoutList).put32(kChoiceLayoutTable + 4, kLayoutList1);
        for (uint32_t n = 1; n <= 9; ++n) {
            const LayoutSpec& l = kLayoutSpecs[n - 1];
            const uint32_t a = layout_address(n);
            // Seven shown options get a null layout address, which the set-up has to refuse.
            rom.put32(kLayoutList + 4 * (n - 1), n == 7 ? 0 : a);
            // Set 1 is all placeholders except a two-by-two grid for three options.
            rom.put32(kLayoutList1 + 4 * (n - 1), n == 3 ? kSquareLayout : 0x08900F00 + n);
            rom.put32(a + kLayoutOpenScript, kOpenScript).put32(a + kLayoutCloseScript, kCloseScript);
            // The layout for three options names no effect script, which makes the menu fall back
            // to its default effect. The others name kEffectScript.
            rom.put32(a + kLayoutEffectScript, n == 3 ? 0 : kEffectScript).put32(a + kLayoutRedrawScript, kRedrawScript);
            rom.put8(a + kLayoutColumns, l.columns).put8(a + kLayoutRows, l.rows).put8(a + kLayoutOptionWidth, l.width);
            // These offsets come back in the cursor checks: column 0 is drawn at x 12 and row 0 at
            // y 40.
            rom.put8(a + kLayoutTextX, 4).put8(a + kLayoutCursorX, 12).put8(a + kLayoutCursorY, 40);
        }
        rom.put32(kSquareLayout + kLayoutOpenScript, kOpenScript).put32(kSquareLayout + kLayoutCloseScript, kCloseScript);
        rom.put32(kSquareLayout + kLayoutRedrawScript, kRedrawScript);
        rom.put8(kSquareLayout + kLayoutColumns, 2).put8(kSquareLayout + kLayoutRows, 2);
        rom.put8(kSquareLayout + kLayoutOptionWidth, 6);
        // Text ids 1-9 and 90: a TextRef with one text per language; id 0 is the no-text value.
        rom.put32(kOptionTextRefs, kNoText);
        for (uint32_t id : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 90u}) {
            const uint32_t ref = kTextRefs + 0x20 * id;
            // Both tables are indexed with the full id. Name ids are not counted from
            // kFirstNameOption, so id 90 is entry 90 of kOptionNames.
            rom.put32((id >= kFirstNameOption ? kOptionNames : kOptionTextRefs) + 4 * id, ref);
            for (uint32_t lang = 0; lang < 5; ++lang) {
                rom.put32(ref + 4 * lang, text_of(id, lang));
                // The first code depends on the id and the second on the language, so texts can be
                // told apart. Id 90 starts with 100 + 90 % 40 = 110, the number the capitalising
                // test works from.
                rom.put_bytes(text_of(id, lang), {uint8_t(100 + id % 40), uint8_t(lang + 1), 0xE1});
            }
        }
        // An option list naming ids 1-9, and one with the name id 90 first.
        rom.put_bytes(kOptionLists, {1, 2, 3, 4, 5, 6, 7, 8, 9});
        rom.put_bytes(kOptionLists + 16, {90, 2, 3});
        // Standing scripts of characters 0 and 1 by facing.
        rom.put32(kCharacterTables + 4, 0x08710000).put32(kCharacterTables + 12, 0x08710100);
        // The low digit of a script address is the facing it belongs to, and 0x100 separates the
        // two characters. Facing 3 of character 1 is 0x08720103.
        for (uint32_t f = 1; f <= 4; ++f)
            rom.put32(0x08710000 + 4 * (f - 1), 0x08720000 + f).put32(0x08710100 + 4 * (f - 1), 0x08720100 + f);
        rom.put32(kCompanionTables, 0x08710200).put32(kCompanionTables + 4, 0x08710200);  // companions' tables
        rom.put32(0x08720200, 0);  // the scripts lie inside the image
        // The menu's sounds as silent songs on player 0.
        test::put_sound_driver_tables(rom);
        // Header addresses encode the song number in steps of 0x40. last_sound() relies on that to
        // turn a player's header back into a song.
        for (uint32_t song : {kMenuOpenSound, kCursorMoveSound, kConfirmSound, kCancelSound, kCancelRefusedSound})
            test::put_song(rom, song, 0, kSongHeaders + 0x40 * song, 0, 0, 0x08700100, {});
    }
};

class ChoiceMenu : public ::testing::Test {
protected:
    // The image is built once for the suite and shared through a static pointer. Each SetUp makes
    // a new core from its bytes.
    static void SetUpTestSuite() { image_ = new MenuImage(); }
    static void TearDownTestSuite() {
        delete image_;
        image_ = nullptr;
    }

    // Tests that loop over cases call this again to get a fresh machine. The core has to exist
    // first, as the later calls write into its memory.
    void SetUp() override {
        core_ = test::make_hardware_core(image_->rom.bytes());
        init_script_runner(runner(), core(), nullptr, 0);
        ASSERT_TRUE(init_sound_driver(core()));
        init_heap(core());
        init_window_list(core());
        reset_key_repeat(core());
        GuestWriter g(core());
        // Of the four actors, 0 and 1 draw the two halves of the cursor, while the standing test
        // uses 2 and 3 as player and partner.
        g.put32(kBackgroundChannels, kBackgroundArea).put8(kBackgroundChannelCount, 2);
        g.put32(kEffectChannels, kEffectArea).put8(kEffectChannelCount, 2);
        g.put32(kActorTable, kActorArea).put8(kActorCount, 4);
        // The player's animations are left alone unless a test asks otherwise.
        g.put8(kMenuFlags, kMenuKeepAnimations);
    }

    MachineCore& core() { return *core_; }
    ScriptRunner& runner() { return core_->event_runner; }

    // A condition list in RAM: one single-word expression per option.
    uint32_t conditions(const std::vector<bool>& shown) {
        // Each call takes the next 32 bytes, so lists made within one test do not overwrite each
        // other. The third call, for example, answers 0x02002040.
        const uint32_t at = kConditions + 32 * next_list_++;
        std::vector<uint8_t> bytes;
        for (bool s : shown) {
            const uint16_t w = s ? kTrue : kFalse;
            // Guest halfwords are little-endian, so the low byte goes first.
            bytes.push_back(uint8_t(w));
            bytes.push_back(uint8_t(w >> 8));
        }
        GuestWriter(core()).put_bytes(at, bytes);
        return at;
    }

    // A script: opcode 69 with the given operands, opcode 36, then a marker and the
    // end. Answers opcode 36's operand address.
    uint32_t menu_script(uint8_t layout_set, uint8_t flags, uint8_t cancel, uint16_t start, uint8_t count,
                         uint32_t options, uint32_t condition_list) {
        ScriptWriter s(kScript);
        s.op(69).u8(layout_set).u8(flags).u8(cancel).u16(start);
        // Opcode 69 and its operands take six bytes, so the menu opcode sits at kScript + 6 and
        // the answer is kScript + 7. That is what the script pc holds while opcode 36 repeats.
        // Tests pass the answer minus 1 to start right at the menu.
        const uint32_t menu = s.here();
        s.op(36).u8(count).u32(options).u32(condition_list);
        // The marker is written only when opcode 36 lets the script go on, which is how
        // menu_finished() tells a closed menu from a waiting one.
        s.op(46).u16(40).u16(0xD0E).op(39);
        GuestWriter g(core());
        s.write_to(g);
        test::start_event_script(core(), kScript);
        return menu + 1;
    }

    bool frame(KeyMask keys = 0) {
        // Keys are sampled before the script runs, so the menu sees them in the same frame.
        // Calling with no argument releases them.
        if (!update_keys(core(), keys)) return false;
        return run_event_script(core(), runner(), 4096);
    }
    bool menu_finished() { return read_halfword_variable(core(), 40) == 0xD0E; }

    // The menu sound started last (0 for none).
    uint32_t last_sound() {
        // The player's header word is 0 until a song starts, so anything below the first header
        // counts as no sound.
        const uint32_t header = core().read32(test::SoundLayout::player(0));
        return header >= kSongHeaders ? (header - kSongHeaders) / 0x40 : 0;
    }

    // Byte 56 is the channel's layer mask, and a value other than zero means that a script is
    // running. These tests never run the background scripts, so the byte changes only when the
    // menu starts a script or a test writes it here.
    void set_channel_busy(bool busy) { core().write8(kBackgroundArea + 56, busy ? 0x08 : 0); }
    uint16_t state() { return core().read16(kMenuState); }
    uint32_t slot(uint32_t k, uint32_t field) { return core().read32(kChoiceSlots + kChoiceSlotSize * k + field); }
    uint8_t column() { return core().read8(kCursorColumn); }
    uint8_t row() { return core().read8(kCursorRow); }

    // A menu already in its choosing state: `options` in the slots, shown count n.
    void choosing(const std::vector<uint32_t>& options, const std::vector<bool>& dimmed, uint8_t col, uint8_t r) {
        // Writes the state by hand, without opening the menu, so no windows or cursor actors
        // exist. It suits steps that do not draw, unless those services can cope on their own.
        GuestWriter g(core());
        for (uint32_t k = 0; k < kChoiceSlotCount; ++k) {
            const uint32_t a = kChoiceSlots + kChoiceSlotSize * k;
            g.put32(a + kChoiceOption, k < options.size() ? options[k] : 0);
            g.put32(a + kChoiceDimmed, k < dimmed.size() && dimmed[k] ? 1 : 0);
        }
        // The shown count is the size of the list, zeros included. {1, 2, 0} still selects the
        // layout for three and leaves its last cell empty.
        g.put8(kShownOptions, uint8_t(options.size())).put16(kMenuState, 2);
        g.put8(kCursorColumn, col).put8(kCursorRow, r);
    }
    // The operands for count, options and conditions are 0 because the slots are already filled
    // when this is called.
    bool step(uint32_t& value) { return run_choice_menu_step(core(), 0, 0, 0, value); }
    bool step() {
        uint32_t v = 0;
        return step(v);
    }

    void expect_error6(uint32_t pc) {
        // The address is that of opcode 36's operands, even when the cause lies in a condition or
        // a layout elsewhere.
        EXPECT_EQ(runner().error, kScriptOperationFailed);
        EXPECT_EQ(runner().opcode, 36u);
        EXPECT_EQ(runner().address, pc);
    }

    static MenuImage* image_;
    std::unique_ptr<MachineCore> core_;
    // SetUp does not reset this, so looping tests keep moving on to new list addresses.
    uint32_t next_list_ = 0;
};

MenuImage* ChoiceMenu::image_ = nullptr;

// --- preparing: opcodes 69 and 91

TEST_F(ChoiceMenu, PrepareStoresTheMenuAndTheStartOption) {
    // A start of 0 to 15 is taken as it is, 16 to 511 names a byte variable, and 512 to 527 names
    // byte variables 0 to 15. The stored option is one higher: 515 reads variable 3, which holds
    // 2, and gives 3. From 528 on the result is 1.
    struct Case {
        uint16_t start;
        uint32_t expected;
    };
    // Byte variable 3 holds 2, variable 16 holds 4, variable 511 holds 6.
    const Case cases[] = {{0, 1}, {15, 16}, {16, 5}, {511, 7}, {512, 1}, {515, 3}, {527, 1}, {528, 1}, {0xFFFF, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        SetUp();
        write_byte_variable(core(), 3, 2);
        write_byte_variable(core(), 16, 4);
        write_byte_variable(core(), 511, 6);
        // The mask is filled beforehand so that the clearing done by opcode 69 can be seen.
        GuestWriter(core()).put16(kOptionMask, 0xFFFF).put8(kMenuFlags, 0);
        ScriptWriter s(kScript);
        s.op(69).u8(5).u8(0x21).u8(7).u16(c.start).op(46).u16(40).u16(1).op(39);
        GuestWriter g(core());
        s.write_to(g);
        test::start_event_script(core(), kScript);
        ASSERT_TRUE(run_event_script(core(), runner(), 4096));
        EXPECT_EQ(read_halfword_variable(core(), 40), 1);  // no yield: the next opcode ran in the same frame
        EXPECT_EQ(core().read8(kMenuLayoutSet), 5u);
        EXPECT_EQ(core().read8(kMenuFlags), 0x21u);
        EXPECT_EQ(core().read16(kOptionMask), 0u);
        EXPECT_EQ(core().read32(kCancelValue), 7u);
        EXPECT_EQ(core().read32(kStartOption), c.expected);
    }
}

// Opcode 91 stores its operand unchanged. Opcode 69 clears the mask, so a script has to run 91
// after 69 for the dimming to last.
TEST_F(ChoiceMenu, OptionMaskOpcode) {
    ScriptWriter s(kScript);
    s.op(91).u16(0x8005).op(39);
    GuestWriter g(core());
    s.write_to(g);
    test::start_event_script(core(), kScript);
    ASSERT_TRUE(run_event_script(core(), runner(), 4096));
    EXPECT_EQ(core().read16(kOptionMask), 0x8005u);
}

TEST_F(ChoiceMenu, LayoutForCount) {
    // Counts from 1 to 9 are valid. A null entry, as for 7, also answers 0, while any other entry
    // is returned without looking at what it points to, as the placeholder of set 1 shows.
    EXPECT_EQ(layout_for_count(core(), 0), 0u);
    EXPECT_EQ(layout_for_count(core(), 10), 0u);
    EXPECT_EQ(layout_for_count(core(), 3), layout_address(3));
    EXPECT_EQ(layout_for_count(core(), 7), 0u);
    core().write8(kMenuLayoutSet, 1);
    EXPECT_EQ(layout_for_count(core(), 9), 0x08900F09u);
}

TEST_F(ChoiceMenu, PlaceCursorSplitsTheIndexByColumns) {
    // Column is the index modulo the columns and row is the quotient: 5 with two columns gives 1
    // and 2, and 7 with three columns gives 1 and 2 as well.
    ASSERT_TRUE(place_choice_cursor(core(), layout_address(6), 5));  // two columns
    EXPECT_EQ(column(), 1);
    EXPECT_EQ(row(), 2);
    ASSERT_TRUE(place_choice_cursor(core(), layout_address(9), 7));  // three columns
    EXPECT_EQ(column(), 1);
    EXPECT_EQ(row(), 2);
    // A grid of nine cells ends at index 8. The two layouts below are refused even for index 0,
    // because the grid itself is tested: zero columns cannot divide, and twelve cells are too
    // many.
    EXPECT_FALSE(place_choice_cursor(core(), layout_address(9), 9));
    EXPECT_FALSE(place_choice_cursor(core(), layout_address(5), 0));  // no columns
    EXPECT_FALSE(place_choice_cursor(core(), layout_address(8), 0));  // twelve cells
}

// --- setting up

TEST_F(ChoiceMenu, SetUpWaitsWhileChannelZeroIsBusy) {
    const uint32_t pc = menu_script(0, kMenuKeepAnimations, 0, 0, 3, kOptionLists, conditions({true, true, true}));
    // A leftover result is put in place first, to show that the waiting step itself writes 0 into
    // the result word.
    write_result_word(core(), 0x77);
    set_channel_busy(true);
    for (int f = 0; f < 3; ++f) {
        ASSERT_TRUE(frame());
        EXPECT_EQ(state(), 0u);
        EXPECT_EQ(read_result_word(core()), 0u);
        // The opcode repeats: same opcode, same pc.
        EXPECT_EQ(core().read8(kScriptOpcode), 36u);
        EXPECT_EQ(core().read32(kScriptPc), pc);
    }
    EXPECT_EQ(core().read8(kShownOptions), 0u);  // conditions not read yet
}

TEST_F(ChoiceMenu, ConditionsFillTheSlotsInOrderWithTheirDimmedBits) {
    // Options 1-4 with option 2 hidden and option 3 dimmed.
    const uint32_t list = conditions({true, false, true, true});
    // Bit 2 of the mask stands for the third option in the list, not the third slot. Option 3 ends
    // up in slot 1 because option 2 is hidden, and is still the dimmed one. The stale 9 in slot 4
    // has to be cleared.
    GuestWriter(core()).put16(kOptionMask, 0x0004).put32(kChoiceSlots + 4 * kChoiceSlotSize, 9);
    uint32_t value = 7;
    run_choice_menu_step(core(), 4, kOptionLists, list, value);  // the opening itself is tested below
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(core().read8(kShownOptions), 3u);
    const uint32_t options[] = {1, 3, 4, 0, 0};
    const uint32_t dimmed[] = {0, 1, 0};
    for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(slot(k, kChoiceOption), options[k]) << k;
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(slot(k, kChoiceDimmed), dimmed[k]) << k;
    // Four conditions of two bytes were read. The hidden option's condition is consumed too,
    // otherwise the following ones would be read from the wrong place.
    EXPECT_EQ(core().read32(kTestCursor), list + 8);  // each condition read where the last one ended
}

TEST_F(ChoiceMenu, SetUpFailures) {
    struct Case {
        const char* name;
        std::vector<bool> shown;
        uint8_t channel_count;
        uint32_t channel_area;
    };
    // The number of shown options selects the faulty layout: 7 has no layout, 5 has one without
    // columns and 8 has one of twelve cells. The last two cases keep a good layout and take away
    // the background channels.
    const Case cases[] = {
        {"ten shown options", std::vector<bool>(10, true), 2, kBackgroundArea},
        {"nothing shown", {false, false}, 2, kBackgroundArea},
        {"no layout for seven", std::vector<bool>(7, true), 2, kBackgroundArea},
        {"layout without columns", std::vector<bool>(5, true), 2, kBackgroundArea},
        {"layout of twelve cells", std::vector<bool>(8, true), 2, kBackgroundArea},
        {"no background channels", {true}, 0, kBackgroundArea},
        {"no background channel area", {true}, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        GuestWriter(core()).put8(kBackgroundChannelCount, c.channel_count).put32(kBackgroundChannels, c.channel_area);
        const uint32_t pc = menu_script(0, kMenuKeepAnimations, 0, 0, uint8_t(c.shown.size()), kOptionLists,
                                        conditions(c.shown));
        EXPECT_FALSE(frame());
        expect_error6(pc);
    }
}

TEST_F(ChoiceMenu, FailedConditionFailsTheMenu) {
    // An add chain nests one level per term, deeper than the evaluator allows.
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 200; ++i) {
        // Each word ends in an add operator, so the expression never closes and needs one more
        // level for every term.
        const uint16_t w = expression_word(kOperandImmediate9, kOpAdd, 1);
        bytes.push_back(uint8_t(w));
        bytes.push_back(uint8_t(w >> 8));
    }
    GuestWriter(core()).put_bytes(kConditions, bytes);
    const uint32_t pc = menu_script(0, kMenuKeepAnimations, 0, 0, 1, kOptionLists, kConditions);
    EXPECT_FALSE(frame());
    expect_error6(pc);
}

// --- choosing, without redrawing

TEST_F(ChoiceMenu, MovesThatCannotHappenChangeNothing) {
    struct Case {
        const char* name;
        // The key bits follow the hardware register: A 0x01, B 0x02, Right 0x10, Left 0x20, Up
        // 0x40 and Down 0x80. With 0x30 both directions are held. Right is looked at first and is
        // blocked, and Left is then not tried.
        KeyMask keys;
        std::vector<uint32_t> options;
        std::vector<bool> dimmed;
        uint8_t column, row, layout_shown;
        uint32_t sound;
    };
    // Layout for 4 shown options: two columns, two rows; for 3: one column of three.
    const Case cases[] = {
        {"right in the last column", 0x10, {1, 2, 3, 4}, {}, 1, 0, 4, 0},
        {"left in the first column", 0x20, {1, 2, 3, 4}, {}, 0, 1, 4, 0},
        {"up in the first row", 0x40, {1, 2, 3, 4}, {}, 1, 0, 4, 0},
        {"down in the last row", 0x80, {1, 2, 3, 4}, {}, 0, 1, 4, 0},
        {"down onto dimmed rows only", 0x80, {1, 2, 3}, {false, true, true}, 0, 0, 3, 0},
        {"up onto a dimmed row only", 0x40, {1, 2, 3}, {true, false, false}, 0, 1, 3, 0},
        {"right blocked, left not counted", 0x30, {1, 2, 3, 4}, {}, 1, 0, 4, 0},
        {"B with cancel refused", 0x02, {1, 2, 3}, {}, 0, 2, 3, kCancelRefusedSound},
        {"no keys", 0, {1, 2, 3}, {}, 0, 1, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        choosing(c.options, c.dimmed, c.column, c.row);
        // The layout follows from the number of options, so the table's layout_shown is only a
        // check that a case uses the grid it describes.
        ASSERT_EQ(c.options.size(), c.layout_shown);
        GuestWriter(core()).put8(kMenuFlags, kMenuCancelRefused).put32(kCancelValue, 2);
        // Tiles 3 and 7 both belong to slot 0 but carry palettes 0 and 1. A redraw gives a slot a
        // single palette, so one of the two entries would change whichever way it went.
        GuestWriter(core()).put16(kOptionMap, 0x0003).put16(kOptionMap + 2, 0x1007);
        ASSERT_TRUE(update_keys(core(), c.keys));
        // Starts at 9 so that the 0 written by the step can be told from a value left alone.
        uint32_t value = 9;
        EXPECT_TRUE(step(value));
        EXPECT_EQ(value, 0u);
        EXPECT_EQ(state(), 2u);
        EXPECT_EQ(column(), c.column);
        EXPECT_EQ(row(), c.row);
        // Not redrawn: the option map keeps its palettes.
        EXPECT_EQ(core().read16(kOptionMap), 0x0003u);
        EXPECT_EQ(core().read16(kOptionMap + 2), 0x1007u);
        EXPECT_EQ(last_sound(), c.sound);
    }
}

TEST_F(ChoiceMenu, ChoosingFailures) {
    struct Case {
        const char* name;
        std::vector<uint32_t> options;
        uint8_t column, row;
        KeyMask keys;
        uint8_t cancel;
    };
    // An empty cell is normally handled by moving the cursor to the left, which is impossible in
    // column 0. The cancel case searches for option 10 among nine filled slots and finds nothing.
    const Case cases[] = {
        {"cursor below the grid", {1, 2, 3}, 0, 3, 0, 0},
        {"cursor right of the grid", {1, 2, 3}, 1, 0, 0, 0},
        {"empty slot in the first column", {1, 2, 0}, 0, 2, 0, 0},
        {"cancel value not shown with nine options", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, 0, 0x02, 10},
        {"no layout for the shown count", {1, 2, 3, 4, 5, 6, 7}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        choosing(c.options, {}, c.column, c.row);
        GuestWriter(core()).put8(kMenuFlags, 0).put32(kCancelValue, c.cancel);
        ASSERT_TRUE(update_keys(core(), c.keys));
        EXPECT_FALSE(step());
    }
}

TEST_F(ChoiceMenu, CancelWithoutValueClosesWithResultZero) {
    for (bool preselected : {false, true}) {
        SCOPED_TRACE(preselected);
        SetUp();
        const uint32_t pc = menu_script(0, 0, 0, 0, 3, kOptionLists, conditions({true, true, true}));
        // Starting again at opcode 36 skips opcode 69, which would overwrite the flags and cancel
        // value. The pc still matches the one menu_script() answered.
        test::start_event_script(core(), pc - 1);  // the menu is already prepared
        choosing({1, 2, 3}, {}, 0, 1);
        write_result_word(core(), 0x55);
        // Preselecting 0 takes the same path as pressing B with a cancel value of 0, but with no
        // key pressed.
        if (preselected) preselect_choice(core(), 0);
        ASSERT_TRUE(frame(preselected ? 0 : 0x02));
        EXPECT_EQ(state(), 6u);
        EXPECT_EQ(read_result_word(core()), 0u);
        EXPECT_EQ(core().read32(kScriptPc), pc);
        EXPECT_EQ(column(), 0);  // the cursor stays
        EXPECT_EQ(row(), 1);
        EXPECT_EQ(last_sound(), kCancelSound);
    }
}

TEST_F(ChoiceMenu, PreselectSetsTheFlagAndValue) {
    // The preselect flag is 0x10 and is added to the others: 0x21 becomes 0x31.
    GuestWriter(core()).put8(kMenuFlags, 0x21);
    preselect_choice(core(), 4);
    EXPECT_EQ(core().read8(kMenuFlags), 0x31u);
    EXPECT_EQ(core().read32(kCancelValue), 4u);
}

// --- closing

TEST_F(ChoiceMenu, ClosingWaitsForChannelZeroThenEndsTheOpcode) {
    const uint32_t pc = menu_script(0, 0, 0, 0, 3, kOptionLists, conditions({true, true, true}));
    test::start_event_script(core(), pc - 1);
    // Two flags are set to show that closing clears only the preselect flag. The result word is
    // set as well, since closing must not touch it.
    GuestWriter(core()).put16(kMenuState, 3).put8(kMenuFlags, kMenuPreselected | kMenuCancelRefused);
    write_result_word(core(), 2);
    set_channel_busy(true);
    ASSERT_TRUE(frame());
    EXPECT_EQ(state(), 3u);
    EXPECT_FALSE(menu_finished());
    set_channel_busy(false);
    ASSERT_TRUE(frame());
    // State 4 ends the opcode at once: the next opcode ran in the same frame.
    EXPECT_EQ(state(), 0u);
    EXPECT_TRUE(menu_finished());
    EXPECT_EQ(read_result_word(core()), 2u);  // kept from the choosing step
    EXPECT_EQ(core().read8(kMenuFlags), kMenuCancelRefused);
}

TEST_F(ChoiceMenu, CancelShownForEightFramesBeforeClosing) {
    choosing({1, 2, 3}, {}, 0, 1);
    GuestWriter(core()).put16(kMenuState, 5).put32(kMenuCountdown, 8);
    // Seven steps take the countdown from 8 to 1 and stay in state 5. The eighth, which leaves the
    // state, is covered by CancelJumpsToTheCancelOptionForEightFrames.
    for (uint32_t left = 7; left >= 1; --left) {
        ASSERT_TRUE(step());
        EXPECT_EQ(state(), 5u);
        EXPECT_EQ(core().read32(kMenuCountdown), left);
    }
}

TEST_F(ChoiceMenu, RoutineCloseReportsWhetherTheMenuWasOpen) {
    struct Case {
        uint16_t state;
        uint8_t expected;
    };
    // Variable 105 receives 0 for state 1 and 1 for states 0, 3, 4 and 5, and in these cases the
    // menu state itself is left as it was. The 9 written beforehand shows that the variable is
    // really set.
    for (const Case c : {Case{0, 1}, Case{1, 0}, Case{3, 1}, Case{4, 1}, Case{5, 1}}) {
        SCOPED_TRACE(c.state);
        SetUp();
        GuestWriter(core()).put16(kMenuState, c.state).put8(kByteVariables + 105, 9);
        ASSERT_TRUE(close_open_choice_menu(core()));
        EXPECT_EQ(read_byte_variable(core(), 105), c.expected);
        EXPECT_EQ(state(), c.state);
    }
}

// --- whole menus, with the window, actor, layer and effect services

class ChoiceMenuFlow : public ChoiceMenu {
protected:
    // Frames until the menu reaches `wanted`, with channel 0's scripts finishing at once.
    void run_to_state(uint16_t wanted, int limit = 4) {
        // The menu puts its own script on channel 0 and waits for it to end. The mask is cleared
        // before each frame to stand in for that end. The limit keeps a menu that never arrives
        // from looping forever.
        for (int i = 0; i < limit && state() != wanted; ++i) {
            set_channel_busy(false);
            ASSERT_TRUE(frame()) << runner().error;
        }
        ASSERT_EQ(state(), wanted);
    }
    uint32_t actor(uint32_t i) { return kActorArea + kActorRecordSize * i; }
};

TEST_F(ChoiceMenuFlow, ConfirmTakesTheShownOptionsNumber) {
    // Four options, the second hidden: the second slot holds option 3.
    menu_script(0, kMenuKeepAnimations, 0, 0, 4, kOptionLists, conditions({true, false, true, true}));
    ASSERT_TRUE(frame());
    EXPECT_EQ(state(), 1u);
    EXPECT_EQ(last_sound(), kMenuOpenSound);
    EXPECT_EQ(core().read8(kBackgroundArea + 56) & 0x7F, 0x08);  // opening script on layer 3
    // Three options are shown, and their layout has no effect script, so the default one runs.
    EXPECT_EQ(core().read32(kEffectArea + 24), kDefaultMenuEffect);
    EXPECT_EQ(core().read8(kEffectArea), 1u);
    EXPECT_EQ(core().read16(kKeyRepeatDelay), 30u);
    EXPECT_EQ(core().read16(kKeyRepeatRate), 8u);
    // All slots get a window, including those with no option. Slot 5 is one of these and carries
    // the no-text value.
    for (uint32_t k = 0; k < kChoiceSlotCount; ++k) EXPECT_NE(slot(k, kChoiceWindow), 0u) << k;
    // The option windows carry their texts; empty slots the no-text value.
    const uint32_t w1 = slot(1, kChoiceWindow);
    // Slot 1 holds option 3, so its window shows that option's text in language 0.
    EXPECT_EQ(core().read32(w1 + 16), text_of(3, 0));
    EXPECT_EQ(core().read32(slot(5, kChoiceWindow) + 16), kNoText);

    run_to_state(2);
    EXPECT_EQ(column(), 0);
    EXPECT_EQ(row(), 0);
    // Byte 96 of the two cursor actors becomes 1 once the cursor is drawn and returns to 0 when a
    // choice is confirmed.
    EXPECT_EQ(core().read8(actor(0) + 96), 1u);
    EXPECT_EQ(core().read8(actor(1) + 96), 1u);

    ASSERT_TRUE(frame(0x80));  // Down
    EXPECT_EQ(row(), 1);
    EXPECT_EQ(last_sound(), kCursorMoveSound);
    ASSERT_TRUE(frame(0x00));
    ASSERT_TRUE(frame(0x01));  // A
    // The result is the option number from slot 1, not the slot index. It has to be stored before
    // the slots are cleared, which happens in this same frame.
    EXPECT_EQ(read_result_word(core()), 3u);
    EXPECT_EQ(state(), 3u);
    EXPECT_EQ(last_sound(), kConfirmSound);
    EXPECT_EQ(core().read8(actor(0) + 96), 0u);
    for (uint32_t k = 0; k < kChoiceSlotCount; ++k) EXPECT_EQ(slot(k, kChoiceOption), 0u);
    // The key repeat delay was 30 while the menu was open and is set to 90 on leaving it.
    EXPECT_EQ(core().read16(kKeyRepeatDelay), 90u);
    set_channel_busy(false);
    ASSERT_TRUE(frame());
    EXPECT_TRUE(menu_finished());
    EXPECT_EQ(read_result_word(core()), 3u);
    EXPECT_EQ(runner().error, 0u);
}

TEST_F(ChoiceMenuFlow, StartOptionAndCursorDrawing) {
    // Six options in the wide two-column layout, starting on option 4 (slot 3: column 1, row 1).
    menu_script(0, kMenuKeepAnimations, 0, 3, 6, kOptionLists, conditions(std::vector<bool>(6, true)));
    // Map entries: tiles of option slots 0-3 at width 10 are 1-20, 21-40, 41-60, 61-80.
    GuestWriter g(core());
    // Palette bits start at bit 12. At 20 tiles per slot, tile 5 is in slot 0, tile 61 in slot 3
    // and tile 128 in slot 6, as (128 - 1) / 20 = 6. Only the cursor's slot 3 should end up with
    // palette 1.
    g.put16(kOptionMap, 0x0000).put16(kOptionMap + 2, 0x1005).put16(kOptionMap + 4, 61).put16(kOptionMap + 6, 0x1080);
    // Without the flip bit the tile would be 81 and belong to slot 4. With it the number is 1105,
    // beyond the slots, so the entry must stay as it is.
    g.put16(kOptionMap + 8, 0x0451);  // the flip bits count as tile number: 1105, no option
    ASSERT_TRUE(frame());
    run_to_state(2);
    EXPECT_EQ(column(), 1);
    EXPECT_EQ(row(), 1);
    EXPECT_EQ(core().read32(actor(0) + 4), kCursorLeftScript);
    // The ten-tile width selects the wide right half of the cursor.
    EXPECT_EQ(core().read32(actor(1) + 4), kCursorRightWideScript);
    // Wide columns are 88 pixels apart, so column 1 is at 88 + 12 = 100. Rows are 16 apart, which
    // puts row 1 at 16 + 40 = 56. Both are stored as 16.16.
    EXPECT_EQ(core().read32(actor(0) + 24), (88u * 1 + 12) << 16);
    EXPECT_EQ(core().read32(actor(1) + 28), (16u * 1 + 40) << 16);
    EXPECT_EQ(core().read32(actor(1) + 32), 0u);
    EXPECT_EQ(core().read16(kOptionMap), 0x0000u);      // tile 0 untouched
    EXPECT_EQ(core().read16(kOptionMap + 2), 0x0005u);  // slot 0: palette 0
    EXPECT_EQ(core().read16(kOptionMap + 4), 0x103Du);  // slot 3: highlighted
    EXPECT_EQ(core().read16(kOptionMap + 6), 0x0080u);  // tile 128, slot 6
    EXPECT_EQ(core().read16(kOptionMap + 8), 0x0451u);
    EXPECT_EQ(core().read32(kEffectArea + 24), kCursorEffect);
}

TEST_F(ChoiceMenuFlow, DpadSkipsDimmedRows) {
    // Three by three; option 4 (slot 3, column 0 row 1) dimmed.
    const uint32_t pc = menu_script(0, kMenuKeepAnimations, 0, 0, 9, kOptionLists, conditions(std::vector<bool>(9, true)));
    for (int i = 0; i < 3; ++i)  // fetch and run opcode 69, fetch opcode 36
        ASSERT_TRUE(step_event_script(core(), runner(), core().read8(kScriptOpcode), core().read32(kScriptPc)));
    ASSERT_EQ(core().read32(kScriptPc), pc);
    // The mask is written between the two opcodes because opcode 69 clears it and opcode 36 copies
    // it into the slots.
    core().write16(kOptionMask, 0x0008);
    ASSERT_TRUE(frame());
    EXPECT_EQ(slot(3, kChoiceDimmed), 1u);
    run_to_state(2);
    struct Move {
        KeyMask key;
        uint8_t column, row;
    };
    // Up and Down pass over the dimmed cell at column 0, row 1. Left does not: the fifth move goes
    // from column 1 sideways onto that very cell. The last Down then leaves it for row 2.
    for (const Move m : {Move{0x80, 0, 2}, Move{0x40, 0, 0}, Move{0x10, 1, 0}, Move{0x80, 1, 1}, Move{0x20, 0, 1},
                         Move{0x80, 0, 2}}) {
        ASSERT_TRUE(frame(m.key));
        ASSERT_TRUE(frame());
        EXPECT_EQ(column(), m.column);
        EXPECT_EQ(row(), m.row);
        // Every move draws the cursor at its new place.
        EXPECT_EQ(core().read32(actor(0) + 24), (72u * m.column + 12) << 16);
        EXPECT_EQ(core().read32(actor(1) + 28), (16u * m.row + 40) << 16);
    }
}

TEST_F(ChoiceMenuFlow, OpeningStandsThePlayerAndPartnerUnlessKept) {
    for (uint8_t flags : {uint8_t(0), kMenuKeepAnimations}) {
        SetUp();
        GuestWriter(core()).put8(kPlayerIndex, 2).put8(kPartnerIndex, 3);
        // Byte 96 is the facing, here 2 for the player and 3 for the partner. The script word
        // holds a recognisable value, so a replaced animation is easy to spot.
        core().write8(actor(2) + 96, 2);
        core().write8(actor(3) + 96, 3);
        core().write32(actor(2) + 4, 0x08000001);
        core().write32(actor(3) + 4, 0x08000001);
        menu_script(0, flags, 0, 0, 3, kOptionLists, conditions({true, true, true}));
        ASSERT_TRUE(frame()) << runner().error << " " << std::hex << runner().address;
        ASSERT_EQ(state(), 1u);
        const bool stand = flags == 0;
        // The player gets character 0's script for facing 2, and the partner gets character 1's
        // for facing 3. With the keep flag set, both words stay as they were.
        EXPECT_EQ(core().read32(actor(2) + 4), stand ? 0x08720002u : 0x08000001u) << int(flags);
        EXPECT_EQ(core().read32(actor(3) + 4), stand ? 0x08720103u : 0x08000001u) << int(flags);  // the other character
    }
}

TEST_F(ChoiceMenuFlow, CancelOntoADimmedOptionShowsTheFirstSlot) {
    const uint32_t pc = menu_script(0, 0, 2, 0, 3, kOptionLists, conditions({true, true, true}));
    test::start_event_script(core(), pc - 1);
    choosing({1, 2, 3}, {false, true, false}, 0, 2);
    // Opcode 69 is skipped here, so its cancel operand of 2 never reaches memory and the value is
    // written by hand.
    GuestWriter(core()).put32(kCancelValue, 2);
    ASSERT_TRUE(frame(0x02));
    EXPECT_EQ(state(), 5u);
    // The result is still the cancel option, 2, although it is dimmed. Only the cursor differs: it
    // goes to the first slot instead of slot 1.
    EXPECT_EQ(read_result_word(core()), 2u);
    EXPECT_EQ(column(), 0);
    EXPECT_EQ(row(), 0);
    EXPECT_EQ(core().read32(actor(0) + 28), (16u * 0 + 40) << 16);
}

TEST_F(ChoiceMenuFlow, EmptySlotShiftsTheCursorLeft) {
    // Layout set 1: three options in a two-by-two grid, the last cell empty.
    menu_script(1, kMenuKeepAnimations, 0, 0, 3, kOptionLists, conditions({true, true, true}));
    ASSERT_TRUE(frame());
    run_to_state(2);
    ASSERT_TRUE(frame(0x10));  // Right: slot 1
    ASSERT_TRUE(frame());
    EXPECT_EQ(column(), 1);
    // Down from column 1 reaches index 1 * 2 + 1 = 3, which is empty. The cursor moves one column
    // left to slot 2, so A then answers option 3.
    ASSERT_TRUE(frame(0x80));  // Down onto the empty slot 3: back to slot 2
    EXPECT_EQ(column(), 0);
    EXPECT_EQ(row(), 1);
    ASSERT_TRUE(frame());
    ASSERT_TRUE(frame(0x01));
    EXPECT_EQ(read_result_word(core()), 3u);
}

TEST_F(ChoiceMenuFlow, CancelJumpsToTheCancelOptionForEightFrames) {
    menu_script(0, kMenuKeepAnimations, 2, 0, 3, kOptionLists, conditions({true, true, true}));
    ASSERT_TRUE(frame());
    run_to_state(2);
    ASSERT_TRUE(frame(0x02));  // B
    EXPECT_EQ(state(), 5u);
    EXPECT_EQ(read_result_word(core()), 2u);
    // Option 2 is in slot 1, which is row 1 of the single column.
    EXPECT_EQ(row(), 1);
    EXPECT_EQ(last_sound(), kCancelSound);
    // B starts a countdown of 8. Seven more frames stay in state 5, and the eighth moves on to
    // closing.
    for (int f = 0; f < 7; ++f) {
        ASSERT_TRUE(frame());
        EXPECT_EQ(state(), 5u);
    }
    ASSERT_TRUE(frame());
    EXPECT_EQ(state(), 3u);
    set_channel_busy(false);
    ASSERT_TRUE(frame());
    EXPECT_TRUE(menu_finished());
    EXPECT_EQ(read_result_word(core()), 2u);
}

TEST_F(ChoiceMenuFlow, NameOptionsAreCapitalisedInTheirOwnScratchSlot) {
    // This list starts with name id 90, followed by the plain options 2 and 3.
    menu_script(0, kMenuKeepAnimations | kMenuSecondFont, 0, 0, 3, kOptionLists + 16, conditions({true, true, true}));
    ASSERT_TRUE(frame());
    const uint32_t w0 = slot(0, kChoiceWindow);
    // The window points to a copy in RAM, not to text_of(90, 0), because the first letter is
    // changed and cartridge text cannot be written.
    EXPECT_EQ(core().read32(w0 + 16), 0x03000658u + 32);
    // The first code of id 90 is 110, so raising it by subtracting 85 gives 25.
    EXPECT_EQ(core().read8(0x03000658 + 32), uint8_t(100 + 90 % 40 - 85));  // first code raised
    EXPECT_EQ(core().read8(w0 + 11), 8u);  // second-font window flag
}

}  // namespace
}  // namespace pn
