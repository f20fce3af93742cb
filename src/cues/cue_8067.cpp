// The cue table of scene module 0x8067 and its script form.
#include "cues/cue_dispatch.h"
#include "cues/cue_steps.h"

namespace pn {

namespace cue {

namespace {

// The run step re-enters this module's table by address, so the address must be a key below. An
// address the table lacks answers kNotMine, which the run step counts as a failure, and the
// calling routine stops there.
constexpr Step hide_pair(uint32_t address) { return run(Table::k8067, address); }

// One flat list: a key opens a routine, and its steps run up to the next key, so a key directly
// followed by another does nothing and succeeds. Skip counts are counted in steps by hand and must
// change with the branch they jump. In 0x8067E38 with variable 130 at 10, the four steps for actor
// 19 run and skip(4) jumps the four for actor 16; with another value the first skip passes five
// steps, the skip(4) included, and lands on the hides of 15 and 17.
constexpr Step k8067Steps[] = {
    // Pair hides, run by many routines of this table.
    key(0x80678C0), hide(fixed(9)), hide(fixed(11)),
    key(0x80678D8), hide(fixed(12)), hide(fixed(14)),
    key(0x80678F0), hide(fixed(15)), hide(fixed(17)),
    key(0x8067908), hide(fixed(18)), hide(fixed(20)),
    key(0x8067920), hide(fixed(28)), hide(fixed(30)),
    key(0x806B36C), hide(fixed(15)), hide(fixed(17)), hide(fixed(18)),
    key(0x806B38C), hide(fixed(22)),
    key(0x806E804), hide(fixed(15)), hide(fixed(17)),
    // Byte variable 130 = 10 picks actor 19's side, else actor 16's.
    key(0x8067E38), skip_unless(kVariableEquals, 130, 10, 5),
        hide_pair(0x8067908), effect(4, 0x88E1330), table_face(fixed(19), fixed(10), 0x2001658),
        prop(fixed(18), fixed(19), 0x88D3608), skip(4),
        hide_pair(0x80678F0), effect(4, 0x88E1330), table_face(fixed(16), fixed(10), 0x2001658),
        prop(fixed(15), fixed(16), 0x88D3608),
    // Facing scripts from the tables in EWRAM, by the direction to actor 10.
    key(0x8067FD0), table_face(fixed(16), fixed(10), 0x2001658),
    key(0x8068768), table_face(fixed(29), fixed(10), 0x2001688),
    key(0x8068F7C), table_face(fixed(19), fixed(10), 0x2001698),
    key(0x8069000), table_face(fixed(19), fixed(10), 0x2001698),
    key(0x8069E10), table_face(fixed(16), fixed(10), 0x20016A8),
    key(0x8069E38), table_face(fixed(19), fixed(10), 0x20016A8),
    key(0x8069EC4), table_face(fixed(16), fixed(10), 0x20016A8),
    // Byte variable 416 picks the script of prop 15; it is carried in every case.
    key(0x806966C), neighbours(fixed(16)), aware(fixed(16), 0x88CB98F),
        skip_unless(kVariableEquals, 416, 1, 1), spawn(fixed(15), 0xB0, 0, 0, 0, 0x88CDE66),
        skip_unless(kVariableEquals, 416, 2, 1), spawn(fixed(15), 0xB0, 0, 0, 0, 0x88CDE59),
        skip_unless(kVariableEquals, 416, 4, 1), spawn(fixed(15), 0xB0, 0, 0, 0, 0x88CDE4C),
        carry(fixed(15), fixed(16)),
    // Byte variable 417 picks the scripts of actors 22 and 25 (first, second):
    // 1 both first, 2 actor 22 second, 3 both second, others neither.
    key(0x8069700), neighbours(fixed(22)), neighbours(fixed(25)),
        skip_unless(kVariableEquals, 417, 1, 2), aware(fixed(22), 0x88CDE7B), aware(fixed(25), 0x88CDE7B),
        skip_unless(kVariableEquals, 417, 2, 2), aware(fixed(22), 0x88CDE73), aware(fixed(25), 0x88CDE7B),
        skip_unless(kVariableEquals, 417, 3, 2), aware(fixed(22), 0x88CDE73), aware(fixed(25), 0x88CDE73),
    key(0x8069854), neighbours(fixed(22)), neighbours(fixed(25)),
        skip_unless(kVariableEquals, 417, 1, 2), aware(fixed(22), 0x88CDE44), aware(fixed(25), 0x88CDE44),
        skip_unless(kVariableEquals, 417, 2, 2), aware(fixed(22), 0x88CDE3C), aware(fixed(25), 0x88CDE44),
        skip_unless(kVariableEquals, 417, 3, 2), aware(fixed(22), 0x88CDE3C), aware(fixed(25), 0x88CDE3C),
    // Byte variable 18 names the fourth role actor or not.
    key(0x806C714), skip_unless(kVariableIsRole, 18, fourth(), 3),
        aware(fourth(), 0x88C6FE1), aware(fixed(22), 0x88C7886), skip(2),
        aware(third(), 0x88C6FED), aware(fixed(22), 0x88C788E),
    key(0x806A1F4), background(4, 0x84, 0x88EC613),
    key(0x806A20C), music_volume(0),
    key(0x806A224), music_volume(64),
    key(0x806A23C), music_volume(256),
    key(0x806CC60), active_script(fixed(19), 2, 0x88DB93D),
    key(0x806D378), write16(0x300114C, 0x8000),
    key(0x806EA18), mute(), run(Table::k80cc, 0x8014984),
    // No step.
    key(0x806929C), key(0x8069348), key(0x80693C8), key(0x80693CC), key(0x806A994),
    key(0x806AE14), key(0x806BAD4), key(0x806D048), key(0x806D2B8), key(0x806E568),
};

// Each index entry pairs a key with the position of its key step. The rows above are grouped by
// purpose, not by address, while find_routine does a binary search, so lookups depend on this
// index being in ascending key order.
constexpr auto k8067Index = build_index<count_keys(k8067Steps)>(k8067Steps);
// Stops the build on a repeated or odd key. Of two equal keys the search could reach only one, and
// an odd key could not match because lookups ignore bit 0.
static_assert(keys_distinct_and_even(k8067Index));

// The routines scripts call by opcode 28.
constexpr uint32_t kScriptKeys[] = {
    0x8067938, 0x8067A10, 0x8067A44, 0x8067BA4, 0x8067BD8, 0x8067C0C, 0x8067CE4, 0x8067CFC, 0x8067D4C, 0x8067D64,
    0x8067D7C, 0x8067DCC, 0x8067E04, 0x8067E38, 0x8067EBC, 0x8067F00, 0x8067F24, 0x8067F48, 0x8067F8C, 0x8067FD0,
    0x8068034, 0x806804C, 0x8068080, 0x80680D0, 0x80680E8, 0x8068100, 0x8068124, 0x806815C, 0x8068194, 0x80681D8,
    0x8068228, 0x8068240, 0x8068258, 0x80682B8, 0x80682E0, 0x80682F8, 0x806831C, 0x8068384, 0x806839C, 0x80683EC,
    0x8068404, 0x806841C, 0x806846C, 0x80684BC, 0x806850C, 0x8068524, 0x8068584, 0x80685B8, 0x80685D0, 0x80685E8,
    0x8068600, 0x8068628, 0x80686A0, 0x8068718, 0x8068768, 0x8068794, 0x8068924, 0x806893C, 0x8068960, 0x8068978,
    0x80689BC, 0x8068A28, 0x8068A4C, 0x8068A64, 0x8068A84, 0x8068AD4, 0x8068B08, 0x8068F60, 0x8068F7C, 0x8068FE4,
    0x8069000, 0x8069030, 0x806904C, 0x8069090, 0x80690E4, 0x8069138, 0x8069154, 0x8069170, 0x806918C, 0x80691E0,
    0x80691FC, 0x8069218, 0x806926C, 0x806929C, 0x80692A0, 0x80692F4, 0x8069348, 0x806934C, 0x80693A0, 0x80693C8,
    0x80693CC, 0x80693D0, 0x80693EC, 0x806942C, 0x8069468, 0x80694F8, 0x8069588, 0x8069618, 0x806966C, 0x8069700,
    0x80697DC, 0x8069854, 0x80698F0, 0x806990C, 0x8069928, 0x80699B8, 0x8069A48, 0x8069A6C, 0x8069A88, 0x8069ADC,
    0x8069AF8, 0x8069B14, 0x8069B30, 0x8069B74, 0x8069BB0, 0x8069BD4, 0x8069D04, 0x8069D20, 0x8069D3C, 0x8069D88,
    0x8069DA4, 0x8069E10, 0x8069E38, 0x806A1F4, 0x806A20C, 0x806A224, 0x806A23C, 0x806A8B4, 0x806A8EC, 0x806A924,
    0x806A940, 0x806A95C, 0x806A978, 0x806A994, 0x806A998, 0x806A9B4, 0x806A9D0, 0x806A9EC, 0x806AA2C, 0x806AA48,
    0x806AA88, 0x806AAA4, 0x806AAC0, 0x806AADC, 0x806AAF8, 0x806AB24, 0x806AB40, 0x806AB5C, 0x806AB84, 0x806ABA0,
    0x806ABE4, 0x806AC24, 0x806AC40, 0x806AC5C, 0x806AC78, 0x806AC94, 0x806ACCC, 0x806ACE8, 0x806AD28, 0x806AD44,
    0x806AD8C, 0x806ADF8, 0x806AE14, 0x806AE18, 0x806AE34, 0x806AE50, 0x806AE6C, 0x806AEB4, 0x806AED0, 0x806AF3C,
    0x806B878, 0x806B894, 0x806B8DC, 0x806B8F8, 0x806B914, 0x806B930, 0x806B94C, 0x806B968, 0x806B984, 0x806B9E8,
    0x806BAD4, 0x806D378, 0x806EA54, 0x806EAE4, 0x806EB0C, 0x806EB28, 0x806EB7C, 0x806EB98, 0x806EBEC, 0x806EC08,
    0x806EC30, 0x806EC4C, 0x806EC68, 0x806ECBC, 0x806ECD8, 0x806ECF4, 0x806ED90,
};
// The script form searches this list by halves, which works only in strictly ascending order. The
// count catches an entry lost or added by accident, so a deliberate change has to update 197 as
// well.
static_assert(std::size(kScriptKeys) == 197 && strictly_ascending(kScriptKeys));

// The face set list is empty because the routines here take their facing scripts from guest memory
// through table_face. A face step in this table would fail its routine, since no set number is in
// range.
constexpr TableView k8067{k8067Steps, k8067Index, {}};

}  // namespace

// The returned reference stays valid for the whole run, as the view is a constant with static
// storage.
const TableView& table_8067() { return k8067; }
std::span<const uint32_t> script_keys_8067() { return kScriptKeys; }

}  // namespace cue

// There is no fallback: an address without a key answers kNotMine and nothing in the core is
// touched.
DispatchResult run_cue_routine_8067(MachineCore& core, uint32_t routine) { return cue::run_table(core, cue::k8067, routine); }

// Filters by the script list before the table is tried. A routine such as 0x80678C0 has steps but
// is not in the list, so it answers kNotMine here although run_cue_routine_8067 would run it.
DispatchResult run_cue_script_routine_8067(MachineCore& core, uint32_t routine, uint32_t, int32_t& argument_bytes) {
    // The listed addresses are even, so bit 0 is cleared before the search: 0x8067E39 finds
    // 0x8067E38. On a miss argument_bytes keeps the caller's value.
    if (!std::binary_search(std::begin(cue::kScriptKeys), std::end(cue::kScriptKeys), routine & ~1u)) return kNotMine;
    // Set before the run, so the count is 0 whatever the answer is. That includes a listed address
    // with no key in the table, such as 0x8067938, which still answers kNotMine.
    argument_bytes = 0;
    return run_cue_routine_8067(core, routine);
}

}  // namespace pn
