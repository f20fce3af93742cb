#pragma once
// Synthetic message-window data: window templates and font glyphs in the
// cartridge, and the empty window list in guest RAM. Every value comes from
// the test that places it.
#include <cstdint>
#include <initializer_list>

#include "support/guest_builder.h"

namespace pn::test {

// One 44-byte window template.
struct WindowTemplateFields {
    uint32_t open_background = 0;
    uint32_t close_background = 0;
    uint32_t open_effect = 0;
    uint32_t close_effect = 0;
    uint32_t vram = 0x06000020;  // tile 1 of character block 0
    uint32_t map = 0x06008000;
    uint8_t width = 8;
    uint8_t height = 4;
    uint8_t start_x = 0;
    uint8_t spacing = 1;
    uint8_t colour = 0;
    uint8_t delay = 0;
    uint8_t flags = 0;
    int16_t icon_x = 0;
    int16_t icon_y = 0;
    uint16_t arrow_x = 0;
    uint16_t arrow_y = 0;
    uint32_t arrow_script = 0;
};

inline constexpr uint32_t kTemplateTable = 0x0858BFD0;

void put_window_template(RomBuilder& rom, uint32_t index, const WindowTemplateFields& fields);

// Glyph k (text code k + 1) of the first font: every one of its 16 rows
// holds `row` (2-bit pixel values, leftmost first, missing ones 0).
void put_glyph(RomBuilder& rom, uint32_t k, uint8_t width, std::initializer_list<uint8_t> row);

// The window list as the start-up code leaves it: the head names the end
// sentinel, whose text is the no-text value and whose next link is itself.
void put_empty_window_list(GuestWriter& guest);

}  // namespace pn::test
