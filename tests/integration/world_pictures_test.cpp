// Pictures of the world's own 3-D views rendered end to end on the real back ends (as the sample scene),
// each compared with its golden picture: the galaxy map of the sample map cut, and a script's 3-D text.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine3d/services.h"
#include "graphics2d/services.h"
#include "platform/d3d/d3d.h"
#include "platform/real_backends.h"
#include "script/services.h"
#include "system/services.h"
#include "tests/integration/golden_picture.h"
#include "tests/support/temp_folder.h"
#include "tools/scasm/assembler.h"
#include "world/services.h"

namespace {

constexpr int16_t kWidth = 128, kHeight = 96;

const char* kMapScript = R"(
.object 2100
    .func GetMapSectorState(c, r)
        load $c
        push 1
        add
        return
    .endf
.endobj
)";

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

uint32_t grey_handle = 0;
uint32_t grey_material(int32_t)
{
    return grey_handle;
}

class WorldPicture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The map's bodies and cut and the glyph bodies from the sample data, beside the map script.
        std::vector<std::string> names = {"V/00270.bod", "V/00551.bod", "cut/00749.bod"};
        for (int32_t body = 600; body <= 695; ++body)
            names.push_back("V/00" + std::to_string(body) + ".bod");
        for (const std::string& name : names)
            folder.write(name, read_file(std::string(CORVANE_DATA_ROOT) + "/" + name));
        const scasm::Assembly assembly = scasm::assemble(kMapScript);
        ASSERT_TRUE(assembly.ok()) << assembly.messages();
        folder.write("L/001.obj", assembly.program);
        folder.write("L/001.pch", assembly.stackFile);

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
        gDefaultStateMask = 0;
        ASSERT_EQ(gD3D->createMaterial(gD3DDevice, &grey), DD_OK);
        D3DMaterialDesc d = {};
        d.size = kD3DMaterialSize;
        d.diffuse = {0.8f, 0.8f, 0.75f, 1.0f};
        d.ambient = {0.25f, 0.25f, 0.3f, 1.0f};
        ASSERT_EQ(gD3D->setMaterial(grey, &d), DD_OK);
        ASSERT_EQ(gD3D->getMaterialHandle(grey, gD3DDevice, &grey_handle), DD_OK);
        gR3DTextures.slotMaterialHandle = grey_material;

        ASSERT_NE(SE_OpenStoryBase(), nullptr);
        ASSERT_NE(SA_OpenObjectBase(), nullptr);
        ASSERT_EQ(SE_LoadProgram(1), 1);
        ownGalaxy = !gGalaxyBase;
        if (ownGalaxy) {
            ASSERT_NE(GS_OpenGalaxyBase(), nullptr);
        }
    }
    void TearDown() override
    {
        SA_ClearGalaxyMap();
        gSceneSlots = nullptr;
        if (ownGalaxy)
            GS_CloseGalaxyBase();
        SA_CloseObjectBase();
        SE_FreeProgram();
        SE_FreeScriptValues();
        SE_CloseStoryBase();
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
    }

    // An enabled scene with its camera at the origin and a white sun.
    static B3DScene* lit_scene()
    {
        B3DScene* scene = B3D_SceneAlloc();
        if (!scene)
            return nullptr;
        B3D_CameraAddToScene(B3D_CameraAlloc(), scene);
        B3D_SceneEnable(scene);
        B3DInstance* sun = B3D_LightAlloc();
        B3D_LightSetColor(sun, 255, 255, 255);
        B3D_InstSetPos(sun, -150 * kFixedOne, 200 * kFixedOne, -400 * kFixedOne);
        B3D_InstAddToScene(sun, scene);
        return scene;
    }

    // The scene drawn over a dark blue field.
    images::Picture render(B3DScene* scene)
    {
        D3DRect all = {0, 0, kWidth, kHeight};
        EXPECT_EQ(
            gD3D->clear2(R3D_SceneViewport(scene), 1, &all, D3DCLEAR_TARGET, 0xFF101828, 1.0f, 0), DD_OK);
        EXPECT_EQ(B3D_RenderScenes(), 1);
        return back_buffer();
    }

    images::Picture back_buffer() { return back_buffer_picture(kWidth, kHeight); }

    TempFolder folder {true};
    const PlatformOs* previousOs = nullptr;
    const PlatformDDraw* previousDDraw = nullptr;
    const PlatformD3D* previousD3D = nullptr;
    R3DTextureServices previousTextures = {};
    D3DMaterial* grey = nullptr;
    bool ownGalaxy = false;
};

} // namespace

// Three columns and two rows of sectors whose looks the script's "GetMapSectorState" chooses (column c
// shows state c + 1: a cube, an octahedron, a sphere), the links of the gates set, and the map camera half
// way between the first and the last sector.
TEST_F(WorldPicture, ASmallGalaxyMapMatchesItsPicture)
{
    B3DScene* scene = lit_scene();
    ASSERT_NE(scene, nullptr);
    B3DInstance* camera = scene->camera;
    static SceneSlots slots = {};
    slots.scenes[SCENE_COMP2] = scene;
    gSceneSlots = &slots;
    // Gates eastwards from (0, 0), (1, 0) and (0, 1); none from (1, 1), whose link row stays unused.
    ASSERT_TRUE(GS_AddGate(0, 0, GSD_COLUMN_RIGHT));
    ASSERT_TRUE(GS_AddGate(1, 0, GSD_COLUMN_RIGHT));
    ASSERT_TRUE(GS_AddGate(0, 1, GSD_COLUMN_RIGHT));

    SA_BuildGalaxyMap(0, 0, 2, 1, 0x8000, 8 * kFixedOne);
    ASSERT_EQ(gGalaxyMapBuilt, 1);
    for (int32_t c = 0; c < 3; ++c)
        for (int32_t r = 0; r < 2; ++r) {
            ASSERT_NE(gMapSectorInst[c][r], nullptr) << c << " " << r;
            EXPECT_EQ(gMapSectorInst[c][r]->detailLevel, c) << c;
        }
    EXPECT_NE(gMapLinkInst[1][0][3], nullptr);
    EXPECT_EQ(gMapLinkInst[1][1][3], nullptr);
    EXPECT_EQ(camera->position[2], -8 * kFixedOne);

    expect_golden_picture(render(scene), "galaxy_map", 1, std::filesystem::path(folder.path()).parent_path());
    SA_ClearGalaxyMap();
    B3D_SceneFree(scene);
}

// A line of 3-D text from the glyph bodies, its middle on the origin's height, ten units ahead.
TEST_F(WorldPicture, ThreeDimensionalTextMatchesItsPicture)
{
    B3DScene* scene = lit_scene();
    ASSERT_NE(scene, nullptr);
    B3DInstance* text = SA_AllocTextInst("Sector 1-0", SATF_MIDDLE);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(text->size, 0);
    B3D_InstSetPos(text, -5 * text->size, 0, 10 * kFixedOne);
    B3D_InstAddToScene(text, scene);
    expect_golden_picture(render(scene), "text_3d", 1, std::filesystem::path(folder.path()).parent_path());
    B3D_SceneFree(scene);
}
