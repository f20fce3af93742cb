#pragma once
// File primitives: every file the program writes is replaced atomically.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pn {

// The whole content of a file, at most `maximum_size` bytes; throws
// std::runtime_error with the failure's sentence.
std::vector<uint8_t> read_whole_file(const std::filesystem::path& path, uint64_t maximum_size);
// The same for a file of the program's own: a failure to open or read names
// the file and the reason instead of speaking of a selected file, and one
// too large names it and its limit, followed by `fix` (what to do) if given.
std::vector<uint8_t> read_own_file(const std::filesystem::path& path, uint64_t maximum_size,
                                   const char* fix = nullptr);
// Where a write of `target` lands: the file a symbolic link reaches (after
// every link in the chain), else the target itself. Replacing the link by a
// plain file would silently stop the file it points to from being updated.
std::filesystem::path written_path(const std::filesystem::path& target);
// What one of the program's files is meant to be, for the sentences that
// refuse what stands at its name, and what the user can do about it.
struct FileRole {
    const char* kind = "a file";  // "a settings file"
    // For a link to something that is not a file, and for a loop of links.
    const char* link_fix = "Remove the link or point it to a file.";
    const char* loop_fix = nullptr;  // when it differs from link_fix
    // For something that is not a file at the name itself.
    const char* own_fix = "Move it away.";
    // Of the ".bak" copy that a write keeping a backup makes.
    const FileRole* backup = nullptr;

    const char* fix_for_loop() const { return loop_fix ? loop_fix : link_fix; }
};
// "a folder", "a named pipe", "a socket", "a device", "a file"; null for
// anything else.
const char* entry_kind_text(std::filesystem::file_type type);
// Refuses a symbolic link at `path` whose chain never ends (a loop, or more
// links than the system follows), naming it, where it stands and what to do,
// before any question about it fails with the library's text.
void refuse_link_loop(const std::filesystem::path& path, const FileRole& role);
// The sentence for `path`, one of the program's files, when something of
// `type` other than a file stands there: through a link that reaches
// `reached`, or (null) at the name itself.
std::string not_a_file_text(const std::filesystem::path& path, std::filesystem::file_type type,
                            const std::filesystem::path* reached, const FileRole& role);

// Replaces `target` by `bytes` through a temporary file; with `keep_backup`
// the previous file is first copied to the target's name + ".bak". A target
// that is a symbolic link is written where the link points; the link stays.
// Only a regular file is ever replaced: a target or backup that is (or
// reaches) a pipe, a socket or a device, or a loop of links, fails before
// anything is made, named by `role`; a target folder fails there too, with
// the system's text.
void write_file_atomically(const std::filesystem::path& target, const std::vector<uint8_t>& bytes,
                           bool keep_backup, const FileRole& role = {});
void write_text_file_atomically(const std::filesystem::path& target, const std::string& utf8_text,
                                const FileRole& role = {});
// Deletes the temporaries the writer leaves when a process dies mid-write:
// `folder`'s regular files named after one of `names` (cut as the writer
// cuts a name too long for the folder) and ".tmp-<id>" or
// ".tmp-<id>-<number>", and those next to the file a name that is a link
// reaches, when it reaches a file or a missing one (never a folder). A
// temporary that a live writer holds locked is kept, wherever it is.
void remove_leftover_temporaries(const std::filesystem::path& folder, const std::vector<std::string>& names);

// Fails with the step name, ": " and the system's text for the last error.
[[noreturn]] void throw_last_error(const char* step);
// The same naming the file: the step, the quoted path, ": " and the text.
[[noreturn]] void throw_last_error(const char* step, const std::filesystem::path& path);
// The path as UTF-8 text, for libraries that take narrow names.
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace pn
