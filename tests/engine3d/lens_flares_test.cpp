// Lens flares: direction to angles, the placement of the 13 flare bodies (edge of the view, sizes by
// brightness, thinning by detail, roll), the fade by the frame delay and the occlusion test with the
// sample probe against the sample fighter.

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/collision/collision_kit.h"
#include "tests/engine3d/engine3d_fixture.h"

namespace {

constexpr int32_t kFighter = 304;

class LensFlareTest : public Engine3DTest {
protected:
    void SetUp() override
    {
        previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(CORVANE_DATA_ROOT);
        Engine3DTest::SetUp();
        SYS_BuildTrigTables();
        previousKit = gCollisionKit;
        gCollisionKit = &kFclCollisionKit;
        previousBase = gSystemBase;
        base = {};
        base.d3dFlags = D3DF_FLARES;
        base.detailLevel = 50;
        gSystemBase = &base;
        light = B3D_LightAlloc();
        ASSERT_NE(light, nullptr);
        B3D_AddLensFlare(light);
        for (B3DInstance* f = light->attachedChain; f; f = f->chainLink)
            flares.push_back(f);
        ASSERT_EQ(flares.size(), 13u);
    }
    void TearDown() override
    {
        B3D_FreeWorld();
        gSystemBase = previousBase;
        gCollisionKit = previousKit;
        Engine3DTest::TearDown();
        std::filesystem::current_path(previousFolder);
    }
    void view(Fixed vx, Fixed vy, Fixed vz)
    {
        light->viewPosition[0] = vx;
        light->viewPosition[1] = vy;
        light->viewPosition[2] = vz;
    }

    SystemBase base = {};
    SystemBase* previousBase = nullptr;
    const PlatformCollisionKit* previousKit = nullptr;
    std::filesystem::path previousFolder;
    B3DInstance* light = nullptr;
    std::vector<B3DInstance*> flares;
};

} // namespace

TEST(VecToAngles, TheAnglesTurnPlusZOntoTheVector)
{
    SYS_BuildTrigTables();
    struct Case {
        Fixed v[3];
        int32_t yaw, pitch;
    };
    const Case cases[] = {
        {{0, 0, kFixedOne}, 0, 0},
        {{0, 0, -5 * kFixedOne}, 0x8000, 0},
        {{kFixedOne, 0, 0}, 0xC000, 0},
        {{-kFixedOne, 0, 0}, 0x4000, 0},
        {{0, 3 * kFixedOne, 0}, 0, 0x4000},
        {{0, -1, 0}, 0, 0xC000},
        {{0, 0, 0}, 0, 0xC000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v[0] << ", " << c.v[1] << ", " << c.v[2]);
        Fixed v[3] = {c.v[0], c.v[1], c.v[2]};
        int32_t yaw = -1, pitch = -1;
        B3D_VecToAngles(v, &yaw, &pitch);
        EXPECT_EQ(yaw, c.yaw);
        EXPECT_EQ(pitch, c.pitch);
    }
    // Any direction, tiny or huge: the third row of the rotation of (yaw, pitch, 0) is the unit vector,
    // and the vector is left turned back by the yaw (its first component about 0, its length 1.0).
    const Fixed vectors[][3]
        = {{1, 1, 1}, {3, -7, 2}, {0x7FFFFFFF, 0x7FFFFFFF, -0x7FFFFFFF}, {-0x600000, 0x5FFFFF, 0x180000},
            {100 * kFixedOne, 20 * kFixedOne, -3 * kFixedOne}, {0, kFixedOne, 1}};
    for (const auto& in : vectors) {
        SCOPED_TRACE(testing::Message() << in[0] << ", " << in[1] << ", " << in[2]);
        Fixed v[3] = {in[0], in[1], in[2]};
        int32_t yaw = 0, pitch = 0;
        B3D_VecToAngles(v, &yaw, &pitch);
        Fixed m[9];
        SYS_FixMatrixFromAngles(m, yaw, pitch, 0);
        const double length
            = std::sqrt(double(in[0]) * in[0] + double(in[1]) * in[1] + double(in[2]) * in[2]);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(m[6 + k], in[k] / length * 65536.0, 40.0) << k;
        EXPECT_NEAR(v[0], 0.0, 8.0);
        EXPECT_NEAR(std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]), 65536.0, 8.0);
    }
}

TEST_F(LensFlareTest, OnlyALightWellInsideTheViewPlacesItsFlares)
{
    struct Case {
        Fixed vx, vy, vz;
        bool placed;
    };
    // Depth above 100 (raw) and |vx|, |vy| below the depth.
    const Case cases[] = {{0, 0, 100, false}, {0, 0, 101, true}, {0, 0, 99, false},
        {kFixedOne, 0, kFixedOne, false}, {kFixedOne - 1, 0, kFixedOne, true},
        {-kFixedOne, 0, kFixedOne, false}, {0, kFixedOne, kFixedOne, false},
        {0, -kFixedOne + 1, kFixedOne, true}, {0, 0, -kFixedOne, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vx << ", " << c.vy << ", " << c.vz);
        gB3DBase->flareLights = nullptr;
        flares[0]->size = -1;
        view(c.vx, c.vy, c.vz);
        B3D_PlaceFlares(light);
        EXPECT_EQ(gB3DBase->flareLights == light, c.placed);
        EXPECT_EQ(flares[0]->size != -1, c.placed);
    }
    // Placed twice before the list is emptied, the light is listed once.
    gB3DBase->flareLights = nullptr;
    view(0, 0, kFixedOne);
    B3D_PlaceFlares(light);
    B3D_PlaceFlares(light);
    EXPECT_EQ(gB3DBase->flareLights, light);
    EXPECT_EQ(light->chainLink, nullptr);
}

TEST_F(LensFlareTest, TheFlaresSitOnTheLineThroughTheScreenCentreAndRoll)
{
    view(kFixedOne, kFixedOne, 2 * kFixedOne); // px = py = 5000: up and to the right at 45 degrees
    B3D_PlaceFlares(light);
    for (int row = 0; row < 13; ++row) {
        SCOPED_TRACE(row);
        const Fixed p = row < 4 ? 5000 : SYS_FixMul(5000, kFlareRows[row].factor);
        EXPECT_EQ(flares[row]->worldPosition[0], p);
        EXPECT_EQ(flares[row]->worldPosition[1], p);
        EXPECT_EQ(flares[row]->worldPosition[2], 10000);
        EXPECT_EQ(flares[row]->viewPosition[0], p);
        Fixed m[9];
        SYS_FixMatrixFromAngles(m, 0, 0, row == 1 ? 0x2000 : row == 2 ? 0x4000 : 0);
        EXPECT_EQ(std::vector<Fixed>(flares[row]->worldRotation, flares[row]->worldRotation + 9),
            std::vector<Fixed>(m, m + 9));
    }
    EXPECT_EQ(flares[10]->worldPosition[0], -5000);
}

TEST_F(LensFlareTest, TheSizeFollowsTheBrightnessAndTheVisibility)
{
    struct Case {
        int16_t red, green, blue;
        int32_t visibility;
        Fixed vz;
        Fixed row3;
    };
    // Row 3 runs from 320 (10 * 32) to 4800 (150 * 32); full red seen for 200 ms is 65535, one short of
    // the top; half of it lands at the middle, 2560. A light beyond 1e9 (raw) loses brightness in
    // proportion. The interpolation truncates toward zero, so f = 1 gives 321.
    const Case cases[] = {{255, 0, 0, 200, kFixedOne, 150 * 32 - 1},
        {0, 0, 255, 200, kFixedOne, 150 * 32 - 1}, {255, 0, 0, 0, kFixedOne, 320},
        {0, 0, 0, 200, kFixedOne, 320}, {255, 255, 255, 100, kFixedOne, 2560},
        {255, 0, 0, 200, 1000000000, 150 * 32 - 1}, {255, 0, 0, 200, 2000000000, 2560}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.red << " " << c.visibility << " " << c.vz);
        B3D_LightSetColor(light, c.red, c.green, c.blue);
        light->flareVisibility = c.visibility;
        view(0, 0, c.vz);
        B3D_PlaceFlares(light);
        EXPECT_EQ(flares[3]->size, c.row3);
    }
    struct SizeCase {
        int64_t f;
        Fixed size;
    };
    const SizeCase sizes[]
        = {{-1, 320}, {0, 320}, {1, 321}, {0x8000, 2560}, {0xFFFF, 4799}, {0x10000, 4800}, {0x10001, 4800}};
    for (const SizeCase& s : sizes)
        EXPECT_EQ(B3D_FlareSize(3, s.f), s.size) << s.f;
}

TEST_F(LensFlareTest, LowDetailHidesEveryOtherFlare)
{
    struct Case {
        int32_t detail;
        std::vector<int> hidden;
    };
    const Case cases[] = {{25, {1, 3, 5, 7, 9, 11}}, {29, {1, 3, 5, 7, 9, 11}}, {30, {5, 7, 9, 11}},
        {35, {5, 7, 9, 11}}, {39, {5, 7, 9, 11}}, {40, {}}, {100, {}}};
    view(0, 0, kFixedOne);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detail);
        base.detailLevel = c.detail;
        B3D_PlaceFlares(light);
        std::vector<int> hidden;
        for (int row = 0; row < 13; ++row)
            if (flares[row]->flags & B3DF_INVISIBLE)
                hidden.push_back(row);
        EXPECT_EQ(hidden, c.hidden);
    }
    // Below the limit the even rows keep their flag as it was.
    base.detailLevel = 0;
    flares[4]->flags |= B3DF_INVISIBLE;
    B3D_PlaceFlares(light);
    EXPECT_TRUE(flares[4]->flags & B3DF_INVISIBLE);
    EXPECT_FALSE(flares[0]->flags & B3DF_INVISIBLE);
}

TEST_F(LensFlareTest, AFlareFadesInOverFourFramesOf50msAndOutWhenFlaresAreOff)
{
    // No drawn scene hides anything: the light is seen.
    base.frameDelay = 50;
    light->flareVisibility = 0;
    const int32_t expected[] = {50, 100, 150, 200, 200};
    for (int32_t v : expected) {
        gB3DBase->flareLights = light;
        light->chainLink = nullptr;
        for (B3DInstance* f : flares)
            f->flags &= ~B3DF_VISIBLE;
        B3D_FadeFlares();
        EXPECT_EQ(light->flareVisibility, v);
        EXPECT_TRUE(flares[12]->flags & B3DF_VISIBLE);
    }
    base.d3dFlags = 0;
    base.frameDelay = 150;
    const int32_t fading[] = {50, 0, 0};
    for (int32_t v : fading) {
        gB3DBase->flareLights = light;
        for (B3DInstance* f : flares)
            f->flags &= ~B3DF_VISIBLE;
        B3D_FadeFlares();
        EXPECT_EQ(light->flareVisibility, v);
        EXPECT_EQ((flares[0]->flags & B3DF_VISIBLE) != 0, v > 0);
    }
}

TEST_F(LensFlareTest, AnInstanceWithACollisionModelOnTheLineOfSightHidesTheLight)
{
    B3DScene* scene = B3D_SceneAlloc();
    B3DInstance* camera = B3D_CameraAlloc();
    B3D_CameraAddToScene(camera, scene);
    B3D_InstSetRot(camera, 0, 0, 0);
    B3D_SceneEnable(scene);
    ASSERT_NE(B3D_EnsureFlareCheck(), nullptr);
    view(0, 0, 100 * kFixedOne); // the camera looks along +z at the light
    B3DInstance* fighter = B3D_InstAlloc();
    ASSERT_EQ(B3D_InstSetBody(fighter, kFighter), 1);
    B3D_InstAddToScene(fighter, scene);
    fighter->size = 4 * kFixedOne;
    std::copy(fighter->rotation, fighter->rotation + 9, fighter->worldRotation);
    B3D_BuildCollisionModel(fighter, 0);
    ASSERT_NE(gB3DBase->flareProbe, nullptr);
    ASSERT_NE(B3D_FindLoadedBody(kFlareProbeBody), nullptr);
    ASSERT_TRUE(fighter->flags & B3DF_COLLISION_MODEL);
    struct Case {
        Fixed x, z;
        uint32_t drop, add;
        int32_t occluded;
    };
    const Case cases[] = {
        {0, 50 * kFixedOne, 0, 0, 1},
        {0, -50 * kFixedOne, 0, 0, 0}, // behind the camera
        {20 * kFixedOne, 50 * kFixedOne, 0, 0, 0}, // beside the line
        {0, 50 * kFixedOne, B3DF_VISIBLE, 0, 0},
        {0, 50 * kFixedOne, B3DF_COLLISION_MODEL, 0, 0},
        {0, 50 * kFixedOne, 0, B3DF_NO_FLARE_OCCLUSION, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.z << " drop " << c.drop << " add " << c.add);
        fighter->flags = (fighter->flags | B3DF_VISIBLE | B3DF_COLLISION_MODEL | c.add) & ~c.drop;
        fighter->flags &= ~(B3DF_NO_FLARE_OCCLUSION & ~c.add);
        fighter->worldPosition[0] = fighter->viewPosition[0] = c.x;
        fighter->worldPosition[2] = fighter->viewPosition[2] = c.z;
        EXPECT_EQ(B3D_FlareOccluded(light), c.occluded);
    }
    // A child with a collision model on the line hides the light when its parent, near the line, does not
    // touch it; without the model it is not tested.
    fighter->flags |= B3DF_VISIBLE | B3DF_COLLISION_MODEL;
    fighter->flags &= ~B3DF_NO_FLARE_OCCLUSION;
    fighter->worldPosition[0] = fighter->viewPosition[0] = 3 * kFixedOne;
    fighter->size = 2 * kFixedOne;
    B3DInstance* child = B3D_InstAlloc();
    ASSERT_EQ(B3D_InstSetBody(child, kFighter), 1);
    B3D_InstAddToInst(child, fighter);
    child->size = 4 * kFixedOne;
    std::copy(child->rotation, child->rotation + 9, child->worldRotation);
    child->flags |= B3DF_VISIBLE | B3DF_COLLISION_MODEL;
    child->worldPosition[2] = child->viewPosition[2] = 50 * kFixedOne;
    child->worldPosition[0] = child->viewPosition[0] = 0;
    EXPECT_EQ(B3D_FlareOccluded(light), 1);
    child->flags &= ~B3DF_COLLISION_MODEL;
    EXPECT_EQ(B3D_FlareOccluded(light), 0);
    // Flares off: every light counts as hidden.
    base.d3dFlags = 0;
    EXPECT_EQ(B3D_FlareOccluded(light), 1);
}
