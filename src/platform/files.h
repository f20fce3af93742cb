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
// Whether `path` is a symbolic link whose chain never ends (a loop, or more
// links than the system follows).
bool is_link_loop(const std::filesystem::path& path);
// The sentence for such a link: its name, where it stands, and `fix`.
std::string link_loop_text(const std::filesystem::path& path, const char* fix);
// Replaces `target` by `bytes` through a temporary file; with `keep_backup`
// the previous file is first copied to the target's name + ".bak". A target
// that is a symbolic link is written where the link points; the link stays.
// A target that is (or reaches) a folder fails before anything is made.
void write_file_atomically(const std::filesystem::path& target, const std::vector<uint8_t>& bytes,
                           bool keep_backup);
void write_text_file_atomically(const std::filesystem::path& target, const std::string& utf8_text);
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
