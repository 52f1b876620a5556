// The device re-open on the real back ends under SDL's offscreen driver: the screen closes and opens again
// in the same window, and what is drawn afterwards reaches the window.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "dialogs/services.h"
#include "engine3d/services.h"
#include "graphics2d/services.h"
#include "platform/d3d/d3d.h"
#include "platform/ddraw/sdl_ddraw.h"
#include "platform/jpeg/jpeg.h"
#include "platform/real_backends.h"
#include "system/services.h"
#include "tests/support/screen_fonts.h"
#include "tests/support/temp_folder.h"
#include "tools/images/jpeg_writer.h"
#include "tools/images/picture.h"

namespace {

// Exactly four times the 16 x 12 loading picture, so its colour edge at column 8 falls on column
// 32 of the screen.
constexpr int16_t kWidth = 64, kHeight = 48;

// Opens the screen, its resources and the 3-D device as a running program would have them, so that
// the re-open has something of each to close and bring back.
class RealReopen : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to be set before SDL starts its video, which reads it.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        previousOs = gOs;
        previousDDraw = gDDraw;
        previousD3D = gD3D;
        previousJpeg = gJpeg;
        PLAT_UseRealBackEnds();
        gMainWindow = 0;
        gDisplayDeviceIndex = -1;
        gD3DDriverIndex = -1;
        // These globals outlive a test, so they start from a known state here.
        gDialogOpen = 0;
        gTexturesReleased = 0;
        // The fonts and the loading picture must be on disk before GUI_InitScreenResources, which
        // needs them.
        WriteScreenFonts(folder);
        write_loading_picture();
        static char arg0[] = "WinCalled";
        static char* args[] = {arg0, nullptr};
        ASSERT_NE(SYS_OpenSystemBase(1, args, 0, &gSystemDescription), nullptr);
        gSystemBase->videoMode = {kWidth, kHeight, 16, {}};
        gSystemBase->videoFlags |= VIDF_WINDOW | 0xe0;
        gDisplay = GUI_OpenScreen(kWidth, kHeight, 16, gSystemBase->videoFlags);
        ASSERT_NE(gDisplay, nullptr);
        ASSERT_NE(B3D_OpenBase(), nullptr);
        ASSERT_EQ(GUI_InitScreenResources(), 1);
        ASSERT_EQ(R3D_ClearTextureSlots(), 1);
        ASSERT_EQ(R3D_OpenDevice(), 1);
        ASSERT_EQ(R3D_LoadTextures(), 1);
    }
    void TearDown() override
    {
        // Resources and textures are freed while the screen and device they belong to are still
        // open. The saved back ends return last, because the closing calls go through the current
        // ones.
        GUI_FreeScreenResources();
        R3D_FreeTextures();
        B3D_CloseBase();
        GUI_CloseScreen(1);
        SYS_CloseSystemBase(1); // the platform's end takes the window
        gMainWindow = 0;
        gTexturesReleased = 0;
        gOs = previousOs;
        gDDraw = previousDDraw;
        gD3D = previousD3D;
        gJpeg = previousJpeg;
    }

    // The loading picture: red at the left, blue at the right.
    void write_loading_picture()
    {
        images::Picture picture;
        picture.width = 16;
        picture.height = 12;
        picture.trueColour = true;
        // Pixels are appended row by row from the top, the order in which the picture stores them.
        for (int32_t y = 0; y < picture.height; ++y)
            for (int32_t x = 0; x < picture.width; ++x)
                picture.pixels.push_back(x < 8 ? images::Rgb {255, 0, 0} : images::Rgb {0, 0, 255});
        folder.write("L/true/load640.jpg", images::WriteJpeg(picture));
    }
    std::vector<uint32_t> window_pixels()
    {
        int32_t w = 0, h = 0;
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(PLAT_ReadWindowPixels(gDirectDraw, &w, &h, &pixels));
        EXPECT_EQ(w, kWidth);
        EXPECT_EQ(h, kHeight);
        // If the read failed or gave another size, the checks above have recorded it but the test
        // goes on. The fixed size of 3072 pixels keeps the indexing of the callers within the
        // vector.
        pixels.resize(static_cast<size_t>(kWidth) * kHeight);
        return pixels;
    }
    // JPEG is lossy, so the colours are tested against limits: above 200 for the wanted channel
    // and below 48 for the other two.
    static bool reddish(uint32_t rgb)
    {
        return (rgb >> 16 & 255) > 200 && (rgb >> 8 & 255) < 48 && (rgb & 255) < 48;
    }
    static bool bluish(uint32_t rgb)
    {
        return (rgb >> 16 & 255) < 48 && (rgb >> 8 & 255) < 48 && (rgb & 255) > 200;
    }

    TempFolder folder {true};
    const PlatformOs* previousOs = nullptr;
    const PlatformDDraw* previousDDraw = nullptr;
    const PlatformD3D* previousD3D = nullptr;
    const PlatformJpeg* previousJpeg = nullptr;
};

} // namespace

TEST_F(RealReopen, AReopenCycleKeepsTheScreenUsableInTheSameWindow)
{
    // The screen resources showed the loading picture.
    std::vector<uint32_t> shown = window_pixels();
    // Row 24 is the middle of the screen. Columns 4 and 60 belong to picture columns 1 and 15, far
    // from the edge where the two colours may blend.
    EXPECT_TRUE(reddish(shown[24 * kWidth + 4])) << std::hex << shown[24 * kWidth + 4];
    EXPECT_TRUE(bluish(shown[24 * kWidth + 60])) << std::hex << shown[24 * kWidth + 60];

    // Remembered to show that the re-open keeps this window instead of creating another.
    const PlatWindow window = gMainWindow;
    // The second cycle starts from what the first re-open left behind, so state that survives just
    // one re-open would show up.
    for (int cycle = 0; cycle < 2; ++cycle) {
        ASSERT_EQ(GUI_ReopenDevices(REOPEN_VIDEO), 1) << cycle;
        ASSERT_NE(gDisplay, nullptr);
        EXPECT_EQ(gMainWindow, window);
        // The re-open ends with a cleared screen.
        shown = window_pixels();
        // Counted rather than checked one by one, so that a failure gives one number and not up to
        // 3072 messages.
        int black = 0;
        for (uint32_t p : shown)
            black += p == 0;
        EXPECT_EQ(black, kWidth * kHeight) << cycle;
        // A frame drawn into the new back bitmap reaches the window.
        const int16_t red = 4;
        // The arguments are left, top, width and height: columns 8 to 23 and rows 4 to 11, the
        // same area that the loop below expects to be red.
        RBM_RectFill(gDisplay->back, 8, 4, 16, 8, red);
        // Brings the back bitmap to the window, so it must stand between the drawing and the
        // reading.
        GUI_RefreshScreen();
        shown = window_pixels();
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const bool inside = x >= 8 && x < 24 && y >= 4 && y < 12;
                // Adds 1 for a pixel that differs, whether red is missing inside the rectangle or
                // something was drawn outside it.
                wrong += shown[y * kWidth + x] != (inside ? 0xFF0000u : 0u);
            }
        EXPECT_EQ(wrong, 0) << cycle;
    }
}
