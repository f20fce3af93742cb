/*
 * Lays out message-window fixtures at fixed addresses: templates and glyphs go into the cartridge
 * image through a RomBuilder, the window list into guest memory through a GuestWriter.
 */
#include "support/text_fixtures.h"

namespace pn::test {

void put_window_template(RomBuilder& rom, uint32_t index, const WindowTemplateFields& fields) {
    // Entries are 44 bytes apart, so index 2 starts 88 bytes into the table. The zero after the
    // flags fills byte 31, which keeps the icon position at offset 32.
    const uint32_t a = kTemplateTable + 44 * index;
    rom.put32(a + 0, fields.open_background)
        .put32(a + 4, fields.close_background)
        .put32(a + 8, fields.open_effect)
        .put32(a + 12, fields.close_effect)
        .put32(a + 16, fields.vram)
        .put32(a + 20, fields.map)
        .put_bytes(a + 24,
                   {fields.width, fields.height, fields.start_x, fields.spacing, fields.colour, fields.delay, fields.flags, 0})
        .put16(a + 32, uint16_t(fields.icon_x))
        .put16(a + 34, uint16_t(fields.icon_y))
        .put16(a + 36, fields.arrow_x)
        .put16(a + 38, fields.arrow_y)
        .put32(a + 40, fields.arrow_script);
}

void put_glyph(RomBuilder& rom, uint32_t k, uint8_t width, std::initializer_list<uint8_t> row) {
    uint8_t bytes[4] = {0, 0, 0, 0};
    unsigned p = 0;
    for (uint8_t v : row) {
        if (p >= 16) break;
        // The leftmost pixel takes the top two bits of its byte: a row of 1, 2, 3 packs to 0x6C.
        bytes[p / 4] = uint8_t(bytes[p / 4] | (v & 3) << (2 * (3 - p % 4)));
        ++p;
    }
    const uint32_t glyph = 0x0887C508 + 64 * k;
    for (uint32_t r = 0; r < 16; ++r) rom.put_bytes(glyph + 4 * r, {bytes[0], bytes[1], bytes[2], bytes[3]});
    rom.put8(0x08884508 + k, width);
}

void put_empty_window_list(GuestWriter& guest) {
    guest.put32(0x03000608, 0x03000610);
    guest.put32(0x03000610 + 16, 0x0858C6B0);
    guest.put32(0x03000610 + 40, 0);
    guest.put32(0x03000610 + 44, 0x03000610);
}

}  // namespace pn::test
