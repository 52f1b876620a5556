// The screen resources on an open screen of the memory display device: the table of squares, the
// loading picture and the border, the fonts, the screen buffer table and the pens.
#include "graphics2d/screen_resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "graphics2d/bitmap.h"
#include "graphics2d/bitmap_alloc.h"
#include "graphics2d/fonts.h"
#include "graphics2d/pen_tables.h"
#include "graphics2d/pens.h"
#include "graphics2d/pixel_access.h"
#include "graphics2d/present.h"
#include "graphics2d/screen.h"
#include "platform/ddraw/memory_ddraw.h"
#include "platform/jpeg/jpeg.h"
#include "platform/os/scripted_os.h"
#include "system/services.h"
#include "tests/support/screen_fonts.h"
#include "tests/support/temp_folder.h"
#include "tools/images/jpeg_writer.h"
#include "tools/images/picture.h"

namespace {

constexpr uint32_t kScreenRequest = VIDEO_DOUBLE | VIDEO_ASKED40 | VIDEO_DIRECT3D;

// A settings record as the start-up has it, the six fonts in the data root, and the memory display.
class ScreenResources : public ::testing::Test {
protected:
    void SetUp() override
    {
        scripted_os_reset();
        memory_ddraw_reset();
        gMainWindow = 0;
        gDisplayDeviceIndex = -1;
        gD3DDriverIndex = -1;
        gJpeg = &kTurboJpeg;
        static char arg0[] = "WinCalled";
        static char* args[] = {arg0, nullptr};
        ASSERT_NE(SYS_OpenSystemBase(1, args, 0, &gSystemDescription), nullptr);
        WriteScreenFonts(folder);
    }
    void TearDown() override
    {
        GUI_FreeScreenResources();
        GUI_CloseScreen(1);
        SYS_CloseSystemBase(1);
        gMainWindow = 0;
        gJpeg = &kNullJpeg;
    }
    DisplayRecord* open(int16_t w, int16_t h, int16_t depth, uint32_t flags = kScreenRequest)
    {
        gDisplay = GUI_OpenScreen(w, h, depth, flags);
        return gDisplay;
    }
    // A picture of two halves, red at the left and blue at the right, as the screen's pictures are stored.
    void write_halves(const std::string& name, int32_t w, int32_t h)
    {
        images::Picture picture;
        picture.width = w;
        picture.height = h;
        picture.trueColour = true;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                picture.pixels.push_back(x < w / 2 ? images::Rgb {255, 0, 0} : images::Rgb {0, 0, 255});
        folder.write(name, images::WriteJpeg(picture));
    }
    static uint16_t pixel16(RBM* bitmap, int x, int y)
    {
        uint16_t v = 0;
        EXPECT_NE(RBM_LockBitmaps(nullptr, bitmap), 2);
        std::memcpy(&v, RBM_Row(bitmap, y) + 2 * x, 2);
        RBM_UnlockBitmaps(nullptr, bitmap);
        return v;
    }
    static bool reddish(uint32_t rgb)
    {
        return (rgb >> 16 & 255) > 200 && (rgb >> 8 & 255) < 48 && (rgb & 255) < 48;
    }
    static bool bluish(uint32_t rgb)
    {
        return (rgb >> 16 & 255) < 48 && (rgb >> 8 & 255) < 48 && (rgb & 255) > 200;
    }

    TempFolder folder {true};
};

} // namespace

TEST_F(ScreenResources, MakeTheTableOfSquaresOnceAndTheScreenCloseFreesIt)
{
    ASSERT_NE(open(32, 16, 16), nullptr);
    ASSERT_EQ(GUI_InitScreenResources(), 1);
    const uint32_t* squares = gDisplay->squares;
    ASSERT_NE(squares, nullptr);
    const uint32_t indices[] = {0, 1, 2, 128, 254, 255};
    for (uint32_t i : indices)
        EXPECT_EQ(squares[i], i * i) << i;
    // A second set-up keeps the record's table.
    GUI_FreeScreenResources();
    ASSERT_EQ(GUI_InitScreenResources(), 1);
    EXPECT_EQ(gDisplay->squares, squares);
    // The close gives the table back with the record.
    GUI_FreeScreenResources();
    SYS_FlushMemCaches();
    const uint64_t held = gAllocatedBytes;
    GUI_CloseScreen(0);
    SYS_FlushMemCaches();
    EXPECT_LE(gAllocatedBytes + kSquaresEntries * sizeof(uint32_t), held);
}

TEST_F(ScreenResources, TheNearestColourSearchReadsTheTableOfSquares)
{
    ASSERT_NE(open(32, 16, 16), nullptr);
    ASSERT_EQ(GUI_InitScreenResources(), 1);
    // Pens 0 black, 1 a dark grey (8), 2 a light grey (200): the searches go through the table, which a
    // doctored entry shows.
    uint32_t palette[1 + 3 * 3 + 1]
        = {3u << 16, 0, 0, 0, 0x08080808, 0x08080808, 0x08080808, 0xC8C8C8C8, 0xC8C8C8C8, 0xC8C8C8C8, 0};
    EXPECT_EQ(RBM_NearestPen(palette, 0, 3, 10, 10, 10), 1u);
    const uint32_t saved = gDisplay->squares[2];
    gDisplay->squares[2] = 1000000; // 10 - 8: now farther than 10 - 0
    EXPECT_EQ(RBM_NearestPen(palette, 0, 3, 10, 10, 10), 0u);
    gDisplay->squares[2] = saved;
}

TEST_F(ScreenResources, TheLoadingPictureIsStretchedOverBothBuffersAndFreed)
{
    write_halves("L/true/load640.jpg", 16, 8);
    ASSERT_NE(open(64, 32, 16), nullptr);
    // Once, so that the record's table of squares exists before the memory is counted.
    ASSERT_EQ(GUI_InitScreenResources(), 1);
    GUI_FreeScreenResources();
    SYS_FlushMemCaches();
    const uint64_t held = gAllocatedBytes;
    const uint32_t shows = memory_ddraw_shown().shows;

    ASSERT_EQ(GUI_InitScreenResources(), 1);
    // Presented twice: the visible surface shows it, and the back buffer holds it too.
    EXPECT_EQ(memory_ddraw_shown().shows, shows + 2);
    const MemoryShownFrame& shown = memory_ddraw_shown();
    ASSERT_EQ(shown.width, 64);
    EXPECT_TRUE(reddish(shown.pixels[16 * 64 + 2])) << std::hex << shown.pixels[16 * 64 + 2];
    EXPECT_TRUE(reddish(shown.pixels[16 * 64 + 28])) << std::hex << shown.pixels[16 * 64 + 28];
    EXPECT_TRUE(bluish(shown.pixels[16 * 64 + 36])) << std::hex << shown.pixels[16 * 64 + 36];
    EXPECT_TRUE(bluish(shown.pixels[31 * 64 + 63])) << std::hex << shown.pixels[31 * 64 + 63];
    const uint16_t back = pixel16(gDisplay->back, 63, 31);
    EXPECT_GT(back & 0x1F, 24) << std::hex << back;
    EXPECT_LT(back >> 11, 6) << std::hex << back;

    // Nothing of it stays behind.
    GUI_FreeScreenResources();
    SYS_FlushMemCaches();
    EXPECT_EQ(gAllocatedBytes, held);
}

TEST_F(ScreenResources, MissingPicturesAreNoError)
{
    ASSERT_NE(open(32, 16, 16), nullptr);
    const uint32_t shows = memory_ddraw_shown().shows;
    EXPECT_EQ(GUI_InitScreenResources(), 1);
    EXPECT_EQ(memory_ddraw_shown().shows, shows); // no loading picture, no present
    EXPECT_EQ(gBorderBitmap, nullptr);
    EXPECT_NE(gFontSmall, nullptr);
}

TEST_F(ScreenResources, TheBorderIsKeptInTheScreensFormatUntilTheFree)
{
    write_halves("L/true/border.jpg", 20, 6);
    struct Case {
        int16_t depth;
        uint32_t depthFlag;
    };
    // The picture takes 16 bits below 24, 24 bits from 24 to 31 and 32 bits from 32.
    const Case cases[] = {{16, RBMF_16BIT}, {24, RBMF_24BIT}, {32, RBMF_32BIT}};
    for (const Case& c : cases) {
        ASSERT_NE(open(32, 16, c.depth), nullptr) << c.depth;
        ASSERT_EQ(GUI_InitScreenResources(), 1);
        ASSERT_NE(gBorderBitmap, nullptr) << c.depth;
        EXPECT_EQ(gBorderBitmap->width, 24) << c.depth; // JPEG widths are rounded up to 8
        EXPECT_EQ(gBorderBitmap->height, 6);
        EXPECT_EQ(gBorderBitmap->flags & RBMF_DEPTHFLAGS, c.depthFlag) << c.depth;
        EXPECT_TRUE(gBorderBitmap->flags & RBMF_SURFACE);
        GUI_FreeScreenResources();
        EXPECT_EQ(gBorderBitmap, nullptr);
        GUI_CloseScreen(0);
    }
}

TEST_F(ScreenResources, ADoubleBufferedScreenListsTheBackBitmapThenTheVisibleOne)
{
    struct Case {
        uint32_t extraFlags;
    };
    // With and without the second-buffer flag, which asks for four entries: the last two stay empty.
    for (const Case& c : {Case {0}, Case {VIDF_3}}) {
        ASSERT_NE(open(32, 16, 16, kScreenRequest | c.extraFlags), nullptr);
        ASSERT_EQ(GUI_InitScreenResources(), 1);
        EXPECT_EQ(gScreenBuffers[0], gDisplay->back);
        EXPECT_EQ(gScreenBuffers[1], gDisplay->visible);
        EXPECT_EQ(gScreenBuffers[2], nullptr);
        EXPECT_EQ(gScreenBuffers[3], nullptr);
        // The screen's own bitmaps are only cleared from the table, never freed with it.
        GUI_FreeScreenResources();
        EXPECT_EQ(gScreenBuffers[0], nullptr);
        EXPECT_EQ(gScreenBuffers[1], nullptr);
        ASSERT_NE(gDisplay->back->name, nullptr);
        EXPECT_EQ(std::string(gDisplay->back->name), "BackBufferRBM");
        GUI_CloseScreen(0);
    }
}

TEST_F(ScreenResources, ASingleBufferedScreenGetsOffScreenBuffersOfItsOwn)
{
    struct Case {
        uint32_t extraFlags;
        int buffers;
    };
    const Case cases[] = {{0, 1}, {VIDF_3, 2}};
    for (const Case& c : cases) {
        ASSERT_NE(open(32, 16, 16, VIDEO_ASKED40 | VIDEO_DIRECT3D | c.extraFlags), nullptr);
        ASSERT_EQ(gDisplay->back, nullptr);
        SYS_FlushMemCaches();
        ASSERT_EQ(GUI_InitScreenResources(), 1);
        GUI_FreeScreenResources();
        SYS_FlushMemCaches();
        const uint64_t held = gAllocatedBytes;
        ASSERT_EQ(GUI_InitScreenResources(), 1);
        for (int i = 0; i < kScreenBuffers; ++i) {
            if (i >= c.buffers) {
                EXPECT_EQ(gScreenBuffers[i], nullptr) << i;
                continue;
            }
            const RBM* buffer = gScreenBuffers[i];
            ASSERT_NE(buffer, nullptr) << i;
            EXPECT_NE(buffer, gDisplay->visible);
            EXPECT_EQ(buffer->width, 32);
            EXPECT_EQ(buffer->height, 16);
            EXPECT_EQ(buffer->depth, 16);
            // The screen buffer word: an off-screen surface of the screen's format.
            EXPECT_TRUE(buffer->flags & RBMF_SURFACE);
            EXPECT_TRUE(buffer->flags & RBMF_PENS16);
        }
        GUI_FreeScreenResources();
        EXPECT_EQ(gScreenBuffers[0], nullptr);
        SYS_FlushMemCaches();
        EXPECT_EQ(gAllocatedBytes, held);
        GUI_CloseScreen(0);
    }
}

TEST_F(ScreenResources, CountTheBuffersByTheScreenAndTheRequest)
{
    struct Case {
        uint32_t displayFlags;
        uint32_t request;
        int32_t count;
    };
    const Case cases[] = {
        {VIDEO_DOUBLE, 0x20, 2}, {VIDEO_DOUBLE | VIDF_3, 0x20, 4}, {VIDEO_DOUBLE, 0, 1},
        {VIDEO_DOUBLE | VIDF_3, 0, 2}, {0, 0x20, 1}, {VIDF_3, 0x20, 2},
        {VIDEO_DOUBLE, 0x1F, 1}, // other bits of the request do not count the two buffers
    };
    DisplayRecord record = {};
    DisplayRecord* previous = gDisplay;
    gDisplay = &record;
    for (const Case& c : cases) {
        record.flags = c.displayFlags;
        EXPECT_EQ(GUI_ScreenBufferCount(c.request), c.count)
            << std::hex << c.displayFlags << " " << c.request;
    }
    // Without a screen there is one buffer.
    gDisplay = nullptr;
    EXPECT_EQ(GUI_ScreenBufferCount(0x20), 1);
    gDisplay = previous;
}

TEST_F(ScreenResources, ThePensAreSetUpSoTheGuiPaletteExistsAtRunTime)
{
    ASSERT_NE(open(32, 16, 16), nullptr);
    ASSERT_EQ(GUI_InitScreenResources(), 1);
    // The GUI palette in the back bitmap, copied to the visible one with its pen table: pen 1 green, pen 2
    // white, pen 4 red on a 5-6-5 screen.
    RBM* visible = gDisplay->visible;
    EXPECT_EQ(RBM_PaletteCount(gDisplay->back->palette), 256u);
    EXPECT_EQ(RBM_PaletteCount(visible->palette), 256u);
    EXPECT_EQ(RBM_PenToPixel16(visible, 1), 0x07E0);
    EXPECT_EQ(RBM_PenToPixel16(visible, 2), 0xFFFF);
    EXPECT_EQ(RBM_PenToPixel16(visible, 4), 0xF800);
    EXPECT_EQ(RBM_PenToPixel16(gDisplay->back, 5), 0x001F);
    EXPECT_EQ(gPenShadesLight[0][3], 3);
    EXPECT_EQ(GUI_InitPens(), 1);
}
