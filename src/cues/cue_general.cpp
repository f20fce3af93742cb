// The general cue table and the table of guest 0x80220B8-0x8022A80.
#include "cues/cue_dispatch.h"
#include "cues/cue_steps.h"
#include "engine/actor_helpers.h"

namespace pn {

namespace cue {

namespace {

// Face sets of the general table.
constexpr FaceScripts kGeneralFaces[] = {
    {0x88B4055, 0x88B4002, 0x88B408C, 0x88B40C3},  // 0: the partner faces the player
    {0, 0, 0x88BD22A, 0x88BD21E},                  // 1: the fourth role, sideways only
};

// An offset such as player(-1) or third(1) means the actor just before or after the role's actor,
// worked out when the step runs. The third argument of a face step is a position in kGeneralFaces,
// so reordering the sets changes which scripts are used. The composites may name addresses without
// a key here: 0x8021EA0 finds 0x8018E64 in this list, while the 0x80136B8 of 0x8021E90 passes
// through the 0x8022 table to the player's poses.
constexpr Step kGeneralSteps[] = {
    key(0x8013014), script(player(), 0x88A590A), speaker(player(), 0x88A590A),
    key(0x8013038), aware(player(), 0x88A5AB7), speaker(player(), 0x88A5AB7),
        prop(player(-1), player(), 0x88E1D87), prop(player(1), player(), 0x88E1DAD),
    key(0x80130EC), script(player(), 0x88A6AB9), speaker(player(), 0x88A6AB9),
        prop(player(-1), player(), 0x88E2CF0), effect(4, 0x88E13AB),
    key(0x80131C0), aware(partner(), 0x88B745B),
    key(0x8013414), aware(third(), 0x88B6A36),
    key(0x8013584), hide(player(-1)), hide(player(1)),
    key(0x8013850), script(third(), 0x88A7588), speaker(third(), 0x88A7588),
    key(0x8013A5C), face(partner(), player(), 0, true),
    key(0x8013EAC), prop(third(1), third(), 0x88C4203),
    key(0x8014004), script(fourth(), 0x88C18D6),
    key(0x8014744), face(fourth(), player(), 1, false),
    key(0x8016704), effect(5, 0x88CA083),
    key(0x8016AFC),
    key(0x80188FC), aware(third(), 0x88DE9DF), prop(third(-1), third(), 0x88E2254),
        prop(third(1), third(), 0x88E222E), priority(third(-1), 0), priority(third(1), 0),
    key(0x8018E64), hide(fourth(-1)), hide(fourth(1)),
    key(0x8018F70), effect(4, 0x88E135C), prop(third(-1), third(), 0x88E38F4),
    key(0x8018FC4), effect(4, 0x88E135C), prop(fourth(-1), fourth(), 0x88E38F4),
    // Composites: each run goes through this table.
    key(0x8021D30), run_general(0x8012F88), run_general(0x80138C8),
    key(0x8021D40), run_general(0x80130EC), run_general(0x80139B4),
    key(0x8021D50), run_general(0x8013154), run_general(0x8013A14),
    key(0x8021D60), run_general(0x8013178), run_general(0x8013A2C),
    key(0x8021D70), run_general(0x801319C), run_general(0x8013A44),
    key(0x8021D80), run_general(0x8014810), run_general(0x8019B5C),
    key(0x8021D90), run_general(0x8014810), run_general(0x8019E40),
    key(0x8021DA0), run_general(0x8014004), run_general(0x8019A0C),
    key(0x8021DB0), run_general(0x8014094), run_general(0x8018E90),
    key(0x8021DC0), run_general(0x8014004), run_general(0x8018E90),
    key(0x8021DD0), run_general(0x8014064), run_general(0x80194DC),
    key(0x8021DE0), run_general(0x8014888), prop(third(-1), third(), 0x88BA603),
    key(0x8021E28), run_general(0x801499C), run_general(0x801A458),
    key(0x8021E38), run_general(0x80149E4), run_general(0x801A4AC), run_general(0x801A500),
    key(0x8021E4C), run_general(0x8014984), speaker(fourth(), 0x88C5C60),
    key(0x8021E68), run_general(0x8014B58), run_general(0x801A5EC), run_general(0x801A638),
    key(0x8021E7C), run_general(0x8014960), run_general(0x801A6D8), run_general(0x801A72C),
    key(0x8021E90), run_general(0x80136B8), run_general(0x80192A4),
    key(0x8021EA0), run_general(0x8018E64),
    key(0x8021EAC), mute(), run_general(0x8014984),
    key(0x8021EC0), script(fourth(), 0x88BC543),
    key(0x8021ED8), mute(), run_general(0x8015084),
    key(0x80A3908), run_general(0x8013038), run_general(0x8013910),
};

constexpr auto kGeneralIndex = build_index<count_keys(kGeneralSteps)>(kGeneralSteps);
// Distinct keys matter within one table only. An address held by both this table and the 0x8022
// table would pass this check, and this table would answer first.
static_assert(keys_distinct_and_even(kGeneralIndex));

// The runs here start again at the general table, not at this one, although that table falls back
// to this one. In 0x80220B8 the speaker is set only once the run of 0x8014984 has answered kDone.
constexpr Step k8022Steps[] = {
    key(0x80220B8), run_general(0x8014984), speaker(fourth(), 0x88C5C60),
    key(0x80220D4), run_general(0x8013384), run_general(0x8019584),
    key(0x80220E4), run_general(0x80149E4), run_general(0x801A4AC), run_general(0x801A500),
    key(0x8022308), hide(fixed(20)),
    key(0x8022318), run_general(0x80140C4), run_general(0x801A404),
    key(0x8022378), run_general(0x801A3B0), script(third(), 0x88C18FB), prop(third(1), third(), 0x88C1909),
    key(0x802241C), run_general(0x80140AC), run_general(0x80198CC),
    key(0x80225B8), hide(fixed(15)), hide(fixed(17)), hide(fixed(18)), hide(fixed(20)),
    key(0x8022A80), spawn(fixed(31), 0, 0, 0, 0, 0x88E4EE1), speaker(fixed(31), 0x88E4EE1),
};

constexpr auto k8022Index = build_index<count_keys(k8022Steps)>(k8022Steps);
static_assert(keys_distinct_and_even(k8022Index));

// Only this view carries face sets; run_step looks a set up in the view whose routine is running,
// so a face step works only in a table that brings its own.
constexpr TableView kGeneral{kGeneralSteps, kGeneralIndex, kGeneralFaces};
constexpr TableView k8022{k8022Steps, k8022Index, {}};

}  // namespace

const TableView& general_table() { return kGeneral; }
const TableView& table_8022() { return k8022; }

}  // namespace cue

// The first table that holds the address decides. The order is general table, 0x8022 table,
// player's poses, and a composite's run steps walk the same chain from its start.
DispatchResult run_general_cue_routine(MachineCore& core, uint32_t routine) {
    const DispatchResult answer = cue::run_table(core, cue::kGeneral, routine);
    // A failure is returned as it is. Passing it on would let a later table run after some steps
    // had already changed the core.
    return answer != kNotMine ? answer : run_cue_routine_8022(core, routine);
}

// Entering here skips the general table for the address itself, but run_general steps inside the
// routine still use it.
DispatchResult run_cue_routine_8022(MachineCore& core, uint32_t routine) {
    const DispatchResult answer = cue::run_table(core, cue::k8022, routine);
    // Last link of the chain: the pose table's answer is returned unchanged, so kNotMine from it
    // means that no table in the chain took the address.
    return answer != kNotMine ? answer : run_player_pose_routine(core, routine);
}

}  // namespace pn
