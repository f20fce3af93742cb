#pragma once
// The two random prize games (six prizes and eight prizes) offered from a
// per-area list: drawing the prizes, showing them on the board, testing for
// special prizes and rolling a slot's result.
#include <cstdint>

#include "engine/dispatch_result.h"

namespace pn {

struct MachineCore;

inline constexpr uint32_t kPrizeAreaVariable = 127;        // byte variable
inline constexpr uint32_t kSixPrizeLists = 0x20018F0;      // u32 per area -> 8 prize bytes
inline constexpr uint32_t kEightPrizeLists = 0x2001910;    // u32 per area -> 8 prize bytes
inline constexpr uint32_t kEightPrizeFirst = 0x86E6104;    // u8 per area
inline constexpr uint32_t kSixPrizeVariables = 46;         // byte variables 46-51
inline constexpr uint32_t kEightPrizeVariables = 77;       // byte variables 77-84
inline constexpr uint32_t kSixPrizeStates = 62;            // byte variables 62-67
inline constexpr uint32_t kEightPrizeStates = 69;          // byte variables 69-76
inline constexpr uint32_t kPrizeTestVariable = 96;         // byte variable
inline constexpr uint32_t kPrizeRollVariable = 34;         // halfword variable
inline constexpr uint32_t kSixPrizeRowPoints = 0x86E609C;   // 6 x {s16 x, s16 y}
inline constexpr uint32_t kSixPrizeSidePoints = 0x86E60B4;  // 2 x {s16 x, s16 y}
inline constexpr uint32_t kEightPrizeShownPoints = 0x86E610C;   // 8 x {s16 x, s16 y}
inline constexpr uint32_t kEightPrizeHiddenPoints = 0x86E612C;  // 8 x {s16 x, s16 y}
inline constexpr uint32_t kPrizeScript = 0x88E4466;
inline constexpr uint32_t kSpecialPrizeScript = 0x88E474F;
inline constexpr uint32_t kFirstSlotPrizeScript = 0x88E4679;
inline constexpr uint32_t kPrizeDrawAttempts = 4096;

// 20, 22, 25 and 27.
constexpr bool is_special_prize(uint32_t prize) { return prize <= 27 && (0xA500000u >> prize & 1) != 0; }

// False when a spawn fails.
bool show_prize_row(MachineCore& core);
bool show_prize_board(MachineCore& core);

DispatchResult run_prize_game_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                             int32_t& argument_bytes);
DispatchResult run_prize_game_text_routine(MachineCore& core, uint32_t routine);

}  // namespace pn
