#pragma once
// The routines the chain heads answer themselves.
#include <cstdint>

#include "engine/dispatch_result.h"

namespace pn {

struct MachineCore;

// The head of the script chain asks these first.
DispatchResult run_inline_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                         int32_t& argument_bytes);
// The head of the actor chain asks these last.
DispatchResult run_inline_actor_routine(MachineCore& core, uint32_t routine, uint32_t actor,
                                        uint32_t argument_address, int32_t& argument_bytes, uint32_t& yield);

// The built-in routines of opcode 28 (they return their argument bytes).
int32_t set_key_filter(MachineCore& core, uint32_t argument_address);
int32_t export_held_keys(MachineCore& core, uint32_t argument_address);
int32_t reset_scene_objects(MachineCore& core, uint32_t argument_address);

// The party (player, its companion, partner, its companion) kept while the
// game visits area 10.
inline constexpr uint32_t kPartySnapshot = 0x02002EB0;  // four 104-byte actor records
inline constexpr uint32_t kPlayerCompanionIndex = 0x03002274;
inline constexpr uint32_t kPartnerCompanionIndex = 0x03002270;
inline constexpr uint32_t kPartyRoles = 4;
// The actor index byte of party role 0-3.
uint32_t party_role_index_address(uint32_t role);

bool save_party_snapshot(MachineCore& core);
// False when a role index is not an actor of the table.
bool save_party_snapshot_checked(MachineCore& core);
// Copies the snapshot back and stands every restored actor.
bool restore_party_snapshot(MachineCore& core);

// The screen routines of the script head (title, options, area map, line-up).
DispatchResult run_inline_screen_routine(MachineCore& core, uint32_t key, uint32_t argument_address,
                                         int32_t& argument_bytes);
bool hop_line_up(MachineCore& core);

}  // namespace pn
