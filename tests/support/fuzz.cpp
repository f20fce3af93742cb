/*
 * Picks the seeds of a fuzz run and turns a seed into repeatable guest data. A test takes seeds
 * from fuzz_seeds, passes one to fuzz_trace before working on it so that a crash can name it, and
 * builds a FuzzRandom from it. The RAM helpers draw from that generator, so adding, removing or
 * reordering a draw changes what a known seed produces. The native routine addresses depend on no
 * seed and are collected once per process.
 */
#include "support/fuzz.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "engine/actors.h"
#include "engine/dispatch.h"
#include "machine/machine_core.h"
#include "support/guest_builder.h"

#if defined(__SANITIZE_ADDRESS__)
#define PELLORAN_FUZZ_SANITIZED 1
#endif

namespace pn::test {
namespace {

// Volatile because the crash handler reads it: the store in fuzz_trace must not be delayed or
// dropped.
volatile uint64_t current_seed = 0;

// Base 0 accepts decimal, 0x hex and leading-zero octal, so "0x10" is 16 and "010" is 8. Unset,
// empty or partly numeric text such as "12x" gives the fallback.
uint64_t env_number(const char* name, uint64_t fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 0);
    return end && *end == '\0' ? value : fallback;
}

#if !defined(PELLORAN_FUZZ_SANITIZED)
// A crash names its seed before the default action ends the program.
void name_seed_and_die(int signal_number) {
    // A signal handler must not allocate or use stdio, so the line is built by hand on the stack.
    // The prefix takes 39 characters, a 64-bit number at most 20 and the newline one: 60 of the
    // 64.
    char text[64] = "\nfuzz seed crashed: PELLORAN_FUZZ_SEED=";
    size_t n = std::strlen(text);
    char digits[24];
    size_t d = 0;
    uint64_t v = current_seed;
    do {
        digits[d++] = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (d > 0) text[n++] = digits[--d];
    text[n++] = '\n';
    (void)!write(2, text, n);
    // With the default action back in place first, the raised signal ends the process with its own
    // status instead of entering this handler again.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}
#endif

}  // namespace

std::vector<uint64_t> fuzz_seeds(uint32_t default_count) {
#if !defined(PELLORAN_FUZZ_SANITIZED)
    for (int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(signal_number, name_seed_and_die);
#endif
    const bool chosen = std::getenv("PELLORAN_FUZZ_SEED") != nullptr;
    const uint64_t first = env_number("PELLORAN_FUZZ_SEED", 1);
    // Seed 7 alone gives {7}; with a count of 3 it gives 7, 8, 9; with neither variable set the
    // list runs from 1 to default_count.
    const uint64_t count = env_number("PELLORAN_FUZZ_SEEDS", chosen ? 1 : default_count);
    std::vector<uint64_t> seeds;
    for (uint64_t i = 0; i < count; ++i) seeds.push_back(first + i);
    return seeds;
}

std::string fuzz_trace(uint64_t seed) {
    current_seed = seed;
#if defined(PELLORAN_FUZZ_SANITIZED)
    // A sanitizer report ends the program without a word from the test: the
    // last seed named before it is the one.
    std::fprintf(stderr, "fuzz seed %llu\n", static_cast<unsigned long long>(seed));
#endif
    return "fuzz seed " + std::to_string(seed) + " (rerun: PELLORAN_FUZZ_SEED=" + std::to_string(seed) + ")";
}

// Of the eight cases three give pointers into the image or RAM, one a number below 256, two an
// edge value and two a raw draw.
uint32_t FuzzRandom::guest_word() {
    switch (below(8)) {
    case 0: return 0x08000000 + (next() & 0x00FFFFFF);
    case 1: return 0x02000000 + (next() & 0x0003FFFF);
    case 2: return 0x03000000 + (next() & 0x00007FFF);
    case 3: return below(256);
    case 4:
    case 5: {
        static constexpr uint32_t kEdges[] = {0x80000000u, 0x7FFFFFFFu, 0xFFFFFFFFu, 0x00010000u, 0xFFFF0000u,
                                              0x00008000u, 0x7FFF0000u, 0x80008000u, 1u, 0x80000001u};
        return kEdges[below(10)];
    }
    default: return next();
    }
}

uint32_t FuzzRandom::mapped_address() {
    static constexpr uint32_t kAreas[][2] = {{0x02000000, kEwramSize}, {0x03000000, 0x7000},
                                             {0x05000000, kPaletteSize}, {0x06000000, kVramSize},
                                             {0x07000000, kOamSize},     {0x08000000, 0x01000000}};
    const auto& area = kAreas[below(6)];
    return area[0] + below(area[1]);
}

void FuzzRandom::fill(uint8_t* bytes, size_t count) {
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const uint64_t v = engine_();
        std::memcpy(bytes + i, &v, 8);
    }
    for (; i < count; ++i) bytes[i] = uint8_t(next());
}

void FuzzRandom::fill_guest(uint8_t* bytes, size_t count) {
    // Each word as a whole, as halfwords or as bytes, with small and edge
    // values as likely as anything else: guest counters, indices and
    // fixed-point values sit at the edges far more often than chance would.
    static constexpr uint16_t kHalfEdges[] = {0, 1, 2, 0x7FFF, 0x8000, 0xFFFF, 0x0100, 0x00FF};
    static constexpr uint8_t kByteEdges[] = {0, 1, 2, 3, 0x7F, 0x80, 0xFF, 0x10};
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        uint32_t w = 0;
        switch (below(4)) {
        case 0: w = next(); break;
        case 1: w = guest_word(); break;
        case 2:
            // The low half is an edge value here, the high half about every second time: 0x8000
            // below 1 gives 0x00018000.
            w = uint32_t(kHalfEdges[below(8)]) | uint32_t(one_in(2) ? kHalfEdges[below(8)] : below(0x10000)) << 16;
            break;
        default:
            for (int k = 0; k < 4; ++k) w |= uint32_t(one_in(2) ? kByteEdges[below(8)] : below(256)) << (8 * k);
            break;
        }
        std::memcpy(bytes + i, &w, 4);
    }
    for (; i < count; ++i) bytes[i] = uint8_t(next());
}

const RoutineKeys& native_routine_keys() {
    static const RoutineKeys keys = [] {
        // A static copy, because the temporary builder dies with this statement while the core
        // goes on referring to the bytes.
        static const std::vector<uint8_t> blank = RomBuilder().bytes();
        RoutineKeys found;
        auto core = make_hardware_core(blank);
        for (uint32_t address = 0x08000000; address < 0x08100000; address += 2) {
            int32_t bytes = 0;
            uint32_t yield = 0;
            if (dispatch_script_routine(*core, address, 0x02000000, bytes) != kNotMine) found.script.push_back(address);
            if (dispatch_actor_routine(*core, address, 0x02000000, 0x02000100, bytes, yield) != kNotMine)
                found.actor.push_back(address);
            // Clears what a probe may have recorded, so the next address starts without it.
            core->bad_access = 0;
        }
        return found;
    }();
    return keys;
}

void randomise_ram(FuzzRandom& random, MachineCore& core, uint32_t table, uint8_t count) {
    if (random.one_in(2)) {
        random.fill_guest(core.ewram, kEwramSize);
        random.fill_guest(core.iwram, 0x7000);
    } else {
        std::memset(core.ewram, 0, kEwramSize);
        std::memset(core.iwram, 0, 0x7000);
        for (uint32_t k = random.below(2000); k-- > 0;) {
            const uint32_t w = random.guest_word();
            if (random.one_in(3)) std::memcpy(core.iwram + 4 * random.below(0x7000 / 4), &w, 4);
            else std::memcpy(core.ewram + 4 * random.below(kEwramSize / 4), &w, 4);
        }
    }
    // Written last, since the random data above may have landed on these two variables. The
    // records in the table keep their random or zero contents.
    core.write32(kActorTable, table);
    core.write8(kActorCount, count);
}

void mutate_ram(FuzzRandom& random, MachineCore& core, uint32_t words, uint32_t table, uint8_t count) {
    for (uint32_t k = 0; k < words; ++k) {
        uint8_t* at = random.one_in(3) ? core.iwram + 4 * random.below(0x7000 / 4)
                                       : core.ewram + 4 * random.below(kEwramSize / 4);
        random.fill_guest(at, 4);
    }
    core.write32(kActorTable, table);
    core.write8(kActorCount, count);
}

}  // namespace pn::test
