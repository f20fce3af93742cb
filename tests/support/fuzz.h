#pragma once
// Seeds and random guest data for the fuzz tests. A run covers a fixed list
// of seeds; PELLORAN_FUZZ_SEED=n starts the list at n (alone unless
// PELLORAN_FUZZ_SEEDS=k asks for k seeds from there), so a failure printed
// with its seed is rerun from the same environment variable.
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace pn {
struct MachineCore;
}

namespace pn::test {

std::vector<uint64_t> fuzz_seeds(uint32_t default_count);

// The text SCOPED_TRACE shows with a failed assertion; also remembered so a
// sanitizer report names the seed it happened under.
std::string fuzz_trace(uint64_t seed);

class FuzzRandom {
public:
    explicit FuzzRandom(uint64_t seed) : engine_(seed) {}
    uint32_t next() { return uint32_t(engine_()); }
    // 0 .. n-1 (0 for n == 0).
    uint32_t below(uint32_t n) { return n == 0 ? 0 : uint32_t(engine_() % n); }
    bool one_in(uint32_t n) { return below(n) == 0; }
    // A word as guest data holds them: often a pointer into the image or
    // RAM, often small or an edge value, otherwise anything.
    uint32_t guest_word();
    // An address inside RAM, palette, video memory, OAM or the image.
    uint32_t mapped_address();
    void fill(uint8_t* bytes, size_t count);
    // Guest-like data: words, halfwords and bytes, edges and pointers often.
    void fill_guest(uint8_t* bytes, size_t count);

private:
    std::mt19937_64 engine_;
};

// The guest addresses some native routine answers in the script and the
// actor call forms, found once by asking the dispatch chains about every
// even address of the image's code area on a scratch core.
struct RoutineKeys {
    std::vector<uint32_t> script;
    std::vector<uint32_t> actor;
};
const RoutineKeys& native_routine_keys();

// RAM for a fuzz round: random (dense) or mostly zero with random words here
// and there (sparse), keeping the actor table at `table` with `count`
// actors so that actor indices lead somewhere.
void randomise_ram(FuzzRandom& random, MachineCore& core, uint32_t table, uint8_t count);
// `words` random RAM words replaced by guest-like values, the actor table kept.
void mutate_ram(FuzzRandom& random, MachineCore& core, uint32_t words, uint32_t table, uint8_t count);

}  // namespace pn::test
