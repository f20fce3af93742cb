/*
 * Feeds hand-built key and focus events to an InputState through track_input_event() and reads the
 * result as key masks. held_key_mask() shows what is down now, while poll_key_mask() adds presses
 * latched since the last poll and uses them up, so the order of the reads matters.
 */
#include "app/input_state.h"

#include <gtest/gtest.h>

#include "sdl_fixture.h"

namespace pn {
namespace {

using InputEvents = test::SdlTest;

using test::key_event;
using test::window_event;

// Z is bit 0 and X is bit 1, hence the masks 1 and 2. After focus returns, X needs a new key-down
// to count.
TEST_F(InputEvents, FocusLossForgetsHeldKeys) {
    InputState input;
    Settings settings = default_settings();
    EXPECT_EQ(active_gamepad(input), nullptr);
    track_input_event(input, key_event(SDL_KEYDOWN, SDL_SCANCODE_Z));
    EXPECT_EQ(held_key_mask(input, settings), 1);

    track_input_event(input, window_event(SDL_WINDOWEVENT_FOCUS_LOST));
    EXPECT_EQ(input.input_lost, 1);
    EXPECT_EQ(poll_key_mask(input, settings), 0);
    track_input_event(input, key_event(SDL_KEYDOWN, SDL_SCANCODE_X));  // while unfocused
    track_input_event(input, window_event(SDL_WINDOWEVENT_FOCUS_GAINED));
    EXPECT_EQ(poll_key_mask(input, settings), 0) << "keys held while unfocused are not seen";
    track_input_event(input, key_event(SDL_KEYDOWN, SDL_SCANCODE_X));
    EXPECT_EQ(poll_key_mask(input, settings), 2);
}

// Return is bit 3. A repeat marks it held without latching it, so the release leaves nothing to
// poll.
TEST_F(InputEvents, RepeatsDoNotLatchAndReleaseEndsHolding) {
    InputState input;
    Settings settings = default_settings();
    track_input_event(input, key_event(SDL_KEYDOWN, SDL_SCANCODE_RETURN));
    track_input_event(input, key_event(SDL_KEYUP, SDL_SCANCODE_RETURN));
    EXPECT_EQ(poll_key_mask(input, settings), 1 << 3) << "a short press reaches one frame";
    EXPECT_EQ(poll_key_mask(input, settings), 0);
    track_input_event(input, key_event(SDL_KEYDOWN, SDL_SCANCODE_RETURN, true));
    EXPECT_EQ(held_key_mask(input, settings), 1 << 3) << "a repeat still means held";
    track_input_event(input, key_event(SDL_KEYUP, SDL_SCANCODE_RETURN));
    EXPECT_EQ(poll_key_mask(input, settings), 0) << "and latches nothing";
    clear_input(input);
    EXPECT_EQ(poll_key_mask(input, settings), 0);
}

}  // namespace
}  // namespace pn
