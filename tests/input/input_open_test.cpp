// Opening and closing the input base: the devices the flags ask for, the fallback without the input
// service, the joystick choice and its objects, the force-feedback slots.

#include <gtest/gtest.h>

#include "tests/input/device_input.h"

namespace {
using InputOpen = DeviceInputTest;
} // namespace

TEST_F(InputOpen, NoScreenNoBase)
{
    // gDisplay is shared with the other tests, so it is put back by hand. The checks are EXPECT
    // because a failing ASSERT returns at once and would leave it null.
    DisplayRecord* display = gDisplay;
    gDisplay = nullptr;
    EXPECT_EQ(IN_Open(INF_MOUSE), nullptr);
    EXPECT_EQ(gInputBase, nullptr);
    gDisplay = display;
}

TEST_F(InputOpen, TheServiceGivesKeyboardAndMouseBoundToTheWindow)
{
    InputBase* in = IN_Open(INF_MOUSE | INF_NEVER_BLOCK);
    ASSERT_EQ(in, gInputBase);
    EXPECT_NE(in->directInput, nullptr);
    EXPECT_NE(in->keyboardDevice, nullptr);
    EXPECT_NE(in->mouseDevice, nullptr);
    EXPECT_EQ(in->joystickDevice, nullptr);
    EXPECT_EQ(in->mouseInUse, 1);
    EXPECT_EQ(in->relativeMouse, 1);
    EXPECT_EQ(in->pov, -1);
    EXPECT_EQ(in->flags, INF_MOUSE | INF_NEVER_BLOCK);
    // The scripted service logs its calls as text with the window number at the end. In
    // DirectInput's flags 5 is 1 + 4 and 6 is 2 + 4.
    const std::string window = std::to_string(gMainWindow);
    EXPECT_EQ(count_calls("cooperative mouse 5 " + window), 1); // exclusive, foreground
    EXPECT_EQ(count_calls("cooperative keyboard 6 " + window), 1); // non-exclusive, foreground
    EXPECT_EQ(count_calls("acquire mouse"), 1);
    EXPECT_EQ(count_calls("acquire keyboard"), 1);
}

TEST_F(InputOpen, WithoutTheMouseFlagNoMouseIsMade)
{
    InputBase* in = IN_Open(0);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->mouseDevice, nullptr);
    EXPECT_EQ(in->mouseInUse, 0);
    EXPECT_NE(in->keyboardDevice, nullptr);
}

TEST_F(InputOpen, AFailingDeviceStepLeavesTheFallbackOnTheSameRecord)
{
    struct Case {
        const char* what;
        bool keyboardFails, mouseFails;
    };
    // In the mouse case the keyboard itself works, yet its pointer must be null too: one failing
    // step gives up the whole service. The open still returns a base, so callers have to look at
    // directInput to tell the two outcomes apart.
    const Case cases[] = {{"keyboard", true, false}, {"mouse", false, true}};
    for (const Case& c : cases) {
        scripted_dinput().keyboardFails = c.keyboardFails;
        scripted_dinput().mouseFails = c.mouseFails;
        InputBase* in = IN_Open(INF_MOUSE);
        ASSERT_NE(in, nullptr) << c.what;
        EXPECT_EQ(in->directInput, nullptr) << c.what;
        EXPECT_EQ(in->keyboardDevice, nullptr) << c.what;
        EXPECT_EQ(in->mouseDevice, nullptr) << c.what;
        EXPECT_EQ(in->mouseInUse, 1) << c.what; // the window messages feed the mouse
        EXPECT_EQ(scripted_dinput().liveDevices, 0) << c.what;
        EXPECT_FALSE(scripted_dinput().created) << c.what;
        IN_Close();
    }
}

TEST_F(InputOpen, WithoutTheServiceTheMultimediaJoysticksAreProbed)
{
    struct Case {
        uint32_t devices;
        bool first, second;
        uint32_t joystickFlags;
    };
    // The device count limits which slots are probed, and a slot is not filled from the other:
    // with one device, {1, false, true}, the present second stick does not stand in for the
    // missing first. A third device adds nothing.
    const Case cases[] = {
        {0, true, true, 0},
        {1, true, true, INF_JOYSTICK},
        {1, false, true, 0},
        {2, true, true, INF_JOYSTICK | INF_JOYSTICK2},
        {2, true, false, INF_JOYSTICK},
        {2, false, true, INF_JOYSTICK2},
        {3, true, true, INF_JOYSTICK | INF_JOYSTICK2},
    };
    for (const Case& c : cases) {
        // The reset has to come before the assignments, which it would undo. The null directInput
        // below also rests on it, as no other line here switches the service off.
        scripted_dinput_reset();
        scripted_dinput().winmmDevices = c.devices;
        scripted_dinput().winmmPresent[0] = c.first;
        scripted_dinput().winmmPresent[1] = c.second;
        InputBase* in = IN_Open(INF_MOUSE | INF_JOYSTICK | INF_JOYSTICK2 | INF_ANALOG);
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(in->directInput, nullptr);
        EXPECT_EQ(in->flags & (INF_JOYSTICK | INF_JOYSTICK2), c.joystickFlags)
            << c.devices << " " << c.first << " " << c.second;
        EXPECT_EQ(in->flags & INF_ANALOG, INF_ANALOG);
        IN_Close();
    }
}

TEST_F(InputOpen, CentringTheMultimediaJoystickSetsItsCalibration)
{
    scripted_dinput().winmmDevices = 1;
    scripted_dinput().winmmPresent[0] = true;
    struct Case {
        uint32_t raw;
        int16_t centre;
    };
    // The centre is the raw position less 32765, kept where centre +- 1000 fits 16 bits.
    const Case cases[] = {{32765, 0}, {32766, 1}, {0, -31767}, {999, -31766}, {998, -31767}, {65535, 31767},
        {64532, 31767}, {64531, 31766}};
    // Raw 0 gives -32765, held at -31767 so that the minimum is -32767; raw 65535 gives 32770,
    // held at 31767 so that the maximum is 32767. Raw 998 and 64532 land exactly on these limits,
    // 999 and 64531 one inside.
    for (const Case& c : cases) {
        scripted_dinput().winmmPositions[0] = {c.raw, 40000, 0, 0};
        EXPECT_EQ(IN_CenterJoystick(1), 1);
        const JoystickCalibration& x = gJoystickCalibration[0];
        EXPECT_EQ(x.centre, c.centre) << c.raw;
        EXPECT_EQ(x.maximum, c.centre + 1000) << c.raw;
        EXPECT_EQ(x.minimum, c.centre - 1000) << c.raw;
        EXPECT_EQ(x.band, 0);
        // Index 1 is the second axis of the same stick, not a second stick: raw 40000 gives 7235
        // whatever the first axis reads.
        EXPECT_EQ(gJoystickCalibration[1].centre, 40000 - 32765);
    }
}

TEST_F(InputOpen, CloseReleasesEverythingAndKeepsTheStoredJoystick)
{
    attach_stick(7, true);
    IN_Open(kMouseAndStick | INF_FORCE_FEEDBACK);
    ASSERT_NE(gInputBase->joystickDevice, nullptr);
    EXPECT_GT(live_effects(), 0);
    IN_Close();
    EXPECT_EQ(gInputBase, nullptr);
    EXPECT_EQ(scripted_dinput().liveDevices, 0);
    EXPECT_EQ(live_effects(), 0);
    EXPECT_FALSE(scripted_dinput().created);
    // The stored GUID belongs to the settings, not to the base, so the next open can still ask for
    // the same stick.
    ASSERT_NE(gDeviceSettings.joystickGuid, nullptr);
    EXPECT_EQ(gDeviceSettings.joystickGuid->bytes[0], 7);
    IN_Close(); // a second close does nothing
}

TEST_F(InputOpen, TheStoredJoystickIsTakenWhenAttachedElseTheFirstBecomesTheStoredOne)
{
    attach_stick(1);
    attach_stick(2);
    struct Case {
        int stored; // -1: none
        uint8_t chosen;
    };
    // With nothing stored, or with 9, which is not attached, the open takes stick 1, the first
    // attached, and writes it into the setting. A stored 2 wins over the earlier stick.
    const Case cases[] = {{-1, 1}, {2, 2}, {1, 1}, {9, 1}};
    for (const Case& c : cases) {
        uint8_t guid[kGuidBytes] = {};
        guid[0] = static_cast<uint8_t>(c.stored);
        // Each open may replace the setting, so it is written again every round. For -1 the byte
        // above wraps to 255 but goes unused, since null empties the setting.
        SYS_SetDeviceGuid(&gDeviceSettings.joystickGuid, c.stored < 0 ? nullptr : guid);
        IN_Open(kMouseAndStick);
        ASSERT_NE(gInputBase->joystickDevice, nullptr) << c.stored;
        EXPECT_TRUE(gInputBase->flags & INF_JOYSTICK);
        ASSERT_NE(gDeviceSettings.joystickGuid, nullptr);
        EXPECT_EQ(gDeviceSettings.joystickGuid->bytes[0], c.chosen) << c.stored;
        IN_Close();
    }
}

TEST_F(InputOpen, NoJoystickAttachedClearsTheJoystickBitAndIsNoFailure)
{
    InputBase* in = IN_Open(kMouseAndStick);
    ASSERT_NE(in, nullptr);
    EXPECT_FALSE(in->flags & INF_JOYSTICK);
    EXPECT_EQ(in->joystickDevice, nullptr);
    EXPECT_EQ(gDeviceSettings.joystickGuid, nullptr);
}

TEST_F(InputOpen, TheJoystickObjectsAreUsedOnlyWhenWished)
{
    struct Case {
        DIJoyObjects objects;
        uint32_t wishes;
        uint32_t found;
    };
    const uint32_t allWishes = INF_WISH_POV | INF_WISH_THROTTLE | INF_WISH_RUDDER;
    // An object counts when the stick has it and it is wished for. The three bools are throttle,
    // rudder and hat; in the last row the first two are there unwished and the hat is wished but
    // missing, so no bit is set.
    const Case cases[] = {
        {{true, true, true}, allWishes,
            INF_POV_FOUND | INF_POV_IN_USE | INF_THROTTLE_FOUND | INF_THROTTLE_LIVE | INF_RUDDER_FOUND
                | INF_RUDDER_IN_USE},
        {{true, true, true}, 0, 0},
        {{false, false, false}, allWishes, 0},
        {{true, false, false}, INF_WISH_THROTTLE, INF_THROTTLE_FOUND | INF_THROTTLE_LIVE},
        {{false, true, false}, INF_WISH_RUDDER, INF_RUDDER_FOUND | INF_RUDDER_IN_USE},
        {{false, false, true}, INF_WISH_POV, INF_POV_FOUND | INF_POV_IN_USE},
        {{true, true, false}, INF_WISH_POV, 0},
    };
    for (const Case& c : cases) {
        scripted_dinput().joysticks.clear();
        attach_stick(1).objects = c.objects;
        // Bits of an earlier stick are cleared before the objects are looked for.
        IN_Open(INF_JOYSTICK | INF_JOY_OBJECTS | c.wishes);
        ASSERT_NE(gInputBase->joystickDevice, nullptr);
        EXPECT_EQ(gInputBase->flags & INF_JOY_OBJECTS & ~INF_FORCE_FEEDBACK, c.found) << c.wishes;
        IN_Close();
    }
}

TEST_F(InputOpen, WithoutForceFeedbackTheWishIsClearedAndNoEffectsExist)
{
    attach_stick(1, false);
    IN_Open(kMouseAndStick | INF_FORCE_FEEDBACK);
    EXPECT_FALSE(gInputBase->flags & INF_FORCE_FEEDBACK);
    EXPECT_TRUE(scripted_dinput().effects.empty());
    for (const FFEffectSlot& slot : gInputBase->effects)
        EXPECT_EQ(slot.effect, nullptr);
}

TEST_F(InputOpen, ForceFeedbackMakesTheFourDefaultEffects)
{
    attach_stick(1, true);
    IN_Open(kMouseAndStick | INF_FORCE_FEEDBACK);
    InputBase* in = gInputBase;
    ASSERT_TRUE(in->flags & INF_FORCE_FEEDBACK);
    EXPECT_EQ(in->effectCount, 4);
    const uint32_t kinds[] = {8, 1, 2, 4};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(in->effects[i].kind, kinds[i]);
        EXPECT_NE(in->effects[i].effect, nullptr);
    }
    EXPECT_EQ(live_effects(), 4);
    EXPECT_GE(count_calls("autocenter off"), 1);
    // The newest four made are the slots' effects, in slot order.
    const auto& made = scripted_dinput().effects;
    // size() is unsigned, so with fewer than four effects the subtraction below would wrap round.
    // Released effects stay in this list, hence the count from its end.
    ASSERT_GE(made.size(), 4u);
    const ScriptedEffect* e = &made[made.size() - 4];
    const int32_t gain = 7500; // level 2, the default
    // Slot 0 runs without end at magnitude 0: already started, it gives no force until its
    // parameters are changed.
    EXPECT_EQ(e[0].effect.type, DIEffectType::ConstantForce);
    EXPECT_EQ(e[0].effect.flags, DIEFF_CARTESIAN);
    EXPECT_EQ(e[0].effect.axisCount, 2);
    EXPECT_EQ(e[0].effect.durationUs, kInfiniteDuration);
    EXPECT_EQ(e[0].effect.magnitude, 0);
    EXPECT_EQ(e[0].starts, 1); // runs from its creation on
    // Slot 1 is one hit of 0.2 s at DirectInput's full magnitude, waiting for a start. Polar makes
    // its direction an angle in hundredths of a degree.
    EXPECT_EQ(e[1].effect.flags, DIEFF_POLAR);
    EXPECT_EQ(e[1].effect.durationUs, 200000u);
    EXPECT_EQ(e[1].effect.magnitude, 10000);
    EXPECT_EQ(e[1].starts, 0);
    // Slot 2 lasts 1 s at 0.1 s a wave, ten waves in all. Its fade is as long as the effect, so it
    // weakens from the first moment.
    EXPECT_EQ(e[2].effect.type, DIEffectType::Periodic);
    EXPECT_EQ(e[2].effect.axisCount, 1);
    EXPECT_EQ(e[2].effect.axes[0], DIAXIS_X);
    EXPECT_EQ(e[2].effect.direction[0], 0);
    EXPECT_EQ(e[2].effect.durationUs, 1000000u);
    EXPECT_EQ(e[2].effect.periodUs, 100000u);
    EXPECT_EQ(e[2].effect.fadeTimeUs, 1000000u);
    EXPECT_EQ(e[3].effect.type, DIEffectType::ConstantForce);
    EXPECT_EQ(e[3].effect.axes[0], DIAXIS_Y);
    EXPECT_EQ(e[3].effect.direction[0], 1);
    EXPECT_EQ(e[3].effect.durationUs, 20000u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(e[i].effect.gain, gain);
}

TEST_F(InputOpen, TheGainFollowsTheStoredLevelAndStaysInTheTable)
{
    attach_stick(1, true);
    struct Case {
        int32_t level, gain;
    };
    // The levels pick from 0, 5000, 7500 and 10000; -1 is taken as 0 and 4 as 3, so a bad setting
    // does not read outside the table.
    const Case cases[] = {{-1, 0}, {0, 0}, {1, 5000}, {2, 7500}, {3, 10000}, {4, 10000}};
    for (const Case& c : cases) {
        gDeviceSettings.forceFeedbackGain = c.level;
        IN_Open(kMouseAndStick | INF_FORCE_FEEDBACK);
        EXPECT_EQ(scripted_dinput().effects.back().effect.gain, c.gain) << c.level;
        IN_Close();
    }
    gDeviceSettings.forceFeedbackGain = 2;
}

TEST_F(InputOpen, AStickWithoutAnEffectTypeLeavesThoseSlotsEmpty)
{
    // An empty slot keeps its index, so slot 3 is filled although slot 2 is not. Code that uses a
    // slot has to test its pointer first.
    attach_stick(1, true).periodic = false;
    IN_Open(kMouseAndStick | INF_FORCE_FEEDBACK);
    EXPECT_NE(gInputBase->effects[0].effect, nullptr);
    EXPECT_NE(gInputBase->effects[1].effect, nullptr);
    EXPECT_EQ(gInputBase->effects[2].effect, nullptr); // the periodic shake
    EXPECT_NE(gInputBase->effects[3].effect, nullptr);
    EXPECT_EQ(IN_CreateEffect(99), nullptr);
}

TEST_F(InputOpen, AcquiringRemakesTheEffectsAndReleasingGivesTheDevicesBack)
{
    attach_stick(1, true);
    IN_Open(kMouseAndStick | INF_FORCE_FEEDBACK);
    InputBase* in = gInputBase;
    const size_t before = scripted_dinput().effects.size();
    in->buttonMask = 0xFFFF;
    in->joyX = in->joyY = 5;
    in->leftDown = in->rightDown = 1;
    in->mouseButtons = 3;
    in->joyButtons = 1;
    // The argument 1 gives the devices back and clears the input state; 0 acquires them.
    IN_AcquireDevices(1);
    EXPECT_EQ(in->buttonMask, 0u);
    EXPECT_EQ(in->joyX, 0);
    EXPECT_EQ(in->joyY, 0);
    EXPECT_EQ(in->leftDown + in->rightDown + in->mouseButtons + in->joyButtons, 0);
    EXPECT_EQ(count_calls("unacquire mouse"), 1);
    EXPECT_EQ(count_calls("unacquire keyboard"), 1);
    EXPECT_GE(count_calls("unacquire joystick"), 1);
    IN_AcquireDevices(0);
    // Four more made and four alive means the old four were released, so an effect pointer copied
    // from a slot earlier is now stale.
    EXPECT_EQ(scripted_dinput().effects.size(), before + 4);
    EXPECT_EQ(live_effects(), 4);
}

TEST_F(InputOpen, TheCooperativeWindowMovesEveryDevice)
{
    attach_stick(1);
    IN_Open(kMouseAndStick);
    scripted_dinput().calls.clear();
    const PlatWindow dialog = 77;
    IN_SetCooperativeWindow(dialog);
    // All devices are let go before the first is bound again: DirectInput wants the cooperative
    // level set before a device is acquired.
    const std::vector<std::string> expected = {"unacquire mouse", "unacquire keyboard", "unacquire joystick",
        "cooperative mouse 5 77", "cooperative keyboard 6 77", "cooperative joystick 5 77", "acquire mouse",
        "acquire keyboard", "acquire joystick"};
    EXPECT_EQ(scripted_dinput().calls, expected);
}

TEST_F(InputOpen, AJoystickMissingAtOpenIsOpenedWhenTheDevicesAreAcquired)
{
    uint8_t guid[kGuidBytes] = {5};
    SYS_SetDeviceGuid(&gDeviceSettings.joystickGuid, guid);
    attach_stick(5).attached = false;
    IN_Open(kMouseAndStick);
    EXPECT_EQ(gInputBase->joystickDevice, nullptr);
    EXPECT_EQ(gDeviceSettings.joystickGuid, nullptr); // not attached: the stored one is forgotten
    stick().attached = true;
    SYS_SetDeviceGuid(&gDeviceSettings.joystickGuid, guid);
    // The failed search cleared this bit and the stored GUID; both are put back so that the
    // acquisition has a stick to look for.
    gInputBase->flags |= INF_JOYSTICK;
    IN_AcquireDevices(0);
    EXPECT_NE(gInputBase->joystickDevice, nullptr);
}

TEST_F(InputOpen, TheWorldCanTurnAndStrengthenASlotsEffect)
{
    attach_stick(1, true);
    IN_Open(kMouseAndStick | INF_FORCE_FEEDBACK);
    DIEffectObject* hit = gInputBase->effects[1].effect;
    ASSERT_NE(hit, nullptr);
    DIEffect change = {};
    change.direction[0] = 27000;
    change.magnitude = 4000;
    ASSERT_EQ(gDInput->setEffectParameters(hit, &change, DIEP_DIRECTION), DI_OK);
    // The newest four are slots 0 to 3, so slot 1 is third from the end. The reference stays good
    // because nothing below adds an effect.
    const ScriptedEffect& made = scripted_dinput().effects[scripted_dinput().effects.size() - 3];
    EXPECT_EQ(made.effect.direction[0], 27000);
    EXPECT_EQ(made.effect.magnitude, 10000); // only the direction was asked for
    // The flags choose which fields are taken. The magnitude belongs to the type-specific part of
    // a constant force, so it arrives with this call.
    ASSERT_EQ(gDInput->setEffectParameters(hit, &change, DIEP_TYPESPECIFICPARAMS | DIEP_NORESTART), DI_OK);
    EXPECT_EQ(made.effect.magnitude, 4000);
    EXPECT_EQ(made.updates, 2);
    EXPECT_EQ(gDInput->startEffect(hit, 1), DI_OK);
    EXPECT_EQ(made.starts, 1);
}
