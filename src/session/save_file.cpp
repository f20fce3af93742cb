#include "session/save_file.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "platform/files.h"

namespace pn {

namespace fs = std::filesystem;

fs::path save_file_path(const fs::path& data_folder) { return data_folder / "game.sav"; }

fs::path save_backup_path(const fs::path& data_folder) { return data_folder / "game.sav.bak"; }

namespace {

enum class SaveEntry { kAbsent, kFile, kBrokenLink, kOther };

// What stands at the save's name, following links, with the type found.
SaveEntry save_entry(const fs::path& path, fs::file_type& type) {
    std::error_code error;
    const fs::file_status own = fs::symlink_status(path, error);
    if (own.type() == fs::file_type::not_found) return SaveEntry::kAbsent;
    if (error) throw fs::filesystem_error("status", path, error);
    const fs::file_status status = fs::status(path, error);
    if (fs::is_symlink(own) && (error || status.type() == fs::file_type::not_found)) return SaveEntry::kBrokenLink;
    if (error) throw fs::filesystem_error("status", path, error);
    type = status.type();
    return fs::is_regular_file(status) ? SaveEntry::kFile : SaveEntry::kOther;
}

// The entry for the game's own reads and writes: absent or a file. A link
// whose file cannot be reached is an error, not a missing save: starting on
// a blank save would hide the progress behind the link.
SaveEntry usable_save_entry(const fs::path& path) {
    fs::file_type type = fs::file_type::none;
    const SaveEntry entry = save_entry(path, type);
    if (entry == SaveEntry::kBrokenLink) {
        std::error_code ignored;
        throw std::runtime_error("\"game.sav\" is a link to a file that cannot be found: " +
                                 fs::read_symlink(path, ignored).string());
    }
    if (entry != SaveEntry::kOther) return entry;
    const char* what = "not a regular file";
    switch (type) {
    case fs::file_type::directory: what = "a folder"; break;
    case fs::file_type::fifo: what = "a named pipe"; break;
    case fs::file_type::socket: what = "a socket"; break;
    case fs::file_type::block:
    case fs::file_type::character: what = "a device"; break;
    default: break;
    }
    throw std::runtime_error(std::string("\"game.sav\" is ") + what +
                             ", not a save file. Import a save to replace it.");
}

}  // namespace

SaveImage read_save_file(const fs::path& data_folder) {
    SaveImage image;
    fs::path path = save_file_path(data_folder);
    if (usable_save_entry(path) == SaveEntry::kAbsent) {
        image.fill(0xFF);
        return image;
    }
    std::vector<uint8_t> bytes = read_whole_file(path, kSaveImageSize);
    if (bytes.size() != kSaveImageSize)
        throw std::runtime_error("Invalid save size. A compatible SRAM save has 32768 bytes.");
    std::copy(bytes.begin(), bytes.end(), image.begin());
    return image;
}

void write_save_file(const fs::path& data_folder, const SaveImage& image) {
    fs::path path = save_file_path(data_folder);
    std::vector<uint8_t> bytes(image.begin(), image.end());
    bool keep_backup = false;
    if (usable_save_entry(path) == SaveEntry::kFile) {
        if (fs::file_size(path) != kSaveImageSize)
            throw std::runtime_error("Existing save is damaged. Restore or replace it explicitly before saving.");
        // Equal bytes mean an earlier try replaced the file and then failed
        // to sync its folder. Backing up now would lose the previous
        // generation to a second copy of this one; the rewrite only makes
        // the save durable.
        keep_backup = read_whole_file(path, kSaveImageSize) != bytes;
    }
    write_file_atomically(path, bytes, keep_backup);
}

void import_save_file(const fs::path& data_folder, const fs::path& source) {
    std::vector<uint8_t> bytes = read_whole_file(source, kSaveImageSize);
    if (bytes.size() != kSaveImageSize)
        throw std::runtime_error("Expected a 32768-byte .sav file, not an emulator state.");
    fs::path current = save_file_path(data_folder);
    fs::path backup = save_backup_path(data_folder);
    if (fs::exists(current) && fs::equivalent(source, current)) return;
    if (fs::exists(backup) && fs::equivalent(source, backup)) {
        // Restoring the backup leaves the backup as it is.
        std::vector<uint8_t> restored = read_whole_file(backup, kSaveImageSize);
        if (restored.size() != kSaveImageSize) throw std::runtime_error("The save backup is not valid.");
        write_file_atomically(current, restored, false);
        return;
    }
    bool keep_backup = false;
    fs::file_type type = fs::file_type::none;
    switch (save_entry(current, type)) {
    case SaveEntry::kFile: keep_backup = fs::file_size(current) == kSaveImageSize; break;
    case SaveEntry::kOther:
        // The choice is explicit, so whatever stands there makes way; a
        // folder only when empty, as its contents are not ours.
        if (type == fs::file_type::directory) {
            std::error_code error;
            fs::remove(fs::canonical(current), error);
            if (error == std::errc::directory_not_empty)
                throw std::runtime_error("\"game.sav\" is a folder that is not empty. Move it away to import a save.");
            if (error) throw fs::filesystem_error("remove", current, error);
        }
        break;
    case SaveEntry::kAbsent:
    case SaveEntry::kBrokenLink: break;  // a broken link gets its file back
    }
    write_file_atomically(current, bytes, keep_backup);
}

}  // namespace pn

