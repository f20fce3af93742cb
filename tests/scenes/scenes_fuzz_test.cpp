// Fuzzing of the native routines (the scenes' mini-games among them) with
// random guest state and random keys: each routine is called a few times in
// a row, as a scene calls it frame after frame, while the keys change.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/dispatch.h"
#include "machine/machine_core.h"
#include "services/keypad.h"
#include "support/fuzz.h"
#include "support/guest_builder.h"

namespace pn {
namespace {

using test::FuzzRandom;

constexpr uint32_t kTable = 0x02030000;
constexpr uint32_t kArguments = 0x0203F000;

const std::vector<uint8_t>& image() {
    static const std::vector<uint8_t> bytes = [] {
        test::RomBuilder rom;
        FuzzRandom random(0x5CE7E5);
        random.fill_guest(rom.bytes().data() + 0x100, rom.bytes().size() - 0x100);
        return rom.bytes();
    }();
    return bytes;
}

void random_keys(FuzzRandom& random, MachineCore& core) {
    for (uint32_t address : {kKeysHeld, kKeysPressed, kKeysRepeat, kKeysReleased})
        core.write16(address, uint16_t(random.one_in(2) ? 1u << random.below(10) : random.next() & 0x3FF));
}

struct Call {
    bool actor_form;
    uint32_t routine;
};

TEST(ScenesFuzz, RoutinesAnswerDoneFailedOrNotMineAndLeaveTheImage) {
    const test::RoutineKeys& keys = test::native_routine_keys();
    ASSERT_GT(keys.script.size(), 100u);
    ASSERT_GT(keys.actor.size(), 20u);
    const std::vector<uint8_t> copy = image();
    for (uint64_t seed : test::fuzz_seeds(10)) {
        SCOPED_TRACE(test::fuzz_trace(seed));
        FuzzRandom random(seed);
        auto core = test::make_hardware_core(image());
        // A seed plays a handful of routines, as one scene does, so each of
        // them meets many states.
        std::vector<Call> scene;
        for (int k = 0; k < 8; ++k) {
            const bool actor_form = random.one_in(3);
            const auto& list = actor_form ? keys.actor : keys.script;
            scene.push_back({actor_form, list[random.below(uint32_t(list.size()))]});
        }
        for (int round = 0; round < 40; ++round) {
            const uint8_t count = uint8_t(random.one_in(2) ? 64 : random.below(64) + 1);
            test::randomise_ram(random, *core, kTable, count);
            for (int burst = 0; burst < 8; ++burst) {
                const Call call = scene[random.below(uint32_t(scene.size()))];
                const uint32_t actor = kTable + 104 * random.below(count);
                random.fill_guest(core->ewram + (kArguments - 0x02000000), 32);
                for (uint32_t frame = random.below(24) + 1; frame-- > 0;) {
                    SCOPED_TRACE(testing::Message() << std::hex << "routine 0x" << call.routine);
                    random_keys(random, *core);
                    test::mutate_ram(random, *core, 64, kTable, count);
                    core->bad_access = 0;
                    int32_t bytes = 0;
                    uint32_t yield = 0;
                    const DispatchResult r =
                        call.actor_form ? dispatch_actor_routine(*core, call.routine, actor, kArguments, bytes, yield)
                                        : dispatch_script_routine(*core, call.routine, kArguments, bytes);
                    ASSERT_LE(uint32_t(r), uint32_t(kFailed));
                    // A failed guest access is a failure, whatever the routine thought.
                    ASSERT_FALSE(core->bad_access && r == kDone);
                    if (r != kDone) break;
                }
            }
        }
        ASSERT_EQ(std::memcmp(copy.data(), image().data(), copy.size()), 0);
        ASSERT_EQ(core->rom_data, image().data());
    }
}

}  // namespace
}  // namespace pn
