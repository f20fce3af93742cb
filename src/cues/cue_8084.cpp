// The cue table of scene module 0x8084 and its script form.
#include "cues/cue_dispatch.h"
#include "cues/cue_steps.h"

namespace pn {

namespace cue {

namespace {

// In 0x8085324 the two runs exclude each other. With variable 426 at 2 the first run is made and
// skip(1) jumps the second; otherwise skip_unless passes two steps, the first run and the skip(1),
// and lands on the second. A run that does not answer kDone ends its routine, so in 0x80852B4 the
// speaker is set only after both general routines succeeded.
constexpr Step k8084Steps[] = {
    key(0x8084DC0), aware(fixed(16), 0x88DFA04), prop(fixed(15), fixed(16), 0x88DFA10),
    key(0x80852B4), script(fixed(10), 0x88A54EC), run_general(0x80138F8), run_general(0x801A114),
        speaker(fixed(10), 0x88A54EC),
    // Byte variable 426 = 2 picks the first of two general routines.
    key(0x8085324), skip_unless(kVariableEquals, 426, 2, 2), run_general(0x801886C), skip(1),
        run_general(0x80188E4),
    key(0x80855F8), aware(partner(), 0x88B6A9F), prop(partner(1), partner(), 0x88E3980),
    // Placing the two role actors side by side, each the mirror of the other.
    key(0x8085C1C), position(third(), 168, 0, 64), velocity(third(), 0, 0, 0), hide(fixed(15)),
        spawn(fourth(), 0x72, 208, 0, 64, 0x88BD206), hide(fixed(18)),
    key(0x8085C78), position(fourth(), 208, 0, 64), velocity(fourth(), 0, 0, 0), hide(fixed(18)),
        spawn(third(), 0x72, 168, 0, 64, 0x88BC61E), hide(fixed(15)),
    key(0x80863F0), song(47, 1),
    // Pair hides.
    key(0x8087168), hide(fixed(9)), hide(fixed(11)),
    key(0x8087180), hide(fixed(12)), hide(fixed(14)),
    key(0x8087198), hide(fixed(15)), hide(fixed(17)),
    key(0x80871B0), hide(fixed(18)), hide(fixed(20)),
    key(0x80871C8), hide(fixed(28)), hide(fixed(30)),
    key(0x8087974), mute(), run_general(0x801533C),
    key(0x80879EC), run_general(0x80136B8), run_general(0x80192A4),
    // No step.
    key(0x8085B7C), key(0x8085C18), key(0x8086204), key(0x8086DD4), key(0x80876CC), key(0x8087970),
};

constexpr auto k8084Index = build_index<count_keys(k8084Steps)>(k8084Steps);
// Lookups clear bit 0 and take a single match, so an odd or repeated key would leave a routine out
// of reach.
static_assert(keys_distinct_and_even(k8084Index));

// The routines scripts call by opcode 28.
constexpr uint32_t kScriptKeys[] = {
    0x80855F8, 0x808564C, 0x8085684, 0x80856BC, 0x8085710, 0x8085748, 0x8085780, 0x80857B8, 0x80857F0,
    0x8085828, 0x808587C, 0x80858B4, 0x8086AB4, 0x8086ADC, 0x8086B60, 0x8086B7C, 0x808784C,
};
// Strict order is what the binary search in the script form needs; the 17 must follow any change
// to the list.
static_assert(std::size(kScriptKeys) == 17 && strictly_ascending(kScriptKeys));

constexpr TableView k8084{k8084Steps, k8084Index, {}};

}  // namespace

const TableView& table_8084() { return k8084; }
std::span<const uint32_t> script_keys_8084() { return kScriptKeys; }

}  // namespace cue

// Addresses without a key answer kNotMine; the general table is reached only through run_general
// steps.
DispatchResult run_cue_routine_8084(MachineCore& core, uint32_t routine) { return cue::run_table(core, cue::k8084, routine); }

DispatchResult run_cue_script_routine_8084(MachineCore& core, uint32_t routine, uint32_t, int32_t& argument_bytes) {
    // An unlisted address leaves argument_bytes alone, even if the table has steps for it, as with
    // 0x8084DC0.
    if (!std::binary_search(std::begin(cue::kScriptKeys), std::end(cue::kScriptKeys), routine & ~1u)) return kNotMine;
    argument_bytes = 0;
    return run_cue_routine_8084(core, routine);
}

}  // namespace pn
