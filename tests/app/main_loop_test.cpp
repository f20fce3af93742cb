#include "app/main_loop.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/file_browser.h"
#include "app/file_dialog.h"
#include "app/game_control.h"
#include "app/launcher.h"
#include "sdl_fixture.h"
#include "machine/frame.h"
#include "support/bootable_rom.h"
#include "support/guest_builder.h"
#include "support/link_peer.h"

namespace pn {
namespace {

constexpr const char* kFaultMessage =
    "The game reached an unfinished part of the port. You can return to the menu. Your last completed save is "
    "preserved.";

class FrameRunner : public test::SdlTest {
protected:
    void give_running_machine(AppState& a) {
        a.game_session.machine = test::make_hardware_core(rom.bytes());
        a.game_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, 240, 160);
        ASSERT_NE(a.game_texture, nullptr);
    }
    // A machine booted over an image whose first scene yields every frame.
    void give_booted_machine(AppState& a) {
        boot_rom.put8(test::kBootScript, 1);
        a.game_session.machine = test::make_core();
        ASSERT_TRUE(boot_machine(*a.game_session.machine, boot_rom.bytes().data(), boot_rom.bytes().size(), nullptr));
        a.game_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, 240, 160);
        ASSERT_NE(a.game_texture, nullptr);
    }
    void TearDown() override {
        if (app && app->game_texture) SDL_DestroyTexture(app->game_texture);
        SdlTest::TearDown();
    }
    test::RomBuilder rom;
    test::RomBuilder boot_rom = test::bootable_rom();
};

TEST_F(FrameRunner, NothingRunsWithoutAnAdvancingGame) {
    AppState& a = make_app();
    a.pacing.last_tick_ns = 5;
    a.pacing.owed_seconds = 1;
    EXPECT_FALSE(run_due_frames(a));
    EXPECT_EQ(a.pacing.last_tick_ns, 0u);
    EXPECT_EQ(a.pacing.owed_seconds, 0.0);

    give_running_machine(a);
    a.menu_shown = 1;
    a.pacing.last_tick_ns = 5;
    EXPECT_FALSE(run_due_frames(a));
    EXPECT_EQ(a.pacing.last_tick_ns, 0u);
    EXPECT_EQ(a.game_session.machine->frame_counter, 0u);
}

TEST_F(FrameRunner, FirstCallOnlyRecordsTheTimeThenAStallGivesFourFrames) {
    AppState& a = make_app();
    give_booted_machine(a);
    EXPECT_FALSE(run_due_frames(a));
    EXPECT_NE(a.pacing.last_tick_ns, 0u);
    EXPECT_EQ(a.game_session.machine->frame_counter, 0u);

    // A host stall of a second: the owed time is capped at four frames.
    a.pacing.last_tick_ns -= 1000000000ull;
    EXPECT_TRUE(run_due_frames(a));
    MachineCore& machine = *a.game_session.machine;
    EXPECT_EQ(machine.fault.kind, 0u);
    EXPECT_EQ(machine.frame_counter, 4u);
    EXPECT_EQ(a.pacing.owed_seconds, 0.0);
    EXPECT_EQ(a.has_game_frame, 1);
    EXPECT_EQ(a.audio_pending, 0) << "no audio device: nothing waits";
}

TEST_F(FrameRunner, AFaultingFrameShowsTheFaultScreen) {
    AppState& a = make_app();
    give_running_machine(a);  // no scene entered: the main script faults at once
    EXPECT_FALSE(run_due_frames(a));
    a.pacing.last_tick_ns -= 1000000000ull;
    EXPECT_FALSE(run_due_frames(a));
    MachineCore& machine = *a.game_session.machine;
    EXPECT_NE(machine.fault.kind, 0u);
    EXPECT_EQ(a.menu_shown, 1);
    EXPECT_EQ(a.status.status_text, kFaultMessage);
    EXPECT_EQ(a.status.status_is_error, 1);
    EXPECT_EQ(a.pacing.last_tick_ns, 0u);
    EXPECT_GT(machine.video.total_cycles, 0u) << "the frame was run";
    EXPECT_EQ(a.has_game_frame, 0);
}

TEST_F(FrameRunner, KeysStaySuppressedUntilEveryBoundInputIsReleased) {
    AppState& a = make_app();
    a.suppress_keys_until_released = 1;
    note_key_event(a.input.tables, a.settings.key[0], true, false, true);  // A held since the menu
    EXPECT_NE(held_key_mask(a.input, a.settings), 0);
    // What run_due_frames does per step while suppressed:
    KeyMask mask = poll_key_mask(a.input, a.settings);
    EXPECT_EQ(mask, 1);
    EXPECT_NE(held_key_mask(a.input, a.settings), 0) << "held keys survive the poll";
    note_key_event(a.input.tables, a.settings.key[0], false, false, true);
    EXPECT_EQ(held_key_mask(a.input, a.settings), 0);
}

TEST_F(FrameRunner, FailedBootShowsTheFaultScreen) {
    AppState& a = make_app(rom.sha256_hex());
    a.rom = rom.share();
    play_game(a);
    ASSERT_NE(a.game_session.machine, nullptr);
    if (a.game_session.machine->fault.kind == 0) GTEST_SKIP() << "the synthetic image boots";
    EXPECT_EQ(a.menu_shown, 1);
    EXPECT_EQ(a.status.status_text, kFaultMessage);
    EXPECT_FALSE(game_playable(a));
    // Back to menu frees the faulted machine.
    stop_game(a);
    EXPECT_EQ(a.game_session.machine, nullptr);
    EXPECT_EQ(a.has_game_frame, 0);
}

TEST_F(FrameRunner, PlayWithoutAVerifiedImageShowsTheError) {
    AppState& a = make_app(rom.sha256_hex());
    play_game(a);
    EXPECT_EQ(a.game_session.machine, nullptr);
    EXPECT_EQ(a.status.status_text, "A verified KQVD revision 0 ROM is required.");
    EXPECT_EQ(a.status.status_is_error, 1);
}

SDL_Event key_down(SDL_Scancode scancode, bool repeat = false) { return test::key_event(SDL_KEYDOWN, scancode, repeat); }
using test::window_event;

TEST_F(FrameRunner, EscapeTogglesOnlyAPlayableGame) {
    AppState& a = make_app();
    handle_event(a, key_down(SDL_SCANCODE_ESCAPE), window);
    EXPECT_EQ(a.menu_shown, 0) << "no game: nothing happens";

    give_running_machine(a);
    handle_event(a, key_down(SDL_SCANCODE_ESCAPE), window);
    EXPECT_EQ(a.menu_shown, 1);
    handle_event(a, key_down(SDL_SCANCODE_ESCAPE, true), window);
    EXPECT_EQ(a.menu_shown, 1) << "repeats are ignored";
    handle_event(a, key_down(SDL_SCANCODE_ESCAPE), window);
    EXPECT_EQ(a.menu_shown, 0);
    EXPECT_EQ(a.suppress_keys_until_released, 1);

    a.game_session.machine->fault.kind = 3;
    handle_event(a, key_down(SDL_SCANCODE_ESCAPE), window);
    EXPECT_EQ(a.menu_shown, 0) << "a faulted game does not toggle";
}

TEST_F(FrameRunner, EscapeLeavesTheGameAloneWhileADialogIsOpen) {
    AppState& a = make_app();
    give_running_machine(a);
    a.menu_shown = 1;
    ASSERT_EQ(open_file_dialog(a.dialog, kDialogRom, AppLanguage::English, a.file_browser, FoundPicker{}),
              DialogOpened::kLauncherBrowser);
    handle_event(a, key_down(SDL_SCANCODE_ESCAPE), window);
    EXPECT_EQ(a.menu_shown, 1) << "the open dialog keeps the menu";
    browser_cancel(a.file_browser);
    handle_event(a, key_down(SDL_SCANCODE_ESCAPE), window);
    EXPECT_EQ(a.menu_shown, 0);
}

TEST_F(FrameRunner, TheLoopDrawsTheBrowserAndAppliesDialogResults) {
    AppState& a = make_app();
    setup_imgui(window, renderer);
    LoopState loop;
    open_file_dialog(a.dialog, kDialogSave, AppLanguage::English, a.file_browser, FoundPicker{});
    run_loop_iteration(a, window, renderer, loop);
    EXPECT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) << "the launcher draws the browser";

    // A chosen file that is not a save: the loop applies the result.
    test::write_bytes(folder / "small.sav", std::vector<uint8_t>(8192, 1));
    browser_submit_path(a.file_browser, (folder / "small.sav").string());
    EXPECT_FALSE(file_browser_open(a.file_browser));
    loop.redraw = true;
    run_loop_iteration(a, window, renderer, loop);
    EXPECT_EQ(a.status.status_is_error, 1);
    EXPECT_EQ(a.status.status_text, "Expected a 32768-byte .sav file, not an emulator state.");
    EXPECT_FALSE(dialog_busy(*a.dialog));
    shutdown_imgui();
}

// While no game advances, the loop itself keeps the Cable Link going, so a
// connection made from the launcher is taken and answered.
TEST_F(FrameRunner, TheLoopRunsTheLinkWhileNoGameAdvances) {
    AppState& a = make_app();
    setup_imgui(window, renderer);
    LoopState loop;
    host_link(a.game_session.link, 0, true);
    test::RawPeer peer = test::RawPeer::connect_to(link_port(a.game_session.link));
    ASSERT_TRUE(peer.valid());
    LinkFrame hello{};
    int iterations = 0;
    EXPECT_TRUE(peer.receive_frame(hello, [&] {
        if (iterations++ < 3) run_loop_iteration(a, window, renderer, loop);
    }));
    EXPECT_EQ(hello.type(), kLinkHello);
    EXPECT_EQ(link_state(a.game_session.link), kLinkConnecting);
    shutdown_imgui();
}

TEST_F(FrameRunner, TheStateOwnsTheAudioDevice) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    AppState& a = make_app();
    ASSERT_TRUE(has_audio_stream(a.audio));
    give_running_machine(a);
    resume_game(a);
    EXPECT_EQ(a.menu_shown, 0);
    EXPECT_EQ(SDL_GetAudioDeviceStatus(a.audio.device), SDL_AUDIO_PLAYING);
    EXPECT_GT(queued_audio_frames(a.audio), 0u) << "resuming primes silence";
    show_menu(a);
    EXPECT_EQ(SDL_GetAudioDeviceStatus(a.audio.device), SDL_AUDIO_PAUSED);
    stop_game(a);
    EXPECT_EQ(queued_audio_frames(a.audio), 0u);
    EXPECT_EQ(a.game_session.machine, nullptr);
}

TEST_F(FrameRunner, KeyCaptureBindsOrCancels) {
    AppState& a = make_app();
    a.settings_save_allowed = 0;
    a.key_capture_row = 6;  // Up
    handle_event(a, key_down(SDL_SCANCODE_W), window);
    EXPECT_EQ(a.settings.key[6], SDL_SCANCODE_W);
    EXPECT_EQ(a.settings.wasd, 0) << "W bound: the alternative goes off";
    EXPECT_EQ(a.key_capture_row, -1);

    uint8_t fullscreen = a.settings.fullscreen;
    for (SDL_Scancode cancel : {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_F11}) {
        a.key_capture_row = 0;
        handle_event(a, key_down(cancel), window);
        EXPECT_EQ(a.settings.key[0], 29) << "the old binding stays";
        EXPECT_EQ(a.key_capture_row, -1);
        EXPECT_EQ(a.settings.fullscreen, fullscreen);
    }

    a.pad_capture_row = 2;
    handle_event(a, key_down(SDL_SCANCODE_ESCAPE), window);
    EXPECT_EQ(a.pad_capture_row, -1);
    EXPECT_EQ(a.menu_shown, 0);
    EXPECT_FALSE(std::filesystem::exists(a.data_folder / "settings.ini")) << "saving was not allowed";
}

TEST_F(FrameRunner, FocusLossPausesOnlyWithTheOption) {
    AppState& a = make_app();
    give_running_machine(a);
    handle_event(a, window_event(SDL_WINDOWEVENT_FOCUS_LOST), window);
    EXPECT_EQ(a.menu_shown, 0);
    EXPECT_EQ(a.input.input_lost, 0);
    EXPECT_EQ(a.input.focused, 0);
    handle_event(a, window_event(SDL_WINDOWEVENT_FOCUS_GAINED), window);
    a.settings.pause_unfocused = 1;
    handle_event(a, window_event(SDL_WINDOWEVENT_FOCUS_LOST), window);
    EXPECT_EQ(a.menu_shown, 1);
}

TEST_F(FrameRunner, QuitEndsTheLoopAndF11SavesFullscreen) {
    AppState& a = make_app();
    handle_event(a, key_down(SDL_SCANCODE_F11), nullptr);
    EXPECT_EQ(a.settings.fullscreen, 1);
    EXPECT_EQ(load_settings(a.data_folder).fullscreen, 1);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    handle_event(a, quit, window);
    EXPECT_EQ(a.keep_running, 0);
}

TEST_F(FrameRunner, SelfTestLoopEndsAfterSixPresentedFrames) {
    AppState& a = make_app();
    LoopState loop;
    loop.self_test = true;
    int iterations = 0;
    setup_imgui(window, renderer);
    while (a.keep_running && iterations < 100) {
        run_loop_iteration(a, window, renderer, loop);
        ++iterations;
    }
    EXPECT_EQ(loop.presented_frames, kSelfTestFrames);
    EXPECT_EQ(a.keep_running, 0);
    shutdown_imgui();
}

}  // namespace
}  // namespace pn
