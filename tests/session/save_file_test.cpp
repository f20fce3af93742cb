#include "session/save_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "support/os_faults.h"
#include "support/temp_folder.h"

namespace pn {
namespace {

using test::error_of;
using test::read_bytes;
using test::TempFolder;
using test::write_bytes;

std::vector<uint8_t> save_bytes(uint8_t seed, size_t size = kSaveImageSize) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(seed + i * 7);
    return bytes;
}

SaveImage image_of(const std::vector<uint8_t>& bytes) {
    SaveImage image{};
    std::copy(bytes.begin(), bytes.end(), image.begin());
    return image;
}

class SaveFileTest : public ::testing::Test {
protected:
    std::filesystem::path sav() const { return save_file_path(folder.path()); }
    std::filesystem::path bak() const { return save_backup_path(folder.path()); }
    TempFolder folder;
};

TEST_F(SaveFileTest, ReadAbsentExactAndWrongSizes) {
    SaveImage blank = read_save_file(folder.path());
    EXPECT_TRUE(std::all_of(blank.begin(), blank.end(), [](uint8_t b) { return b == 0xFF; }));

    write_bytes(sav(), save_bytes(3));
    EXPECT_EQ(read_save_file(folder.path()), image_of(save_bytes(3)));

    write_bytes(sav(), save_bytes(3, 8192));
    EXPECT_EQ(error_of([&] { read_save_file(folder.path()); }),
              "Invalid save size. A compatible SRAM save has 32768 bytes.");
    write_bytes(sav(), save_bytes(3, kSaveImageSize + 1));
    EXPECT_EQ(error_of([&] { read_save_file(folder.path()); }), "File size is not supported.");
}

TEST_F(SaveFileTest, WritesKeepOneBackupGeneration) {
    write_save_file(folder.path(), image_of(save_bytes(1)));
    EXPECT_EQ(read_bytes(sav()), save_bytes(1));
    EXPECT_FALSE(std::filesystem::exists(bak()));

    write_save_file(folder.path(), image_of(save_bytes(2)));
    write_save_file(folder.path(), image_of(save_bytes(3)));
    EXPECT_EQ(read_bytes(sav()), save_bytes(3));
    EXPECT_EQ(read_bytes(bak()), save_bytes(2));
}

TEST_F(SaveFileTest, DamagedSaveIsNeverOverwrittenByTheGame) {
    write_bytes(sav(), save_bytes(5, 8192));
    EXPECT_EQ(error_of([&] { write_save_file(folder.path(), image_of(save_bytes(6))); }),
              "Existing save is damaged. Restore or replace it explicitly before saving.");
    EXPECT_EQ(read_bytes(sav()), save_bytes(5, 8192));
    EXPECT_FALSE(std::filesystem::exists(bak()));
}

TEST_F(SaveFileTest, ImportOverDamagedSaveKeepsOlderBackup) {
    write_bytes(sav(), save_bytes(5, 8192));
    write_bytes(bak(), save_bytes(9));
    write_bytes(folder / "chosen.sav", save_bytes(6));
    import_save_file(folder.path(), folder / "chosen.sav");
    EXPECT_EQ(read_bytes(sav()), save_bytes(6));
    EXPECT_EQ(read_bytes(bak()), save_bytes(9));
}

TEST_F(SaveFileTest, ImportOverValidSaveBacksItUp) {
    write_bytes(sav(), save_bytes(1));
    TempFolder elsewhere;
    write_bytes(elsewhere / "chosen.sav", save_bytes(2));
    import_save_file(folder.path(), elsewhere / "chosen.sav");
    EXPECT_EQ(read_bytes(sav()), save_bytes(2));
    EXPECT_EQ(read_bytes(bak()), save_bytes(1));

    // Into an empty folder: no backup.
    TempFolder fresh;
    import_save_file(fresh.path(), elsewhere / "chosen.sav");
    EXPECT_EQ(test::folder_entries(fresh.path()), std::vector<std::string>{"game.sav"});
}

TEST_F(SaveFileTest, ImportingTheBackupRestoresItAndKeepsIt) {
    write_save_file(folder.path(), image_of(save_bytes(1)));
    write_save_file(folder.path(), image_of(save_bytes(2)));
    import_save_file(folder.path(), bak());
    EXPECT_EQ(read_bytes(sav()), save_bytes(1));
    EXPECT_EQ(read_bytes(bak()), save_bytes(1));
}

TEST_F(SaveFileTest, ImportingTheSaveItselfChangesNothing) {
    write_bytes(sav(), save_bytes(1));
    write_bytes(bak(), save_bytes(0));
    std::filesystem::create_hard_link(sav(), folder / "alias.sav");
    test::WriteRecorder recorder;
    import_save_file(folder.path(), sav());
    import_save_file(folder.path(), folder / "alias.sav");
    EXPECT_TRUE(recorder.sizes().empty());
    EXPECT_EQ(read_bytes(sav()), save_bytes(1));
    EXPECT_EQ(read_bytes(bak()), save_bytes(0));
}

TEST_F(SaveFileTest, RefusedImportsChangeNothing) {
    write_bytes(sav(), save_bytes(1));
    write_bytes(bak(), save_bytes(0));
    struct Case {
        size_t size;
        const char* message;
    };
    for (Case c : {Case{100, "Expected a 32768-byte .sav file, not an emulator state."},
                   Case{0, "Expected a 32768-byte .sav file, not an emulator state."},
                   Case{65536, "File size is not supported."}}) {
        write_bytes(folder / "chosen", save_bytes(4, c.size));
        EXPECT_EQ(error_of([&] { import_save_file(folder.path(), folder / "chosen"); }), c.message) << c.size;
        EXPECT_EQ(read_bytes(sav()), save_bytes(1));
        EXPECT_EQ(read_bytes(bak()), save_bytes(0));
    }
    EXPECT_EQ(error_of([&] { import_save_file(folder.path(), folder / "missing"); }),
              "Cannot open the selected file.");
}

TEST_F(SaveFileTest, ImportOfTheSameBytesStillBacksUp) {
    write_bytes(sav(), save_bytes(1));
    write_bytes(bak(), save_bytes(0));
    write_bytes(folder / "copy.sav", save_bytes(1));
    import_save_file(folder.path(), folder / "copy.sav");
    EXPECT_EQ(read_bytes(sav()), save_bytes(1));
    EXPECT_EQ(read_bytes(bak()), save_bytes(1));
}

// The rename went through but the folder sync failed: the game tries the
// same save again, and the backup must stay the generation before it.
TEST_F(SaveFileTest, RetryAfterAFailedFolderSyncKeepsTheOlderBackup) {
    write_bytes(sav(), save_bytes(1));
    write_bytes(bak(), save_bytes(0));
    {
        test::OsFault fault(test::OsCall::kFsync, EIO, 3);
        EXPECT_EQ(error_of([&] { write_save_file(folder.path(), image_of(save_bytes(2))); }),
                  std::string("Sync folder: ") + std::strerror(EIO));
    }
    EXPECT_EQ(read_bytes(sav()), save_bytes(2));
    EXPECT_EQ(read_bytes(bak()), save_bytes(1));
    write_save_file(folder.path(), image_of(save_bytes(2)));
    EXPECT_EQ(read_bytes(sav()), save_bytes(2));
    EXPECT_EQ(read_bytes(bak()), save_bytes(1));
}

TEST_F(SaveFileTest, ALinkedSaveIsReadAndWrittenThroughTheLink) {
    TempFolder elsewhere;
    write_bytes(elsewhere / "mine.sav", save_bytes(1));
    std::filesystem::create_symlink(elsewhere / "mine.sav", sav());
    EXPECT_EQ(read_save_file(folder.path()), image_of(save_bytes(1)));
    write_save_file(folder.path(), image_of(save_bytes(2)));
    EXPECT_TRUE(std::filesystem::is_symlink(sav()));
    EXPECT_EQ(read_bytes(elsewhere / "mine.sav"), save_bytes(2));
    EXPECT_EQ(read_bytes(bak()), save_bytes(1));
    EXPECT_EQ(test::folder_entries(elsewhere.path()), std::vector<std::string>{"mine.sav"});
}

// What else may stand at "game.sav": the game neither starts on a blank save
// nor writes past it; an explicit import replaces it.
TEST_F(SaveFileTest, WhatIsNotASaveIsNamedAndAnImportReplacesIt) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        std::string message;
    };
    const std::string missing = (folder / "moved" / "mine.sav").string();
    const Case cases[] = {
        {"broken link", [&](const auto& p) { std::filesystem::create_symlink(missing, p); },
         "\"game.sav\" is a link to a file that cannot be found: " + missing},
        {"named pipe", [](const auto& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         "\"game.sav\" is a named pipe, not a save file. Import a save to replace it."},
        {"folder", [](const auto& p) { std::filesystem::create_directory(p); },
         "\"game.sav\" is a folder, not a save file. Import a save to replace it."},
    };
    write_bytes(folder / "chosen.sav", save_bytes(7));
    std::filesystem::create_directory(folder / "moved");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(sav());
        c.make(sav());
        EXPECT_EQ(error_of([&] { read_save_file(folder.path()); }), c.message);
        EXPECT_EQ(error_of([&] { write_save_file(folder.path(), image_of(save_bytes(6))); }), c.message);
        import_save_file(folder.path(), folder / "chosen.sav");
        EXPECT_EQ(read_save_file(folder.path()), image_of(save_bytes(7)));
        EXPECT_FALSE(std::filesystem::exists(bak()));
    }
    // The broken link got its file back rather than being replaced.
    EXPECT_EQ(read_bytes(missing), save_bytes(7));

    // A folder with something in it is not ours to remove.
    std::filesystem::remove(sav());
    std::filesystem::create_directory(sav());
    write_bytes(sav() / "notes", {1});
    EXPECT_EQ(error_of([&] { import_save_file(folder.path(), folder / "chosen.sav"); }),
              "\"game.sav\" is a folder that is not empty. Move it away to import a save.");
    EXPECT_EQ(read_bytes(sav() / "notes"), std::vector<uint8_t>{1});
}

TEST_F(SaveFileTest, FailedWriteLeavesSaveAndBackup) {
    write_bytes(sav(), save_bytes(1));
    write_bytes(bak(), save_bytes(0));
    {
        test::OsFault fault(test::OsCall::kRename, EIO, 2);
        EXPECT_NE(error_of([&] { write_save_file(folder.path(), image_of(save_bytes(2))); }).find("Replace file: "),
                  std::string::npos);
    }
    EXPECT_EQ(read_bytes(sav()), save_bytes(1));
    EXPECT_EQ(test::folder_entries(folder.path()), (std::vector<std::string>{"game.sav", "game.sav.bak"}));
}

}  // namespace
}  // namespace pn
