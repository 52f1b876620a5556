// The per-frame present on the memory display device: the viewport clears of the 3-D engine's scenes,
// the statistics overlay and the compatibility fill, compared on the frame the device shows.
#include "graphics2d/present.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>

#include "engine3d/services.h"
#include "graphics2d/bitmap.h"
#include "graphics2d/fills.h"
#include "graphics2d/fonts.h"
#include "graphics2d/pen_tables.h"
#include "graphics2d/pixel_access.h"
#include "graphics2d/screen.h"
#include "graphics2d/screen_resources.h"
#include "platform/d3d/d3d_common.h"
#include "platform/ddraw/memory_ddraw.h"
#include "platform/os/scripted_os.h"
#include "system/services.h"
#include "tests/support/temp_folder.h"
#include "tools/fonts/face.h"
#include "tools/fonts/font_writer.h"

namespace {

constexpr uint32_t kScreenRequest = VIDEO_DOUBLE | VIDEO_ASKED40 | VIDEO_DIRECT3D;
constexpr uint32_t kZBufferOn = 0x400; // the settings' Direct3D flag of the z-buffer
constexpr int16_t kWidth = 160, kHeight = 40;
constexpr int16_t kRed = 4; // a pen of the GUI palette
constexpr uint32_t kShownRed = 0xFF0000;

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A 160 x 40 full screen with its resources; the six fonts are the sample face.
class Present : public ::testing::Test {
protected:
    void SetUp() override
    {
        scripted_os_reset();
        memory_ddraw_reset();
        gMainWindow = 0;
        gDisplayDeviceIndex = -1;
        gD3DDriverIndex = -1;
        static char arg0[] = "WinCalled";
        static char* args[] = {arg0, nullptr};
        ASSERT_NE(SYS_OpenSystemBase(1, args, 0, &gSystemDescription), nullptr);
        const fonts::Face face
            = fonts::ParseFace(read_file(std::string(CORVANE_SOURCE_DIR) + "/sampledata/fonts/face.txt"));
        for (const SystemFont& entry : kSystemFonts) {
            const fonts::FontSheet sheet = fonts::RenderFont(face, entry.cellWidth, entry.cellHeight);
            folder.write(
                std::string("F/") + entry.name + ".img", fonts::WriteSheet(sheet, fonts::SheetFormat::Ilbm));
            folder.write(std::string("F/") + entry.name + ".siz", fonts::WriteWidthTable(sheet));
        }
        gDisplay = GUI_OpenScreen(kWidth, kHeight, 16, kScreenRequest);
        ASSERT_NE(gDisplay, nullptr);
        ASSERT_EQ(GUI_InitScreenResources(), 1);
        gSystemBase->runFlags2 &= ~RUN2_STATISTICS;
        gSystemBase->d3dFlags &= ~(kZBufferOn | D3DF_COMPATIBILITY);
    }
    void TearDown() override
    {
        for (B3DScene& scene : scenes)
            if (scene.viewport)
                gD3D->releaseViewport(static_cast<D3DViewport*>(scene.viewport));
        if (device)
            gD3D->releaseDevice(device);
        gZBufferSurface = nullptr;
        B3D_CloseBase();
        GUI_FreeScreenResources();
        GUI_CloseScreen(1);
        SYS_CloseSystemBase(1);
        gMainWindow = 0;
    }

    // The back bitmap in one pen, so that what the present adds shows against it.
    void fill_back(int16_t pen) { RBM_RectFill(gDisplay->back, 0, 0, kWidth, kHeight, pen); }
    static uint32_t shown(int x, int y) { return memory_ddraw_shown().pixels[y * kWidth + x]; }
    static uint16_t back_pixel(int x, int y)
    {
        uint16_t v = 0;
        EXPECT_NE(RBM_LockBitmaps(nullptr, gDisplay->back), 2);
        std::memcpy(&v, RBM_Row(gDisplay->back, y) + 2 * x, 2);
        RBM_UnlockBitmaps(nullptr, gDisplay->back);
        return v;
    }
    // Shown pixels of one colour in the rectangle.
    static int count_shown(int x0, int y0, int x1, int y1, uint32_t rgb)
    {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                count += shown(x, y) == rgb;
        return count;
    }

    // The 3-D base with a device on the back buffer, and a scene of the given flags and rectangle (upper,
    // lower, left, right) whose viewport covers the whole screen.
    B3DScene* add_scene(
        uint32_t flags, Fixed upper, Fixed lower, Fixed left, Fixed right, bool withViewport = true)
    {
        if (!gB3DBase)
            B3D_OpenBase();
        if (!device) {
            EXPECT_EQ(
                gD3D->createDevice(gDirectDraw, &d3d_common::kDeviceGuid, gBackSurface, &device), DD_OK);
        }
        B3DScene& scene = scenes.emplace_back();
        scene = {};
        scene.flags = flags;
        scene.rectangle[EDGE_UPPER] = upper;
        scene.rectangle[EDGE_LOWER] = lower;
        scene.rectangle[EDGE_LEFT] = left;
        scene.rectangle[EDGE_RIGHT] = right;
        if (withViewport) {
            D3DViewport* viewport = nullptr;
            gD3D->createViewport(device, &viewport);
            gD3D->addViewport(device, viewport);
            D3DViewportDesc desc = {0, 0, kWidth, kHeight, kWidth / 2.0f, kHeight / 2.0f, 1, 1, 0.1f, 1e11f};
            gD3D->setViewport(viewport, &desc);
            scene.viewport = viewport;
        }
        SYS_AddTail(&gB3DBase->sceneList, &scene.node);
        return &scene;
    }

    TempFolder folder {true};
    std::deque<B3DScene> scenes; // linked into the scene list, so they never move
    D3DDevice* device = nullptr;
};

} // namespace

TEST_F(Present, ClearsEverySceneViewportWhiteForTheNextFrame)
{
    gSystemBase->d3dFlags |= kZBufferOn;
    // The top-left quarter of the width over the upper half; a custom scene, whose field is its drawing
    // routine, and a scene without a viewport are left out.
    add_scene(B3DSF_ENABLED | B3DSF_CLEAR_TARGET, 0, 0x8000, 0, 0x4000);
    add_scene(B3DSF_ENABLED | B3DSF_CUSTOM | B3DSF_CLEAR_TARGET, 0, kFixedOne, 0, kFixedOne);
    add_scene(B3DSF_ENABLED | B3DSF_CLEAR_TARGET, 0, kFixedOne, 0, kFixedOne, false);
    fill_back(kRed);
    GUI_RefreshScreen();
    // The frame shown is the one drawn; the clear went into the back buffer after it.
    EXPECT_EQ(count_shown(0, 0, kWidth, kHeight, kShownRed), kWidth * kHeight);
    for (int y : {0, 19, 20, 39})
        for (int x : {0, 39, 40, 159})
            EXPECT_EQ(back_pixel(x, y), (x < 40 && y < 20) ? 0xFFFF : 0xF800) << x << "," << y;
    EXPECT_EQ(device->clears, 1);
}

TEST_F(Present, TheClearRoundsTheFractionsOfTheScreen)
{
    gSystemBase->d3dFlags |= kZBufferOn;
    struct Case {
        Fixed left;
        int firstCleared; // 160 x the fraction, rounded by adding a half before the shift
    };
    // 1024 / 65536 of 160 is 2.5 exactly.
    const Case cases[] = {{1023, 2}, {1024, 3}, {1025, 3}};
    for (const Case& c : cases) {
        for (B3DScene& scene : scenes)
            SYS_Remove(&scene.node);
        add_scene(B3DSF_ENABLED | B3DSF_CLEAR_TARGET, 0, kFixedOne, c.left, kFixedOne);
        fill_back(kRed);
        GUI_RefreshScreen();
        EXPECT_EQ(back_pixel(c.firstCleared - 1, 5), 0xF800) << c.left;
        EXPECT_EQ(back_pixel(c.firstCleared, 5), 0xFFFF) << c.left;
    }
}

TEST_F(Present, TheDepthIsClearedOnlyWithTheZBufferOnAndPresent)
{
    // A z-buffer on the back buffer, known to the 3-D device.
    DDSurfaceDesc zd = {};
    zd.width = kWidth;
    zd.height = kHeight;
    zd.caps = DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY;
    zd.format = {DDPF_ZBUFFER, 16, 0xFFFF, 0, 0, 0, 16};
    zd.hasFormat = true;
    DDSurface* z = nullptr;
    ASSERT_EQ(gDDraw->createSurface(gDirectDraw, &zd, &z), DD_OK);
    ASSERT_EQ(gDDraw->addAttachedSurface(gBackSurface, z), DD_OK);
    add_scene(B3DSF_ENABLED | B3DSF_ZBUFFER | B3DSF_CLEAR_DEPTH, 0, kFixedOne, 0, kFixedOne);
    auto depth_at_origin = [&] {
        DDSurfaceDesc d;
        EXPECT_EQ(gDDraw->lock(z, nullptr, &d, 0), DD_OK);
        uint16_t v;
        std::memcpy(&v, d.bits, 2);
        gDDraw->unlock(z, nullptr);
        return v;
    };
    struct Case {
        uint32_t d3dFlags;
        bool zbufferKnown;
        bool cleared;
    };
    const Case cases[] = {
        {kZBufferOn, true, true}, {kZBufferOn, false, false}, // the 3-D device made no z-buffer
        {0, true, false}, // no z-buffer wanted: no viewport clear at all
    };
    for (const Case& c : cases) {
        ASSERT_EQ(gDDraw->colorFill(z, nullptr, 0x1234), DD_OK);
        gSystemBase->d3dFlags = (gSystemBase->d3dFlags & ~kZBufferOn) | c.d3dFlags;
        gZBufferSurface = c.zbufferKnown ? z : nullptr;
        fill_back(kRed);
        GUI_RefreshScreen();
        EXPECT_EQ(depth_at_origin(), c.cleared ? 0xFFFF : 0x1234) << c.d3dFlags << " " << c.zbufferKnown;
        EXPECT_EQ(back_pixel(0, 0), 0xF800); // the target is not cleared without its flag
    }
}

TEST_F(Present, TheStatisticsOverlayShowsBothLinesInWhiteInABlackBox)
{
    gSystemBase->runFlags2 |= RUN2_STATISTICS;
    scripted_os().clock = 7000001;
    std::snprintf(
        gSystemBase->statisticsLines[1], kStatisticsLineLength, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
    fill_back(kRed);
    GUI_RefreshScreen();
    // The box is 60 wide (the width less 100) and 20 high; the text stays inside it.
    const int inBox = count_shown(0, 0, 60, 20, 0) + count_shown(0, 0, 60, 20, 0xFFFFFF);
    EXPECT_EQ(inBox, 60 * 20);
    EXPECT_GT(count_shown(0, 0, 60, 10, 0xFFFFFF), 0); // the first line
    EXPECT_GT(count_shown(0, 10, 60, 20, 0xFFFFFF), 0); // the second line
    EXPECT_EQ(count_shown(60, 0, kWidth, 20, kShownRed), 100 * 20);
    EXPECT_EQ(count_shown(0, 20, kWidth, kHeight, kShownRed), kWidth * 20);
    EXPECT_STREQ(gSystemBase->statisticsLines[0], "");
    EXPECT_STREQ(gSystemBase->statisticsLines[1], "");
}

TEST_F(Present, AFrameInTheSameMillisecondShowsNoStatisticsButEmptiesTheLines)
{
    gSystemBase->runFlags2 |= RUN2_STATISTICS;
    scripted_os().clock = 7100001;
    fill_back(kRed);
    GUI_RefreshScreen();
    ASSERT_GT(count_shown(0, 0, 60, 20, 0xFFFFFF), 0);
    std::snprintf(gSystemBase->statisticsLines[0], kStatisticsLineLength, "AAAA");
    std::snprintf(gSystemBase->statisticsLines[1], kStatisticsLineLength, "AAAA");
    GUI_RefreshScreen();
    EXPECT_EQ(count_shown(0, 0, kWidth, kHeight, kShownRed), kWidth * kHeight);
    EXPECT_STREQ(gSystemBase->statisticsLines[0], "");
    EXPECT_STREQ(gSystemBase->statisticsLines[1], "");
    // The next millisecond shows them again.
    scripted_os().clock = 7100002;
    GUI_RefreshScreen();
    EXPECT_GT(count_shown(0, 0, 60, 20, 0xFFFFFF), 0);
}

TEST_F(Present, AFullStatisticsLineIsCutAtItsEndAndItsTextAtTheBox)
{
    gSystemBase->runFlags2 |= RUN2_STATISTICS;
    scripted_os().clock = 7200001;
    std::memset(gSystemBase->statisticsLines[0], 'A', kStatisticsLineLength - 1);
    gSystemBase->statisticsLines[0][kStatisticsLineLength - 1] = '\0';
    std::memset(gSystemBase->statisticsLines[1], 'A', kStatisticsLineLength - 1);
    gSystemBase->statisticsLines[1][kStatisticsLineLength - 1] = '\0';
    fill_back(kRed);
    GUI_RefreshScreen();
    EXPECT_EQ(count_shown(60, 0, kWidth, 20, kShownRed), 100 * 20);
    EXPECT_GT(count_shown(0, 0, 60, 20, 0xFFFFFF), 0);
    EXPECT_STREQ(gSystemBase->statisticsLines[0], "");
}

TEST_F(Present, TheWhitePenIsSearchedAgainOnlyForAnotherPalette)
{
    gSystemBase->runFlags2 |= RUN2_STATISTICS;
    RBM* visible = gDisplay->visible;
    auto set_entry = [](RBMPalette* palette, uint32_t pen, uint8_t v) {
        uint32_t* entry = RBM_PaletteEntry(palette, pen);
        entry[0] = entry[1] = entry[2] = v * 0x01010101u;
    };
    scripted_os().clock = 7300001;
    fill_back(kRed);
    GUI_RefreshScreen();
    ASSERT_GT(count_shown(0, 0, 60, 20, 0xFFFFFF), 0); // white is pen 2 of the GUI palette
    // Pen 2 made black and pen 7 white in the same palette block: the pen found before is kept.
    set_entry(visible->palette, 2, 0);
    set_entry(visible->palette, 7, 255);
    RBM_RebuildPenTables(visible);
    scripted_os().clock = 7300002;
    GUI_RefreshScreen();
    EXPECT_EQ(count_shown(0, 0, 60, 20, 0xFFFFFF), 0);
    // Another palette block: searched again, pen 7 is the white one now.
    const int32_t size = visible->paletteSize;
    auto* copy = static_cast<RBMPalette*>(SYS_AllocMem(static_cast<uint32_t>(size), 0));
    std::memcpy(copy, visible->palette, static_cast<size_t>(size));
    SYS_FreeMem(visible->palette, static_cast<uint32_t>(size));
    visible->palette = copy;
    scripted_os().clock = 7300003;
    GUI_RefreshScreen();
    EXPECT_GT(count_shown(0, 0, 60, 20, 0xFFFFFF), 0);
}

TEST_F(Present, TheCompatibilityFillPutsPenZeroAtTheCornerWhileTheOverlayIsOff)
{
    struct Case {
        uint32_t runFlags2, d3dFlags;
        uint32_t corner;
    };
    const Case cases[] = {
        {0, D3DF_COMPATIBILITY, 0}, {0, 0, kShownRed},
        {RUN2_STATISTICS, D3DF_COMPATIBILITY, 0}, // the overlay's box covers the corner instead
    };
    uint32_t clock = 7400001;
    for (const Case& c : cases) {
        gSystemBase->runFlags2 = (gSystemBase->runFlags2 & ~RUN2_STATISTICS) | c.runFlags2;
        gSystemBase->d3dFlags = (gSystemBase->d3dFlags & ~D3DF_COMPATIBILITY) | c.d3dFlags;
        scripted_os().clock = clock++;
        fill_back(kRed);
        GUI_RefreshScreen();
        EXPECT_EQ(shown(0, 0), c.corner) << c.runFlags2 << " " << c.d3dFlags;
        EXPECT_EQ(shown(1, 30), kShownRed);
        if (!c.runFlags2) {
            EXPECT_EQ(shown(1, 0), kShownRed);
        }
    }
}
