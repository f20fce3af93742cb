#pragma once
// The fault screen: when the machine cannot go on, the host pauses behind the
// launcher, says so in the status line and records the fault in
// "runtime-error.log" for later diagnosis.
#include <cstdint>
#include <filesystem>
#include <string>

#include "app/game_control.h"
#include "app/translation.h"
#include "machine/fault.h"
#include "session/game_session.h"
#include "session/settings.h"

namespace pn {

std::filesystem::path fault_log_path(const std::filesystem::path& data_folder);

// "Native runtime fault <kind>, detail <detail>, opcode <opcode>, address
// 0x<hex>, frame <frame>" and a line feed.
std::string format_fault_line(const FaultRecord& fault, uint64_t frame_counter);

// Replaces the log with `line`; failures are thrown.
void replace_fault_log(const std::filesystem::path& data_folder, const std::string& line);

// Replaces the log with the machine's fault; best effort: nothing without a
// machine, and a failure is ignored.
void write_fault_log(const std::filesystem::path& data_folder, const GameSession& session);

// The menu over the last picture, the fault message as an error, the log.
void show_fault_screen(const MenuControls& controls, StatusMessage& status, const Settings& settings,
                       const GameSession& session, const std::filesystem::path& data_folder);

}  // namespace pn
