// The dialog device on Dear ImGui under SDL's offscreen driver: the start-up dialog in a window of its
// own, kept as a golden picture (CORVANE_UPDATE_GOLDEN=1 writes it anew; a tolerance of 2 a channel),
// and a dialog over the game's window, scaled from the design space.
#include "platform/dialog/sdl_dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dialogs/services.h"
#include "graphics2d/services.h"
#include "platform/ddraw/sdl_ddraw.h"
#include "platform/os/sdl_window.h"
#include "system/services.h"
#include "tests/integration/golden_picture.h"

namespace {

class SdlDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        previousOs = gOs;
        previousDialogs = gDialogs;
        gOs = &kSdlOs;
        gDialogs = &kSdlDialogs;
        ASSERT_TRUE(gOs->init());
        static char arg0[] = "WinCalled";
        static char* args[] = {arg0, nullptr};
        ASSERT_NE(SYS_OpenSystemBase(1, args, 0, &gSystemDescription), nullptr);
        SYS_DeleteSettings();
        PLAT_SetDialogFrameLimit(6);
    }
    void TearDown() override
    {
        PLAT_SetDialogFrameLimit(0);
        SYS_CloseSystemBase(1);
        gDialogOpen = 0;
        if (gMainWindow)
            gOs->destroyWindow(gMainWindow);
        gMainWindow = 0;
        gOs->quit();
        gOs = previousOs;
        gDialogs = previousDialogs;
    }
    const PlatformOs* previousOs = nullptr;
    const PlatformDialogs* previousDialogs = nullptr;
};

TEST_F(SdlDialogs, TheStartupDialogShowsInAWindowOfItsOwn)
{
    // Shown and closed after the frame limit: that is a Cancel.
    EXPECT_EQ(DLG_RunStartupDialog(), 0);
    int32_t w = 0, h = 0;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(PLAT_LastDialogPixels(&w, &h, &pixels));
    ASSERT_EQ(w, 400);
    ASSERT_EQ(h, 244);
    expect_golden_picture(
        picture_of(pixels, w, h, false), "startup_dialog", 2, std::filesystem::current_path());
}

TEST_F(SdlDialogs, ADialogOverTheGameWindowIsScaledFromTheDesignSpace)
{
    gMainWindow = gOs->createWindow("game", 1280, 960, false);
    ASSERT_NE(gMainWindow, 0u);
    EXPECT_EQ(DLG_OpenCaptureFolder(0), 1); // closed: Cancel, which answers 1
    int32_t w = 0, h = 0;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(PLAT_LastDialogPixels(&w, &h, &pixels));
    ASSERT_EQ(w, 1280);
    ASSERT_EQ(h, 960);
    // The dialog (420 x 100 design units, twice that here) is drawn in the middle; the corners stay black.
    EXPECT_EQ(pixels[0], 0u);
    EXPECT_EQ(pixels[static_cast<size_t>(h - 1) * w + w - 1], 0u);
    size_t lit = 0;
    for (int32_t y = h / 2 - 100; y < h / 2 + 100; ++y)
        for (int32_t x = w / 2 - 420; x < w / 2 + 420; ++x)
            lit += pixels[static_cast<size_t>(y) * w + x] != 0;
    EXPECT_GT(lit, 100000u);
    EXPECT_EQ(gAppActive, 1);
}

// The game's last picture stays behind the dialog, in a window and on the full screen.
TEST_F(SdlDialogs, TheGamesPictureStaysBehindTheDialog)
{
    for (bool fullscreen : {false, true}) {
        const int32_t w = 320, h = 240;
        gMainWindow = gOs->createWindow("game", w, h, fullscreen);
        ASSERT_NE(gMainWindow, 0u);
        DDDisplay* dd = nullptr;
        ASSERT_EQ(kSdlDDraw.create(nullptr, &dd), DD_OK);
        const uint32_t level
            = fullscreen ? DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE | DDSCL_ALLOWREBOOT : DDSCL_NORMAL;
        ASSERT_EQ(kSdlDDraw.setCooperativeLevel(dd, gMainWindow, level), DD_OK);
        ASSERT_EQ(kSdlDDraw.setDisplayMode(dd, w, h, 16), DD_OK);
        DDSurfaceDesc d = {};
        d.caps = DDSCAPS_PRIMARYSURFACE;
        DDSurface* primary = nullptr;
        ASSERT_EQ(kSdlDDraw.createSurface(dd, &d, &primary), DD_OK);
        ASSERT_EQ(kSdlDDraw.lock(primary, nullptr, &d, 0), DD_OK);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint16_t red = 0xF800;
                std::memcpy(d.bits + y * d.pitch + x * 2, &red, 2);
            }
        kSdlDDraw.unlock(primary, nullptr);

        EXPECT_EQ(DLG_OpenCaptureFolder(0), 1);
        int32_t pw = 0, ph = 0;
        std::vector<uint32_t> pixels;
        ASSERT_TRUE(PLAT_LastDialogPixels(&pw, &ph, &pixels));
        ASSERT_GT(pw, 0);
        EXPECT_EQ(pixels[0], 0xFF0000u) << fullscreen;
        EXPECT_NE(pixels[static_cast<size_t>(ph / 2) * pw + pw / 2], 0xFF0000u) << fullscreen;

        kSdlDDraw.releaseSurface(primary);
        kSdlDDraw.release(dd);
        gOs->destroyWindow(gMainWindow);
        gMainWindow = 0;
    }
}

// A dialog with a timer hears it between the user's actions, and a picture control shows its pixels.
int gTimerTicks = 0;

intptr_t timed_proc(PlatWindow dialog, uint32_t message, uintptr_t wParam, intptr_t)
{
    if (message == WM_INITDIALOG) {
        SetTimer(dialog, 7, 1);
        const std::vector<uint32_t> green(16 * 16, 0x00FF00u);
        DLG_SetItemPicture(dialog, 5, green, 16, 16);
    } else if (message == WM_TIMER && wParam == 7 && ++gTimerTicks == 3) {
        EndDialog(dialog, 9);
    }
    return 0;
}

TEST_F(SdlDialogs, ATimedDialogHearsItsTimerAndAPictureShowsItsPixels)
{
    gMainWindow = gOs->createWindow("game", 640, 480, false);
    ASSERT_NE(gMainWindow, 0u);
    const ControlTemplate controls[] = {{DialogItemKind::Picture, 5, 0, 0, 200, 200, ""}};
    const DialogTemplate layout = {0, "timed", 200, 200, controls};
    gTimerTicks = 0;
    PLAT_SetDialogFrameLimit(1000);
    EXPECT_EQ(DLG_RunDialog(layout, 0, timed_proc, 0), 9);
    EXPECT_EQ(gTimerTicks, 3);
    int32_t w = 0, h = 0;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(PLAT_LastDialogPixels(&w, &h, &pixels));
    EXPECT_EQ(pixels[static_cast<size_t>(h / 2) * w + w / 2], 0x00FF00u);
}

} // namespace
