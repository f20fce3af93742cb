// The cue table of scene module 0x802D: poses, props, speakers and effects of
// that module's scenes. The text routine of the module hands the three hide
// rows back to this table, so the rows that start with them run them here.
#include "scenes/scene_cue_rows.h"
#include "scenes/scene_cues.h"

namespace pn {

namespace scene_cue {

namespace {

// Describes the held routines of the module as data: a key step carries the routine's address, and
// the steps after it, up to the next key, are its row. At compile time the step array yields an
// index of its keys, and steps and index are joined in one view. At run time an address enters
// through the run function, which hands it with that view to the shared runner and returns the
// runner's result. Rows also call one another through the step built here, so a change to a shared
// hide row reaches the rows that name it.
constexpr Step own(uint32_t address) { return cue::run(Table::k802d, address); }
// Only while byte variable 109 is at most 4.
constexpr Step low_count_only() { return skip_unless(cue::kVariableAtMost, 109, 4, 1); }
// A single step, which is why the guard in front of it covers a count of 1. Eight rows end with
// that guard and this spawn: with byte variable 109 at 4 the spawn runs, at 5 it is passed over
// and the row is done. Were this split into two steps, the guard's count would have to become 2.
constexpr Step drop_15() { return spawn(15, 114, 104, 0, 32, 0x88E5DA5); }

// The order inside a row matters. 0x802DB30 first runs 0x802DADC, which hides actors 15 and 17,
// and then carries both on actor 16; with the hide row last, it would act on the actors just
// placed. Its flag test covers two steps, so with flag 16 clear both the poke and the script of
// actor 13 are skipped, while 0x802DBBC guards one step. A step added inside a guarded stretch
// needs the count raised. A key followed directly by another key, such as 0x802DD80, is a held row
// with nothing to do.
constexpr Step k802dSteps[] = {
    key(0x802D000),
    key(0x802D350), hide(17), hide(18),
    key(0x802D368), set(13, 0x88A8369), set(10, 0x88AF60C), show(21), poke(21, 98, 176), poke(21, 101, 13),
        set(21, 0x88E180F), speaker(13, 0x88A8369),
    key(0x802D3C0), set(13, 0x88B6B06), set(10, 0x88AF645),
    key(0x802D3E0), set(16, 0x88C2EE2),
    key(0x802D3F4), set(16, 0x88C2F12),
    key(0x802D408), set(16, 0x88C2F27),
    key(0x802D41C), set(16, 0x88BB59C), carry(15, 16, 0x88BB5B8),
    key(0x802D458), set(16, 0x88BB55A), carry(15, 16, 0x88BB58F),
    key(0x802D494), set(16, 0x88BB483), carry(15, 16, 0x88BB514), carry(17, 16, 0x88BB537), speaker(16, 0x88BB483),
    key(0x802D50C), set(16, 0x88BB771), carry(15, 16, 0x88BB78D), carry(17, 16, 0x88BB795),
    key(0x802D570), set(16, 0x88BB771), carry(15, 16, 0x88BB78D),
    key(0x802D5AC), set(19, 0x88BE3FE), carry(17, 19, 0x88BE433), carry(18, 19, 0x88BE452),
    key(0x802D610), own(0x802D350), set(19, 0x88BE010), carry(18, 19, 0x88E1D3B), carry(20, 19, 0x88E1D61),
        speaker(19, 0x88BE010),
    key(0x802D68C), hide(15), own(0x802D350), set(16, 0x88BB40E), set(19, 0x88BDF9E), speaker(16, 0x88BB40E),
    key(0x802D6CC), set(19, 0x88BE520), carry(18, 19, 0x88BE55A),
    key(0x802D708), hide(14), hide(15), set(16, 0x88BB70E),
    key(0x802D72C), set(16, 0x88BB5C0), carry(15, 16, 0x88BB5DC),
    key(0x802D768), to(28, 0x88E5718),
    key(0x802D77C), to(28, 0x88E5725),
    key(0x802D790), to(28, 0x88E572F),
    key(0x802D7A4), spawn(29, 114, 56, 0, 32, 0x88E56BF),
    key(0x802D7CC), hide(29), to(29, 0), hide(31), to(31, 0),
    key(0x802D7E8), to(28, 0x88E574B), speaker(28, 0x88E574B),
    key(0x802D810), spawn(31, 114, 80, 0, 16, 0x88E56D6),
    key(0x802DADC), hide(15), hide(17),
    // Flag 16 brings actor 13 in as well.
    key(0x802DAF4), own(0x802DADC), to(10, 0x88A6141), speaker(10, 0x88A6141), skip_unless_flag(16, 1),
        to(13, 0x88AA4AA),
    key(0x802DB30), own(0x802DADC), to(10, 0x88AC134), to(16, 0x88D26EB), carry(15, 16, 0x88D2700),
        carry(17, 16, 0x88D272D), skip_unless_flag(16, 2), poke(13, 96, 2), to(13, 0x88B6A5D),
    key(0x802DBBC), own(0x802DADC), to(16, 0x88D26EB), carry(15, 16, 0x88D2700), carry(17, 16, 0x88D272D),
        skip_unless_flag(16, 1), to(13, 0x88B6A5D),
    key(0x802DC3C), own(0x802DADC), to(16, 0x88D2B55), speaker(16, 0x88D2B55),
    key(0x802DC60), own(0x802DADC), to(16, 0x88D280F), carry(17, 16, 0x88D286B), speaker(16, 0x88D280F),
    key(0x802DCB0), own(0x802DADC), to(16, 0x88D26EB), carry(15, 16, 0x88D2700), carry(17, 16, 0x88D272D),
    key(0x802DD18), own(0x802DADC), to(16, 0x88D2A47), speaker(16, 0x88D2A47),
    key(0x802DD3C), own(0x802DADC), to(16, 0x88D2A70), carry(15, 16, 0x88D2A8C),
    key(0x802DD80),
    key(0x802DD84), own(0x802DADC), to(16, 0x88D2757),
    key(0x802DDC4), hide(17), hide(18),
    key(0x802DDDC), own(0x802DDC4), to(19, 0x88BF867), low_count_only(), drop_15(),
    key(0x802DE24), own(0x802DDC4), to(19, 0x88BF90E), low_count_only(), drop_15(),
    key(0x802DE6C), own(0x802DDC4), to(19, 0x88BF92A), low_count_only(), drop_15(),
    key(0x802DEB4), own(0x802DDC4), to(19, 0x88BFAE2), low_count_only(), drop_15(),
    key(0x802DEFC), own(0x802DDC4), fx(4, 0x88E1338), to(19, 0x88BF962), carry(17, 19, 0x88BF997),
        carry(18, 19, 0x88BF9B6), low_count_only(), drop_15(),
    key(0x802DF9C), own(0x802DDC4), to(19, 0x88BFAFE), low_count_only(), drop_15(),
    key(0x802DFE4), own(0x802DDC4), to(19, 0x88BF9D5), low_count_only(), drop_15(),
    key(0x802E02C), own(0x802DDC4), to(19, 0x88BFAB0), low_count_only(), drop_15(),
    key(0x802E074),
    key(0x802E078), own(0x802DDC4), to(10, 0x88AF3F5), to(13, 0x88B6A36),
    key(0x802E09C), own(0x802DDC4), fx(4, 0x88E1330), to(16, 0x88C3B4D), carry(15, 16, 0x88C3B69),
    key(0x802E0EC), own(0x802DDC4), hide(15), to(16, 0x88C3AFF),
    key(0x802E10C), own(0x802DDC4), to(16, 0x88C3ACA),
    key(0x802E124), own(0x802DDC4), to(16, 0x88C2F27),
    key(0x802E13C), own(0x802DDC4), fx(4, 0x88E1338), to(19, 0x88BF962), carry(17, 19, 0x88BF997),
        carry(18, 19, 0x88BF9B6),
    key(0x802E1B4), own(0x802DDC4), to(19, 0x88BF90E),
    key(0x802E1CC), own(0x802DDC4), to(19, 0x88BFAE2),
    key(0x802E1E4), own(0x802DDC4), to(19, 0x88BF867),
    key(0x802E1FC), own(0x802DDC4), to(19, 0x88BFAFE),
    key(0x802E214), own(0x802DDC4), to(19, 0x88BF9D5),
    key(0x802E3A4),
    key(0x802E3A8), to(19, 0x88BFB6B),
    key(0x802E3BC), fx(4, 0x88E1338), to(19, 0x88BFB87), carry(17, 19, 0x88BFBBC), carry(18, 19, 0x88BFBDB),
    key(0x802E42C), to(19, 0x88C01A0),
    key(0x802E440), to(19, 0x88C04A6), carry(18, 19, 0x88E3980),
    key(0x802E47C), to(19, 0x88C04BB), carry(18, 19, 0x88E39DD),
    key(0x802E4B8), to(16, 0x88BEAC1),
    key(0x802E4CC), to(19, 0x88BFDB5),
    key(0x802E4E0), to(19, 0x88BFE1F),
    key(0x802E4F4), to(13, 0x88B6ADD),
    key(0x802E508), to(13, 0x88B6A9F),
    key(0x802E51C), to(19, 0x88BFE54),
    key(0x802E530), to(19, 0x88BFE70),
    key(0x802E544), fx(4, 0x88E1338), to(19, 0x88BF962), carry(17, 19, 0x88BF997), carry(18, 19, 0x88BF9B6),
    key(0x802E5B4), hide(17), hide(18), to(19, 0x88BFAFE),
    key(0x802E5D8), to(19, 0x88BFAE2),
    key(0x802E5EC), to(16, 0x88BEC8C), carry(15, 16, 0x88BECA1), carry(17, 16, 0x88BECBA),
    key(0x802E650), hide(18), hide(20), fx(4, 0x88E1330), to(19, 0x88BFAB0), carry(18, 19, 0x88BFACC),
    key(0x802E6AC), to(19, 0x88BFAB0),
    key(0x802E6C0), to(16, 0x88BE7F3), to(19, 0x88C01D5), speaker(16, 0x88BE7F3),
    key(0x802E6EC), to(16, 0x88BEAF6),
    key(0x802E700), fx(4, 0x88E1338), fx(5, 0x88E13AB), to(16, 0x88BED36), to(19, 0x88C04C7),
        carry(15, 16, 0x88BEE8E), carry(17, 16, 0x88BF04F), carry(9, 16, 0x88BF210), carry(11, 16, 0x88BF2DA),
        carry(18, 19, 0x88C0625), carry(20, 19, 0x88C07E6), carry(12, 19, 0x88C09A7), carry(14, 19, 0x88C0A71),
        speaker(16, 0x88BED36),
    key(0x802E86C), to(16, 0x88BED12), carry(15, 16, 0x88E39FC),
    key(0x802E8D0), to(16, 0x88BE5CE),
    key(0x802E8E4), to(16, 0x88BE5B2), hide(15), hide(17),
    key(0x802E908), to(16, 0x88BE603), hide(15), hide(17),
    key(0x802E92C), to(16, 0x88BE603),
    key(0x802E940), to(16, 0x88BE603), carry(15, 16, 0x88BE61F), prio(15, 1), carry(17, 16, 0x88BE62D), prio(17, 1),
    key(0x802E9B4), to(16, 0x88BE686),
    key(0x802E9C8), to(16, 0x88BDD7F),
    key(0x802E9DC), to(16, 0x88BE010), carry(15, 16, 0x88E1D3B), carry(17, 16, 0x88E1D61), speaker(16, 0x88BE010),
    key(0x802EA54), to(16, 0x88BE010), carry(15, 16, 0x88E1D87), carry(17, 16, 0x88E1DAD),
    key(0x802EB78), to(10, 0x88A5B33), to(13, 0x88A9CAC), speaker(10, 0x88A5B33),
    key(0x802EBA4), fx(4, 0x88E1330), to(16, 0x88D8292), carry(15, 16, 0x88D82AE),
    key(0x802EBF0), to(16, 0x88D85AB), speaker(16, 0x88D85AB),
    key(0x802EC10), fx(4, 0x88E135C), to(16, 0x88D8E5A), carry(15, 16, 0x88D8CE3),
    key(0x802EC5C), to(16, 0x88D8AA0),
    key(0x802EC70), to(16, 0x88D839E),
    key(0x802EC84), to(16, 0x88D90C5),
    key(0x802EC98), fx(4, 0x88E1330), to(16, 0x88D7EBD), carry(15, 16, 0x88D82AE),
    key(0x802ECE4), to(16, 0x88D8DA8), speaker(16, 0x88D8DA8),
    key(0x802ED04), to(16, 0x88D8CCE),
    key(0x802ED18), to(19, 0x88D4A23),
    key(0x802ED2C), to(19, 0x88D519F),
    key(0x802ED40), to(16, 0x88D85BF), speaker(16, 0x88D85BF),
    key(0x802ED60), to(19, 0x88D4661),
    key(0x802ED74), to(16, 0x88D8DA8), speaker(16, 0x88D8DA8),
    key(0x802ED94), to(16, 0x88D89DE), to(19, 0x88D562D), to(29, 0x88E65C9), speaker(16, 0x88D89DE),
    key(0x802EDCC), to(13, 0x88A8B25), speaker(13, 0x88A8B25),
    key(0x802EDEC), to(13, 0x88B4F17),
};

// The keys are counted first because a template argument must be a constant; the same array then
// fills the index. A new row needs no edit here, and no start-up code has to run before the first
// lookup.
constexpr auto k802dIndex = cue::build_index<cue::count_keys(k802dSteps)>(k802dSteps);
// Two rows under one address would make a lookup ambiguous, and keys must have bit 0 clear. The
// 107 counts key steps, not all steps: adding or removing a row must change it, while lengthening
// a row must not. A row lost in an edit therefore stops the build.
static_assert(cue::keys_distinct_and_even(k802dIndex) && k802dIndex.size() == 107);

// Steps and index must come from the same array, since another module's index would list rows that
// these steps do not contain.
constexpr cue::TableView k802d{k802dSteps, k802dIndex, {}};

}  // namespace

}  // namespace scene_cue

// The view has internal linkage, so other source files reach it through this reference. It stays
// valid for the whole run because the object has static storage duration.
const cue::TableView& cue::table_802d() { return scene_cue::k802d; }

// Supplies the table and nothing else: the address is neither masked nor range-checked on the way
// to the runner.
DispatchResult run_cue_routine_802d(MachineCore& core, uint32_t routine) {
    return cue::run_table(core, scene_cue::k802d, routine);
}

}  // namespace pn
