/*
 * Boots a fresh core over the ROM builder's bytes for each test and reads results back out of
 * guest memory by actor, window slot or variable number. A test writes its tables to the ROM,
 * calls reset() when it wants clean RAM, runs a routine and then uses the readers. A reset
 * replaces the whole core, so RAM set up earlier is lost while the ROM contents stay.
 */
#pragma once
// A booted core with the guest heap, an empty window list, an actor table
// and the effect and background channel areas, for the menu screens' tests.
#include <gtest/gtest.h>

#include <memory>

#include "engine/actors.h"
#include "engine/game_variables.h"
#include "machine/machine_core.h"
#include "screens/menu_screens.h"
#include "services/dma_queue.h"
#include "services/heap.h"
#include "services/message_windows.h"
#include "support/guest_builder.h"
#include "support/text_fixtures.h"

namespace pn::test {

class MenuFixture : public ::testing::Test {
protected:
    static constexpr uint32_t kActors = 0x2014000;
    static constexpr uint32_t kEffects = 0x2018000;
    static constexpr uint32_t kBackgrounds = 0x2018800;
    static constexpr uint32_t kLanguage = 0x200460B;

    void SetUp() override { reset(); }
    void reset(uint8_t actors = 40) {
        core = make_hardware_core(rom.bytes());
        init_heap(*core);
        init_dma_queue(*core);
        GuestWriter guest(*core);
        put_empty_window_list(guest);
        put_actor_table(*core, kActors, actors);
        guest.put32(0x3003070, kEffects).put8(0x3002E10, 6);
        guest.put32(0x3002E08, kBackgrounds).put8(0x3002C80, 6);
    }

    uint32_t actor(uint32_t i) { return actor_at(*core, i); }
    uint32_t script(uint32_t i) { return core->read32(actor(i) + actor::kScriptBase); }
    uint8_t active(uint32_t i) { return core->read8(actor(i) + actor::kActive); }
    uint8_t mode(uint32_t i) { return core->read8(actor(i) + actor::kPlacement); }
    // The priority is bits 2 and 3 of the flags byte, so a flags byte of 8 reads as 2.
    uint8_t priority(uint32_t i) { return core->read8(actor(i) + actor::kFlags) >> 2 & 3; }
    // Positions are 16.16 fixed point, so the halfword at +2 holds the whole pixels. The cast
    // keeps the sign: 0xFFF8 reads as -8.
    int32_t x(uint32_t i) { return int16_t(core->read16(actor(i) + actor::kX + 2)); }
    int32_t height(uint32_t i) { return int16_t(core->read16(actor(i) + actor::kHeight + 2)); }
    int32_t y(uint32_t i) { return int16_t(core->read16(actor(i) + actor::kY + 2)); }

    uint32_t slot(uint32_t k) { return core->read32(window_slot(k)); }
    uint32_t slot_text(uint32_t k) { return core->read32(slot(k) + kWinText); }
    uint8_t slot_width(uint32_t k) { return core->read8(slot(k) + kWinWidth); }

    uint8_t byte_variable(uint32_t n) { return read_byte_variable(*core, n); }
    bool flag(uint32_t n) { return read_flag(*core, n); }
    uint16_t result() { return read_result_word(*core); }

    // Declared before the core, so it is destroyed after it.
    RomBuilder rom;
    std::unique_ptr<MachineCore> core;
};

}  // namespace pn::test
