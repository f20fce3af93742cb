// Stand-in file primitives so that the settings code links before the durable writer
// lands; same failure texts, no write-through.
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/files.h"

namespace pn {

// The stream opens positioned at the end, so its first position is the file's size and the limit
// is checked before any memory is reserved. A size equal to the limit passes.
std::vector<uint8_t> read_whole_file(const std::filesystem::path& path, uint64_t maximum_size) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) throw std::runtime_error("Cannot open the selected file.");
    const std::streamoff size = file.tellg();
    // A failed position query gives -1; testing for a negative first keeps the cast from turning
    // it into a huge size.
    if (size < 0 || static_cast<uint64_t>(size) > maximum_size) {
        throw std::runtime_error("File size is not supported.");
    }
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
    if (bytes.empty()) return bytes;
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), size)) {
        throw std::runtime_error("Cannot read the entire file.");
    }
    return bytes;
}

// The new content goes to a temporary beside the target, then the optional backup is copied, and
// the rename comes last, so a failure before it leaves the old target as it was.
void write_file_atomically(const std::filesystem::path& target, const std::vector<uint8_t>& bytes,
                           bool keep_backup) {
    namespace fs = std::filesystem;
    if (target.has_parent_path()) fs::create_directories(target.parent_path());
    fs::path temporary = target;
    // The process id keeps two processes from sharing a temporary: for "a.cfg" and process 41 it
    // is "a.cfg.tmp-41". Being in the same folder lets the rename replace the target in one step.
    temporary += ".tmp-" + std::to_string(::getpid());
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file) throw std::runtime_error("Create temporary file: cannot create the file");
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Buffered bytes may fail only when they reach the system, so the flush must precede the
        // check.
        file.flush();
        if (!file) {
            file.close();
            std::error_code ignored;
            fs::remove(temporary, ignored);
            throw std::runtime_error("Write file: cannot write the file");
        }
    }
    std::error_code error;
    if (keep_backup && fs::exists(target)) {
        fs::path backup = target;
        backup += ".bak";
        // A copy, not a move, so the target's name stays occupied until the rename.
        fs::copy_file(target, backup, fs::copy_options::overwrite_existing, error);
        if (error) {
            fs::remove(temporary, error);
            throw std::runtime_error("Back up previous save: cannot copy the file");
        }
    }
    fs::rename(temporary, target, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw std::runtime_error("Replace file: " + error.message());
    }
}

void write_text_file_atomically(const std::filesystem::path& target, const std::string& utf8_text) {
    write_file_atomically(target, std::vector<uint8_t>(utf8_text.begin(), utf8_text.end()), false);
}

}  // namespace pn
