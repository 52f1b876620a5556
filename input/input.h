#pragma once
// The input base: keyboard, mouse and joystick as the game sees them, rebuilt by every poll into one
// button mask, the pointer, the stick axes, hat, throttle and rudder, and fed into the key queue. The
// devices come through the input device; without its input service the multimedia joysticks and the
// window messages (the window procedure) feed the same record.

#include <cstdint>

#include "platform/dinput/dinput.h"

// Input flags word.
constexpr uint32_t INF_MOUSE = 0x1;
constexpr uint32_t INF_JOYSTICK = 0x2;
constexpr uint32_t INF_JOYSTICK2 = 0x8;
constexpr uint32_t INF_JOY_SWAP_RUDDER = 0x20;
constexpr uint32_t INF_MOUSE_SWAP_RUDDER = 0x40;
constexpr uint32_t INF_JOY_INVERT_TILT = 0x80;
constexpr uint32_t INF_ANALOG = 0x100;
constexpr uint32_t INF_DIGITAL = 0x200;
constexpr uint32_t INF_NEWEST_KEY_ONLY = 0x1000; // read only the newest queued key
constexpr uint32_t INF_NEVER_BLOCK = 0x4000; // the pumps never block while it is set
constexpr uint32_t INF_POV_FOUND = 0x8000;
constexpr uint32_t INF_POV_IN_USE = 0x10000;
constexpr uint32_t INF_THROTTLE_FOUND = 0x20000;
constexpr uint32_t INF_THROTTLE_LIVE = 0x40000;
constexpr uint32_t INF_RUDDER_FOUND = 0x80000;
constexpr uint32_t INF_RUDDER_IN_USE = 0x100000;
constexpr uint32_t INF_FORCE_FEEDBACK = 0x200000;
constexpr uint32_t INF_JOY_INVERT_RUDDER = 0x400000;
constexpr uint32_t INF_MOUSE_INVERT_TILT = 0x800000;
constexpr uint32_t INF_WISH_POV = 0x10000000;
constexpr uint32_t INF_WISH_THROTTLE = 0x20000000;
constexpr uint32_t INF_WISH_RUDDER = 0x40000000;
// The joystick objects' bits, cleared before they are looked for and when the joystick is dropped.
constexpr uint32_t INF_JOY_OBJECTS = 0x1f8000;

// ButtonMask bits.
constexpr uint32_t BUTTON_MOUSE_LEFT = 0x1;
constexpr uint32_t BUTTON_MOUSE_MIDDLE = 0x2;
constexpr uint32_t BUTTON_MOUSE_FOURTH = 0x4;
constexpr uint32_t BUTTON_MOUSE_FIFTH = 0x8;
constexpr uint32_t BUTTON_MOUSE_RIGHT = 0x10;
constexpr uint32_t BUTTON_JOY_FIRST = 0x20; // joystick button 1; buttons 2..10 follow
constexpr uint32_t BUTTON_SPACE = 0x8000;
constexpr uint32_t BUTTON_RETURN = 0x10000;
constexpr uint32_t BUTTON_LEFT_CTRL = 0x20000;
constexpr uint32_t BUTTON_LEFT_ALT = 0x40000;
constexpr uint32_t BUTTON_RIGHT_ALT = 0x80000;
constexpr uint32_t BUTTON_RIGHT_CTRL = 0x100000;
constexpr uint32_t BUTTON_OPTIONS_MENU = 0x200000; // F8
constexpr uint32_t BUTTON_UP = 0x400000;
constexpr uint32_t BUTTON_DOWN = 0x800000;
constexpr uint32_t BUTTON_RIGHT = 0x1000000;
constexpr uint32_t BUTTON_LEFT = 0x2000000;
constexpr uint32_t BUTTON_Q = 0x4000000;
constexpr uint32_t BUTTON_W = 0x8000000;
constexpr uint32_t BUTTON_B = 0x10000000;
constexpr uint32_t BUTTON_TAB = 0x20000000;

// Force-feedback effect kinds.
constexpr uint32_t FF_CENTRE_SPRING = 8; // constant, runs from its creation on
constexpr uint32_t FF_HIT = 1; // constant, polar: a new direction before each start
constexpr uint32_t FF_SHAKE = 2; // periodic along the horizontal axis
constexpr uint32_t FF_BUMP = 4; // constant along the vertical axis

constexpr int kEffectSlots = 10;

struct FFEffectSlot {
    uint32_t kind;
    DIEffectObject* effect;
};

struct InputBase {
    uint32_t flags;
    int32_t joyX, joyY; // -65535..65535 (analog) or -1/0/1 (digital)
    int16_t mouseX, mouseY; // 0..width and 0..height of the visible bitmap, both inclusive
    int16_t mouseDX, mouseDY; // movement of this poll (of the last message on the message path)
    int32_t mouseInUse;
    int32_t leftDown, rightDown;
    uint16_t joyButtons; // bit n: button n + 1
    uint16_t mouseButtons; // bit 0 left, 1 right, 2 middle, 3 fourth, 4 fifth
    uint32_t buttonMask;
    int32_t pov; // hundredths of a degree, -1 centred or not in use
    int32_t throttle; // 0..65535, low 8 bits clear; 0 while dormant
    int32_t throttleRest;
    int32_t rudder;
    // 1 from the open on: the message-path mouse is captured (relative to the window centre); the window
    // procedure clears and sets it on task switches.
    int32_t relativeMouse;
    int32_t effectCount;
    FFEffectSlot effects[kEffectSlots];
    DInput* directInput; // null: the multimedia joysticks and the window messages feed input
    DIDevice* mouseDevice;
    DIDevice* keyboardDevice;
    DIDevice* joystickDevice;
    // Written only by the window procedure, while the device keyboard or mouse is missing.
    uint32_t lastMouseTime;
    int32_t keyPressed;
    int32_t leftPressed, rightPressed; // the second flag of each button's pair
    int32_t doubleClick;
};

// One axis of the first multimedia joystick's self-calibration.
struct JoystickCalibration {
    int16_t maximum, minimum, centre, band;
};

extern InputBase* gInputBase;
// Set by a device re-open; the next poll clears and presents the screen once.
extern int32_t gRedrawRequest;
extern int32_t gRudderSmoothed;
extern int32_t gJoyPollFailures;
// The keys down at the last keyboard read, forgotten whenever the devices are acquired: a key down now
// but not then is a new press.
extern uint8_t gHeldKeys[kDikCount];
extern JoystickCalibration gJoystickCalibration[2]; // horizontal, vertical
// The chosen joystick (gDeviceSettings.joystickGuid), the dead zone in percent
// (gDeviceSettings.joystickDeadZone) and the force-feedback gain level (gDeviceSettings.forceFeedbackGain)
// live with the device settings.

// Null without a screen or memory; otherwise the base, with the devices the flags ask for.
InputBase* IN_Open(uint32_t inputFlags);
void IN_Close();
// 1 when the input service and its keyboard (and mouse, when asked for) are made; 0 leaves the base
// with no service, for the fallback.
int32_t IN_CreateDirectInput();
int32_t IN_OpenJoystick(const uint8_t guid[kGuidBytes]);
int32_t IN_SetJoystickRanges();
void IN_AcquireDevices(int32_t release);
void IN_SetCooperativeWindow(PlatWindow window);
void IN_Poll();
// 1 when the input service is open and its devices were read; 0 otherwise.
int32_t IN_ReadDirectInput();
int32_t IN_CenterJoystick(int32_t which);

// The force-feedback slots: kinds 8, 1, 2, 4 in that order.
void IN_DefaultEffects();
DIEffectObject* IN_CreateEffect(uint32_t kind);
// Releases every slot's effect (the slots keep their kinds).
void IN_ReleaseEffects();
// Releases the effects and makes every slot's effect again.
void IN_CreateEffects();
