/*
 * Opens, acquires and closes the input devices behind one shared record, gInputBase. IN_Open
 * allocates the record and tries DirectInput, and when that fails it looks for multimedia
 * joysticks instead. IN_OpenJoystick swaps in a stick, notes which of its controls are used, sets
 * its ranges and then has IN_AcquireDevices acquire the devices; that function in turn opens the
 * stored stick when none is open. The device functions find the record through gInputBase, so
 * IN_Open must come first, and IN_Close frees it.
 */
#include "input/input.h"

#include <cstring>

#include "graphics2d/services.h"
#include "system/services.h"

InputBase* gInputBase = nullptr;
int32_t gRedrawRequest = 0;
int32_t gRudderSmoothed = 0;
uint8_t gHeldKeys[kDikCount] = {};
int32_t gJoyPollFailures = 0;
JoystickCalibration gJoystickCalibration[2] = {};

namespace {
constexpr int32_t kRawMiddle = 32765;
constexpr int32_t kCalibrationSpan = 1000;
constexpr int32_t kAxisStop = 65535;
constexpr uint32_t kStickLevel = DISCL_EXCLUSIVE | DISCL_FOREGROUND;
constexpr uint32_t kKeyboardLevel = DISCL_NONEXCLUSIVE | DISCL_FOREGROUND;

void release_device(DIDevice** device)
{
    if (!*device)
        return;
    gDInput->unacquire(*device);
    gDInput->releaseDevice(*device);
    *device = nullptr;
}

// Undoes a partly built service. The joystick is not touched, because it is opened only after the
// mouse and keyboard have succeeded.
void release_service(InputBase* in)
{
    release_device(&in->mouseDevice);
    release_device(&in->keyboardDevice);
    if (in->directInput)
        gDInput->release(in->directInput);
    in->directInput = nullptr;
    in->mouseInUse = 0;
}

// The context must hold kGuidBytes + 1 bytes: the last one is a found flag, by which
// open_first_joystick tells a hit from its zeroed buffer.
bool take_first(const uint8_t guid[kGuidBytes], const char*, void* context)
{
    auto* found = static_cast<uint8_t*>(context);
    for (int i = 0; i < kGuidBytes; ++i)
        found[i] = guid[i];
    found[kGuidBytes] = 1;
    return false;
}

// The stored joystick when it is attached, else the first attached one, which becomes the stored one.
void open_first_joystick(InputBase* in)
{
    DeviceGuid* chosen = gDeviceSettings.joystickGuid;
    if (chosen && gDInput->isAttached(in->directInput, chosen->bytes)) {
        IN_OpenJoystick(chosen->bytes);
        return;
    }
    SYS_SetDeviceGuid(&gDeviceSettings.joystickGuid, nullptr);
    uint8_t found[kGuidBytes + 1] = {};
    gDInput->enumJoysticks(in->directInput, take_first, found);
    if (!found[kGuidBytes])
        return;
    if (SYS_SetDeviceGuid(&gDeviceSettings.joystickGuid, found) && gDeviceSettings.joystickGuid)
        IN_OpenJoystick(gDeviceSettings.joystickGuid->bytes);
}

void open_multimedia_joysticks(InputBase* in)
{
    in->flags &= ~(INF_JOYSTICK | INF_JOYSTICK2);
    uint32_t count = gDInput->joyGetNumDevs();
    if (count == 0)
        return;
    JoyInfo info;
    if (gDInput->joyGetPos(0, &info)) {
        in->flags |= INF_JOYSTICK;
        IN_CenterJoystick(1);
    }
    if (count >= 2 && gDInput->joyGetPos(1, &info))
        in->flags |= INF_JOYSTICK2;
}

int16_t centre_of(uint32_t raw)
{
    // A centre at the end of the raw range would push the calibration limits out of 16 bits.
    int32_t centre = static_cast<int32_t>(raw) - kRawMiddle;
    // The limit is 32767 - 1000 = 31767: a raw 65535 gives 32770, is cut to 31767, and the maximum
    // then lands on 32767.
    constexpr int32_t limit = INT16_MAX - kCalibrationSpan;
    return static_cast<int16_t>(centre < -limit ? -limit : centre > limit ? limit : centre);
}

// Starts an axis with a narrow range that calibrate widens as the stick moves: raw 32765 gives
// centre 0 and limits of -1000 and 1000.
void centre_axis(JoystickCalibration* axis, uint32_t raw)
{
    axis->centre = centre_of(raw);
    axis->maximum = static_cast<int16_t>(axis->centre + kCalibrationSpan);
    axis->minimum = static_cast<int16_t>(axis->centre - kCalibrationSpan);
    axis->band = 0;
}
} // namespace

InputBase* IN_Open(uint32_t inputFlags)
{
    if (!gDisplay)
        return nullptr;
    // Cleared memory makes the device pointers null, which the release and acquire code relies on.
    auto* base = static_cast<InputBase*>(SYS_AllocMem(sizeof(InputBase), MEMF_CLEAR));
    if (!base)
        return nullptr;
    base->flags = inputFlags;
    base->relativeMouse = 1;
    // Zero would be a real hat direction, so centred needs -1.
    base->pov = -1;
    // Published before the next call, which finds the record through this global.
    gInputBase = base;
    if (!IN_CreateDirectInput()) {
        base->directInput = nullptr;
        if (base->flags & INF_MOUSE)
            base->mouseInUse = 1;
        if (base->flags & (INF_JOYSTICK | INF_JOYSTICK2))
            open_multimedia_joysticks(base);
    }
    return base;
}

int32_t IN_CreateDirectInput()
{
    InputBase* in = gInputBase;
    if (!in || gDInput->create(&in->directInput) != DI_OK) {
        if (in)
            in->directInput = nullptr;
        return 0;
    }
    if (in->flags & INF_MOUSE) {
        if (gDInput->createDevice(in->directInput, DIDeviceKind::Mouse, nullptr, &in->mouseDevice) != DI_OK
            || gDInput->setCooperativeLevel(in->mouseDevice, gMainWindow, kStickLevel) != DI_OK) {
            release_service(in);
            return 0;
        }
        in->mouseInUse = 1;
    }
    if (gDInput->createDevice(in->directInput, DIDeviceKind::Keyboard, nullptr, &in->keyboardDevice) != DI_OK
        || gDInput->setCooperativeLevel(in->keyboardDevice, gMainWindow, kKeyboardLevel) != DI_OK) {
        release_service(in);
        return 0;
    }
    if (in->flags & (INF_JOYSTICK | INF_JOYSTICK2)) {
        // The flag returns only when IN_OpenJoystick succeeds; finding no stick is not a failure
        // of the service.
        in->flags &= ~INF_JOYSTICK;
        open_first_joystick(in);
    }
    IN_AcquireDevices(0);
    return 1;
}

int32_t IN_OpenJoystick(const uint8_t guid[kGuidBytes])
{
    InputBase* in = gInputBase;
    if (!in || !in->directInput)
        return 0;
    // Effects belong to the old stick, so they are released before it.
    IN_ReleaseEffects();
    release_device(&in->joystickDevice);
    if (gDInput->createDevice(in->directInput, DIDeviceKind::Joystick, guid, &in->joystickDevice) != DI_OK) {
        in->joystickDevice = nullptr;
        return 0;
    }
    in->flags &= ~INF_JOY_OBJECTS;
    DIJoyObjects objects = {};
    DIDevCaps caps = {};
    bool made = gDInput->getObjects(in->joystickDevice, &objects) == DI_OK;
    if (made) {
        if (objects.rz && (in->flags & INF_WISH_RUDDER))
            in->flags |= INF_RUDDER_FOUND | INF_RUDDER_IN_USE;
        if (objects.pov && (in->flags & INF_WISH_POV))
            in->flags |= INF_POV_FOUND | INF_POV_IN_USE;
        if (objects.z && (in->flags & INF_WISH_THROTTLE))
            in->flags |= INF_THROTTLE_FOUND | INF_THROTTLE_LIVE;
        // The ranges come after the flags above, because IN_SetJoystickRanges reads them to decide
        // whether rudder and throttle are set up.
        made = gDInput->setCooperativeLevel(in->joystickDevice, gMainWindow, kStickLevel) == DI_OK
            && IN_SetJoystickRanges() && gDInput->getCaps(in->joystickDevice, &caps) == DI_OK;
    }
    if (!made) {
        release_device(&in->joystickDevice);
        in->flags &= ~INF_JOY_OBJECTS;
        return 0;
    }
    in->flags |= INF_JOYSTICK;
    if (caps.forceFeedback && (in->flags & INF_FORCE_FEEDBACK))
        IN_CreateEffects();
    else if (!caps.forceFeedback)
        in->flags &= ~INF_FORCE_FEEDBACK;
    IN_AcquireDevices(0);
    return 1;
}

// Leaves the stick unacquired, since DirectInput refuses range changes on an acquired device; the
// caller acquires it again. The first refused setting ends with 0, and IN_OpenJoystick then drops
// the stick.
int32_t IN_SetJoystickRanges()
{
    InputBase* in = gInputBase;
    if (!in || !in->joystickDevice)
        return 0;
    DIDevice* stick = in->joystickDevice;
    gDInput->unacquire(stick);
    struct Range {
        DIAxis axis;
        bool used;
        int32_t minimum;
    };
    const Range ranges[] = {{DIAXIS_X, true, -kAxisStop}, {DIAXIS_Y, true, -kAxisStop},
        {DIAXIS_RZ, (in->flags & INF_RUDDER_IN_USE) != 0, -kAxisStop},
        {DIAXIS_Z, (in->flags & INF_THROTTLE_LIVE) != 0, 0}};
    // The stored dead zone is a percentage; anything outside 0..100 is taken at the nearest end.
    int32_t percent = gDeviceSettings.joystickDeadZone;
    // DirectInput counts the dead zone in hundredths of a percent: 15 becomes 1500, and 120 is cut
    // to 100 and becomes 10000.
    int32_t deadZone = (percent < 0 ? 0 : percent > 100 ? 100 : percent) * 100;
    for (const Range& range : ranges)
        if (range.used && gDInput->setAxisRange(stick, range.axis, range.minimum, kAxisStop) != DI_OK)
            return 0;
    for (const Range& range : ranges)
        if (range.used && gDInput->setDeadZone(stick, range.axis, deadZone) != DI_OK)
            return 0;
    return 1;
}

// A non-zero argument lets the devices go and zero acquires them. Either way the buttons, stick
// axes and held keys are forgotten first, so nothing stays pressed across the change.
void IN_AcquireDevices(int32_t release)
{
    InputBase* in = gInputBase;
    if (!in)
        return;
    in->joyButtons = 0;
    in->joyX = in->joyY = 0;
    in->buttonMask = 0;
    in->leftDown = in->rightDown = 0;
    in->mouseButtons = 0;
    std::memset(gHeldKeys, 0, sizeof gHeldKeys);
    DIDevice* devices[] = {in->mouseDevice, in->keyboardDevice};
    if (release) {
        for (DIDevice* device : devices)
            if (device)
                gDInput->unacquire(device);
        if (in->joystickDevice)
            gDInput->unacquire(in->joystickDevice);
        return;
    }
    for (DIDevice* device : devices)
        if (device)
            gDInput->acquire(device);
    if (in->joystickDevice) {
        if (gDInput->acquire(in->joystickDevice) == DI_OK && (in->flags & INF_FORCE_FEEDBACK))
            IN_CreateEffects();
    } else if (in->directInput && (in->flags & (INF_JOYSTICK | INF_JOYSTICK2))
        && gDeviceSettings.joystickGuid) {
        // On success IN_OpenJoystick calls back here, but joystickDevice is set by then, so the
        // other branch runs and the recursion ends.
        IN_OpenJoystick(gDeviceSettings.joystickGuid->bytes);
    }
}

void IN_SetCooperativeWindow(PlatWindow window)
{
    InputBase* in = gInputBase;
    if (!in)
        return;
    // The cooperative level is changed on unacquired devices, so they are let go here and taken
    // back at the end.
    IN_AcquireDevices(1);
    if (in->mouseDevice)
        gDInput->setCooperativeLevel(in->mouseDevice, window, kStickLevel);
    if (in->keyboardDevice)
        gDInput->setCooperativeLevel(in->keyboardDevice, window, kKeyboardLevel);
    if (in->joystickDevice)
        gDInput->setCooperativeLevel(in->joystickDevice, window, kStickLevel);
    IN_AcquireDevices(0);
}

void IN_Close()
{
    InputBase* in = gInputBase;
    if (!in)
        return;
    release_device(&in->mouseDevice);
    release_device(&in->keyboardDevice);
    // Effects go before their stick, and the devices before the service that made them.
    IN_ReleaseEffects();
    release_device(&in->joystickDevice);
    if (in->directInput)
        gDInput->release(in->directInput);
    in->directInput = nullptr;
    SYS_FreeMem(in, sizeof(InputBase));
    gInputBase = nullptr;
}

// Takes the present position as the rest position, so the stick must be untouched. Numbers other
// than 1 change nothing, and the answer is 1 even when the read fails.
int32_t IN_CenterJoystick(int32_t which)
{
    JoyInfo info;
    if (which == 1 && gDInput->joyGetPos(0, &info)) {
        centre_axis(&gJoystickCalibration[0], info.x);
        centre_axis(&gJoystickCalibration[1], info.y);
    }
    return 1;
}
