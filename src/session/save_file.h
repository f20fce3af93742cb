#pragma once
// The battery save "game.sav" (a raw image of save RAM) with its one backup
// generation "game.sav.bak".
#include <array>
#include <cstdint>
#include <filesystem>

namespace pn {

inline constexpr size_t kSaveImageSize = 32768;
using SaveImage = std::array<uint8_t, kSaveImageSize>;

std::filesystem::path save_file_path(const std::filesystem::path& data_folder);
std::filesystem::path save_backup_path(const std::filesystem::path& data_folder);

// The save a game starts with: all 0xFF when there is no "game.sav".
SaveImage read_save_file(const std::filesystem::path& data_folder);
// Replaces "game.sav", the old one becoming "game.sav.bak". A damaged
// current save is never overwritten here.
void write_save_file(const std::filesystem::path& data_folder, const SaveImage& image);
// Makes a chosen file the current save; choosing "game.sav.bak" restores it.
void import_save_file(const std::filesystem::path& data_folder, const std::filesystem::path& source);

}  // namespace pn
