/*
 * Makes SDL key and window events by hand and gives a test a hidden window, a renderer and a
 * temporary data folder. SetUp creates the SDL objects, a test calls make_app when it wants the
 * program's state, and TearDown takes everything down in reverse.
 */
#pragma once
// SDL with a window and a software renderer for host tests. Without an
// explicit choice the dummy video driver is used, so no display is needed.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "app/app_state.h"
#include "support/temp_folder.h"

namespace pn::test {

inline SDL_Event key_event(SDL_EventType type, SDL_Scancode scancode, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = scancode;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

inline SDL_Event window_event(SDL_WindowEventID id) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = id;
    return e;
}

class SdlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument, 0, keeps a value that is already set.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        window = SDL_CreateWindow("test", 0, 0, 960, 640, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        // The state goes first, while SDL still runs. The null checks matter because TearDown also
        // runs after a failed SetUp.
        app.reset();
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }
    // A second call replaces the state, so references from the first one dangle.
    AppState& make_app(const std::string& digest = "") {
        app = std::make_unique<AppState>(folder.path(), default_settings(), digest);
        return *app;
    }

    TempFolder folder;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<AppState> app;
};

}  // namespace pn::test
