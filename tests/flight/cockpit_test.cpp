// The cockpit scene: its elements, the per-frame steps of the scene itself, the shakes and the flight-start
// values.
#include "tests/flight/cockpit_fixture.h"

#include <gtest/gtest.h>

namespace {

// Adds counts of the engine's global lists to the fixture, so a test can compare them before and
// after the cockpit scene is opened and closed.
class Cockpit : public CockpitTest {
protected:
    // Walks the list node by node until the next node is null. Nothing is changed, so it can be
    // called between any two steps of a test.
    static size_t count(const ListHead* list)
    {
        size_t n = 0;
        for (ListNode* node = SYS_FirstNode(list); node; node = SYS_NextNode(node))
            ++n;
        return n;
    }
    static size_t unattached() { return count(&gB3DBase->unattached); }
    static size_t sceneCount() { return count(&gB3DBase->sceneList); }
};

// Entry i of a flat 3x3 identity matrix: indices 0, 4 and 8 are the diagonal, which are the
// multiples of 4 below 9.
Fixed identity(int i)
{
    return i % 4 == 0 ? kFixedOne : 0;
}

} // namespace

TEST_F(Cockpit, OpeningMakesTheSceneCameraElementsAndLightsOutsideTheScene)
{
    ASSERT_NE(scene(), nullptr);
    EXPECT_EQ(scene()->camera, gCockpitCamera);
    EXPECT_FLOAT_EQ(scene()->deviceScale, 0.01f);
    EXPECT_FALSE(scene()->flags & B3DSF_ENABLED) << "opened without enabling";
    EXPECT_TRUE(SYS_IsListEmpty(&scene()->instances));
    for (const HUDElement& e : gHUDElements) {
        EXPECT_NE(e.instance, nullptr);
        EXPECT_EQ(e.shown, 0);
        EXPECT_EQ(e.body, kNoBody);
    }
    for (const B3DInstance* light : gCockpitLights) {
        ASSERT_NE(light, nullptr);
        EXPECT_TRUE(light->flags & B3DF_LIGHT);
        EXPECT_TRUE(light->flags & 0x800000);
        EXPECT_EQ(light->position[2], kFixedOne);
        EXPECT_EQ(light->lightColor[0], 128);
        // The lights exist but belong to no scene yet; HUD_UpdateSunLights attaches as many as
        // there are suns.
        EXPECT_EQ(light->scene, nullptr);
    }
}

TEST_F(Cockpit, ShowingWithTheSameBodyChangesNothingAndAnotherBodyShowsAgain)
{
    HUD_ShowElement(HUD_CROSS, 29, "I_CROSS");
    B3DInstance* cross = element(HUD_CROSS).instance;
    EXPECT_TRUE(inScene(cross));
    EXPECT_STREQ(cross->name, "I_CROSS");
    EXPECT_EQ(cross->bodyNumber, 29);
    // A second element goes in behind the cross, so the cross's place in the scene list tells
    // whether it was taken out and added again.
    HUD_ShowElement(HUD_CURSOR1, 22, "I_CURSOR1");
    HUD_ShowElement(HUD_CROSS, 29, "other");
    EXPECT_STREQ(cross->name, "I_CROSS") << "the same body changes nothing";
    EXPECT_EQ(B3D_InstOf(scene()->instances.head), cross) << "still first in the scene";
    HUD_ShowElement(HUD_CROSS, 63, "I_CROSS");
    EXPECT_EQ(cross->bodyNumber, 63);
    EXPECT_EQ(element(HUD_CROSS).body, 63);
    EXPECT_EQ(B3D_InstOf(scene()->instances.tailPred), cross) << "left and came back at the end";
    HUD_HideElement(HUD_CROSS);
    EXPECT_FALSE(inScene(cross));
    EXPECT_EQ(element(HUD_CROSS).shown, 0);
    EXPECT_EQ(element(HUD_CROSS).body, kNoBody);
}

TEST_F(Cockpit, ElementCallsOutsideTheTableOrWithoutTheSceneDoNothing)
{
    // The indices -1 and kHUDElements lie just outside the two ends of the table. These calls have
    // no expectation of their own; they only have to return.
    HUD_ShowElement(-1, 29, "x");
    HUD_ShowElement(kHUDElements, 29, "x");
    HUD_HideElement(kHUDElements);
    HUD_SetElementState(kHUDElements, 2);
    HUD_SetElementState(HUD_CROSS, 2);
    EXPECT_EQ(element(HUD_CROSS).instance->overrideEffect, 0) << "a hidden element keeps its effect";
    HUD_ShowElement(HUD_CROSS, 29, "I_CROSS");
    HUD_SetElementState(HUD_CROSS, 2);
    EXPECT_EQ(element(HUD_CROSS).instance->overrideEffect, 2);
    // From here on the table holds null instances, so showing an element or setting its state has
    // to stop before it touches one.
    HUD_CloseCockpitScene();
    HUD_ShowElement(HUD_CROSS, 8, "I_CROSS");
    HUD_SetElementState(HUD_CROSS, 3);
    EXPECT_EQ(element(HUD_CROSS).instance, nullptr);
    HUD_CloseCockpitScene();
}

TEST_F(Cockpit, ClosingFreesElementsLightsAndCameraAndEmptiesTheTable)
{
    // The fixture's own scene goes first, so that the counts below are a baseline without any
    // cockpit objects.
    HUD_CloseCockpitScene();
    // The sun is placed before the baseline is taken. Its instance is then in both counts and
    // cannot be mistaken for a leftover of the cockpit.
    place(SAC_SUN, 0, 0, 0, 0);
    const size_t before = unattached();
    const size_t scenes = sceneCount();
    HUD_OpenCockpitScene(1);
    HUD_ShowElement(HUD_CROSS, 29, "I_CROSS");
    // With one sun, light 0 joins the scene and the other lights stay outside, so the close has to
    // free attached and unattached lights alike.
    HUD_UpdateSunLights();
    EXPECT_TRUE(inScene(gCockpitLights[0]));
    HUD_CloseCockpitScene();
    EXPECT_EQ(scene(), nullptr);
    EXPECT_EQ(gCockpitCamera, nullptr);
    for (const HUDElement& e : gHUDElements)
        EXPECT_EQ(e.instance, nullptr);
    for (const B3DInstance* light : gCockpitLights)
        EXPECT_EQ(light, nullptr);
    EXPECT_EQ(unattached(), before) << "the hidden elements and idle lights are freed too";
    EXPECT_EQ(sceneCount(), scenes);
}

TEST_F(Cockpit, OuterViewHidesOrientationAndGridButKeepsTheCockpitBody)
{
    gGridOn = 1;
    HUD_UpdateOrientation();
    HUD_UpdateGrid(1);
    HUD_UpdateCockpitBody();
    EXPECT_EQ(element(HUD_ORIENT).shown, 1);
    EXPECT_EQ(element(HUD_ORIENT).instance->size, 1000);
    EXPECT_EQ(element(HUD_ORIENT).instance->position[2], 200);
    EXPECT_EQ(element(HUD_GRID).shown, 1);
    EXPECT_EQ(element(HUD_COCKPIT).shown, 1);
    EXPECT_EQ(element(HUD_COCKPIT).body, kTestCockpitBody);
    // Setting a camera object turns the same three calls into an outer view. The orientation and
    // the grid must now hide themselves although gGridOn is still 1.
    gObjectBase->cameraObject = ship_;
    HUD_UpdateOrientation();
    HUD_UpdateGrid(1);
    HUD_UpdateCockpitBody();
    EXPECT_EQ(element(HUD_ORIENT).shown, 0);
    EXPECT_EQ(element(HUD_GRID).shown, 0);
    EXPECT_EQ(element(HUD_COCKPIT).shown, 1) << "the body does not look at the view object";
}

TEST_F(Cockpit, TheGridStandsAtTheShipsNegatedRotatedPositionWithTheTransposedRotation)
{
    // Three different angles give a matrix that differs from its transpose. With an unrotated
    // ship, a mix-up of rows and columns would go unnoticed.
    B3D_InstSetRot(ship_->inst, 0x1234, 0x2345, 0x3456);
    B3D_InstSetPos(ship_->inst, 1000000, -2000000, 3000000);
    HUD_UpdateGrid(1);
    const B3DInstance* grid = element(HUD_GRID).instance;
    const Fixed* m = ship_->inst->rotation;
    const Fixed* p = ship_->inst->position;
    for (int k = 0; k < 3; ++k) {
        // The sum needs 64 bits: 3000000 times a matrix entry near 65536 is about 1.97e11. Each
        // product is rounded and shifted on its own before adding; rounding only the total could
        // differ by a unit and fail the exact comparison.
        int64_t sum = 0;
        for (int j = 0; j < 3; ++j)
            sum += (static_cast<int64_t>(p[j]) * m[3 * k + j] + 0x8000) >> 16;
        // The grid works at a hundredth of the ship's scale: a rotated coordinate of 1000000
        // becomes -10000.
        EXPECT_EQ(grid->position[k], static_cast<Fixed>(-sum / 100)) << k;
        // The transpose of a rotation matrix is its inverse, so the grid turns against the ship.
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(grid->rotation[3 * k + j], m[3 * j + k]);
    }
    EXPECT_EQ(grid->size, 72000);
    EXPECT_EQ(element(HUD_GRID).body, 481);
    HUD_UpdateGrid(0);
    EXPECT_EQ(element(HUD_GRID).shown, 0);
}

TEST_F(Cockpit, TheCockpitBodySlidesByItsStateAndPosition)
{
    struct Case {
        int16_t state;
        int32_t pos, dt;
        int16_t nextState;
        int32_t nextPos;
        int32_t shown;
        // Depth follows the slide position as 11600 * 2 * pos / 4000 - 4000. Position 0 gives
        // -4000, 1000 gives 1800, and 1 gives 5 - 4000 = -3995 because the division drops the
        // fraction.
        Fixed depth;
    };
    // State 0 rests at 1000 and state 1 rests hidden at 0. States 2 and 4 count down by the frame
    // delay, 3 and 5 count up, and 6 stays put, hidden. A slide ends only when it passes its
    // limit: from 300, a delay of 300 reaches 0 and stays in state 2, while 301 clamps to 0 and
    // turns to state 1. Likewise 999 + 1 stays in state 3 and 999 + 2 turns to 0.
    const Case cases[] = {
        {0, 300, 20, 0, 1000, 1, 1800},
        {1, 700, 20, 1, 0, 0, -4000},
        {2, 300, 400, 1, 0, 1, -4000}, // at 0 the state turns 1, still shown this frame
        {2, 300, 299, 2, 1, 1, 11600 * 2 * 1 / 4000 - 4000},
        {2, 300, 300, 2, 0, 1, -4000},
        {2, 300, 301, 1, 0, 1, -4000},
        {4, 500, 100, 4, 400, 1, 11600 * 2 * 400 / 4000 - 4000},
        {3, 999, 1, 3, 1000, 1, 1800},
        {3, 999, 2, 0, 1000, 1, 1800},
        {5, 0, 500, 5, 500, 1, 11600 * 2 * 500 / 4000 - 4000},
        {6, 500, 20, 6, 500, 0, 11600 * 2 * 500 / 4000 - 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " pos " << c.pos << " dt " << c.dt);
        // Starts each row hidden, so that the shown flag comes from this row's update and not from
        // the row before.
        HUD_HideElement(HUD_COCKPIT);
        gCockpitSlideState = c.state;
        gCockpitSlidePos = c.pos;
        system_.base().frameDelay = static_cast<uint32_t>(c.dt);
        HUD_UpdateCockpitBody();
        EXPECT_EQ(gCockpitSlideState, c.nextState);
        EXPECT_EQ(gCockpitSlidePos, c.nextPos);
        EXPECT_EQ(element(HUD_COCKPIT).shown, c.shown);
        EXPECT_EQ(element(HUD_COCKPIT).instance->position[2], c.depth);
    }
    // Repeats the third row over two frames. The first update is still drawn from state 2; the
    // second begins in state 1 and hides the body.
    gCockpitSlideState = 2;
    gCockpitSlidePos = 300;
    system_.base().frameDelay = 400;
    HUD_UpdateCockpitBody();
    EXPECT_EQ(element(HUD_COCKPIT).shown, 1);
    HUD_UpdateCockpitBody();
    EXPECT_EQ(element(HUD_COCKPIT).shown, 0) << "hidden in the next frame";
}

TEST_F(Cockpit, TheCockpitBodySwaysWithTheShipsTurnAndSettles)
{
    ship_->yawSpeed = 800;
    ship_->pitchSpeed = 400;
    ship_->rollSpeed = -800;
    system_.base().frameDelay = 100;
    HUD_UpdateCockpitBody();
    // The 100 gained from the turn is cut in the same update to the share (500 - delay) / 500, so
    // a delay of 100 leaves 80.
    EXPECT_EQ(gCockpitSway[0], 100 * 400 / 500);
    EXPECT_EQ(gCockpitSway[1], 100 * 400 / 500);
    EXPECT_EQ(gCockpitSway[2], -100 * 400 / 500);
    HUD_UpdateCockpitBody();
    EXPECT_EQ(gCockpitSway[0], 80 * 400 / 500) << "a steady turn lets the sway decay";
    // A delay of 500 brings the remaining share to zero, so the sway vanishes in one frame
    // whatever it was.
    system_.base().frameDelay = 500;
    HUD_UpdateCockpitBody();
    EXPECT_EQ(gCockpitSway[0], 0);
    EXPECT_EQ(gCockpitSway[1], 0);
}

TEST_F(Cockpit, FiveSunsLightFiveLightsAndTheOthersLeaveTheScene)
{
    // All eight lights start inside the scene, so the three without a sun have to be taken out,
    // not merely left alone.
    for (int i = 0; i < 8; ++i)
        B3D_InstAddToScene(gCockpitLights[i], scene());
    std::vector<SAObject*> suns;
    // Planets are placed between the suns, so the search has to pick by class and not take the
    // first five objects.
    for (int i = 0; i < 5; ++i) {
        suns.push_back(place(SAC_SUN, 0, 0, 0, 0));
        place(SAC_PLANET, 0, 0, 0, 0);
    }
    for (int i = 0; i < 5; ++i) {
        auto* data = static_cast<SASunData*>(suns[static_cast<size_t>(i)]->classData);
        // A sun may carry a separate light instance; without one, its own instance is the source
        // of position and colour.
        B3DInstance* source = data->light ? data->light : suns[static_cast<size_t>(i)]->inst;
        // Each sun gets its own values, 1000 to 5000 and 10 to 50, so a light copying from the
        // wrong sun would show up below.
        source->viewPosition[0] = 1000 * (i + 1);
        source->lightColor[1] = static_cast<int16_t>(10 * (i + 1));
    }
    HUD_UpdateSunLights();
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(inScene(gCockpitLights[i]), i < 5);
        if (i < 5) {
            EXPECT_EQ(gCockpitLights[i]->position[0], 1000 * (i + 1));
            EXPECT_EQ(gCockpitLights[i]->lightColor[1], 10 * (i + 1));
        }
    }
}

TEST_F(Cockpit, TheLookAroundChasesItsTargetsAndRelaxesThem)
{
    EXPECT_EQ(gLookRotation[0], 0) << "all zero after the reset";
    gLookTargetA = 0x4000;
    gLookTargetB = -0x2000;
    system_.base().frameDelay = 100;
    HUD_UpdateLookAngles();
    EXPECT_GT(gLookAngleA, 0);
    EXPECT_LT(gLookAngleB, 0);
    // Each target moves towards zero from its own side by 65536 units per 3000 of frame delay.
    // Here (100 << 16) / 3000 is 2184, so 16384 becomes 14200 and -8192 becomes -6008.
    EXPECT_EQ(gLookTargetA, 0x4000 - (100 << 16) / 3000);
    EXPECT_EQ(gLookTargetB, -0x2000 + (100 << 16) / 3000);
    Fixed expected[9];
    // The matrix must match the angles as they stand after the update, not those the frame began
    // with.
    SYS_FixMatrixFromAngles(expected, gLookAngleA, gLookAngleB, 0);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(gLookRotation[i], expected[i]);
    // The larger target is used up after eight frames in all; the rest give the angles time to
    // follow. Ending at exactly 0 shows that neither steps past it and swings back.
    for (int frame = 0; frame < 200; ++frame)
        HUD_UpdateLookAngles();
    EXPECT_EQ(gLookTargetA, 0);
    EXPECT_EQ(gLookTargetB, 0);
    EXPECT_EQ(gLookAngleA, 0) << "back to the front";
    EXPECT_EQ(gLookAngleB, 0);
    // The hold stops both halves of the update: the angle does not chase the new target, and the
    // target does not decay.
    gLookHold = 1;
    gLookTargetA = 0x1000;
    HUD_UpdateLookAngles();
    EXPECT_EQ(gLookAngleA, 0);
    EXPECT_EQ(gLookTargetA, 0x1000) << "held";
}

TEST_F(Cockpit, TheShakeScalesWithTheTimeLeftAndEndsInThePast)
{
    setGameTime(10000);
    struct Case {
        int32_t hitLeft, controlLeft;
        bool shakes;
    };
    // A shake whose end equals the current time is already over, and one unit left is enough to
    // shake. The third row has only the hit shake running.
    const Case cases[] = {{-5, -1, false}, {0, 0, false}, {1, 0, true}, {400, 800, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hitLeft << " " << c.controlLeft);
        gHitShakeEnd = 10000 + c.hitLeft;
        gControlShakeEnd = 10000 + c.controlLeft;
        // The reset leaves the look rotation all zero, so it is built here before the shake is
        // applied and the camera is compared with the identity.
        HUD_UpdateLookAngles();
        ship_->rotBeta = ship_->rotGamma = 0;
        HUD_UpdateShake();
        // A shake may show in the ship's angles or in the camera's matrix; either one counts as
        // turned.
        bool turned = ship_->rotBeta != 0 || ship_->rotGamma != 0;
        for (int i = 0; i < 9; ++i)
            turned = turned || gCockpitCamera->rotation[i] != identity(i);
        EXPECT_EQ(turned, c.shakes);
        // Ends that have passed are pulled up to the current time: 9995 and 9999 both become
        // 10000.
        if (!c.shakes) {
            EXPECT_EQ(gHitShakeEnd, 10000);
            EXPECT_EQ(gControlShakeEnd, 10000);
        }
    }
}

TEST_F(Cockpit, ShakeAmplitudesFollowTheRampOverTheFirstSecond)
{
    // With the seeded generator the same draws come again: compare with the full amplitude at t = 1200.
    setGameTime(10000);
    // Runs one shake with the given time left and returns how far it moved the two angles.
    // Reseeding each time repeats the same draws, so results differ only through the ramp.
    auto shake_once = [&](int32_t left) {
        SYS_SeedRandom(7);
        gHitShakeEnd = 10000 + left;
        // The control shake ends right now, which leaves the hit shake as the only source of
        // movement.
        gControlShakeEnd = 10000;
        gObjectBase->cameraObject = sector_; // no camera shake, only the ship's
        // Starting from the middle of a 16-bit range leaves room for an offset of either sign,
        // which the subtraction below recovers.
        ship_->rotBeta = ship_->rotGamma = 0x8000;
        HUD_UpdateShake();
        gObjectBase->cameraObject = nullptr;
        return std::pair<int32_t, int32_t>(ship_->rotBeta - 0x8000, ship_->rotGamma - 0x8000);
    };
    const auto full = shake_once(1200);
    const auto atThousand = shake_once(1000);
    EXPECT_EQ(full, atThousand);
    const auto half = shake_once(500);
    EXPECT_EQ(half.first, full.first / 2) << "t = 500: a/2";
    EXPECT_EQ(half.second, full.second / 2);
    const auto near = shake_once(1);
    // The ramp is a * (2t - 1000) / 2000 + a / 2, which gives a at t = 1000 and a / 2 at t = 500.
    // At t = 1, an amplitude of 1000 gives -499 + 500 = 1. The two divisions truncate separately,
    // so merging them could change the result.
    EXPECT_EQ(near.first,
        static_cast<int32_t>(static_cast<int64_t>(full.first) * (2 - 1000) / 2000 + full.first / 2));
}

TEST_F(Cockpit, AMessageWithoutDurationLoopsItsShowCutUntilClosing)
{
    HUD_ShowElement(HUD_MESSAGE1, 258, "I_MESSAGE1");
    HUD_ShowElement(HUD_MESSAGE1 + 1, 60, "I_MESSAGE2");
    HUD_ShowElement(HUD_MESSAGE1 + 2, 482, "I_MESSAGE3");
    // State 4 asks for a new message. The updates then lead through 1, opening, to 2, showing.
    gMessageState = 4;
    gMessageDuration = 0;
    setGameTime(1000);
    HUD_UpdateMessageElements();
    EXPECT_EQ(gMessageState, 1);
    EXPECT_EQ(gMessageStart, 1000);
    setGameTime(2000);
    HUD_UpdateMessageElements();
    EXPECT_EQ(gMessageState, 2);
    // Six updates, 100000 apart. A duration of 0 sets no end, so the state stays at 2 however late
    // it gets.
    for (int32_t t = 3000; t < 600000; t += 100000) {
        setGameTime(t);
        HUD_UpdateMessageElements();
        EXPECT_EQ(gMessageState, 2);
        EXPECT_EQ(gMessageStart, t) << "the show cut runs again";
    }
    // Closing is requested by hand, since without a duration the message does not get here on its
    // own. One update then hides all three elements.
    gMessageState = 3;
    HUD_UpdateMessageElements();
    EXPECT_EQ(gMessageState, 0);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(element(HUD_MESSAGE1 + k).shown, 0);
}

TEST_F(Cockpit, AMessageWithDurationClosesWhenItIsOver)
{
    HUD_ShowElement(HUD_MESSAGE1, 258, "I_MESSAGE1");
    gMessageState = 2;
    gMessageDuration = 500;
    gMessageStart = 1000;
    // The end is start plus duration, 1000 + 500 = 1500, and that moment still belongs to the
    // message; only 1501 closes it.
    for (int32_t t : {1499, 1500}) {
        setGameTime(t);
        HUD_UpdateMessageElements();
        EXPECT_EQ(gMessageState, 2) << t;
        // Puts the start back, because the repeating show cut may have moved it and the next time
        // is measured from 1000.
        gMessageStart = 1000;
    }
    setGameTime(1501);
    HUD_UpdateMessageElements();
    EXPECT_EQ(gMessageState, 3);
    EXPECT_EQ(gMessageStart, 1501);
}

TEST_F(Cockpit, TheNavMapOpensShowsAndCloses)
{
    HUD_UpdateNavMapElements();
    HUD_ShowElement(HUD_NAVMAP1, 258, "I_NAVMAP1");
    gNavMapState = 1;
    setGameTime(777);
    HUD_UpdateNavMapElements();
    EXPECT_EQ(gNavMapState, 2);
    EXPECT_EQ(gNavMapStart, 777);
    // State 3 needs a single update to hide the element and return to 0, as with the messages.
    gNavMapState = 3;
    HUD_UpdateNavMapElements();
    EXPECT_EQ(gNavMapState, 0);
    EXPECT_EQ(element(HUD_NAVMAP1).shown, 0);
}

TEST_F(Cockpit, ResetGivesTheFlightStartValues)
{
    // These values differ from the flight-start values, so a variable the reset forgot would fail
    // its check below.
    gHUDVisible = 0;
    gScannerOn = 0;
    gLockState = 3;
    gTarget = ship_;
    gWarnings = 0xff;
    gScannerRange = 5;
    gMissileType = 4;
    gGridOn = 1;
    gCockpitSlideState = 3;
    gEngaged = 1;
    setGameTime(4321);
    // The reset runs with no cockpit scene open, so it must not depend on one.
    HUD_CloseCockpitScene();
    FLY_ResetFlightState();
    // An end equal to the current time means no shake is running, so a flight starts still.
    EXPECT_EQ(gHitShakeEnd, 4321);
    EXPECT_EQ(gControlShakeEnd, 4321);
    EXPECT_EQ(gHUDVisible, 1);
    EXPECT_EQ(gScannerOn, 1);
    EXPECT_EQ(gLockState, 0);
    EXPECT_EQ(gTarget, nullptr);
    EXPECT_EQ(gWarnings, 0u);
    EXPECT_EQ(gScannerRange, 10000000);
    EXPECT_EQ(gScannerRangeGoal, 10000000);
    EXPECT_EQ(gScannerAutoRange, 1);
    EXPECT_EQ(gMissileType, -1);
    EXPECT_EQ(gGridOn, 0);
    EXPECT_EQ(gCockpitSlideState, 0);
    EXPECT_EQ(gFlightSwitch, 1);
    EXPECT_EQ(gCockpitWord9, 9);
    EXPECT_EQ(gEngaged, 1) << "the engage flag is not reset";
    // Cleared by hand because the reset leaves this global alone and it would otherwise carry over
    // into later tests.
    gEngaged = 0;
    for (Fixed v : gLookRotation)
        EXPECT_EQ(v, 0);
    // Opening with 1 enables the scene at once.
    HUD_OpenCockpitScene(1);
    EXPECT_TRUE(scene()->flags & B3DSF_ENABLED);
    HUD_UpdateInstruments();
    EXPECT_EQ(gLookRotation[0], kFixedOne) << "the first update rebuilds the look rotation";
}

TEST_F(Cockpit, TheWorldReachesTheCockpitThroughItsHooks)
{
    // The world calls the cockpit through these function pointers, so they must be set before the
    // two SA_ calls below.
    gWorldHooks.setHitShakeEnd = HUD_SetHitShakeEnd;
    gWorldHooks.slideCockpitOut = HUD_SlideCockpitOut;
    setGameTime(100);
    // The delay becomes an end time on the game clock: 100 + 250 = 350.
    SA_SetHitRappelDelay(250);
    EXPECT_EQ(gHitShakeEnd, 350);
    SA_SlideCockpitOut();
    EXPECT_EQ(gHUDVisible, 0);
    // State 1 is the hidden rest state, so the body goes at once instead of sliding away through
    // state 2.
    EXPECT_EQ(gCockpitSlideState, 1);
}
