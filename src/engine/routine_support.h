#pragma once
// Small helpers shared by the native routines reached by guest address:
// reading inline arguments, actor fields by index, and the final answer.
#include <cstdint>

#include "engine/actors.h"
#include "engine/dispatch_result.h"
#include "engine/game_variables.h"
#include "machine/machine_core.h"

namespace pn::routine {

inline uint8_t arg8(MachineCore& core, uint32_t arguments, uint32_t i) { return core.read8(arguments + i); }
inline uint16_t arg16(MachineCore& core, uint32_t arguments, uint32_t i) {
    return uint16_t(core.read8(arguments + i) | core.read8(arguments + i + 1) << 8);
}
inline uint32_t arg32(MachineCore& core, uint32_t arguments, uint32_t i) {
    return uint32_t(arg16(core, arguments, i)) | uint32_t(arg16(core, arguments, i + 2)) << 16;
}

inline uint8_t var(MachineCore& core, uint32_t n) { return read_byte_variable(core, n); }
inline void set_var(MachineCore& core, uint32_t n, uint32_t v) { write_byte_variable(core, n, uint8_t(v)); }
inline uint16_t hvar(MachineCore& core, uint32_t n) { return read_halfword_variable(core, n); }
inline void set_hvar(MachineCore& core, uint32_t n, uint32_t v) { write_halfword_variable(core, n, uint16_t(v)); }

inline uint32_t field_of(MachineCore& core, uint32_t i, uint32_t offset) { return actor_address(core, i) + offset; }
inline uint32_t actor_word(MachineCore& core, uint32_t i, uint32_t offset) { return core.read32(field_of(core, i, offset)); }
inline void set_actor_word(MachineCore& core, uint32_t i, uint32_t offset, uint32_t v) {
    core.write32(field_of(core, i, offset), v);
}
inline uint8_t actor_byte(MachineCore& core, uint32_t i, uint32_t offset) { return core.read8(field_of(core, i, offset)); }
inline void set_actor_byte(MachineCore& core, uint32_t i, uint32_t offset, uint32_t v) {
    core.write8(field_of(core, i, offset), uint8_t(v));
}
// The whole-pixel part of a 16.16 position word (its high halfword).
inline int16_t whole(MachineCore& core, uint32_t i, uint32_t offset) {
    return int16_t(core.read16(field_of(core, i, offset) + 2));
}
inline int16_t screen_y(MachineCore& core, uint32_t i) { return int16_t(core.read16(field_of(core, i, actor::kScreenY))); }
inline uint8_t facing_nibble(MachineCore& core, uint32_t i) { return actor_byte(core, i, actor::kActive) & 0xF; }

inline uint8_t player(MachineCore& core) { return core.read8(kPlayerIndex); }
inline uint8_t partner(MachineCore& core) { return core.read8(kPartnerIndex); }
// An actor operand: 128 names the player, 129 the partner. False when it
// names the partner and there is none.
inline bool party_operand(MachineCore& core, uint8_t who, uint32_t& actor) {
    actor = who == 128 ? player(core) : who == 129 ? partner(core) : who;
    return who != 129 || actor != 0;
}
inline uint8_t actor_count(MachineCore& core) { return core.read8(kActorCount); }
// The table exists and holds at least n actors.
inline bool has_actors(MachineCore& core, uint32_t n) {
    return core.read32(kActorTable) != 0 && actor_count(core) >= n;
}

// A routine that ran: failed when it said so or a bad access happened.
inline DispatchResult finish(const MachineCore& core, bool ok = true) { return ok && !core.bad_access ? kDone : kFailed; }

}  // namespace pn::routine
