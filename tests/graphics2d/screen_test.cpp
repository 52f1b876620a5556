/*
 * Opens screens on an in-memory display device and checks the choice of depth, presenting,
 * recovery from lost surfaces and bitmaps whose pixels live in surfaces. The fixture resets the
 * shared globals, open() leaves its result in gDisplay, and TearDown closes what is still open.
 * Tests typically draw through put16() or a lock, call GUI_RefreshScreen and read the frame from
 * memory_ddraw_shown(). For error paths gDDraw is switched to kFaultyDDraw before the screen
 * opens; its queued answers make chosen calls fail and its counters tell how often calls were
 * made.
 */
#include "graphics2d/screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine3d/r3d_device.h"
#include "graphics2d/bitmap.h"
#include "graphics2d/bitmap_alloc.h"
#include "graphics2d/bitmap_surface.h"
#include "graphics2d/hooks.h"
#include "graphics2d/pixel_access.h"
#include "graphics2d/present.h"
#include "graphics2d/screen_resources.h"
#include "platform/d3d/d3d_common.h"
#include "platform/ddraw/faulty_ddraw.h"
#include "platform/ddraw/memory_ddraw.h"
#include "platform/os/scripted_os.h"
#include "script/story_base.h"
#include "system/device_settings.h"

namespace {

// A screen opened on the memory (or fault-injecting) display device, closed again at the end.
class Screen : public ::testing::Test {
protected:
    void SetUp() override
    {
        scripted_os_reset();
        memory_ddraw_reset();
        faulty_ddraw_reset();
        // Closing a screen keeps the window handle, so it is cleared here to stop one test from
        // reusing the window of another.
        gMainWindow = 0;
        gDisplayDeviceIndex = -1;
        gD3DDriverIndex = -1;
        gScriptError = 0;
    }
    void TearDown() override
    {
        // The 3D device draws into the back surface, so it goes before the screen that owns the
        // surface.
        if (device)
            gD3D->releaseDevice(device);
        // Also runs when a test has closed its screen or an opening failed, so the close has to
        // accept that no screen is open.
        GUI_CloseScreen(1);
        // Switched back after the close, so that the surfaces are released through the same table
        // that created them. SetUp does not set gDDraw and relies on this line.
        gDDraw = &kMemoryDDraw;
    }
    // Adds the double buffer to each request, so the tests can count on a back bitmap when the
    // opening succeeds. The result goes to gDisplay because the functions under test read the
    // screen from there; it is null on failure.
    DisplayRecord* open(int16_t w, int16_t h, int16_t depth, uint32_t flags)
    {
        gDisplay = GUI_OpenScreen(w, h, depth, flags | VIDEO_DOUBLE | VIDEO_ASKED40 | VIDEO_DIRECT3D);
        return gDisplay;
    }
    // Writes one pixel of a 16-bit bitmap. The lock comes first because a surface bitmap has no
    // pixel pointer while unlocked; an answer of 2 means the lock failed. A failed assertion
    // leaves this helper, not the calling test.
    static void put16(RBM* bitmap, int x, int y, uint16_t v)
    {
        ASSERT_NE(RBM_LockBitmaps(nullptr, bitmap), 2);
        std::memcpy(RBM_Row(bitmap, y) + 2 * x, &v, 2);
        RBM_UnlockBitmaps(nullptr, bitmap);
    }
    D3DDevice* device = nullptr;
};

} // namespace

TEST_F(Screen, OpensFullScreenWithBothScreenBitmaps)
{
    DisplayRecord* d = open(64, 32, 15, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->depth, 16);
    EXPECT_TRUE(d->flags & VIDEO_CLASS16);
    EXPECT_EQ(std::string(d->visible->name), "VideoRBM");
    EXPECT_EQ(std::string(d->back->name), "BackBufferRBM");
    EXPECT_EQ(d->visible->width, 64);
    // 64 pixels of 2 bytes, with no padding.
    EXPECT_EQ(d->back->rowStep, 128);
    EXPECT_TRUE(d->back->flags & (RBMF_SURFACE | RBMF_CHUNKY | RBMF_16BIT | RBMF_PENS16 | RBMF_ROWTABLES));
    EXPECT_EQ(d->back->palette[0], RBMP_TRUECOLOUR | RBMP_16BIT);
    EXPECT_EQ(d->visible->pixels, nullptr); // unlocked
    // Shift and width of red, green, blue and alpha for 5-6-5 pixels; -1 stands for the missing
    // alpha.
    const int16_t expected[] = {11, 5, 5, 6, 0, 5, -1, -1};
    const int16_t got[] = {d->redShift, d->redWidth, d->greenShift, d->greenWidth, d->blueShift, d->blueWidth,
        d->alphaShift, d->alphaWidth};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(got[i], expected[i]) << i;
    EXPECT_EQ(gDisplayDeviceIndex, 1 - 1);
    EXPECT_EQ(gD3DDriverIndex, 0);
}

TEST_F(Screen, TheClassFlagsChooseTheDepth)
{
    // With both class flags set the 24-bit class wins, even though the requested depth is 16.
    DisplayRecord* d = open(32, 16, 16, VIDEO_CLASS16 | VIDEO_CLASS24);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->depth, 24);
    EXPECT_TRUE(d->flags & VIDEO_CLASS24);
    EXPECT_FALSE(d->flags & VIDEO_CLASS16);
    EXPECT_EQ(d->back->palette[0], RBMP_TRUECOLOUR | RBMP_24BIT);
    EXPECT_EQ(d->redShift, 16);
    EXPECT_EQ(d->alphaWidth, -1);
}

TEST_F(Screen, EnumeratesTheDeviceTableOnce)
{
    ASSERT_NE(open(32, 16, 16, 0), nullptr);
    ASSERT_EQ(gDisplay->deviceCount, 1);
    const DisplayDevice& device = gDisplay->devices[0];
    for (uint8_t b : device.info->guid.bytes)
        EXPECT_EQ(b, 0);
    EXPECT_EQ(device.info->modeCount, 24);
    ASSERT_EQ(device.d3dCount, 1);
    EXPECT_EQ(device.d3d[0].record->textureFormatCount, 4);
    EXPECT_EQ(device.d3d[0].record->zFormatCount, 2);
    EXPECT_EQ(device.d3d[0].record->hardware.colorModel, D3DCOLOR_RGB);
    // Starts at -1, so the 0 expected at the end must have been stored by a call.
    int32_t index = -1;
    EXPECT_EQ(R3D_ChooseDevice(15, 0, &index), 0);
    EXPECT_EQ(R3D_ChooseDevice(24, 0, &index), 1);
    EXPECT_EQ(index, 0);
}

TEST_F(Screen, PresentShowsTheBackBitmapAndTogglesTheBufferBit)
{
    DisplayRecord* d = open(16, 8, 16, 0);
    ASSERT_NE(d, nullptr);
    // A copy of the counter, not a reference to the frame, so the refresh below cannot change it.
    uint32_t shows = memory_ddraw_shown().shows; // the open cleared and presented twice
    EXPECT_EQ(shows, 2u);
    put16(d->back, 15, 7, 0xF800);
    uint32_t toggle = d->flags & VIDEO_TOGGLE;
    GUI_RefreshScreen();
    const MemoryShownFrame& shown = memory_ddraw_shown();
    EXPECT_EQ(shown.shows, shows + 1);
    // Row 7 times 16 plus column 15 is 127, the last of the 128 pixels. Full 5-bit red, 0xF800, is
    // shown as 0xFF0000.
    EXPECT_EQ(shown.pixels[7 * 16 + 15], 0xFF0000u); // the last column and row are shown
    EXPECT_EQ(shown.pixels[0], 0u);
    EXPECT_NE(d->flags & VIDEO_TOGGLE, toggle);
}

TEST_F(Screen, AWindowCopiesTheBackBitmapIntoTheClientArea)
{
    DisplayRecord* d = open(20, 10, 16, VIDEO_WINDOWED);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(gScreenRect.right, 20);
    EXPECT_EQ(gScreenRect.bottom, 10);
    put16(d->back, 19, 9, 0x001F);
    GUI_RefreshScreen();
    EXPECT_EQ(memory_ddraw_shown().pixels[9 * 20 + 19], 0x0000FFu);
    DDRect rect;
    ASSERT_EQ(RBM_GetWindowRect(&rect), 1);
    // The right edge is one past the last column, 19, so right minus left is the width.
    EXPECT_EQ(rect.right, 20); // exclusive, used as exclusive
}

TEST_F(Screen, AClientAreaSmallerThanTheScreenShowsItsTopLeftPartUnstretched)
{
    DisplayRecord* d = open(20, 10, 16, VIDEO_WINDOWED);
    ASSERT_NE(d, nullptr);
    // Replaces the rectangle directly instead of resizing a window; the refresh takes its target
    // area from here.
    gScreenRect = {0, 0, 10, 5}; // the window was made smaller than the screen
    put16(d->back, 9, 4, 0x001F); // the client area's last pixel
    put16(d->back, 10, 5, 0xF800); // the first one past it
    // Squeezing 20 by 10 into 10 by 5 would bring this green corner to about (9, 4), where the
    // blue pixel is expected.
    put16(d->back, 19, 9, 0x07E0);
    GUI_RefreshScreen();
    const MemoryShownFrame& shown = memory_ddraw_shown();
    // The shown frame keeps the screen's width, so rows are still 20 pixels apart: 4 * 20 + 9 =
    // 89.
    EXPECT_EQ(shown.pixels[4 * 20 + 9], 0x0000FFu);
    EXPECT_EQ(shown.pixels[5 * 20 + 10], 0u);
    EXPECT_EQ(shown.pixels[9 * 20 + 19], 0u);
}

TEST_F(Screen, NoVideoPresentsNothing)
{
    DisplayRecord* d = open(16, 8, 16, VIDEO_NONE);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->visible, nullptr);
    GUI_RefreshScreen();
    // Neither the opening nor the refresh presented a frame.
    EXPECT_EQ(memory_ddraw_shown().shows, 0u);
}

TEST_F(Screen, ALostFlipSkipsOneFrame)
{
    gDDraw = &kFaultyDDraw;
    DisplayRecord* d = open(16, 8, 16, 0);
    ASSERT_NE(d, nullptr);
    int32_t shows = faulty_ddraw().showCalls;
    // Queued after the opening, which flips by itself. The flip is retried while it answers that
    // drawing goes on, so one refresh reaches the third answer, the lost surface, and gives up the
    // frame.
    faulty_ddraw().flip = {DDERR_WASSTILLDRAWING, DDERR_WASSTILLDRAWING, DDERR_SURFACELOST};
    GUI_RefreshScreen();
    EXPECT_EQ(faulty_ddraw().showCalls, shows);
    EXPECT_EQ(faulty_ddraw().restoreCalls, 1); // the lock of the visible bitmap restored it
    EXPECT_EQ(d->visible->pixels, nullptr);
    GUI_RefreshScreen();
    EXPECT_EQ(faulty_ddraw().showCalls, shows + 1);
}

TEST_F(Screen, RetriesAreBounded)
{
    gDDraw = &kFaultyDDraw;
    DisplayRecord* d = open(16, 8, 16, VIDEO_WINDOWED);
    ASSERT_NE(d, nullptr);
    // A surface that stays lost however often it is restored: three restores, then the lock fails.
    faulty_ddraw().lock = {DDERR_SURFACELOST};
    // Far more than the retry limit, so it is the limit that ends the loop and not a surface
    // coming back.
    faulty_ddraw().restoresThatStayLost = 100;
    int32_t locks = faulty_ddraw().lockCalls;
    EXPECT_EQ(RBM_LockBitmaps(nullptr, d->back), 2);
    EXPECT_EQ(faulty_ddraw().restoreCalls, kMaxRestores);
    // The first attempt plus one after each restore: three restores make four locks.
    EXPECT_EQ(faulty_ddraw().lockCalls - locks, kMaxRestores + 1);
    // The window copy gives up likewise, with the script error flag raised.
    faulty_ddraw().blt = {DDERR_SURFACELOST};
    int32_t shows = faulty_ddraw().showCalls;
    GUI_RefreshScreen();
    // Restores for the copy have a counter of their own, so the three made for the lock above are
    // not included.
    EXPECT_EQ(faulty_ddraw().restoreAllCalls, kMaxRestores);
    EXPECT_EQ(faulty_ddraw().showCalls, shows);
    EXPECT_EQ(gScriptError, 1);
    // A surface that comes back after one restore is copied and shown.
    faulty_ddraw().restoresThatStayLost = 0;
    faulty_ddraw().blt = {DDERR_SURFACELOST};
    GUI_RefreshScreen();
    // The failed refresh showed nothing, so the count taken before it still serves as the base.
    EXPECT_EQ(faulty_ddraw().showCalls, shows + 1);
}

TEST_F(Screen, AWindowCopyAfterARestoreEmptiesTheTextureCache)
{
    // Static because the hook is a plain function pointer and its lambda can capture nothing. It
    // is zeroed separately, since a static keeps its value when the test is run again in the same
    // process.
    static int emptied;
    emptied = 0;
    gGraphicsHooks.markTextureCacheEmpty = [] { ++emptied; };
    gDDraw = &kFaultyDDraw;
    ASSERT_NE(open(16, 8, 16, VIDEO_WINDOWED), nullptr);
    // Lost once: one restore, the cache emptied once, the copy made again and shown.
    faulty_ddraw().blt = {DDERR_SURFACELOST};
    const int32_t shows = faulty_ddraw().showCalls;
    GUI_RefreshScreen();
    EXPECT_EQ(emptied, 1);
    EXPECT_EQ(faulty_ddraw().showCalls, shows + 1);
    // Another error restores nothing and leaves the cache alone.
    faulty_ddraw().blt = {DDERR_GENERIC};
    GUI_RefreshScreen();
    EXPECT_EQ(emptied, 1);
    // The hook is global and SetUp does not clear it, so later tests would go on calling the
    // lambda.
    gGraphicsHooks.markTextureCacheEmpty = nullptr;
}

TEST_F(Screen, TheViewportClearIsWhiteOnTheRoundedRectangle)
{
    DisplayRecord* d = open(16, 8, 16, 0);
    ASSERT_NE(d, nullptr);
    // Created on the back surface, so the clear can be read from the back bitmap. It is kept in
    // the fixture's member for TearDown to release.
    ASSERT_EQ(gD3D->createDevice(gDirectDraw, &d3d_common::kDeviceGuid, gBackSurface, &device), DD_OK);
    D3DViewport* vp = nullptr;
    gD3D->createViewport(device, &vp);
    gD3D->addViewport(device, vp);
    D3DViewportDesc desc = {0, 0, 16, 8, 8, 4, 1, 1, 0, 1};
    gD3D->setViewport(vp, &desc);
    // A quarter to three quarters across, the top half down: 4..12 by 0..4.
    const int32_t fraction[4] = {0x4000, 0, 0xC000, 0x8000};
    GUI_ClearSceneViewport(vp, 0x10, fraction, false);
    ASSERT_NE(RBM_LockBitmaps(nullptr, d->back), 2);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            uint16_t v;
            std::memcpy(&v, RBM_Row(d->back, y) + 2 * x, 2);
            EXPECT_EQ(v, (x >= 4 && x < 12 && y < 4) ? 0xFFFF : 0) << x << "," << y;
        }
    RBM_UnlockBitmaps(nullptr, d->back);
    // Released here because TearDown releases just the device.
    gD3D->releaseViewport(vp);
}

TEST_F(Screen, SurfaceBitmapsTakeTheirPixelsAlong)
{
    ASSERT_NE(open(16, 8, 16, 0), nullptr);
    RBM* bitmap = RBM_AllocBitmap(10, 4, 16, RBMF_CHUNKY | RBMF_NOMASK);
    ASSERT_NE(bitmap, nullptr);
    uint16_t v = 0x1234;
    // The last pixel of the 10 by 4 bitmap, so a move that drops the final row or column is
    // noticed.
    std::memcpy(RBM_Row(bitmap, 3) + 2 * 9, &v, 2);
    // The bitmap starts in ordinary memory. Setting the flag before RBM_CreatePixels makes that
    // call move the existing pixels into a surface.
    bitmap->flags |= RBMF_SURFACE;
    ASSERT_EQ(RBM_CreatePixels(bitmap), 1);
    EXPECT_EQ(bitmap->pixels, nullptr);
    ASSERT_NE(RBM_LockBitmaps(nullptr, bitmap), 2);
    uint16_t got;
    // Uses the row step as it stands after the lock, since a surface may have another pitch than
    // the memory it replaces.
    std::memcpy(&got, bitmap->pixels + 3 * bitmap->rowStep + 2 * 9, 2);
    EXPECT_EQ(got, 0x1234);
    RBM_UnlockBitmaps(nullptr, bitmap);
    RBM_FreeBitmap(bitmap);
}

TEST_F(Screen, TextureBitmapsNeedThe3DDevice)
{
    ASSERT_NE(open(16, 8, 16, 0), nullptr);
    const uint32_t flags = RBMF_CHUNKY | RBMF_16BIT | RBMF_SURFACE | RBMF_TEXTURE | RBMF_MIPMAP | RBMF_NOMASK;
    // With -1 there is no texture format to create the surface in, and the allocation answers
    // null.
    gTextureSurfaceFormat = -1;
    EXPECT_EQ(RBM_AllocBitmap(8, 8, 16, flags), nullptr);
    gTextureSurfaceFormat = 0;
    RBM* texture = RBM_AllocBitmap(8, 8, 16, flags);
    ASSERT_NE(texture, nullptr);
    auto* surface = static_cast<DDSurface*>(texture->surface->surface);
    EXPECT_TRUE(surface->desc.caps & DDSCAPS_VIDEOMEMORY);
    ASSERT_NE(surface->attached, nullptr);
    // The next mipmap level halves the 8 by 8 texture to 4 by 4.
    EXPECT_EQ(surface->attached->desc.width, 4);
    EXPECT_EQ(gSystemMemorySurfaceBytes, 0u); // the system-memory copy is gone
    RBM_FreeBitmap(texture);
    // Put back by hand, because SetUp does not reset it.
    gTextureSurfaceFormat = -1;
}
TEST_F(Screen, TheCloseKeepsTheWindowForTheNextOpening)
{
    ASSERT_NE(open(32, 16, 16, 0), nullptr);
    const PlatWindow window = gMainWindow;
    ASSERT_NE(window, 0u);
    GUI_CloseScreen(1);
    EXPECT_EQ(gDisplay, nullptr);
    EXPECT_EQ(gMainWindow, window);
    ASSERT_NE(open(48, 16, 16, 0), nullptr);
    EXPECT_EQ(gMainWindow, window);
    EXPECT_EQ(scripted_os().windows.size(), 1u); // no second window was made
}

TEST_F(Screen, AVisibleBitmapThePrimaryCannotTakeIsAttachedToTheBackAfterOnePresent)
{
    gDDraw = &kFaultyDDraw;
    struct Case {
        uint32_t windowed;
    };
    for (const Case& c : {Case {0}, Case {VIDEO_WINDOWED}}) {
        // Clears the counters and queued answers of the previous pass; otherwise its presents
        // would be added to this one's.
        faulty_ddraw_reset();
        // The back bitmap's attach reads its description; the primary's then fails once.
        faulty_ddraw().surfaceDesc = {DD_OK, DDERR_GENERIC};
        // Succeeds although the primary's description failed, because the visible bitmap takes its
        // layout from the back bitmap.
        DisplayRecord* d = open(32, 16, 16, c.windowed);
        ASSERT_NE(d, nullptr) << c.windowed;
        // One present before the second attach (a flip in full screen, a copy in a window), then the two
        // presents of the opening's clear in full screen.
        const int32_t presents = faulty_ddraw().flipCalls + faulty_ddraw().bltCalls;
        EXPECT_EQ(presents, c.windowed ? 1 : 3) << c.windowed;
        EXPECT_EQ(d->visible->surface->surface, gPrimarySurface);
        EXPECT_EQ(d->visible->rowStep, d->back->rowStep);
        EXPECT_EQ(d->visible->width, 32);
        EXPECT_EQ(d->redShift, 11);
        // Drawing into the visible bitmap reaches the primary surface and the screen.
        ASSERT_NE(RBM_LockBitmaps(nullptr, d->visible), 2);
        const uint16_t red = 0xF800;
        std::memcpy(RBM_Row(d->visible, 3) + 2 * 5, &red, 2);
        RBM_UnlockBitmaps(nullptr, d->visible);
        DDSurfaceDesc desc;
        // Locks the primary surface itself instead of the bitmap, which proves that the pixel did
        // not land in a separate buffer.
        ASSERT_EQ(gDDraw->lock(gPrimarySurface, nullptr, &desc, 0), DD_OK);
        uint16_t got;
        // The pixel at (5, 3): three rows of the surface's own pitch plus 5 pixels of 2 bytes.
        std::memcpy(&got, desc.bits + 3 * desc.pitch + 2 * 5, 2);
        gDDraw->unlock(gPrimarySurface, nullptr);
        EXPECT_EQ(got, red);
        GUI_CloseScreen(0);
    }
    // When the back buffer's layout cannot be read either, the screen does not open.
    faulty_ddraw_reset();
    // The third description read fails too, which removes the layout the visible bitmap fell back
    // on above.
    faulty_ddraw().surfaceDesc = {DD_OK, DDERR_GENERIC, DDERR_GENERIC};
    EXPECT_EQ(open(32, 16, 16, 0), nullptr);
    EXPECT_EQ(gDisplay, nullptr);
}

TEST_F(Screen, TheRequestedDepthAndTheClassFlagsChooseTheMode)
{
    struct Case {
        int16_t depth;
        uint32_t flags;
        int16_t opened;
        // The class flags left after the opening. One of the two remains, even when both were
        // requested.
        uint32_t classFlags;
    };
    const Case cases[] = {
        {15, 0, 16, VIDEO_CLASS16},
        {16, 0, 16, VIDEO_CLASS16},
        {24, 0, 24, VIDEO_CLASS24},
        {32, 0, 32, VIDEO_CLASS24},
        {32, VIDEO_CLASS16, 16, VIDEO_CLASS16},
        {16, VIDEO_CLASS24, 24, VIDEO_CLASS24},
        {16, VIDEO_CLASS16 | VIDEO_CLASS24, 24, VIDEO_CLASS24},
        {32, VIDEO_CLASS16 | VIDEO_CLASS24, 24, VIDEO_CLASS24},
    };
    for (const Case& c : cases) {
        // The class flags override the depth: 32 with the 16-bit class opens at 16. Without them
        // the depth decides, 15 becoming 16, and 32 stays 32 although it is marked with the 24-bit
        // class.
        DisplayRecord* d = open(32, 16, c.depth, c.flags);
        ASSERT_NE(d, nullptr) << c.depth << " " << std::hex << c.flags;
        EXPECT_EQ(d->depth, c.opened) << c.depth << " " << std::hex << c.flags;
        EXPECT_EQ(d->visible->depth, c.opened);
        EXPECT_EQ(d->flags & (VIDEO_CLASS16 | VIDEO_CLASS24), c.classFlags)
            << c.depth << " " << std::hex << c.flags;
        // Closed on each pass, since the next open() overwrites gDisplay and TearDown closes just
        // the last screen.
        GUI_CloseScreen(0);
    }
}
