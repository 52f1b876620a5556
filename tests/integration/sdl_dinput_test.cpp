// The input device on SDL2, headless: the scancode table, keyboard and mouse from SDL's events (the
// mouse measured in pixels of a letterboxed frame), virtual joysticks, and the input base polled through
// it while a joystick goes away.

#include "platform/dinput/sdl_dinput.h"

#include <stdlib.h>

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "input/services.h"
#include "platform/os/frame_map.h"
#include "platform/os/sdl_window.h"
#include "tests/support/windowed_screen.h"

namespace {
// Each test gets a fresh input interface, and whatever it makes through make() or attach_stick()
// is noted in the two vectors, so TearDown can undo it even when an ASSERT leaves the test
// halfway.
class SdlDInput : public testing::Test {
protected:
    void SetUp() override
    {
        // Has to precede the init below, because SDL picks its video driver when the video
        // subsystem starts.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_TRUE(kSdlOs.init());
        ASSERT_EQ(kSdlDInput.create(&input_), DI_OK);
    }
    void TearDown() override
    {
        // Devices go before the interface that made them, and while the virtual sticks they may
        // have open are still attached.
        for (DIDevice* device : devices_)
            kSdlDInput.releaseDevice(device);
        for (SDL_JoystickID id : virtualSticks_)
            detach(id);
        kSdlDInput.release(input_);
        // The frame size is global, so a test that set one would change the mouse scaling of the
        // next. Zero by zero is the state before the first present.
        PLAT_SetFrameSize(0, 0);
        kSdlOs.quit();
    }
    // Answers null after a recorded failure, so callers that dereference the result should assert
    // it first. The device is made exclusive and foreground, which ties it to the focus; the
    // keyboard tests rely on that. Window 0 stands for no particular window.
    DIDevice* make(DIDeviceKind kind, PlatWindow window = 0, const uint8_t* guid = nullptr)
    {
        DIDevice* device = nullptr;
        EXPECT_EQ(kSdlDInput.createDevice(input_, kind, guid, &device), DI_OK);
        if (device) {
            devices_.push_back(device);
            kSdlDInput.setCooperativeLevel(device, window, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
        }
        return device;
    }
    // A virtual flight stick with 4 axes, 10 buttons and a hat; answers its device index.
    int attach_stick()
    {
        int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 4, 10, 1);
        EXPECT_GE(index, 0) << SDL_GetError();
        // The instance ID is kept rather than the index: device indices shift when another stick
        // is detached, while the ID stays with its stick.
        virtualSticks_.push_back(SDL_JoystickGetDeviceInstanceID(index));
        return index;
    }
    // Looks up the present index of an ID. An ID that is no longer attached matches nothing, so
    // TearDown may call this for a stick the test has already detached.
    static void detach(SDL_JoystickID id)
    {
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id)
                SDL_JoystickDetachVirtual(i);
    }
    // SDL copies the event into its queue, so a local one will do. A pushed event does not alter
    // SDL's own keyboard state array, so these tests pass just when the device follows the events
    // themselves.
    static void push_key(SDL_Scancode scancode, bool down)
    {
        SDL_Event event = {};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = scancode;
        SDL_PushEvent(&event);
    }
    // The window ID stays 0, so the event names no window in particular.
    static void push_window_event(Uint8 what)
    {
        SDL_Event event = {};
        event.type = SDL_WINDOWEVENT;
        event.window.event = what;
        SDL_PushEvent(&event);
    }
    DInput* input_ = nullptr;
    std::vector<DIDevice*> devices_;
    std::vector<SDL_JoystickID> virtualSticks_;
};
} // namespace

TEST(SdlScancodes, EveryGameKeyHasItsKeyCode)
{
    struct Case {
        SDL_Scancode scancode;
        int dik;
    };
    // Pairs a physical key with the code expected for it; 0 means the key has none. Two scancodes
    // may share a code, as backslash and the non-US hash do with 43. F16 marks the end of the
    // function keys that are mapped: F15 gives 102, F16 gives 0.
    const Case cases[] = {{SDL_SCANCODE_UNKNOWN, 0}, {SDL_SCANCODE_ESCAPE, 1}, {SDL_SCANCODE_1, 2},
        {SDL_SCANCODE_0, 11}, {SDL_SCANCODE_TAB, 15}, {SDL_SCANCODE_Q, 16}, {SDL_SCANCODE_Y, 21},
        {SDL_SCANCODE_Z, 44}, {SDL_SCANCODE_RETURN, 28}, {SDL_SCANCODE_LCTRL, 29}, {SDL_SCANCODE_A, 30},
        {SDL_SCANCODE_L, 38}, {SDL_SCANCODE_GRAVE, 41}, {SDL_SCANCODE_LSHIFT, 42},
        {SDL_SCANCODE_BACKSLASH, 43}, {SDL_SCANCODE_NONUSHASH, 43}, {SDL_SCANCODE_M, 50},
        {SDL_SCANCODE_SLASH, 53}, {SDL_SCANCODE_RSHIFT, 54}, {SDL_SCANCODE_KP_MULTIPLY, 55},
        {SDL_SCANCODE_LALT, 56}, {SDL_SCANCODE_SPACE, 57}, {SDL_SCANCODE_CAPSLOCK, 58}, {SDL_SCANCODE_F1, 59},
        {SDL_SCANCODE_F8, 66}, {SDL_SCANCODE_F10, 68}, {SDL_SCANCODE_NUMLOCKCLEAR, 69},
        {SDL_SCANCODE_SCROLLLOCK, 70}, {SDL_SCANCODE_KP_7, 71}, {SDL_SCANCODE_KP_MINUS, 74},
        {SDL_SCANCODE_KP_PLUS, 78}, {SDL_SCANCODE_KP_0, 82}, {SDL_SCANCODE_KP_PERIOD, 83},
        {SDL_SCANCODE_NONUSBACKSLASH, 86}, {SDL_SCANCODE_F11, 87}, {SDL_SCANCODE_F12, 88},
        {SDL_SCANCODE_F13, 100}, {SDL_SCANCODE_F15, 102}, {SDL_SCANCODE_F16, 0}, {SDL_SCANCODE_KP_ENTER, 156},
        {SDL_SCANCODE_RCTRL, 157}, {SDL_SCANCODE_KP_DIVIDE, 181}, {SDL_SCANCODE_PRINTSCREEN, 183},
        {SDL_SCANCODE_RALT, 184}, {SDL_SCANCODE_PAUSE, 197}, {SDL_SCANCODE_HOME, 199}, {SDL_SCANCODE_UP, 200},
        {SDL_SCANCODE_PAGEUP, 201}, {SDL_SCANCODE_LEFT, 203}, {SDL_SCANCODE_RIGHT, 205},
        {SDL_SCANCODE_END, 207}, {SDL_SCANCODE_DOWN, 208}, {SDL_SCANCODE_PAGEDOWN, 209},
        {SDL_SCANCODE_INSERT, 210}, {SDL_SCANCODE_DELETE, 211}, {SDL_SCANCODE_LGUI, 219},
        {SDL_SCANCODE_RGUI, 220}, {SDL_SCANCODE_APPLICATION, 221}, {SDL_SCANCODE_MUTE, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(PLAT_DikOfScancode(c.scancode), c.dik) << SDL_GetScancodeName(c.scancode);
    // One below the first scancode and one past the last: both must answer 0 and not index outside
    // the table.
    EXPECT_EQ(PLAT_DikOfScancode(-1), 0);
    EXPECT_EQ(PLAT_DikOfScancode(SDL_NUM_SCANCODES), 0);
}

// Follows a keyboard through press, release, focus loss and renewed acquisition. Events are queued
// first and take effect at the next read of the state.
TEST_F(SdlDInput, KeysFollowTheEventsAndAFocusLossTakesTheKeyboard)
{
    DIDevice* keyboard = make(DIDeviceKind::Keyboard);
    ASSERT_EQ(kSdlDInput.acquire(keyboard), DI_OK);
    uint8_t keys[kDikCount];
    push_key(SDL_SCANCODE_Y, true);
    push_key(SDL_SCANCODE_RCTRL, true);
    // Polling a keyboard has nothing to do and says so with DI_NOEFFECT, which is not a failure;
    // the read below still sees both presses.
    EXPECT_EQ(kSdlDInput.poll(keyboard), DI_NOEFFECT);
    ASSERT_EQ(kSdlDInput.getKeyboardState(keyboard, keys), DI_OK);
    // 21 is Y, 157 the right control key and 44 is Z, which must stay up: codes go by key
    // position, not by the letter a layout prints there.
    EXPECT_EQ(keys[21], kKeyDown);
    EXPECT_EQ(keys[157], kKeyDown);
    EXPECT_EQ(keys[44], 0);
    push_key(SDL_SCANCODE_Y, false);
    ASSERT_EQ(kSdlDInput.getKeyboardState(keyboard, keys), DI_OK);
    EXPECT_EQ(keys[21], 0);
    EXPECT_EQ(keys[157], kKeyDown);

    push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    // The loss is told once as DIERR_INPUTLOST. From then on the device counts as not acquired,
    // and reads fail with DIERR_NOTACQUIRED until an acquire succeeds.
    EXPECT_EQ(kSdlDInput.getKeyboardState(keyboard, keys), DIERR_INPUTLOST);
    EXPECT_EQ(kSdlDInput.getKeyboardState(keyboard, keys), DIERR_NOTACQUIRED);
    EXPECT_EQ(kSdlDInput.acquire(keyboard), DIERR_NOTACQUIRED); // foreground: waits for the focus
    push_window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
    ASSERT_EQ(kSdlDInput.acquire(keyboard), DI_OK);
    ASSERT_EQ(kSdlDInput.getKeyboardState(keyboard, keys), DI_OK);
    EXPECT_EQ(keys[157], 0); // keys held at the loss are let go
}

// Press and release can both arrive between two reads. Were just the latest event kept, the key
// would read as up and the tap would be lost, so a press has to survive until one read has seen
// it.
TEST_F(SdlDInput, AKeyTappedBetweenTwoReadsReadsAsDownOnce)
{
    DIDevice* keyboard = make(DIDeviceKind::Keyboard);
    ASSERT_EQ(kSdlDInput.acquire(keyboard), DI_OK);
    uint8_t keys[kDikCount];
    push_key(SDL_SCANCODE_F9, true);
    push_key(SDL_SCANCODE_F9, false);
    push_key(SDL_SCANCODE_UP, true);
    ASSERT_EQ(kSdlDInput.getKeyboardState(keyboard, keys), DI_OK);
    // 67 is F9, the tapped key, and 200 is the up arrow, pressed and still held. 68, F10, was not
    // touched.
    EXPECT_EQ(keys[67], kKeyDown) << "the tap";
    EXPECT_EQ(keys[200], kKeyDown);
    EXPECT_EQ(keys[68], 0);
    ASSERT_EQ(kSdlDInput.getKeyboardState(keyboard, keys), DI_OK);
    EXPECT_EQ(keys[67], 0) << "the tap is read once";
    EXPECT_EQ(keys[200], kKeyDown) << "a held key stays down";
    // Unlike the tap, this press has already been read, so its release shows at the very next read
    // and is not held back for another one.
    push_key(SDL_SCANCODE_UP, false);
    ASSERT_EQ(kSdlDInput.getKeyboardState(keyboard, keys), DI_OK);
    EXPECT_EQ(keys[200], 0) << "a key read while down and let go since then is up";

    // A tap before the focus goes away is no key after it.
    push_key(SDL_SCANCODE_F9, true);
    push_key(SDL_SCANCODE_F9, false);
    push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_EQ(kSdlDInput.getKeyboardState(keyboard, keys), DIERR_INPUTLOST);
    push_window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
    ASSERT_EQ(kSdlDInput.acquire(keyboard), DI_OK);
    // The tap was still unread when the focus went. If the pending press were not dropped with the
    // held keys, F9 would read as down here.
    ASSERT_EQ(kSdlDInput.getKeyboardState(keyboard, keys), DI_OK);
    EXPECT_EQ(keys[67], 0);
}

TEST_F(SdlDInput, MouseMovementIsMeasuredInPixelsOfTheLetterboxedFrame)
{
    PlatWindow window = kSdlOs.createWindow("input", 800, 400, false);
    ASSERT_NE(window, 0u);
    int w = 0, h = 0;
    // The numbers expected below depend on this exact size, so the test stops if the driver gave
    // the window another one.
    SDL_GetWindowSize(PLAT_SdlWindow(window), &w, &h);
    ASSERT_EQ(w, 800);
    ASSERT_EQ(h, 400);
    PLAT_SetFrameSize(640, 480); // shown 533 x 400 at x 133
    DIDevice* mouse = make(DIDeviceKind::Mouse, window);
    ASSERT_EQ(kSdlDInput.acquire(mouse), DI_OK);
    SDL_Event motion = {};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.xrel = 100;
    motion.motion.yrel = 40;
    SDL_PushEvent(&motion);
    SDL_Event button = {};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.button = SDL_BUTTON_X2;
    SDL_PushEvent(&button);
    DIMouseState state = {};
    ASSERT_EQ(kSdlDInput.getMouseState(mouse, &state), DI_OK);
    // The scale is that of the picture, not of the window: by the window's width 100 would become
    // 100 * 640 / 800 = 80. The true quotient is 120.07, cut to 120.
    EXPECT_EQ(state.dx, 120); // 100 * 640 / 533
    EXPECT_EQ(state.dy, 48); // 40 * 480 / 400
    // SDL counts mouse buttons from 1 and X2 is its fifth, hence index 4.
    EXPECT_EQ(state.buttons[4], kKeyDown);
    EXPECT_EQ(state.buttons[0], 0);
    ASSERT_EQ(kSdlDInput.getMouseState(mouse, &state), DI_OK);
    EXPECT_EQ(state.dx, 0); // read once
    PLAT_SetFrameSize(0, 0); // before the first present: window pixels
    // The same motion as before, now unscaled: with no frame size there is no letterbox to measure
    // against.
    SDL_PushEvent(&motion);
    ASSERT_EQ(kSdlDInput.getMouseState(mouse, &state), DI_OK);
    EXPECT_EQ(state.dx, 100);
    EXPECT_EQ(state.dy, 40);
}

TEST_F(SdlDInput, TheWindowCursorIsReportedInFramePixels)
{
    // The frame is shown 800 x 600 at x 240 of a 1280 x 600 window: 1.25 window pixels per frame pixel.
    PlatWindow window = kSdlOs.createWindow("input", 1280, 600, false);
    ASSERT_NE(window, 0u);
    PLAT_SetFrameSize(640, 480);
    struct Case {
        int32_t frameX, frameY, windowX, windowY;
    };
    // Window x is 240 + 1.25 * frame x, rounded to the nearest pixel: 1 gives 241.25, so 241, and
    // 639 gives 1038.75, so 1039. The way back must round too: (241 - 240) / 1.25 = 0.8 has to
    // become 1 again, where cutting would give 0.
    const Case cases[] = {{0, 0, 240, 0}, {1, 1, 241, 1}, {320, 240, 640, 300}, {639, 479, 1039, 599}};
    for (const Case& c : cases) {
        kSdlOs.setCursorPos(c.frameX, c.frameY);
        SDL_PumpEvents();
        int wx = 0, wy = 0;
        SDL_GetMouseState(&wx, &wy);
        EXPECT_EQ(wx, c.windowX);
        EXPECT_EQ(wy, c.windowY);
        // Starts at -1 so that the case at 0, 0 cannot pass on values that were never written.
        int32_t x = -1, y = -1;
        kSdlOs.getCursorPos(&x, &y);
        EXPECT_EQ(x, c.frameX);
        EXPECT_EQ(y, c.frameY);
    }
    // On the bar left of the frame the pointer lies outside it; the window procedure clamps it.
    SDL_WarpMouseInWindow(PLAT_SdlWindow(window), 100, 300);
    SDL_PumpEvents();
    int32_t x = 0, y = 0;
    kSdlOs.getCursorPos(&x, &y);
    // 100 lies 140 window pixels left of the picture, about -112 in frame pixels. Vertically there
    // is no bar, so 300 / 1.25 = 240.
    EXPECT_LT(x, 0);
    EXPECT_EQ(y, 240);
}

TEST_F(SdlDInput, AVirtualJoystickReadsItsAxesHatAndButtons)
{
    int index = attach_stick();
    const SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(index);
    uint8_t found[kGuidBytes] = {};
    // The callback captures nothing; the GUID it is handed leaves through the context pointer,
    // which is the found array.
    kSdlDInput.enumJoysticks(
        input_,
        [](const uint8_t g[kGuidBytes], const char*, void* context) {
            std::memcpy(context, g, kGuidBytes);
            return false;
        },
        found);
    EXPECT_EQ(std::memcmp(found, guid.data, kGuidBytes), 0);
    EXPECT_TRUE(kSdlDInput.isAttached(input_, guid.data));
    DIDevice* stick = make(DIDeviceKind::Joystick, 0, guid.data);
    ASSERT_NE(stick, nullptr);
    DIJoyObjects objects = {};
    ASSERT_EQ(kSdlDInput.getObjects(stick, &objects), DI_OK);
    EXPECT_TRUE(objects.z);
    EXPECT_TRUE(objects.rz);
    EXPECT_TRUE(objects.pov);
    DIDevCaps caps = {};
    kSdlDInput.getCaps(stick, &caps);
    EXPECT_FALSE(caps.forceFeedback);
    EXPECT_FALSE(kSdlDInput.hasEffect(stick, DIEffectType::ConstantForce));
    kSdlDInput.setAxisRange(stick, DIAXIS_X, -65535, 65535);
    kSdlDInput.setAxisRange(stick, DIAXIS_Y, -65535, 65535);
    // DirectInput counts a dead zone in ten-thousandths of the travel from the centre, so 2000 is
    // 20 percent. The 3000 of 32767 set below is about 9 percent and reads as centred.
    kSdlDInput.setDeadZone(stick, DIAXIS_Y, 2000);
    // Ranges and dead zone may be set on a device that is not acquired, but polling it is refused.
    EXPECT_EQ(kSdlDInput.poll(stick), DIERR_NOTACQUIRED);
    ASSERT_EQ(kSdlDInput.acquire(stick), DI_OK);
    // SDL counts the opens of a joystick, so this handle and the device's share one stick, and
    // closing this one later leaves the device's open.
    SDL_Joystick* joystick = SDL_JoystickOpen(index); // the test's own handle to move the stick
    SDL_JoystickSetVirtualAxis(joystick, 0, 32767);
    SDL_JoystickSetVirtualAxis(joystick, 1, 3000); // inside the dead zone
    SDL_JoystickSetVirtualAxis(joystick, 2, -32768);
    SDL_JoystickSetVirtualHat(joystick, 0, SDL_HAT_RIGHTUP);
    SDL_JoystickSetVirtualButton(joystick, 9, SDL_PRESSED);
    ASSERT_EQ(kSdlDInput.poll(stick), DI_OK);
    DIJoyState state = {};
    ASSERT_EQ(kSdlDInput.getJoystickState(stick, &state), DI_OK);
    EXPECT_EQ(state.axes[DIAXIS_X], 65535);
    EXPECT_EQ(state.axes[DIAXIS_Y], 0);
    EXPECT_EQ(state.axes[DIAXIS_Z], 0); // 0..65535 by default
    // The hat is given in hundredths of a degree clockwise from up, so up and right together make
    // 45 degrees, 4500.
    EXPECT_EQ(state.pov, 4500u);
    EXPECT_EQ(state.buttons[9], kKeyDown);
    EXPECT_EQ(state.buttons[0], 0);
    SDL_JoystickClose(joystick);
    detach(virtualSticks_.back());
    // With the stick gone, acquiring fails as lost too, whereas a keyboard without the focus
    // answers DIERR_NOTACQUIRED. TearDown's own detach then finds no such ID and does nothing.
    EXPECT_EQ(kSdlDInput.poll(stick), DIERR_INPUTLOST);
    EXPECT_EQ(kSdlDInput.acquire(stick), DIERR_INPUTLOST);
}

TEST_F(SdlDInput, AGamePadSteersWithTheLeftStickAndHasNoThrottle)
{
    // SDL's virtual pad: buttons a, b, x, y, back, guide, start, left and right stick, shoulders, then the
    // cross; axes left x and y, right x and y, the triggers.
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    ASSERT_GE(index, 0);
    virtualSticks_.push_back(SDL_JoystickGetDeviceInstanceID(index));
    // The layout checked below holds for a stick that SDL knows as a game controller, so the test
    // stops here if it does not.
    ASSERT_TRUE(SDL_IsGameController(index));
    DIDevice* pad = make(DIDeviceKind::Joystick, 0, SDL_JoystickGetDeviceGUID(index).data);
    ASSERT_NE(pad, nullptr);
    DIJoyObjects objects = {};
    ASSERT_EQ(kSdlDInput.getObjects(pad, &objects), DI_OK);
    EXPECT_FALSE(objects.z); // the triggers rest at one end: no throttle
    EXPECT_TRUE(objects.rz);
    EXPECT_TRUE(objects.pov);
    for (DIAxis axis : {DIAXIS_X, DIAXIS_Y, DIAXIS_RZ})
        kSdlDInput.setAxisRange(pad, axis, -65535, 65535);
    ASSERT_EQ(kSdlDInput.acquire(pad), DI_OK);
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    SDL_JoystickSetVirtualAxis(joystick, 0, 32767); // left x
    SDL_JoystickSetVirtualAxis(joystick, 1, -32768); // left y
    SDL_JoystickSetVirtualAxis(joystick, 2, -32768); // right x
    SDL_JoystickSetVirtualAxis(joystick, 5, 32767); // right trigger
    SDL_JoystickSetVirtualButton(joystick, 0, SDL_PRESSED); // a: button 1
    // SDL's raw button 10 must come out at index 5: the pad's buttons are renumbered, not passed
    // on in raw order.
    SDL_JoystickSetVirtualButton(joystick, 10, SDL_PRESSED); // right shoulder: button 6
    // The pad was attached without a hat, so the direction must be put together from the cross's
    // buttons: up and right give 4500.
    SDL_JoystickSetVirtualButton(joystick, 11, SDL_PRESSED); // cross up
    SDL_JoystickSetVirtualButton(joystick, 14, SDL_PRESSED); // cross right
    ASSERT_EQ(kSdlDInput.poll(pad), DI_OK);
    DIJoyState state = {};
    ASSERT_EQ(kSdlDInput.getJoystickState(pad, &state), DI_OK);
    EXPECT_EQ(state.axes[DIAXIS_X], 65535);
    EXPECT_EQ(state.axes[DIAXIS_Y], -65535);
    EXPECT_EQ(state.axes[DIAXIS_RZ], -65535);
    // Half of 65535 is 32767.5, here 32768. The right trigger is pulled fully and must not show on
    // this axis.
    EXPECT_EQ(state.axes[DIAXIS_Z], 32768); // the default range's centre: nothing behind it
    EXPECT_EQ(state.buttons[0], kKeyDown);
    EXPECT_EQ(state.buttons[5], kKeyDown);
    EXPECT_EQ(state.buttons[1], 0);
    EXPECT_EQ(state.pov, 4500u);
    SDL_JoystickClose(joystick);
}

TEST_F(SdlDInput, AStickThatCanRumbleOffersEffectsAsRumbles)
{
    // Static because SDL's Rumble is a plain C function pointer, so the lambda cannot capture. The
    // count is reset below since statics outlive one run of the test.
    static int rumbles = 0;
    static Uint16 lastLow = 0;
    rumbles = 0;
    SDL_VirtualJoystickDesc desc = {};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_FLIGHT_STICK;
    desc.naxes = 2;
    desc.nbuttons = 4;
    desc.Rumble = [](void*, Uint16 low, Uint16) {
        ++rumbles;
        lastLow = low;
        return 0;
    };
    int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    virtualSticks_.push_back(SDL_JoystickGetDeviceInstanceID(index));
    DIDevice* stick = make(DIDeviceKind::Joystick, 0, SDL_JoystickGetDeviceGUID(index).data);
    ASSERT_NE(stick, nullptr);
    DIJoyObjects objects = {};
    kSdlDInput.getObjects(stick, &objects);
    // Two axes and no hat leave nothing for throttle, rudder or direction switch.
    EXPECT_FALSE(objects.z);
    EXPECT_FALSE(objects.rz);
    EXPECT_FALSE(objects.pov);
    DIDevCaps caps = {};
    kSdlDInput.getCaps(stick, &caps);
    ASSERT_TRUE(caps.forceFeedback);
    DIEffect hit = {};
    hit.type = DIEffectType::ConstantForce;
    hit.flags = DIEFF_POLAR;
    hit.axisCount = 2;
    hit.durationUs = 200000;
    hit.gain = 10000;
    hit.magnitude = 10000;
    DIEffectObject* effect = nullptr;
    ASSERT_EQ(kSdlDInput.createEffect(stick, &hit, &effect), DI_OK);
    EXPECT_EQ(kSdlDInput.startEffect(effect, 1), DI_OK);
    EXPECT_EQ(rumbles, 1);
    // Both expected levels are even: 65534 is 2 * 32767 at full magnitude, and the later 32766 is
    // 2 * 16383, with 16383 being half of 32767 rounded down.
    EXPECT_EQ(lastLow, 65534);
    hit.direction[0] = 9000;
    // The flag names the part of hit to take over. Neither this change nor the next sets the
    // motors going: the count goes from 1 to 2 with the second start. Turning the direction to
    // 9000 does not alter the strength either.
    EXPECT_EQ(kSdlDInput.setEffectParameters(effect, &hit, DIEP_DIRECTION), DI_OK);
    hit.magnitude = 5000;
    EXPECT_EQ(kSdlDInput.setEffectParameters(effect, &hit, DIEP_TYPESPECIFICPARAMS), DI_OK);
    EXPECT_EQ(kSdlDInput.startEffect(effect, 1), DI_OK);
    EXPECT_EQ(rumbles, 2);
    EXPECT_EQ(lastLow, 32766); // half the level on both motors
    // Released here, before TearDown releases the device it belongs to.
    kSdlDInput.releaseEffect(effect);
}

namespace {
// The input base on the SDL device, on the scripted window system with a memory screen.
class SdlInputBase : public WindowedScreenTest {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        WindowedScreenTest::SetUp();
        // Events alone are started; a test that wants joysticks starts that subsystem itself.
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0);
        gDInput = &kSdlDInput;
        // The key queue, the failure count and the chosen joystick are globals, so they are put
        // back to their starting state for each test.
        gKeyWriteIndex = gKeyReadIndex = -1;
        gKeyCount = 0;
        gJoyPollFailures = 0;
        SYS_SetDeviceGuid(&gDeviceSettings.joystickGuid, nullptr);
    }
    void TearDown() override
    {
        // The base must close while gDInput still points to the device that made its objects, and
        // before SDL itself shuts down. The test below closes the base itself, so this then runs
        // on a closed one.
        IN_Close();
        gDInput = &kScriptedDInput;
        SDL_Quit();
        WindowedScreenTest::TearDown();
    }
};
} // namespace

TEST_F(SdlInputBase, AJoystickThatGoesAwayIsClosedAndTheKeyboardGoesOn)
{
    // Started before the base opens, so that the stick is already there to be found, and matched
    // by the SDL_QuitSubSystem at the end.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 4, 10, 1);
    ASSERT_GE(index, 0);
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    const uint32_t flags = INF_MOUSE | INF_JOYSTICK | INF_ANALOG | INF_FORCE_FEEDBACK | INF_WISH_POV
        | INF_WISH_THROTTLE | INF_WISH_RUDDER;
    InputBase* in = IN_Open(flags);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(in->directInput, nullptr);
    ASSERT_NE(in->joystickDevice, nullptr);
    EXPECT_FALSE(in->flags & INF_FORCE_FEEDBACK); // a virtual stick has no force feedback
    EXPECT_TRUE(in->flags & INF_RUDDER_IN_USE);
    SDL_JoystickSetVirtualAxis(joystick, 0, -32768);
    SDL_JoystickSetVirtualButton(joystick, 0, SDL_PRESSED);
    IN_Poll();
    // The lowest raw value, -32768, lands exactly on the end of the range, -65535, not beyond it.
    EXPECT_EQ(in->joyX, -65535);
    EXPECT_EQ(in->buttonMask, BUTTON_JOY_FIRST);

    // From here the stick is gone while the base still holds its device. The escape press goes
    // through the same poll, to show that a failing joystick does not hold up the keyboard.
    SDL_JoystickClose(joystick);
    SDL_JoystickDetachVirtual(index);
    SDL_Event key = {};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    SDL_PushEvent(&key);
    IN_Poll();
    // The axis and the fire button fall back to rest at the first poll without the stick;
    // otherwise the game would go on steering and firing.
    EXPECT_EQ(in->joyX, 0);
    EXPECT_EQ(in->buttonMask, 0u);
    EXPECT_EQ(IN_ReadKey(), 27);
    // With the poll above this makes 1002 without a stick, by which time the base must have given
    // the device up and cleared the flags for its objects.
    for (int poll = 0; poll < 1001; ++poll)
        IN_Poll();
    EXPECT_EQ(in->joystickDevice, nullptr);
    EXPECT_EQ(in->flags & INF_JOY_OBJECTS, 0u);
    // Empties the key queue, so that the space read below is the next key in it. IN_ReadKey
    // answers 0 when nothing is left.
    while (IN_ReadKey()) { }
    // The event still carries the escape scancode, so this lets escape go before the same variable
    // is turned into a press of space.
    key.type = SDL_KEYUP;
    SDL_PushEvent(&key);
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_SPACE;
    SDL_PushEvent(&key);
    IN_Poll();
    EXPECT_EQ(in->buttonMask, BUTTON_SPACE);
    EXPECT_EQ(IN_ReadKey(), ' ');

    // Plugged in again: found at the next acquisition.
    index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 4, 10, 1);
    ASSERT_GE(index, 0);
    IN_AcquireDevices(0);
    EXPECT_NE(in->joystickDevice, nullptr);
    // The base lets go of the new stick before it is detached and the joystick subsystem ends.
    IN_Close();
    SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}
