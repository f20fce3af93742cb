/*
 * Drives the program one iteration at a time: poll events, apply dialog results, run the console
 * frames that are due, draw if needed, then sleep. The steps share AppState, so their order
 * counts; running frames or drawing may change whether the game advances, and game_advances is
 * therefore asked again afterwards. An SDL event is offered to the user interface, which may hold
 * it for a later UI frame, and goes to handle_event at once. The SIGHUP handler just sets a flag,
 * which the next iteration turns into a quit event.
 */
#include "app/main_loop.h"

#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <signal.h>

#include <algorithm>
#include <cfloat>
#include <csignal>
#include <exception>
#include <iterator>
#include <stdexcept>

#include "app/file_dialog.h"
#include "app/game_control.h"
#include "app/launcher.h"

namespace pn {

namespace {

// Queues the samples of the frame last run. A failure throws before audio_pending is cleared, so
// they still count as undelivered when frames run again.
void push_pending_audio(AppState& app) {
    AudioView audio = session_audio_samples(app.game_session);
    if (!push_audio_samples(app.audio, audio.samples, audio.count))
        throw std::runtime_error(
            translate_ui(app.settings, "Audio delivery failed. Check the output device and choose Resume."));
    app.audio_pending = 0;
}

void upload_picture(AppState& app) {
    FramebufferView picture = session_framebuffer(app.game_session);
    // The row pitch is 240 pixels of 4 bytes, 960 bytes.
    if (!picture.pixels || SDL_UpdateTexture(app.game_texture, nullptr, picture.pixels, 240 * 4) != 0)
        throw std::runtime_error(SDL_GetError());
}

}  // namespace

void feed_gamepad_navigation(SDL_GameController* gamepad) {
    ImGuiIO& io = ImGui::GetIO();
    // Cleared on each call because stick can raise a value but not lower it, and because a gamepad
    // that has gone must leave no input held.
    std::fill(std::begin(io.NavInputs), std::end(io.NavInputs), 0.0f);
    if (!(io.ConfigFlags & ImGuiConfigFlags_NavEnableGamepad) || !gamepad) {
        io.BackendFlags &= ~ImGuiBackendFlags_HasGamepad;
        return;
    }
    auto button = [&](ImGuiNavInput input, SDL_GameControllerButton b) {
        io.NavInputs[input] = SDL_GameControllerGetButton(gamepad, b) ? 1.0f : 0.0f;
    };
    button(ImGuiNavInput_Activate, SDL_CONTROLLER_BUTTON_A);
    button(ImGuiNavInput_Cancel, SDL_CONTROLLER_BUTTON_B);
    button(ImGuiNavInput_Menu, SDL_CONTROLLER_BUTTON_X);
    button(ImGuiNavInput_Input, SDL_CONTROLLER_BUTTON_Y);
    button(ImGuiNavInput_DpadLeft, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    button(ImGuiNavInput_DpadRight, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    button(ImGuiNavInput_DpadUp, SDL_CONTROLLER_BUTTON_DPAD_UP);
    button(ImGuiNavInput_DpadDown, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    button(ImGuiNavInput_FocusPrev, SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    button(ImGuiNavInput_FocusNext, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    button(ImGuiNavInput_TweakSlow, SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    button(ImGuiNavInput_TweakFast, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    // The left stick past SDL's suggested dead zone, scaled to 0..1.
    constexpr float kDeadZone = 8000;
    auto stick = [&](ImGuiNavInput input, SDL_GameControllerAxis axis, float sign) {
        // Example: a raw 20000 gives (20000 - 8000) / 24767, about 0.48. Full left is -32768,
        // which comes out just above 1 and is why the value is capped.
        float v = (sign * float(SDL_GameControllerGetAxis(gamepad, axis)) - kDeadZone) / (32767 - kDeadZone);
        if (v > 0) io.NavInputs[input] = std::max(io.NavInputs[input], std::min(v, 1.0f));
    };
    stick(ImGuiNavInput_LStickLeft, SDL_CONTROLLER_AXIS_LEFTX, -1);
    stick(ImGuiNavInput_LStickRight, SDL_CONTROLLER_AXIS_LEFTX, 1);
    stick(ImGuiNavInput_LStickUp, SDL_CONTROLLER_AXIS_LEFTY, -1);
    stick(ImGuiNavInput_LStickDown, SDL_CONTROLLER_AXIS_LEFTY, 1);
    io.BackendFlags |= ImGuiBackendFlags_HasGamepad;
}

namespace {

void hand_to_ui(UiEventFeed& feed, const SDL_Event& event) {
    // The mouse is followed from its events alone: the backend would read
    // the pointer as it is now, ahead of the keys still waiting.
    if (follow_pointer(feed.pointer, event)) return;
    ImGui_ImplSDL2_ProcessEvent(&event);
    if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) return;
    // The backend asks SDL for the modifiers as they are after all events;
    // the press comes with those it was made with.
    ImGuiIO& io = ImGui::GetIO();
    const Uint16 mod = event.key.keysym.mod;
    io.KeyShift = (mod & KMOD_SHIFT) != 0;
    io.KeyCtrl = (mod & KMOD_CTRL) != 0;
    io.KeyAlt = (mod & KMOD_ALT) != 0;
    io.KeySuper = (mod & KMOD_GUI) != 0;
}

}  // namespace

void pass_event_to_ui(AppState& app, const SDL_Event& event) {
    UiEventFeed& feed = app.input.ui_events;
    if (!hold_back_for_ui(feed, event)) {
        hand_to_ui(feed, event);
        return;
    }
    if (feed.waiting.size() > kUiEventBacklog)
        for (const SDL_Event& waited : release_held_back(feed, true)) hand_to_ui(feed, waited);
}

void begin_ui_frame(AppState& app) {
    ImGuiIO& io = ImGui::GetIO();
    ImGui_ImplSDLRenderer_NewFrame();
    // The platform backend would open gamepad 0 every frame and never close
    // it; the launcher follows the active gamepad instead, fed below.
    const ImGuiConfigFlags flags = io.ConfigFlags;
    io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
    ImGui_ImplSDL2_NewFrame();
    // Restored before feed_gamepad_navigation, which tests this flag.
    io.ConfigFlags = flags;
    feed_gamepad_navigation(active_gamepad(app.input));
    UiEventFeed& feed = app.input.ui_events;
    for (const SDL_Event& event : release_held_back(feed)) hand_to_ui(feed, event);
    const UiPointer& pointer = feed.pointer;
    // Set after the backend's own new frame, so these values override what it read, and before
    // ImGui::NewFrame, which consumes them. The -FLT_MAX position is ImGui's way of saying there
    // is no mouse.
    io.MousePos = pointer.inside ? ImVec2(pointer.x, pointer.y) : ImVec2(-FLT_MAX, -FLT_MAX);
    for (int b = 0; b < 3; ++b) io.MouseDown[b] = (pointer.buttons >> b & 1) != 0;
    ImGui::NewFrame();
}

uint64_t clock_ns() {
    static const uint64_t frequency = SDL_GetPerformanceFrequency();
    uint64_t counter = SDL_GetPerformanceCounter();
    // Whole seconds and the remainder are scaled apart, because counter * 1000000000 could
    // overflow 64 bits. At 10 MHz a counter of 25000003 gives 2000000000 + 500000300 ns.
    uint64_t ns = counter / frequency * 1000000000ull + counter % frequency * 1000000000ull / frequency;
    return ns ? ns : 1;
}

bool run_due_frames(AppState& app) {
    if (!app.keep_running || !game_advances(app)) {
        reset_pacing(app.pacing);
        return false;
    }
    if (!take_elapsed_time(app.pacing, clock_ns())) return false;
    bool produced = false;
    try {
        for (int steps = 0; frame_due(app.pacing, steps); ++steps) {
            // The previous frame's samples are handed over before the next frame runs, since
            // audio_pending can stand for one frame's worth at a time.
            if (app.audio_pending) push_pending_audio(app);
            if (has_audio_stream(app.audio) && queued_audio_frames(app.audio) > kAudioQueueLimit) {
                hold_for_audio(app.pacing);
                break;
            }
            KeyMask mask = poll_key_mask(app.input, app.settings);
            // Keys still held from before count as unpressed until held_key_mask has been seen
            // empty once; the frame that sees it still gets mask 0.
            if (app.suppress_keys_until_released) {
                if (held_key_mask(app.input, app.settings) == 0) app.suppress_keys_until_released = 0;
                mask = 0;
            }
            if (!run_session_frame(app.game_session, app.data_folder, mask)) {
                show_fault_screen(app);
                break;
            }
            upload_picture(app);
            app.has_game_frame = 1;
            produced = true;
            app.audio_pending = has_audio_stream(app.audio) ? 1 : 0;
            consume_frame(app.pacing);
        }
        // Hands over the last frame's samples now if the queue has room; otherwise they stay
        // pending for the next call.
        if (app.audio_pending && queued_audio_frames(app.audio) <= kAudioQueueLimit) {
            AudioView audio = session_audio_samples(app.game_session);
            if (!push_audio_samples(app.audio, audio.samples, audio.count)) throw std::runtime_error(SDL_GetError());
            app.audio_pending = 0;
        }
    } catch (const std::exception& failure) {
        // A std::exception from the steps above, audio or picture, lands here: the menu opens and
        // set_status translates the text if the table has it. The audio message, already
        // translated when thrown, finds no row and stays as it is.
        show_menu(app);
        set_status(app.status, app.settings, failure.what(), true);
    }
    return produced;
}

void draw_frame(AppState& app, SDL_Window* window, SDL_Renderer* renderer) {
    begin_ui_frame(app);
    draw_main_window(app, window);
    ImGui::Render();

    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    // Order gives depth: the game picture covers the cleared background, and ImGui's draw data,
    // built by Render above, goes on top.
    if (app.has_game_frame) {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer, &w, &h);
        PictureRect r = picture_rect(w, h, app.settings.integer_scale != 0);
        SDL_FRect target{r.x, r.y, r.w, r.h};
        SDL_RenderCopyF(renderer, app.game_texture, nullptr, &target);
    }
    ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
}

void render_frame(AppState& app, SDL_Window* window, SDL_Renderer* renderer) {
    draw_frame(app, window, renderer);
    SDL_RenderPresent(renderer);
}

namespace {

// The handler can interrupt the program at any point, so it does nothing beyond writing this flag,
// whose type the language allows a signal handler to set.
volatile std::sig_atomic_t hangup_pending = 0;

void note_hangup(int) { hangup_pending = 1; }

}  // namespace

void install_hangup_handler() {
    struct sigaction action {};
    action.sa_handler = note_hangup;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGHUP, &action, nullptr);
}

bool take_hangup() {
    // Signals arriving between two calls merge into one.
    if (!hangup_pending) return false;
    hangup_pending = 0;
    return true;
}

void run_loop_iteration(AppState& app, SDL_Window* window, SDL_Renderer* renderer, LoopState& loop) {
    SDL_Event event;
    // Pushed before the poll below, so the quit is handled in this same iteration.
    if (take_hangup()) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
    while (SDL_PollEvent(&event)) {
        pass_event_to_ui(app, event);
        handle_event(app, event, window);
        if (event.type == SDL_WINDOWEVENT &&
            (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_RESIZED ||
             event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || event.window.event == SDL_WINDOWEVENT_RESTORED))
            loop.redraw = true;
    }
    apply_dialog_result(app);
    watch_folder_openers(app);
    if (!game_advances(app)) update_link(app.game_session.link, app.game_session.link_record);
    bool produced = run_due_frames(app);

    bool minimised = (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) != 0;
    // Asked anew, since run_due_frames may have opened the menu or the fault screen.
    bool advancing = game_advances(app);
    uint64_t now = clock_ns();
    if (render_due(minimised, produced, loop.redraw, advancing, now, loop.next_render_ns)) {
        render_frame(app, window, renderer);
        loop.redraw = false;
        loop.next_render_ns = now + kIdleRedrawNs;
        // presented_frames counts in self-test mode alone; reaching kSelfTestFrames ends the run
        // without a sleep.
        if (loop.self_test && ++loop.presented_frames >= kSelfTestFrames) {
            app.keep_running = 0;
            return;
        }
    }
    if (!app.keep_running) return;

    uint64_t wake = wake_time_ns(app.pacing, minimised, game_advances(app), now, loop.next_render_ns);
    // The clock is read again so that the time spent drawing is taken off the sleep.
    SDL_Delay(sleep_milliseconds(wake, clock_ns()));
}

}  // namespace pn
