#pragma once
// The one supported cartridge image: checks, loading and import into the
// data folder as "game.gba".
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pn {

// The verified 16 MiB image, shared read-only by the host and the running game.
using RomImage = std::shared_ptr<const std::vector<uint8_t>>;

inline constexpr uint64_t kRomImageSize = 16u * 1024 * 1024;

enum RomCheck : int {
    kRomVerified = 0,
    kRomWrongSize = 1,
    kRomWrongHeader = 2,
    kRomWrongDigest = 3,
};

// The digest of the supported image this build knows, 64 lower-case hex digits.
const std::string& expected_rom_digest();

// SHA-256 as 64 lower-case hex digits.
std::string sha256_hex(const uint8_t* data, uint64_t size);
std::string sha256_hex(const std::vector<uint8_t>& bytes);

// Size, then header, then digest (the digest only when the rest is right).
RomCheck verify_rom(const std::vector<uint8_t>& image);
RomCheck verify_rom(const std::vector<uint8_t>& image, const std::string& expected_digest);
// Returns for a verified image; throws the check's sentence otherwise.
void throw_rom_check_error(RomCheck check);

std::filesystem::path rom_file_path(const std::filesystem::path& data_folder);

// "game.gba" of the data folder, read and verified.
RomImage load_rom(const std::filesystem::path& data_folder);
RomImage load_rom(const std::filesystem::path& data_folder, const std::string& expected_digest);

// Verifies the source and copies it to "game.gba" (unless it is that file).
void import_rom(const std::filesystem::path& data_folder, const std::filesystem::path& source);
void import_rom(const std::filesystem::path& data_folder, const std::filesystem::path& source,
                const std::string& expected_digest);

}  // namespace pn
