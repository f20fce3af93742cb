#pragma once
// The number bingo of module 0x804B: a 3 x 3 card of the numbers 0-8, a
// chain of balls rolling across the top of the screen and three throwers.
#include <cstdint>

#include "engine/dispatch_result.h"

namespace pn {

struct MachineCore;

DispatchResult run_bingo_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                        int32_t& argument_bytes);
DispatchResult run_bingo_text_routine(MachineCore& core, uint32_t routine);
DispatchResult run_bingo_actor_routine(MachineCore& core, uint32_t routine, int32_t& argument_bytes, uint32_t& yield);

// The card and the chain.
bool start_bingo(MachineCore& core);
bool deal_bingo_card(MachineCore& core);
// Cell holding number v - 1 gets mark m (0 unmarks).
void mark_number(MachineCore& core, uint32_t v, uint32_t m);
bool highlight_marked_numbers(MachineCore& core);
bool count_lines(MachineCore& core);
bool draw_ball_type(MachineCore& core, uint32_t& type);
bool add_ball(MachineCore& core);
bool remove_exited_balls(MachineCore& core);
void free_ball_slot(MachineCore& core, uint32_t b);
void apply_ball_speed(MachineCore& core);
// The pair's index 0-35, or false after 4096 equal draws.
bool pick_number_pair(MachineCore& core, uint32_t b, uint32_t& pair);
bool show_lives(MachineCore& core);
bool show_line_count(MachineCore& core);

// The throwers and the hits.
bool step_player_throw(MachineCore& core);
bool step_thrower(MachineCore& core);
bool step_side_thrower(MachineCore& core, uint32_t side);
bool handle_bingo_buttons(MachineCore& core);
bool check_ball_hits(MachineCore& core);
bool spans_overlap(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, uint8_t x1, uint8_t y1, uint8_t x2,
                   uint8_t y2);
// thrower 1 the player's throw, 2 a side throw.
bool apply_ball_effect(MachineCore& core, uint32_t b, uint32_t thrower, uint32_t type, uint32_t depth);

}  // namespace pn
