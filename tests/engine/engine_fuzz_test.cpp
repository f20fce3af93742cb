// Fuzzing of the script runners over whole frames: random event scripts from
// boot, and random actor, background and screen-effect scripts started in a
// running game, with random keys every frame.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/actors.h"
#include "engine/background_scripts.h"
#include "engine/event_script.h"
#include "engine/screen_effects.h"
#include "machine/frame.h"
#include "machine/machine_core.h"
#include "support/bootable_rom.h"
#include "support/fuzz.h"
#include "support/script_writer.h"

namespace pn {
namespace {

using test::FuzzRandom;

constexpr uint32_t kRandomScripts = 0x08700000;  // per-seed random bytes
constexpr uint32_t kRandomScriptBytes = 0x10000;
constexpr uint32_t kRandomData = 0x08710000;     // fixed random bytes scripts point into
constexpr uint8_t kActors = 24;
constexpr int kFrames = 48;

// The booting image with random data behind the scripts' area.
const std::vector<uint8_t>& base_image() {
    static const std::vector<uint8_t> bytes = [] {
        test::RomBuilder rom = test::bootable_rom(test::kBootScript, kActors);
        FuzzRandom random(0xE7E7);
        random.fill_guest(rom.bytes().data() + (kRandomData - test::kRomBase), 0x80000);
        return rom.bytes();
    }();
    return bytes;
}

uint32_t random_script_address(FuzzRandom& random) { return kRandomScripts + random.below(kRandomScriptBytes - 64); }

// Bytes for a script runner: mostly routine calls with random arguments
// through `call_opcode`, else any opcode below `opcodes` with random operands.
std::vector<uint8_t> random_script(FuzzRandom& random, uint32_t size, uint8_t call_opcode,
                                   const std::vector<uint32_t>& routines, uint32_t opcodes) {
    std::vector<uint8_t> bytes;
    while (bytes.size() < size) {
        auto word = [&](uint32_t w) {
            for (int k = 0; k < 4; ++k) bytes.push_back(uint8_t(w >> (8 * k)));
        };
        if (random.one_in(3)) {
            bytes.push_back(call_opcode);
            word(routines[random.below(uint32_t(routines.size()))]);
        } else {
            bytes.push_back(uint8_t(random.below(opcodes)));
        }
        // Operands: addresses that lead somewhere, or small values that an
        // operand read one byte off still takes for an opcode.
        for (uint32_t k = random.below(3); k-- > 0;) {
            if (random.one_in(2)) word(random.one_in(4) ? random.guest_word() : random.mapped_address());
            else bytes.push_back(uint8_t(random.one_in(2) ? random.below(opcodes) : random.next()));
        }
    }
    bytes.resize(size);
    return bytes;
}

// What a frame's answer says about the machine.
void expect_sane_frame(const MachineCore& core, bool ran) {
    if (ran) {
        EXPECT_EQ(core.fault.kind, uint32_t(kFaultNone));
        if (core.frame_counter == 0) {
            // The reset keys rebooted the machine: guest time starts again.
            EXPECT_EQ(core.video.total_cycles, 0u);
        } else {
            EXPECT_EQ(core.video.line, kVisibleLines);
            EXPECT_EQ(core.video.cycle_in_line, 0u);
        }
        return;
    }
    EXPECT_GE(core.fault.kind, uint32_t(kFaultBoot));
    EXPECT_LE(core.fault.kind, uint32_t(kFaultAudioOverflow));
    // A failed guest access is what the record says, whoever noticed it.
    if (core.bad_access) {
        EXPECT_EQ(core.fault.kind, uint32_t(kFaultBadAccess));
        EXPECT_EQ(core.fault.address, core.first_bad_address);
    }
}

struct Game {
    std::vector<uint8_t> image;
    std::unique_ptr<MachineCore> core = test::make_core();
    std::vector<uint8_t> save = std::vector<uint8_t>(kSaveRamSize, 0);
};

// Boots the image with the seed's random scripts placed; false when the
// boot itself stopped (its record checked).
bool boot(FuzzRandom& random, Game& game, const std::vector<uint8_t>& event_script) {
    game.image = base_image();
    uint8_t* rom = game.image.data();
    const test::RoutineKeys& keys = test::native_routine_keys();
    const std::vector<uint8_t> actor_bytes = random_script(random, kRandomScriptBytes, 0x8D, keys.actor, 0xD2);
    std::memcpy(rom + (kRandomScripts - test::kRomBase), actor_bytes.data(), actor_bytes.size());
    std::memcpy(rom + (test::kBootScript - test::kRomBase), event_script.data(), event_script.size());
    const bool booted = boot_machine(*game.core, rom, game.image.size(), game.save.data());
    if (!booted) expect_sane_frame(*game.core, false);
    return booted;
}

// Frames with random keys until one fails or the limit; the image stays.
void run_frames(FuzzRandom& random, Game& game, bool start_scripts) {
    MachineCore& core = *game.core;
    const std::vector<uint8_t> copy = game.image;
    for (int frame = 0; frame < kFrames; ++frame) {
        if (start_scripts && random.one_in(3)) {
            const uint32_t i = random.below(kActors);
            const uint32_t a = actor_address(core, i);
            core.write8(a + actor::kActive, uint8_t(random.below(256)));
            core.write32(a + actor::kScriptBase, random_script_address(random));
            core.write16(a + actor::kScriptOffset, 0);
            core.write8(a + actor::kWait, 0);
            for (uint32_t field = actor::kX; field <= actor::kAccelerationY; field += 4)
                if (random.one_in(2)) core.write32(a + field, random.guest_word());
        }
        if (start_scripts && random.one_in(4))
            start_background_script(core, random.below(8), uint8_t(random.next()), random_script_address(random));
        if (start_scripts && random.one_in(4))
            start_screen_effect(core, random.below(16), random_script_address(random));
        const uint16_t keys = uint16_t(random.one_in(2) ? 1u << random.below(10) : random.next() & 0x3FF);
        const bool ran = run_frame(core, keys);
        expect_sane_frame(core, ran);
        if (!ran) break;
    }
    EXPECT_EQ(core.rom_data, game.image.data());
    EXPECT_TRUE(copy == game.image) << "the image changed";
}

TEST(EngineFuzz, RandomEventScriptsRunFramesOrFaultCleanly) {
    const test::RoutineKeys& keys = test::native_routine_keys();
    for (uint64_t seed : test::fuzz_seeds(40)) {
        SCOPED_TRACE(test::fuzz_trace(seed));
        FuzzRandom random(seed);
        Game game;
        if (!boot(random, game, random_script(random, 0x800, 28, keys.script, kLastEventOpcode + 2))) continue;
        run_frames(random, game, false);
    }
}

TEST(EngineFuzz, RandomActorBackgroundAndEffectScriptsRunFramesOrFaultCleanly) {
    for (uint64_t seed : test::fuzz_seeds(40)) {
        SCOPED_TRACE(test::fuzz_trace(seed));
        FuzzRandom random(seed);
        // The event script only yields, frame after frame.
        test::ScriptWriter idle(test::kBootScript);
        const uint32_t loop = idle.here();
        idle.op(5).op(12).u32(loop);
        Game game;
        if (!boot(random, game, idle.bytes())) continue;
        run_frames(random, game, true);
    }
}

}  // namespace
}  // namespace pn
