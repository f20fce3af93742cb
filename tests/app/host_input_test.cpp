// Finishing a binding capture from the keyboard and from a gamepad, and the
// gamepads that InputState follows. Gamepads are SDL's virtual ones.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "app/game_control.h"
#include "app/input_state.h"
#include "sdl_fixture.h"

namespace pn {
namespace {

namespace fs = std::filesystem;

using test::key_event;

// Fixture that drives an app with hand-built SDL events while virtual pads supply the live device
// state. The two are independent: pad_event() delivers a message without moving a button, and
// set_pad() moves a button without a message. Pads attached before make_app() are already in its
// list; for a later one a test sends SDL_CONTROLLERDEVICEADDED itself.
class HostInput : public test::SdlTest {
protected:
    void SetUp() override {
        // The test window never has focus; let the virtual gamepads report anyway.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        // The hint is set before the base set-up so that it is in force from the start; without it
        // SDL drops presses and stick movement while no window has keyboard focus.
        SdlTest::SetUp();
    }
    void TearDown() override {
        app.reset();  // closes the gamepads before their devices go
        // Counts down because detaching a device moves the later ones to lower indexes. Going up
        // with three pads would remove index 0, then the former third pad at index 1, and stop
        // with the former second still attached.
        for (int index = SDL_NumJoysticks() - 1; index >= 0; --index) SDL_JoystickDetachVirtual(index);
        SdlTest::TearDown();
    }
    // A virtual gamepad; returns its joystick id.
    SDL_JoystickID plug_gamepad() {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        // Covers SDL's full controller ranges, so set_pad() can pass controller button and axis
        // numbers straight on as raw joystick numbers.
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Virtual pad";
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        // The device index shifts when other pads come and go, while the instance id stays with
        // this pad until it is detached.
        return SDL_JoystickGetDeviceInstanceID(index);
    }
    // Looks up the current index of an attached pad, or -1 if the id is not attached. Do not keep
    // the result across an attach or detach.
    static int device_index(SDL_JoystickID id) {
        for (int index = 0; index < SDL_NumJoysticks(); ++index)
            if (SDL_JoystickGetDeviceInstanceID(index) == id) return index;
        return -1;
    }
    // The meaning of `which` depends on the type, as in SDL: a device index for
    // SDL_CONTROLLERDEVICEADDED, an instance id for removal and for buttons. Callers therefore
    // wrap the id in device_index() for an added pad.
    static SDL_Event pad_event(SDL_EventType type, SDL_JoystickID which, int32_t button = 0) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_CONTROLLERBUTTONDOWN) {
            e.cbutton.which = which;
            e.cbutton.button = uint8_t(button);
            e.cbutton.state = SDL_PRESSED;
        } else {
            e.cdevice.which = which;
        }
        return e;
    }
    // Reports the removal to the input tracker alone, so a test can look at input_lost before
    // handle_event() consumes it. The index is looked up before the detach, while the id can still
    // be found.
    static void unplug(InputState& input, SDL_JoystickID id) {
        ASSERT_EQ(SDL_JoystickDetachVirtual(device_index(id)), 0);
        track_input_event(input, pad_event(SDL_CONTROLLERDEVICEREMOVED, id));
    }
    // Same removal, but through the app's event handler, which also reacts to lost input.
    void unplug(AppState& a, SDL_JoystickID id) {
        ASSERT_EQ(SDL_JoystickDetachVirtual(device_index(id)), 0);
        handle_event(a, pad_event(SDL_CONTROLLERDEVICEREMOVED, id), window);
    }
    // Sets the live state that held_key_mask() reads; nothing is latched by it. SDL finds a
    // joystick by instance id only while it is open, so the app must have opened the pad first.
    // Each call also writes the stick, so leaving out left_x centres it.
    static void set_pad(SDL_JoystickID id, int button, bool down, int16_t left_x = 0) {
        SDL_Joystick* joystick = SDL_JoystickFromInstanceID(id);
        ASSERT_NE(joystick, nullptr);
        SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0);
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, left_x);
        // Makes SDL take over the new virtual values; until an update runs, reads still give the
        // old state.
        SDL_GameControllerUpdate();
    }
    Settings saved() const { return load_settings(folder.path()); }
    bool settings_written() const { return fs::exists(settings_path(folder.path())); }
};

// Row 1 starts out bound to X, scancode 27. W is bound as 26 and switches the WASD alternative
// off, since that key would otherwise also mean Up; K is bound as 14 and leaves WASD on. Escape
// and F11 keep 27, and neither does its usual job: no menu opens and fullscreen stays 0.
TEST_F(HostInput, AKeyCaptureBindsSavesAndKeepsTheKeyFromTheGame) {
    struct Case {
        SDL_Scancode key;
        int32_t binding;  // of B afterwards
        uint8_t wasd;
    };
    for (const Case& c : {Case{SDL_SCANCODE_W, 26, 0}, Case{SDL_SCANCODE_K, 14, 1}, Case{SDL_SCANCODE_ESCAPE, 27, 1},
                          Case{SDL_SCANCODE_F11, 27, 1}}) {
        SCOPED_TRACE(c.key);
        // Clears the previous pass's file, so that settings_written() below speaks for this key
        // alone.
        fs::remove(settings_path(folder.path()));
        AppState& a = make_app();
        a.key_capture_row = 1;  // B
        handle_event(a, key_event(SDL_KEYDOWN, c.key, true), window);
        EXPECT_EQ(a.key_capture_row, 1) << "a repeat does not finish the capture";
        handle_event(a, key_event(SDL_KEYDOWN, c.key), window);
        EXPECT_EQ(a.key_capture_row, -1);
        EXPECT_EQ(a.settings.key[1], c.binding);
        EXPECT_EQ(a.settings.wasd, c.wasd);
        EXPECT_EQ(a.settings.fullscreen, 0);
        EXPECT_EQ(a.menu_shown, 0);
        ASSERT_TRUE(settings_written()) << "every finished capture is saved";
        EXPECT_EQ(saved(), a.settings);
        // The key that finished the capture does not reach the game.
        EXPECT_EQ(poll_key_mask(a.input, a.settings), 0);
    }
}

TEST_F(HostInput, EscapeEndsAGamepadCaptureAndClearsTheInput) {
    AppState& a = make_app();
    // The flags mean down, not a repeat, and focused. This leaves bit 0 set, so the final poll
    // would return 1 if ending the capture did not clear the tables.
    note_key_event(a.input.tables, a.settings.key[0], true, false, true);
    a.pad_capture_row = 3;
    handle_event(a, key_event(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE), window);
    EXPECT_EQ(a.pad_capture_row, -1);
    EXPECT_EQ(a.settings.pad, default_settings().pad);
    EXPECT_EQ(poll_key_mask(a.input, a.settings), 0);
}

TEST_F(HostInput, TheFirstGamepadIsActiveAndTheNextTakesOverWhenItGoes) {
    const SDL_JoystickID first = plug_gamepad();
    const SDL_JoystickID second = plug_gamepad();
    AppState& a = make_app();
    ASSERT_EQ(a.input.gamepads.size(), 2u);
    EXPECT_EQ(a.input.active_gamepad_id, first);

    // Unplugging another gamepad changes nothing else.
    const SDL_JoystickID third = plug_gamepad();
    // An added event carries the device index, not the id that the removal below uses.
    handle_event(a, pad_event(SDL_CONTROLLERDEVICEADDED, device_index(third)), window);
    ASSERT_EQ(a.input.gamepads.size(), 3u);
    // A held key serves as a marker: its mask of 1 survives the loss of an inactive pad and drops
    // to 0 when the active one goes.
    note_key_event(a.input.tables, a.settings.key[0], true, false, true);
    unplug(a, third);
    EXPECT_EQ(a.input.gamepads.size(), 2u);
    EXPECT_EQ(a.input.active_gamepad_id, first);
    EXPECT_EQ(a.menu_shown, 0);
    EXPECT_EQ(held_key_mask(a.input, a.settings), 1);

    // Unplugging the active one forgets the input and hands over...
    unplug(a.input, first);
    EXPECT_EQ(a.input.active_gamepad_id, second);
    EXPECT_EQ(held_key_mask(a.input, a.settings), 0);
    EXPECT_EQ(a.input.input_lost, 1);
    // ...and the event handler then pauses the game.
    SDL_Event other{};
    // An event with no input meaning of its own, which shows that the handler checks input_lost
    // whatever event arrives.
    other.type = SDL_USEREVENT;
    handle_event(a, other, window);
    EXPECT_EQ(a.menu_shown, 1);
    EXPECT_EQ(a.input.input_lost, 0) << "the handler took the flag";

    // A chosen gamepad stays active when another one arrives.
    const SDL_JoystickID fourth = plug_gamepad();
    select_gamepad(a.input, fourth);
    const SDL_JoystickID fifth = plug_gamepad();
    handle_event(a, pad_event(SDL_CONTROLLERDEVICEADDED, device_index(fifth)), window);
    // The second, fourth and fifth pads; the first and third are gone.
    EXPECT_EQ(a.input.gamepads.size(), 3u);
    EXPECT_EQ(a.input.active_gamepad_id, fourth);
    unplug(a, fourth);
    // The second pad is chosen over the fifth, which arrived later.
    EXPECT_EQ(a.input.active_gamepad_id, second);
    unplug(a, fifth);
    unplug(a, second);
    EXPECT_EQ(a.input.active_gamepad_id, kNoGamepad);
    EXPECT_EQ(active_gamepad(a.input), nullptr);
}

TEST_F(HostInput, OnlyTheActiveGamepadCounts) {
    const SDL_JoystickID first = plug_gamepad();
    const SDL_JoystickID second = plug_gamepad();
    AppState& a = make_app();
    const int32_t a_button = a.settings.pad[0];
    // This button stays down until near the end of the test, where it shows that the second pad
    // counts once selected.
    set_pad(second, a_button, true);
    EXPECT_EQ(held_key_mask(a.input, a.settings), 0);
    // The live state was covered above; this covers the latch, which must also ignore an inactive
    // pad.
    handle_event(a, pad_event(SDL_CONTROLLERBUTTONDOWN, second, a_button), window);
    EXPECT_EQ(poll_key_mask(a.input, a.settings), 0);

    set_pad(first, a_button, true);
    EXPECT_EQ(held_key_mask(a.input, a.settings), 1);
    set_pad(first, a_button, false);
    // A press that came and went between two polls still counts once.
    handle_event(a, pad_event(SDL_CONTROLLERBUTTONDOWN, first, a_button), window);
    // Reading the held mask does not use up the latch, so the poll after it still sees the press.
    EXPECT_EQ(held_key_mask(a.input, a.settings), 0);
    EXPECT_EQ(poll_key_mask(a.input, a.settings), 1);
    EXPECT_EQ(poll_key_mask(a.input, a.settings), 0);

    // Choosing the other gamepad makes it count, and forgets what was latched.
    handle_event(a, pad_event(SDL_CONTROLLERBUTTONDOWN, first, a_button), window);
    select_gamepad(a.input, second);
    EXPECT_EQ(held_key_mask(a.input, a.settings), 1);
    // With the live button up, a poll could return 1 only from the first pad's latched press, so 0
    // shows that selecting dropped it.
    set_pad(second, a_button, false);
    EXPECT_EQ(poll_key_mask(a.input, a.settings), 0);
}

// The threshold is that percentage of 32767, rounded down, and the stick has to exceed it. At 80
// it is 26213, so 26213 gives nothing and 26214 gives Right; at 5 it is 1638, so 1639 is just
// enough.
TEST_F(HostInput, TheStickFollowsTheDeadzoneSetting) {
    const SDL_JoystickID pad = plug_gamepad();
    AppState& a = make_app();
    constexpr KeyMask kRight = 1 << 4;
    a.settings.deadzone = 80;
    set_pad(pad, 0, false, 26213);
    EXPECT_EQ(poll_key_mask(a.input, a.settings), 0);
    set_pad(pad, 0, false, 26214);
    EXPECT_EQ(poll_key_mask(a.input, a.settings), kRight);
    a.settings.deadzone = 5;
    set_pad(pad, 0, false, 1639);
    EXPECT_EQ(poll_key_mask(a.input, a.settings), kRight);
}

TEST_F(HostInput, AGamepadCaptureBindsTheButtonOfTheActiveGamepad) {
    const SDL_JoystickID first = plug_gamepad();
    const SDL_JoystickID second = plug_gamepad();
    AppState& a = make_app();
    a.pad_capture_row = 9;  // L
    // Button 3 is sent from the inactive pad first, so the same number from the active pad shows
    // that the sender decides.
    handle_event(a, pad_event(SDL_CONTROLLERBUTTONDOWN, second, 3), window);
    EXPECT_EQ(a.pad_capture_row, 9) << "another gamepad's button is ignored";
    EXPECT_FALSE(settings_written());

    handle_event(a, pad_event(SDL_CONTROLLERBUTTONDOWN, first, 3), window);
    EXPECT_EQ(a.pad_capture_row, -1);
    EXPECT_EQ(a.settings.pad[9], 3);
    ASSERT_TRUE(settings_written());
    EXPECT_EQ(saved(), a.settings);
    EXPECT_EQ(poll_key_mask(a.input, a.settings), 0) << "the capturing press does not reach the game";

    // The right stick press cancels a capture, and without one opens the menu.
    fs::remove(settings_path(folder.path()));
    a.pad_capture_row = 9;
    // Cancelling keeps button 3 from the capture above but still writes the settings file, which
    // was removed just before.
    handle_event(a, pad_event(SDL_CONTROLLERBUTTONDOWN, first, SDL_CONTROLLER_BUTTON_RIGHTSTICK), window);
    EXPECT_EQ(a.pad_capture_row, -1);
    EXPECT_EQ(a.settings.pad[9], 3);
    EXPECT_TRUE(settings_written());
    EXPECT_EQ(a.menu_shown, 0);
    // The same event again, now with pad_capture_row at -1, so it takes its normal meaning.
    handle_event(a, pad_event(SDL_CONTROLLERBUTTONDOWN, first, SDL_CONTROLLER_BUTTON_RIGHTSTICK), window);
    EXPECT_EQ(a.menu_shown, 1);
}

}  // namespace
}  // namespace pn
