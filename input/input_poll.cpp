// The per-frame poll of the input base: the device keyboard, mouse and joystick, or the multimedia
// joysticks, into the button mask, the pointer, the axes and the key queue.

#include <array>
#include <cstring>

#include "graphics2d/services.h"
#include "input/input.h"
#include "input/key_queue.h"
#include "system/services.h"

namespace {
constexpr int32_t kMaxPollFailures = 1000;
constexpr int32_t kRawMiddle = 32765;
constexpr int32_t kAxisStop = 65535;
// Some drivers report a centred hat as 65535 and others as -1; the low word is the same for both.
constexpr uint32_t kPovLowWord = 0xFFFF;

struct SpecialKey {
    uint8_t dik;
    uint32_t bit;
};
constexpr SpecialKey kSpecialKeys[] = {
    {DIK_SPACE, BUTTON_SPACE},
    {DIK_RETURN, BUTTON_RETURN},
    {DIK_LCONTROL, BUTTON_LEFT_CTRL},
    {DIK_LMENU, BUTTON_LEFT_ALT},
    {DIK_RMENU, BUTTON_RIGHT_ALT},
    {DIK_RCONTROL, BUTTON_RIGHT_CTRL},
    {DIK_F8, BUTTON_OPTIONS_MENU},
    {DIK_UP, BUTTON_UP},
    {DIK_DOWN, BUTTON_DOWN},
    {DIK_RIGHT, BUTTON_RIGHT},
    {DIK_LEFT, BUTTON_LEFT},
    {DIK_Q, BUTTON_Q},
    {DIK_W, BUTTON_W},
    {DIK_B, BUTTON_B},
    {DIK_TAB, BUTTON_TAB},
};

// Works the list out into a table at compile time. Keys without a mask bit keep 0, so
// read_keyboard can merge any key's entry without a test.
constexpr std::array<uint32_t, kDikCount> build_key_bits()
{
    std::array<uint32_t, kDikCount> bits {};
    for (const SpecialKey& key : kSpecialKeys)
        bits[key.dik] = key.bit;
    return bits;
}
constexpr auto kKeyBits = build_key_bits();

// Mouse button word bits 0..4 as mask bits.
constexpr uint32_t kMouseBits[kMouseButtons]
    = {BUTTON_MOUSE_LEFT, BUTTON_MOUSE_RIGHT, BUTTON_MOUSE_MIDDLE, BUTTON_MOUSE_FOURTH, BUTTON_MOUSE_FIFTH};

int16_t clamp_to(int32_t value, int32_t high)
{
    return static_cast<int16_t>(value < 0 ? 0 : value > high ? high : value);
}

void visible_size(int32_t* width, int32_t* height)
{
    *width = *height = 0;
    if (!gDisplay)
        return;
    const RBM* visible = gDisplay->visible;
    *width = visible ? visible->width : gDisplay->width;
    *height = visible ? visible->height : gDisplay->height;
}

// A device poll; a device that lost its acquisition is acquired again with the others and polled once
// more.
DIResult poll_device(DIDevice* device)
{
    DIResult result = gDInput->poll(device);
    if (result == DIERR_NOTACQUIRED) {
        IN_AcquireDevices(0);
        result = gDInput->poll(device);
    }
    return result;
}

bool read_failed_for_acquisition(DIResult result)
{
    return result == DIERR_INPUTLOST || result == DIERR_NOTACQUIRED;
}

// Queues the keys that are down and merges their mask bits. When the read still fails after one
// retry, nothing is queued and gShiftDown keeps its last value.
void read_keyboard(InputBase* in)
{
    poll_device(in->keyboardDevice);
    uint8_t keys[kDikCount];
    DIResult result = gDInput->getKeyboardState(in->keyboardDevice, keys);
    if (read_failed_for_acquisition(result)) {
        gDInput->acquire(in->keyboardDevice);
        result = gDInput->getKeyboardState(in->keyboardDevice, keys);
    }
    if (result != DI_OK)
        return;
    gShiftDown = 0;
    // Keys held since the last read are queued first and new presses last, so that the read of the
    // newest key takes a key pressed now over one held down, such as a cursor key that steers.
    for (const bool newPresses : {false, true})
        for (int dik = 0; dik < kDikCount; ++dik) {
            // The second test skips keys that belong to the other pass. With Up held and Space
            // just pressed, the first pass queues Up and the second queues Space.
            if (!(keys[dik] & kKeyDown) || !(gHeldKeys[dik] & kKeyDown) != newPresses)
                continue;
            if (dik == DIK_LSHIFT || dik == DIK_RSHIFT) {
                gShiftDown = 1;
                continue;
            }
            IN_PushKey()->scanCode = static_cast<uint8_t>(dik);
            in->buttonMask |= kKeyBits[dik];
        }
    // Stored after both passes, because both compare against the previous read.
    std::memcpy(gHeldKeys, keys, sizeof gHeldKeys);
}

void read_mouse(InputBase* in)
{
    poll_device(in->mouseDevice);
    DIMouseState mouse = {};
    DIResult result = gDInput->getMouseState(in->mouseDevice, &mouse);
    if (read_failed_for_acquisition(result)) {
        gDInput->acquire(in->mouseDevice);
        result = gDInput->getMouseState(in->mouseDevice, &mouse);
    }
    if (result != DI_OK)
        return;
    if (mouse.dx || mouse.dy) {
        int32_t width, height;
        visible_size(&width, &height);
        // The pointer is clamped but the movement is not tied to it: at 630 on a 640-wide screen a
        // step of 50 gives mouseX 640 and mouseDX 50.
        in->mouseX = clamp_to(in->mouseX + mouse.dx, width);
        in->mouseY = clamp_to(in->mouseY + mouse.dy, height);
        in->mouseDX = static_cast<int16_t>(mouse.dx < INT16_MIN ? INT16_MIN
                : mouse.dx > INT16_MAX                          ? INT16_MAX
                                                                : mouse.dx);
        in->mouseDY = static_cast<int16_t>(mouse.dy < INT16_MIN ? INT16_MIN
                : mouse.dy > INT16_MAX                          ? INT16_MAX
                                                                : mouse.dy);
    }
    in->leftDown = (mouse.buttons[0] & kKeyDown) ? 1 : 0;
    in->rightDown = (mouse.buttons[1] & kKeyDown) ? 1 : 0;
    in->mouseButtons = 0;
    for (int i = 0; i < kMouseButtons; ++i)
        if (mouse.buttons[i] & kKeyDown)
            in->mouseButtons |= static_cast<uint16_t>(1u << i);
}

int32_t sign_of(int32_t value)
{
    return value > 0 ? 1 : value < 0 ? -1 : 0;
}

void clear_stick(InputBase* in)
{
    in->joyButtons = 0;
    in->joyX = in->joyY = 0;
}

void drop_joystick(InputBase* in)
{
    IN_ReleaseEffects();
    gDInput->unacquire(in->joystickDevice);
    gDInput->releaseDevice(in->joystickDevice);
    in->joystickDevice = nullptr;
    clear_stick(in);
    // INF_JOYSTICK is not among these bits, so a later IN_AcquireDevices can open the stored stick
    // again.
    in->flags &= ~INF_JOY_OBJECTS;
}

void read_stick_state(InputBase* in, const DIJoyState& joy)
{
    in->joyButtons = 0;
    for (int i = 0; i < 10; ++i)
        if (joy.buttons[i] & kKeyDown)
            in->joyButtons |= static_cast<uint16_t>(1u << i);
    if (in->flags & INF_ANALOG) {
        in->joyX = joy.axes[DIAXIS_X];
        in->joyY = joy.axes[DIAXIS_Y];
    } else if (in->flags & INF_DIGITAL) {
        in->joyX = sign_of(joy.axes[DIAXIS_X]);
        in->joyY = sign_of(joy.axes[DIAXIS_Y]);
    }
    bool povInUse = (in->flags & INF_POV_FOUND) && (in->flags & INF_POV_IN_USE);
    in->pov = povInUse && (joy.pov & kPovLowWord) != kPovLowWord ? static_cast<int32_t>(joy.pov) : -1;
    if (in->flags & INF_THROTTLE_FOUND) {
        // Dropping the low 8 bits keeps small jitter from counting as movement: 0x80FF and 0x8000
        // both read 0x8000.
        int32_t t = joy.axes[DIAXIS_Z] & ~0xFF;
        if (in->flags & INF_THROTTLE_LIVE) {
            in->throttle = in->throttleRest = t;
        } else {
            // A dormant throttle reads 0 until it leaves its rest position. With rest at 0x8000, a
            // reading of 0x80FF leaves it dormant and 0x8100 wakes it.
            in->throttle = 0;
            if (t != in->throttleRest) {
                in->flags |= INF_THROTTLE_LIVE;
                in->throttle = t;
            }
        }
    } else {
        in->throttle = 0;
    }
    if ((in->flags & INF_RUDDER_FOUND) && (in->flags & INF_RUDDER_IN_USE)) {
        int32_t r = joy.axes[DIAXIS_RZ] & ~0xF;
        // Each poll moves a fifth of the way to the new reading. From 0 with r at 992 the rudder
        // goes to 198, then 356.
        in->rudder = (r + 4 * gRudderSmoothed) / 5;
        gRudderSmoothed = in->rudder;
    } else {
        in->rudder = 0;
    }
}

void read_joystick(InputBase* in)
{
    DIResult result = poll_device(in->joystickDevice);
    if (!in->joystickDevice)
        return; // the acquisition found it gone
    // DI_NOEFFECT comes from a device that needs no polling, so it counts as success.
    if (result != DI_OK && result != DI_NOEFFECT) {
        // A stick that went away must not hold its last deflection while the failures are counted.
        if (result == DIERR_INPUTLOST)
            clear_stick(in);
        // Counts failures in a row, as one good poll resets it; the stick is dropped at the
        // 1001st.
        if (++gJoyPollFailures > kMaxPollFailures)
            drop_joystick(in);
        return;
    }
    gJoyPollFailures = 0;
    DIJoyState joy = {};
    result = gDInput->getJoystickState(in->joystickDevice, &joy);
    // Lost between the poll and the read: acquiring zeroes the stick's axes and buttons, and the
    // next poll reads it afresh.
    if (result == DIERR_INPUTLOST)
        IN_AcquireDevices(0);
    if (result == DI_OK)
        read_stick_state(in, joy);
}

// 16-bit arithmetic of the calibration, saturated where the raw values would wrap.
int16_t saturate16(int32_t value)
{
    return static_cast<int16_t>(value < INT16_MIN ? INT16_MIN : value > INT16_MAX ? INT16_MAX : value);
}

// Learns the range of an axis from the values seen. A value past a limit moves that limit by a
// sixteenth of the overshoot and is cut to it: with limits of -1000 and 1000, v = 9000 makes the
// maximum 1500 and the band 250, and 1500 is returned. A limit that is not passed creeps back
// towards the centre by 1 a call, as far as its conditions allow.
int16_t calibrate(JoystickCalibration* axis, int16_t v)
{
    if (v > axis->maximum) {
        axis->maximum = saturate16(axis->maximum + ((v - axis->maximum) >> 4));
        axis->band = saturate16((axis->maximum - axis->minimum) / 10);
        v = axis->maximum;
    } else if (axis->maximum > axis->band + 1000 && axis->maximum - 1 > axis->centre) {
        --axis->maximum; // creeps back, but never down to the centre
    }
    if (v < axis->minimum) {
        axis->minimum = saturate16(axis->minimum - ((axis->minimum - v) >> 4));
        axis->band = saturate16((axis->maximum - axis->minimum) / 20);
        v = axis->minimum;
    } else if (axis->minimum < axis->band - 1000 && axis->minimum + 1 < axis->centre) {
        ++axis->minimum;
    }
    return v;
}

// Scales a calibrated value to -65535..65535, with the band around the centre taken as 0. With
// centre 0, maximum 1500 and band 250, v = 250 gives 0 and v = 1500 gives 1250 * 65535 / 1500 =
// 54612. v has to come from calibrate: a v above the centre then means a maximum above it too, so
// the divisor is not 0.
int32_t analog_value(const JoystickCalibration& axis, int32_t v)
{
    int32_t centre = axis.centre, band = axis.band;
    if (v > centre) {
        int32_t w = v < centre + band ? centre : v - band;
        // The product needs 64 bits: a distance of 40000 times 65535 does not fit in 32.
        return static_cast<int32_t>(static_cast<int64_t>(w - centre) * kAxisStop / (axis.maximum - centre));
    }
    if (v < centre) {
        int32_t w = v > centre - band ? centre : v + band;
        return static_cast<int32_t>(static_cast<int64_t>(w - centre) * kAxisStop / (centre - axis.minimum));
    }
    return 0;
}

// The edge of the band still reads 0: with centre 0 and band 250, 250 gives 0 and 251 gives 1.
int32_t digital_value(const JoystickCalibration& axis, int32_t v)
{
    return v > axis.centre + axis.band ? 1 : v < axis.centre - axis.band ? -1 : 0;
}
// The multimedia joysticks: buttons of both, the first one's axes calibrated and scaled.
void read_multimedia_joysticks()
{
    InputBase* in = gInputBase;
    if (!in)
        return;
    JoyInfo a = {}, b = {};
    bool haveA = (in->flags & INF_JOYSTICK) && gDInput->joyGetPos(0, &a);
    bool haveB = (in->flags & INF_JOYSTICK2) && gDInput->joyGetPos(1, &b);
    // The first stick supplies buttons 1 and 2 and the second buttons 3 and 4, so the two never
    // overlap in the word.
    in->joyButtons = static_cast<uint16_t>((haveA ? a.buttons & 0x3 : 0) | (haveB ? b.buttons & 0xC : 0));
    if (!(in->flags & INF_JOYSTICK) || !haveA)
        return;
    const uint32_t raw[2] = {a.x, a.y};
    int32_t value[2] = {};
    for (int i = 0; i < 2; ++i) {
        JoystickCalibration& axis = gJoystickCalibration[i];
        int16_t v = calibrate(&axis, saturate16(static_cast<int32_t>(raw[i]) - kRawMiddle));
        if (in->flags & INF_ANALOG)
            value[i] = analog_value(axis, v);
        else if (in->flags & INF_DIGITAL)
            value[i] = digital_value(axis, v);
    }
    if (in->flags & (INF_ANALOG | INF_DIGITAL)) {
        in->joyX = value[0];
        in->joyY = value[1];
    }
}

} // namespace

// Answers 1 even when a single device could not be read; 0 sends IN_Poll to the multimedia
// joysticks.
int32_t IN_ReadDirectInput()
{
    InputBase* in = gInputBase;
    if (!in || !in->directInput)
        return 0;
    if (in->keyboardDevice)
        read_keyboard(in);
    if (in->mouseInUse && in->mouseDevice)
        read_mouse(in);
    if ((in->flags & INF_JOYSTICK) && in->joystickDevice)
        read_joystick(in);
    return 1;
}

void IN_Poll()
{
    InputBase* in = gInputBase;
    if (in) {
        // Cleared before the devices are read, since read_keyboard merges its bits straight into
        // the mask.
        in->buttonMask = 0;
        in->mouseDX = in->mouseDY = 0;
        if (!IN_ReadDirectInput() && (in->flags & (INF_JOYSTICK | INF_JOYSTICK2)))
            read_multimedia_joysticks();
    }
    if (gRedrawRequest) {
        GUI_ClearScreen();
        gRedrawRequest = 0;
    }
    if (!in)
        return;
    // Mouse and joystick bits are merged from their words after the reads, so they also work when
    // the window messages or multimedia joysticks filled those words.
    for (int i = 0; i < kMouseButtons; ++i)
        if (in->mouseButtons & (1u << i))
            in->buttonMask |= kMouseBits[i];
    // Button 1 lands on 0x20 and button 10 on 0x20 << 9 = 0x4000, just below BUTTON_SPACE.
    if (in->flags & INF_JOYSTICK)
        for (int i = 0; i < 10; ++i)
            if (in->joyButtons & (1u << i))
                in->buttonMask |= BUTTON_JOY_FIRST << i;
}
