/*
 * Checks that a ROM image passes only with the right size, header and SHA-256 digest, and that
 * loading and importing "game.gba" keep to this. The fixture builds one synthetic image and its
 * digest for the whole suite; a test takes a copy, damages it in one place and compares the result
 * code or the exact error text. The expected digest is passed in as an argument, so a made-up
 * image can count as the right one. The import tests also read the target afterwards to see what a
 * refusal or a success left there.
 */
#include "session/rom_image.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "support/guest_builder.h"
#include "support/os_faults.h"
#include "support/temp_folder.h"

namespace pn {
namespace {

using test::error_of;
using test::read_bytes;
using test::RomBuilder;
using test::TempFolder;
using test::write_bytes;

constexpr const char* kWrongSize = "The ROM must be exactly 16 MiB.";
constexpr const char* kWrongHeader = "This build needs the European KQVD revision 0 ROM.";
constexpr const char* kWrongDigest = "The ROM hash does not match. Modified or damaged ROMs are not supported.";

// One synthetic image and its digest, which stands in for the supported one.
class RomImageTest : public ::testing::Test {
protected:
    // Runs once for the suite, so the tests share one image and one digest. Both must stay
    // unchanged until TearDownTestSuite deletes them.
    static void SetUpTestSuite() {
        builder = new RomBuilder;
        builder->put_string(0x08000000, "synthetic image");
        digest = new std::string(builder->sha256_hex());
    }
    static void TearDownTestSuite() {
        delete builder;
        delete digest;
    }
    // Returns a copy, so a test may shorten or alter its image without touching the shared one
    // that the digest belongs to.
    static std::vector<uint8_t> image() { return builder->bytes(); }
    static inline RomBuilder* builder = nullptr;
    static inline std::string* digest = nullptr;
};

TEST(Sha256, PublishedVectorAndLimit) {
    const uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(sha256_hex(abc, 3), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256_hex(std::vector<uint8_t>{}),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // The limit is checked before any byte is read.
    EXPECT_EQ(error_of([&] { sha256_hex(abc, uint64_t(1) << 32); }), "Hash input is too large.");
}

// The configured digest must be lower-case hex. VerifyChecksInOrder shows that an upper-case
// digest counts as a mismatch, so a single capital letter here would make even the right ROM fail.
TEST(Sha256, ConfiguredDigestIsWellFormed) {
    ASSERT_EQ(expected_rom_digest().size(), 64u);
    EXPECT_EQ(expected_rom_digest().find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST_F(RomImageTest, VerifyChecksInOrder) {
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> change;
        RomCheck expected;
    };
    // Any change also breaks the digest, so the expected code shows which check runs first. An
    // image of 16777217 bytes reports its size, and one with a changed header byte at 0xAF or 0xBC
    // reports the header. Only changes outside the header checks, up to the very last byte, get as
    // far as the digest.
    const Case cases[] = {
        {"verified", [](auto&) {}, kRomVerified},
        {"one byte short", [](auto& b) { b.pop_back(); }, kRomWrongSize},
        {"one byte long", [](auto& b) { b.push_back(0); }, kRomWrongSize},
        {"empty", [](auto& b) { b.clear(); }, kRomWrongSize},
        {"other game code", [](auto& b) { b[0xAF] = 'E'; }, kRomWrongHeader},
        {"revision 1", [](auto& b) { b[0xBC] = 1; }, kRomWrongHeader},
        {"changed body byte", [](auto& b) { b[0x123456] ^= 1; }, kRomWrongDigest},
        {"changed last byte", [](auto& b) { b.back() ^= 0x80; }, kRomWrongDigest},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = image();
        c.change(bytes);
        EXPECT_EQ(verify_rom(bytes, *digest), c.expected) << c.name;
    }
    // A digest cut to 63 characters must not match as a prefix of the real one.
    EXPECT_EQ(verify_rom(image(), digest->substr(0, 63)), kRomWrongDigest);
    std::string upper = *digest;
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    // A digest made of decimal digits alone is the same in upper case and would rightly verify, so
    // the check is skipped then.
    if (upper != *digest) {
        EXPECT_EQ(verify_rom(image(), upper), kRomWrongDigest);
    }
}

TEST(RomCheckError, Messages) {
    EXPECT_NO_THROW(throw_rom_check_error(kRomVerified));
    EXPECT_EQ(error_of([] { throw_rom_check_error(kRomWrongSize); }), kWrongSize);
    EXPECT_EQ(error_of([] { throw_rom_check_error(kRomWrongHeader); }), kWrongHeader);
    EXPECT_EQ(error_of([] { throw_rom_check_error(kRomWrongDigest); }), kWrongDigest);
    // A value outside the named results still throws, with the digest message, so an unknown
    // result can't pass as verified.
    EXPECT_EQ(error_of([] { throw_rom_check_error(RomCheck(7)); }), kWrongDigest);
}

TEST_F(RomImageTest, LoadReadsAndVerifiesGameGba) {
    TempFolder folder;
    // The program's own file: its failures name it, since nothing was selected.
    const std::string path = rom_file_path(folder.path()).string();
    EXPECT_EQ(error_of([&] { load_rom(folder.path(), *digest); }),
              "Cannot open \"" + path + "\": " + std::strerror(ENOENT));
    // One byte over the limit, 16777217 in all. The text is the one about the file being too
    // large, not kWrongSize, so the load refuses it before verify_rom has a say.
    std::vector<uint8_t> huge_image = image();
    huge_image.push_back(0);
    write_bytes(rom_file_path(folder.path()), huge_image);
    EXPECT_EQ(error_of([&] { load_rom(folder.path(), *digest); }),
              "\"game.gba\" is larger than 16777216 bytes: " + path + ". Select a ROM to replace it.");

    write_bytes(rom_file_path(folder.path()), image());
    RomImage rom = load_rom(folder.path(), *digest);
    ASSERT_TRUE(rom);
    EXPECT_EQ(*rom, image());

    std::vector<uint8_t> changed = image();
    // Offset 0x200 lies behind the checked header bytes and the size is right, so only the digest
    // can catch this change.
    changed[0x200] ^= 1;
    write_bytes(rom_file_path(folder.path()), changed);
    EXPECT_EQ(error_of([&] { load_rom(folder.path(), *digest); }), kWrongDigest);
}

// Runs imports that must fail against a target holding the three bytes "old". These bytes are not
// a valid ROM themselves, which shows that the target is left alone whatever it holds.
TEST_F(RomImageTest, RefusedImportLeavesGameGbaUntouched) {
    TempFolder folder;
    const std::vector<uint8_t> existing = {'o', 'l', 'd'};
    auto target = rom_file_path(folder.path());
    write_bytes(target, existing);

    std::vector<uint8_t> short_image = image();
    short_image.pop_back();
    std::vector<uint8_t> huge_image = image();
    huge_image.push_back(0);
    std::vector<uint8_t> other_game = image();
    other_game[0xAC] = 'X';
    std::vector<uint8_t> modified = image();
    modified[0x1000] ^= 0xFF;

    struct Case {
        const char* name;
        const std::vector<uint8_t>* content;  // null: no file
        const char* message;
    };
    // The two wrong sizes fail at different steps: the short file is read whole and then refused
    // by the size check, while the one that is a byte too long is refused as a file.
    const Case cases[] = {
        {"short", &short_image, kWrongSize},
        {"huge", &huge_image, "File size is not supported."},
        {"other game", &other_game, kWrongHeader},
        {"modified", &modified, kWrongDigest},
        {"missing", nullptr, "Cannot open the selected file."},
    };
    for (const Case& c : cases) {
        auto source = folder / "source.gba";
        // Clears the file of the case before, without which the "missing" case would find the
        // modified image. Removing a file that isn't there is no error.
        std::filesystem::remove(source);
        if (c.content) write_bytes(source, *c.content);
        EXPECT_EQ(error_of([&] { import_rom(folder.path(), source, *digest); }), c.message) << c.name;
        EXPECT_EQ(read_bytes(target), existing) << c.name;
    }

    auto source = folder / "source.gba";
    write_bytes(source, image());
    {
        // The source is a valid image here, so the injected read error is the only reason to
        // refuse it. The block ends the fault before the target is read back.
        test::OsFault fault(test::OsCall::kRead, EIO);
        EXPECT_EQ(error_of([&] { import_rom(folder.path(), source, *digest); }), "Cannot read the entire file.");
    }
    EXPECT_EQ(read_bytes(target), existing);
}

TEST_F(RomImageTest, ImportReplacesWithoutBackupAndSkipsItself) {
    TempFolder folder;
    TempFolder elsewhere;
    auto target = rom_file_path(folder.path());
    write_bytes(target, {'o', 'l', 'd'});
    write_bytes(elsewhere / "chosen.gba", image());

    import_rom(folder.path(), elsewhere / "chosen.gba", *digest);
    EXPECT_EQ(read_bytes(target), image());
    // The exact list shows that neither a backup of the old file nor a temporary is left in the
    // folder.
    EXPECT_EQ(test::folder_entries(folder.path()), std::vector<std::string>{"game.gba"});

    // The data folder's own file, even by another name: verified, not written.
    std::filesystem::create_symlink(target, elsewhere / "link.gba");
    test::WriteRecorder recorder;
    import_rom(folder.path(), target, *digest);
    import_rom(folder.path(), elsewhere / "link.gba", *digest);
    EXPECT_TRUE(recorder.sizes().empty());
    EXPECT_EQ(read_bytes(target), image());
}

TEST_F(RomImageTest, ImportIntoNewFolder) {
    TempFolder root;
    write_bytes(root / "chosen.gba", image());
    // The folder doesn't exist yet, so the import has to create it before it can place the file.
    auto folder = root / "profile";
    import_rom(folder, root / "chosen.gba", *digest);
    EXPECT_EQ(load_rom(folder, *digest)->size(), kRomImageSize);
}

}  // namespace
}  // namespace pn
