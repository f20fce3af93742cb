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

// What to do about a link at "game.sav" or at "game.sav.bak" that leads
// nowhere useful.
constexpr const char* kSaveLinkFix = "Remove the link or point it to a save file.";
constexpr const char* kBackupLinkFix = "Remove the link so that the save can be backed up.";
// What to do about a "game.sav" longer than a save.
constexpr const char* kTooLargeFix = "Import a save to replace it.";

constexpr FileRole kBackupRole{"a save backup", kSaveLinkFix, kBackupLinkFix,
                               "Move it away so that the save can be backed up."};
constexpr FileRole kSaveRole{"a save file", kSaveLinkFix, nullptr, "Import a save to replace it.", &kBackupRole};

// What stands at a save's name, following links.
struct Entry {
    SaveEntry kind = SaveEntry::kAbsent;
    fs::file_type type = fs::file_type::none;  // of what the name reaches
    bool linked = false;
    bool below_a_file = false;  // a broken link whose path goes through a file
    fs::path reached;           // for a link: the path at the end of the chain
};

Entry entry_at(const fs::path& path, const FileRole& role) {
    Entry entry;
    std::error_code error;
    const fs::file_status own = fs::symlink_status(path, error);
    if (own.type() == fs::file_type::not_found) return entry;
    if (error) throw fs::filesystem_error("status", path, error);
    entry.linked = fs::is_symlink(own);
    if (entry.linked) {
        refuse_link_loop(path, role);
        entry.reached = written_path(path);
    }
    const fs::file_status status = fs::status(path, error);
    if (entry.linked && (error || status.type() == fs::file_type::not_found)) {
        entry.kind = SaveEntry::kBrokenLink;
        entry.below_a_file = error == std::errc::not_a_directory;
        return entry;
    }
    if (error) throw fs::filesystem_error("status", path, error);
    entry.type = status.type();
    entry.kind = fs::is_regular_file(status) ? SaveEntry::kFile : SaveEntry::kOther;
    return entry;
}

std::string quoted_name(const fs::path& path) { return "\"" + path.filename().string() + "\""; }

// Something other than a file at a save's name, or behind its link: nothing
// behind a link is ours to replace, so only the user can mend it.
[[noreturn]] void throw_not_a_file(const fs::path& path, const Entry& entry, const FileRole& role) {
    throw std::runtime_error(not_a_file_text(path, entry.type, entry.linked ? &entry.reached : nullptr, role));
}

// The entry for the game's own reads and writes: absent or a file. A link
// whose file cannot be reached is an error, not a missing save: starting on
// a blank save would hide the progress behind the link.
SaveEntry usable_save_entry(const fs::path& path) {
    const Entry entry = entry_at(path, kSaveRole);
    if (entry.kind == SaveEntry::kBrokenLink) {
        if (entry.below_a_file)
            throw std::runtime_error("\"game.sav\" is a link below a file, not a folder: " + entry.reached.string() +
                                     ". " + kSaveLinkFix);
        std::error_code ignored;
        throw std::runtime_error("\"game.sav\" is a link to a file that cannot be found: " +
                                 fs::read_symlink(path, ignored).string());
    }
    if (entry.kind != SaveEntry::kOther) return entry.kind;
    throw_not_a_file(path, entry, kSaveRole);
}

// Before a write that backs up: "game.sav.bak" must be absent, a file, or
// a link whose file can be made. Anything else would fail every save with
// a bare system text, so it is named with what to do; once it is moved
// away, the next save lands.
void check_backup_name(const fs::path& backup) {
    const Entry entry = entry_at(backup, kBackupRole);
    switch (entry.kind) {
    case SaveEntry::kAbsent:
    case SaveEntry::kFile: return;
    case SaveEntry::kBrokenLink: {
        std::error_code ignored;
        if (fs::is_directory(entry.reached.parent_path(), ignored)) return;
        if (entry.below_a_file)
            throw std::runtime_error(quoted_name(backup) + " is a link below a file, not a folder: " +
                                     entry.reached.string() + ". " + kBackupLinkFix);
        throw std::runtime_error(quoted_name(backup) + " is a link into a folder that cannot be found: " +
                                 entry.reached.string() + ". " + kBackupLinkFix);
    }
    case SaveEntry::kOther: throw_not_a_file(backup, entry, kBackupRole);
    }
}

// An explicit import makes way at "game.sav" for what stands in the data
// folder itself; behind a link only a file is replaced.
void make_way_for_import(const fs::path& current, const Entry& entry) {
    switch (entry.kind) {
    case SaveEntry::kAbsent:
    case SaveEntry::kFile: return;
    case SaveEntry::kBrokenLink: {
        // The link gets its file back while its folder is there; a link
        // into a folder that is gone is replaced by the imported file.
        std::error_code error;
        if (fs::is_directory(entry.reached.parent_path(), error)) return;
        fs::remove(current, error);
        if (error) throw fs::filesystem_error("remove", current, error);
        return;
    }
    case SaveEntry::kOther: {
        if (entry.linked) throw_not_a_file(current, entry, kSaveRole);
        // A folder only when empty, as its contents are not ours; a pipe or
        // the like is only a name in the data folder, and the writer
        // replaces nothing but a file.
        std::error_code error;
        fs::remove(current, error);
        if (error == std::errc::directory_not_empty)
            throw std::runtime_error("\"game.sav\" is a folder that is not empty. Move it away to import a save.");
        if (error) throw fs::filesystem_error("remove", current, error);
        return;
    }
    }
}

}  // namespace

SaveImage read_save_file(const fs::path& data_folder) {
    SaveImage image;
    fs::path path = save_file_path(data_folder);
    if (usable_save_entry(path) == SaveEntry::kAbsent) {
        image.fill(0xFF);
        return image;
    }
    std::vector<uint8_t> bytes = read_own_file(path, kSaveImageSize, kTooLargeFix);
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
        keep_backup = read_own_file(path, kSaveImageSize, kTooLargeFix) != bytes;
    }
    if (keep_backup) check_backup_name(save_backup_path(data_folder));
    write_file_atomically(path, bytes, keep_backup, kSaveRole);
}

void import_save_file(const fs::path& data_folder, const fs::path& source) {
    std::vector<uint8_t> bytes = read_whole_file(source, kSaveImageSize);
    if (bytes.size() != kSaveImageSize)
        throw std::runtime_error("Expected a 32768-byte .sav file, not an emulator state.");
    fs::path current = save_file_path(data_folder);
    fs::path backup = save_backup_path(data_folder);
    // A loop at either name is named before the questions below meet it.
    const Entry entry = entry_at(current, kSaveRole);
    refuse_link_loop(backup, kBackupRole);
    if (fs::exists(current) && fs::equivalent(source, current)) return;
    // Restoring the backup leaves the backup as it is.
    const bool restore = fs::exists(backup) && fs::equivalent(source, backup);
    if (restore) {
        bytes = read_own_file(backup, kSaveImageSize);
        if (bytes.size() != kSaveImageSize) throw std::runtime_error("The save backup is not valid.");
    }
    // A damaged current save is replaced without being backed up.
    const bool keep_backup = !restore && entry.kind == SaveEntry::kFile && fs::file_size(current) == kSaveImageSize;
    if (keep_backup) check_backup_name(backup);
    make_way_for_import(current, entry);
    write_file_atomically(current, bytes, keep_backup, kSaveRole);
}

}  // namespace pn
