#pragma once
// Step builders in the shape of the scene tables' rows. Every step that
// writes an actor's record or starts an effect is index-checked here: an
// actor at or beyond the scene's count, or a channel beyond the effect
// count, fails the routine before anything is written.
#include "cues/cue_steps.h"

namespace pn::scene_cue {

using cue::Step;
using cue::Table;
using cue::fixed;
using cue::fourth;
using cue::key;
using cue::partner;
using cue::player;
using cue::run_general;
using cue::skip;
using cue::skip_unless;
using cue::skip_unless_between;
using cue::skip_unless_direction;
using cue::skip_unless_flag;
using cue::skip_unless_script;
using cue::random_byte;
using cue::run_script_at_player;
using cue::song_ignored;
using cue::speaker;
using cue::third;

// A<-S: follow-safe, so the partner stops walking the player's trail.
constexpr Step to(uint8_t n, uint32_t s) { return cue::script_checked(n, s); }
// A=S: the follow flag is left as it is.
constexpr Step set(uint8_t n, uint32_t s) { return cue::plain_checked(n, s); }
constexpr Step carry(uint8_t n, uint8_t parent, uint32_t s) { return cue::carry_on_checked(n, parent, s); }
constexpr Step carry_at(uint8_t n, uint8_t parent, int16_t x, int16_t h, int16_t y, uint32_t s) {
    return cue::carry_on_checked(n, parent, s, x, h, y);
}
constexpr Step spawn(uint8_t n, uint8_t mode, int16_t x, int16_t h, int16_t y, uint32_t s) {
    return cue::spawn_checked(n, mode, x, h, y, s);
}
constexpr Step fx(uint8_t channel, uint32_t s) { return cue::effect_checked(channel, s); }
constexpr Step show(uint8_t n) { return cue::active_checked(n, 1); }
constexpr Step hide(uint8_t n) { return cue::active_checked(n, 0); }
constexpr Step poke(uint8_t n, uint8_t offset, uint8_t value) { return cue::byte_checked(n, offset, value); }
constexpr Step hide_around(uint8_t n) { return cue::neighbours_checked(n); }
constexpr Step pos(uint8_t n, int16_t x, int16_t h, int16_t y) { return cue::position_checked(n, x, h, y); }
constexpr Step prio(uint8_t n, uint8_t value) { return cue::priority_checked(n, value); }
constexpr Step depth_before(uint8_t n, uint8_t other) { return cue::depth_checked(n, other, 0); }
constexpr Step depth_after(uint8_t n, uint8_t other) { return cue::depth_checked(n, other, 1); }
constexpr Step song(uint32_t number, uint8_t mode) { return cue::song(number, mode); }
constexpr Step run_80cc(uint32_t address) { return cue::run(Table::k80cc, address); }

}  // namespace pn::scene_cue
