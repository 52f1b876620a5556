#pragma once
// Controls of the scripted input back end used by tests: the keys, mouse and joysticks a test sets
// before each poll, answers it can make fail, and a record of the calls that change device state
// (acquisition, cooperative levels, effects).

#include <deque>
#include <string>
#include <vector>

#include "platform/dinput/dinput.h"

struct ScriptedJoystick {
    uint8_t guid[kGuidBytes] = {};
    std::string name = "Joystick";
    bool attached = true;
    int32_t raw[kDIAxisCount] = {}; // -32768..32767
    uint8_t hat = 0; // SDL's hat bits; 0 centred
    uint32_t buttons = 0; // bit n: button n + 1
    DIJoyObjects objects = {true, true, true};
    bool forceFeedback = false;
    bool constantForce = true, periodic = true; // the effects a force-feedback stick offers
    DIResult pollAnswer = DI_OK; // what every poll of this stick answers
};

struct ScriptedEffect {
    DIEffect effect;
    bool released = false;
    int starts = 0;
    int updates = 0;
};

// One poll's input: applied when the keyboard is polled, which each input poll does first.
struct ScriptedInputFrame {
    std::vector<int> held; // key codes held in this poll; every other key is up
    int32_t mouseDx = 0, mouseDy = 0;
    uint8_t mouseButtons = 0;
    bool movesStick = false; // the first stick takes the values below
    int32_t stickRaw[kDIAxisCount] = {};
    uint8_t stickHat = 0;
    uint32_t stickButtons = 0;
};

struct ScriptedDInputState {
    // Off at start, as on a machine without the input service, so that the window messages feed input;
    // tests of the device path switch it on.
    bool available = false;
    bool keyboardFails = false; // the keyboard device cannot be made
    bool mouseFails = false;
    uint8_t keys[kDikCount] = {}; // kKeyDown for a held key
    int32_t mouseDx = 0, mouseDy = 0; // movement waiting for the next read
    uint8_t mouseButtons = 0; // bit 0 left, 1 right, 2 middle, 3 fourth, 4 fifth
    int notAcquiredKeyboardPolls = 0; // that many keyboard polls answer the not-acquired error
    int lostKeyboardReads = 0; // that many keyboard reads answer the input-lost error
    std::vector<ScriptedJoystick> joysticks;
    std::deque<ScriptedInputFrame> frames; // taken one per keyboard poll; when empty the state stays
    int keyboardPolls = 0;
    std::vector<ScriptedEffect> effects; // every effect made, in order
    std::vector<std::string> calls; // "acquire keyboard", "unacquire joystick", "cooperative mouse 5 1"...
    int liveDevices = 0; // devices made and not released
    bool created = false; // the input object exists
    // The multimedia service.
    uint32_t winmmDevices = 0;
    bool winmmPresent[2] = {};
    JoyInfo winmmPositions[2] = {};
};

ScriptedDInputState& scripted_dinput();
void scripted_dinput_reset();
// A held key: state byte kKeyDown, or 0 when released.
void scripted_dinput_hold(int dik, bool held);
