// The cue table of scene module 0x804B, the module of the mini-games and the
// number bingo. Only the routines whose every script is known are held; the
// others answer 0 and stop their script as routines not ported.
#include "scenes/scene_cue_rows.h"
#include "scenes/scene_cues.h"

namespace pn {

namespace scene_cue {

namespace {

// Plays the mini-game module's routines from constant rows that mix direct actor steps, calls to
// routines at 0x801xxxx addresses and calls to rows of this same table. Small helpers build
// conditional steps on byte variables 167, 467 and 0; each covers a set number of following steps,
// so a helper and the steps behind it must be edited together. Role actors are named through
// third() and fourth(), some with an offset such as third(1), while other rows use fixed actor
// numbers. The run function passes an address to the shared runner with the view of steps and
// index, both fixed at compile time.
constexpr Step own(uint32_t address) { return cue::run(Table::k804b, address); }
// Byte variable 167 = 4 picks the fourth role's side; the next `count` steps
// are that side's.
constexpr Step fourth_side(uint8_t count) { return skip_unless(cue::kVariableEquals, 167, 4, count); }
// Byte variable 467 = 4 adds the prop of the third role.
constexpr Step with_prop(uint8_t count) { return skip_unless(cue::kVariableEquals, 467, 4, count); }
// Byte variable 0 holds the direction the facing routine found.
constexpr Step facing(uint8_t direction) { return skip_unless(cue::kVariableEquals, 0, direction, 1); }

// Two-way choices are a guarded stretch ending in a skip over the other side. In 0x804FDB8, with
// byte variable 167 at 4 the first call runs and skip(1) jumps the second; at another value the
// guard passes over both the first call and the skip, and the second call runs. 0x804FDD8 has a
// call and a speaker on each side, so its numbers are 3 and 2. 0x804F5E4 must run the facing
// script before its four tests, since they read the direction it leaves in variable 0. The closing
// keys without steps must stay, because an address without a row stops its script.
constexpr Step k804bSteps[] = {
    key(0x804B4B0), to(10, 0x88A53A1), to(13, 0x88A92EC), speaker(10, 0x88A53A1),
    key(0x804D220), hide_around(16), fx(4, 0x88E1340), to(16, 0x88E00A9), carry(15, 16, 0x88E16F9),
        speaker(16, 0x88E00A9),
    key(0x804D340), hide(3), spawn(4, 0, 0, 0, 0, 0x889F620), spawn(5, 0, 0, 0, 0, 0x889F620),
        spawn(6, 0, 0, 0, 0, 0x889F620), spawn(7, 0, 0, 0, 0, 0x889F620),
    key(0x804F020), fx(1, 0x88E902A), fx(2, 0x88E9058), spawn(31, 114, 0, 0, 0, 0x88E92A8), fx(3, 0x88E92C7),
        fx(4, 0x88E92D9), fx(5, 0x88E92EE), speaker(31, 0x88E92A8),
    key(0x804F794), carry(third(1), third(), 0x88E9691),
    key(0x8050E20), fx(4, 0x88E1403), to(fourth(), 0x88CD2E8), carry(fourth(-1), fourth(), 0x88CD31D),
        carry(fourth(1), fourth(), 0x88CD334), speaker(fourth(), 0x88CD2E8),
    key(0x8050F3C), hide(15), spawn(third(), 114, 144, 0, 88, 0x88C2EE2),
    key(0x804B730), song(60, 0),
    key(0x804D1BC), hide(24),
    key(0x804F598), hide(21), hide(23),
    // The third role's prop, only in the fourth round.
    key(0x804B508), run_80cc(0x8015564), with_prop(1), carry(third(-1), third(), 0x88CA357),
    key(0x804B540), run_80cc(0x8015AE4), with_prop(2), carry(third(-1), third(), 0x88CA35F), hide(third(1)),
    key(0x804B588), run_80cc(0x8015B44), with_prop(1), carry(third(-1), third(), 0x88CA3AB),
    key(0x804B5C0), run_80cc(0x8015B74), with_prop(2), carry(third(1), third(), 0x88CA31C), pos(third(1), 0, -1, 1),
    key(0x804DBDC), random_byte(452, 60, 180),
    key(0x804DBFC), random_byte(453, 60, 180),
    // Actor 22 turns toward the player; the other directions change nothing.
    key(0x804F1A0), skip_unless_direction(22, player(), 1, 1), set(22, 0x88E9559),
        skip_unless_direction(22, player(), 2, 1), set(22, 0x88E9551),
        skip_unless_direction(22, player(), 4, 1), set(22, 0x88E9561),
    key(0x804F218), skip_unless_direction(22, player(), 2, 1), set(22, 0x88E9569),
        skip_unless_direction(22, player(), 4, 1), set(22, 0x88E9571),
    // The facing routine reads its actor from player_index.
    key(0x804F5E4), run_script_at_player(0x801C634), facing(1), to(fourth(), 0x88CA41A),
        facing(2), to(fourth(), 0x88CA426), facing(3), to(fourth(), 0x88CA43E), facing(4), to(fourth(), 0x88CA432),
    key(0x804F668), run_script_at_player(0x801C634), facing(1), to(third(), 0x88CA41A),
        facing(2), to(third(), 0x88CA426), facing(3), to(third(), 0x88CA43E), facing(4), to(third(), 0x88CA432),
    key(0x804F72C), skip_unless_script(third(), 0x88CBEEA, 3), carry(third(1), third(), 0x88CA1D0),
        pos(third(1), 0, -1, 1), skip(2), carry(third(1), third(), 0x88CA1DD), pos(third(1), 0, -1, 1),
    key(0x804FDB8), fourth_side(2), run_80cc(0x8014BC4), skip(1), run_80cc(0x8014BAC),
    key(0x804FE1C), fourth_side(2), run_80cc(0x8014C24), skip(1), run_80cc(0x8014C0C),
    key(0x804FE3C), fourth_side(2), run_80cc(0x8014C54), skip(1), run_80cc(0x8014C3C),
    key(0x804FE5C), fourth_side(2), run_80cc(0x8014C84), skip(1), run_80cc(0x8014C6C),
    key(0x804FE7C), fourth_side(2), run_80cc(0x8014CB4), skip(1), run_80cc(0x8014C9C),
    key(0x804FE9C), fourth_side(2), run_80cc(0x8014CE4), skip(1), run_80cc(0x8014CCC),
    key(0x804FEBC), fourth_side(2), run_80cc(0x8014D14), skip(1), run_80cc(0x8014CFC),
    key(0x804FEDC), fourth_side(2), run_80cc(0x8014D44), skip(1), run_80cc(0x8014D2C),
    key(0x804FEFC), fourth_side(2), run_80cc(0x8014D74), skip(1), run_80cc(0x8014D5C),
    key(0x804FFB4), fourth_side(2), run_80cc(0x8014DD4), skip(1), run_80cc(0x8014DBC),
    key(0x804FFD4), fourth_side(2), run_80cc(0x8014E04), skip(1), run_80cc(0x8014DEC),
    key(0x8050124), fourth_side(2), run_80cc(0x8014EAC), skip(1), run_80cc(0x8014E94),
    key(0x8050168), fourth_side(2), run_80cc(0x8014E7C), skip(1), run_80cc(0x8014E64),
    key(0x804FDD8), fourth_side(3), run_80cc(0x8014BF4), speaker(fourth(), 0x88C8BAB), skip(2),
        run_80cc(0x8014BDC), speaker(third(), 0x88C8BAB),
    key(0x804FF34), fourth_side(2), to(fourth(), 0x88E9E04), skip(1), to(third(), 0x88E9E04),
    key(0x804FF70), fourth_side(3), run_80cc(0x8014DA4), speaker(fourth(), 0x88C8C63), skip(2),
        run_80cc(0x8014D8C), speaker(third(), 0x88C8C63),
    key(0x804FFF4), fourth_side(3), run_80cc(0x8014E34), carry(fourth(-1), fourth(), 0x88C908C), skip(2),
        run_80cc(0x8014E1C), carry(third(-1), third(), 0x88C908C),
    key(0x8050868), skip_unless_between(147, 5, 6, 2), to(25, 0x88EA6E8), skip(1), run_80cc(0x80168A4),
    // Composites of the role actors' routines.
    key(0x804F3A8), run_80cc(0x8012F58), run_80cc(0x8013324),
    key(0x804F820), run_80cc(0x8018E00), run_80cc(0x8014124), run_80cc(0x8019C04), own(0x804F794),
    key(0x804F838), run_80cc(0x8018E00), run_80cc(0x801413C), own(0x804F794),
    key(0x804F84C), run_80cc(0x8018E00), run_80cc(0x8014154), run_80cc(0x8019728), own(0x804F794),
    key(0x804F864), run_80cc(0x8018E00), run_80cc(0x801416C), own(0x804F794),
    key(0x804F878), run_80cc(0x8018E00), run_80cc(0x8014184), own(0x804F794),
    key(0x804F88C), run_80cc(0x8018E00), run_80cc(0x801419C), own(0x804F794),
    key(0x804F8A0), run_80cc(0x8018E00), run_80cc(0x80141B4), run_80cc(0x8019C04),
    key(0x804F8B4), run_80cc(0x8018E00), run_80cc(0x80141CC),
    key(0x804F8C4), run_80cc(0x8018E00), run_80cc(0x80141E4), run_80cc(0x80197D0),
    key(0x804F8D8), run_80cc(0x8018E00), run_80cc(0x80141FC), run_80cc(0x80199B8),
    key(0x804F960), run_80cc(0x8018E00), run_80cc(0x8014274), run_80cc(0x8019E40),
    key(0x804FA40), run_80cc(0x8018E00), run_80cc(0x80142BC),
    key(0x804FA50), run_80cc(0x8018E00), run_80cc(0x80142D4), run_80cc(0x8019C9C),
    key(0x804FA64), run_80cc(0x8018E00), run_80cc(0x8014304),
    key(0x804FA74), run_80cc(0x8018E00), run_80cc(0x8014334),
    key(0x804FA84), run_80cc(0x8018E00), run_80cc(0x801422C),
    key(0x804FA94), run_80cc(0x80190C0), run_80cc(0x8016060),
    key(0x804FAA4), run_80cc(0x8019250), run_80cc(0x801575C),
    key(0x804FAD0), run_80cc(0x801682C), run_80cc(0x8019488),
    key(0x804FAE0), run_80cc(0x8016090), run_80cc(0x801B008),
    key(0x804FBA4), run_80cc(0x8013084), run_80cc(0x8013954),
    key(0x804FBB4), run_80cc(0x801682C), run_80cc(0x8018E2C),
    key(0x804FBC4), run_80cc(0x8012EE0), run_80cc(0x801A168),
    key(0x804FBD4), run_80cc(0x801691C), run_80cc(0x801B1AC),
    key(0x804FBE4), run_80cc(0x801694C), run_80cc(0x801B200),
    key(0x80508AC), run_80cc(0x801694C), run_80cc(0x801B200),
    key(0x804FBF4), run_80cc(0x8015444), run_80cc(0x801AA64), run_80cc(0x801AB0C), run_80cc(0x801AB60),
    key(0x804FC0C), run_80cc(0x80155AC), run_80cc(0x8018E90),
    key(0x804FC1C), run_80cc(0x80160F0), run_80cc(0x801AB98), run_80cc(0x801ABEC), run_80cc(0x801AC40),
    key(0x804FC9C), run_80cc(0x801773C), run_80cc(0x801BB70),
    key(0x804FCD0), run_80cc(0x80175D4), run_80cc(0x801BC18),
    key(0x804FCE0), run_80cc(0x8017664), run_80cc(0x801BC5C), run_80cc(0x801BCA0),
    key(0x804FCF4), run_80cc(0x8017840), run_80cc(0x801BBC4),
    key(0x804FD04), run_80cc(0x8017004), run_80cc(0x801B764),
    key(0x804FD14), run_80cc(0x8016270), run_80cc(0x80194DC),
    key(0x804FD24), run_80cc(0x80155AC), run_80cc(0x8019250),
    key(0x804FD34), run_80cc(0x8015444), run_80cc(0x801AA64), run_80cc(0x801AB0C),
    key(0x804FD48), run_80cc(0x80160F0), run_80cc(0x801AB98), run_80cc(0x801ABEC),
    key(0x80508BC), run_80cc(0x8016A6C), run_80cc(0x801B480), run_80cc(0x801B4D4),
    key(0x80508D0), run_80cc(0x8016D7C), run_80cc(0x801B6CC),
    key(0x80508E0), run_80cc(0x8016B60), run_80cc(0x801B384),
    key(0x80508F0), run_80cc(0x8016B00), run_80cc(0x801B2DC), run_80cc(0x801B330),
    key(0x8050904), run_80cc(0x8016B78), run_80cc(0x801B3D8), run_80cc(0x801B42C),
    key(0x805092C), run_80cc(0x8017E74), run_80cc(0x801BCE4),
    key(0x805093C), run_80cc(0x80181F8), run_80cc(0x8019D44),
    key(0x805096C), run_80cc(0x8017C6C), run_80cc(0x801BD7C), run_80cc(0x801BDD0),
    key(0x8050980), run_80cc(0x8018090), run_80cc(0x801BD38),
    key(0x8050CEC), run_80cc(0x8016210), run_80cc(0x8018E64),
    // No step.
    key(0x804B6E8), key(0x804B6EC), key(0x804B6F0), key(0x804B6F4), key(0x804B6F8), key(0x804B6FC),
    key(0x804B700), key(0x804B704), key(0x804B708), key(0x804B70C), key(0x804B710), key(0x804B714),
    key(0x804B718), key(0x804B71C), key(0x804B720), key(0x804B724), key(0x804B728), key(0x804B72C),
    key(0x804B73C), key(0x804CB60), key(0x804EFC8), key(0x804F19C), key(0x804F708), key(0x804F81C),
    key(0x804FACC), key(0x804FDB4), key(0x80507CC),
};

// Finds keys wherever they stand in the array. The rows here are grouped by kind and not by
// address, so 0x804B730 can follow 0x8050F3C, and a new row may join the group it fits. Keys with
// no steps are counted and indexed like the others, which is what makes the closing group count as
// held.
constexpr auto k804bIndex = cue::build_index<cue::count_keys(k804bSteps)>(k804bSteps);
// Catches a second row for an address already held, which is easy to add by accident because the
// rows are not in address order. Equal steps under different keys are fine: 0x804FBE4 and
// 0x80508AC list the same two calls. The 115 is made up of 88 rows with steps and 27 keys without,
// so filling in one of the empty rows leaves the number as it is.
static_assert(cue::keys_distinct_and_even(k804bIndex) && k804bIndex.size() == 115);

// Joins the array with the index built from it, so that one object is enough to run a row. The
// last part is empty for this table.
constexpr cue::TableView k804b{k804bSteps, k804bIndex, {}};

}  // namespace

}  // namespace scene_cue

// Rows inside this table name it by Table::k804b, while code elsewhere gets the view itself from
// here. The caller receives a reference to a constant object and must not release it.
const cue::TableView& cue::table_804b() { return scene_cue::k804b; }

// Serves the module's addresses below 0x8050FC8. From there on the rows live in the table behind
// run_cue_routine_8050, so 0x8051070, for example, has no row here and has to be sent to that
// function instead.
DispatchResult run_cue_routine_804b(MachineCore& core, uint32_t routine) {
    // The runner's answer is returned as it comes, so the caller must handle the 0 given for a
    // routine that is not held.
    return cue::run_table(core, scene_cue::k804b, routine);
}

}  // namespace pn
