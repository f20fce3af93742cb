#include "session/save_file.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "platform/files.h"

namespace pn {

namespace fs = std::filesystem;

fs::path save_file_path(const fs::path& data_folder) { return data_folder / "game.sav"; }

fs::path save_backup_path(const fs::path& data_folder) { return data_folder / "game.sav.bak"; }

SaveImage read_save_file(const fs::path& data_folder) {
    SaveImage image;
    fs::path path = save_file_path(data_folder);
    if (!fs::exists(path)) {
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
    if (fs::exists(path) && fs::file_size(path) != kSaveImageSize)
        throw std::runtime_error("Existing save is damaged. Restore or replace it explicitly before saving.");
    write_file_atomically(path, std::vector<uint8_t>(image.begin(), image.end()), true);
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
    bool keep_backup = fs::exists(current) && fs::file_size(current) == kSaveImageSize;
    write_file_atomically(current, bytes, keep_backup);
}

}  // namespace pn
