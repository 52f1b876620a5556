// The frame's place in a window that shows it scaled and letterboxed, and pointer positions and
// movements turned from window pixels into frame pixels.

#include "platform/os/frame_map.h"

#include <gtest/gtest.h>

namespace {
class FrameMap : public testing::Test {
protected:
    void TearDown() override { PLAT_SetFrameSize(0, 0); }
};
} // namespace

TEST_F(FrameMap, TheFrameFitsTheWindowCentred)
{
    struct Case {
        int32_t windowWidth, windowHeight, frameWidth, frameHeight;
        PlatFrameView view;
    };
    const Case cases[] = {
        {640, 480, 640, 480, {0, 0, 640, 480}},
        {1280, 960, 640, 480, {0, 0, 1280, 960}},
        {1920, 1080, 640, 480, {240, 0, 1440, 1080}}, // bars left and right
        {800, 1000, 640, 480, {0, 200, 800, 600}}, // bars above and below
        {801, 600, 640, 480, {0, 0, 800, 600}},
        {0, 600, 640, 480, {0, 0, 0, 600}}, // no usable window: as it is
        {800, 600, 0, 480, {0, 0, 800, 600}},
    };
    for (const Case& c : cases) {
        PlatFrameView view = PLAT_FrameView(c.windowWidth, c.windowHeight, c.frameWidth, c.frameHeight);
        EXPECT_EQ(view.x, c.view.x) << c.windowWidth << "x" << c.windowHeight;
        EXPECT_EQ(view.y, c.view.y) << c.windowWidth << "x" << c.windowHeight;
        EXPECT_EQ(view.width, c.view.width) << c.windowWidth << "x" << c.windowHeight;
        EXPECT_EQ(view.height, c.view.height) << c.windowWidth << "x" << c.windowHeight;
    }
}

TEST_F(FrameMap, WindowPositionsBecomeFramePositionsAndBack)
{
    PLAT_SetFrameSize(640, 480);
    struct Case {
        int32_t windowX, windowY, frameX, frameY;
    };
    // A 1920 x 1080 window: the frame at 240..1680 scaled by 2.25.
    const Case cases[] = {
        {239, 0, -1, 0}, // on the left bar
        {240, 0, 0, 0},
        {241, 2, 0, 1}, // window row 2 is mostly frame row 1
        {960, 540, 320, 240}, // the centre
        {1679, 1079, 639, 479},
        {1680, 1080, 640, 480},
        {1681, 1081, 640, 480},
    };
    for (const Case& c : cases) {
        int32_t x = c.windowX, y = c.windowY;
        PLAT_WindowToFrame(1920, 1080, &x, &y);
        EXPECT_EQ(x, c.frameX) << c.windowX;
        EXPECT_EQ(y, c.frameY) << c.windowY;
    }
    int32_t x = 320, y = 240;
    PLAT_FrameToWindow(1920, 1080, &x, &y);
    EXPECT_EQ(x, 961); // the middle of the frame pixel
    EXPECT_EQ(y, 541);
    for (int32_t frameX : {-1, 0, 1, 319, 639, 640, 641}) {
        int32_t wx = frameX, wy = 0;
        PLAT_FrameToWindow(1920, 1080, &wx, &wy);
        PLAT_WindowToFrame(1920, 1080, &wx, &wy);
        EXPECT_EQ(wx, frameX);
    }
}

TEST_F(FrameMap, WithoutAFrameSizePositionsStayAsTheyAre)
{
    int32_t x = 700, y = 100;
    PLAT_WindowToFrame(1920, 1080, &x, &y);
    EXPECT_EQ(x, 700);
    EXPECT_EQ(y, 100);
}

TEST_F(FrameMap, SlowMovementsAddUpAcrossReads)
{
    PLAT_SetFrameSize(640, 480);
    PlatMotionScaler scaler = {};
    // 1920 x 1080: 2.25 window pixels per frame pixel. Nine single-pixel moves make four frame pixels.
    int32_t total = 0;
    for (int i = 0; i < 9; ++i) {
        int32_t dx = 1, dy = 0;
        PLAT_ScaleMotion(&scaler, 1920, 1080, &dx, &dy);
        total += dx;
    }
    EXPECT_EQ(total, 4);
    for (int i = 0; i < 9; ++i) {
        int32_t dx = -1, dy = 0;
        PLAT_ScaleMotion(&scaler, 1920, 1080, &dx, &dy);
        total += dx;
    }
    EXPECT_EQ(total, 0);
    int32_t dx = 225, dy = -450;
    PLAT_ScaleMotion(&scaler, 1920, 1080, &dx, &dy);
    EXPECT_EQ(dx, 100);
    EXPECT_EQ(dy, -200);
}
