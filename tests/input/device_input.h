#pragma once
// A test of the input base on the scripted input device with its service available: a windowed screen,
// the key queue empty, no stored joystick; the base is opened by the test and closed afterwards, and
// every device made must be released by then.

#include <cstring>
#include <string>
#include <vector>

#include "input/services.h"
#include "platform/dinput/scripted_dinput.h"
#include "tests/support/windowed_screen.h"

class DeviceInputTest : public WindowedScreenTest {
protected:
    void SetUp() override
    {
        WindowedScreenTest::SetUp();
        scripted_dinput_reset();
        scripted_dinput().available = true;
        gKeyWriteIndex = gKeyReadIndex = -1;
        gKeyCount = 0;
        gShiftDown = 0;
        gJoyPollFailures = 0;
        gRudderSmoothed = 0;
        gRedrawRequest = 0;
        SYS_SetDeviceGuid(&gDeviceSettings.joystickGuid, nullptr);
    }
    void TearDown() override
    {
        IN_Close();
        EXPECT_EQ(scripted_dinput().liveDevices, 0);
        EXPECT_FALSE(scripted_dinput().created);
        for (const ScriptedEffect& effect : scripted_dinput().effects)
            EXPECT_TRUE(effect.released);
        scripted_dinput_reset();
        WindowedScreenTest::TearDown();
    }
    // A stick with the given first GUID byte, all objects, and optionally force feedback.
    static ScriptedJoystick& attach_stick(uint8_t id, bool forceFeedback = false)
    {
        ScriptedJoystick stick;
        stick.guid[0] = id;
        stick.forceFeedback = forceFeedback;
        scripted_dinput().joysticks.push_back(stick);
        return scripted_dinput().joysticks.back();
    }
    static ScriptedJoystick& stick(size_t index = 0) { return scripted_dinput().joysticks.at(index); }
    static int count_calls(const std::string& call)
    {
        int n = 0;
        for (const std::string& made : scripted_dinput().calls)
            n += made == call;
        return n;
    }
    static int live_effects()
    {
        int n = 0;
        for (const ScriptedEffect& effect : scripted_dinput().effects)
            n += !effect.released;
        return n;
    }
    // Every key the queue holds, oldest first.
    static std::vector<int> read_all_keys()
    {
        std::vector<int> keys;
        while (int16_t key = IN_ReadKey())
            keys.push_back(key);
        return keys;
    }
};

constexpr uint32_t kMouseAndStick
    = INF_MOUSE | INF_JOYSTICK | INF_ANALOG | INF_WISH_POV | INF_WISH_THROTTLE | INF_WISH_RUDDER;
