/*
 * Formats a machine fault as one line of text and replaces the log with it, so the log holds one
 * fault at a time. show_fault_screen ties the steps together: menu first, then the status line,
 * then the log. Because the log comes last and swallows its own failures, a folder that cannot be
 * written does not keep the user from seeing the message.
 */
#include "app/fault_log.h"

#include <cstdio>
#include <exception>

#include "platform/files.h"

namespace pn {

namespace {

constexpr const char* kFaultMessage =
    "The game reached an unfinished part of the port. You can return to the menu. Your last completed save is "
    "preserved.";

}  // namespace

std::filesystem::path fault_log_path(const std::filesystem::path& data_folder) {
    return data_folder / "runtime-error.log";
}

void replace_fault_log(const std::filesystem::path& data_folder, const std::string& line) {
    static constexpr FileRole kLogRole{"a log file", "Remove the link or point it to a log file.", nullptr,
                                       "Move it away so that the log can be written."};
    write_text_file_atomically(fault_log_path(data_folder), line, kLogRole);
}

std::string format_fault_line(const FaultRecord& fault, uint64_t frame_counter) {
    char line[160];
    // The kind goes through int32_t so that it prints as a signed number; the frame counter is
    // widened to match %llu.
    const int n = std::snprintf(line, sizeof line,
                                "Native runtime fault %d, detail %u, opcode %u, address 0x%x, frame %llu\n",
                                static_cast<int>(static_cast<int32_t>(fault.kind)), unsigned(fault.detail),
                                unsigned(fault.opcode), unsigned(fault.address),
                                static_cast<unsigned long long>(frame_counter));
    if (n < 0) return {};
    // snprintf returns the length the full text needs, not the length stored. A result of 200
    // would give 159 characters here, the buffer less its terminator, so the copy stays inside
    // line.
    return std::string(line, std::size_t(n) < sizeof line ? std::size_t(n) : sizeof line - 1);
}

void write_fault_log(const std::filesystem::path& data_folder, const GameSession& session) {
    if (!session.machine) return;
    try {
        replace_fault_log(data_folder, format_fault_line(session.machine->fault, session.machine->frame_counter));
    } catch (...) {
        // The log is for diagnosis only; the status line has already told the user.
    }
}

void show_fault_screen(const MenuControls& controls, StatusMessage& status, const Settings& settings,
                       const GameSession& session, const std::filesystem::path& data_folder) {
    show_menu(controls);
    set_status(status, settings, kFaultMessage, true);
    write_fault_log(data_folder, session);
}

}  // namespace pn
