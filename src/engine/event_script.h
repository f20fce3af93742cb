#pragma once
// The event-script interpreter. All of its state lives in guest memory (one
// script context), so threads can swap it and native routines can change it
// between steps; nothing is cached across steps.
#include <cstdint>

namespace pn {

struct MachineCore;
struct ScriptRunner;
struct ServiceRunner;

// The live script context (IWRAM).
inline constexpr uint32_t kScriptOpcode = 0x03000010;     // u8, 0 = fetch next
inline constexpr uint32_t kOperandLength = 0x03000014;    // u32
inline constexpr uint32_t kOpcodeStarted = 0x03000018;    // u8
inline constexpr uint32_t kWaitCounter = 0x0300001A;      // u16
inline constexpr uint32_t kNoYieldFlag = 0x0300001C;      // u8
inline constexpr uint32_t kYieldFlag = 0x0300001D;        // u8
inline constexpr uint32_t kScriptPc = 0x03002C60;         // u32, first operand byte; 0 = ended
inline constexpr uint32_t kScriptCallDepth = 0x03002BF0;  // u8, 0..16
inline constexpr uint32_t kReturnAddresses = 0x03002C10;  // 16 x u32
inline constexpr uint32_t kArgumentArea = 0x030005E8;     // 8 bytes of operand scratch
inline constexpr uint32_t kMaxCallDepth = 16;
inline constexpr uint32_t kLastEventOpcode = 96;

// Runner error kinds of the event scripts.
enum ScriptError : uint32_t {
    kScriptOk = 0,
    kScriptBadOpcode = 1,       // opcode above 96
    kScriptNoRoutine = 2,       // a routine address no native routine answers
    kScriptCallStack = 3,       // call at depth 16 or return at depth 0
    kScriptBudget = 4,          // the step budget ran out without a yield
    kScriptBadAccess = 5,       // a guest access failed
    kScriptOperationFailed = 6,
};

// What one opcode reports: error 0 when it succeeded, else the runner error
// and the address to record with it.
struct OpcodeOutcome {
    uint32_t error;
    uint32_t address;
};

// Writes the error into the runner unless one is already recorded; answers false.
bool record_script_error(ScriptRunner& runner, uint32_t error, uint32_t opcode, uint32_t address);

// One step with the current opcode and pc; false once the runner's error is set.
bool step_event_script(MachineCore& core, ScriptRunner& runner, uint32_t opcode, uint32_t pc);

// One context for one frame: steps until it yields, at most budget steps.
bool run_event_script(MachineCore& core, ScriptRunner& runner, uint32_t budget);

// The argument word at kArgumentArea + offset; 0-15 name a pointer register,
// whose content replaces the word there and is returned.
uint32_t resolve_argument(MachineCore& core, uint32_t offset);

// The ways an opcode ends.
void end_opcode_advance(MachineCore& core, uint32_t operand_bytes);
void end_opcode_jump(MachineCore& core, uint32_t target);

// The opcode switch: every opcode 0-96 lands here.
OpcodeOutcome execute_event_opcode(MachineCore& core, ScriptRunner& runner, uint32_t opcode, uint32_t pc);

}  // namespace pn
