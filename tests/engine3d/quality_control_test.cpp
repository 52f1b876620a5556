// The automatic quality control driven by injected frame delays: the decision every fourth frame, the
// step after six decisions or one beyond 20 percent of a bound, the band that keeps the counters, the
// time warp, the tens that change the detail scale and features, and the dust count.

#include <vector>

#include "tests/engine3d/engine3d_fixture.h"

namespace {

class QualityControlTest : public Engine3DTest {
protected:
    void SetUp() override
    {
        Engine3DTest::SetUp();
        previousBase = gSystemBase;
        base = {};
        base.lowerFrameRate = 13.0;
        base.upperFrameRate = 17.0;
        base.detailLevel = 50;
        gSystemBase = &base;
        gD3DCaps = d3d_common::hardware_desc();
        gD3DHardwareDevice = 1;
        gAQC = {};
        gAppliedDetailTens = 50;
        gFeatureLevel = 50;
        gRenderStateMask = 0;
        gB3DBase->detailScale = kFixedOne;
    }
    void TearDown() override
    {
        gSceneSlots = previousSlots;
        B3D_FreeWorld();
        gSystemBase = previousBase;
        gD3DCaps = {};
        gAQC = {};
        gAppliedDetailTens = 50;
        gFeatureLevel = 50;
        gRenderStateMask = 0;
        Engine3DTest::TearDown();
    }
    // Frames of one delay (ms).
    void frames(int n, uint32_t delay)
    {
        base.frameDelay = delay;
        for (int k = 0; k < n; ++k)
            B3D_UpdateAQC();
    }
    // The dust scene in its slot, its particles made at the current count.
    B3DScene* dustScene()
    {
        previousSlots = gSceneSlots;
        gSceneSlots = &slots;
        slots.scenes[SCENE_DUST] = B3D_AllocDustScene();
        return slots.scenes[SCENE_DUST];
    }

    SystemBase base = {};
    SystemBase* previousBase = nullptr;
    SceneSlots slots = {};
    SceneSlots* previousSlots = nullptr;
};

} // namespace

TEST_F(QualityControlTest, ASlowRateStepsEvery24FramesAndOneFarBelowEveryFourth)
{
    struct Case {
        uint32_t delay;
        int frames;
        int32_t detail;
    };
    // With the bounds 12.5 and 17, 80 ms (12.5 fps) is in the band, 81 ms slow; 20 percent below the lower
    // bound is 10 fps (100 ms): 100 ms still counts six decisions, 101 ms steps at once.
    base.lowerFrameRate = 12.5;
    const Case cases[] = {{81, 23, 50}, {81, 24, 45}, {81, 25, 45}, {80, 24, 50}, {100, 4, 50}, {100, 24, 45},
        {101, 3, 50}, {101, 4, 45}, {101, 8, 40}, {99, 4, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.delay << " ms, " << c.frames << " frames");
        gAQC = {};
        base.detailLevel = 50;
        frames(c.frames, c.delay);
        EXPECT_EQ(base.detailLevel, c.detail);
    }
}

TEST_F(QualityControlTest, AFastRateStepsUpAndTheBoundsAndTheTopHold)
{
    struct Case {
        uint32_t delay;
        int frames;
        int32_t start, detail;
    };
    // The upper bound 20: 50 ms is in the band, 49 ms fast; 20 percent above it is 24 fps: 42 ms counts,
    // 41 ms steps at once. At 100 nothing steps.
    base.upperFrameRate = 20.0;
    const Case cases[] = {{50, 24, 50, 50}, {49, 23, 50, 50}, {49, 24, 50, 55}, {42, 4, 50, 50},
        {41, 4, 50, 55}, {41, 8, 95, 100}, {41, 8, 100, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.delay << " ms, " << c.frames << " frames from " << c.start);
        gAQC = {};
        base.detailLevel = c.start;
        frames(c.frames, c.delay);
        EXPECT_EQ(base.detailLevel, c.detail);
    }
}

TEST_F(QualityControlTest, TheSmoothingWeighsTheLastFrameOfFourMost)
{
    // Weights 1/8, 1/8, 1/4, 1/2: 200, 200, 40, 40 ms average 80 ms (12.5 fps, slow but within 20
    // percent: no step yet); in the other order the average is 160 ms (6.25 fps), far too slow.
    for (uint32_t d : {200u, 200u, 40u, 40u}) {
        base.frameDelay = d;
        B3D_UpdateAQC();
    }
    EXPECT_DOUBLE_EQ(gAQC.smoothedTime, 80.0);
    EXPECT_EQ(base.detailLevel, 50);
    for (uint32_t d : {40u, 40u, 200u, 200u}) {
        base.frameDelay = d;
        B3D_UpdateAQC();
    }
    EXPECT_DOUBLE_EQ(gAQC.smoothedTime, 160.0);
    EXPECT_EQ(base.detailLevel, 45);
    EXPECT_EQ(gAQC.frameCounter, 0);
}

TEST_F(QualityControlTest, ARateInTheBandKeepsTheCountersAndTheOtherSideRestartsThem)
{
    frames(12, 90); // three slow decisions (11.1 fps)
    frames(4, 70); // in the band
    frames(8, 90);
    EXPECT_EQ(gAQC.downCounter, 5);
    EXPECT_EQ(base.detailLevel, 50);
    frames(4, 90); // the sixth slow decision
    EXPECT_EQ(base.detailLevel, 45);
    EXPECT_EQ(gAQC.downCounter, 0);
    // Two slow decisions, one fast one, then five slow ones: no step yet.
    frames(8, 90);
    frames(4, 55); // 18.2 fps
    EXPECT_EQ(gAQC.downCounter, 0);
    EXPECT_EQ(gAQC.upCounter, 1);
    frames(20, 90);
    EXPECT_EQ(base.detailLevel, 45);
    EXPECT_EQ(gAQC.upCounter, 0);
}

TEST_F(QualityControlTest, AtTheBottomTheDownCounterKeepsCounting)
{
    base.detailLevel = 0;
    frames(28, 90);
    EXPECT_EQ(base.detailLevel, 0);
    EXPECT_EQ(gAQC.downCounter, 7);
    // It stops at its largest value rather than wrap.
    gAQC.downCounter = INT16_MAX;
    frames(4, 90);
    EXPECT_EQ(gAQC.downCounter, INT16_MAX);
}

TEST_F(QualityControlTest, TheTimeWarpDividesTheFrameDelay)
{
    struct Case {
        int16_t warp;
        int32_t detail;
    };
    // 100 ms is 10 fps, far too slow; under warp 4 it counts as 25 ms (40 fps), far too fast. Warps up to
    // 1 leave it.
    const Case cases[] = {{0, 45}, {1, 45}, {2, 50}, {4, 55}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warp);
        gAQC = {};
        base.detailLevel = 50;
        base.timeWarp = c.warp;
        frames(4, 100);
        EXPECT_EQ(base.detailLevel, c.detail);
    }
}

TEST_F(QualityControlTest, OnlyAChangeOfTheTensSetsTheDetailScaleAndTheFeatures)
{
    base.d3dFlags = D3DF_DETAILSCALE;
    B3DScene* scene = B3D_SceneAlloc();
    B3D_SceneEnable(scene);
    base.detailLevel = 55;
    gB3DBase->detailScale = 0x1234;
    frames(4, 200); // far too slow: 55 to 50 keeps the tens
    EXPECT_EQ(base.detailLevel, 50);
    EXPECT_EQ(gB3DBase->detailScale, 0x1234);
    EXPECT_EQ(gFeatureLevel, 50);
    frames(4, 200); // 50 to 45: tens 40
    EXPECT_EQ(base.detailLevel, 45);
    EXPECT_EQ(gB3DBase->detailScale, 40 * 65536 / 100);
    EXPECT_EQ(gFeatureLevel, 40);
    EXPECT_EQ(gAppliedDetailTens, 40);
    // Without the detail-scale bit the features stay while the scale follows the tens (45, 40, 35).
    base.d3dFlags = 0;
    frames(8, 200);
    EXPECT_EQ(base.detailLevel, 35);
    EXPECT_EQ(gFeatureLevel, 40);
    EXPECT_EQ(gB3DBase->detailScale, 30 * 65536 / 100);
}

TEST_F(QualityControlTest, TheDetailScaleIsTheTensInHundredthsAndAtLeastAQuarter)
{
    struct Case {
        int32_t from, to;
        Fixed scale;
    };
    // Levels below 30 are raised to 0.25; 30 gives 19660.
    const Case cases[]
        = {{35, 30, 19660}, {30, 25, 0x4000}, {5, 0, 0x4000}, {55, 60, 39321}, {95, 100, 0x10000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        gAQC = {};
        base.detailLevel = c.from;
        gAppliedDetailTens = -1;
        frames(4, c.to < c.from ? 200 : 10);
        EXPECT_EQ(base.detailLevel, c.to);
        EXPECT_EQ(gB3DBase->detailScale, c.scale);
    }
}

TEST_F(QualityControlTest, TheDustCountFollowsTheDetailLevel)
{
    struct Case {
        int32_t level;
        int16_t count;
    };
    const Case cases[] = {{0, 64}, {10, 64}, {15, 128}, {30, 128}, {35, 256}, {50, 256}, {55, 341}, {70, 341},
        {75, 409}, {90, 409}, {95, 512}, {100, 512}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(B3D_DustCountOf(c.level), c.count);
    }
    gDustCount = 256;
    B3DScene* dust = dustScene();
    ASSERT_NE(dust, nullptr);
    frames(4, 10); // 50 to 55
    EXPECT_EQ(gDustCount, 341);
    for (int slot = 0; slot < 341; ++slot)
        ASSERT_NE(gDustSlots[slot].instance, nullptr) << slot;
    EXPECT_EQ(gDustSlots[341].instance, nullptr);
    EXPECT_TRUE(inList(&dust->instances, gDustSlots[340].instance));
    base.detailLevel = 35;
    frames(4, 200); // 35 to 30
    EXPECT_EQ(gDustCount, 128);
    EXPECT_NE(gDustSlots[127].instance, nullptr);
    EXPECT_EQ(gDustSlots[128].instance, nullptr);
    EXPECT_EQ(gDustSlots[340].instance, nullptr);
    SA_FreeDustScene(dust);
    gDustCount = kStartDustCount;
}

TEST_F(QualityControlTest, TheFeatureLevelSwitchesTheRenderStateGroups)
{
    B3DScene* scene = B3D_SceneAlloc();
    B3D_SceneEnable(scene);
    constexpr uint32_t kAntialias = 0x10000, kSubpixel = 0x20000, kDither = 0x40000, kPerspective = 0x80000,
                       kSpecular = 0x100000;
    struct Case {
        int32_t level;
        bool hardware, blends, antialiasFlag;
        uint32_t mask;
    };
    const Case cases[] = {
        {100, true, true, true, kAntialias | kPerspective | kSubpixel},
        {100, true, true, false, kPerspective | kSubpixel},
        {99, true, true, true, kPerspective | kSubpixel},
        {91, true, true, false, kPerspective | kSubpixel},
        {90, true, true, false, kPerspective | kSubpixel},
        {89, true, true, false, kSubpixel},
        {81, true, true, false, kSubpixel},
        {80, true, true, false, kSubpixel},
        {79, true, true, false, 0},
        {79, true, false, false, kDither},
        {70, true, false, false, kDither},
        {69, true, false, false, 0},
        {21, true, true, false, 0},
        {20, true, true, false, kSpecular},
        {19, true, true, false, kSpecular},
        {100, false, false, true, 0},
        {20, false, false, false, kSpecular},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << (c.hardware ? " hardware" : " emulation"));
        gD3DHardwareDevice = c.hardware ? 1 : 0;
        gD3DCaps = d3d_common::hardware_desc();
        if (!c.blends)
            gD3DCaps.triCaps.srcBlendCaps = gD3DCaps.triCaps.destBlendCaps = 0;
        base.d3dFlags = c.antialiasFlag ? D3DF_ANTIALIAS : 0;
        gRenderStateMask = 0;
        gFeatureLevel = -1;
        EXPECT_EQ(B3D_ApplyDetailFeatures(c.level, scene), 1);
        EXPECT_EQ(gRenderStateMask, c.mask);
        EXPECT_EQ(gFeatureLevel, c.level);
    }
    // The same level again changes nothing.
    gRenderStateMask = 0x1;
    recording_d3d_reset();
    EXPECT_EQ(B3D_ApplyDetailFeatures(20, scene), 1);
    EXPECT_EQ(gRenderStateMask, 0x1u);
    EXPECT_EQ(count(D3DCall::SetRenderState), 0u);
}
