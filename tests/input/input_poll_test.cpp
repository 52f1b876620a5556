// The per-frame poll: keys into the queue and the button mask, the pointer, the joystick's buttons,
// axes, hat, throttle and rudder, recovery and dropping of devices, and the multimedia joystick path.

#include <gtest/gtest.h>

#include <random>
#include <utility>

#include "tests/input/device_input.h"

namespace {
using InputPoll = DeviceInputTest;

// The stick as the game reads it after one poll.
InputBase* poll_stick(int32_t x, int32_t y)
{
    // at() throws when no stick is attached instead of reading past the list. The raw values stay
    // in the script, so later polls read them again until they are changed.
    ScriptedJoystick& stick = scripted_dinput().joysticks.at(0);
    stick.raw[DIAXIS_X] = x;
    stick.raw[DIAXIS_Y] = y;
    IN_Poll();
    return gInputBase;
}
} // namespace

TEST_F(InputPoll, AHeldKeyIsQueuedAndSetsItsBitAtEveryPoll)
{
    IN_Open(INF_MOUSE);
    scripted_dinput_hold(DIK_SPACE, true);
    // The mask is rebuilt at each poll and a held key is queued again each time: three polls leave
    // three spaces, and the poll after the release leaves nothing.
    for (int poll = 0; poll < 3; ++poll) {
        IN_Poll();
        EXPECT_EQ(gInputBase->buttonMask, BUTTON_SPACE) << poll;
    }
    EXPECT_EQ(read_all_keys(), (std::vector<int> {' ', ' ', ' '}));
    scripted_dinput_hold(DIK_SPACE, false);
    IN_Poll();
    EXPECT_EQ(gInputBase->buttonMask, 0u);
    EXPECT_EQ(IN_ReadKey(), 0);
}

TEST_F(InputPoll, ShiftKeysOnlyChangeTheShiftState)
{
    IN_Open(INF_MOUSE);
    for (int shift : {DIK_LSHIFT, DIK_RSHIFT}) {
        scripted_dinput_hold(shift, true);
        IN_Poll();
        EXPECT_EQ(gShiftDown, 1);
        EXPECT_EQ(gInputBase->buttonMask, 0u);
        EXPECT_EQ(gKeyCount, 0);
        scripted_dinput_hold(shift, false);
        IN_Poll();
        EXPECT_EQ(gShiftDown, 0);
    }
    // Shift + 3 gives the section sign; Shift + 7 the slash; Shift + minus stays a minus.
    scripted_dinput_hold(DIK_LSHIFT, true);
    const std::pair<int, int> shifted[] = {{4, 167}, {8, '/'}, {12, '-'}, {21, 'Y'}};
    for (auto [dik, code] : shifted) {
        scripted_dinput_hold(dik, true);
        IN_Poll();
        // Released before the key is read: the code was put in the queue at the poll, with Shift
        // already applied.
        scripted_dinput_hold(dik, false);
        EXPECT_EQ(IN_ReadKey(), code) << dik;
    }
}

TEST_F(InputPoll, TheSpecialKeysSetTheirMaskBits)
{
    IN_Open(INF_MOUSE);
    struct Case {
        int dik;
        uint32_t bit;
    };
    // The key bits start at 0x8000, above the mouse's 0x1 to 0x10 and the joystick's 0x20 to
    // 0x4000, so the three sources share one mask without clashing. A row with bit 0 is a key that
    // is queued but has no bit.
    const Case cases[] = {{57, 0x8000}, {28, 0x10000}, {29, 0x20000}, {56, 0x40000}, {184, 0x80000},
        {157, 0x100000}, {66, 0x200000}, {200, 0x400000}, {208, 0x800000}, {205, 0x1000000}, {203, 0x2000000},
        {16, 0x4000000}, {17, 0x8000000}, {48, 0x10000000}, {15, 0x20000000}, {30, 0}, {65, 0}, {67, 0},
        {199, 0}, {201, 0}};
    for (const Case& c : cases) {
        scripted_dinput_hold(c.dik, true);
        IN_Poll();
        EXPECT_EQ(gInputBase->buttonMask, c.bit) << c.dik;
        EXPECT_EQ(gKeyCount, 1) << c.dik; // every pressed key is queued, special or not
        scripted_dinput_hold(c.dik, false);
        IN_ReadKey();
    }
}

TEST_F(InputPoll, WithTheNewestOnlyFlagTheHighestHeldKeyIsRead)
{
    IN_Open(INF_MOUSE | INF_NEWEST_KEY_ONLY);
    for (int dik : {DIK_Q, DIK_SPACE, DIK_B})
        scripted_dinput_hold(dik, true);
    IN_Poll();
    EXPECT_EQ(gInputBase->buttonMask, BUTTON_Q | BUTTON_SPACE | BUTTON_B);
    EXPECT_EQ(IN_ReadKey(), ' '); // 57 is the highest code held
    EXPECT_EQ(IN_ReadKey(), 0);
}

TEST_F(InputPoll, WithTheNewestOnlyFlagAKeyPressedNowWinsOverKeysHeldBefore)
{
    IN_Open(INF_MOUSE | INF_NEWEST_KEY_ONLY);
    scripted_dinput_hold(DIK_UP, true); // steering
    IN_Poll();
    EXPECT_EQ(IN_ReadKey(), 259);
    // F9 (67) and Print Screen (183) lie below the cursor key (200); Delete (211) above it.
    for (const auto& [dik, code] : {std::pair {67, 273}, {183, 433}, {211, 330}}) {
        scripted_dinput_hold(dik, true);
        // At the first poll F9 is new and wins with 273 although the cursor key's 200 is higher
        // than 67. At the second nothing is new, so the highest held code decides: 259 again for
        // 67 and 183, but 330 for 211.
        IN_Poll();
        EXPECT_EQ(gInputBase->buttonMask, BUTTON_UP) << dik;
        EXPECT_EQ(IN_ReadKey(), code) << dik << " pressed now";
        IN_Poll();
        EXPECT_EQ(IN_ReadKey(), dik < DIK_UP ? 259 : code) << dik << " held: the highest";
        scripted_dinput_hold(dik, false);
    }
    // Devices acquired again forget what was held: every key down is a new press, the highest newest.
    IN_AcquireDevices(0);
    // The cursor key is still held from the start. Had the devices not been acquired again, 67
    // alone would be new and give 273.
    scripted_dinput_hold(67, true);
    IN_Poll();
    EXPECT_EQ(IN_ReadKey(), 259);
}

TEST_F(InputPoll, KeysHeldBeforeAreQueuedBeforeKeysPressedNow)
{
    IN_Open(INF_MOUSE);
    for (int dik : {DIK_W, DIK_SPACE})
        scripted_dinput_hold(dik, true);
    IN_Poll();
    EXPECT_EQ(read_all_keys(), (std::vector<int> {'w', ' '}));
    for (int dik : {DIK_Q, DIK_B})
        scripted_dinput_hold(dik, true);
    IN_Poll();
    // The keys held before go in first, by code, 17 then 57, and the new ones follow, 16 then 48.
    // The newest presses are thus last in the queue, where they survive an overflow.
    EXPECT_EQ(read_all_keys(), (std::vector<int> {'w', ' ', 'q', 'b'}));
    IN_Poll();
    EXPECT_EQ(read_all_keys(), (std::vector<int> {'q', 'w', 'b', ' '})) << "all held: by their codes";
}

TEST_F(InputPoll, FiveHeldKeysKeepTheNewestFourInTheQueue)
{
    IN_Open(INF_MOUSE);
    for (int dik : {16, 17, 18, 19, 20})
        scripted_dinput_hold(dik, true);
    // All five are new, so they go in by code, q first; the fifth pushes q out because the queue
    // holds four. Two unread polls offer ten keys and again the last four stay.
    IN_Poll();
    EXPECT_EQ(read_all_keys(), (std::vector<int> {'w', 'e', 'r', 't'}));
    IN_Poll();
    IN_Poll();
    EXPECT_EQ(read_all_keys(), (std::vector<int> {'w', 'e', 'r', 't'}));
}

TEST_F(InputPoll, ThePointerIsClampedToTheVisibleBitmapBothEndsIncluded)
{
    IN_Open(INF_MOUSE);
    struct Case {
        int32_t dx, dy;
        int16_t x, y;
    };
    // From (0, 0); the screen is 640 x 480.
    const Case cases[] = {{-1, -1, 0, 0}, {0, 1, 0, 1}, {1, 0, 1, 0}, {639, 479, 639, 479},
        {640, 480, 640, 480}, {641, 481, 640, 480}, {70000, -70000, 640, 0}};
    for (const Case& c : cases) {
        gInputBase->mouseX = gInputBase->mouseY = 0;
        scripted_dinput().mouseDx = c.dx;
        scripted_dinput().mouseDy = c.dy;
        IN_Poll();
        EXPECT_EQ(gInputBase->mouseX, c.x) << c.dx;
        EXPECT_EQ(gInputBase->mouseY, c.y) << c.dy;
        // The delta is limited, not cut to 16 bits: 70000 reads 32767, where a plain cut would
        // give 4464. It is the movement itself, so -1 is reported even while the pointer stays at
        // 0.
        EXPECT_EQ(gInputBase->mouseDX, c.dx < INT16_MIN ? INT16_MIN : c.dx > INT16_MAX ? INT16_MAX : c.dx);
    }
    IN_Poll(); // no movement: the deltas of this poll are 0
    EXPECT_EQ(gInputBase->mouseDX, 0);
    EXPECT_EQ(gInputBase->mouseDY, 0);
}

TEST_F(InputPoll, MouseButtonsFoldIntoTheMask)
{
    IN_Open(INF_MOUSE);
    struct Case {
        uint8_t buttons;
        uint32_t mask;
        int32_t left, right;
    };
    // The mask order is not the device order: the right button, 0x2, takes bit 0x10, and the third
    // to fifth move down one bit each. mouseButtons keeps the device's own order.
    const Case cases[] = {{0x1, 0x1, 1, 0}, {0x2, 0x10, 0, 1}, {0x4, 0x2, 0, 0}, {0x8, 0x4, 0, 0},
        {0x10, 0x8, 0, 0}, {0x1F, 0x1F, 1, 1}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        scripted_dinput().mouseButtons = c.buttons;
        IN_Poll();
        EXPECT_EQ(gInputBase->buttonMask, c.mask) << int(c.buttons);
        EXPECT_EQ(gInputBase->mouseButtons, c.buttons);
        EXPECT_EQ(gInputBase->leftDown, c.left);
        EXPECT_EQ(gInputBase->rightDown, c.right);
    }
}

TEST_F(InputPoll, JoystickButtonsOneToTenFoldIntoTheMask)
{
    attach_stick(1);
    IN_Open(kMouseAndStick);
    struct Case {
        uint32_t buttons;
        uint32_t mask;
    };
    // Button bits move up five places: 0x1 becomes 0x20 and 0x200 becomes 0x4000. An eleventh
    // button, 0x400, would land on 0x8000, the space bit, so it has to be dropped.
    const Case cases[]
        = {{0x1, 0x20}, {0x2, 0x40}, {0x100, 0x2000}, {0x200, 0x4000}, {0x400, 0}, {0x3FF, 0x7FE0}};
    for (const Case& c : cases) {
        stick().buttons = c.buttons;
        IN_Poll();
        EXPECT_EQ(gInputBase->buttonMask, c.mask) << c.buttons;
        EXPECT_EQ(gInputBase->joyButtons, c.buttons & 0x3FF);
    }
}

TEST_F(InputPoll, AnalogAxesTakeTheRangeAndTheDeadZone)
{
    attach_stick(1);
    gDeviceSettings.joystickDeadZone = 20; // 2000 of 10000: 6553 raw units each side
    IN_Open(kMouseAndStick);
    struct Case {
        int32_t raw, value;
    };
    // The travel left outside the dead zone, 32767 - 6553 = 26214 units, is stretched over 0 to
    // 65535. One unit past the edge is 2.5 and reads 3, so the value leaves 0 without a jump.
    // -32768 reads the same as -32767, which keeps both sides equal.
    const Case cases[] = {{0, 0}, {6553, 0}, {6554, 3}, {-6553, 0}, {-6554, -3}, {32766, 65533},
        {32767, 65535}, {-32767, -65535}, {-32768, -65535}};
    for (const Case& c : cases) {
        InputBase* in = poll_stick(c.raw, -c.raw);
        EXPECT_EQ(in->joyX, c.value) << c.raw;
        EXPECT_EQ(in->joyY, -c.value) << c.raw;
    }
}

TEST_F(InputPoll, ADeadZoneOutsideItsRangeIsTakenAtTheNearestEnd)
{
    attach_stick(1);
    struct Case {
        int32_t percent, raw, value;
    };
    const Case cases[] = {{-5, 1, 2}, {0, 1, 2}, {100, 32767, 0}, {150, 32767, 0}};
    for (const Case& c : cases) {
        // The setting comes before each open. At 0 percent one raw unit already counts, 65535 /
        // 32767 = 2; at 100 percent even full deflection reads 0.
        gDeviceSettings.joystickDeadZone = c.percent;
        IN_Open(kMouseAndStick);
        ASSERT_NE(gInputBase->joystickDevice, nullptr) << c.percent;
        EXPECT_EQ(poll_stick(c.raw, 0)->joyX, c.value) << c.percent;
        IN_Close();
    }
    gDeviceSettings.joystickDeadZone = 20;
}

TEST_F(InputPoll, DigitalAxesReadTheirSign)
{
    attach_stick(1);
    // Analog is taken out as digital goes in, so that one mode is asked for. The dead zone still
    // applies: 6553 reads 0 and 7000 reads 1.
    IN_Open((kMouseAndStick & ~INF_ANALOG) | INF_DIGITAL);
    const std::pair<int32_t, int32_t> cases[]
        = {{-32768, -1}, {-7000, -1}, {-6553, 0}, {0, 0}, {6553, 0}, {7000, 1}};
    for (auto [raw, sign] : cases)
        EXPECT_EQ(poll_stick(raw, raw)->joyX, sign) << raw;
}

TEST_F(InputPoll, TheHatReadsOnlyWhileFoundAndInUse)
{
    attach_stick(1);
    IN_Open(kMouseAndStick);
    struct Case {
        uint8_t hat;
        int32_t pov;
    };
    // The hat bits are 1 up, 2 right, 4 down and 8 left, and neighbours add up: 1 + 2 = 3 is up
    // and right, 4500. Up and down together, 5, is no direction and reads as centred.
    const Case cases[] = {{0, -1}, {1, 0}, {3, 4500}, {2, 9000}, {6, 13500}, {4, 18000}, {12, 22500},
        {8, 27000}, {9, 31500}, {5, -1}};
    for (const Case& c : cases) {
        stick().hat = c.hat;
        IN_Poll();
        EXPECT_EQ(gInputBase->pov, c.pov) << int(c.hat);
    }
    // The hat is pressed here, so the -1 comes from the missing flag and not from a centred hat.
    stick().hat = 1;
    gInputBase->flags &= ~INF_POV_IN_USE;
    IN_Poll();
    EXPECT_EQ(gInputBase->pov, -1);
}

TEST_F(InputPoll, ADormantThrottleWakesWhenTheLeverLeavesItsPlace)
{
    attach_stick(1);
    IN_Open(kMouseAndStick);
    stick().raw[DIAXIS_Z] = 16384; // 45056 after the dead zone, low 8 bits cleared
    IN_Poll();
    const int32_t rest = gInputBase->throttle;
    EXPECT_EQ(rest, 45056);
    // While the throttle is live, the lever's place is kept here; once it is dormant, a new
    // position is compared with this kept value.
    EXPECT_EQ(gInputBase->throttleRest, rest);
    gInputBase->flags &= ~INF_THROTTLE_LIVE; // a speed key made it dormant
    IN_Poll();
    EXPECT_EQ(gInputBase->throttle, 0);
    stick().raw[DIAXIS_Z] = 16584; // 45306: moves within the same 256 step
    IN_Poll();
    EXPECT_EQ(gInputBase->throttle, 0);
    EXPECT_FALSE(gInputBase->flags & INF_THROTTLE_LIVE);
    stick().raw[DIAXIS_Z] = 16784; // 45556: the next step
    IN_Poll();
    EXPECT_TRUE(gInputBase->flags & INF_THROTTLE_LIVE);
    // 45056 is 176 steps of 256 and 45306 still falls in the same step, so jitter does not wake
    // the throttle. 45556 falls in the next, 177 * 256 = 45312, and the waking poll already
    // returns it.
    EXPECT_EQ(gInputBase->throttle, 45312);
    IN_Poll();
    EXPECT_EQ(gInputBase->throttleRest, 45312);
    gInputBase->flags &= ~INF_THROTTLE_FOUND;
    IN_Poll();
    EXPECT_EQ(gInputBase->throttle, 0);
}

TEST_F(InputPoll, TheRudderFollowsAStepOneFifthAtATime)
{
    attach_stick(1);
    IN_Open(kMouseAndStick);
    stick().raw[DIAXIS_RZ] = 32767; // 65535, low 4 bits cleared: 65520
    int32_t expected = 0;
    for (int poll = 0; poll < 6; ++poll) {
        IN_Poll();
        // Each poll takes a fifth of the new value and four fifths of the last, and whole-number
        // division cuts the rest: 13104, 23587, 31973, 38682, 44049, 48343.
        expected = (65520 + 4 * expected) / 5;
        EXPECT_EQ(gInputBase->rudder, expected) << poll;
        EXPECT_EQ(gRudderSmoothed, expected);
    }
    EXPECT_EQ(gInputBase->rudder, 48343);
    gInputBase->flags &= ~INF_RUDDER_IN_USE;
    IN_Poll();
    EXPECT_EQ(gInputBase->rudder, 0);
}

TEST_F(InputPoll, AJoystickFailingMoreThanAThousandPollsIsDropped)
{
    attach_stick(1, true);
    IN_Open(kMouseAndStick | INF_FORCE_FEEDBACK);
    poll_stick(32767, 0);
    ASSERT_EQ(gInputBase->joyX, 65535);
    stick().pollAnswer = DIERR_GENERIC;
    // The limit has to be passed, not reached: after 1000 failures the device is still there and
    // its last values stand; failure 1001 drops it and clears the axis, the object bits and the
    // effects.
    for (int poll = 1; poll <= 1000; ++poll)
        IN_Poll();
    EXPECT_NE(gInputBase->joystickDevice, nullptr);
    EXPECT_EQ(gJoyPollFailures, 1000);
    EXPECT_EQ(gInputBase->joyX, 65535); // a failed poll leaves the values
    IN_Poll();
    EXPECT_EQ(gInputBase->joystickDevice, nullptr);
    EXPECT_EQ(gInputBase->joyX, 0);
    EXPECT_EQ(gInputBase->flags & INF_JOY_OBJECTS, 0u);
    EXPECT_EQ(live_effects(), 0);
    EXPECT_TRUE(gInputBase->flags & INF_JOYSTICK); // looked for again at the next acquisition
    stick().pollAnswer = DI_OK;
    IN_AcquireDevices(0);
    ASSERT_NE(gInputBase->joystickDevice, nullptr);
    gJoyPollFailures = 0;
    EXPECT_EQ(poll_stick(32767, 0)->joyX, 65535);
}

TEST_F(InputPoll, AJoystickThatGoesAwayLetsGoAtOnceAndTheKeyboardGoesOn)
{
    attach_stick(1);
    IN_Open(kMouseAndStick);
    stick().buttons = 1;
    poll_stick(32767, 32767);
    // An unplugged stick differs from a failing poll: its values are cleared at the first poll, so
    // the game does not go on steering, while the device itself is dropped only after the long run
    // of polls below.
    stick().attached = false;
    scripted_dinput_hold(DIK_UP, true);
    IN_Poll();
    EXPECT_EQ(gInputBase->joyX, 0);
    EXPECT_EQ(gInputBase->joyY, 0);
    EXPECT_EQ(gInputBase->buttonMask, BUTTON_UP);
    for (int poll = 0; poll < 1001; ++poll)
        IN_Poll();
    EXPECT_EQ(gInputBase->joystickDevice, nullptr);
    EXPECT_EQ(gInputBase->buttonMask, BUTTON_UP);
}

TEST_F(InputPoll, ALostKeyboardIsAcquiredAgainAndReadOnce)
{
    IN_Open(INF_MOUSE);
    scripted_dinput_hold(DIK_RETURN, true);
    struct Case {
        int notAcquiredPolls, lostReads;
        uint32_t mask;
    };
    // One retry is made per poll. A single lost read is hidden by it; with two, the retry is lost
    // as well and this poll sees no keys.
    const Case cases[] = {{0, 0, BUTTON_RETURN}, {1, 0, BUTTON_RETURN}, {0, 1, BUTTON_RETURN}, {0, 2, 0}};
    for (const Case& c : cases) {
        scripted_dinput().notAcquiredKeyboardPolls = c.notAcquiredPolls;
        scripted_dinput().lostKeyboardReads = c.lostReads;
        IN_Poll();
        EXPECT_EQ(gInputBase->buttonMask, c.mask) << c.notAcquiredPolls << " " << c.lostReads;
        IN_AcquireDevices(0); // a keyboard still lost after its one retry comes back with the next activation
        read_all_keys();
    }
}

TEST_F(InputPoll, ARedrawRequestIsServedOnce)
{
    IN_Open(INF_MOUSE);
    gRedrawRequest = 1;
    IN_Poll();
    EXPECT_EQ(gRedrawRequest, 0);
}

TEST_F(InputPoll, TheMultimediaJoystickInsideItsBandReadsZeroDigitally)
{
    // The service is switched off before the open, so the multimedia path is taken. Raw 32765 is a
    // centre of 0 by the centring rule.
    scripted_dinput().available = false;
    scripted_dinput().winmmDevices = 1;
    scripted_dinput().winmmPresent[0] = true;
    scripted_dinput().winmmPositions[0] = {32765, 32765, 0, 0};
    IN_Open(INF_JOYSTICK | INF_DIGITAL);
    ASSERT_TRUE(gInputBase->flags & INF_JOYSTICK);
    // Full deflection widens the limits and the band.
    scripted_dinput().winmmPositions[0] = {65535, 0, 0, 0};
    for (int poll = 0; poll < 200; ++poll)
        IN_Poll();
    EXPECT_EQ(gInputBase->joyX, 1);
    EXPECT_EQ(gInputBase->joyY, -1);
    const JoystickCalibration& x = gJoystickCalibration[0];
    EXPECT_GT(x.band, 0);
    struct Case {
        int32_t offset; // from the centre
        int32_t value;
    };
    // The minimum crept back towards the centre meanwhile; a position below it reads as the minimum.
    ASSERT_GT(x.minimum, x.centre - x.band);
    // One step past the band reads 1 to the right, but 0 to the left: there the position is first
    // held at the minimum, which lies inside the band. The offsets are copied before the loop,
    // while x follows the live calibration.
    const Case cases[] = {{0, 0}, {x.band, 0}, {x.band + 1, 1}, {-x.band, 0}, {-x.band - 1, 0}};
    for (const Case& c : cases) {
        scripted_dinput().winmmPositions[0]
            = {static_cast<uint32_t>(32765 + x.centre + c.offset), 32765, 0, 0};
        IN_Poll();
        EXPECT_EQ(gInputBase->joyX, c.value) << c.offset;
        EXPECT_EQ(gInputBase->joyY, 0);
    }
}

TEST_F(InputPoll, TheMultimediaJoystickScalesAnalogAndTakesButtonsFromBothSticks)
{
    scripted_dinput().available = false;
    scripted_dinput().winmmDevices = 2;
    scripted_dinput().winmmPresent[0] = scripted_dinput().winmmPresent[1] = true;
    scripted_dinput().winmmPositions[0] = {32765, 32765, 0, 0};
    IN_Open(INF_JOYSTICK | INF_JOYSTICK2 | INF_ANALOG);
    scripted_dinput().winmmPositions[0] = {32765, 32765, 0, 0xF}; // buttons 1..4 on stick 1
    scripted_dinput().winmmPositions[1] = {0, 0, 0, 0xF}; // and on stick 2
    IN_Poll();
    EXPECT_EQ(gInputBase->joyButtons, 0xF); // 1 and 2 of the first, 3 and 4 of the second
    EXPECT_EQ(gInputBase->buttonMask, 0x20u | 0x40 | 0x80 | 0x100);
    EXPECT_EQ(gInputBase->joyX, 0);
    // The second stick's own buttons 1 and 2 are held here and give nothing; the 3 and 4 seen
    // before were its buttons 3 and 4.
    scripted_dinput().winmmPositions[1].buttons = 0x3;
    scripted_dinput().winmmPositions[0] = {65535, 32765, 0, 0};
    IN_Poll();
    EXPECT_EQ(gInputBase->joyButtons, 0);
    // The maximum moved a sixteenth of the way out, the band widened, and the position is the maximum.
    const JoystickCalibration& x = gJoystickCalibration[0];
    // 1000 + 31767 / 16 = 2985, the fraction cut: the limit needs many polls to reach the real
    // end.
    EXPECT_EQ(x.maximum, 1000 + ((32767 - 1000) >> 4));
    EXPECT_EQ(x.band, (x.maximum - x.minimum) / 10);
    // The band is taken off the deflection but not off the divisor, so even a stick at its maximum
    // stays below 65535.
    EXPECT_EQ(gInputBase->joyX, (x.maximum - x.band - x.centre) * 65535 / (x.maximum - x.centre));
}

TEST_F(InputPoll, TheSelfCalibrationKeepsTheLimitsOnEitherSideOfTheCentre)
{
    scripted_dinput().available = false;
    scripted_dinput().winmmDevices = 1;
    scripted_dinput().winmmPresent[0] = true;
    std::mt19937 random(1234);
    std::uniform_int_distribution<uint32_t> position(0, 65535);
    std::uniform_int_distribution<int> hold(1, 3000);
    for (uint32_t flags : {INF_ANALOG, INF_DIGITAL}) {
        scripted_dinput().winmmPositions[0] = {position(random), position(random), 0, 0};
        IN_Open(INF_JOYSTICK | flags);
        for (int run = 0; run < 40; ++run) {
            scripted_dinput().winmmPositions[0] = {position(random), position(random), 0, 0};
            for (int poll = hold(random); poll > 0; --poll) {
                IN_Poll();
                for (const JoystickCalibration& axis : gJoystickCalibration) {
                    // Strict, because the analog scaling divides by the distance from the centre
                    // to a limit: equal values would mean a division by zero.
                    ASSERT_GT(axis.maximum, axis.centre);
                    ASSERT_LT(axis.minimum, axis.centre);
                }
                ASSERT_LE(gInputBase->joyX, 65535);
                ASSERT_GE(gInputBase->joyX, -65535);
                ASSERT_LE(gInputBase->joyY, 65535);
                ASSERT_GE(gInputBase->joyY, -65535);
            }
        }
        IN_Close();
    }
}

TEST_F(InputPoll, AScriptOfPollsFeedsOnePollEach)
{
    attach_stick(1);
    IN_Open(kMouseAndStick);
    ScriptedInputFrame turn;
    turn.held = {DIK_LEFT, DIK_SPACE};
    turn.mouseDx = 5;
    turn.mouseButtons = 1;
    turn.movesStick = true;
    turn.stickRaw[DIAXIS_X] = 32767;
    turn.stickButtons = 2;
    ScriptedInputFrame idle;
    idle.movesStick = true; // centred, no buttons
    scripted_dinput().frames = {turn, turn, idle};
    const uint32_t turning = BUTTON_LEFT | BUTTON_SPACE | BUTTON_MOUSE_LEFT | (BUTTON_JOY_FIRST << 1);
    const uint32_t expected[] = {turning, turning, 0, 0};
    // Each poll uses up one frame. The fourth finds none and keeps the state the idle frame left,
    // which is centred with no key held.
    for (int poll = 0; poll < 4; ++poll) {
        IN_Poll();
        EXPECT_EQ(gInputBase->buttonMask, expected[poll]) << poll;
        EXPECT_EQ(gInputBase->joyX, poll < 2 ? 65535 : 0) << poll;
    }
    EXPECT_EQ(gInputBase->mouseX, 10);
    EXPECT_EQ(scripted_dinput().keyboardPolls, 4);
    EXPECT_TRUE(scripted_dinput().frames.empty());
}

TEST_F(InputPoll, APollAllocatesNothing)
{
    attach_stick(1, true);
    IN_Open(kMouseAndStick | INF_FORCE_FEEDBACK);
    for (int dik : {DIK_Q, DIK_W, DIK_SPACE, DIK_UP, 30, 31, 32})
        scripted_dinput_hold(dik, true);
    scripted_dinput().mouseButtons = 3;
    stick().raw[DIAXIS_X] = 20000;
    stick().buttons = 0x3FF;
    // One poll goes ahead of the count, so that anything set up on first use is not held against
    // the later ones.
    IN_Poll();
    const uint32_t allocations = gAllocCount;
    const uint64_t held = gAllocatedBytes;
    for (int poll = 0; poll < 100; ++poll) {
        scripted_dinput().mouseDx = poll % 7 - 3;
        IN_Poll();
        IN_ReadKey();
    }
    EXPECT_EQ(gAllocCount, allocations);
    EXPECT_EQ(gAllocatedBytes, held);
}
