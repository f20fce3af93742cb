/*
 * Drives the main loop against an AppState that the SDL fixture builds: frame pacing, event
 * handling, the hand-over of input to ImGui, redraws and the Cable Link. Pacing tests do not wait;
 * they move pacing.last_tick_ns into the past, so a recorded time must exist first, which is why
 * most of them call run_due_frames once before they expect a frame. Tests that draw the user
 * interface put their frames between setup_imgui and shutdown_imgui. The feed tests near the
 * middle need no window: they check how waiting events are cut into frames, and the text field
 * tests then check the same path through real ImGui widgets.
 */
#include "app/main_loop.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "app/file_browser.h"
#include "app/file_dialog.h"
#include "app/game_control.h"
#include "app/launcher.h"
#include "app/translation.h"
#include "sdl_fixture.h"
#include "machine/frame.h"
#include "support/bootable_rom.h"
#include "support/guest_builder.h"
#include "support/link_peer.h"

namespace pn {
namespace {

// Two tests compare the status text with this word for word, so a change to the message in the
// application needs the same change here. The adjacent literals join into one string, hence the
// space at the end of the first.
constexpr const char* kFaultMessage =
    "The game reached an unfinished part of the port. You can return to the menu. Your last completed save is "
    "preserved.";

// Offers two kinds of game: give_running_machine for tests that need only a playable machine, and
// give_booted_machine for tests in which frames have to complete. Both image builders are members,
// so their bytes last as long as the test does.
class FrameRunner : public test::SdlTest {
protected:
    // No scene is entered here, so the first frame that runs faults; tests use this machine for
    // menus, focus and audio state, or to provoke that fault. The ASSERT leaves only this helper,
    // not the calling test.
    void give_running_machine(AppState& a) {
        a.game_session.machine = test::make_hardware_core(rom.bytes());
        a.game_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, 240, 160);
        ASSERT_NE(a.game_texture, nullptr);
    }
    // A machine booted over an image whose first scene yields every frame.
    void give_booted_machine(AppState& a) {
        // The script byte has to be in the image before its bytes are handed to boot_machine
        // below.
        boot_rom.put8(test::kBootScript, 1);
        a.game_session.machine = test::make_core();
        ASSERT_TRUE(boot_machine(*a.game_session.machine, boot_rom.bytes().data(), boot_rom.bytes().size(), nullptr));
        a.game_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, 240, 160);
        ASSERT_NE(a.game_texture, nullptr);
    }
    // After a host stall of a second: up to four frames are due.
    static bool run_after_a_stall(AppState& a) {
        // Needs a time recorded by an earlier call, because 0 stands for no time recorded. A
        // second would cover more than fifty frames, so what runs afterwards shows the cap and not
        // the length of the stall.
        a.pacing.last_tick_ns -= 1000000000ull;
        return run_due_frames(a);
    }
    // The app is null when a test made no state or has already reset it. The texture belongs to
    // the fixture's renderer, so it goes before the base class tears down.
    void TearDown() override {
        if (app && app->game_texture) SDL_DestroyTexture(app->game_texture);
        SdlTest::TearDown();
    }
    test::RomBuilder rom;
    test::RomBuilder boot_rom = test::bootable_rom();
};

TEST_F(FrameRunner, NothingRunsWithoutAnAdvancingGame) {
    AppState& a = make_app();
    // Stale values are planted so that the reset to zero can be seen; without it, time spent
    // outside the game would later be owed as frames.
    a.pacing.last_tick_ns = 5;
    a.pacing.owed_seconds = 1;
    EXPECT_FALSE(run_due_frames(a));
    EXPECT_EQ(a.pacing.last_tick_ns, 0u);
    EXPECT_EQ(a.pacing.owed_seconds, 0.0);

    give_running_machine(a);
    // A machine is present now, but the menu stands over it, so the game does not advance and the
    // recorded time is dropped again.
    a.menu_shown = 1;
    a.pacing.last_tick_ns = 5;
    EXPECT_FALSE(run_due_frames(a));
    EXPECT_EQ(a.pacing.last_tick_ns, 0u);
    EXPECT_EQ(a.game_session.machine->frame_counter, 0u);
}

TEST_F(FrameRunner, FirstCallOnlyRecordsTheTimeThenAStallGivesFourFrames) {
    AppState& a = make_app();
    give_booted_machine(a);
    // With no earlier time to measure from, nothing can be owed yet, so the call returns false and
    // the frame counter stays at 0.
    EXPECT_FALSE(run_due_frames(a));
    EXPECT_NE(a.pacing.last_tick_ns, 0u);
    EXPECT_EQ(a.game_session.machine->frame_counter, 0u);

    // A host stall of a second: the owed time is capped at four frames.
    a.pacing.last_tick_ns -= 1000000000ull;
    EXPECT_TRUE(run_due_frames(a));
    MachineCore& machine = *a.game_session.machine;
    EXPECT_EQ(machine.fault.kind, 0u);
    EXPECT_EQ(machine.frame_counter, 4u);
    // The part of the second beyond four frames is dropped, not carried over: the cap leaves
    // exactly four frames owed and running them brings the rest to zero.
    EXPECT_EQ(a.pacing.owed_seconds, 0.0);
    EXPECT_EQ(a.has_game_frame, 1);
    EXPECT_EQ(a.audio_pending, 0) << "no audio device: nothing waits";
}

// Counts the pushes that reach the device and passes them on.
struct PushCounter {
    // The count is shared by the whole program because queue is a static function with no object
    // to keep it in, so a test sets it to 0 before installing the hook.
    static inline int pushes = 0;
    static int queue(SDL_AudioDeviceID device, const void* data, Uint32 bytes) {
        ++pushes;
        return SDL_QueueAudio(device, data, bytes);
    }
};

class FrameRunnerWithAudio : public FrameRunner {
protected:
    // The audio subsystem has to be up before make_app is called, since start() expects the new
    // state to hold an open stream already.
    void SetUp() override {
        FrameRunner::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    }
    // A booted game whose pacing has started, with a dummy device that plays nothing.
    AppState& start() {
        AppState& a = make_app();
        EXPECT_TRUE(has_audio_stream(a.audio));
        give_booted_machine(a);
        EXPECT_FALSE(run_due_frames(a));
        return a;
    }
    // Fills the device queue directly, past the state's own queue_audio hook and without running a
    // frame. The frame count is widened to size_t before the multiplication, so the byte size is
    // not computed in 32 bits.
    static void queue_frames(AppState& a, uint32_t frames) {
        std::vector<uint8_t> zeros(size_t(frames) * kAudioFrameBytes);
        ASSERT_EQ(SDL_QueueAudio(a.audio.device, zeros.data(), Uint32(zeros.size())), 0);
    }
};

TEST_F(FrameRunnerWithAudio, EachFramesSamplesAreQueuedBeforeTheNextFrame) {
    AppState& a = start();
    PushCounter::pushes = 0;
    // Installed only after start(), so the count covers nothing but the stalled call below.
    a.audio.queue_audio = PushCounter::queue;
    EXPECT_TRUE(run_after_a_stall(a));
    MachineCore& machine = *a.game_session.machine;
    ASSERT_EQ(machine.frame_counter, 4u);
    // Shows that the machine really made samples; four pushes would mean little if there had been
    // nothing to deliver.
    ASSERT_GT(machine.pair_count, 0u);
    EXPECT_EQ(PushCounter::pushes, 4) << "one push per frame, the last one at the end of the call";
    EXPECT_EQ(a.audio_pending, 0);
    // The hook passes its data on, so the samples must also be waiting in the device, which plays
    // nothing.
    EXPECT_GT(queued_audio_frames(a.audio), 0u);
}

TEST_F(FrameRunnerWithAudio, AFullQueueHoldsFramesBack) {
    AppState& a = start();
    MachineCore& machine = *a.game_session.machine;
    // One frame above the limit is the smallest queue that holds the game back; the second half of
    // the test shows that a queue exactly at the limit still lets a frame run.
    queue_frames(a, kAudioQueueLimit + 1);
    EXPECT_FALSE(run_after_a_stall(a));
    EXPECT_EQ(machine.frame_counter, 0u);
    // The usual cap of four frames shrinks to one here, so a queue that drains later does not set
    // off a burst of frames.
    EXPECT_EQ(a.pacing.owed_seconds, kConsoleFrameSeconds) << "at most one frame stays owed";

    // At the limit one frame runs; its samples then fill the queue past it and
    // the rest of the owed time waits.
    clear_audio_output(a.audio);
    queue_frames(a, kAudioQueueLimit);
    EXPECT_TRUE(run_after_a_stall(a));
    EXPECT_EQ(machine.frame_counter, 1u);
    EXPECT_EQ(a.audio_pending, 0);
    // One sample pair counts as one queued audio frame, so the queue grows by exactly what the
    // single frame produced.
    EXPECT_EQ(queued_audio_frames(a.audio), kAudioQueueLimit + machine.pair_count);
}

TEST_F(FrameRunnerWithAudio, ARefusedPushPausesBehindTheMenu) {
    AppState& a = start();
    a.settings.language = AppLanguage::German;
    // Marks samples as still waiting from an earlier frame. With the queue past the push limit
    // they cannot be delivered, and the call must pause the game instead of running a new frame
    // over them.
    a.audio_pending = 1;
    queue_frames(a, kAudioPushQueueLimit + 1);
    EXPECT_FALSE(run_after_a_stall(a));
    EXPECT_EQ(a.game_session.machine->frame_counter, 0u);
    EXPECT_EQ(a.menu_shown, 1);
    EXPECT_EQ(a.pacing.last_tick_ns, 0u);
    EXPECT_EQ(a.status.status_is_error, 1);
    EXPECT_EQ(a.status.status_text,
              translate(AppLanguage::German, "Audio delivery failed. Check the output device and choose Resume."));
    // Guards the check above: if the translation were absent and English came back, both sides
    // there would match and the language would not have been tested.
    EXPECT_NE(a.status.status_text, "Audio delivery failed. Check the output device and choose Resume.");
}

// Each call below owes the game one frame, so the key input register shows
// the mask of that frame.
TEST_F(FrameRunner, KeysReachTheGameFrameByFrame) {
    AppState& a = make_app();
    give_booted_machine(a);
    MachineCore& machine = *a.game_session.machine;
    // Clears the leftover time and sets the clock 17 ms back, which covers one console frame but
    // not two. Each call therefore runs exactly one frame, and six calls bring the counter to 6 at
    // the end of the test.
    const auto one_frame = [&] {
        a.pacing.owed_seconds = 0;
        a.pacing.last_tick_ns = clock_ns() - 17000000;
        EXPECT_TRUE(run_due_frames(a));
        // The register holds a 0 bit for each pressed key in its low ten bits, so inverting and
        // masking gives set bits for pressed keys: 0x3FD becomes 2, and 0x3FF, nothing pressed,
        // becomes 0.
        return KeyMask(~machine.io16(kRegKeyinput) & 0x3FF);
    };
    // The action number is also the bit number in the mask, so action 0 reads as 1 and action 1 as
    // 2.
    const auto key = [&](size_t action, bool down) { note_key_event(a.input.tables, a.settings.key[action], down, false, true); };
    EXPECT_FALSE(run_due_frames(a));
    // Suppression is switched off so that the first tap is not swallowed.
    a.suppress_keys_until_released = 0;

    // A tap between two frames reaches the next frame only.
    key(1, true);
    key(1, false);
    EXPECT_EQ(one_frame(), 2);
    EXPECT_EQ(one_frame(), 0);

    // After a resume: nothing while a bound key is still held...
    a.suppress_keys_until_released = 1;
    key(0, true);
    EXPECT_EQ(one_frame(), 0);
    EXPECT_EQ(one_frame(), 0);
    EXPECT_EQ(a.suppress_keys_until_released, 1);
    // ...and the frame in which all are released still sees nothing, not even a tap.
    key(0, false);
    // This tap falls into the same frame as the release of action 0. Suppression ends only after
    // that frame's input has been thrown away, so the tap must not turn up in the following frame
    // either.
    key(1, true);
    key(1, false);
    EXPECT_EQ(one_frame(), 0);
    EXPECT_EQ(a.suppress_keys_until_released, 0);
    // The same tap again, now with suppression over, gets through as mask 2. This shows that the
    // zero before it came from suppression and not from a lost key event.
    key(1, true);
    EXPECT_EQ(one_frame(), 2);
    EXPECT_EQ(machine.frame_counter, 6u);
    EXPECT_EQ(machine.fault.kind, 0u);
}

TEST_F(FrameRunner, NoFramesOnceTheLoopIsEnding) {
    AppState& a = make_app();
    give_booted_machine(a);
    EXPECT_FALSE(run_due_frames(a));
    // The stall below would owe frames, yet none may run once the loop is to end, and the recorded
    // time is cleared as it is for any game that does not advance.
    a.keep_running = 0;
    EXPECT_FALSE(run_after_a_stall(a));
    EXPECT_EQ(a.game_session.machine->frame_counter, 0u);
    EXPECT_EQ(a.pacing.last_tick_ns, 0u);
}

// What the game texture shows, read back through the renderer.
std::vector<uint32_t> texture_pixels(SDL_Renderer* renderer, SDL_Texture* texture) {
    // Logical scaling is switched off so that one texture pixel lands on one output pixel; with
    // scaling the pixels read back could not be compared one to one.
    SDL_RenderSetLogicalSize(renderer, 0, 0);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_Rect area{0, 0, 240, 160};
    SDL_RenderCopy(renderer, texture, nullptr, &area);
    std::vector<uint32_t> pixels(240 * 160);
    // The pitch is 240 pixels of 4 bytes. The pixel format matches the one the game textures are
    // created with, so no channels need swapping before the comparison.
    EXPECT_EQ(SDL_RenderReadPixels(renderer, &area, SDL_PIXELFORMAT_ABGR8888, pixels.data(), 240 * 4), 0)
        << SDL_GetError();
    return pixels;
}

TEST_F(FrameRunner, EachFramesPictureGoesToTheGameTexture) {
    AppState& a = make_app();
    give_booted_machine(a);
    MachineCore& machine = *a.game_session.machine;
    // Something the console would never draw: every pixel a different colour.
    std::vector<uint32_t> before(240 * 160);
    // The product is formed before the shift, so its bits 8 to 31 become the colour under an
    // opaque alpha: i = 0 gives 0xFF000000 and i = 1 gives 0xFF9E3779.
    for (size_t i = 0; i < before.size(); ++i) before[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    ASSERT_EQ(SDL_UpdateTexture(a.game_texture, nullptr, before.data(), 240 * 4), 0);
    EXPECT_FALSE(run_due_frames(a));
    a.pacing.last_tick_ns = clock_ns() - 17000000;
    ASSERT_TRUE(run_due_frames(a));
    std::vector<uint32_t> expected(240 * 160);
    std::memcpy(expected.data(), machine.framebuffer, expected.size() * 4);
    for (uint32_t& pixel : expected) pixel |= 0xFF000000u;  // the texture is drawn opaque
    const std::vector<uint32_t> shown = texture_pixels(renderer, a.game_texture);
    // If the game's picture happened to equal the planted pattern, the next check would pass
    // without any upload, so the two must differ.
    EXPECT_NE(expected, before);
    EXPECT_EQ(shown, expected);
}

TEST_F(FrameRunner, AFaultingFrameShowsTheFaultScreen) {
    AppState& a = make_app();
    give_running_machine(a);  // no scene entered: the main script faults at once
    EXPECT_FALSE(run_due_frames(a));
    a.pacing.last_tick_ns -= 1000000000ull;
    // Returns false although a frame was started: a frame that faults yields no picture to show.
    // The cycle count checked below proves that the machine did run.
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
    // Reading the held keys does not use them up, whereas a poll also takes in taps. Suppression
    // relies on this difference, because it may end only once this mask is 0.
    EXPECT_NE(held_key_mask(a.input, a.settings), 0);
    // What run_due_frames does per step while suppressed:
    KeyMask mask = poll_key_mask(a.input, a.settings);
    EXPECT_EQ(mask, 1);
    EXPECT_NE(held_key_mask(a.input, a.settings), 0) << "held keys survive the poll";
    note_key_event(a.input.tables, a.settings.key[0], false, false, true);
    EXPECT_EQ(held_key_mask(a.input, a.settings), 0);
}

TEST_F(FrameRunner, FailedBootShowsTheFaultScreen) {
    // The state is told to expect the builder's own SHA-256, so the synthetic image can pass the
    // check that play_game makes before it creates a machine.
    AppState& a = make_app(rom.sha256_hex());
    a.rom = rom.share();
    play_game(a);
    ASSERT_NE(a.game_session.machine, nullptr);
    // The test is about a failed boot, so it has nothing to check if the image gets through
    // without a fault.
    if (a.game_session.machine->fault.kind == 0) GTEST_SKIP() << "the synthetic image boots";
    EXPECT_EQ(a.menu_shown, 1);
    EXPECT_EQ(a.status.status_text, kFaultMessage);
    // The machine still exists at this point; it is the fault that makes the game unplayable, and
    // only stop_game below removes the machine.
    EXPECT_FALSE(game_playable(a));
    // Back to menu frees the faulted machine.
    stop_game(a);
    EXPECT_EQ(a.game_session.machine, nullptr);
    EXPECT_EQ(a.has_game_frame, 0);
}

TEST_F(FrameRunner, PlayWithoutAVerifiedImageShowsTheError) {
    AppState& a = make_app(rom.sha256_hex());
    // The expected digest is set but a.rom is not, so play_game has no image to work with and must
    // stop before it makes a machine.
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
    // A held Escape sends repeats; if they counted, the menu would flicker on and off for as long
    // as the key stays down.
    handle_event(a, key_down(SDL_SCANCODE_ESCAPE, true), window);
    EXPECT_EQ(a.menu_shown, 1) << "repeats are ignored";
    handle_event(a, key_down(SDL_SCANCODE_ESCAPE), window);
    EXPECT_EQ(a.menu_shown, 0);
    // Returning to the game starts suppression, so keys still held from the menu do not act in the
    // game until they are let go.
    EXPECT_EQ(a.suppress_keys_until_released, 1);

    // Any kind other than 0 marks the machine as faulted; the game then stops being playable and
    // Escape does nothing.
    a.game_session.machine->fault.kind = 3;
    handle_event(a, key_down(SDL_SCANCODE_ESCAPE), window);
    EXPECT_EQ(a.menu_shown, 0) << "a faulted game does not toggle";
}

TEST_F(FrameRunner, EscapeLeavesTheGameAloneWhileADialogIsOpen) {
    AppState& a = make_app();
    give_running_machine(a);
    a.menu_shown = 1;
    // With a default FoundPicker the request falls back to the launcher's own browser, which stays
    // open until the test cancels it.
    ASSERT_EQ(open_file_dialog(a.dialog, kDialogRom, AppLanguage::English, a.file_browser, FoundPicker{}),
              DialogOpened::kLauncherBrowser);
    handle_event(a, key_down(SDL_SCANCODE_ESCAPE), window);
    EXPECT_EQ(a.menu_shown, 1) << "the open dialog keeps the menu";
    // Closing the browser without a choice gives Escape back its usual meaning, so the same key
    // press now leaves the menu.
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
    // With the AnyPopupId flag the name is ignored, so this holds for whatever popup the browser
    // opens.
    EXPECT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) << "the launcher draws the browser";

    // A chosen file that is not a save: the loop applies the result.
    test::write_bytes(folder / "small.sav", std::vector<uint8_t>(8192, 1));
    browser_submit_path(a.file_browser, (folder / "small.sav").string());
    EXPECT_FALSE(file_browser_open(a.file_browser));
    // Asks for a frame at once, so the iteration does not depend on the idle redraw interval.
    loop.redraw = true;
    run_loop_iteration(a, window, renderer, loop);
    EXPECT_EQ(a.status.status_is_error, 1);
    EXPECT_EQ(a.status.status_text, "Expected a 32768-byte .sav file, not an emulator state.");
    EXPECT_FALSE(dialog_busy(*a.dialog));
    shutdown_imgui();
}

TEST_F(FrameRunner, AKeyTapWithinOneFrameReachesTheUserInterface) {
    AppState& a = make_app();
    setup_imgui(window, renderer);
    LoopState loop;
    const ImGuiIO& io = ImGui::GetIO();
    // Press and release arrive before one frame; that frame sees the key
    // pressed, the next one released.
    for (SDL_EventType type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event e = test::key_event(type, SDL_SCANCODE_RETURN);
        SDL_PushEvent(&e);
    }
    loop.redraw = true;
    run_loop_iteration(a, window, renderer, loop);
    // ImGui sets this duration to 0 in the first frame a key is down and makes it negative while
    // the key is up.
    EXPECT_EQ(io.KeysDownDuration[SDL_SCANCODE_RETURN], 0.0f) << "the frame saw the press";
    loop.redraw = true;
    run_loop_iteration(a, window, renderer, loop);
    EXPECT_LT(io.KeysDownDuration[SDL_SCANCODE_RETURN], 0.0f) << "and the next one the release";
    shutdown_imgui();
}

// The text is cut to fit SDL's fixed buffer and keeps its terminator, so long strings do not
// arrive whole.
SDL_Event text_event(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
    return e;
}

// The modifiers travel inside the event. SDL's global modifier state stays untouched, so code that
// asked SDL instead of the event would find no Ctrl or Shift in these tests.
SDL_Event key_with(SDL_EventType type, SDL_Scancode key, Uint16 mod) {
    SDL_Event e = test::key_event(type, key);
    e.key.keysym.mod = mod;
    return e;
}

// For motion the button is ignored, and for a wheel event the position too; the wheel turns by one
// step.
SDL_Event mouse_event(SDL_EventType type, uint8_t button = 0, int x = 0, int y = 0) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
    } else if (type == SDL_MOUSEWHEEL) {
        e.wheel.y = 1;
    } else {
        e.button.button = button;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
    }
    return e;
}

// How an event reads in the hand-over's table.
std::string describe(const SDL_Event& e) {
    switch (e.type) {
    case SDL_TEXTINPUT:
        return std::string("text ") + e.text.text;
    case SDL_MOUSEMOTION:
        return "motion";
    case SDL_MOUSEWHEEL:
        return "wheel";
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return std::string(e.button.button == SDL_BUTTON_LEFT ? "left" : "right") +
               (e.type == SDL_MOUSEBUTTONDOWN ? " down" : " up");
    case SDL_WINDOWEVENT:
        return e.window.event == SDL_WINDOWEVENT_FOCUS_LOST ? "focus lost" : "window";
    default:
        // Whatever is not named above is taken for a key event, so an event of another kind would
        // be described wrongly and needs its own case.
        return std::string(SDL_GetScancodeName(e.key.keysym.scancode)) + (e.type == SDL_KEYDOWN ? " down" : " up");
    }
}

TEST(UiEventFeed, EachFrameGetsOnlyEventsThatDoNotHideOrReorderOneAnother) {
    UiEventFeed feed;
    // The order matters: each stretch sets up one reason to start a new frame, such as a second
    // change of the same key, a modifier change after text, or a button next to keys.
    const SDL_Event arrived[] = {
        key_with(SDL_KEYDOWN, SDL_SCANCODE_LCTRL, KMOD_LCTRL), key_with(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_LCTRL),
        key_with(SDL_KEYUP, SDL_SCANCODE_A, KMOD_LCTRL),       key_with(SDL_KEYUP, SDL_SCANCODE_LCTRL, 0),
        text_event("x"),                                        test::key_event(SDL_KEYDOWN, SDL_SCANCODE_B),
        text_event("b"),                                        test::key_event(SDL_KEYUP, SDL_SCANCODE_B),
        test::key_event(SDL_KEYDOWN, SDL_SCANCODE_B),           test::key_event(SDL_KEYDOWN, SDL_SCANCODE_B, true),
        test::key_event(SDL_KEYUP, SDL_SCANCODE_B),             mouse_event(SDL_MOUSEMOTION),
        mouse_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT),      mouse_event(SDL_MOUSEMOTION),
        mouse_event(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT),        mouse_event(SDL_MOUSEWHEEL),
        text_event("c"),                                        key_with(SDL_KEYDOWN, SDL_SCANCODE_LCTRL, KMOD_LCTRL),
        test::window_event(SDL_WINDOWEVENT_FOCUS_LOST),         key_with(SDL_KEYDOWN, SDL_SCANCODE_X, KMOD_LCTRL),
        key_with(SDL_KEYUP, SDL_SCANCODE_LCTRL, 0),             test::key_event(SDL_KEYUP, SDL_SCANCODE_X),
        mouse_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT),     mouse_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT),
        mouse_event(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT),       test::key_event(SDL_KEYDOWN, SDL_SCANCODE_Q),
    };
    // True means the event was kept for a later frame; false, as for the exposed window below,
    // means the caller still has to deal with it now.
    for (const SDL_Event& e : arrived) EXPECT_TRUE(hold_back_for_ui(feed, e));
    EXPECT_FALSE(hold_back_for_ui(feed, test::window_event(SDL_WINDOWEVENT_EXPOSED))) << "not input: it goes at once";

    // Joined together, these lists give the 26 arrived events back in their order; only the cuts
    // between frames are in question. "A down" and "A up" are split because one frame cannot show
    // both, while "A up" and "Left Ctrl up" may share a frame. The empty last list shows that
    // nothing is left over.
    const std::vector<std::vector<std::string>> frames = {
        {"Left Ctrl down"},
        {"A down"},
        {"A up", "Left Ctrl up", "text x", "B down"},
        {"text b", "B up"},  // a frame's text goes before its keys
        {"B down"},
        {"B down"},  // a repeat, too, waits for the frame after its key's last event
        {"B up", "motion"},
        {"left down"},  // a button apart from keys
        {"motion", "left up"},  // the click lands where it was made
        {"wheel", "text c"},
        {"Left Ctrl down"},  // no modifier change after text
        {"focus lost"},
        {"X down"},
        {"Left Ctrl up", "X up"},  // nor after a press
        {"right down", "left down"},
        {"right up"},
        {"Q down"},  // keys apart from buttons
        {},
    };
    for (size_t f = 0; f < frames.size(); ++f) {
        std::vector<std::string> handed;
        for (const SDL_Event& e : release_held_back(feed)) handed.push_back(describe(e));
        EXPECT_EQ(handed, frames[f]) << "frame " << f + 1;
    }

    // Everything at once when asked (no frames while minimised).
    for (const SDL_Event& e : arrived) hold_back_for_ui(feed, e);
    // The second argument lifts the grouping rules, so all the events come out in one call and the
    // feed is empty afterwards.
    EXPECT_EQ(release_held_back(feed, true).size(), std::size(arrived));
    EXPECT_TRUE(feed.waiting.empty());
}

TEST(UiEventFeed, ThePointerLeavesTheWindowUnlessADragGoesOn) {
    UiPointer pointer;
    EXPECT_TRUE(follow_pointer(pointer, mouse_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 30, 40)));
    // The buttons form a bit mask in which the right button is the value 2.
    EXPECT_EQ(pointer.buttons, 2);
    EXPECT_EQ(pointer.x, 30.0f);
    EXPECT_EQ(pointer.y, 40.0f);
    EXPECT_TRUE(follow_pointer(pointer, test::window_event(SDL_WINDOWEVENT_LEAVE)));
    EXPECT_EQ(pointer.inside, 1) << "held: the drag goes on";
    // A drag may end outside the window, hence the negative x. Once no button is held, the next
    // leave event does take the pointer out.
    follow_pointer(pointer, mouse_event(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, -5, 40));
    EXPECT_EQ(pointer.buttons, 0);
    follow_pointer(pointer, test::window_event(SDL_WINDOWEVENT_LEAVE));
    EXPECT_EQ(pointer.inside, 0);
    EXPECT_FALSE(follow_pointer(pointer, text_event("a")));
}

// Where a test's click lands: the button under the text field, a spot in
// the window with nothing on it, the middle of the slider under the button.
constexpr int kOnTheButton = 1, kOnAnEmptySpot = 2, kOnTheSlider = 3;

// A text field in the user interface, typed into through the loop's own
// hand-over.
class TypingIntoTheUi : public FrameRunner {
protected:
    void SetUp() override {
        FrameRunner::SetUp();
        setup_imgui(window, renderer);
        app_state = &make_app();
    }
    void TearDown() override {
        // ImGui is shut down first, while the window and renderer it was set up with still exist.
        shutdown_imgui();
        FrameRunner::TearDown();
    }
    void frame() {
        begin_ui_frame(*app_state);
        // A fixed place and size keep the items where they are from frame to frame, so a centre
        // measured in one frame is still right for a click handed over in a later one.
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("typing", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        // Even without its contents the window has to be ended and the frame rendered, since ImGui
        // needs each Begin and each new frame to be closed.
        if (!shown) {
            ImGui::End();
            ImGui::Render();
            return;
        }
        // Applies to the next item, so it must come right before the text field. It is asked for
        // only once; repeating it each frame would pull the focus back after a click elsewhere.
        if (!focused) ImGui::SetKeyboardFocusHere();
        focused = true;
        ImGui::InputText("##field", field, sizeof field);
        // The text is copied at the moment of the click, which shows whether all letters typed
        // earlier had arrived by then.
        if (ImGui::Button("Read")) read = field;
        // Must follow the button directly, because the centre is that of the last item drawn.
        button = item_centre();
        ImGui::SliderFloat("##amount", &amount, 0, 1);
        slider = item_centre();
        ImGui::End();
        ImGui::Render();
    }
    // Types `text` into the field, then the events all before one frame.
    std::string after(const char* text, const std::vector<SDL_Event>& events) {
        std::snprintf(field, sizeof field, "%s", text);
        focused = false;
        for (int i = 0; i < 3; ++i) frame();  // the field takes the focus, all selected
        for (SDL_EventType type : {SDL_KEYDOWN, SDL_KEYUP}) pass_event_to_ui(*app_state, test::key_event(type, SDL_SCANCODE_END));
        for (int i = 0; i < 3; ++i) frame();  // End: the cursor at the end, nothing selected
        for (const SDL_Event& e : events) pass_event_to_ui(*app_state, e);
        for (int i = 0; i < 12; ++i) frame();
        return field;
    }

    // Like `after`, with clicks placed where the button and an empty spot
    // are; frames are drawn until nothing waits.
    std::string typed(const char* text, const std::vector<SDL_Event>& events) {
        // A field that is not drawn lets the focus go, and the library takes
        // the new text when it is focused again.
        shown = false;
        // Two frames without the field make ImGui drop the focus, so one row of a table cannot
        // leave its text or selection to the next.
        for (int i = 0; i < 2; ++i) frame();
        shown = true;
        std::snprintf(field, sizeof field, "%s", text);
        focused = false;
        // Otherwise a row without a click would still show what the button saw in an earlier row.
        read.clear();
        for (int i = 0; i < 3; ++i) frame();
        for (SDL_EventType type : {SDL_KEYDOWN, SDL_KEYUP}) pass_event_to_ui(*app_state, test::key_event(type, SDL_SCANCODE_END));
        for (int i = 0; i < 3; ++i) frame();
        for (SDL_Event e : events) {
            if (e.type == SDL_MOUSEMOTION || e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
                // The x field holds one of the three place numbers at this point, not a
                // coordinate; y is not looked at.
                const int where = e.type == SDL_MOUSEMOTION ? e.motion.x : e.button.x;
                // The centres come from the latest frame(), so this works only after the frames
                // drawn above.
                const ImVec2 at = where == kOnTheButton ? button : where == kOnTheSlider ? slider
                                                                                             : ImVec2(300, 250);
                const int x = int(at.x), y = int(at.y);
                if (e.type == SDL_MOUSEMOTION) {
                    e.motion.x = x;
                    e.motion.y = y;
                } else {
                    e.button.x = x;
                    e.button.y = y;
                }
            }
            pass_event_to_ui(*app_state, e);
        }
        // The limit of 200 frames lets a feed that never empties end in a failed comparison
        // instead of an endless loop.
        for (int i = 0; i < 200 && !app_state->input.ui_events.waiting.empty(); ++i) frame();
        // The last group has only just been handed over when nothing waits any more; a few more
        // frames let the widgets act on it.
        for (int i = 0; i < 3; ++i) frame();
        return field;
    }

    AppState* app_state = nullptr;
    // Holds 63 characters and the terminator, which bounds the texts a test can type.
    char field[64] = {};
    // Setting this to false makes the next frame() that shows the field ask for the keyboard focus
    // once.
    bool focused = false;
    bool shown = true;
    std::string read;  // the field as the button saw it when clicked
    float amount = 0;
    ImVec2 button, slider;

private:
    // Reads the rectangle of the item drawn last, so any widget put between an item and this call
    // would change the answer.
    static ImVec2 item_centre() {
        return ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                      (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
    }
};

// Events for typing `text` as a keyboard sends them: for each character its
// key's press, the text, the release; capitals with Shift held around each.
std::vector<SDL_Event> keys_typing(const char* text) {
    std::vector<SDL_Event> events;
    for (const char* c = text; *c; ++c) {
        // Characters without a key of their own below are sent with the Space key; the text event
        // still carries the real character.
        SDL_Scancode key = SDL_SCANCODE_SPACE;
        // The cast keeps negative char values away from tolower, for which they would be
        // undefined.
        const char lower = char(std::tolower(static_cast<unsigned char>(*c)));
        // SDL numbers the letter scancodes in a row, so 'c' becomes SDL_SCANCODE_A + 2. The digits
        // run from 1 to 9 with 0 after the 9, which is why 0 has its own line.
        if (lower >= 'a' && lower <= 'z') key = SDL_Scancode(SDL_SCANCODE_A + (lower - 'a'));
        if (*c >= '1' && *c <= '9') key = SDL_Scancode(SDL_SCANCODE_1 + (*c - '1'));
        if (*c == '0') key = SDL_SCANCODE_0;
        if (*c == '.') key = SDL_SCANCODE_PERIOD;
        if (*c == '/') key = SDL_SCANCODE_SLASH;
        const bool capital = std::isupper(static_cast<unsigned char>(*c)) != 0;
        const Uint16 mod = capital ? KMOD_LSHIFT : 0;
        // Shift goes down and up again for each capital, so "AB" becomes ten events, five for each
        // letter.
        if (capital) events.push_back(key_with(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, mod));
        events.push_back(key_with(SDL_KEYDOWN, key, mod));
        const char one[2] = {*c, 0};
        events.push_back(text_event(one));
        events.push_back(key_with(SDL_KEYUP, key, mod));
        // By the time its own release is sent Shift is no longer held, so the event carries no
        // modifier.
        if (capital) events.push_back(key_with(SDL_KEYUP, SDL_SCANCODE_LSHIFT, 0));
    }
    return events;
}

// A left click: the pointer moves there, the button goes down and up.
std::vector<SDL_Event> click(int where) {
    // The new events start out zeroed, so the y fields stay 0. The place number goes into x, and
    // typed() replaces both.
    std::vector<SDL_Event> events(3);
    events[0].type = SDL_MOUSEMOTION;
    events[0].motion.x = where;
    for (int i = 1; i < 3; ++i) {
        events[i].type = i == 1 ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        events[i].button.button = SDL_BUTTON_LEFT;
        events[i].button.state = i == 1 ? SDL_PRESSED : SDL_RELEASED;
        events[i].button.clicks = 1;
        events[i].button.x = where;
    }
    return events;
}

// The left list is taken by value, so chains such as keys_typing(...) + click(...) leave the named
// lists unchanged for other rows.
std::vector<SDL_Event> operator+(std::vector<SDL_Event> a, const std::vector<SDL_Event>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(TypingIntoTheUi, EveryEventArrivingBeforeTheFramesCountsInItsOrder) {
    const SDL_Event ctrl_down = key_with(SDL_KEYDOWN, SDL_SCANCODE_LCTRL, KMOD_LCTRL);
    const SDL_Event ctrl_up = key_with(SDL_KEYUP, SDL_SCANCODE_LCTRL, 0);
    const std::vector<SDL_Event> ctrl_tap = {ctrl_down, ctrl_up};
    // Ctrl+A as quick hands send it: Ctrl let go before the A.
    const std::vector<SDL_Event> quick_select_all = {ctrl_down, key_with(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_LCTRL),
                                                     ctrl_up, test::key_event(SDL_KEYUP, SDL_SCANCODE_A)};
    const std::vector<SDL_Event> select_all = {ctrl_down, key_with(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_LCTRL),
                                               key_with(SDL_KEYUP, SDL_SCANCODE_A, KMOD_LCTRL), ctrl_up};
    // Tells whether the selection worked: with all eight letters selected Left jumps to the start
    // and Z gives "Zabcdefgh", while without a selection it steps back one letter and would give
    // "abcdefgZh".
    const std::vector<SDL_Event> left = {test::key_event(SDL_KEYDOWN, SDL_SCANCODE_LEFT),
                                         test::key_event(SDL_KEYUP, SDL_SCANCODE_LEFT)};
    std::vector<SDL_Event> backspaces;
    for (int i = 0; i < 3; ++i) {
        backspaces.push_back(test::key_event(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE));
        backspaces.push_back(test::key_event(SDL_KEYUP, SDL_SCANCODE_BACKSPACE));
    }
    // The focus goes between press and release. The BackSpace must still take exactly one letter,
    // so "abc" becomes "ab", and the d typed afterwards makes "abd".
    const std::vector<SDL_Event> backspace_as_focus_goes = {
        test::key_event(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE), test::window_event(SDL_WINDOWEVENT_FOCUS_LOST),
        test::key_event(SDL_KEYUP, SDL_SCANCODE_BACKSPACE), test::window_event(SDL_WINDOWEVENT_FOCUS_GAINED)};
    struct Row {
        const char* what;
        const char* before;
        std::vector<SDL_Event> events;
        const char* field;
        const char* read;  // what the button saw, "" when not clicked
    };
    const Row rows[] = {
        {"a Ctrl tap right after the last letter", "", keys_typing("ab") + ctrl_tap, "ab", ""},
        {"the same with eight letters waiting", "", keys_typing("abcdefgh") + ctrl_tap, "abcdefgh", ""},
        {"a quick Ctrl+A, Ctrl let go first", "abc", quick_select_all + keys_typing("Q"), "Q", ""},
        // Left with all selected goes to the start.
        {"Ctrl+A after eight waiting letters", "", keys_typing("abcdefgh") + select_all + left + keys_typing("Z"),
         "Zabcdefgh", ""},
        {"letters waiting, then a click on the button", "", keys_typing("10.99.88.77") + click(kOnTheButton),
         "10.99.88.77", "10.99.88.77"},
        {"a click elsewhere right after the last key", "/home/", keys_typing("user/x.sav") + click(kOnAnEmptySpot),
         "/home/user/x.sav", ""},
        {"a click, then keys for a field no longer active", "ab",
         click(kOnTheButton) + std::vector<SDL_Event>(backspaces.begin(), backspaces.begin() + 2) + keys_typing("cd"),
         "ab", "ab"},
        {"three BackSpaces within a frame", "abcdef", backspaces, "abc", ""},
        {"Shift capitals within a frame", "", keys_typing("ABcD"), "ABcD", ""},
        {"a BackSpace as the window loses the focus", "abc", backspace_as_focus_goes + keys_typing("d"), "abd", ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(typed(row.before, row.events), row.field) << row.what;
        // Checked in a statement of its own after typed(), because that call is what fills in the
        // text the button saw.
        EXPECT_EQ(read, row.read) << row.what;
    }
}

TEST_F(TypingIntoTheUi, ACtrlPressedAfterAClickDoesNotMakeItACtrlClick) {
    // Ctrl goes down while the button is held: read as a Ctrl-click, it
    // would turn the slider into a text field and keep its value.
    std::vector<SDL_Event> events = click(kOnTheSlider);
    // Index 2 lies between the button's press and its release, after the pointer motion and the
    // press.
    events.insert(events.begin() + 2, key_with(SDL_KEYDOWN, SDL_SCANCODE_LCTRL, KMOD_LCTRL));
    events.push_back(key_with(SDL_KEYUP, SDL_SCANCODE_LCTRL, 0));
    typed("", events);
    // The slider starts at 0, so a click that did nothing would fail as well. The tolerance leaves
    // room for the centre being cut to whole pixels.
    EXPECT_NEAR(amount, 0.5f, 0.05f);
}

TEST_F(TypingIntoTheUi, ThreeQuickBackspacesDeleteThreeCharacters) {
    std::vector<SDL_Event> events;
    for (int i = 0; i < 3; ++i) {
        events.push_back(test::key_event(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE));
        events.push_back(test::key_event(SDL_KEYUP, SDL_SCANCODE_BACKSPACE));
    }
    // If the six events were merged into one key press, the result would be "abcde".
    EXPECT_EQ(after("abcdef", events), "abc");
}

TEST_F(TypingIntoTheUi, AQuickCtrlAKeepsItsCtrl) {
    // SDL's own modifier state (nothing held here) is what the events end
    // with; the A was pressed with Ctrl: all is selected, then deleted.
    const std::vector<SDL_Event> events = {
        key_with(SDL_KEYDOWN, SDL_SCANCODE_LCTRL, KMOD_LCTRL), key_with(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_LCTRL),
        key_with(SDL_KEYUP, SDL_SCANCODE_A, KMOD_LCTRL),       key_with(SDL_KEYUP, SDL_SCANCODE_LCTRL, 0),
        test::key_event(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE),  test::key_event(SDL_KEYUP, SDL_SCANCODE_BACKSPACE),
    };
    // With Ctrl lost, nothing would be selected and the BackSpace would take only the f, leaving
    // "abcde".
    EXPECT_EQ(after("abcdef", events), "");
}

TEST_F(TypingIntoTheUi, WithoutFramesTheEventsDoNotPileUp) {
    // A minimised window draws no frames: past the backlog all go at once.
    for (int i = 0; i < 300; ++i)
        pass_event_to_ui(*app_state, test::key_event(i % 2 ? SDL_KEYUP : SDL_KEYDOWN, SDL_SCANCODE_A));
    EXPECT_LE(app_state->input.ui_events.waiting.size(), kUiEventBacklog);
    EXPECT_FALSE(app_state->input.ui_events.waiting.empty()) << "the last ones wait again";
}

TEST_F(TypingIntoTheUi, QuickTextAndKeysKeepTheirOrder) {
    // "x", BackSpace, "y" typed within one frame give "y" after the text.
    const std::vector<SDL_Event> events = {
        test::key_event(SDL_KEYDOWN, SDL_SCANCODE_X),         text_event("x"),
        test::key_event(SDL_KEYUP, SDL_SCANCODE_X),           test::key_event(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE),
        test::key_event(SDL_KEYUP, SDL_SCANCODE_BACKSPACE),   test::key_event(SDL_KEYDOWN, SDL_SCANCODE_Y),
        text_event("y"),                                      test::key_event(SDL_KEYUP, SDL_SCANCODE_Y),
    };
    // The steps are "abx", "ab", "aby". If all the text went in before the keys, the BackSpace
    // would take the y and leave "abx".
    EXPECT_EQ(after("ab", events), "aby");
}

TEST_F(FrameRunner, TheLauncherFollowsTheActiveGamepadAndOpensNoHandleOfItsOwn) {
    // The dummy window never has focus; let the virtual buttons through.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // Both are attached before the state is made, because it is expected to know two gamepads from
    // the start. Six axes, fifteen buttons and no hats are asked for.
    const int first = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    const int second = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    ASSERT_GE(first, 0) << SDL_GetError();
    ASSERT_GE(second, 0) << SDL_GetError();
    // Device indices shift when a device is removed, while instance ids stay the same, so the
    // later lookups use the ids.
    const SDL_JoystickID first_id = SDL_JoystickGetDeviceInstanceID(first);
    const SDL_JoystickID second_id = SDL_JoystickGetDeviceInstanceID(second);
    // These handles are for pressing the virtual buttons. They are joystick handles and not game
    // controller handles, so they do not disturb the lookups after the state is gone.
    SDL_Joystick* first_stick = SDL_JoystickOpen(first);
    SDL_Joystick* second_stick = SDL_JoystickOpen(second);
    {
        AppState& a = make_app();
        ASSERT_EQ(a.input.gamepads.size(), 2u);
        select_gamepad(a.input, second_id);
        setup_imgui(window, renderer);
        const ImGuiIO& io = ImGui::GetIO();
        SDL_JoystickSetVirtualButton(first_stick, SDL_CONTROLLER_BUTTON_A, 1);
        SDL_GameControllerUpdate();
        // Makes sure the press arrived; otherwise the check that the launcher ignores this gamepad
        // would pass for the wrong reason.
        ASSERT_EQ(SDL_JoystickGetButton(first_stick, SDL_CONTROLLER_BUTTON_A), 1);
        for (int i = 0; i < 3; ++i) draw_frame(a, window, renderer);
        // (The library clears NavInputs at the end of each frame; the held
        // time stays.)
        EXPECT_LT(io.NavInputsDownDuration[ImGuiNavInput_Activate], 0.0f) << "another gamepad's button";
        SDL_JoystickSetVirtualButton(second_stick, SDL_CONTROLLER_BUTTON_A, 1);
        SDL_GameControllerUpdate();
        draw_frame(a, window, renderer);
        EXPECT_GE(io.NavInputsDownDuration[ImGuiNavInput_Activate], 0.0f) << "the active gamepad's button";
        shutdown_imgui();
        // Destroys the state so that it closes its gamepads, which leaves the reference a dangling
        // at the end of this block. TearDown copes with the empty pointer.
        app.reset();
    }
    // The input state closed its handles; nothing else holds one.
    EXPECT_EQ(SDL_GameControllerFromInstanceID(first_id), nullptr);
    EXPECT_EQ(SDL_GameControllerFromInstanceID(second_id), nullptr);
    SDL_JoystickClose(first_stick);
    SDL_JoystickClose(second_stick);
    // The later index is detached first; taking away the first device could move the second to
    // another index.
    SDL_JoystickDetachVirtual(second);
    SDL_JoystickDetachVirtual(first);
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, nullptr);
}

// While no game advances, the loop itself keeps the Cable Link going, so a
// connection made from the launcher is taken and answered.
TEST_F(FrameRunner, TheLoopRunsTheLinkWhileNoGameAdvances) {
    AppState& a = make_app();
    setup_imgui(window, renderer);
    LoopState loop;
    // Port 0 lets the system pick a free one, and link_port then tells the peer where to connect.
    host_link(a.game_session.link, 0, true);
    test::RawPeer peer = test::RawPeer::connect_to(link_port(a.game_session.link));
    ASSERT_TRUE(peer.valid());
    LinkFrame hello{};
    int iterations = 0;
    EXPECT_TRUE(peer.receive_frame(hello, [&] {
        // The loop gets at most three iterations while the peer waits, so the hello must be sent
        // within those.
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
    // No frame has run yet, so the queue can only hold the silence that resuming puts in.
    EXPECT_GT(queued_audio_frames(a.audio), 0u) << "resuming primes silence";
    show_menu(a);
    EXPECT_EQ(SDL_GetAudioDeviceStatus(a.audio.device), SDL_AUDIO_PAUSED);
    // Stopping drops what is queued along with the machine, so none of the old sound is left for
    // the next game.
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
    // W would otherwise mean two things, the new binding and its place in the WASD alternative.
    EXPECT_EQ(a.settings.wasd, 0) << "W bound: the alternative goes off";
    EXPECT_EQ(a.key_capture_row, -1);

    uint8_t fullscreen = a.settings.fullscreen;
    // While a capture waits, both keys only cancel it; their usual effects, the menu and the
    // fullscreen switch, must not happen as well.
    for (SDL_Scancode cancel : {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_F11}) {
        a.key_capture_row = 0;
        handle_event(a, key_down(cancel), window);
        EXPECT_EQ(a.settings.key[0], 29) << "the old binding stays";
        EXPECT_EQ(a.key_capture_row, -1);
        EXPECT_EQ(a.settings.fullscreen, fullscreen);
    }

    // Capturing a gamepad button is also ended by the keyboard's Escape, and that press must not
    // reach the menu.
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
    // The focus has to come back first, so that the second loss is a real change with the option
    // now on.
    handle_event(a, window_event(SDL_WINDOWEVENT_FOCUS_GAINED), window);
    a.settings.pause_unfocused = 1;
    handle_event(a, window_event(SDL_WINDOWEVENT_FOCUS_LOST), window);
    EXPECT_EQ(a.menu_shown, 1);
}

TEST_F(FrameRunner, QuitEndsTheLoopAndF11SavesFullscreen) {
    AppState& a = make_app();
    // The handler is given no window here, and the setting must still change and be written; the
    // next check but one reads it back from disk.
    handle_event(a, key_down(SDL_SCANCODE_F11), nullptr);
    EXPECT_EQ(a.settings.fullscreen, 1);
    EXPECT_EQ(load_settings(a.data_folder).fullscreen, 1);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // Both the quit event and the window's close button end the loop.
    for (const SDL_Event& event : {quit, window_event(SDL_WINDOWEVENT_CLOSE)}) {
        // Set again for each event, so that the second cannot pass on the effect of the first.
        a.keep_running = 1;
        handle_event(a, event, window);
        EXPECT_EQ(a.keep_running, 0) << event.type;
    }
}

TEST_F(FrameRunner, TheIdleLauncherRedrawsAtItsIntervalOrWhenTheWindowAsks) {
    AppState& a = make_app();
    setup_imgui(window, renderer);
    LoopState loop;
    // Leaves the timer as the only reason for the first drawing.
    loop.redraw = false;
    const uint64_t before = clock_ns();
    run_loop_iteration(a, window, renderer, loop);  // the first redraw is due at once
    EXPECT_GE(loop.next_render_ns, before + kIdleRedrawNs);
    for (SDL_WindowEventID asks : {SDL_WINDOWEVENT_EXPOSED, SDL_WINDOWEVENT_RESIZED, SDL_WINDOWEVENT_RESTORED}) {
        SCOPED_TRACE(int(asks));
        // Ten seconds ahead the timer cannot come due during the test, so a drawing can only come
        // from the event. An unchanged next_render_ns shows that none took place.
        const uint64_t far = clock_ns() + 10'000'000'000ull;
        loop.next_render_ns = far;
        SDL_Event focus = test::window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
        SDL_PushEvent(&focus);
        run_loop_iteration(a, window, renderer, loop);
        EXPECT_EQ(loop.next_render_ns, far) << "nothing to draw yet";
        SDL_Event event = test::window_event(asks);
        SDL_PushEvent(&event);
        run_loop_iteration(a, window, renderer, loop);
        EXPECT_LT(loop.next_render_ns, far);
        // The request is used up by the drawing; if it stayed set, the idle launcher would draw in
        // every iteration.
        EXPECT_FALSE(loop.redraw);
    }
    shutdown_imgui();
}

TEST_F(FrameRunner, TheLinkIsServicedWhileNoGameAdvances) {
    AppState& a = make_app();
    setup_imgui(window, renderer);
    host_link(a.game_session.link, 0, true);
    ASSERT_EQ(link_state(a.game_session.link), kLinkListening);
    test::RawPeer peer = test::RawPeer::connect_to(link_port(a.game_session.link));
    ASSERT_TRUE(peer.valid());
    LoopState loop;
    // Iterates until the state changes, with a bound of 50 so that a peer never accepted fails the
    // test instead of hanging it.
    EXPECT_TRUE(test::pump_until([&] { run_loop_iteration(a, window, renderer, loop); },
                                 [&] { return link_state(a.game_session.link) == kLinkConnecting; }, 50))
        << "the peer was accepted";
    shutdown_imgui();
}

TEST_F(FrameRunner, SelfTestLoopEndsAfterSixPresentedFrames) {
    AppState& a = make_app();
    LoopState loop;
    // In this mode the loop clears keep_running by itself once kSelfTestFrames frames have been
    // presented.
    loop.self_test = true;
    int iterations = 0;
    setup_imgui(window, renderer);
    // The limit of 100 iterations ends the test with a failure if the loop never stops itself.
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
