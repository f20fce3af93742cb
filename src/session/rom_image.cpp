/*
 * Checks a cartridge image against one expected SHA-256 digest and moves it in and out of the data
 * folder. Loading and importing both read the bytes, pass them through verify_rom and let
 * throw_rom_check_error turn a bad result into an exception, so neither goes on with an image that
 * failed. The overloads without a digest use the one built into the program.
 */
#include "session/rom_image.h"

#include <openssl/evp.h>

#include <cstring>
#include <stdexcept>

#include "platform/files.h"

#ifndef PELLORAN_ROM_SHA256
#error "PELLORAN_ROM_SHA256 must name the digest of the supported image"
#endif

namespace pn {

namespace {

constexpr uint32_t kGameCodeOffset = 0xAC;
constexpr uint32_t kVersionOffset = 0xBC;

constexpr FileRole kRomRole{"a ROM file", "Remove the link or point it to a ROM file.", nullptr,
                            "Move it away so that a ROM can be imported."};

// Frees both OpenSSL objects on every way out of sha256_hex, including the throws. Members that
// are still null are fine, as both free functions accept null.
struct DigestContext {
    EVP_MD* algorithm = nullptr;
    EVP_MD_CTX* context = nullptr;
    ~DigestContext() {
        EVP_MD_CTX_free(context);
        EVP_MD_free(algorithm);
    }
};

}  // namespace

const std::string& expected_rom_digest() {
    static const std::string digest = PELLORAN_ROM_SHA256;
    return digest;
}

std::string sha256_hex(const uint8_t* data, uint64_t size) {
    // Below 4 GiB the later cast to size_t loses nothing, even where size_t has 32 bits.
    if (size >= (uint64_t(1) << 32)) throw std::runtime_error("Hash input is too large.");
    DigestContext d;
    d.algorithm = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (!d.algorithm) throw std::runtime_error("Cannot initialize SHA-256.");
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    d.context = EVP_MD_CTX_new();
    if (!d.context || EVP_DigestInit_ex(d.context, d.algorithm, nullptr) != 1 ||
        EVP_DigestUpdate(d.context, data, size_t(size)) != 1 ||
        EVP_DigestFinal_ex(d.context, digest, &length) != 1 || length != 32)
        throw std::runtime_error("SHA-256 verification failed.");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    for (unsigned i = 0; i < length; ++i) {
        // High half first: byte 0xA7 gives 'a' (10) and then '7'.
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 15];
    }
    return text;
}

std::string sha256_hex(const std::vector<uint8_t>& bytes) { return sha256_hex(bytes.data(), bytes.size()); }

RomCheck verify_rom(const std::vector<uint8_t>& image) { return verify_rom(image, expected_rom_digest()); }

RomCheck verify_rom(const std::vector<uint8_t>& image, const std::string& expected_digest) {
    // The size comes first because it keeps the header reads below within the buffer.
    if (image.size() != kRomImageSize) return kRomWrongSize;
    if (std::memcmp(image.data() + kGameCodeOffset, "KQVD", 4) != 0 || image[kVersionOffset] != 0)
        return kRomWrongHeader;
    std::string digest = sha256_hex(image);
    // Case counts here: an expected digest with upper-case letters does not match.
    if (digest.size() != 64 || digest != expected_digest) return kRomWrongDigest;
    return kRomVerified;
}

void throw_rom_check_error(RomCheck check) {
    switch (check) {
    case kRomVerified:
        return;
    case kRomWrongSize:
        throw std::runtime_error("The ROM must be exactly 16 MiB.");
    case kRomWrongHeader:
        throw std::runtime_error("This build needs the European KQVD revision 0 ROM.");
    // Takes kRomWrongDigest and any value not listed, so an unknown result cannot pass as
    // verified.
    default:
        throw std::runtime_error("The ROM hash does not match. Modified or damaged ROMs are not supported.");
    }
}

std::filesystem::path rom_file_path(const std::filesystem::path& data_folder) { return data_folder / "game.gba"; }

RomImage load_rom(const std::filesystem::path& data_folder) { return load_rom(data_folder, expected_rom_digest()); }

RomImage load_rom(const std::filesystem::path& data_folder, const std::string& expected_digest) {
    const std::filesystem::path path = rom_file_path(data_folder);
    refuse_link_loop(path, kRomRole);
    // The program's own file: its failures name it, as nothing was selected.
    std::vector<uint8_t> bytes = read_own_file(path, kRomImageSize, "Select a ROM to replace it.");
    throw_rom_check_error(verify_rom(bytes, expected_digest));
    return std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
}

void import_rom(const std::filesystem::path& data_folder, const std::filesystem::path& source) {
    import_rom(data_folder, source, expected_rom_digest());
}

void import_rom(const std::filesystem::path& data_folder, const std::filesystem::path& source,
                const std::string& expected_digest) {
    std::vector<uint8_t> bytes = read_whole_file(source, kRomImageSize);
    // Checked before the target is touched, so a bad source leaves the existing "game.gba" as it
    // is.
    throw_rom_check_error(verify_rom(bytes, expected_digest));
    std::filesystem::path target = rom_file_path(data_folder);
    refuse_link_loop(target, kRomRole);
    // The equivalent call also recognises the same file under another path or through a link. It
    // needs a target that exists, which a first import does not have yet.
    if (std::filesystem::exists(target) && std::filesystem::equivalent(source, target)) return;
    // Writes the bytes checked above rather than reading the source again; false asks for no
    // backup.
    write_file_atomically(target, bytes, false, kRomRole);
}

}  // namespace pn
