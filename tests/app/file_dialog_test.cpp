/*
 * Checks the way of a file choice from the request to the data folder. begin_file_dialog marks the
 * shared DialogState busy and returns a request; a desktop picker on its own thread or the
 * launcher's FileBrowser finishes it through on_file_dialog_done, which ends the busy state and
 * posts a choice or a failure. take_dialog_result hands the result out once, and
 * apply_dialog_result acts on it with the session, the ROM and the status. A new request is
 * refused until the open one is completed. The picker tests start real child processes, partly
 * from scripts written into temporary folders.
 */
#include "app/file_dialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/file_browser.h"
#include "platform/file_dialog_linux.h"
#include "platform/profile.h"
#include "session/save_file.h"
#include "support/guest_builder.h"
#include "support/temp_folder.h"

namespace pn {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::RomBuilder;
using test::TempFolder;
using test::write_bytes;

using Status = PickerOutcome::Status;

// Builds the answer a picker would give; the path stays empty for a cancel or a failure.
PickerOutcome outcome(Status status, std::string path = "") {
    PickerOutcome o;
    o.status = status;
    o.path = std::move(path);
    return o;
}

// Waits for a dialog on another thread to finish; generous, never a measure.
bool wait_until_idle(DialogState& state) {
    // Gives up after 20000 sleeps of at least one millisecond, so after twenty seconds or more.
    // The false then fails the caller's assertion instead of hanging the run.
    for (int i = 0; i < 20000; ++i) {
        if (!dialog_busy(state)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void write_script(const fs::path& path, const std::string& text) {
    // The stream is a temporary that closes at the end of this statement. The text is therefore on
    // file before the mode changes, and Linux would refuse to execute a script that is still open
    // for writing.
    std::ofstream(path) << text;
    ::chmod(path.c_str(), 0755);
}

TEST(DialogState, OnlyOneDialogOpensAtATime) {
    auto state = std::make_shared<DialogState>();
    auto first = begin_file_dialog(state, kDialogRom, AppLanguage::German);
    ASSERT_TRUE(first);
    // The pattern is the bare extension, without dot or star; the picker arguments add those. The
    // name and the title come in the language of the request.
    EXPECT_EQ(first->filter_pattern, "gba");
    EXPECT_EQ(first->filter_name, "Game-Boy-Advance-ROM");
    EXPECT_EQ(first->title, "ROM auswählen");
    EXPECT_TRUE(dialog_busy(*state));
    // The kind makes no difference: a save dialog is refused while a ROM dialog is open.
    EXPECT_FALSE(begin_file_dialog(state, kDialogSave, AppLanguage::German));
    // A cancel must end the busy state as well, or no further dialog could be opened.
    on_file_dialog_done(std::move(first), outcome(Status::kCancelled));
    EXPECT_FALSE(dialog_busy(*state));
    auto second = begin_file_dialog(state, kDialogSave, AppLanguage::English);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->filter_pattern, "sav");
    EXPECT_EQ(second->filter_name, "GBA save");
}

TEST(DialogState, CompletionPostsChosenFileOrFailureAndNothingOnCancel) {
    // posted tells whether a result is expected at all; path and error are compared only in that
    // case.
    struct Case {
        PickerOutcome outcome;
        bool posted;
        std::string path;
        std::string error;
    };
    // The first path holds a space and a letter outside ASCII, and both have to come back
    // unchanged.
    const Case cases[] = {
        {outcome(Status::kChosen, "/home/u/Spiele/pelloran é.sav"), true, "/home/u/Spiele/pelloran é.sav", ""},
        {outcome(Status::kFailed), true, "", "The file dialog failed."},
        {outcome(Status::kCancelled), false, "", ""},
    };
    for (const Case& c : cases) {
        auto state = std::make_shared<DialogState>();
        on_file_dialog_done(begin_file_dialog(state, kDialogSave, AppLanguage::English), c.outcome);
        EXPECT_FALSE(dialog_busy(*state));
        auto result = take_dialog_result(*state);
        ASSERT_EQ(result.has_value(), c.posted);
        if (c.posted) {
            EXPECT_EQ(result->kind, kDialogSave);
            EXPECT_EQ(result->path, fs::path(c.path));
            EXPECT_EQ(result->error, c.error);
        }
        EXPECT_FALSE(take_dialog_result(*state).has_value()) << "taken once";
    }
}

TEST(DialogState, AResultArrivesFromAnotherThreadAndOutlivesTheOpener) {
    auto state = std::make_shared<DialogState>();
    auto request = begin_file_dialog(state, kDialogRom, AppLanguage::English);
    // Watches the state without keeping it alive, so the end of the test can tell whether the
    // request gave up its reference.
    std::weak_ptr<DialogState> watch = state;
    // The request is moved into the closure, which has to be mutable so that it can be moved out
    // again. Completion consumes it, and the finished thread holds on to nothing.
    std::thread completion([request = std::move(request)]() mutable {
        on_file_dialog_done(std::move(request), outcome(Status::kChosen, "/tmp/game copy.gba"));
    });
    // Joining first means that the result is complete before it is read, so no waiting loop is
    // needed here.
    completion.join();
    ASSERT_FALSE(dialog_busy(*state));
    auto result = take_dialog_result(*state);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind, kDialogRom);
    EXPECT_EQ(result->path, fs::path("/tmp/game copy.gba"));
    // The request's reference is gone: the state lives only as long as its owner.
    state.reset();
    EXPECT_TRUE(watch.expired());
}

TEST(DialogState, ANewerResultReplacesAnUntakenOne) {
    auto state = std::make_shared<DialogState>();
    on_file_dialog_done(begin_file_dialog(state, kDialogRom, AppLanguage::English), outcome(Status::kChosen, "/a.gba"));
    // The second dialog may open although the first result still waits: an untaken result does not
    // count as busy.
    on_file_dialog_done(begin_file_dialog(state, kDialogSave, AppLanguage::English), outcome(Status::kChosen, "/b.sav"));
    auto result = take_dialog_result(*state);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind, kDialogSave);
    EXPECT_EQ(result->path, fs::path("/b.sav"));
}

TEST(FilePicker, ArgumentVectorsKeepTitleAndFilterApart) {
    // zenity takes the filter name and the patterns in one argument, parted by a bar. The
    // extension gba becomes *.gba *.GBA to cover both spellings, and /home/u gains a slash so that
    // it is taken as a folder to open, not as a file called u.
    const auto zenity = picker_arguments(PickerProgram::kZenity, "Select ROM", "Game Boy Advance ROM", "gba", "/home/u");
    const std::vector<std::string> zenity_expected = {
        "zenity", "--file-selection", "--title", "Select ROM", "--file-filter", "Game Boy Advance ROM | *.gba *.GBA",
        "--filename", "/home/u/"};
    EXPECT_EQ(zenity, zenity_expected);
    // kdialog wants the patterns in brackets after the name. This start folder already ends in a
    // slash, and no second one is added.
    const auto kdialog = picker_arguments(PickerProgram::kKdialog, "Importer une sauvegarde", "Sauvegarde GBA", "sav",
                                          "/home/u/");
    const std::vector<std::string> kdialog_expected = {
        "kdialog", "--title", "Importer une sauvegarde", "--getopenfilename", "/home/u/", "Sauvegarde GBA (*.sav *.SAV)"};
    EXPECT_EQ(kdialog, kdialog_expected);
    // No program gives an empty vector, which run_picker would answer with a failure.
    EXPECT_TRUE(picker_arguments(PickerProgram::kNone, "t", "n", "gba", "/").empty());
}

TEST(FilePicker, FindsProgramsOnlyInAbsoluteFoldersOfThePath) {
    TempFolder folder;
    fs::create_directories(folder / "bin1");
    fs::create_directories(folder / "bin2");
    write_script(folder / "bin2" / "kdialog", "#!/bin/sh\n");
    write_bytes(folder / "bin1" / "zenity", {'x'});  // not executable
    // Four entries: a relative one, bin1, an empty one between the two colons, and bin2. An empty
    // entry traditionally means the current folder, so it is passed over like the relative one,
    // and the search must still go on to bin2.
    const std::string path_list = "relative:" + (folder / "bin1").string() + "::" + (folder / "bin2").string();
    EXPECT_EQ(find_program("kdialog", path_list), (folder / "bin2" / "kdialog").string());
    EXPECT_EQ(find_program("zenity", path_list), "");
    // GNOME would get zenity, but no executable one exists yet, so the other program is taken.
    EXPECT_EQ(find_file_picker(path_list, "GNOME", true).program, PickerProgram::kKdialog);
    // From here on both programs can be found, and the desktop's name decides between them.
    write_script(folder / "bin2" / "zenity", "#!/bin/sh\n");
    EXPECT_EQ(find_file_picker(path_list, "GNOME", true).program, PickerProgram::kZenity);
    EXPECT_EQ(find_file_picker(path_list, "KDE", true).program, PickerProgram::kKdialog);
    EXPECT_EQ(find_file_picker(path_list, "KDE", false).program, PickerProgram::kNone) << "no display to show it on";
    EXPECT_EQ(find_file_picker("", "", true).program, PickerProgram::kNone);
    // A relative folder named in PATH is never searched, even when it holds the program.
    fs::create_directories("relative");
    EXPECT_EQ(find_program("kdialog", "relative"), "");
    fs::remove_all("relative");
}

TEST(FilePicker, RunsTheProgramWithoutAShell) {
    // Shell syntax in an argument arrives as plain text.
    const std::string tricky = "/tmp/a b; touch /tmp/pelloran-pwned $(id) `id` | cat > x";
    // echo ends its output with a newline. The path equals the argument exactly, so that newline
    // is cut off while the spaces and signs inside are kept.
    PickerOutcome echoed = run_picker("/bin/echo", {"echo", tricky});
    EXPECT_EQ(echoed.status, Status::kChosen);
    EXPECT_EQ(echoed.path, tricky);
    // A shell would have run the touch command, so the absent file shows that none took part.
    EXPECT_FALSE(fs::exists("/tmp/pelloran-pwned"));

    // Exit code 1 is read as a cancel, and so is success without output. Exit code 5 is a failure
    // even though a path was printed, as are a program that cannot be started and an empty
    // argument vector.
    EXPECT_EQ(run_picker("/bin/false", {"false"}).status, Status::kCancelled);
    EXPECT_EQ(run_picker("/bin/true", {"true"}).status, Status::kCancelled) << "no path printed";
    EXPECT_EQ(run_picker("/bin/sh", {"sh", "-c", "echo /x.gba; exit 5"}).status, Status::kFailed);
    EXPECT_EQ(run_picker("/nonexistent/zenity", {"zenity"}).status, Status::kFailed);
    EXPECT_EQ(run_picker("/bin/echo", {}).status, Status::kFailed);
}

TEST(FileDialog, TheDesktopPickerAnswersOnItsOwnThread) {
    TempFolder folder;
    // A stand-in picker that prints its own arguments' title and a path.
    const fs::path fake = folder / "zenity";
    // Prints the third argument as a file name. In zenity's vector $1 is --file-selection, $2 is
    // --title and $3 is the title itself, so the title Select ROM gives /chosen/Select ROM.gba.
    write_script(fake, "#!/bin/sh\nprintf '%s\\n' \"/chosen/$3.gba\"\n");
    auto state = std::make_shared<DialogState>();
    FileBrowser browser;
    // The return value only says who handles the request; the choice itself arrives later through
    // the state.
    EXPECT_EQ(open_file_dialog(state, kDialogRom, AppLanguage::English, browser,
                               FoundPicker{PickerProgram::kZenity, fake.string()}),
              DialogOpened::kDesktopPicker);
    EXPECT_FALSE(file_browser_open(browser));
    // Taking the result before the busy state ends could find nothing posted yet.
    ASSERT_TRUE(wait_until_idle(*state));
    auto result = take_dialog_result(*state);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->path, fs::path("/chosen/Select ROM.gba"));
    EXPECT_TRUE(result->error.empty());
}

TEST(FileDialog, APickerThatFailsGivesWayToTheLauncherBrowser) {
    auto state = std::make_shared<DialogState>();
    FileBrowser browser;
    // This counts as a desktop picker although the program does not exist: the failure comes back
    // later as a posted result, not as a return value.
    EXPECT_EQ(open_file_dialog(state, kDialogRom, AppLanguage::English, browser,
                               FoundPicker{PickerProgram::kZenity, "/nonexistent/zenity"}),
              DialogOpened::kDesktopPicker);
    ASSERT_TRUE(wait_until_idle(*state));
    auto result = take_dialog_result(*state);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error, "The file dialog failed.");
    // After the failure, the same request made without naming a picker has to land in the
    // launcher's browser, so the user still gets a way to choose a file.
    EXPECT_EQ(open_file_dialog(state, kDialogRom, AppLanguage::English, browser), DialogOpened::kLauncherBrowser);
    EXPECT_TRUE(file_browser_open(browser));
    browser_cancel(browser);
}

TEST(FileDialog, WithoutAPickerTheLauncherBrowserTakesTheRequest) {
    TempFolder folder;
    write_bytes(folder / "game.sav", std::vector<uint8_t>(4));
    auto state = std::make_shared<DialogState>();
    FileBrowser browser;
    // An empty FoundPicker stands for a system without a picker program. The request then moves
    // into the browser and stays open there.
    EXPECT_EQ(open_file_dialog(state, kDialogSave, AppLanguage::English, browser, FoundPicker{}),
              DialogOpened::kLauncherBrowser);
    EXPECT_TRUE(file_browser_open(browser));
    EXPECT_TRUE(dialog_busy(*state)) << "Escape must leave the menu alone while the browser is open";
    // Refused because of the busy state. The browser keeps the save request it already holds, as
    // the kind checked at the end shows.
    EXPECT_EQ(open_file_dialog(state, kDialogRom, AppLanguage::English, browser, FoundPicker{}),
              DialogOpened::kAlreadyOpen);

    browser_enter_folder(browser, folder.path());
    ASSERT_EQ(browser.entries.size(), 1u);
    // Choosing a file completes the request on this thread: the browser closes and the result can
    // be taken at once, with no wait.
    browser_choose(browser, 0);
    EXPECT_FALSE(file_browser_open(browser));
    EXPECT_FALSE(dialog_busy(*state));
    auto result = take_dialog_result(*state);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind, kDialogSave);
    EXPECT_EQ(result->path, folder / "game.sav");
}

TEST(FileDialog, OpensWhereAFileWasChosenLastElseBesideTheDataFolder) {
    TempFolder root;
    fs::create_directories(root / "profile" / "data");
    fs::create_directories(root / "downloads");
    write_bytes(root / "downloads" / "game.sav", std::vector<uint8_t>(4));
    auto state = std::make_shared<DialogState>();
    state->data_folder = root / "profile" / "data";
    FileBrowser browser;

    // First time: the data folder's parent.
    open_file_dialog(state, kDialogSave, AppLanguage::English, browser, FoundPicker{});
    EXPECT_EQ(browser.folder, root / "profile");
    browser_enter_folder(browser, root / "downloads");
    // Choosing the file is what makes downloads the remembered folder. Entering a folder is not
    // enough, as the cancel in the root folder below shows.
    browser_choose(browser, 0);
    // The result is dropped on purpose; the remembered folder is kept separately and survives
    // that.
    take_dialog_result(*state);
    // Then where the last file came from, also after a cancel elsewhere.
    open_file_dialog(state, kDialogRom, AppLanguage::English, browser, FoundPicker{});
    EXPECT_EQ(browser.folder, root / "downloads");
    browser_enter_folder(browser, root.path());
    browser_cancel(browser);
    open_file_dialog(state, kDialogRom, AppLanguage::English, browser, FoundPicker{});
    EXPECT_EQ(browser.folder, root / "downloads");
    browser_cancel(browser);

    // A folder that went away falls back, in order.
    fs::remove_all(root / "downloads");
    // The order is the last chosen folder, then the parent of the data folder, then the parent of
    // the default data folder. Deleting downloads rules out the first, and gone, which was never
    // created, rules out the second.
    EXPECT_EQ(dialog_start_folder(*state), root / "profile");
    state->data_folder = root / "gone" / "data";
    EXPECT_EQ(dialog_start_folder(*state), default_data_folder().parent_path()) << "the home folder";
}

TEST(FileBrowser, ListsFoldersFirstThenMatchingFilesByName) {
    TempFolder folder;
    // Created out of order and in mixed case: Alpha must still come before zeta, and the name with
    // a leading dot must be left out.
    for (const char* name : {"zeta", "Alpha", ".hidden_folder"}) fs::create_directories(folder / name);
    // The gba filter has to take A.GBA in spite of its case. It has to refuse the file named gba,
    // which has no extension, and c.gba.bak, whose last extension is bak. The name .secret.gba
    // would match but is hidden.
    for (const char* name : {"b.gba", "A.GBA", "c.sav", "notes.txt", ".secret.gba", "gba", "c.gba.bak"}) {
        write_bytes(folder / name, {1});
    }
    std::string error;
    const auto entries = list_browser_folder(folder.path(), "gba", error);
    EXPECT_TRUE(error.empty());
    const std::vector<BrowserEntry> expected = {
        {"Alpha", true}, {"zeta", true}, {"A.GBA", false}, {"b.gba", false}};
    EXPECT_EQ(entries, expected);
    // Folders are listed whatever the filter is, since the user has to pass through them to reach
    // other files.
    const std::vector<BrowserEntry> saves = {{"Alpha", true}, {"zeta", true}, {"c.sav", false}};
    EXPECT_EQ(list_browser_folder(folder.path(), "sav", error), saves);

    // A folder that cannot be listed also gives an empty list, so the error text is what tells it
    // from an empty folder.
    EXPECT_TRUE(list_browser_folder(folder / "missing", "gba", error).empty());
    EXPECT_FALSE(error.empty());
}

TEST(FileBrowser, NavigatesTypedPathsAndCancels) {
    TempFolder folder;
    fs::create_directories(folder / "roms" / "deeper");
    write_bytes(folder / "roms" / "game.gba", {1});
    write_bytes(folder / "roms" / "game.sav.bak", {1});
    auto state = std::make_shared<DialogState>();
    FileBrowser browser;
    open_file_browser(browser, begin_file_dialog(state, kDialogRom, AppLanguage::English), folder / "roms");
    EXPECT_EQ(browser.folder, folder / "roms");
    // The two entries are the folder deeper and game.gba. The filter leaves out game.sav.bak, and
    // folders come first, so index 0 is the folder.
    ASSERT_EQ(browser.entries.size(), 2u);
    browser_choose(browser, 0);  // the folder
    EXPECT_EQ(browser.folder, folder / "roms" / "deeper");
    EXPECT_TRUE(browser.entries.empty());
    browser_go_up(browser);
    EXPECT_EQ(browser.folder, folder / "roms");
    // The text buffer follows the change of folder and is terminated, so it can be read as a C
    // string.
    EXPECT_EQ(std::string(browser.path_text.data()), (folder / "roms").string());

    // A path that leads nowhere sets an error but keeps the request open, so the user can correct
    // the text.
    browser_submit_path(browser, "no such thing");
    EXPECT_FALSE(browser.error.empty());
    EXPECT_TRUE(file_browser_open(browser));
    browser_enter_folder(browser, folder / "missing");
    EXPECT_EQ(browser.folder, folder / "roms") << "an unreadable folder keeps the last one";

    browser_cancel(browser);
    EXPECT_FALSE(file_browser_open(browser));
    EXPECT_FALSE(dialog_busy(*state));
    EXPECT_FALSE(take_dialog_result(*state).has_value());

    // A typed file name is chosen even when the filter hides it.
    open_file_browser(browser, begin_file_dialog(state, kDialogSave, AppLanguage::English), folder / "roms");
    // A bare name is looked up in the folder the browser shows, not in the program's working
    // directory.
    browser_submit_path(browser, "game.sav.bak");
    auto result = take_dialog_result(*state);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->path, folder / "roms" / "game.sav.bak");
}

// Results applied on the main thread.
class ApplyDialogResult : public ::testing::Test {
protected:
    // The image and its digest are built once for the suite. The tests share them and leave them
    // unchanged: one that needs a different image uses its own RomBuilder or a copy of the bytes.
    static void SetUpTestSuite() {
        builder = new RomBuilder;
        builder->put_string(0x08000200, "dialog image");
        digest = new std::string(builder->sha256_hex());
    }
    static void TearDownTestSuite() {
        delete builder;
        delete digest;
    }
    void SetUp() override { session.link = make_cable_link(); }

    // Puts a result straight into the state, as if a dialog had just completed. The mutex is taken
    // because the result is data that a dialog thread may also write.
    void post(int32_t kind, const fs::path& path, std::string error = "") {
        std::lock_guard<std::mutex> lock(dialog->mutex);
        dialog->result = DialogResult{kind, path, std::move(error)};
    }
    // Applies what is posted, with the suite's digest as the expected hash, so the synthetic image
    // passes as the right one. The callback counts how often input was cleared.
    void apply() {
        apply_dialog_result(*dialog, data.path(), session, rom, status, settings, [this] { ++input_clears; }, *digest);
    }

    static inline RomBuilder* builder = nullptr;
    static inline std::string* digest = nullptr;
    TempFolder data;
    TempFolder elsewhere;
    std::shared_ptr<DialogState> dialog = std::make_shared<DialogState>();
    // Starts without a machine, which is the condition for an import to go through.
    GameSession session;
    RomImage rom;
    StatusMessage status;
    Settings settings = default_settings();
    int input_clears = 0;
};

TEST_F(ApplyDialogResult, NothingPostedDoesNothing) {
    apply();
    EXPECT_EQ(input_clears, 0);
    EXPECT_TRUE(status.status_text.empty());
}

TEST_F(ApplyDialogResult, AVerifiedImageIsImportedAndLoaded) {
    write_bytes(elsewhere / "mine.gba", builder->bytes());
    settings.language = AppLanguage::German;
    post(kDialogRom, elsewhere / "mine.gba");
    apply();
    EXPECT_EQ(input_clears, 1);
    ASSERT_TRUE(rom);
    EXPECT_EQ(*rom, builder->bytes());
    // The image now exists twice: in memory for playing, and in the data folder, where
    // load_rom_at_startup looks for it.
    EXPECT_EQ(read_bytes(rom_file_path(data.path())), builder->bytes());
    EXPECT_EQ(status.status_text, "ROM importiert und geprüft.");
    EXPECT_EQ(status.status_is_error, 0);
}

TEST_F(ApplyDialogResult, AWrongImageKeepsTheLoadedOne) {
    RomBuilder other;
    other.set_game_code("ABCD");
    write_bytes(elsewhere / "other.gba", other.bytes());
    RomImage before = builder->share();
    rom = before;
    post(kDialogRom, elsewhere / "other.gba");
    apply();
    EXPECT_EQ(rom, before);
    // The foreign game code is answered with the edition that is needed, not with the hash message
    // a damaged image gets.
    EXPECT_EQ(status.status_text, "This build needs the European KQVD revision 0 ROM.");
    EXPECT_EQ(status.status_is_error, 1);
    EXPECT_FALSE(fs::exists(rom_file_path(data.path())));
}

TEST_F(ApplyDialogResult, SaveImportsAndTheirFailures) {
    struct Case {
        size_t size;
        const char* status;
        uint8_t is_error;
    };
    // The order matters: both refused sizes run while the data folder holds no save yet, so the
    // check for the file proves that they wrote nothing. The accepted size comes last and creates
    // it.
    for (const Case& c : {Case{8192, "Expected a 32768-byte .sav file, not an emulator state.", 1},
                          Case{65536, "File size is not supported.", 1},
                          Case{kSaveImageSize, "Save imported. The previous valid save was backed up.", 0}}) {
        SCOPED_TRACE(c.size);
        write_bytes(elsewhere / "chosen.sav", std::vector<uint8_t>(c.size, 0x5A));
        post(kDialogSave, elsewhere / "chosen.sav");
        apply();
        EXPECT_EQ(status.status_text, c.status);
        EXPECT_EQ(status.status_is_error, c.is_error);
        EXPECT_EQ(fs::exists(save_file_path(data.path())), c.is_error == 0);
    }
}

TEST_F(ApplyDialogResult, RefusedWhileAMachineExists) {
    write_bytes(elsewhere / "chosen.sav", std::vector<uint8_t>(kSaveImageSize, 1));
    // The existence of the machine is enough for a refusal; it is not even set running here.
    session.machine = test::make_core();
    settings.language = AppLanguage::French;
    post(kDialogSave, elsewhere / "chosen.sav");
    apply();
    EXPECT_EQ(status.status_text, "Revenez au menu avant de remplacer la ROM ou la sauvegarde.");
    EXPECT_EQ(status.status_is_error, 1);
    EXPECT_FALSE(fs::exists(save_file_path(data.path())));
}

TEST_F(ApplyDialogResult, AFailedDialogShowsItsText) {
    settings.language = AppLanguage::Italian;
    // The English text is posted and the Italian one is shown, so the translation happens while
    // the result is applied, in the language set at that time.
    post(kDialogRom, {}, "The file dialog failed.");
    apply();
    EXPECT_EQ(input_clears, 1);
    EXPECT_EQ(status.status_text, "La finestra di selezione dei file non ha funzionato.");
    EXPECT_EQ(status.status_is_error, 1);
}

TEST_F(ApplyDialogResult, StartUpLoadsTheImageOrShowsWhyNot) {
    load_rom_at_startup(data.path(), rom, status, settings, *digest);
    EXPECT_FALSE(rom);
    EXPECT_TRUE(status.status_text.empty()) << "no image yet is not an error";

    std::vector<uint8_t> damaged = builder->bytes();
    // One changed bit behind the cartridge header leaves the size and the game code as they were,
    // so the hash has to find the damage.
    damaged[0x1000] ^= 1;
    write_bytes(rom_file_path(data.path()), damaged);
    load_rom_at_startup(data.path(), rom, status, settings, *digest);
    EXPECT_FALSE(rom);
    EXPECT_EQ(status.status_text, "The ROM hash does not match. Modified or damaged ROMs are not supported.");

    write_bytes(rom_file_path(data.path()), builder->bytes());
    // The old error is wiped by hand, so the empty text below shows that a good load reports
    // nothing.
    status = StatusMessage{};
    load_rom_at_startup(data.path(), rom, status, settings, *digest);
    ASSERT_TRUE(rom);
    EXPECT_TRUE(status.status_text.empty());
}

}  // namespace
}  // namespace pn
