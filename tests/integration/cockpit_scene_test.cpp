// The cockpit scene rendered end to end on the real back ends under SDL's offscreen driver: the player
// ship locked on a hostile ship, the cockpit body with its instrument faces, the cross-hair, the lock
// cursors, the tracking triangles and the orientation element from the sample bodies, lit by the
// sector's sun, through HUD_UpdateInstruments and the renderer into the 5-6-5 back buffer, compared with
// its golden picture (CORVANE_UPDATE_GOLDEN=1 writes it anew).

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "engine3d/services.h"
#include "flight/services.h"
#include "graphics2d/services.h"
#include "platform/d3d/d3d.h"
#include "platform/real_backends.h"
#include "script/services.h"
#include "system/services.h"
#include "tests/integration/golden_picture.h"
#include "world/services.h"

namespace {

constexpr int16_t kWidth = 160, kHeight = 120;

// Builds the whole chain from the system base to the object base on the real back ends, and puts
// back the globals and the working folder that it replaced.
class CockpitScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Kept for TearDown and also for the picture comparison, which runs while the working
        // folder is still the data root.
        previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(CORVANE_DATA_ROOT);
        // SDL reads the driver name when its video starts, so this comes before the back ends are
        // opened.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        // Saved before PLAT_UseRealBackEnds replaces all three.
        previousOs = gOs;
        previousDDraw = gDDraw;
        previousD3D = gD3D;
        PLAT_UseRealBackEnds();
        gMainWindow = 0;
        gDisplayDeviceIndex = -1;
        gD3DDriverIndex = -1;
        // Writable arrays because the argument list takes char pointers, and static so that they
        // stay valid after SetUp returns.
        static char arg0[] = "WinCalled";
        static char* args[] = {arg0, nullptr};
        ASSERT_NE(SYS_OpenSystemBase(1, args, 0, &gSystemDescription), nullptr);
        SYS_BuildTrigTables();
        gSystemBase->videoMode = {kWidth, kHeight, 16, {}};
        gSystemBase->videoFlags |= VIDF_WINDOW | 0xe0;
        gDisplay = GUI_OpenScreen(kWidth, kHeight, 16, gSystemBase->videoFlags);
        ASSERT_NE(gDisplay, nullptr);
        ASSERT_NE(B3D_OpenBase(), nullptr);
        B3D_SetScreenBitmap(RBM_ScreenBitmap());
        ASSERT_EQ(R3D_ClearTextureSlots(), 1);
        ASSERT_EQ(R3D_OpenDevice(), 1);
        gDefaultStateMask = 0;
        gSystemBase->d3dFlags |= D3DF_TEXTURES;
        // Comes after the slots are cleared, the device is open and D3DF_TEXTURES is set.
        ASSERT_EQ(R3D_LoadTextures(), 1);
        ASSERT_NE(SE_OpenStoryBase(), nullptr);
        ASSERT_NE(SA_OpenObjectBase(), nullptr);
        previousSlots = gSceneSlots;
        // Points into the fixture, so TearDown has to restore the old pointer before the fixture
        // is destroyed.
        gSceneSlots = &slots;
    }
    void TearDown() override
    {
        // The scene goes first, while the objects, the 3-D device and the screen it was built on
        // still exist. Textures are freed before their device, and the back-end pointers are
        // restored last because the closing calls still need them.
        HUD_CloseCockpitScene();
        FLY_ResetFlightState();
        gSceneSlots = previousSlots;
        SA_CloseObjectBase();
        SE_CloseStoryBase();
        B3D_FreeWorld();
        R3D_FreeTextures();
        R3D_CloseDevice();
        B3D_CloseBase();
        GUI_CloseScreen(1);
        SYS_CloseSystemBase(1);
        gMainWindow = 0;
        gOs = previousOs;
        gDDraw = previousDDraw;
        gD3D = previousD3D;
        std::filesystem::current_path(previousFolder);
    }

    images::Picture back_buffer() { return back_buffer_picture(kWidth, kHeight); }

    // Puts a new object into the sector at the given position. It returns a value, so its checks
    // are EXPECT and not ASSERT, and a failure does not stop the test here.
    SAObject* place(SAObject* sector, int16_t mainType, int16_t subType, Fixed x, Fixed y, Fixed z)
    {
        SAObject* object = SA_AllocObject(mainType, subType);
        EXPECT_NE(object, nullptr);
        EXPECT_EQ(SA_MoveObjectIntoContainer(object, sector), 1);
        if (object->inst) {
            B3D_InstSetPos(object->inst, x, y, z);
            // No frame has been rendered yet that could work out the world position, so it is set
            // by hand to the local one.
            for (int k = 0; k < 3; ++k)
                object->inst->worldPosition[k] = object->inst->position[k];
        }
        return object;
    }

    std::filesystem::path previousFolder;
    const PlatformOs* previousOs = nullptr;
    const PlatformDDraw* previousDDraw = nullptr;
    const PlatformD3D* previousD3D = nullptr;
    SceneSlots slots {};
    SceneSlots* previousSlots = nullptr;
};

} // namespace

TEST_F(CockpitScene, ALockedHostileShipInTheCockpitViewMatchesItsPicture)
{
    SAObject* sector = SA_AllocObject(SAC_SECTOR, 0);
    ASSERT_NE(sector, nullptr);
    // The player stands at the origin, so the positions of the other objects are also their
    // offsets from the ship.
    SAObject* ship = place(sector, SAC_SHIP, 0, 0, 0, 0);
    gObjectBase->playerShip = ship;
    SAObject* enemy = place(sector, SAC_SHIP, 0, 30000, 20000, 400000);
    enemy->group = 3;
    // The mask has one bit for each group: group 3 is bit 3, value 8. This is what makes the other
    // ship a foe.
    SA_ShipData(ship)->foeMask = 1u << 3;
    SAObject* sun = place(sector, SAC_SUN, 0, -400 * kFixedOne, 300 * kFixedOne, -200 * kFixedOne);
    auto* sunData = static_cast<SASunData*>(sun->classData);
    // The light may be an instance of its own. If the sun has none, its own instance serves as the
    // light.
    B3DInstance* sunLight = sunData && sunData->light ? sunData->light : sun->inst;
    for (int k = 0; k < 3; ++k)
        sunLight->viewPosition[k] = sun->inst->position[k];
    B3D_LightSetColor(sunLight, 255, 240, 200);
    // The renderer's eye-space position of the target, as the last frame left it.
    for (int k = 0; k < 3; ++k)
        enemy->inst->viewPosition[k] = enemy->inst->position[k];
    enemy->inst->size = 20000;

    gSystemBase->frameDelay = 20;
    FLY_ResetFlightState();
    HUD_OpenCockpitScene(1);
    B3DScene* scene = HUD_CockpitScene();
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(R3D_SceneViewport(scene), nullptr);
    gDisplay->flags |= 0x2000000; // the orientation element
    // Set before the update, so that a single update already places the lock cursors on this
    // target.
    HUD_SetTargetLock(3, enemy);
    HUD_UpdateInstruments();
    EXPECT_EQ(gLockState, 3);
    EXPECT_EQ(gHUDElements[HUD_COCKPIT].shown, 1);
    EXPECT_EQ(gHUDElements[HUD_CROSS].body, 63);
    EXPECT_EQ(gHUDElements[HUD_CURSOR1].shown, 1);
    EXPECT_TRUE(gHUDElements[HUD_COCKPIT].instance->flags & B3DF_UPLOADED);

    D3DRect all = {0, 0, kWidth, kHeight};
    // Gives a known background, red 16, green 24 and blue 40, to the pixels that no body covers,
    // as the comparison takes in the whole picture. It has to come before the render, and it
    // clears the colour alone, not the depth.
    ASSERT_EQ(gD3D->clear2(R3D_SceneViewport(scene), 1, &all, D3DCLEAR_TARGET, 0xFF101828, 1.0f, 0), DD_OK);
    ASSERT_EQ(B3D_RenderScenes(), 1);
    const images::Picture drawn = back_buffer();
    expect_golden_picture(drawn, "cockpit_scene", 1, previousFolder);
}
