// The cue table of guest 0x80CC878-0x80CD338, shared by several scenes. Its
// steps are index-checked: an actor at or beyond the scene's count fails the
// routine without being written.
#include "cues/cue_dispatch.h"
#include "cues/cue_steps.h"

namespace pn {

namespace cue {

namespace {

// Runs go through run_cue_routine_80cc rather than straight to the steps, so an address not held
// here, such as 0x80136B8, travels on to the general table.
constexpr Step run_own(uint32_t address) { return run(Table::k80cc, address); }

// The mask hides name actors by bit: 0x800 is actor 11, 0x5000 is 12 and 14, 0x140000 is 18 and
// 20, 0x28000 is 15 and 17. So 0x80CCF50 hides 11, 12, 14, 18, 20, 15 and 17 in that order, and
// stops at the first run that fails. 0x80CC878 leaves 1 in byte variable 0 when bit 31 of the
// guest word is set, else 0.
constexpr Step k80ccSteps[] = {
    key(0x80CC878), store_top_bit(0, 0x3004ED4),
    key(0x80CC8AC), run_own(0x80136B8), run_own(0x80192A4),
    key(0x80CCAF0), effect_checked(4, 0x88DB4C3), effect_checked(5, 0x88D111A),
        spawn_checked(fixed(16), 0x72, 40, 0, 120, 0x88DBB99), spawn_checked(fixed(25), 0x72, 144, 0, 128, 0x88EA6B9),
        carry_checked(fixed(14), fixed(16)),
    // Only while byte variable 198 is 7.
    key(0x80CCE78), skip_unless(kVariableEquals, 198, 7, 1), script_checked(fixed(22), 0x88F4248),
    key(0x80CCE98), skip_unless(kVariableEquals, 198, 7, 1), script_checked(fixed(22), 0x88F4256),
    key(0x80CCEB8), skip_unless(kVariableEquals, 198, 7, 1), script_checked(fixed(22), 0x88F426F),
    key(0x80CCED8), skip_unless(kVariableEquals, 198, 7, 1), script_checked(fixed(22), 0x88F4288),
    // Mask hides.
    key(0x80CCEF8), mask_hide(0x800),
    key(0x80CCF08), mask_hide(0x5000),
    key(0x80CCF20), mask_hide(0x140000),
    key(0x80CCF38), mask_hide(0x28000),
    key(0x80CCF50), run_own(0x80CCEF8), run_own(0x80CCF08), run_own(0x80CCF20), run_own(0x80CCF38),
    key(0x80CCF84), run_own(0x80CCF20), script_checked(fixed(19), 0x88C5C60), speaker(fixed(19), 0x88C5C60),
    key(0x80CD1E8), run_own(0x80CCEF8), run_own(0x80CCF08),
        script_checked(fixed(10), 0x88ADA0E), prop_checked(fixed(11), fixed(10), 0x88ADA54, 0x72),
        active_checked(fixed(11), 2),
        script_checked(fixed(13), 0x88B5611), prop_checked(fixed(12), fixed(13), 0x88ADA54, 0x72),
        active_checked(fixed(13), 2),
    // No step.
    key(0x80CC8A8), key(0x80CCF68), key(0x80CD104), key(0x80CD108), key(0x80CD150), key(0x80CD16C),
    key(0x80CD1B0), key(0x80CD1CC), key(0x80CD2B4), key(0x80CD32C), key(0x80CD330), key(0x80CD334),
    key(0x80CD338),
};

constexpr auto k80ccIndex = build_index<count_keys(k80ccSteps)>(k80ccSteps);
// A key repeated in the steps would hide one of its routines from the search, so it is refused at
// compile time.
static_assert(keys_distinct_and_even(k80ccIndex));

// The addresses scripts call by opcode 28 (0x8012D78 travels on to the player's poses).
constexpr uint32_t kScriptKeys[] = {
    0x8012D78, 0x80CC878, 0x80CCF68, 0x80CCF6C, 0x80CCF84, 0x80CCFA8, 0x80CCFEC, 0x80CD004, 0x80CD01C, 0x80CD034,
    0x80CD09C, 0x80CD0B4, 0x80CD104, 0x80CD108, 0x80CD10C, 0x80CD150, 0x80CD154, 0x80CD16C, 0x80CD170, 0x80CD198,
    0x80CD1B0, 0x80CD1B4, 0x80CD1CC, 0x80CD1D0, 0x80CD1E8, 0x80CD26C, 0x80CD284, 0x80CD29C, 0x80CD2B4, 0x80CD2B8,
    0x80CD2D0, 0x80CD2E8, 0x80CD32C, 0x80CD330, 0x80CD334, 0x80CD338,
};
// Both checks guard the binary search below: the order it relies on, and the 36 entries against an
// accidental loss.
static_assert(std::size(kScriptKeys) == 36 && strictly_ascending(kScriptKeys));

constexpr TableView k80cc{k80ccSteps, k80ccIndex, {}};

}  // namespace

const TableView& table_80cc() { return k80cc; }
std::span<const uint32_t> script_keys_80cc() { return kScriptKeys; }

}  // namespace cue

DispatchResult run_cue_routine_80cc(MachineCore& core, uint32_t routine) {
    const DispatchResult answer = cue::run_table(core, cue::k80cc, routine);
    // Only kNotMine moves on to the general table. A kFailed answer is final, so a routine that
    // stopped halfway is not tried a second time elsewhere.
    return answer != kNotMine ? answer : run_general_cue_routine(core, routine);
}

DispatchResult run_cue_script_routine_80cc(MachineCore& core, uint32_t routine, int32_t& argument_bytes) {
    // This list, not the steps, decides what scripts may call. 0x80CC8AC has steps but is not
    // listed, so it is refused here with argument_bytes unchanged.
    if (!std::binary_search(std::begin(cue::kScriptKeys), std::end(cue::kScriptKeys), routine & ~1u)) return kNotMine;
    // Zero is stored before the run, so it also holds when the routine fails.
    argument_bytes = 0;
    return run_cue_routine_80cc(core, routine);
}

}  // namespace pn
