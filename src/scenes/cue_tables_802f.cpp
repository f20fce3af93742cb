// The cue table of scene module 0x802F. Only the routines whose every script
// is known are held; the others answer 0 and stop their script as routines
// not ported. The module's value routine hands the three hide routines back
// to this table, so the rows that run them run them here.
#include "scenes/scene_cue_rows.h"
#include "scenes/scene_cues.h"

namespace pn {

namespace scene_cue {

namespace {

constexpr Step own(uint32_t address) { return cue::run(Table::k802f, address); }

constexpr Step k802fSteps[] = {
    key(0x802F5DC), to(13, 0x88B6FD7), fx(4, 0x88E135C), carry(14, 13, 0x88B6FE3),
    key(0x802F708), poke(13, 96, 2), to(13, 0x88D86AD), to(13, 0x88D86AD), carry(14, 13, 0x88D86C2),
        speaker(14, 0x88D86C2),
    key(0x802FBD4), set(16, 0x88CAB5E), fx(4, 0x88E1338), carry(15, 16, 0x88CABA2), depth_before(15, 16),
        carry(17, 16, 0x88CABB9), depth_before(17, 16),
    // The prop rides on the partner, offset from it.
    key(0x802FD34), set(partner(), 0x88B5073), fx(4, 0x88E135C), carry_at(14, partner(), -18, -20, 0, 0x88E3EE8),
    key(0x802FE28), set(16, 0x88C1177), fx(4, 0x88E1340), carry(15, 16, 0x88C11E6), carry(17, 16, 0x88C1201),
        depth_after(15, 16), spawn(23, 113, 0, 0, 0, 0x88E6FCA), show(29), to(29, 0x88C11E0),
        speaker(16, 0x88C1177),
    key(0x802FFAC), set(player(), 0x88A6326), set(partner(), 0x88AA7CE), speaker(player(), 0x88A6326),
    key(0x8030140), to(16, 0x88E0EFA),
    // Actor 10 speaks for the player here.
    key(0x8030C04), set(player(), 0x88A4E50), speaker(10, 0x88A4E50),
    key(0x8030C8C), set(13, 0x88B739D), fx(4, 0x88E13AB), carry_at(14, 13, -18, -20, 0, 0x88E33CF), song(70, 0),
        speaker(13, 0x88B739D),
    key(0x8032180), own(0x8031E90), fx(4, 0x88E1340), to(16, 0x88CBB19), carry(15, 16, 0x88E16F9),
        to(19, 0x88CBB88), carry(18, 19, 0x88E16F9), speaker(16, 0x88CBB19),
    key(0x803290C), own(0x8031E90), to(16, 0x88CB41F), to(19, 0x88CB6D1), carry(18, 19, 0x88CB706),
        carry(20, 19, 0x88CB733), pos(19, 256, 0, 152),
    // Hides, run by the rows above and by the module's routines.
    key(0x802FC58), hide(15), hide(17),
    key(0x8031108), hide(15), hide(17),
    key(0x8031E60), hide(15), hide(17),
    key(0x8031E78), hide(18), hide(20),
    key(0x8031E90), own(0x8031E60), own(0x8031E78),
    key(0x8030244), song(23, 0),
    key(0x802FFE4), run_80cc(0x8014034), run_80cc(0x801A3B0),
    key(0x8032D3C), run_80cc(0x8017694), run_80cc(0x8019FE4),
    key(0x8032D4C), run_80cc(0x80176C4), run_80cc(0x8018E2C),
    key(0x8032D5C), run_80cc(0x80176AC), run_80cc(0x801A028),
    key(0x8032D6C), run_80cc(0x80178D0), run_80cc(0x8018E90),
    // No step.
    key(0x802F920), key(0x802F924), key(0x802F928), key(0x8031F9C), key(0x8032B88),
};

constexpr auto k802fIndex = cue::build_index<cue::count_keys(k802fSteps)>(k802fSteps);
static_assert(cue::keys_distinct_and_even(k802fIndex) && k802fIndex.size() == 27);

constexpr cue::TableView k802f{k802fSteps, k802fIndex, {}};

}  // namespace

}  // namespace scene_cue

const cue::TableView& cue::table_802f() { return scene_cue::k802f; }

DispatchResult run_cue_routine_802f(MachineCore& core, uint32_t routine) {
    return cue::run_table(core, scene_cue::k802f, routine);
}

}  // namespace pn
