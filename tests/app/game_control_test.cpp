/*
 * Checks the steps that pause, resume, start, stop and quit a game, with file errors injected
 * through OsFault. The fixtures own the session, the menu flag, the pacing and the status, and
 * hand them to the steps in small bundles. A pending save is written before the machine is given
 * up or the program ends; if that fails, the save stays pending and the menu is shown, so the same
 * step can be tried again once the fault is gone. The last tests cover decisions about events and
 * a real audio device.
 */
#include "app/game_control.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/fault_log.h"
#include "session/save_file.h"
#include "support/bootable_rom.h"
#include "support/guest_builder.h"
#include "support/os_faults.h"
#include "support/temp_folder.h"

namespace pn {
namespace {

namespace fs = std::filesystem;
using test::OsCall;
using test::OsFault;
using test::read_bytes;
using test::TempFolder;

// The writer's text when it cannot create its temporary file for `file`.
std::string create_failure(const fs::path& file, int error) {
    // Names the final file, not the temporary one, and ends with the system's own words for the
    // error code.
    return "Create temporary file for \"" + file.string() + "\": " + std::strerror(error);
}

std::string text_of(const fs::path& path) {
    const auto bytes = read_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST(FaultLog, LineFormat) {
    struct Case {
        FaultRecord fault;
        uint64_t frame;
        const char* line;
    };
    // The fault number is printed signed, so 0xFFFFFFFF reads -1, while detail and opcode stay
    // unsigned. The address is in lower case without leading zeros: 0x0801ABCD becomes 0x801abcd.
    // The frame needs its full 64 bits.
    const Case cases[] = {
        {{2, 0, 0, 0x10000000}, 1200, "Native runtime fault 2, detail 0, opcode 0, address 0x10000000, frame 1200\n"},
        {{3, 7, 28, 0x0801ABCD}, 0, "Native runtime fault 3, detail 7, opcode 28, address 0x801abcd, frame 0\n"},
        {{0, 0, 0, 0}, 1, "Native runtime fault 0, detail 0, opcode 0, address 0x0, frame 1\n"},
        {{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, UINT64_MAX,
         "Native runtime fault -1, detail 4294967295, opcode 4294967295, address 0xffffffff, frame "
         "18446744073709551615\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_fault_line(c.fault, c.frame), c.line);
}

// The parts of the application state these steps touch.
class HostControl : public ::testing::Test {
protected:
    void SetUp() override { session.link = make_cable_link(); }

    // Ties the fixture's own members to the steps, so their changes can be read here afterwards.
    // The callback only counts.
    MenuControls controls() {
        return MenuControls{menu_shown, audio, pacing, [this] { ++input_clears; }};
    }
    // Installs a new machine in place of the old one, with the fault and the frame number that a
    // log line is made from.
    void fault_machine(FaultRecord fault, uint64_t frame) {
        session.machine = test::make_core();
        session.machine->fault = fault;
        session.machine->frame_counter = frame;
    }

    TempFolder data;
    GameSession session;
    AudioOutput audio;
    // Neither value is zero at the start, so a reset can be told from pacing that was left alone.
    FramePacing pacing{123456789, 0.03};
    uint8_t menu_shown = 0;
    uint8_t keep_running = 1;
    int input_clears = 0;
    StatusMessage status;
    Settings settings = default_settings();
};

TEST_F(HostControl, ShowMenuPausesAndResetsThePacing) {
    show_menu(controls());
    EXPECT_EQ(menu_shown, 1);
    EXPECT_EQ(input_clears, 1);
    // With both values at zero, the time spent in the menu is not owed afterwards: the next pacing
    // call only records the time.
    EXPECT_EQ(pacing.last_tick_ns, 0u);
    EXPECT_EQ(pacing.owed_seconds, 0.0);
}

TEST_F(HostControl, FaultScreenShowsTheMessageAndReplacesTheLog) {
    settings.language = AppLanguage::German;
    fault_machine({8, 3, 141, 0x0812F00D}, 77);
    show_fault_screen(controls(), status, settings, session, data.path());
    EXPECT_EQ(menu_shown, 1);
    EXPECT_EQ(input_clears, 1);
    EXPECT_EQ(pacing.last_tick_ns, 0u);
    EXPECT_EQ(status.status_is_error, 1);
    EXPECT_EQ(status.status_text,
              "Das Spiel hat einen noch unfertigen Teil der Portierung erreicht. Du kannst zum Menü zurückkehren. Dein "
              "letzter vollständiger Spielstand bleibt erhalten.");
    EXPECT_EQ(text_of(fault_log_path(data.path())),
              "Native runtime fault 8, detail 3, opcode 141, address 0x812f00d, frame 77\n");

    // This log line is shorter than the first, so text left over from the old one would show. The
    // folder listing also rules out a forgotten temporary file.
    fault_machine({1, 0, 0, 0}, 0);
    show_fault_screen(controls(), status, settings, session, data.path());
    EXPECT_EQ(text_of(fault_log_path(data.path())), "Native runtime fault 1, detail 0, opcode 0, address 0x0, frame 0\n");
    EXPECT_EQ(test::folder_entries(data.path()), std::vector<std::string>{"runtime-error.log"}) << "no backup";
}

TEST_F(HostControl, AFailedLogWriteStillShowsTheMessage) {
    fault_machine({2, 0, 0, 0x10000000}, 1200);
    show_fault_screen(controls(), status, settings, session, data.path());
    const std::string first = text_of(fault_log_path(data.path()));
    fault_machine({9, 1, 2, 3}, 4);
    // Cleared so that the error checked below can only come from the second call.
    status = StatusMessage{};
    {
        OsFault fault(OsCall::kOpen, EROFS, 1, "runtime-error.log");
        show_fault_screen(controls(), status, settings, session, data.path());
        // Proves that the write was really attempted; without it the test would also pass if the
        // log were skipped.
        EXPECT_EQ(fault.matching_calls(), 1);
    }
    EXPECT_EQ(status.status_is_error, 1);
    EXPECT_FALSE(status.status_text.empty());
    EXPECT_EQ(text_of(fault_log_path(data.path())), first);
    EXPECT_EQ(test::folder_entries(data.path()), std::vector<std::string>{"runtime-error.log"});
}

TEST_F(HostControl, NoMachineNoLog) {
    // There is no fault record to log without a machine, but the user still gets the message.
    show_fault_screen(controls(), status, settings, session, data.path());
    EXPECT_EQ(status.status_is_error, 1);
    EXPECT_FALSE(fs::exists(fault_log_path(data.path())));
}

TEST_F(HostControl, AQuitWhoseSaveFailsKeepsTheProgramRunning) {
    // A known byte throughout, so the file written by the retry can be compared as a whole.
    session.pending.fill(0x42);
    session.pending_flag = 1;
    {
        OsFault fault(OsCall::kOpen, EACCES, 1, "game.sav");
        EXPECT_FALSE(request_quit(session, data.path(), status, settings, controls(), keep_running));
    }
    EXPECT_EQ(keep_running, 1);
    EXPECT_EQ(menu_shown, 1);
    EXPECT_EQ(input_clears, 1);
    EXPECT_EQ(status.status_is_error, 1);
    EXPECT_EQ(status.status_text, create_failure(save_file_path(data.path()), EACCES));
    EXPECT_EQ(session.pending_flag, 1) << "the save stays pending";
    EXPECT_FALSE(fs::exists(save_file_path(data.path())));

    // The next request tries again.
    EXPECT_TRUE(request_quit(session, data.path(), status, settings, controls(), keep_running));
    // The loop flag drops only on the call that got the save written; the refused call left it at
    // 1.
    EXPECT_EQ(keep_running, 0);
    EXPECT_EQ(session.pending_flag, 0);
    EXPECT_EQ(read_bytes(save_file_path(data.path())), std::vector<uint8_t>(kSaveImageSize, 0x42));
}

// The game's own save is not a file the user selected: its failure says
// which file and why.
TEST_F(HostControl, AQuitWhoseSaveCannotBeReadNamesIt) {
    const fs::path sav = save_file_path(data.path());
    // The existing file makes the difference to the test before: it is opened for reading before a
    // new save is written, so the failure arises there and the text says that it cannot be opened.
    test::write_bytes(sav, std::vector<uint8_t>(kSaveImageSize, 0x11));
    session.pending.fill(0x42);
    session.pending_flag = 1;
    {
        OsFault fault(OsCall::kOpen, EACCES, 1, "game.sav");
        EXPECT_FALSE(request_quit(session, data.path(), status, settings, controls(), keep_running));
    }
    EXPECT_EQ(status.status_text, "Cannot open \"" + sav.string() + "\": " + std::strerror(EACCES));
    EXPECT_EQ(keep_running, 1);
    EXPECT_EQ(session.pending_flag, 1);
}

TEST_F(HostControl, AQuitWithNothingPendingEndsTheLoop) {
    EXPECT_TRUE(request_quit(session, data.path(), status, settings, controls(), keep_running));
    EXPECT_EQ(keep_running, 0);
    // With no error to show, the quit leaves the menu closed.
    EXPECT_EQ(menu_shown, 0);
    EXPECT_TRUE(status.status_text.empty());
}

TEST_F(HostControl, SettingsAreSavedOnlyWhenAllowed) {
    settings.volume = 33;
    // Without permission the file is not even created; the changed volume lives on in memory
    // alone.
    save_settings_if_allowed(data.path(), settings, false, status);
    EXPECT_FALSE(fs::exists(settings_path(data.path())));
    save_settings_if_allowed(data.path(), settings, true, status);
    EXPECT_EQ(load_settings(data.path()).volume, 33);
    {
        OsFault fault(OsCall::kOpen, ENOSPC, 1, "settings.ini");
        // The failure ends up in the status and is not thrown, so the caller simply goes on.
        save_settings_if_allowed(data.path(), settings, true, status);
    }
    EXPECT_EQ(status.status_is_error, 1);
    EXPECT_EQ(status.status_text, create_failure(settings_path(data.path()), ENOSPC));
}

// Adds the image, its digest and the extra flags that the game steps take. The image is built once
// for the suite, since the tests pass it on without changing it.
class GameControlTest : public HostControl {
protected:
    static void SetUpTestSuite() {
        builder = new test::RomBuilder;
        builder->put_string(0x08000200, "control image");
        digest = new std::string(builder->sha256_hex());
    }
    static void TearDownTestSuite() {
        delete builder;
        delete digest;
    }
    GameControls game() {
        return GameControls{session, data.path(), status, settings, controls(), suppress, audio_pending, has_game_frame};
    }
    // Marks a bare core as running by hand, which makes a playable game without booting an image.
    void running_machine() {
        session.machine = test::make_core();
        session.machine->running = 1;
    }

    static inline test::RomBuilder* builder = nullptr;
    static inline std::string* digest = nullptr;
    uint8_t suppress = 0;
    // This flag and the next start at 1, so a stop can be seen to clear them.
    uint8_t audio_pending = 1;
    uint8_t has_game_frame = 1;
};

TEST_F(GameControlTest, ResumeContinuesAPlayableGame) {
    running_machine();
    menu_shown = 1;
    // A text from earlier, which a successful resume has to wipe.
    status.status_text = "old";
    resume_game(game());
    EXPECT_EQ(menu_shown, 0);
    EXPECT_EQ(suppress, 1);
    EXPECT_EQ(input_clears, 1);
    EXPECT_EQ(pacing.last_tick_ns, 0u);
    EXPECT_TRUE(status.status_text.empty());
}

TEST_F(GameControlTest, ResumeDoesNothingForAFaultedGame) {
    running_machine();
    // The machine is still marked as running, so the fault alone must keep the game from resuming.
    session.machine->fault.kind = kFaultBadAccess;
    menu_shown = 1;
    resume_game(game());
    EXPECT_EQ(menu_shown, 1);
    EXPECT_EQ(suppress, 0);
}

TEST_F(GameControlTest, AResumeWhoseSaveFailsStaysPaused) {
    running_machine();
    session.pending_flag = 1;
    {
        OsFault fault(OsCall::kOpen, EACCES, 1, "game.sav");
        resume_game(game());
    }
    // The flag was 0 before, so the failed resume itself opened the menu.
    EXPECT_EQ(menu_shown, 1);
    EXPECT_EQ(status.status_is_error, 1);
    EXPECT_EQ(session.pending_flag, 1);
}

TEST_F(GameControlTest, StopFreesTheMachineUnlessItsSaveFails) {
    running_machine();
    session.pending_flag = 1;
    {
        OsFault fault(OsCall::kOpen, EACCES, 1, "game.sav");
        // Unlike quit and play, which turn a failed save into a status text, a stop lets the
        // exception out, and its caller has to handle it. It is thrown before the machine is
        // freed.
        EXPECT_THROW(stop_game(game()), std::exception);
    }
    EXPECT_TRUE(session.machine) << "the machine stays with its pending save";
    EXPECT_EQ(menu_shown, 1);
    EXPECT_EQ(has_game_frame, 1);
    stop_game(game());
    EXPECT_FALSE(session.machine);
    EXPECT_EQ(session.pending_flag, 0);
    // The flags are cleared together with the machine; after the failed attempt has_game_frame was
    // still 1.
    EXPECT_EQ(audio_pending, 0);
    EXPECT_EQ(has_game_frame, 0);
}

TEST_F(GameControlTest, ABootFailureShowsTheFaultScreen) {
    // The game's start-up is not native yet, so this image stops at its boot.
    play_game(game(), builder->share(), *digest);
    ASSERT_TRUE(session.machine);
    // The checks below need a boot fault, so the test is skipped, not failed, if the image gets
    // through its boot.
    if (session.machine->fault.kind == kFaultNone) GTEST_SKIP() << "the synthetic image boots now";
    EXPECT_EQ(session.machine->fault.kind, kFaultBoot);
    EXPECT_EQ(menu_shown, 1);
    EXPECT_EQ(status.status_is_error, 1);
    EXPECT_EQ(text_of(fault_log_path(data.path())), format_fault_line(session.machine->fault,
                                                                      session.machine->frame_counter));
    // Restart frees the faulted machine and boots a fresh one.
    session.machine->frame_counter = 99;
    play_game(game(), builder->share(), *digest);
    ASSERT_TRUE(session.machine);
    EXPECT_NE(session.machine->frame_counter, 99u);
}

// Play and Restart while the save cannot be written: the program goes on,
// the old game stays with its save pending, and the next try writes it.
TEST_F(GameControlTest, APlayWhoseSaveFailsKeepsTheGameAndItsSave) {
    running_machine();
    // Kept for comparison; the session still owns the machine. An equal address is proof here,
    // since a refused play must not free it.
    MachineCore* machine = session.machine.get();
    session.pending.fill(0x42);
    session.pending_flag = 1;
    {
        OsFault fault(OsCall::kOpen, ENOSPC, 1, "game.sav");
        // The save comes before the new image. As it cannot be written, nothing is booted and the
        // old machine stays in place.
        play_game(game(), builder->share(), *digest);
    }
    EXPECT_EQ(session.machine.get(), machine);
    EXPECT_EQ(session.pending_flag, 1);
    EXPECT_EQ(menu_shown, 1);
    EXPECT_EQ(status.status_is_error, 1);
    EXPECT_EQ(status.status_text, create_failure(save_file_path(data.path()), ENOSPC));
    EXPECT_FALSE(fs::exists(save_file_path(data.path())));

    play_game(game(), builder->share(), *digest);
    EXPECT_EQ(read_bytes(save_file_path(data.path())), std::vector<uint8_t>(kSaveImageSize, 0x42));
    EXPECT_EQ(session.pending_flag, 0);
    // Only a machine is asked for, not a playable one, because this image may stop at its boot.
    EXPECT_NE(session.machine.get(), nullptr);
}

// The save a booting game formatted cannot be written: the game stays
// paused with it pending, and Resume writes it.
TEST_F(GameControlTest, AFailedFlushAfterBootPausesAndResumeWritesIt) {
    test::RomBuilder rom = test::bootable_rom();
    rom.put8(test::kBootScript, 1);
    {
        // The pattern matches the temporary file and not game.sav itself, so opening the save
        // before the boot is not disturbed and the failure strikes when the new save is written.
        OsFault fault(OsCall::kOpen, EACCES, 1, "game.sav.tmp-");
        play_game(game(), rom.share(), rom.sha256_hex());
    }
    // The boot itself went well: the game is playable and merely paused, which is why Resume can
    // finish the job below.
    ASSERT_TRUE(game_playable(session));
    EXPECT_EQ(session.pending_flag, 1);
    EXPECT_EQ(menu_shown, 1);
    EXPECT_EQ(status.status_text, create_failure(save_file_path(data.path()), EACCES));
    resume_game(game());
    EXPECT_EQ(menu_shown, 0);
    EXPECT_EQ(session.pending_flag, 0);
    EXPECT_TRUE(fs::exists(save_file_path(data.path())));
}

TEST_F(GameControlTest, PlayShowsWhyAnImageIsRefused) {
    // An empty image is refused before a machine is made, so the session stays empty and the
    // reason goes to the status.
    play_game(game(), RomImage{}, *digest);
    EXPECT_FALSE(session.machine);
    EXPECT_EQ(menu_shown, 1);
    EXPECT_EQ(status.status_is_error, 1);
    EXPECT_EQ(status.status_text, "A verified KQVD revision 0 ROM is required.");
}

TEST(EventDecisions, FocusLossPausesOnlyWithTheOptionAndALostGamepadAlways) {
    struct Case {
        bool focus_lost;
        bool pause_unfocused;
        bool input_lost;
        bool pauses;
    };
    // When the focus is lost, the option alone decides: the second case does not pause although
    // the input was lost too. With the focus kept, a lost input pauses whatever the option says.
    for (const Case& c : {Case{true, true, true, true}, Case{true, false, true, false},
                          Case{true, false, false, false}, Case{false, false, true, true},
                          Case{false, true, true, true}, Case{false, true, false, false}}) {
        EXPECT_EQ(event_pauses_game(c.focus_lost, c.pause_unfocused, c.input_lost), c.pauses)
            << c.focus_lost << c.pause_unfocused << c.input_lost;
    }
}

TEST(EventDecisions, EscapeTogglesOnlyAPlayableGame) {
    struct Case {
        bool pad_capture, dialog_open, playable, menu_shown;
        EscapeAction action;
    };
    // The rows show the order of precedence. A waiting gamepad capture comes before an open
    // dialog, and an open dialog before the menu. With neither of them the key switches between
    // menu and game, provided the game is playable.
    const Case cases[] = {
        {true, true, true, false, EscapeAction::kCancelPadCapture},
        {false, true, true, true, EscapeAction::kNothing},
        {false, false, false, true, EscapeAction::kNothing},
        {false, false, true, true, EscapeAction::kResume},
        {false, false, true, false, EscapeAction::kShowMenu},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escape_action(c.pad_capture, c.dialog_open, c.playable, c.menu_shown), c.action);
    }
    EXPECT_TRUE(key_cancels_capture(41));
    EXPECT_TRUE(key_cancels_capture(68));
    EXPECT_FALSE(key_cancels_capture(29));
    EXPECT_TRUE(button_cancels_capture(8));
    EXPECT_FALSE(button_cancels_capture(7));
}

TEST(EventDecisions, APlayableGameRunsWithoutFault) {
    GameSession session;
    session.link = make_cable_link();
    EXPECT_FALSE(game_playable(session));
    session.machine = test::make_core();
    // A machine alone is not enough: it must also be running and free of faults.
    EXPECT_FALSE(game_playable(session));
    session.machine->running = 1;
    EXPECT_TRUE(game_playable(session));
    session.machine->fault.kind = kFaultActors;
    EXPECT_FALSE(game_playable(session));
}

// Pausing with a real (dummy) device.
TEST(HostControlAudio, ShowMenuPausesTheDevice) {
    // SDL reads this variable when its audio part starts, so it has to be set first. The dummy
    // driver needs no sound hardware.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    {
        // Lives in an inner block, so it is destroyed while SDL's audio part is still up.
        AudioOutput audio;
        open_audio_output(audio);
        ASSERT_TRUE(has_audio_stream(audio));
        // The device has to be playing first, or the paused state at the end would prove nothing.
        ASSERT_TRUE(set_audio_paused(audio, false));
        ASSERT_EQ(SDL_GetAudioDeviceStatus(audio.device), SDL_AUDIO_PLAYING);
        uint8_t menu_shown = 0;
        FramePacing pacing;
        // No callback for clearing input is given here, and the step has to cope with that.
        show_menu(MenuControls{menu_shown, audio, pacing, nullptr});
        EXPECT_EQ(SDL_GetAudioDeviceStatus(audio.device), SDL_AUDIO_PAUSED);
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace
}  // namespace pn
