#pragma once
// The input device: keyboard state in DirectInput key codes, mouse movement and buttons, joysticks with
// their axes, hat, buttons and force-feedback effects, and the multimedia joystick service the game falls
// back on. Back ends: SDL2 (sdl_dinput.cpp) and a scripted one for tests (scripted_dinput.cpp). The
// shapes and numbers are the ones the game uses; axis ranges and dead zones are applied here, the same
// way for both back ends.

#include <cstdint>

#include "platform/os/os.h"

using DIResult = int32_t;
constexpr DIResult DI_OK = 0;
constexpr DIResult DI_NOEFFECT = 1; // a device that needs no polling
constexpr DIResult DIERR_GENERIC = -1;
constexpr DIResult DIERR_NOTACQUIRED = -2;
constexpr DIResult DIERR_INPUTLOST = -3;
constexpr DIResult DIERR_UNSUPPORTED = -4;

// Cooperative levels.
constexpr uint32_t DISCL_EXCLUSIVE = 0x1;
constexpr uint32_t DISCL_NONEXCLUSIVE = 0x2;
constexpr uint32_t DISCL_FOREGROUND = 0x4;

// DirectInput key codes the input code names.
constexpr int DIK_TAB = 15;
constexpr int DIK_Q = 16;
constexpr int DIK_W = 17;
constexpr int DIK_RETURN = 28;
constexpr int DIK_LCONTROL = 29;
constexpr int DIK_LSHIFT = 42;
constexpr int DIK_B = 48;
constexpr int DIK_RSHIFT = 54;
constexpr int DIK_LMENU = 56;
constexpr int DIK_SPACE = 57;
constexpr int DIK_F8 = 66;
constexpr int DIK_RCONTROL = 157;
constexpr int DIK_RMENU = 184;
constexpr int DIK_UP = 200;
constexpr int DIK_LEFT = 203;
constexpr int DIK_RIGHT = 205;
constexpr int DIK_DOWN = 208;
constexpr int kDikCount = 256;
constexpr uint8_t kKeyDown = 0x80; // a state byte of a held key

constexpr int kGuidBytes = 16;
constexpr int kJoyButtons = 32;
constexpr int kMouseButtons = 5; // left, right, middle, fourth, fifth

enum class DIDeviceKind { Keyboard, Mouse, Joystick };
// The axes of a joystick the game reads.
enum DIAxis { DIAXIS_X, DIAXIS_Y, DIAXIS_Z, DIAXIS_RZ, kDIAxisCount };

struct DIMouseState {
    int32_t dx, dy; // movement since the last read, in pixels of the frame shown in the window
    uint8_t buttons[kMouseButtons]; // 0x80 while held
};

struct DIJoyState {
    int32_t axes[kDIAxisCount]; // in the ranges set on the device, dead zones applied
    uint32_t pov; // hundredths of a degree clockwise from up; 0xFFFFFFFF centred
    uint8_t buttons[kJoyButtons]; // 0x80 while held
};

// The objects a joystick offers.
struct DIJoyObjects {
    bool z; // a throttle lever (Z axis or slider)
    bool rz; // a rudder (twist)
    bool pov; // a hat
};

struct DIDevCaps {
    bool forceFeedback;
};

enum class DIEffectType { ConstantForce, Periodic };
constexpr uint32_t DIEFF_CARTESIAN = 0x10;
constexpr uint32_t DIEFF_POLAR = 0x20;
constexpr uint32_t kInfiniteDuration = 0xFFFFFFFF;
// SetParameters flags: the new direction, the new magnitude (and period), no restart of a running effect.
constexpr uint32_t DIEP_DIRECTION = 0x40;
constexpr uint32_t DIEP_TYPESPECIFICPARAMS = 0x100;
constexpr uint32_t DIEP_NORESTART = 0x40000000;

struct DIEffect {
    DIEffectType type;
    uint32_t flags; // DIEFF_CARTESIAN or DIEFF_POLAR
    int32_t axisCount; // 1 or 2
    int32_t axes[2]; // DIAXIS_X, DIAXIS_Y
    int32_t direction[2]; // cartesian: (x, y); polar: hundredths of a degree, then 0
    uint32_t durationUs; // kInfiniteDuration for no end
    int32_t gain; // 0..10000
    int32_t magnitude; // 0..10000
    uint32_t periodUs; // periodic only
    uint32_t fadeTimeUs; // periodic only: fade to level 0 over this time at the end; 0 for none
};

struct DInput;
struct DIDevice;
struct DIEffectObject;

// The multimedia joystick service: raw positions 0..65535 and buttons 1..4 as bits 0..3.
struct JoyInfo {
    uint32_t x, y, z;
    uint32_t buttons;
};

// The joystick's instance GUID and its product name (Windows-1252); false stops the enumeration.
using DIJoystickCallback = bool (*)(const uint8_t guid[kGuidBytes], const char* name, void* context);

struct PlatformDInput {
    DIResult (*create)(DInput** input);
    void (*release)(DInput* input);
    // The joystick for Joystick; guid is ignored for the keyboard and the mouse.
    DIResult (*createDevice)(DInput* input, DIDeviceKind kind, const uint8_t* guid, DIDevice** device);
    void (*releaseDevice)(DIDevice* device);
    void (*enumJoysticks)(DInput* input, DIJoystickCallback callback, void* context);
    bool (*isAttached)(DInput* input, const uint8_t guid[kGuidBytes]);
    DIResult (*setCooperativeLevel)(DIDevice* device, PlatWindow window, uint32_t flags);
    DIResult (*acquire)(DIDevice* device);
    DIResult (*unacquire)(DIDevice* device);
    DIResult (*poll)(DIDevice* device);
    DIResult (*getKeyboardState)(DIDevice* device, uint8_t keys[kDikCount]);
    DIResult (*getMouseState)(DIDevice* device, DIMouseState* state);
    DIResult (*getJoystickState)(DIDevice* device, DIJoyState* state);
    DIResult (*getObjects)(DIDevice* device, DIJoyObjects* objects);
    DIResult (*getCaps)(DIDevice* device, DIDevCaps* caps);
    DIResult (*setAxisRange)(DIDevice* device, DIAxis axis, int32_t minimum, int32_t maximum);
    // In 1/10000 of the range on either side of the centre.
    DIResult (*setDeadZone)(DIDevice* device, DIAxis axis, int32_t deadZone);
    DIResult (*setAutocenter)(DIDevice* device, bool on);
    // Whether the device offers an effect of the type.
    bool (*hasEffect)(DIDevice* device, DIEffectType type);
    DIResult (*createEffect)(DIDevice* device, const DIEffect* effect, DIEffectObject** object);
    DIResult (*startEffect)(DIEffectObject* object, uint32_t iterations);
    DIResult (*setEffectParameters)(DIEffectObject* object, const DIEffect* effect, uint32_t flags);
    void (*releaseEffect)(DIEffectObject* object);
    // The multimedia service: number of devices it can serve, and the position of one (false: none).
    uint32_t (*joyGetNumDevs)();
    bool (*joyGetPos)(uint32_t id, JoyInfo* info);
};

// The device in use: the scripted back end until the executable installs the real one.
extern const PlatformDInput* gDInput;
extern const PlatformDInput kScriptedDInput;

// Range and dead zone of one axis, as set on a device.
struct DIAxisSetting {
    int32_t minimum, maximum;
    int32_t deadZone; // 1/10000 of each half
};
constexpr DIAxisSetting kDefaultAxisSetting = {0, 65535, 0};

// A raw axis value (-32768..32767, clamped to -32767) in the axis's range: inside the dead zone the
// centre, outside it rescaled so that the zone's edge is the centre and the stop is the range's end.
int32_t PLAT_ScaleAxis(int32_t raw, const DIAxisSetting& setting);
// The hat direction of SDL's hat bits (up 1, right 2, down 4, left 8) in hundredths of a degree.
uint32_t PLAT_HatDirection(uint8_t hatBits);
