// A sample scene rendered end to end on the real back ends under SDL's offscreen driver (Mesa's software
// OpenGL): the ship and the station of the sample data, lit by a directional sun, through the mesh
// builder, the frame road and the OpenGL device into the screen's 5-6-5 back buffer, compared with its
// golden picture (CORVANE_UPDATE_GOLDEN=1 writes it anew; a mismatch writes what was drawn and a
// difference picture into the working folder).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine3d/services.h"
#include "graphics2d/services.h"
#include "platform/d3d/d3d.h"
#include "platform/real_backends.h"
#include "system/services.h"
#include "tests/integration/golden_picture.h"
#include "world/world_constants.h"

namespace {
constexpr Fixed kSixteenth
    = kFixedOne / 16; // the sample's ships and stations are sixteenths of a unit in size

constexpr int16_t kWidth = 128, kHeight = 96;

uint32_t grey_handle = 0;
uint32_t grey_material(int32_t)
{
    return grey_handle;
}

class SampleScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(CORVANE_DATA_ROOT);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        previousOs = gOs;
        previousDDraw = gDDraw;
        previousD3D = gD3D;
        previousTextures = gR3DTextures;
        PLAT_UseRealBackEnds();
        gMainWindow = 0;
        gDisplayDeviceIndex = -1;
        gD3DDriverIndex = -1;
        static char arg0[] = "WinCalled";
        static char* args[] = {arg0, nullptr};
        ASSERT_NE(SYS_OpenSystemBase(1, args, 0, &gSystemDescription), nullptr);
        gSystemBase->videoMode = {kWidth, kHeight, 16, {}};
        gSystemBase->videoFlags |= VIDF_WINDOW | 0xe0;
        gDisplay = GUI_OpenScreen(kWidth, kHeight, 16, gSystemBase->videoFlags);
        ASSERT_NE(gDisplay, nullptr);
        ASSERT_NE(B3D_OpenBase(), nullptr);
        B3D_SetScreenBitmap(RBM_ScreenBitmap());
        ASSERT_EQ(R3D_ClearTextureSlots(), 1);
        ASSERT_EQ(R3D_OpenDevice(), 1);
        // Meshes built before the first scene pass read the defaults of the last pass: none in a fresh run.
        gDefaultStateMask = 0;
        // The material table is not built yet: every slot takes one light grey material.
        ASSERT_EQ(gD3D->createMaterial(gD3DDevice, &grey), DD_OK);
        D3DMaterialDesc d = {};
        d.size = kD3DMaterialSize;
        d.diffuse = {0.8f, 0.8f, 0.75f, 1.0f};
        d.ambient = {0.25f, 0.25f, 0.3f, 1.0f};
        ASSERT_EQ(gD3D->setMaterial(grey, &d), DD_OK);
        ASSERT_EQ(gD3D->getMaterialHandle(grey, gD3DDevice, &grey_handle), DD_OK);
        gR3DTextures.slotMaterialHandle = grey_material;
    }
    void TearDown() override
    {
        B3D_FreeWorld();
        if (grey)
            gD3D->releaseMaterial(grey);
        gR3DTextures = previousTextures;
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

    std::filesystem::path previousFolder;
    const PlatformOs* previousOs = nullptr;
    const PlatformDDraw* previousDDraw = nullptr;
    const PlatformD3D* previousD3D = nullptr;
    R3DTextureServices previousTextures = {};
    D3DMaterial* grey = nullptr;
};

} // namespace

TEST_F(SampleScene, TheShipBeforeTheStationInTheSunMatchesItsPicture)
{
    B3DScene* scene = B3D_SceneAlloc();
    ASSERT_NE(scene, nullptr);
    B3DInstance* camera = B3D_CameraAlloc();
    ASSERT_NE(camera, nullptr);
    B3D_CameraAddToScene(camera, scene);
    B3D_SceneEnable(scene);
    ASSERT_NE(R3D_SceneViewport(scene), nullptr);

    B3DInstance* station = B3D_InstAlloc();
    ASSERT_EQ(B3D_InstSetBody(station, kStationBody), 1);
    B3D_InstSetPos(station, 60 * kSixteenth, 20 * kSixteenth, 420 * kSixteenth);
    B3D_InstSetRot(station, 0x1000, 0x0800, 0);
    B3D_InstAddToScene(station, scene);
    B3DInstance* ship = B3D_InstAlloc();
    ASSERT_EQ(B3D_InstSetBody(ship, kFighterBody), 1);
    B3D_InstSetPos(ship, -3 * kSixteenth, -2 * kSixteenth, 18 * kSixteenth);
    B3D_InstSetRot(ship, 0x2800, 0x0C00, 0);
    B3D_InstAddToScene(ship, scene);
    // The sun: a directional light, shining from its position towards the origin.
    B3DInstance* sun = B3D_LightAlloc();
    ASSERT_NE(sun, nullptr);
    B3D_LightSetColor(sun, 255, 240, 200);
    B3D_InstSetPos(sun, -400 * kFixedOne, 300 * kFixedOne, -200 * kFixedOne);
    B3D_InstAddToScene(sun, scene);
    ASSERT_TRUE(ship->flags & B3DF_UPLOADED);
    ASSERT_TRUE(station->flags & B3DF_UPLOADED);
    ASSERT_TRUE(sun->flags & B3DF_UPLOADED);

    D3DRect all = {0, 0, kWidth, kHeight};
    ASSERT_EQ(gD3D->clear2(R3D_SceneViewport(scene), 1, &all, D3DCLEAR_TARGET, 0xFF101828, 1.0f, 0), DD_OK);
    ASSERT_EQ(B3D_RenderScenes(), 1);
    EXPECT_TRUE(ship->flags & B3DF_VISIBLE);
    EXPECT_TRUE(station->flags & B3DF_VISIBLE);

    const images::Picture drawn = back_buffer();
    ASSERT_EQ(drawn.width, kWidth);
    ASSERT_EQ(drawn.height, kHeight);
    expect_golden_picture(drawn, "sample_scene", 1, previousFolder);
}

TEST_F(SampleScene, TheTexturedPanelShowsItsTextureAndMatchesItsPicture)
{
    // The real slot materials and textures, loaded from the sample textures.
    gR3DTextures.slotMaterialHandle = previousTextures.slotMaterialHandle;
    gSystemBase->d3dFlags |= D3DF_TEXTURES;
    ASSERT_EQ(R3D_LoadTextures(), 1);
    ASSERT_NE(gTextureSlots[23].materialBlock, nullptr);
    ASSERT_GT(gTextureSlots[23].textureHandle, 0);
    ASSERT_NE(R3D_TextureOfHandle(gTextureSlots[23].textureHandle), nullptr);

    B3DScene* scene = B3D_SceneAlloc();
    ASSERT_NE(scene, nullptr);
    B3DInstance* camera = B3D_CameraAlloc();
    B3D_CameraAddToScene(camera, scene);
    B3D_SceneEnable(scene);
    B3DInstance* panel = B3D_InstAlloc();
    ASSERT_EQ(B3D_InstSetBody(panel, 1), 1);
    B3D_InstSetPos(panel, 0, 0, 3 * kFixedOne);
    B3D_InstSetRot(panel, 0, 0x0400, 0);
    B3D_InstAddToScene(panel, scene);
    B3DInstance* sun = B3D_LightAlloc();
    B3D_LightSetColor(sun, 255, 255, 255);
    B3D_InstSetPos(sun, -150 * kFixedOne, 200 * kFixedOne, -400 * kFixedOne);
    B3D_InstAddToScene(sun, scene);

    D3DRect all = {0, 0, kWidth, kHeight};
    ASSERT_EQ(gD3D->clear2(R3D_SceneViewport(scene), 1, &all, D3DCLEAR_TARGET, 0xFF101828, 1.0f, 0), DD_OK);
    ASSERT_EQ(B3D_RenderScenes(), 1);
    ASSERT_TRUE(panel->flags & B3DF_VISIBLE);

    // A textured face shows many colours; one lit flat colour per face would show a handful.
    const images::Picture drawn = back_buffer();
    std::vector<uint32_t> colours;
    for (const images::Rgb& p : drawn.pixels)
        colours.push_back(uint32_t {p.r} << 16 | uint32_t {p.g} << 8 | p.b);
    std::sort(colours.begin(), colours.end());
    colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
    EXPECT_GT(colours.size(), 40u);
    ASSERT_EQ(drawn.width, kWidth);
    ASSERT_EQ(drawn.height, kHeight);
    expect_golden_picture(drawn, "textured_panel", 1, previousFolder);
}

namespace {

// The textured panel of the sample data under a white sun, its polygon's material changed first.
struct PanelScene {
    B3DScene* scene = nullptr;
    B3DInstance* panel = nullptr;
};

PanelScene panel_scene(int16_t material, uint32_t bodyFlags)
{
    PanelScene s;
    s.scene = B3D_SceneAlloc();
    B3DInstance* camera = B3D_CameraAlloc();
    B3D_CameraAddToScene(camera, s.scene);
    B3D_SceneEnable(s.scene);
    s.panel = B3D_InstAlloc();
    EXPECT_EQ(B3D_InstSetBody(s.panel, 1), 1);
    B3DBody* body = B3D_FindLoadedBody(1);
    EXPECT_NE(body, nullptr);
    body->groups[0]->parts[0]->polygons[0].material = material;
    body->flags |= bodyFlags;
    B3D_InstSetPos(s.panel, 0, 0, 3 * kFixedOne);
    B3D_InstSetRot(s.panel, 0, 0x0400, 0);
    B3D_InstAddToScene(s.panel, s.scene);
    B3DInstance* sun = B3D_LightAlloc();
    B3D_LightSetColor(sun, 255, 255, 255);
    B3D_InstSetPos(sun, -150 * kFixedOne, 200 * kFixedOne, -400 * kFixedOne);
    B3D_InstAddToScene(sun, s.scene);
    return s;
}

bool same_pixels(const images::Picture& a, const images::Picture& b)
{
    return std::equal(a.pixels.begin(), a.pixels.end(), b.pixels.begin(), b.pixels.end(),
        [](const images::Rgb& x, const images::Rgb& y) { return x.r == y.r && x.g == y.g && x.b == y.b; });
}

} // namespace

TEST_F(SampleScene, AnAnimatedPanelShowsTheFrameOfTheGameClock)
{
    gR3DTextures.slotMaterialHandle = previousTextures.slotMaterialHandle;
    gSystemBase->d3dFlags |= D3DF_TEXTURES;
    ASSERT_EQ(R3D_LoadTextures(), 1);
    gSystemBase->gameTime = 10000;
    // Animation 12: the explosion frames 73..89 over one second, played once.
    PanelScene s = panel_scene(-12, 0);
    D3DRect all = {0, 0, kWidth, kHeight};
    std::vector<images::Picture> frames;
    for (uint32_t t : {10000u, 10500u}) {
        gSystemBase->gameTime = t;
        ASSERT_EQ(
            gD3D->clear2(R3D_SceneViewport(s.scene), 1, &all, D3DCLEAR_TARGET, 0xFF101828, 1.0f, 0), DD_OK);
        ASSERT_EQ(B3D_RenderScenes(), 1);
        frames.push_back(back_buffer());
    }
    B3DPart* part = B3D_FindLoadedBody(1)->groups[0]->parts[0];
    ASSERT_NE(part->mesh->animation, nullptr);
    EXPECT_EQ(part->mesh->animation->frame, 81);
    // The program still binds the first frame's handle; the cache shows frame 81 under it.
    EXPECT_EQ(part->mesh->textureSlots.at(0), 73);
    EXPECT_FALSE(same_pixels(frames[0], frames[1]));
    expect_golden_picture(frames[1], "animated_panel", 1, previousFolder);
}

TEST_F(SampleScene, ASphereMappedSecondMeshReflectsOverThePanel)
{
    gR3DTextures.slotMaterialHandle = previousTextures.slotMaterialHandle;
    gSystemBase->d3dFlags |= D3DF_TEXTURES;
    ASSERT_EQ(R3D_LoadTextures(), 1);
    // Material 20 is a shiny colour with reference texture 69, drawn sphere-mapped above detail 45.
    PanelScene s = panel_scene(20, B3DBF_SECOND_MESH);
    B3DPart* part = B3D_FindLoadedBody(1)->groups[0]->parts[0];
    ASSERT_NE(part->secondMesh, nullptr);
    D3DRect all = {0, 0, kWidth, kHeight};
    std::vector<images::Picture> pictures;
    for (int32_t detail : {45, 50}) {
        gSystemBase->detailLevel = detail;
        ASSERT_EQ(
            gD3D->clear2(R3D_SceneViewport(s.scene), 1, &all, D3DCLEAR_TARGET, 0xFF101828, 1.0f, 0), DD_OK);
        ASSERT_EQ(B3D_RenderScenes(), 1);
        pictures.push_back(back_buffer());
    }
    EXPECT_FALSE(same_pixels(pictures[0], pictures[1]));
    expect_golden_picture(pictures[1], "sphere_mapped_panel", 1, previousFolder);
}

TEST_F(SampleScene, MotionBlurLeavesATrailOfTheLastFrame)
{
    gSystemBase->d3dFlags |= D3DF_MOTIONBLUR;
    ASSERT_EQ(R3D_OpenMotionBlur(), 1);
    ASSERT_EQ(gMotionBlur.state, 1);
    B3DScene* scene = B3D_SceneAlloc();
    B3DInstance* camera = B3D_CameraAlloc();
    B3D_CameraAddToScene(camera, scene);
    B3D_SceneEnable(scene);
    B3DInstance* ship = B3D_InstAlloc();
    ASSERT_EQ(B3D_InstSetBody(ship, kFighterBody), 1);
    B3D_InstSetRot(ship, 0x2800, 0x0C00, 0);
    B3D_InstAddToScene(ship, scene);
    B3DInstance* sun = B3D_LightAlloc();
    B3D_LightSetColor(sun, 255, 240, 200);
    B3D_InstSetPos(sun, -400 * kFixedOne, 300 * kFixedOne, -200 * kFixedOne);
    B3D_InstAddToScene(sun, scene);
    D3DRect all = {0, 0, kWidth, kHeight};
    // Three frames 33 ms apart, the ship moving to the right: the first makes the tiles, each captures.
    for (int k = 0; k < 3; ++k) {
        gSystemBase->gameTime = 1000 + 33 * k;
        B3D_InstSetPos(ship, (-6 + 4 * k) * kSixteenth, 0, 18 * kSixteenth);
        ASSERT_EQ(
            gD3D->clear2(R3D_SceneViewport(scene), 1, &all, D3DCLEAR_TARGET, 0xFF101828, 1.0f, 0), DD_OK);
        ASSERT_EQ(B3D_RenderScenes(), 1);
    }
    EXPECT_EQ(gMotionBlur.state, 3);
    const images::Picture blurred = back_buffer();
    expect_golden_picture(blurred, "motion_blur", 1, previousFolder);
    // The same frame without the blur lacks the trail.
    gSystemBase->d3dFlags &= ~D3DF_MOTIONBLUR;
    ASSERT_EQ(gD3D->clear2(R3D_SceneViewport(scene), 1, &all, D3DCLEAR_TARGET, 0xFF101828, 1.0f, 0), DD_OK);
    ASSERT_EQ(B3D_RenderScenes(), 1);
    EXPECT_FALSE(same_pixels(blurred, back_buffer()));
}

TEST_F(SampleScene, ALightInViewDrawsItsLensFlaresAcrossTheScreen)
{
    gSystemBase->d3dFlags |= D3DF_FLARES;
    gSystemBase->frameDelay = 50;
    B3DScene* scene = B3D_SceneAlloc();
    B3DInstance* camera = B3D_CameraAlloc();
    B3D_CameraAddToScene(camera, scene);
    B3D_InstSetRot(camera, 0, 0, 0);
    B3D_SceneEnable(scene);
    // A light up and to the right of the view's centre, far away: its flares run through the centre.
    B3DInstance* light = B3D_LightAlloc();
    B3D_LightSetColor(light, 255, 230, 180);
    B3D_InstSetPos(light, 300 * kFixedOne, 150 * kFixedOne, 1000 * kFixedOne);
    B3D_InstAddToScene(light, scene);
    B3D_AddLensFlare(light);
    D3DRect all = {0, 0, kWidth, kHeight};
    // The first frame enables the flare scene; four more of 50 ms fade the flares fully in.
    for (int k = 0; k < 5; ++k) {
        ASSERT_EQ(
            gD3D->clear2(R3D_SceneViewport(scene), 1, &all, D3DCLEAR_TARGET, 0xFF101828, 1.0f, 0), DD_OK);
        ASSERT_EQ(B3D_RenderScenes(), 1);
    }
    EXPECT_EQ(light->flareVisibility, 200);
    expect_golden_picture(back_buffer(), "lens_flares", 1, previousFolder);
}
