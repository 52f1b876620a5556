// The body viewer: its automatic zoom and turn, its keys, and runs driven by scripted keys.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine3d/services.h"
#include "flight/body_viewer.h"
#include "flight/front_end.h"
#include "graphics2d/services.h"
#include "input/services.h"
#include "location/services.h"
#include "platform/os/scripted_os.h"
#include "system/services.h"
#include "tests/engine3d/jobs_fixture.h"
#include "world/services.h"

namespace {
BodyViewer viewer_at(int32_t now)
{
    BodyViewer v {};
    v.automatic = true;
    v.running = true;
    v.lower = 8;
    v.upper = 160;
    v.detailGroups = 1;
    FE_ResetViewerStage(v, now);
    return v;
}
} // namespace

TEST(BodyViewerRules, TheZoomGrowsHoldsShrinksAndRebuilds)
{
    BodyViewer v = viewer_at(1000);
    struct Case {
        int32_t t;
        int32_t radius;
        int32_t phase;
        bool goesOn;
    };
    // Each phase starts at the frame that ended the one before.
    const Case cases[] = {{0, 8, 0, true}, {1000, 84, 0, true}, {1999, 159, 0, true}, {2000, 160, 0, true},
        {2001, 160, 1, true}, {22001, 160, 1, true}, {22002, 160, 2, true}, {23002, 84, 2, true},
        {24002, 8, 2, true}, {24003, 8, 2, false}};
    for (const Case& c : cases) {
        FE_StepViewerZoom(v, 1000 + c.t);
        EXPECT_EQ(v.radius, c.radius) << c.t;
        EXPECT_EQ(v.zoomPhase, c.phase) << c.t;
        EXPECT_EQ(v.stageGoesOn, c.goesOn) << c.t;
    }
}

TEST(BodyViewerRules, TheAutomaticTurnRunsFromThePresentationStart)
{
    BodyViewer v = viewer_at(0);
    int32_t a[3];
    FE_ViewerAngles(v, 1000, a);
    EXPECT_EQ(a[0], 3276);
    EXPECT_EQ(a[1], 13107);
    EXPECT_EQ(a[2], 32768);
    FE_ViewerAngles(v, 2000, a);
    EXPECT_EQ(a[2], 0); // a full turn
    v.automatic = false;
    v.yaw = 5;
    FE_ViewerAngles(v, 2000, a);
    EXPECT_EQ(a[0], 5);
    EXPECT_EQ(a[1], 0);
}

TEST(BodyViewerRules, KeysChangeTheBodyDetailZoomAndAngles)
{
    struct Case {
        int16_t body;
        int16_t key;
        int16_t expectBody;
        bool rebuild;
    };
    const Case cases[] = {{0, 32, 1, true}, {0, 98, 0, true}, {1, 98, 0, true}, {5, 265, 0, true},
        {9, 265, 0, true}, {10, 265, 0, true}, {11, 265, 1, true}, {150, 267, 50, true}, {5, 266, 15, true},
        {5, 268, 105, true}, {77, 330, 0, true}, {77, 331, 200, true}, {32767, 32, 32767, true},
        {32760, 266, 32767, true}, {7, 'k', 7, false}};
    for (const Case& c : cases) {
        BodyViewer v = viewer_at(0);
        v.body = c.body;
        v.automatic = false;
        FE_HandleViewerKey(v, c.key, 20, 0);
        EXPECT_EQ(v.body, c.expectBody) << c.body << " key " << c.key;
        EXPECT_EQ(!v.stageGoesOn, c.rebuild) << c.body << " key " << c.key;
        if (c.rebuild) {
            EXPECT_TRUE(v.automatic);
        }
    }
    // A key held over from the previous frame acts once; the turning keys act every frame.
    BodyViewer v = viewer_at(0);
    FE_HandleViewerKey(v, 32, 20, 0);
    FE_HandleViewerKey(v, 32, 20, 0);
    EXPECT_EQ(v.body, 1);
    FE_HandleViewerKey(v, 259, 1000, 0);
    FE_HandleViewerKey(v, 259, 1000, 0);
    EXPECT_EQ(v.pitch, 0); // two half turns up
    FE_HandleViewerKey(v, 258, 500, 0);
    EXPECT_EQ(v.pitch, 16384);
    // 'g' steps through the detail groups; a bodiless instance has one.
    v.detailGroups = 2;
    FE_HandleViewerKey(v, 103, 20, 0);
    EXPECT_EQ(v.detail, 1);
    FE_HandleViewerKey(v, 0, 20, 0);
    FE_HandleViewerKey(v, 103, 20, 0);
    EXPECT_EQ(v.detail, 0);
    v.detailGroups = 0;
    FE_HandleViewerKey(v, 0, 20, 0);
    FE_HandleViewerKey(v, 103, 20, 0);
    EXPECT_EQ(v.detail, 0);
    // '-' and '_' act only when not automatic; Page Up and Down always, into the holding phase.
    v = viewer_at(0);
    v.radius = 50;
    FE_HandleViewerKey(v, 95, 20, 0);
    EXPECT_EQ(v.radius, 50);
    v.automatic = false;
    FE_HandleViewerKey(v, 95, 20, 0); // held over: once only
    EXPECT_EQ(v.radius, 50);
    FE_HandleViewerKey(v, 0, 20, 0);
    FE_HandleViewerKey(v, 95, 20, 0);
    EXPECT_EQ(v.radius, 160);
    FE_HandleViewerKey(v, 45, 20, 0);
    EXPECT_EQ(v.radius, 8);
    FE_HandleViewerKey(v, 339, 1000, 0);
    EXPECT_EQ(v.radius, 17);
    EXPECT_EQ(v.zoomPhase, 1);
    v.radius = 319;
    FE_HandleViewerKey(v, 339, 1000, 0);
    EXPECT_EQ(v.radius, 320); // twice the upper bound at most
    v.radius = 9;
    FE_HandleViewerKey(v, 338, 1000, 0);
    EXPECT_EQ(v.radius, 8);
    // Enter keeps this frame's angles and stops the turn; Esc and 'x' end the viewer.
    v = viewer_at(0);
    FE_HandleViewerKey(v, 13, 20, 1000);
    EXPECT_FALSE(v.automatic);
    EXPECT_EQ(v.roll, 32768);
    for (int16_t key : {27, 120}) {
        v = viewer_at(0);
        FE_HandleViewerKey(v, key, 20, 0);
        EXPECT_FALSE(v.running);
        EXPECT_FALSE(v.stageGoesOn);
    }
    // 'C' and F9 ask for a screenshot numbered after the body.
    v = viewer_at(0);
    v.body = 42;
    FE_HandleViewerKey(v, 273, 20, 0);
    EXPECT_EQ(gScreenshotRequest, 1);
    EXPECT_EQ(gScreenshotNumber, 42);
    gScreenshotNumber = 0;
    gScreenshotRequest = 0;
}

namespace {
std::function<void(const BodyViewer&)> viewer_script;
void viewer_frame(const BodyViewer& v)
{
    viewer_script(v);
}

class BodyViewerRun : public JobsTest {
protected:
    void SetUp() override
    {
        JobsTest::SetUp();
        savedActive_ = gAppActive;
        gAppActive = 1;
        scripted_os().queue.clear();
        system_.base().description = &gSystemDescription;
        gIntroLocation = 77;
        gKeyCount = 0;
        gKeyReadIndex = gKeyWriteIndex = -1;
        gViewerFrameStart = viewer_frame;
    }
    void TearDown() override
    {
        gViewerFrameStart = nullptr;
        gIntroLocation = kFrontEndLocation;
        gAppActive = savedActive_;
        JobsTest::TearDown();
    }
    int32_t savedActive_ = 0;
};
} // namespace

TEST_F(BodyViewerRun, KeysStepThroughTheBodiesThatExistAndEscEnds)
{
    std::vector<int16_t> shown;
    int frame = 0;
    viewer_script = [&](const BodyViewer& v) {
        ++frame;
        system_.base().gameTime += 20;
        shown.push_back(v.body);
        if (frame == 1)
            for (int32_t n : {0, 3, 5})
                makeBody({.number = n});
        const int16_t keys[] = {0, 266, 0, 32, 0, 98, 0, 265, 0, 27};
        if (frame <= 10 && keys[frame - 1])
            IN_QueueKey(keys[frame - 1], 0);
        if (frame > 50)
            IN_QueueKey(27, 0);
    };
    testing::internal::CaptureStdout();
    FE_ViewBodies();
    testing::internal::GetCapturedStdout();
    // F2 asks for 10 and finds 5; Space 6 finds 5 again; 'b' gives 4, which finds 3; F1 gives 0.
    const std::vector<int16_t> expected = {0, 0, 5, 5, 5, 5, 3, 3, 0, 0};
    EXPECT_EQ(shown, expected);
}

namespace {
// A ship type of body 300 with cut 4001, and a station type of class 5 with cut 4000.
SATypeRecord take_types[2][1] = {};
SATypeTables take_tables()
{
    take_types[0][0].body = 300;
    take_types[0][0].textId = 77;
    take_types[0][0].ship.cutId = 4001;
    take_types[1][0].body = 310;
    take_types[1][0].textId = 55;
    take_types[1][0].station.cutId = 4000;
    SATypeTables tables {};
    tables.tables[7] = take_types[0];
    tables.counts[7] = 1;
    tables.tables[5] = take_types[1];
    tables.counts[5] = 1;
    return tables;
}

std::string row(int32_t id, int ms)
{
    return "P 0; B " + std::to_string(id) + ";\n{ 0; 0; 0; 0; 0; 0; 0; " + std::to_string(ms)
        + "; 1; }\n{ 0; 0; 0; 0; 0; 0; 0; 0; -1; }\n";
}
} // namespace

TEST_F(BodyViewerRun, CutsNameTheirTypeText)
{
    const SATypeTables tables = take_tables();
    SA_SetTypeTables(&tables);
    struct Case {
        int32_t cut;
        int32_t text;
    };
    const Case cases[] = {{0, 3751}, {3999, 3751}, {4000, 55}, {4001, 77}, {4002, 3751}};
    for (const Case& c : cases)
        EXPECT_EQ(FE_GetCutTypeTextId(c.cut), c.text) << c.cut;
    SA_SetTypeTables(nullptr);
    EXPECT_STREQ(FE_GetTextString(123456), " ");
}

TEST_F(BodyViewerRun, WithoutCut4000TheTakeViewerEndsAtOnce)
{
    int frames = 0;
    viewer_script = [&](const BodyViewer&) { ++frames; };
    testing::internal::CaptureStdout();
    FE_ViewTakes();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(frames, 0);
}

TEST_F(BodyViewerRun, TheTakeViewerPlaysSubInstancesAndBayPartsInALoop)
{
    const SATypeTables tables = take_tables();
    SA_SetTypeTables(&tables);
    // Cut 4000: the ship (the main body), a bay of body 71 moving 40 ms, a body-0 row and the main body
    // again (neither a sub-instance); the bay's cut 600 moves one part 100 ms.
    folder_.write("cut/04000.bod",
        "VER:2;\n" + row(300, 0) + row(71, 40).replace(0, 3, "P 1") + row(0, 0).replace(0, 3, "P 2")
            + row(300, 0).replace(0, 3, "P 3"));
    folder_.write("cut/00600.bod", "VER:2;\n" + row(5, 100));
    struct Seen {
        int16_t cut;
        size_t subs, parts;
        bool subRuns;
    };
    std::vector<Seen> seen;
    int frame = 0;
    viewer_script = [&](const BodyViewer& v) {
        ++frame;
        system_.base().gameTime += 20;
        // The viewer's main record, in whichever scene holds it (the renderer adds scenes of its own).
        B3DInstance* main = nullptr;
        for (ListNode* sn = SYS_FirstNode(&gB3DBase->sceneList); sn; sn = SYS_NextNode(sn))
            for (ListNode* n = SYS_FirstNode(&B3D_SceneOf(sn)->instances); n; n = SYS_NextNode(n))
                if (B3D_InstOf(n)->name && std::string(B3D_InstOf(n)->name) != "Background black"
                    && !(B3D_InstOf(n)->flags & B3DF_LIGHT))
                    main = B3D_InstOf(n);
        Seen s {v.body, 0, 0, false};
        if (main) {
            s.subs = members(&main->children).size();
            if (s.subs) {
                B3DInstance* sub = members(&main->children)[0];
                s.parts = members(&sub->children).size();
                s.subRuns = (sub->job.flags & J3DJ_RUNNING) && !(sub->job.flags & J3DJ_ENDED);
            }
        }
        seen.push_back(s);
        if (frame == 12)
            IN_QueueKey(32, 0); // 4001 has no cut: back to 4000
        if (frame == 16)
            IN_QueueKey(27, 0);
        if (frame > 40)
            IN_QueueKey(27, 0);
    };
    testing::internal::CaptureStdout();
    FE_ViewTakes();
    testing::internal::GetCapturedStdout();
    SA_SetTypeTables(nullptr);
    ASSERT_EQ(seen.size(), 16u);
    for (const Seen& s : seen) {
        EXPECT_EQ(s.cut, 4000);
        EXPECT_EQ(s.subs, 1u);
        EXPECT_EQ(s.parts, 1u);
    }
    // The sub-instance's 40 ms path ends and waits for the bay part's 100 ms; then both start over.
    int restarts = 0;
    for (size_t i = 1; i < seen.size(); ++i)
        restarts += seen[i].subRuns && !seen[i - 1].subRuns;
    EXPECT_GE(restarts, 1);
}

namespace {
// Runs a viewer for the given number of frames, each `delay` ms long on the scripted clock, from detail
// level 50 with a band of 13 to 17 frames per second; answers the detail level after the run.
int32_t detail_after(void (*view)(), int frames, uint32_t delay)
{
    gSystemBase->detailLevel = 50;
    gSystemBase->lowerFrameRate = 13.0;
    gSystemBase->upperFrameRate = 17.0;
    gAQC = {};
    scripted_os().clock = 1000;
    SYS_InitMilliClock();
    int frame = 0;
    viewer_script = [&](const BodyViewer&) {
        ++frame;
        scripted_os().clock += delay;
        if (frame >= frames)
            IN_QueueKey(27, 0);
    };
    testing::internal::CaptureStdout();
    view();
    testing::internal::GetCapturedStdout();
    const int32_t detail = gSystemBase->detailLevel;
    gAQC = {};
    scripted_os().clock = 0;
    SYS_StampFrameTimer();
    return detail;
}
} // namespace

TEST_F(BodyViewerRun, BothViewersStepTheQualityControlOncePerFrame)
{
    const SATypeTables tables = take_tables();
    SA_SetTypeTables(&tables);
    folder_.write("cut/04000.bod", "VER:2;\n" + row(300, 0));
    struct Case {
        int frames;
        uint32_t delay;
        int32_t detail;
    };
    // Every fourth step decides; 25 frames a second is far above the band, 8 far below, 15 inside it.
    const Case cases[]
        = {{3, 40, 50}, {4, 40, 55}, {5, 40, 55}, {8, 40, 60}, {4, 125, 45}, {8, 125, 40}, {8, 66, 50}};
    for (void (*view)() : {FE_ViewBodies, FE_ViewTakes})
        for (const Case& c : cases)
            EXPECT_EQ(detail_after(view, c.frames, c.delay), c.detail)
                << c.frames << " frames of " << c.delay;
    SA_SetTypeTables(nullptr);
}
