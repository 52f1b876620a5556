// The views the scripts choose: the cockpit's slide states and look-around, the scenes of the flight, the
// outer view's camera object, the player object and the marker bodies of beacons.
#include <gtest/gtest.h>

#include "tests/world/world_fixture.h"

namespace {
class Views : public WorldTest {
protected:
    // These view settings are globals that WorldTest::TearDown leaves alone, so they are put back
    // here, or one test's cockpit and look angles would leak into the next.
    void TearDown() override
    {
        gCockpitSlideState = kCockpitIn;
        gHUDVisible = 1;
        gLookAngleA = gLookAngleB = gLookTargetA = gLookTargetB = gLookHold = 0;
        WorldTest::TearDown();
    }

    // A player's ship of size 2.0 at the origin of a sector, facing +z.
    SAObject* playerInSector()
    {
        SAObject* sector = makeSector();
        SAObject* ship = make(SAC_SHIP, 1);
        // 0x20000 is 2.0 in 16.16 fixed point; the outer view test relies on this size when it
        // expects the camera 0x10000 behind the ship.
        ship->inst->size = 0x20000;
        SA_StartObject(sector, ship);
        EXPECT_EQ(sa("SA_SetAsPlayerObject", {ship->id}), 0);
        return ship;
    }

    // The hook lambda that reads it captures nothing, so the target has to be reachable without a
    // fixture instance. WorldTest::TearDown clears the hook that returns it.
    static inline SAObject* target_ = nullptr;
};

// Counts direct children only; children of children are not visited.
int32_t child_count(B3DInstance* inst)
{
    int32_t n = 0;
    for (ListNode* node = SYS_FirstNode(&inst->children); node; node = SYS_NextNode(node))
        ++n;
    return n;
}
} // namespace

TEST_F(Views, TheIdentifyViewsSlideTheCockpitUnlessACameraObjectExists)
{
    struct Case {
        const char* name;
        int16_t state;
        int32_t hud;
    };
    const Case cases[] = {
        {"SA_EnterIdentifyView", kCockpitSlidingOut, 0},
        {"SA_SetIdentifyView", kCockpitOut, 0},
        {"SA_LeaveIdentifyView", kCockpitSlidingInAgain, 1},
        {"SA_ClearIdentifyView", kCockpitIn, 1},
    };
    for (const Case& c : cases) {
        // The odd starting values make a call that writes nothing show up: 7 is neither of the HUD
        // values in the table.
        gCockpitSlideState = 9;
        gHUDVisible = 7;
        EXPECT_EQ(sa(c.name), 0) << c.name;
        EXPECT_EQ(gCockpitSlideState, c.state) << c.name;
        EXPECT_EQ(gHUDVisible, c.hud) << c.name;
    }
    playerInSector();
    EXPECT_EQ(sa("SA_EnterOuterView"), 0);
    // With a camera object present the same four calls still answer 0, but both globals must keep
    // the values written just before the call.
    for (const Case& c : cases) {
        gCockpitSlideState = 9;
        gHUDVisible = 7;
        EXPECT_EQ(sa(c.name), 0) << c.name;
        EXPECT_EQ(gCockpitSlideState, 9) << c.name << " in the outer view";
        EXPECT_EQ(gHUDVisible, 7) << c.name;
    }
    EXPECT_EQ(sa("SA_LeaveOuterView"), 0);
}

TEST_F(Views, TheRearViewTurnsRoundAtOnceAndBack)
{
    // A stray look target shows that the call overwrites the old angle instead of adding to it.
    gLookTargetA = 0x1234;
    EXPECT_EQ(sa("SA_SetRearView", {1}), 0);
    EXPECT_EQ(gLookTargetA, 0x8000);
    // Target and current angle are both at half a turn, so there is nothing left to turn through;
    // a smooth turn would have moved the target alone.
    EXPECT_EQ(gLookAngleA, 0x8000);
    EXPECT_EQ(gLookTargetB, 0);
    EXPECT_EQ(gLookHold, 1);
    EXPECT_EQ(gCockpitSlideState, kCockpitOut);
    EXPECT_EQ(gHUDVisible, 0);
    EXPECT_EQ(sa("SA_SetRearView", {0}), 0);
    EXPECT_EQ(gLookTargetA, 0);
    EXPECT_EQ(gLookAngleA, 0);
    EXPECT_EQ(gLookAngleB, 0);
    EXPECT_EQ(gLookHold, 0);
    // The angle jumps back at once, but the cockpit does not: it is left in a sliding state and
    // not at kCockpitIn.
    EXPECT_EQ(gCockpitSlideState, kCockpitSlidingInAgain);
    EXPECT_EQ(gHUDVisible, 1);
}

TEST_F(Views, TheExternalViewShowsTheGalaxySectorAndCockpitAndHidesTheCut)
{
    SceneSlots slots = {};
    for (int k : {SCENE_SECTOR, SCENE_GALAXY, SCENE_COCKPIT, SCENE_CUT, SCENE_COMP})
        slots.scenes[k] = B3D_SceneAlloc();
    gSceneSlots = &slots;
    // The cut scene is switched on beforehand, because a scene that was already off could not show
    // that the external view hides it.
    B3D_SceneEnable(slots.scenes[SCENE_CUT]);
    auto enabled = [&](int k) { return (slots.scenes[k]->flags & B3DSF_ENABLED) != 0; };
    EXPECT_EQ(sa("SA_SetExternalView", {1}), 0);
    EXPECT_TRUE(enabled(SCENE_GALAXY));
    EXPECT_TRUE(enabled(SCENE_SECTOR));
    EXPECT_TRUE(enabled(SCENE_COCKPIT));
    EXPECT_FALSE(enabled(SCENE_CUT));
    EXPECT_FALSE(enabled(SCENE_COMP)) << "other scenes are left alone";
    // Switched on again so that the call with 0 is seen to turn off the cut as well as the three
    // scenes the view had shown.
    B3D_SceneEnable(slots.scenes[SCENE_CUT]);
    EXPECT_EQ(sa("SA_SetExternalView", {0}), 0);
    for (int k : {SCENE_SECTOR, SCENE_GALAXY, SCENE_COCKPIT, SCENE_CUT})
        EXPECT_FALSE(enabled(k)) << k;
    // The global points at a local variable, so it is cleared before the scenes are freed and the
    // slots go out of scope.
    gSceneSlots = nullptr;
    for (B3DScene* scene : slots.scenes)
        if (scene)
            B3D_SceneFree(scene);
}

TEST_F(Views, TheOuterViewPutsACameraObjectHalfASizeBehindThePlayersShip)
{
    SAObject* ship = playerInSector();
    // Set to a nonzero angle so that the check for 0 further down proves that entering the view
    // resets it.
    gLookTargetA = 0x400;
    EXPECT_EQ(sa("SA_EnterOuterView"), 0);
    SAObject* cam = gObjectBase->cameraObject;
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(sa("SA_GetCameraObject"), cam->id);
    EXPECT_EQ(cam->mainType, SAC_CAMERA);
    EXPECT_EQ(cam->container, ship->container);
    // The ship has size 0x20000, stands at the origin and faces +z, so half a size behind it is z
    // = -0x10000.
    EXPECT_EQ(cam->inst->position[2], -0x10000);
    EXPECT_EQ(cam->inst->position[0], 0);
    EXPECT_EQ(cam->glideZ, -2000);
    EXPECT_EQ(cam->glideX, 0);
    // Comparing with the whole mask demands that all three bits are set; a test for nonzero would
    // pass with one of them.
    EXPECT_EQ(cam->flags & 0x80801u, 0x80801u);
    EXPECT_NE(cam->inst->flags & 0x100000u, 0u);
    const SACameraData* data = SA_CameraData(cam);
    EXPECT_EQ(data->viewed, ship);
    EXPECT_EQ(data->distance, kOuterViewDistance);
    EXPECT_EQ(sa("SA_GetCount", {cam->id}), 1);
    // SA_SetAsPlayerObject had set this bit on the ship's instance. It is off while the outer view
    // lasts and on again after SA_LeaveOuterView.
    EXPECT_EQ(ship->inst->flags & 0x80000u, 0u) << "the ship is heard again";
    EXPECT_EQ(gCockpitSlideState, kCockpitOut);
    EXPECT_EQ(gLookTargetA, 0);

    EXPECT_EQ(sa("SA_EnterOuterView"), 0);
    EXPECT_EQ(gObjectBase->cameraObject, cam) << "the second call changes nothing";

    gLookTargetA = 0x400;
    // The id is copied first because leaving the view removes the camera object, after which cam
    // must not be read.
    const int32_t camId = cam->id;
    EXPECT_EQ(sa("SA_LeaveOuterView"), 0);
    EXPECT_EQ(gObjectBase->cameraObject, nullptr);
    EXPECT_EQ(SA_FindObject(camId), nullptr);
    EXPECT_NE(ship->inst->flags & 0x80000u, 0u);
    EXPECT_EQ(gCockpitSlideState, kCockpitSlidingIn);
    EXPECT_EQ(gLookTargetA, 0);
}

TEST_F(Views, TheTargetViewFollowsTheTargetOrThePlayersShipWithoutOne)
{
    SAObject* ship = playerInSector();
    // No trackedTarget hook is set yet, so the view falls back to the player's ship.
    EXPECT_EQ(sa("SA_EnterTargetView"), 0);
    ASSERT_NE(gObjectBase->cameraObject, nullptr);
    EXPECT_EQ(SA_CameraData(gObjectBase->cameraObject)->viewed, ship);
    // The camera has to go before the next entry, since entering the outer view while one exists
    // changes nothing, as the test above shows.
    EXPECT_EQ(sa("SA_LeaveOuterView"), 0);

    SAObject* other = make(SAC_SHIP, 1);
    SA_StartObject(ship->container, other);
    target_ = other;
    gWorldHooks.trackedTarget = [] { return target_; };
    EXPECT_EQ(sa("SA_EnterTargetView"), 0);
    ASSERT_NE(gObjectBase->cameraObject, nullptr);
    EXPECT_EQ(SA_CameraData(gObjectBase->cameraObject)->viewed, other);
    EXPECT_EQ(sa("SA_LeaveOuterView"), 0);
}

TEST_F(Views, NoOuterViewWithoutAPlayersShip)
{
    EXPECT_EQ(sa("SA_EnterOuterView"), 0);
    EXPECT_EQ(sa("SA_EnterTargetView"), 0);
    EXPECT_EQ(gObjectBase->cameraObject, nullptr);
    EXPECT_EQ(sa("SA_LeaveOuterView"), 0);
    EXPECT_FALSE(scriptError());
}

TEST_F(Views, ThePlayerObjectGetsOneSpotlightAndGivesItBack)
{
    SAObject* ship = make(SAC_SHIP, 1);
    // The steering flag and a nonzero friend mask are given first, so that the checks can tell a
    // cleared value from one that was never set.
    ship->flags |= SAF_STEERING;
    SA_ShipData(ship)->friendMask = 5;
    EXPECT_EQ(sa("SA_SetAsPlayerObject", {ship->id}), 0);
    B3DInstance* light = SA_ShipData(ship)->spotlight;
    ASSERT_NE(light, nullptr);
    EXPECT_STREQ(light->name, "Ship Spotlight");
    EXPECT_EQ(light->lightColor[0], 255);
    EXPECT_EQ(light->lightRange, 500000);
    EXPECT_EQ(light->lightAttenuation[1], kFixedOne);
    EXPECT_EQ(light->position[2], kFixedOne);
    EXPECT_EQ(light->flags & 0x50u, 0x50u);
    EXPECT_EQ(sa("SA_SetAsPlayerObject", {ship->id, 1}), 0);
    EXPECT_EQ(SA_ShipData(ship)->spotlight, light) << "no second spotlight";
    EXPECT_EQ(gObjectBase->playerShip, ship);
    // Masking both flags checks two things at once: the player flag is on and the steering flag is
    // off. After the release the same mask must give the reverse.
    EXPECT_EQ(ship->flags & (SAF_PLAYER | SAF_STEERING), SAF_PLAYER);
    EXPECT_EQ(ship->viewAngle, 0x4000);
    EXPECT_EQ(SA_ShipData(ship)->friendMask, 0u);
    EXPECT_EQ(ship->inst->flags & 0x180000u, 0x180000u);

    SAObject* other = make(SAC_SHIP, 1);
    EXPECT_EQ(sa("SA_SetAsPlayerObject", {other->id, 0}), 0);
    EXPECT_EQ(gObjectBase->playerShip, ship) << "clearing another object keeps the player's ship";
    EXPECT_EQ(sa("SA_SetAsPlayerObject", {ship->id, 0}), 0);
    EXPECT_EQ(gObjectBase->playerShip, nullptr);
    EXPECT_EQ(SA_ShipData(ship)->spotlight, nullptr);
    EXPECT_EQ(ship->flags & (SAF_PLAYER | SAF_STEERING), SAF_STEERING);
    EXPECT_EQ(ship->inst->flags & 0x180000u, 0u);
    // An unknown id also answers 0, so the raised script error is what tells it from a success.
    EXPECT_EQ(sa("SA_SetAsPlayerObject", {4444}), 0);
    EXPECT_TRUE(scriptError());
}

TEST_F(Views, ABeaconsSpecialParameterGivesItTwoMarkers)
{
    // The three marker bodies for the values 1, 2 and 7 are entered in the body table before the
    // beacon asks for them.
    for (int32_t body : {30, 265, 214})
        makeBody(body);
    SAObject* beacon = make(SAC_BEACON, 0);
    beacon->inst->size = 0x40000;
    EXPECT_EQ(sa("SA_SetSpecialParameter1", {beacon->id, 1}), 1);
    ASSERT_EQ(child_count(beacon->inst), 2);
    B3DInstance* first = B3D_InstOf(SYS_FirstNode(&beacon->inst->children));
    B3DInstance* second = B3D_InstOf(SYS_NextNode(&first->node));
    EXPECT_EQ(first->bodyNumber, 30);
    EXPECT_EQ(first->position[0], 0x12000);
    EXPECT_EQ(second->position[0], -0x12000);
    EXPECT_EQ(first->glowBody, -1);
    EXPECT_EQ(first->flags & 0x4040u, 0x4040u);
    // The pointers taken above are still checked here: a new value changes the body number of the
    // two existing markers and does not add a new pair.
    EXPECT_EQ(sa("SA_SetSpecialParameter1", {beacon->id, 2}), 2);
    EXPECT_EQ(first->bodyNumber, 265);
    EXPECT_EQ(second->bodyNumber, 265);
    EXPECT_EQ(sa("SA_SetSpecialParameter1", {beacon->id, 2}), 2);
    EXPECT_EQ(child_count(beacon->inst), 2) << "the same value changes nothing";
    EXPECT_EQ(sa("SA_SetSpecialParameter1", {beacon->id, 7}), 7);
    EXPECT_EQ(first->bodyNumber, 214);
    // Zero removes both markers, so first and second are not used after this call.
    EXPECT_EQ(sa("SA_SetSpecialParameter1", {beacon->id, 0}), 0);
    EXPECT_EQ(child_count(beacon->inst), 0);

    // Other classes and beacon subtypes answer the value and change nothing.
    SAObject* ship = make(SAC_SHIP, 1);
    EXPECT_EQ(sa("SA_SetSpecialParameter1", {ship->id, 1}), 1);
    EXPECT_EQ(child_count(ship->inst), 0);
    // For an id that names no object the answer is 0 and not the value passed in, and the script
    // error is raised.
    EXPECT_EQ(sa("SA_SetSpecialParameter1", {777, 1}), 0);
    EXPECT_TRUE(scriptError());
}
