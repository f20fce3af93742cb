/*
 * Walks a table of native routines until one of them recognises a guest address, and defines the
 * script, actor and text tables to be walked. Routines with a shorter parameter list are wrapped
 * in small adapters, so that each table holds a single function pointer type. The walk stops at
 * the first answer other than kNotMine, which makes table order part of the behaviour: an earlier
 * entry hides a later one that knows the same address. settle is a separate step that turns an
 * answer into a failure when the core's bad-access flag is set.
 */
#pragma once
// The three dispatch chains, each one table in its fixed order.
#include <cstdint>
#include <iterator>

#include "cues/cue_dispatch.h"
#include "engine/actor_commands.h"
#include "engine/dispatch_result.h"
#include "engine/inline_routines.h"
#include "link/trade_routines.h"
#include "machine/machine_core.h"
#include "scenes/scene_dispatch.h"
#include "screens/screen_dispatch.h"
#include "services/text_routines.h"
#include "services/window_effects.h"

namespace pn {

// The first member's non-zero answer, or 0 when none knows the address.
template <typename Member, size_t N, typename... Args>
DispatchResult first_answer(const Member (&chain)[N], MachineCore& core, Args&&... args) {
    for (Member member : chain) {
        // The arguments are passed as plain lvalues and not forwarded, because the next member
        // needs them again. Reference arguments such as the byte count are shared by the whole
        // walk.
        DispatchResult answer = member(core, args...);
        // kFailed is non-zero too, so a failure also ends the walk and no later member gets a
        // second try.
        if (answer != kNotMine) return answer;
    }
    return kNotMine;
}

// A routine that finishes with the bad-access flag set has failed.
inline DispatchResult settle(const MachineCore& core, DispatchResult answer) {
    // kNotMine passes through even with the flag set, so an unknown address stays distinct from a
    // routine that failed.
    return answer != kNotMine && core.bad_access ? kFailed : answer;
}

using ScriptMember = DispatchResult (*)(MachineCore&, uint32_t, uint32_t, int32_t&);
using ActorMember = DispatchResult (*)(MachineCore&, uint32_t, uint32_t, uint32_t, int32_t&, uint32_t&);
using TextMember = DispatchResult (*)(MachineCore&, uint32_t);

// Members without an argument address (or an actor) get adapters so each
// chain is one table in its fixed order.
template <DispatchResult (*F)(MachineCore&, uint32_t, int32_t&)>
inline DispatchResult without_arguments(MachineCore& core, uint32_t x, uint32_t, int32_t& count) {
    // F is a template argument, so each use becomes an ordinary function whose address fits a
    // ScriptMember slot.
    return F(core, x, count);
}

template <DispatchResult (*F)(MachineCore&, uint32_t, int32_t&, uint32_t&)>
inline DispatchResult without_actor(MachineCore& core, uint32_t x, uint32_t, uint32_t, int32_t& count, uint32_t& yield) {
    // Both the actor and the argument address are dropped; count and yield still reach F by
    // reference.
    return F(core, x, count, yield);
}

// The text form has no way to hand a value back, so the routine's result goes into a local and
// only its answer is returned.
inline DispatchResult value_routine_ignoring_value(MachineCore& core, uint32_t x) {
    uint32_t ignored = 0;
    return run_scene_802f_value_routine(core, x, ignored);
}

inline constexpr ScriptMember kScriptChain[] = {
    without_arguments<link_trade_routine>,
    without_arguments<run_rank_screen_script_routine>,
    run_pending_list_script_routine,
    run_sequence_record_script_routine,
    run_shelf_dress_up_script_routine,
    run_shop_script_routine,
    run_menu_screen_script_routine,
    dispatch_effect_routine,
    run_actor_command_routine,
    run_actor_facing_routine,
    run_scene_802d_script_routine,
    run_scene_804b_script_routine,
    run_scene_8067_script_routine,
    run_scene_8084_script_routine,
    run_scene_809f_script_routine,
    run_sliding_puzzle_script_routine,
    run_crafting_script_routine,
    run_prize_game_script_routine,
    run_mixed_scene_script_routine,
    run_scene_802f_script_routine,
    without_arguments<run_particles_script_routine>,
    run_orbit_projectile_script_routine,
    without_arguments<run_cue_script_routine_80cc>,
    run_name_entry_script_routine,
    run_word_list_script_routine,
};
// Adding or removing a member means changing this number as well, so an entry cannot drop out
// unnoticed.
static_assert(std::size(kScriptChain) == 25);

inline constexpr ActorMember kActorChain[] = {
    run_actor_behaviour_routine,
    without_actor<run_scene_804b_actor_routine>,
    without_actor<run_scene_8051_actor_routine>,
    run_scene_804f_actor_routine,
    without_actor<run_bingo_actor_routine>,
    run_scene_8067_actor_routine,
    run_scene_8084_actor_routine,
    run_scene_809f_actor_routine,
    run_mixed_scene_actor_routine,
    run_scene_802f_actor_routine,
    without_actor<run_projectile_scene_actor_routine>,
    without_actor<run_mirror_actor_routine>,
    run_inline_actor_routine,  // the head's own routines come last
};
static_assert(std::size(kActorChain) == 13);

inline constexpr TextMember kTextChain[] = {
    run_own_text_routine,  // the head's own cases come first
    run_scene_804b_text_routine,
    run_scene_8067_text_routine,
    run_scene_8084_text_routine,
    run_scene_809f_text_routine,
    run_scene_80b9_text_routine,
    run_prize_game_text_routine,
    run_crafting_text_routine,
    run_mixed_scene_text_routine,
    run_shelf_dress_up_text_routine,
    run_shop_text_routine,
    run_sequence_record_text_routine,
    run_menu_screen_text_routine,
    run_pending_list_text_routine,
    run_rank_screen_text_routine,
    run_actor_command_text_routine,
    run_scene_802d_text_routine,
    value_routine_ignoring_value,
    run_cue_routine_80cc,
};
static_assert(std::size(kTextChain) == 19);

}  // namespace pn
