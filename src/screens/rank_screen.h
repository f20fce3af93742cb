#pragma once
// The rank screen: counts one more run, then adds the run's points on an
// animated ladder, two figures climbing while the points rise; reaching
// the next threshold raises the rank. The per-frame animation is a state
// machine in byte variable 97 that a script steps once per frame.
#include <cstdint>

#include "engine/dispatch_result.h"

namespace pn {

struct MachineCore;

inline constexpr uint32_t kRankVariable = 12;        // halfword variables
inline constexpr uint32_t kRankPointsVariable = 13;  // 0-56
inline constexpr uint32_t kRunsVariable = 14;
inline constexpr uint32_t kShownNumberVariable = 34;
inline constexpr uint32_t kRankFrameCounterVariable = 36;
inline constexpr uint32_t kRankStateVariable = 97;   // byte variables
inline constexpr uint32_t kDigitFrameVariable = 96;
inline constexpr uint32_t kGainIndexVariable = 121;
inline constexpr uint32_t kRunGains = 0x86E753C;     // points per run, by gain index
inline constexpr uint32_t kRunDigitFrames = 0x2001B9C;  // 5 x 20-byte sprite frames
inline constexpr uint32_t kMaxRankPoints = 56;

enum RankState : uint8_t {
    kRankCount = 0,
    kRankStart = 2,
    kRankClimb = 4,
    kRankWait = 5,
    kRankAdd = 6,
    kRankWaitRankUp = 7,
    kRankDone = 8,
    kRankFirstClimb = 9,
    kRankClimbToTop = 10,
    kRankUpHold = 11,
};

// The points this run adds, never taking the points past 56.
int32_t rank_gain(MachineCore& core);

bool draw_run_number(MachineCore& core);
bool clear_rank_actor(MachineCore& core, uint32_t actor);
bool place_rank_markers(MachineCore& core);
bool spawn_rank_screen_actors(MachineCore& core);
bool place_rank_figures(MachineCore& core);
bool place_rank_ladder(MachineCore& core);
bool start_rank_effects(MachineCore& core);
void set_actor_vertical_speed(MachineCore& core, uint32_t actor, int32_t speed);
bool step_rank_screen(MachineCore& core);

// The body both entries share.
DispatchResult run_rank_screen_routine(MachineCore& core, uint32_t routine);

}  // namespace pn
