// The player ship control on a built world: the steering targets of every input, the ramps, the speed
// keys and the throttle, the actions and their order, zoom and boost over time, the docked ship, the
// command and look keys, the stick force and the fast-forward stop.

#include "flight/ship_control.h"

#include <gtest/gtest.h>

#include "tests/flight/flight_fixture.h"

namespace {
using ShipControlTest = FlightTest;

// The three rates in the order FLY_SteerAxes takes them: pitch, yaw, roll. The defaulted
// comparison lets a test check all three at once.
struct Rates {
    int32_t a, b, c;
    bool operator==(const Rates&) const = default;
};
// Lives in the namespace of Rates, so that GoogleTest finds it by argument-dependent lookup and
// prints the three numbers on a failure.
std::ostream& operator<<(std::ostream& out, const Rates& r)
{
    return out << '(' << r.a << ", " << r.b << ", " << r.c << ')';
}
} // namespace

TEST_F(ShipControlTest, EveryInputGivesItsSteeringTargets)
{
    constexpr uint32_t D = INF_JOYSTICK | INF_DIGITAL;
    constexpr uint32_t A = INF_JOYSTICK | INF_ANALOG;
    constexpr uint32_t R = INF_RUDDER_FOUND | INF_RUDDER_IN_USE;
    struct Case {
        const char* what;
        uint32_t flags;
        int32_t joyX, joyY;
        uint32_t buttons;
        int32_t rudder;
        Rates expected;
    };
    // The analog stick is squared with its sign kept: half deflection, 0x8000 in 16.16, gives 0.5
    // * 0.5 * 1000 = 250, and full deflection gives 1000. The rudder is linear, so 16384 of 32768
    // gives 500. Up on the digital stick is -1 and forward on the analog stick is positive, yet
    // both raise the pitch. Swapping moves a value between yaw and roll without changing its sign.
    const Case cases[] = {
        {"nothing", 0, 0, 0, 0, 0, {0, 0, 0}},
        {"digital up", D, 0, -1, 0, 0, {1000, 0, 0}},
        {"digital centre", D, 0, 0, 0, 0, {0, 0, 0}},
        {"digital down", D, 0, 1, 0, 0, {-1000, 0, 0}},
        {"digital right", D, 1, 0, 0, 0, {0, -1000, 0}},
        {"digital left", D, -1, 0, 0, 0, {0, 1000, 0}},
        {"digital up inverted", D | INF_JOY_INVERT_TILT, 0, -1, 0, 0, {-1000, 0, 0}},
        {"digital down inverted", D | INF_JOY_INVERT_TILT, 0, 1, 0, 0, {1000, 0, 0}},
        {"digital right swapped", D | INF_JOY_SWAP_RUDDER, 1, 0, 0, 0, {0, 0, -1000}},
        {"digital left swapped", D | INF_JOY_SWAP_RUDDER, -1, 0, 0, 0, {0, 0, 1000}},
        {"analog half forward", A, 0, 0x8000, 0, 0, {250, 0, 0}},
        {"analog half back", A, 0, -0x8000, 0, 0, {-250, 0, 0}},
        {"analog half forward inverted", A | INF_JOY_INVERT_TILT, 0, 0x8000, 0, 0, {-250, 0, 0}},
        {"analog half back inverted", A | INF_JOY_INVERT_TILT, 0, -0x8000, 0, 0, {250, 0, 0}},
        {"analog half right", A, 0x8000, 0, 0, 0, {0, -250, 0}},
        {"analog half right swapped", A | INF_JOY_SWAP_RUDDER, 0x8000, 0, 0, 0, {0, 0, -250}},
        {"analog full right", A, 0x10000, 0, 0, 0, {0, -1000, 0}},
        {"cursor down", 0, 0, 0, BUTTON_DOWN, 0, {1000, 0, 0}},
        {"cursor up", 0, 0, 0, BUTTON_UP, 0, {-1000, 0, 0}},
        {"cursor up wins", 0, 0, 0, BUTTON_UP | BUTTON_DOWN, 0, {-1000, 0, 0}},
        {"cursor right", 0, 0, 0, BUTTON_RIGHT, 0, {0, -1000, 0}},
        {"cursor left wins", 0, 0, 0, BUTTON_LEFT | BUTTON_RIGHT, 0, {0, 1000, 0}},
        {"Q", 0, 0, 0, BUTTON_Q, 0, {0, 0, 1000}},
        {"W wins", 0, 0, 0, BUTTON_Q | BUTTON_W, 0, {0, 0, -1000}},
        {"keys over the stick", D, 0, -1, BUTTON_UP, 0, {-1000, 0, 0}},
        {"rudder half", R, 0, 0, 0, 16384, {0, 0, -500}},
        {"rudder half other way", R, 0, 0, 0, -16384, {0, 0, 500}},
        {"rudder inverted", R | INF_JOY_INVERT_RUDDER, 0, 0, 0, 16384, {0, 0, 500}},
        {"rudder swapped", R | INF_JOY_SWAP_RUDDER, 0, 0, 0, 16384, {0, -500, 0}},
        {"rudder found, not in use", INF_RUDDER_FOUND, 0, 0, 0, 16384, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Starts from empty input, so no flag or button of the previous row can reach this one.
        input_ = {};
        input_.flags = c.flags;
        input_.joyX = c.joyX;
        input_.joyY = c.joyY;
        input_.buttonMask = c.buttons;
        input_.rudder = c.rudder;
        Rates r {0, 0, 0};
        // Six frames would do, as 6 * 182 = 1092 passes the largest target of 1000. The other
        // frames show that the rate stays on the target.
        for (int i = 0; i < 20; ++i) // 182 a frame: every target is reached
            FLY_SteerAxes(0, &r.a, &r.b, &r.c, 1, 1000, 1000, 1000);
        EXPECT_EQ(r, c.expected) << c.what;
        // The same input is still set, so the zeros come from the enable argument alone.
        Rates off {0, 0, 0};
        FLY_SteerAxes(0, &off.a, &off.b, &off.c, 0, 1000, 1000, 1000);
        EXPECT_EQ(off, (Rates {0, 0, 0})) << c.what << ": disabled";
    }
}

TEST_F(ShipControlTest, RatesRampByTheFrameAndFallBackFasterWhenTheStickMoves)
{
    // 20 ms: 182 a frame; 309 toward zero while the analog stick moves.
    Rates r {1000, 1000, 0};
    FLY_SteerAxes(0, &r.a, &r.b, &r.c, 1, 1000, 1000, 1000);
    EXPECT_EQ(r, (Rates {818, 818, 0})) << "no input: back toward zero by the normal step";
    // Only the vertical axis is deflected, yet the yaw takes the fast step too. Both rates become
    // 1000 - 309 = 691, with the pitch still on its way to its target of 250.
    input_.flags = INF_JOYSTICK | INF_ANALOG;
    input_.joyY = 0x8000;
    r = {1000, 1000, 0};
    FLY_SteerAxes(0, &r.a, &r.b, &r.c, 1, 1000, 1000, 1000);
    EXPECT_EQ(r, (Rates {691, 691, 0}));
    // -100 + 309 = 209 passes zero within the one step and still lies below the target of 250, so
    // nothing is clipped.
    r = {-100, 0, 0};
    FLY_SteerAxes(0, &r.a, &r.b, &r.c, 1, 1000, 1000, 1000);
    EXPECT_EQ(r.a, 209) << "from below zero upward counts as toward zero";
    input_.buttonMask = BUTTON_LEFT; // a key overrides the stick: no fast step
    r = {1000, 0, 0};
    FLY_SteerAxes(0, &r.a, &r.b, &r.c, 1, 1000, 1000, 1000);
    EXPECT_EQ(r, (Rates {818, 182, 0}));
}

TEST_F(ShipControlTest, TheMouseSteersByItsMovementRelativeToTheRates)
{
    // k = 20 * 65536 / 1000 = 1310; a 16.16 product m gives m * 5 * 65536 / 1310 on top of the rate.
    input_.mouseDY = 100;
    input_.mouseDX = -50;
    Rates r {0, 0, 0};
    FLY_SteerAxes(0, &r.a, &r.b, &r.c, 1, 0x10000, 0x10000, 0x10000);
    EXPECT_EQ(r, (Rates {182, 182, 0}));
    Rates big {0, 0, 0};
    FLY_SteerAxes(0, &big.a, &big.b, &big.c, 1, 60, 60, 60);
    EXPECT_EQ(big, (Rates {0, 0, 0})) << "100 * 60 / 65536 rounds to 0";
    // Inverting negates the pitch, and swapping hands the horizontal movement to the roll, leaving
    // the yaw at 0.
    input_.flags = INF_MOUSE_INVERT_TILT | INF_MOUSE_SWAP_RUDDER;
    r = {0, 0, 0};
    FLY_SteerAxes(0, &r.a, &r.b, &r.c, 1, 0x10000, 0x10000, 0x10000);
    EXPECT_EQ(r, (Rates {-182, 0, 182}));
    input_.flags = 0;
    input_.mouseDY = 1;
    input_.mouseDX = 0;
    r = {0, 0, 0};
    FLY_SteerAxes(0, &r.a, &r.b, &r.c, 1, 0x10000, 0x10000, 0x10000);
    EXPECT_EQ(r.a, 182) << "1 * 5 * 65536 / 1310 = 250, beyond one step";
    // The rate shrinks as the frame grows, so one pixel stands for the same turn: 250 over 20 ms
    // and 5 over 1000 ms both make 5000, the step limit aside.
    gFrameDelay = 1000; // k = 65536: one pixel is five units, and a step is 9102
    r = {0, 0, 0};
    FLY_SteerAxes(0, &r.a, &r.b, &r.c, 1, 0x10000, 0x10000, 0x10000);
    EXPECT_EQ(r.a, 5);
}

TEST_F(ShipControlTest, ATargetBeyondTheThresholdIsAManoeuvre)
{
    struct Case {
        int16_t warp;
        Fixed limit;
        int32_t manoeuvring;
    };
    // The threshold is 6553 at factor 1 and a quarter of that, 1638, at factor 2; a target equal
    // to it does not count yet. The target is what matters, because after one call the rate itself
    // has moved by no more than 182.
    const Case cases[] = {
        {1, 6552, 0},
        {1, 6553, 0},
        {1, 6554, 1},
        {2, 1637, 0},
        {2, 1638, 0},
        {2, 1639, 1},
    };
    input_.buttonMask = BUTTON_DOWN;
    for (const Case& c : cases) {
        system_.base().timeWarp = c.warp;
        // Cleared by hand, so that an expected 0 is the result of this call and not of an earlier
        // row.
        gManoeuvring = 0;
        Rates r {0, 0, 0};
        FLY_SteerAxes(0, &r.a, &r.b, &r.c, 1, c.limit, c.limit, c.limit);
        EXPECT_EQ(gManoeuvring, c.manoeuvring) << c.warp << " " << c.limit;
    }
    system_.base().timeWarp = 0;
}

TEST_F(ShipControlTest, ATurningShipStopsTheFastForwardInTheSameFrame)
{
    system_.base().timeWarp = 2;
    frame();
    EXPECT_EQ(global(kStops), 0);
    // 0.4 is 26214 in 16.16, against a threshold of 1638. The stop comes in the first frame of the
    // key, before the yaw has ramped up.
    input_.buttonMask = BUTTON_LEFT; // the fighter's yaw step 0.4 is far beyond 3276 / 2
    frame();
    EXPECT_EQ(global(kStops), 1);
    system_.base().timeWarp = 1;
    frame();
    EXPECT_EQ(global(kStops), 1) << "no fast-forward runs at factor 1";
    system_.base().timeWarp = 0;
}

TEST_F(ShipControlTest, TheSpeedStepsAreAnEighteenthOfTheMaximum)
{
    const Fixed m = SA_GetMaxSpeed(ship_);
    ASSERT_EQ(m, 40000);
    input_.flags = INF_THROTTLE_FOUND | INF_THROTTLE_LIVE;
    input_.throttle = 65535 - 8192 + 1; // in the idle band
    hold({ACTION_ACCELERATE});
    frame();
    // One step is 40000 / 18 = 2222, added to the speed of 0 the ship had.
    EXPECT_EQ(ship_->desiredSpeed, 40000 / 18);
    EXPECT_EQ(input_.flags & INF_THROTTLE_LIVE, 0u) << "a speed key makes the throttle dormant";
    // Eighteen steps make 39,996, so the nineteenth is cut at the maximum and the remaining frames
    // change nothing.
    for (int i = 0; i < 30; ++i)
        frame();
    EXPECT_EQ(ship_->desiredSpeed, m);
    hold({ACTION_ACCELERATE, ACTION_BRAKE});
    frame();
    EXPECT_EQ(ship_->desiredSpeed, m) << "only the first action held acts";
    // Each 'y' takes off one step. From 40,000 down to the reverse limit of -2000, a twentieth of
    // the maximum, takes 19 of them, so 40 frames also show that the speed stays there.
    hold({});
    for (int i = 0; i < 40; ++i)
        frame('y');
    EXPECT_EQ(ship_->desiredSpeed, -2000);
    frame('a');
    EXPECT_EQ(ship_->desiredSpeed, -2000 + 40000 / 18);
    frame('z');
    frame(kKeyBackspace);
    EXPECT_EQ(ship_->desiredSpeed, 0);
}

TEST_F(ShipControlTest, TheThrottleGivesReverseIdleAndForwardBands)
{
    struct Case {
        int32_t t; // 65535 - the axis
        Fixed speed;
    };
    // Reverse runs from -2000 at 0 up to 0 at 8192: 4096 gives -1000, and 8191 rounds to 0.
    // Forward starts at 24574 and spans 40961, so one unit in gives 40000 / 40961, cut to 0, and
    // the midpoint of 20480 units gives 19999.
    const Case cases[] = {
        {0, -2000},
        {4096, -1000},
        {8191, 0},
        {8192, 0},
        {8193, 0},
        {24573, 0},
        {24574, 0},
        {24575, 0},
        {24574 + 40961 / 2, 19999},
        {65535, 40000},
    };
    for (const Case& c : cases) {
        input_.flags = INF_THROTTLE_FOUND | INF_THROTTLE_LIVE;
        input_.throttle = 65535 - c.t;
        // A speed that is no expected result, so a 0 must have been written by the throttle.
        ship_->desiredSpeed = 12345;
        frame();
        EXPECT_EQ(ship_->desiredSpeed, c.speed) << c.t;
    }
    // The axis still stands at full forward from the last row, but without the live flag it is not
    // applied.
    input_.flags = INF_THROTTLE_FOUND;
    ship_->desiredSpeed = 12345;
    frame();
    EXPECT_EQ(ship_->desiredSpeed, 12345) << "a dormant throttle";
}

TEST_F(ShipControlTest, ActionsSendTheirKeysInOrderAndOnlyTheFirstActs)
{
    struct Case {
        std::initializer_list<FlightAction> held;
        int32_t key; // 0: none sent
    };
    // The order is that of the control code, not of these lists: target info comes before Zora,
    // Zora before comm, and comm before the main menu. Boost and accelerate send no key but still
    // use up the turn, so the action after them is not reached.
    const Case cases[] = {
        {{ACTION_COMM, ACTION_ZORA, ACTION_TARGET_INFO}, 'i'},
        {{ACTION_COMM, ACTION_ZORA}, 'j'},
        {{ACTION_COMM, ACTION_MAIN_MENU}, 'c'},
        {{ACTION_VIEW_MODE, ACTION_SELECT_FREIGHT}, 'v'},
        {{ACTION_OPEN_FREIGHT_BAY, ACTION_SELECT_FREIGHT}, 'o'},
        {{ACTION_SELECT_FREIGHT}, 8},
        {{ACTION_NAV_MAP}, 'n'},
        {{ACTION_PLAYER_INFO}, 'p'},
        {{ACTION_SHIP_INFO}, 's'},
        {{ACTION_GALAXY_MAP}, 'N'},
        {{ACTION_BOOST, ACTION_SELECT_FREIGHT}, 0},
        {{ACTION_ACCELERATE, ACTION_COMM}, 0},
    };
    for (const Case& c : cases) {
        hold(c.held);
        setGlobal(kInputs, 0);
        setGlobal(kLastInput, 0);
        gSkipIdleInput = 0;
        frame();
        EXPECT_EQ(global(kInputs), c.key ? 1 : 0) << c.key;
        EXPECT_EQ(global(kLastInput), c.key);
        // The flag is set in exactly those frames that sent a key, which is why it is cleared
        // before each case.
        EXPECT_EQ(gSkipIdleInput, c.key ? 1 : 0);
    }
}

TEST_F(ShipControlTest, TheRocketAndAutoTargetActOncePerPress)
{
    // The first frame of the press acts and the two after it do not. A frame without the action
    // has to pass before a new press counts.
    hold({ACTION_ROCKET});
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_EQ(global(kInputs), 1);
    EXPECT_EQ(global(kLastInput), 'l');
    hold({});
    frame();
    hold({ACTION_ROCKET});
    frame();
    EXPECT_EQ(global(kInputs), 2);
    hold({ACTION_AUTO_TARGET});
    frame();
    EXPECT_EQ(gAutoTargetArmed, 0);
    hold({});
    frame();
    EXPECT_EQ(gAutoTargetArmed, 1);
}

TEST_F(ShipControlTest, WithoutInputTheShipRampsDownAndTakesNoAction)
{
    ship_->yawSpeed = 1000;
    input_.buttonMask = BUTTON_LEFT;
    hold({ACTION_COMM, ACTION_ROCKET, ACTION_ACCELERATE});
    // The last argument switches the input off. The yaw then ramps down by one step although the
    // left key is held, and the rocket stays armed because its press was never taken.
    frame(0, 0);
    EXPECT_EQ(ship_->yawSpeed, 818);
    EXPECT_EQ(global(kInputs), 0);
    EXPECT_EQ(ship_->desiredSpeed, 0);
    EXPECT_EQ(gRocketArmed, 1);
}

TEST_F(ShipControlTest, ADockedShipStopsTurningAndTakesNoAction)
{
    SAObject* station = make(SAC_STATION, 0);
    ASSERT_EQ(SA_MoveObjectIntoContainer(station, sector_), 1);
    ASSERT_EQ(SA_MoveObjectIntoContainer(ship_, station), 1);
    // One ramp step would leave 4818, so the zeros after a single frame show that docking clears
    // the rates at once.
    ship_->yawSpeed = ship_->pitchSpeed = ship_->rollSpeed = 5000;
    hold({ACTION_COMM, ACTION_ROCKET});
    frame();
    EXPECT_EQ((Rates {ship_->pitchSpeed, ship_->yawSpeed, ship_->rollSpeed}), (Rates {0, 0, 0}));
    EXPECT_EQ(global(kInputs), 0);
    EXPECT_EQ(gRocketArmed, 1);
}

TEST_F(ShipControlTest, AnAutopilotTurnKeepsThePlayerFromSteering)
{
    ship_->flags |= SAF_STEERING;
    ship_->yawSpeed = 1000;
    input_.buttonMask = BUTTON_LEFT;
    hold({ACTION_ROCKET});
    frame();
    // Neither the key nor the ramp toward zero touched the rate: a ramp would have left 818.
    EXPECT_EQ(ship_->yawSpeed, 1000);
    EXPECT_EQ(global(kInputs), 1) << "the bound actions of the player still act";
}

TEST_F(ShipControlTest, TheZoomHalvesTheViewAngleInASecondAndReturnsAfterTheRelease)
{
    gFrameDelay = 100;
    hold({ACTION_ZOOM});
    frame(); // the press
    EXPECT_EQ(ship_->viewAngle, 0x4000);
    struct Step {
        int frames;
        int32_t angle;
    };
    // The zoom spans 0x2000 in 1000 ms. After 500 ms half of it is gone, leaving 0x3000; after 900
    // ms 7372 is gone, leaving 9012, or 0x2334. The last step shows that the angle holds there.
    for (const Step& s : {Step {5, 0x3000}, Step {4, 0x2334}, Step {1, 0x2000}, Step {5, 0x2000}}) {
        for (int i = 0; i < s.frames; ++i)
            frame();
        EXPECT_EQ(ship_->viewAngle, s.angle);
    }
    hold({});
    // The angle stays for 20 frames, two seconds, after the release and then returns at the same
    // pace: 0x2000 + 7372 is 0x3ccc after 900 ms.
    for (const Step& s : {Step {20, 0x2000}, Step {5, 0x3000}, Step {4, 0x3ccc}, Step {1, 0x4000}}) {
        for (int i = 0; i < s.frames; ++i)
            frame();
        EXPECT_EQ(ship_->viewAngle, s.angle);
    }
    EXPECT_EQ(global(kNoEquipment), 0);
}

TEST_F(ShipControlTest, AZoomWithoutEquipmentComplainsOncePerPress)
{
    setGlobal(kEquipped, 0);
    gFrameDelay = 100;
    hold({ACTION_ZOOM});
    // Three seconds of holding, longer than the one-second gap between complaints, so it is the
    // held key that keeps the count at one.
    for (int i = 0; i < 30; ++i)
        frame();
    EXPECT_EQ(ship_->viewAngle, 0x4000);
    EXPECT_EQ(global(kNoEquipment), 1) << "the first press, more than a second after the last one";
    EXPECT_EQ(global(kLastNoEquipment), kEquipmentZoom);
}

TEST_F(ShipControlTest, TheBoostWidensTheViewAndSpeedsUpWhileItRuns)
{
    gFrameDelay = 100;
    const int32_t accel = SA_GetAcceleration(ship_);
    frame(); // the angle before the boost is kept
    hold({ACTION_BOOST});
    frame();
    EXPECT_EQ(ship_->speed, accel * 100 / 150);
    EXPECT_EQ(ship_->desiredSpeed, SA_GetMaxSpeed(ship_));
    EXPECT_EQ(gBoostTime, 100);
    // With the first boosted frame this makes 13 frames of 100 ms, exactly the 1300 of the full
    // build-up.
    for (int i = 0; i < 12; ++i) {
        ship_->speed = 0; // the boost runs only below the maximum speed
        frame();
    }
    EXPECT_EQ(gBoostTime, kBoostBuildUp);
    EXPECT_EQ(ship_->viewAngle, kBoostViewAngle);
    ship_->speed = SA_GetMaxSpeed(ship_);
    frame();
    EXPECT_EQ(gBoostTime, kBoostBuildUp - 100) << "at full speed the boost no longer runs";
    hold({});
    // The time runs down as it ran up, 100 a frame: 1200 less 1100 leaves 100, and one more frame
    // ends it.
    for (int i = 0; i < 11; ++i)
        frame();
    EXPECT_EQ(gBoostTime, 100);
    EXPECT_EQ(ship_->viewAngle, 21299 - 9830 * 1100 / 2600) << "the ramp at 100 ms";
    frame();
    EXPECT_EQ(gBoostTime, 0);
    EXPECT_EQ(ship_->viewAngle, 0x4000) << "the zoom's resting angle comes back";
    EXPECT_EQ(gBoostBaseAngle, 0x4000);
    EXPECT_EQ(global(kNoEquipment), 0);
}

TEST_F(ShipControlTest, ABoostWithoutEquipmentComplainsEveryFrame)
{
    setGlobal(kEquipped, 0);
    // Here the key itself asks for the boost, not a bound action. Unlike the zoom it keeps no
    // memory of the press, so three frames give three complaints.
    input_.buttonMask = BUTTON_B;
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_EQ(global(kNoEquipment), 3);
    EXPECT_EQ(global(kLastNoEquipment), kEquipmentBoost);
    EXPECT_EQ(ship_->speed, 0);
    EXPECT_EQ(gBoostTime, 0);
}

TEST_F(ShipControlTest, TheStrafeDriveGlidesSidewaysAndNeedsItsEquipment)
{
    hold({ACTION_STRAFE});
    // Or-ed in after hold, so that bits already in the mask survive.
    input_.buttonMask |= BUTTON_LEFT;
    ship_->yawSpeed = 500;
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_EQ(ship_->yawSpeed, 0) << "while strafing the turning ramps down";
    const Fixed* row0 = ship_->inst->rotation;
    // Five frames of 182 make a glide of 910 along the first row of the ship's rotation, the
    // sideways axis. Its components go to the X and Z glide.
    EXPECT_EQ(ship_->glideX, SYS_FixMul(5 * 182, row0[0]));
    EXPECT_EQ(ship_->glideZ, SYS_FixMul(5 * 182, row0[2]));
    hold({});
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_EQ(ship_->glideX, 0) << "without the strafe the glide ramps to zero";
    setGlobal(kEquipped, 0);
    hold({ACTION_STRAFE});
    input_.buttonMask |= BUTTON_LEFT;
    frame();
    EXPECT_EQ(ship_->glideX, 0);
    EXPECT_GT(ship_->yawSpeed, 0) << "without the equipment the ship turns instead";
    EXPECT_EQ(global(kLastNoEquipment), kEquipmentStrafe);
}

TEST_F(ShipControlTest, TheStickForceFollowsTheTurnInStepsAboveAThreshold)
{
    input_.flags = INF_FORCE_FEEDBACK;
    // A frame of 0 ms makes the ramp step 0 as well, so the force is computed from exactly the
    // rates written here.
    gFrameDelay = 0; // the rates stay as set
    ship_->yawSpeed = 19660;
    frame();
    EXPECT_EQ(gStickForceX, -32768) << "full at rest: half the 12000 span";
    // 19000 of 19660 is 63335 in 16.16, 2201 short of full; halved for the force that is the 1101.
    // So small a change is not passed on, and the old force stays.
    ship_->yawSpeed = 19000; // 63335: a change of 1101
    frame();
    EXPECT_EQ(gStickForceX, -32768);
    ship_->yawSpeed = 0;
    // The pitch reaches full force at 13107, or 0.2, while the yaw needs 19660, or 0.3.
    ship_->pitchSpeed = -13107;
    frame();
    EXPECT_EQ(gStickForceX, 0);
    EXPECT_EQ(gStickForceY, -32768);
    EXPECT_EQ(FLY_SetStickForce(0, 0x10000, 0), 1) << "no constant force: nothing to refuse";
}

TEST_F(ShipControlTest, CommandKeysActOncePerPress)
{
    FLY_CommandKeys('M');
    // The second call stands for a key still held. Had it acted as well, the switch would be back
    // at 1.
    FLY_CommandKeys('M');
    EXPECT_EQ(gFlightSwitch, 0);
    FLY_CommandKeys(0);
    FLY_CommandKeys('M');
    EXPECT_EQ(gFlightSwitch, 1);
    // Set from outside, the flag is gone after a call with no key at all.
    gObjectBase->baseFlags |= SABF_UNITS;
    FLY_CommandKeys(0);
    EXPECT_EQ(gObjectBase->baseFlags & SABF_UNITS, 0u);
}

TEST_F(ShipControlTest, LookDirectionsSetTheLookTargets)
{
    struct Case {
        int32_t direction;
        int32_t a, b;
    };
    // Directions are hundredths of a degree in steps of 4500. The order of the rows matters at the
    // end: the last two are not in the table and expect the values that 31500 left behind.
    const Case cases[] = {
        {0, 0, 15728},
        {4500, -8519, 9830},
        {9000, -16384, 0},
        {13500, -8519, -9830},
        {18000, 0, -13107},
        {22500, 8519, -9830},
        {27000, 16384, 0},
        {31500, 8519, 9830},
        {4499, 8519, 9830}, // no direction of the table: unchanged
        {100, 8519, 9830},
    };
    for (const Case& c : cases) {
        FLY_LookDirection(c.direction);
        EXPECT_EQ(gLookTargetA, c.a) << c.direction;
        EXPECT_EQ(gLookTargetB, c.b) << c.direction;
    }
    struct KeyCase {
        int16_t key;
        int32_t a, b;
    };
    // Keys 418, 419 and 427 give the same targets as the directions 31500, 0 and 18000.
    const KeyCase keys[] = {{418, 8519, 9830}, {419, 0, 15728}, {421, 0, 15728}, {427, 0, -13107}};
    for (const KeyCase& k : keys) {
        EXPECT_EQ(FLY_KeypadLook(k.key), 1);
        EXPECT_EQ(gLookTargetA, k.a) << k.key;
        EXPECT_EQ(gLookTargetB, k.b) << k.key;
    }
}

TEST_F(ShipControlTest, KeypadEightHeldHalvesTheCameraDistanceOnce)
{
    SAObject* camera = make(SAC_CAMERA, 0);
    gObjectBase->cameraObject = camera;
    SA_CameraData(camera)->distance = 8000;
    FLY_KeypadLook(419);
    FLY_KeypadLook(419);
    EXPECT_EQ(SA_CameraData(camera)->distance, 4000);
    FLY_KeypadLook(0);
    FLY_KeypadLook(419);
    EXPECT_EQ(SA_CameraData(camera)->distance, 4000) << "4000 is below the 5000 the halving needs";
    // Each press doubles the distance, 4000 to 8000 to 16,000; the call with 0 between them is the
    // release that lets the second one count.
    FLY_KeypadLook(427);
    FLY_KeypadLook(0);
    FLY_KeypadLook(427);
    EXPECT_EQ(SA_CameraData(camera)->distance, 16000);
    FLY_KeypadLook(418);
    EXPECT_EQ(gLookTargetA, 0) << "with a camera the look targets stay";
    ASSERT_NE(camera->inst, nullptr);
    // Zero angles make the first row (1, 0, 0), so the whole glide shows up in X.
    SYS_FixMatrixFromAngles(camera->inst->rotation, 0, 0, 0);
    camera->glideX = camera->glideY = camera->glideZ = 0;
    FLY_KeypadLook(424); // keypad 6 glides along the camera's first row: 20 ms at 100,000 a second
    EXPECT_EQ(camera->glideX, 2000);
    // Presses add up: the first takes the 2000 back to 0 and the second brings it to -2000.
    FLY_KeypadLook(422);
    FLY_KeypadLook(0);
    FLY_KeypadLook(422);
    EXPECT_EQ(camera->glideX, -2000) << "keypad 4 back, once per press";
    EXPECT_EQ(camera->glideY, 0);
    gObjectBase->cameraObject = nullptr;
}

TEST_F(ShipControlTest, NothingIsUnderAMissingCrossHair)
{
    SAObject* other = make(SAC_SHIP, 1);
    ASSERT_EQ(SA_MoveObjectIntoContainer(other, sector_), 1);
    // Visible and straight ahead, so the other ship could be picked, and the null result comes
    // from the missing cross-hair.
    other->inst->flags |= B3DF_VISIBLE;
    other->inst->viewPosition[2] = 1000;
    EXPECT_EQ(FLY_FindUnderCrosshair(), nullptr) << "the cockpit shows no cross-hair";
    gObjectBase->playerShip = nullptr;
    EXPECT_EQ(FLY_FindUnderCrosshair(), nullptr);
    // Put back because the null was just for the check above; the global has to name the ship
    // again before the fixture is torn down.
    gObjectBase->playerShip = ship_;
}
