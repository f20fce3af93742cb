// The cue table at the end of scene module 0x804B (guest 0x8050FC8 on): the
// three actor pairs, the four-actor line-up and the group around actor 16.
#include "scenes/scene_cue_rows.h"
#include "scenes/scene_cues.h"

namespace pn {

namespace scene_cue {

namespace {

// Stages a fixed group of actors through constant rows, where pose rows shared by several others
// set the three pairs 10 and 11, 13 and 14, and 22 and 23 together. Other rows call those pose
// rows through the step built here and add their own props and effects before or after. The index
// covers the whole array, so a row may call one that stands further down, as 0x80511B0 does with
// 0x8051640. Requests arrive at the run function and go on to the shared runner.
constexpr Step own(uint32_t address) { return cue::run(Table::k8050, address); }

// In 0x8051460 and 0x8051524 the shared row 0x8051698 comes after the row's own two calls, so its
// calls and poses are applied on top of theirs. The props follow, placed by offset from actor 16:
// 29 at 0, 12, -16, then 30 and 31 at -64 and 64 with 12, -32, mirrored on the first number. The
// single-pair rows follow one pattern: 0x80513F4 sets 22 and 23, shows 23 and carries 21 on 22.
constexpr Step k8050Steps[] = {
    key(0x8050FC8), to(third(), 0x88EB057),
    key(0x8050FE0), to(third(), 0x88EB05F),
    key(0x8050FF8), to(third(), 0x88EB080), speaker(third(), 0x88EB080),
    key(0x805101C), to(third(), 0x88EB094),
    key(0x8051034), to(third(), 0x88EB09C),
    key(0x805104C), to(third(), 0x88EB0BD), speaker(third(), 0x88EB0BD),
    // The song is the last step and may be refused without failing the row.
    key(0x8051070), spawn(17, 114, 104, 0, 8, 0x88EB0D1), spawn(18, 114, 128, 0, 8, 0x88EB0D1),
        spawn(19, 114, 88, 0, 32, 0x88EB109), spawn(20, 114, 144, 0, 32, 0x88EB109), speaker(17, 0x88EB0D1),
        fx(4, 0x88E139B), song_ignored(61, 0),
    key(0x80511AC),
    key(0x80511B0), run_80cc(0x8015F1C), run_80cc(0x801AE10), own(0x8051640),
    key(0x80511C4), run_80cc(0x80162B8), run_80cc(0x801AC78), carry(15, 16, 0x88CA000), fx(4, 0x88E13B3),
        fx(5, 0x88CA066),
    key(0x8051218), set(10, 0x88EB799), set(11, 0x88EB7C4), show(11), carry(9, 10, 0x88CA000), fx(4, 0x88E13BB),
        fx(5, 0x88CA066),
    key(0x8051284), run_80cc(0x8015F64), run_80cc(0x801AE98), carry(18, 19, 0x88CA000), fx(4, 0x88E13C3),
        fx(5, 0x88CA066),
    key(0x80512D8), run_80cc(0x8015EA4), run_80cc(0x801AD44),
    key(0x80512E8), run_80cc(0x8015EEC), run_80cc(0x801AD88), own(0x80515E8),
    key(0x80512FC), run_80cc(0x8016FEC), run_80cc(0x801B720),
    key(0x805130C), run_80cc(0x801707C), run_80cc(0x801B7A8), carry(15, 16, 0x88CA000), fx(4, 0x88E13B3),
        fx(5, 0x88CA066),
    key(0x8051360), run_80cc(0x80170AC), run_80cc(0x801B7EC), own(0x80515E8),
    key(0x8051374), run_80cc(0x80170C4), run_80cc(0x801B830), own(0x8051640),
    key(0x8051388), set(13, 0x88EB80B), set(14, 0x88EB83E), show(14), carry(12, 13, 0x88CA000), fx(4, 0x88E13CB),
        fx(5, 0x88CA066),
    key(0x80513F4), set(22, 0x88EB885), set(23, 0x88EB8B0), show(23), carry(21, 22, 0x88CA000), fx(4, 0x88E13D3),
        fx(5, 0x88CA066),
    key(0x8051460), run_80cc(0x801707C), run_80cc(0x801B7A8), own(0x8051698), fx(4, 0x88E1412),
        spawn(27, 0, 0, 0, 0, 0x88E33FB), spawn(28, 0, 0, 0, 0, 0x88EB8DD), carry_at(29, 16, 0, 12, -16, 0x88E33EA),
        carry_at(30, 16, -64, 12, -32, 0x88E33EA), carry_at(31, 16, 64, 12, -32, 0x88E33EA),
    key(0x8051524), run_80cc(0x80162B8), run_80cc(0x801AC78), own(0x8051698), fx(4, 0x88E1412),
        spawn(27, 0, 0, 0, 0, 0x88E33FB), spawn(28, 0, 0, 0, 0, 0x88EB8DD), carry_at(29, 16, 0, 12, -16, 0x88E33EA),
        carry_at(30, 16, -64, 12, -32, 0x88E33EA), carry_at(31, 16, 64, 12, -32, 0x88E33EA),
    key(0x80515E8), run_80cc(0x8015F04), run_80cc(0x801ADCC), set(10, 0x88EB799), set(11, 0x88EB7D2),
        set(13, 0x88EB813), set(14, 0x88EB84C), set(22, 0x88EB885), set(23, 0x88EB8BE),
    key(0x8051640), run_80cc(0x8015F34), run_80cc(0x801AE54), set(10, 0x88EB7A1), set(11, 0x88EB7E0),
        set(13, 0x88EB81B), set(14, 0x88EB85A), set(22, 0x88EB88D), set(23, 0x88EB8CC),
    key(0x8051698), run_80cc(0x8015F64), run_80cc(0x801AE98), set(10, 0x88EB799), set(11, 0x88EB7C4),
        set(13, 0x88EB80B), set(14, 0x88EB83E), set(22, 0x88EB885), set(23, 0x88EB8B0),
};

constexpr auto k8050Index = cue::build_index<cue::count_keys(k8050Steps)>(k8050Steps);
// The 25 includes the empty row 0x80511AC and the three shared pose rows, which are keys like the
// rest.
static_assert(cue::keys_distinct_and_even(k8050Index) && k8050Index.size() == 25);

constexpr cue::TableView k8050{k8050Steps, k8050Index, {}};

}  // namespace

}  // namespace scene_cue

const cue::TableView& cue::table_8050() { return scene_cue::k8050; }

// Takes the addresses from 0x8050FC8 on; the earlier part of the same module has its own table and
// run function.
DispatchResult run_cue_routine_8050(MachineCore& core, uint32_t routine) {
    return cue::run_table(core, scene_cue::k8050, routine);
}

}  // namespace pn
