// Full-screen pictures: their file names and load flags by colour depth, names that would leave the data
// folder, a picture that does not load; and the screenshot request.

#include <gtest/gtest.h>

#include <string>

#include "flight/front_end.h"
#include "graphics2d/services.h"
#include "platform/jpeg/jpeg.h"
#include "system/services.h"
#include "tests/support/temp_folder.h"
#include "tests/support/windowed_screen.h"
#include "tools/images/jpeg_writer.h"
#include "tools/images/picture.h"

TEST(FullScreenPicture, TheFileFollowsTheColourDepth)
{
    struct Case {
        int32_t depth;
        const char* file;
        uint32_t depthFlags;
    };
    const Case cases[]
        = {{7, "h256/intro.pck", 0}, {8, "h256/intro.pck", 0}, {9, "true/intro.jpg", RBMF_16BIT},
            {16, "true/intro.jpg", RBMF_16BIT}, {23, "true/intro.jpg", RBMF_16BIT},
            {24, "true/intro.jpg", RBMF_24BIT}, {31, "true/intro.jpg", RBMF_24BIT},
            {32, "true/intro.jpg", RBMF_32BIT}, {33, "true/intro.jpg", RBMF_32BIT}};
    for (const Case& c : cases) {
        char out[260];
        ASSERT_EQ(FE_PictureFileName("intro", c.depth, out, sizeof out), 1) << c.depth;
        const std::string file = out;
        EXPECT_EQ(file.substr(file.size() - std::string(c.file).size()), c.file) << c.depth;
        if (c.depth > 8) {
            EXPECT_EQ(FE_PictureFlags(c.depth) & RBMF_DEPTHFLAGS, c.depthFlags) << c.depth;
        }
    }
}

TEST(FullScreenPicture, NamesThatLeaveTheDataFolderAreRefused)
{
    char out[260];
    for (const char* name : {"../secret", "a/../../b", "/etc/passwd", "\\windows", "c:autoexec", "", "x..y"})
        EXPECT_EQ(FE_PictureFileName(name, 16, out, sizeof out), 0) << name;
    EXPECT_EQ(FE_PictureFileName(nullptr, 16, out, sizeof out), 0);
    EXPECT_EQ(FE_PictureFileName("a.b/c", 16, out, sizeof out), 1);
    // A name too long for the file name is refused rather than cut.
    const std::string longName(200, 'p');
    EXPECT_EQ(FE_PictureFileName(longName.c_str(), 16, out, sizeof out), 0);
    char small[8];
    EXPECT_EQ(FE_PictureFileName("intro", 16, small, sizeof small), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(P_ViewRBMFullscreen("../secret", 1), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("leaves the data folder"), std::string::npos);
}

TEST(FullScreenPicture, AMissingPictureIsNotShown)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(P_ViewRBMFullscreen("no_such_picture", 0), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no_such_picture"), std::string::npos);
}

TEST(FullScreenPicture, AScreenshotIsSavedOnlyOnRequest)
{
    gScreenshotRequest = 0;
    EXPECT_EQ(FLY_ServeScreenshot(), 0);
    EXPECT_EQ(gScreenshotRequest, 0);
    gScreenshotRequest = 1; // no screen to save: the request is still served
    EXPECT_EQ(FLY_ServeScreenshot(), 0);
    EXPECT_EQ(gScreenshotRequest, 0);
}

namespace {
// A 16-bit screen over a data root holding one true-colour picture; the window is active, so the
// picture's message pump drains and goes on.
class PictureShown : public WindowedScreenTest {
protected:
    void SetUp() override
    {
        WindowedScreenTest::SetUp();
        folder_.write("L/true/sky.jpg",
            images::WriteJpeg(images::ParsePicture("size 16 16\ngradient 0 0 16 16 204060 f0a010 h\n")));
        gAppActive = 1;
        gJpeg = &kTurboJpeg;
    }
    void TearDown() override
    {
        gJpeg = &kNullJpeg;
        gAppActive = 0;
        WindowedScreenTest::TearDown();
    }
    TempFolder folder_ {true};
};
} // namespace

TEST_F(PictureShown, ZeroSecondsShowItAndReturnAtOnce)
{
    gSystemBase->gameTime = 5000;
    EXPECT_EQ(P_ViewRBMFullscreen("sky", 0), 1);
    EXPECT_LE(gSystemBase->gameTime, 5000u + 1) << "one clock step and no loop";
}

TEST_F(PictureShown, ThePictureStaysItsSecondsAcrossTheClocksWrap)
{
    // Each clock step of the scripted clock is at least 1 ms: the picture ends after its 1000 ms.
    gSystemBase->gameTime = kClockCircleMs - 300;
    EXPECT_EQ(P_ViewRBMFullscreen("sky", 1), 1);
    EXPECT_GE(gSystemBase->gameTime, 700u - 1);
    EXPECT_LT(gSystemBase->gameTime, 1000u) << "ended once the second was over, after the wrap";
}
