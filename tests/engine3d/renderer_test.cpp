// The frame road over the recording 3-D device: culling behind the camera and for size, the detail level,
// the back-to-front draw order, the statistics line, custom scenes and scenes without a camera.

#include <cstring>
#include <string>
#include <vector>

#include "platform/collision/collision_kit.h"
#include "tests/engine3d/engine3d_fixture.h"

namespace {

class RendererTest : public Engine3DTest {
protected:
    void SetUp() override
    {
        Engine3DTest::SetUp();
        previousBase = gSystemBase;
        base = {};
        gSystemBase = &base;
        gD3DCaps = d3d_common::hardware_desc();
        gD3DCaps.maxSimultaneousTextures = 1;
        gDefaultsPending = 0;
        gPartsDrawn = gTextureSwaps = gTextureLoads = 0;
        gFocusCached = 0x4000;
        // The projection the device opener sets: a quarter turn, near plane 1.0.
        float projection[16];
        R3D_ProjectionMatrix(projection, 1.0f, 1e11f, 3.14159265f / 2, 4.0f / 3.0f);
        R3D_SetTransform(D3DTRANSFORMSTATE_PROJECTION, projection);
        scene = B3D_SceneAlloc();
        ASSERT_NE(scene, nullptr);
        camera = B3D_CameraAlloc();
        ASSERT_NE(camera, nullptr);
        B3D_CameraAddToScene(camera, scene);
        B3D_SceneEnable(scene);
        ASSERT_NE(R3D_SceneViewport(scene), nullptr);
    }
    void TearDown() override
    {
        B3D_FreeWorld();
        gSystemBase = previousBase;
        gD3DCaps = {};
        Engine3DTest::TearDown();
    }
    // An instance of a body at (0, 0, z) in whole units.
    B3DInstance* place(int32_t body, double z, Fixed size = kFixedOne)
    {
        B3DInstance* i = B3D_InstAlloc();
        EXPECT_NE(i, nullptr);
        EXPECT_EQ(B3D_InstSetBody(i, body), 1);
        i->size = size;
        B3D_InstSetPos(i, 0, 0, static_cast<Fixed>(z * 65536));
        B3D_InstAddToScene(i, scene);
        return i;
    }
    // The vertex buffers drawn, in order.
    static std::vector<const void*> drawn()
    {
        std::vector<const void*> out;
        for (const D3DRecord& r : recording_d3d_calls(D3DCall::DrawIndexedPrimitiveVB))
            out.push_back(r.other);
        return out;
    }

    SystemBase base = {};
    SystemBase* previousBase = nullptr;
    B3DScene* scene = nullptr;
    B3DInstance* camera = nullptr;
};

} // namespace

TEST_F(RendererTest, AnInstanceWhollyBehindTheCameraIsCulled)
{
    makeBody({.number = 7});
    struct Case {
        double z;
        Fixed size;
        bool visible, drawn;
    };
    // size + vz < 0 culls: the boundary is at vz = -size. At the boundary itself the bounds cube (half-size
    // size times the root of 3) still reaches in front, so the instance stays visible and its part, whose
    // box lies behind the eye, is tested alone and left out.
    const Case cases[] = {{-2.0 - 1.0 / 65536, 2 * kFixedOne, false, false},
        {-2.0, 2 * kFixedOne, true, false}, {-2.0 + 1.0 / 65536, 2 * kFixedOne, true, false},
        {5.0, 2 * kFixedOne, true, true}, {-100.0, 2 * kFixedOne, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        B3DInstance* i = place(7, c.z, c.size);
        recording_d3d_reset();
        EXPECT_EQ(B3D_RenderScenes(), 1);
        EXPECT_EQ((i->flags & B3DF_VISIBLE) != 0, c.visible);
        EXPECT_EQ(count(D3DCall::DrawIndexedPrimitiveVB), c.drawn ? 1u : 0u);
        B3D_InstFree(i);
    }
}

TEST_F(RendererTest, AFarSmallInstanceIsCulledUnlessItIsNeverTooSmall)
{
    makeBody({.number = 7});
    gB3DBase->halfScreenWidth = 320;
    B3DInstance* far = place(7, 30000.0, kFixedOne / 4);
    ASSERT_EQ(B3D_RenderScenes(), 1);
    EXPECT_FALSE(far->flags & B3DF_VISIBLE);
    far->flags |= B3DF_NEVER_TOO_SMALL;
    ASSERT_EQ(B3D_RenderScenes(), 1);
    // Kept for size, then tested against the view (it lies on the axis, inside it).
    EXPECT_TRUE(far->flags & B3DF_VISIBLE);
}

TEST_F(RendererTest, TheDetailLevelFollowsTheDistanceUnlessItIsFixed)
{
    makeBody({.number = 7, .groups = 3}); // thresholds 100000, 1000, 2000
    struct Case {
        double z;
        int32_t level;
    };
    // The level measure m = size * 320 / d (d the Manhattan view distance, 16.16, at focus 0x4000): the
    // coarsest group whose threshold is above m, searched from the last group down to group 1, else 0.
    // 10486 gives m = 1999 (group 2, threshold 2000), 10485 gives 2000 (no group: 0); below 320 m is
    // the largest.
    const Case cases[] = {{10486 / 65536.0, 2}, {10485 / 65536.0, 0}, {100 / 65536.0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        B3DInstance* i = place(7, c.z);
        ASSERT_EQ(B3D_RenderScenes(), 1);
        EXPECT_EQ(i->detailLevel, c.level);
        i->flags |= B3DF_DETAIL_FIXED;
        i->detailLevel = 1;
        ASSERT_EQ(B3D_RenderScenes(), 1);
        EXPECT_EQ(i->detailLevel, 1);
        B3D_InstFree(i);
    }
}

TEST_F(RendererTest, PartsAreDrawnBackToFrontAndEqualDepthsKeepTheirOrder)
{
    makeBody({.number = 7});
    makeBody({.number = 8});
    B3DInstance* nearOne = place(7, 5.0);
    B3DInstance* farOne = place(8, 50.0);
    recording_d3d_reset();
    ASSERT_EQ(B3D_RenderScenes(), 1);
    B3DBody* b7 = B3D_FindLoadedBody(7);
    B3DBody* b8 = B3D_FindLoadedBody(8);
    const void* v7 = b7->groups[0]->parts[0]->mesh->buffer->buffer;
    const void* v8 = b8->groups[0]->parts[0]->mesh->buffer->buffer;
    EXPECT_EQ(drawn(), (std::vector<const void*> {v8, v7}));
    // The scene's list is in draw order afterwards: the far one first.
    EXPECT_EQ(B3D_InstOf(SYS_FirstNode(&scene->instances)), farOne);
    // At the same depth the order of the list stays.
    B3D_InstSetPos(nearOne, 0, 0, 50 * kFixedOne);
    recording_d3d_reset();
    ASSERT_EQ(B3D_RenderScenes(), 1);
    EXPECT_EQ(drawn(), (std::vector<const void*> {v8, v7}));
}

TEST_F(RendererTest, TheStatisticsLineCountsThePartsAndStartsAgain)
{
    makeBody({.number = 7});
    place(7, 5.0);
    base.runFlags2 = RUN2_STATISTICS_3D;
    gFeatureLevel = 3;
    base.detailLevel = 60;
    // The collision models hold 5,000 bytes: the line shows whole KB.
    const PlatformCollisionKit* previousKit = gCollisionKit;
    PlatformCollisionKit kit = *gCollisionKit;
    kit.memoryBytes = [] { return uint64_t {5000}; };
    gCollisionKit = &kit;
    ASSERT_EQ(B3D_RenderScenes(), 1);
    EXPECT_STREQ(base.statisticsLines[1], "AQC: 3 / 60, prts: 001,tswaps: 000,tloads: 000, Rapid: 0004 KB");
    EXPECT_EQ(gPartsDrawn, 0);
    // A full line takes no more than it has room for.
    std::memset(base.statisticsLines[1], 'x', kStatisticsLineLength - 2);
    base.statisticsLines[1][kStatisticsLineLength - 2] = 0;
    ASSERT_EQ(B3D_RenderScenes(), 1);
    EXPECT_EQ(std::strlen(base.statisticsLines[1]), static_cast<size_t>(kStatisticsLineLength - 1));
    gFeatureLevel = 0;
    gCollisionKit = previousKit;
}

TEST_F(RendererTest, ASceneWithoutACameraIsSkippedAndACustomSceneOnlyCallsItsRoutine)
{
    makeBody({.number = 7});
    place(7, 5.0);
    B3D_CameraDeleteFromScene(camera, scene);
    recording_d3d_reset();
    ASSERT_EQ(B3D_RenderScenes(), 1);
    EXPECT_EQ(count(D3DCall::DrawIndexedPrimitiveVB), 0u);
    EXPECT_EQ(count(D3DCall::BeginScene), 1u);
    EXPECT_EQ(count(D3DCall::EndScene), 1u);

    static int calls = 0;
    calls = 0;
    B3DScene* custom = B3D_SceneAlloc();
    custom->flags |= B3DSF_CUSTOM;
    custom->render = [](B3DScene*) { ++calls; };
    B3D_SceneEnable(custom);
    ASSERT_EQ(B3D_RenderScenes(), 1);
    EXPECT_EQ(calls, 1);
}

TEST(RadialAngle, EachOctantAndTheAxesGiveTheirAngles)
{
    SYS_BuildTrigTables();
    struct Case {
        Fixed vx, vy;
        int32_t angle;
    };
    const Case cases[] = {
        {0, 0, 0},
        {kFixedOne, 0, 0},
        {kFixedOne, kFixedOne, 0x2000},
        {0, kFixedOne, 0x4000},
        {-kFixedOne, kFixedOne, 0x6000},
        {-kFixedOne, 0, 0x8000},
        {-kFixedOne, -kFixedOne, 0xA000},
        {0, -kFixedOne, 0xC000},
        {kFixedOne, -kFixedOne, 0xE000},
        {kFixedOne, -1, 0}, // just below +vx: the full turn wraps to 0
        {0x7FFFFFFF, 0x7FFFFFFF, 0x2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vx << ", " << c.vy);
        EXPECT_EQ(B3D_RadialAngle(c.vx, c.vy), c.angle);
    }
}

TEST_F(RendererTest, TheFlareSceneIsEnabledAfterTheFirstNormalPassAndNotByCustomScenesAlone)
{
    B3D_SceneDisable(scene);
    static int calls = 0;
    B3DScene* custom = B3D_SceneAlloc();
    custom->flags |= B3DSF_CUSTOM;
    custom->render = [](B3DScene*) { ++calls; };
    B3D_SceneEnable(custom);
    ASSERT_EQ(B3D_RenderScenes(), 1);
    ASSERT_NE(gB3DBase->flareCheckScene, nullptr);
    EXPECT_FALSE(gB3DBase->flareCheckScene->flags & B3DSF_ENABLED);
    B3D_SceneEnable(scene);
    ASSERT_EQ(B3D_RenderScenes(), 1);
    EXPECT_TRUE(gB3DBase->flareCheckScene->flags & B3DSF_ENABLED);
    EXPECT_NE(R3D_SceneViewport(gB3DBase->flareCheckScene), nullptr);
}

TEST_F(RendererTest, ARadialRollChildTurnsWithItsViewPositionEvenInADisabledScene)
{
    makeBody({.number = 7});
    B3DInstance* parent = place(7, 10.0);
    B3DInstance* child = B3D_InstAlloc();
    B3D_InstAddToInst(child, parent);
    child->flags |= B3DF_RADIAL_ROLL;
    child->viewPosition[0] = 0;
    child->viewPosition[1] = kFixedOne; // above the screen centre last frame: a quarter turn
    B3D_SceneDisable(scene);
    ASSERT_EQ(B3D_RenderScenes(), 1);
    Fixed quarter[9];
    SYS_FixMatrixFromAngles(quarter, 0, 0, 0x4000);
    EXPECT_EQ(
        std::vector<Fixed>(child->rotation, child->rotation + 9), std::vector<Fixed>(quarter, quarter + 9));
}

namespace {

// The scenes of the shared slots, each with its own camera; the sector slot is the test's scene.
struct FrameSlots {
    explicit FrameSlots(B3DScene* sector)
    {
        previous = gSceneSlots;
        gSceneSlots = &slots;
        slots.scenes[SCENE_SECTOR] = sector;
        for (int k : {SCENE_GALAXY, SCENE_DUST, SCENE_CUT, SCENE_CUT2}) {
            B3DScene* scene = B3D_SceneAlloc();
            B3DInstance* camera = B3D_CameraAlloc();
            B3D_CameraAddToScene(camera, scene);
            slots.scenes[k] = scene;
        }
    }
    ~FrameSlots() { gSceneSlots = previous; }
    B3DInstance* camera(int k) const { return slots.scenes[k]->camera; }

    SceneSlots slots = {};
    SceneSlots* previous = nullptr;
};

int32_t gSectorsFilled = 0;
int32_t sectors_filled()
{
    return gSectorsFilled;
}

std::vector<Fixed> values(const Fixed* v, int n)
{
    return std::vector<Fixed>(v, v + n);
}

} // namespace

TEST_F(RendererTest, TheViewpointEntryPlacesTheCamerasWrapsTheDustAndRendersAFrame)
{
    makeBody({.number = 7});
    place(7, 5.0);
    FrameSlots frame(scene);
    const Engine3DHooks previousHooks = gEngine3DHooks;
    gEngine3DHooks.secondSectorsFilled = sectors_filled;
    const Fixed rotation[9] = {0, 0, -kFixedOne, 0, kFixedOne, 0, kFixedOne, 0, 0};
    const Fixed position[3] = {3 * kFixedOne + 0x8000, -2 * kFixedOne - 0x4000, 7 * kFixedOne + 0xC000};
    const Fixed velocity[3] = {10, -20, 30};
    B3DInstance* cut = frame.camera(SCENE_CUT);
    B3D_InstSetPos(cut, kFixedOne, 2 * kFixedOne, 3 * kFixedOne);
    cut->velocity[0] = 99;
    for (int32_t filled : {0, 1}) {
        gSectorsFilled = filled;
        recording_d3d_reset();
        B3D_RenderFromViewpoint(rotation, position, velocity);
        EXPECT_EQ(recording_d3d_calls(D3DCall::EndScene).size(), 1u);
        EXPECT_EQ(values(camera->rotation, 9), values(rotation, 9));
        EXPECT_EQ(values(camera->position, 3), values(position, 3));
        EXPECT_EQ(values(camera->velocity, 3), values(velocity, 3));
        EXPECT_EQ(values(frame.camera(SCENE_GALAXY)->rotation, 9), values(rotation, 9));
        EXPECT_EQ(values(frame.camera(SCENE_GALAXY)->position, 3), (std::vector<Fixed> {0, 0, 0}));
        EXPECT_EQ(values(frame.camera(SCENE_DUST)->rotation, 9), values(rotation, 9));
        // The dust camera keeps only the fraction of a unit after the wrap.
        EXPECT_EQ(
            values(frame.camera(SCENE_DUST)->position, 3), (std::vector<Fixed> {0x8000, 0xC000, 0xC000}));
        // The second cut camera follows the cut camera only while both further sector slots are filled.
        B3DInstance* second = frame.camera(SCENE_CUT2);
        EXPECT_EQ(
            values(second->position, 3), filled ? values(cut->position, 3) : (std::vector<Fixed> {0, 0, 0}));
        EXPECT_EQ(second->velocity[0], filled ? 99 : 0);
    }
    gEngine3DHooks = previousHooks;
}

TEST_F(RendererTest, TheSceneCameraEntryTurnsTheGalaxyAndDustCamerasWithTheCutCamera)
{
    makeBody({.number = 7});
    place(7, 5.0);
    FrameSlots frame(scene);
    const Engine3DHooks previousHooks = gEngine3DHooks;
    gEngine3DHooks.secondSectorsFilled = nullptr; // no world: the second cut camera stays
    B3DInstance* cut = frame.camera(SCENE_CUT);
    const Fixed rotation[9] = {kFixedOne, 0, 0, 0, 0, kFixedOne, 0, -kFixedOne, 0};
    std::copy(rotation, rotation + 9, cut->rotation);
    B3D_InstSetPos(cut, 5 * kFixedOne + 0x2000, 6 * kFixedOne, -kFixedOne - 0x1000);
    const std::vector<Fixed> sector = values(camera->position, 3);
    recording_d3d_reset();
    B3D_RenderFromSceneCamera();
    EXPECT_EQ(recording_d3d_calls(D3DCall::EndScene).size(), 1u);
    EXPECT_EQ(values(frame.camera(SCENE_GALAXY)->rotation, 9), values(rotation, 9));
    EXPECT_EQ(values(frame.camera(SCENE_GALAXY)->position, 3), (std::vector<Fixed> {0, 0, 0}));
    EXPECT_EQ(values(frame.camera(SCENE_DUST)->rotation, 9), values(rotation, 9));
    EXPECT_EQ(values(frame.camera(SCENE_DUST)->position, 3), (std::vector<Fixed> {0x2000, 0, 0xF000}));
    EXPECT_EQ(values(camera->position, 3), sector);
    EXPECT_EQ(values(frame.camera(SCENE_CUT2)->position, 3), (std::vector<Fixed> {0, 0, 0}));
    // Without slots the entries still render.
    gSceneSlots = nullptr;
    recording_d3d_reset();
    B3D_RenderFromSceneCamera();
    EXPECT_EQ(recording_d3d_calls(D3DCall::EndScene).size(), 1u);
    gSceneSlots = &frame.slots;
    gEngine3DHooks = previousHooks;
}

TEST(SoundDistanceKey, NearSourcesGetDSquaredOverSizeAndTheRestTheLargestKey)
{
    struct Case {
        Fixed z, size;
        int32_t key;
    };
    // d is measured with the pre-scaling by 4 while a component reaches 0x6000, so 0xFFFFF counts as
    // 0xFFFC0. The bounds: 16 units (0x100000) and 32 times the size (8 units for a quarter).
    const Case cases[] = {
        {0, kFixedOne, INT32_MAX},
        {1, kFixedOne, 0},
        {0xFFFFF, kFixedOne, 16775168},
        {0x100000, kFixedOne, INT32_MAX},
        {0x100001, kFixedOne, INT32_MAX},
        {0x7FFFF, kFixedOne / 4, 16773120},
        {0x80000, kFixedOne / 4, INT32_MAX},
        {0x80001, kFixedOne / 4, INT32_MAX},
        {kFixedOne, 0, INT32_MAX},
        {kFixedOne, -kFixedOne, INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.z << " size " << c.size);
        B3DInstance instance = {};
        instance.viewPosition[2] = c.z;
        instance.size = c.size;
        EXPECT_EQ(B3D_SoundDistanceKey(&instance), c.key);
    }
}

namespace {

// What the sound hooks saw, in order: 'P' listener placed, 'C' committed, else the instance updated.
std::vector<const void*> gSoundCalls;
int32_t gPlaceAnswer = 1;
const B3DInstance* const kPlaced = reinterpret_cast<const B3DInstance*>(1);
const B3DInstance* const kCommitted = reinterpret_cast<const B3DInstance*>(2);

int32_t place_listener()
{
    gSoundCalls.push_back(kPlaced);
    return gPlaceAnswer;
}

int32_t commit_listener()
{
    gSoundCalls.push_back(kCommitted);
    return 1;
}

void update_sound(B3DInstance* instance, const B3DInstance*, int16_t* counter)
{
    gSoundCalls.push_back(instance);
    ++*counter;
}

} // namespace

TEST_F(RendererTest, ASoundScenePlacesTheListenerAndServesTheNearestSourcesFirst)
{
    makeBody({.number = 7});
    const Engine3DHooks previousHooks = gEngine3DHooks;
    gEngine3DHooks.placeListener = place_listener;
    gEngine3DHooks.commitListener = commit_listener;
    gEngine3DHooks.updateInstanceSound = update_sound;
    gListenerOk = 1;
    gPlaceAnswer = 1;
    B3DInstance* middle = place(7, 8.0);
    B3DInstance* nearest = place(7, 2.0);
    B3DInstance* outside = place(7, 40.0); // beyond 16 units: the largest key
    scene->flags |= B3DSF_SOUND;
    base.audioFlags = AUDF_3D;
    gSoundCalls.clear();
    ASSERT_EQ(B3D_RenderScenes(), 1);
    const std::vector<const void*> frame = {kPlaced, nearest, middle, outside, kCommitted};
    EXPECT_EQ(gSoundCalls, frame);
    EXPECT_EQ(nearest->soundDistanceKey, 4 * kFixedOne);
    EXPECT_EQ(outside->soundDistanceKey, INT32_MAX);

    // A refused listener call stops the listener for good; the positional sounds go on.
    gPlaceAnswer = 0;
    gSoundCalls.clear();
    ASSERT_EQ(B3D_RenderScenes(), 1);
    EXPECT_EQ(gSoundCalls, (std::vector<const void*> {kPlaced, nearest, middle, outside}));
    EXPECT_EQ(gListenerOk, 0);
    gPlaceAnswer = 1;
    gSoundCalls.clear();
    ASSERT_EQ(B3D_RenderScenes(), 1);
    EXPECT_EQ(gSoundCalls, (std::vector<const void*> {nearest, middle, outside}));

    // Without 3-D sound, or in a scene that is not a sound scene, nothing is called.
    gListenerOk = 1;
    for (uint32_t audio : {0u, AUDF_3D}) {
        base.audioFlags = audio;
        if (audio)
            scene->flags &= ~B3DSF_SOUND;
        gSoundCalls.clear();
        ASSERT_EQ(B3D_RenderScenes(), 1);
        EXPECT_TRUE(gSoundCalls.empty());
    }
    gListenerOk = 1;
    gEngine3DHooks = previousHooks;
}

TEST_F(RendererTest, ALightInViewJoinsTheFlareListAndItsFlaresFadeInFromTheSecondFrame)
{
    base.d3dFlags = D3DF_FLARES;
    base.frameDelay = 50;
    B3DInstance* light = B3D_LightAlloc();
    ASSERT_NE(light, nullptr);
    B3D_InstSetPos(light, 0, 0, 100 * kFixedOne);
    B3D_InstAddToScene(light, scene);
    B3D_AddLensFlare(light);
    ASSERT_NE(light->attachedChain, nullptr);
    // The first frame enables the flare-check scene after the normal pass: no fade yet.
    ASSERT_EQ(B3D_RenderScenes(), 1);
    EXPECT_EQ(gB3DBase->flareLights, light);
    EXPECT_EQ(light->flareVisibility, 0);
    EXPECT_FALSE(light->attachedChain->flags & B3DF_VISIBLE);
    for (int32_t visibility : {50, 100}) {
        ASSERT_EQ(B3D_RenderScenes(), 1);
        EXPECT_EQ(light->flareVisibility, visibility);
        EXPECT_TRUE(light->attachedChain->flags & B3DF_VISIBLE);
        EXPECT_EQ(light->attachedChain->worldPosition[2], 10000);
    }
    // Behind the camera the light leaves the list and keeps its visibility.
    B3D_InstSetPos(light, 0, 0, -100 * kFixedOne);
    ASSERT_EQ(B3D_RenderScenes(), 1);
    EXPECT_EQ(gB3DBase->flareLights, nullptr);
    EXPECT_EQ(light->flareVisibility, 100);
    EXPECT_FALSE(light->attachedChain->flags & B3DF_VISIBLE);
}

TEST_F(RendererTest, AnAnimatedPartShowsItsFrameAndStopsDrawingWhenAPlayOnceAnimationEnds)
{
    B3DBody* body = makeBody({.number = 7});
    body->groups[0]->parts[0]->polygons[0].material = -3; // slots 99..110 over 300 ms, played once
    base.d3dFlags = D3DF_TEXTURES;
    base.gameTime = 1000;
    place(7, 5.0);
    B3DPart* part = body->groups[0]->parts[0];
    ASSERT_NE(part->mesh, nullptr);
    ASSERT_NE(part->mesh->animation, nullptr);
    EXPECT_EQ(part->mesh->textureSlots.at(0), 99);
    struct Case {
        uint32_t time;
        int16_t slot;
        size_t draws;
    };
    // Once it has ended the part stays undrawn, even when the clock is set back and the step shows the
    // first frame again.
    const Case cases[] = {{1000, 99, 1}, {1150, 104, 1}, {1300, 110, 1}, {1301, 110, 0}, {1000, 99, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        base.gameTime = c.time;
        recording_d3d_reset();
        ASSERT_EQ(B3D_RenderScenes(), 1);
        EXPECT_EQ(part->mesh->animation->frame, c.slot);
        EXPECT_EQ(count(D3DCall::DrawIndexedPrimitiveVB), c.draws);
    }
    EXPECT_TRUE(part->flags & 0x10000);
}

TEST_F(RendererTest, TheSphereMappedSecondMeshIsDrawnAfterTheMeshAboveDetail45)
{
    B3DBody* body = makeBody({.number = 7});
    body->flags |= B3DBF_SECOND_MESH;
    body->groups[0]->parts[0]->polygons[0].material = 20; // a material with a reference-1 texture
    place(7, 5.0);
    B3DPart* part = body->groups[0]->parts[0];
    ASSERT_NE(part->mesh, nullptr);
    ASSERT_NE(part->secondMesh, nullptr);
    const void* first = part->mesh->buffer->buffer;
    const void* second = part->secondMesh->buffer->buffer;
    struct Case {
        int32_t detail;
        std::vector<const void*> draws;
    };
    const Case cases[] = {{45, {first}}, {46, {first, second}}, {50, {first, second}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detail);
        base.detailLevel = c.detail;
        recording_d3d_reset();
        ASSERT_EQ(B3D_RenderScenes(), 1);
        EXPECT_EQ(drawn(), c.draws);
    }
    // Its coordinates came from the normals: within the map, not the material's corner (20, 20).
    void* data = nullptr;
    uint32_t bytes = 0;
    ASSERT_EQ(gD3D->lockVertexBuffer(part->secondMesh->buffer->buffer, &data, &bytes), DD_OK);
    const auto* v = static_cast<const R3DVertex*>(data);
    for (uint32_t i = 0; i < part->secondMesh->buffer->vertexCount; ++i) {
        EXPECT_GE(v[i].uv[0], 0.0f);
        EXPECT_LE(v[i].uv[0], 1.0f);
        EXPECT_GE(v[i].uv[1], 0.0f);
        EXPECT_LE(v[i].uv[1], 1.0f);
    }
    gD3D->unlockVertexBuffer(part->secondMesh->buffer->buffer);
}

TEST_F(RendererTest, APartMarkedForRebuildGetsANewMeshFromItsBodyBeforeItIsDrawn)
{
    B3DBody* body = makeBody({.number = 7});
    place(7, 5.0);
    B3DPart* part = body->groups[0]->parts[0];
    R3DMesh* mesh = part->mesh;
    ASSERT_NE(mesh, nullptr);
    const int32_t uses = mesh->useCount;
    const void* old = mesh->buffer->buffer;
    part->flags |= 0x40;
    recording_d3d_reset();
    ASSERT_EQ(B3D_RenderScenes(), 1);
    EXPECT_FALSE(part->flags & 0x40);
    EXPECT_EQ(part->mesh, mesh);
    EXPECT_EQ(mesh->useCount, uses);
    ASSERT_EQ(count(D3DCall::ReleaseVertexBuffer), 1u);
    EXPECT_EQ(calls(D3DCall::ReleaseVertexBuffer)[0].object, old);
    ASSERT_EQ(count(D3DCall::CreateVertexBuffer), 1u);
    EXPECT_EQ(drawn(), (std::vector<const void*> {mesh->buffer->buffer}));
    // The next frame draws the new mesh without building again.
    recording_d3d_reset();
    ASSERT_EQ(B3D_RenderScenes(), 1);
    EXPECT_EQ(count(D3DCall::CreateVertexBuffer), 0u);
    EXPECT_EQ(count(D3DCall::DrawIndexedPrimitiveVB), 1u);
}
