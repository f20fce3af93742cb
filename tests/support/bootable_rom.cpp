/*
 * Fills a cartridge image step by step: strings and the pointers to them, the sound driver's
 * tables, then a scene table with a single entry that carries the given script and actor count.
 */
#include "support/bootable_rom.h"

#include "engine/scene_loading.h"
#include "support/scene_writer.h"
#include "support/sound_builder.h"

namespace pn::test {

RomBuilder bootable_rom(uint32_t script, uint8_t actors) {
    constexpr uint32_t kHeaderString = 0x08100000;
    constexpr uint32_t kHeaderString2 = 0x08100010;
    RomBuilder rom;
    // These words hold addresses, so they must match where the strings are put.
    rom.put32(kInitialisedDataSource + 0x2EA8, kHeaderString).put32(kInitialisedDataSource + 0x2EAC, kHeaderString2);
    rom.put_string(kHeaderString, "ELEVENCHARS").put_string(kHeaderString2, "EIGHTCHR");
    rom.put_string(kDefaultPlayerName, "PELLORAN1").put_string(kDefaultSecondName, "TUPTUP__2");
    rom.put_string(0x080000A0, "PELLOTEST");
    rom.put32(0x086E41EC, 0x08100020).put_string(0x08100020, "ALEXA");
    put_sound_driver_tables(rom);
    SceneTableWriter scenes(rom, 0x08600000);
    scenes.area(0, {SceneEntry{script, 0, actors, 0, 0, 0, {0, 0, 0, 0}}});
    return rom;
}

}  // namespace pn::test
