/*
 * Checks the display surfaces behind texture bitmaps, above all the pixels in their chain of mip
 * levels. The tests put a pattern, chosen colours or a JPEG into the top level, have the smaller
 * levels filled, then follow the attached surfaces and compare each level with a halving, done in
 * memory, of the level above it. All of it runs on the in-memory display device, whose surfaces
 * are locked to read them back. gTextureSurfaceFormat is global and selects the surface format, so
 * each test sets it before it makes a texture.
 */
#include "graphics2d/bitmap_surface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "graphics2d/bitmap.h"
#include "graphics2d/bitmap_alloc.h"
#include "graphics2d/image_loader.h"
#include "graphics2d/pixel_access.h"
#include "graphics2d/pixel_conversion.h"
#include "graphics2d/screen.h"
#include "graphics2d/screen_resources.h"
#include "platform/ddraw/memory_ddraw.h"
#include "platform/jpeg/jpeg.h"
#include "platform/os/scripted_os.h"
#include "system/device_settings.h"
#include "tests/support/temp_folder.h"
#include "tools/images/jpeg_writer.h"
#include "tools/images/picture.h"

namespace {

// A 16-bit (5-6-5) screen with its 3-D device on the memory display device, closed again at the end.
class TextureSurfaces : public ::testing::Test {
protected:
    void SetUp() override
    {
        scripted_os_reset();
        memory_ddraw_reset();
        gMainWindow = 0;
        gDisplayDeviceIndex = -1;
        gD3DDriverIndex = -1;
        gDisplay = GUI_OpenScreen(16, 8, 16, VIDEO_DOUBLE | VIDEO_ASKED40 | VIDEO_DIRECT3D);
        ASSERT_NE(gDisplay, nullptr);
    }
    void TearDown() override
    {
        // Put back so that the format chosen by one test does not carry over into the next.
        gTextureSurfaceFormat = -1;
        GUI_CloseScreen(1);
    }
};

// Lets unique_ptr release a bitmap through RBM_FreeBitmap; unique_ptr does not call it for a null
// pointer.
struct BitmapFree {
    void operator()(RBM* bitmap) const { RBM_FreeBitmap(bitmap); }
};
using Bitmap = std::unique_ptr<RBM, BitmapFree>;

// The texture formats of the 3-D device that are used here.
constexpr int32_t kFormat565 = 0;
constexpr int32_t kFormatX8R8G8B8 = 3;

constexpr uint32_t kTextureFlags = RBMF_CHUNKY | RBMF_NOMASK | RBMF_SURFACE | RBMF_TEXTURE | RBMF_MIPMAP;

// A pixel pattern in which neighbouring pixels differ in every byte.
uint8_t pattern_byte(int32_t x, int32_t y, int32_t k)
{
    // The sum is cut to 8 bits. For byte 0 of pixel (1, 3) it is 37 + 303 + (2 << 4) = 372, stored
    // as 116. Since the value depends on the position alone, a test can work out any pixel again
    // without keeping a copy.
    return static_cast<uint8_t>(x * 37 + y * 101 + k * 59 + ((x ^ y) << 4));
}

void draw_pattern(RBM* bitmap)
{
    // An answer of 2 means the lock failed. ASSERT leaves only this function, so the calling test
    // goes on after the recorded failure.
    ASSERT_NE(RBM_LockBitmaps(nullptr, bitmap), 2);
    for (int32_t y = 0; y < bitmap->height; ++y)
        for (int32_t x = 0; x < bitmap->width; ++x)
            for (int32_t k = 0; k < bitmap->bytesPerPixel; ++k)
                RBM_Row(bitmap, y)[x * bitmap->bytesPerPixel + k] = pattern_byte(x, y, k);
    RBM_UnlockBitmaps(nullptr, bitmap);
}

// Lists the surfaces from the top level downwards by asking each for its attached mip level. A
// texture without a chain gives a list of one, the top level itself.
std::vector<DDSurface*> levels_of(const RBM* texture)
{
    std::vector<DDSurface*> levels;
    for (auto* s = static_cast<DDSurface*>(texture->surface->surface); s;) {
        levels.push_back(s);
        // Preset to null, so the walk also ends if the call succeeds without giving a surface.
        DDSurface* next = nullptr;
        if (gDDraw->getAttachedSurface(s, DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, &next) != DD_OK)
            break;
        s = next;
    }
    return levels;
}

// The pixels of a surface as a memory bitmap of its size and depth.
Bitmap memory_copy(DDSurface* surface)
{
    const int32_t bits = static_cast<int32_t>(surface->desc.format.bitCount);
    Bitmap copy(RBM_AllocBitmap(static_cast<int16_t>(surface->desc.width),
        static_cast<int16_t>(surface->desc.height), static_cast<int16_t>(bits), RBMF_CHUNKY | RBMF_NOMASK));
    DDSurfaceDesc locked;
    EXPECT_EQ(gDDraw->lock(surface, nullptr, &locked, DDLOCK_READONLY), DD_OK);
    // Copied row by row because the surface's pitch and the bitmap's row step can differ: 4 pixels
    // of 16 bits are 8 bytes, while a memory bitmap pads that row to 16 pixels, 32 bytes.
    for (int32_t y = 0; y < copy->height; ++y)
        std::memcpy(RBM_Row(copy.get(), y), locked.bits + static_cast<int64_t>(y) * locked.pitch,
            static_cast<size_t>(copy->width) * copy->bytesPerPixel);
    gDDraw->unlock(surface, nullptr);
    return copy;
}

// Each level of the texture must be the halving of a memory copy of the level above it, and the chain
// must run down to 1 x 1.
void expect_halved_chain(const RBM* texture)
{
    const std::vector<DDSurface*> levels = levels_of(texture);
    ASSERT_GT(levels.size(), 1u);
    EXPECT_EQ(levels.back()->desc.width, 1);
    EXPECT_EQ(levels.back()->desc.height, 1);
    for (size_t n = 1; n < levels.size(); ++n) {
        SCOPED_TRACE(testing::Message() << "level " << n);
        // The expected level is built from the level actually found above, not from an expected
        // one, so an error is reported at the level where it arises and does not spread down the
        // chain.
        Bitmap upper = memory_copy(levels[n - 1]);
        Bitmap got = memory_copy(levels[n]);
        Bitmap expected(RBM_AllocBitmap(got->width, got->height, got->depth, RBMF_CHUNKY | RBMF_NOMASK));
        if (got->bytesPerPixel == 2)
            RBM_HalveBitmap16(upper.get(), expected.get());
        else
            RBM_HalveBitmap32(upper.get(), expected.get());
        const size_t rowBytes = static_cast<size_t>(got->width) * got->bytesPerPixel;
        int wrong = 0;
        // Counts differing rows, which gives one failure for a level instead of one for each
        // pixel.
        for (int32_t y = 0; y < got->height; ++y)
            wrong += std::memcmp(RBM_Row(got.get(), y), RBM_Row(expected.get(), y), rowBytes) != 0;
        EXPECT_EQ(wrong, 0);
        // Nothing left blank: the pattern has no black 2 x 2 block.
        bool anyPixel = false;
        // Two blank levels would pass the comparison above, because black halves to black.
        for (int32_t y = 0; y < got->height; ++y)
            for (size_t b = 0; b < rowBytes; ++b)
                anyPixel |= RBM_Row(got.get(), y)[b] != 0;
        EXPECT_TRUE(anyPixel);
    }
}

} // namespace

TEST_F(TextureSurfaces, ANewTextureSurfaceHalvesItsPictureIntoEveryMipLevel)
{
    struct Case {
        const char* what;
        int32_t format;
        int16_t width, height, depth;
        uint32_t memory; // RBMF_SYSMEM keeps the system-memory texture, otherwise it is loaded into another
    };
    // The 8 x 2 case runs through 8 x 2, 4 x 1, 2 x 1 and 1 x 1, so a side that has reached 1 must
    // stay at 1 while the other goes on halving.
    const Case cases[] = {
        {"5-6-5, loaded into the device's texture", kFormat565, 8, 8, 16, 0},
        {"5-6-5, not square, in system memory", kFormat565, 8, 2, 16, RBMF_SYSMEM},
        {"X8R8G8B8, loaded into the device's texture", kFormatX8R8G8B8, 8, 4, 32, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gTextureSurfaceFormat = c.format;
        // A picture in memory that becomes a texture: its pixels go into the top level.
        Bitmap texture(RBM_AllocBitmap(c.width, c.height, c.depth, RBMF_CHUNKY | RBMF_NOMASK));
        ASSERT_NE(texture, nullptr);
        draw_pattern(texture.get());
        // The surface flags are added only after drawing, so RBM_CreatePixels finds a finished
        // picture in memory and has to carry it over into the surface.
        texture->flags |= kTextureFlags | c.memory;
        ASSERT_EQ(RBM_CreatePixels(texture.get()), 1);
        Bitmap top = memory_copy(static_cast<DDSurface*>(texture->surface->surface));
        // Pixel (2, 1) lies off the first row and column, so a wrong pitch or pixel size shows:
        // its byte 0 is 74 + 101 + 48 = 223.
        EXPECT_EQ(RBM_Row(top.get(), 1)[2 * top->bytesPerPixel], pattern_byte(2, 1, 0));
        expect_halved_chain(texture.get());
    }
}

TEST_F(TextureSurfaces, TheSmallerLevelsComeFromTheThreeSamplesOfTheLevelAbove)
{
    gTextureSurfaceFormat = kFormat565;
    Bitmap texture(RBM_AllocBitmap(4, 4, 16, kTextureFlags));
    ASSERT_NE(texture, nullptr);
    // Top-level block of pixel (0, 0) of level 1: this one, the one below and the one below right.
    const uint16_t self = (20 << 11) | (40 << 5) | 10, right = 0xFFFF, below = (4 << 11) | (8 << 5) | 2,
                   belowRight = (8 << 11) | (16 << 5) | 30;
    ASSERT_NE(RBM_LockBitmaps(nullptr, texture.get()), 2);
    std::memcpy(RBM_Row(texture.get(), 0), &self, 2);
    std::memcpy(RBM_Row(texture.get(), 0) + 2, &right, 2);
    std::memcpy(RBM_Row(texture.get(), 1), &below, 2);
    std::memcpy(RBM_Row(texture.get(), 1) + 2, &belowRight, 2);
    RBM_UnlockBitmaps(nullptr, texture.get());
    // Called after the unlock, because the filling has to read the top level itself.
    RBM_FillMipLevels(texture.get());

    const std::vector<DDSurface*> levels = levels_of(texture.get());
    ASSERT_EQ(levels.size(), 3u); // 4 x 4, 2 x 2, 1 x 1
    auto at = [](DDSurface* s, int32_t x, int32_t y) {
        uint16_t v;
        DDSurfaceDesc locked;
        // The lambda returns a value, so it cannot use ASSERT, which returns nothing.
        EXPECT_EQ(gDDraw->lock(s, nullptr, &locked, DDLOCK_READONLY), DD_OK);
        std::memcpy(&v, locked.bits + y * locked.pitch + 2 * x, 2);
        gDDraw->unlock(s, nullptr);
        return v;
    };
    // (below + 2 * this + below right) / 4 per channel; the pixel to the right is not sampled.
    const uint16_t expected
        = (((4 + 40 + 8) >> 2) << 11) | (((8 + 80 + 16) >> 2) << 5) | ((2 + 20 + 30) >> 2);
    // Red is 52 >> 2 = 13, green 104 >> 2 = 26 and blue 52 >> 2 = 13. The neighbour on the right
    // is white, so sampling it would change the result.
    EXPECT_EQ(at(levels[1], 0, 0), expected);
    // The 1 x 1 level comes from the 2 x 2 level, whose only non-black sample is its top-left pixel.
    const uint16_t last = (((2 * 13) >> 2) << 11) | (((2 * 26) >> 2) << 5) | ((2 * 13) >> 2);
    // The pixel itself counts twice and the two black samples add nothing: 26 >> 2 = 6 for red and
    // blue, 52 >> 2 = 13 for green, with the remainders dropped.
    EXPECT_EQ(at(levels[2], 0, 0), last);
}

TEST_F(TextureSurfaces, ATextureDrawnAgainGetsItsMipLevelsFilledAgain)
{
    gTextureSurfaceFormat = kFormat565;
    Bitmap texture(RBM_AllocBitmap(16, 8, 16, kTextureFlags));
    ASSERT_NE(texture, nullptr);
    draw_pattern(texture.get());
    RBM_FillMipLevels(texture.get());
    expect_halved_chain(texture.get());
}

TEST_F(TextureSurfaces, BitmapsWithoutAMipChainAreLeftAlone)
{
    gTextureSurfaceFormat = kFormat565;
    Bitmap flat(RBM_AllocBitmap(8, 8, 16, kTextureFlags & ~RBMF_MIPMAP));
    ASSERT_NE(flat, nullptr);
    draw_pattern(flat.get());
    RBM_FillMipLevels(flat.get());
    EXPECT_EQ(levels_of(flat.get()).size(), 1u);
    Bitmap top = memory_copy(static_cast<DDSurface*>(flat->surface->surface));
    EXPECT_EQ(RBM_Row(top.get(), 3)[2], pattern_byte(1, 3, 0));

    Bitmap memory(RBM_AllocBitmap(8, 8, 16, RBMF_CHUNKY | RBMF_NOMASK));
    ASSERT_NE(memory, nullptr);
    draw_pattern(memory.get());
    RBM_FillMipLevels(memory.get());
    EXPECT_EQ(RBM_Row(memory.get(), 3)[2], pattern_byte(1, 3, 0));
    // A null bitmap must be accepted and simply return.
    RBM_FillMipLevels(nullptr);
}

TEST_F(TextureSurfaces, AJpegPictureLoadedAsATextureGetsEveryMipLevel)
{
    TempFolder folder(true);
    gTextureSurfaceFormat = kFormat565;
    gJpeg = &kTurboJpeg;
    folder.write("tex.jpg",
        images::WriteJpeg(images::ParsePicture("size 16 16\ngradient 0 0 16 16 204060 f0a010 h\n")));
    Bitmap texture(RBM_LoadImage("tex.jpg", kTextureFlags | RBMF_16BIT));
    // Restored before the ASSERT, so a failed load does not leave the decoder set for later tests.
    gJpeg = &kNullJpeg;
    ASSERT_NE(texture, nullptr);
    expect_halved_chain(texture.get());
}

TEST_F(TextureSurfaces, AViewRecordGetsATextureSurfaceWithoutReadingPastItsEnd)
{
    gTextureSurfaceFormat = kFormat565;
    // RBMF_MIPMAP is taken out of the common flags and added again by the second round, so the
    // view is made both without and with a mip chain.
    for (uint32_t extra : {0u, static_cast<uint32_t>(RBMF_MIPMAP)}) {
        Bitmap view(RBM_AllocBitmap(64, 64, 16, (kTextureFlags & ~RBMF_MIPMAP) | RBMF_VIEW | extra));
        ASSERT_NE(view, nullptr) << extra;
        EXPECT_TRUE(RBM_IsView(view.get()));
        // The surface pointer is the last member of a view record; the checks read nothing beyond
        // it.
        ASSERT_NE(view->surface, nullptr);
        EXPECT_NE(view->surface->texture, nullptr) << extra;
        EXPECT_EQ(view->width, 64);
        EXPECT_EQ(view->depth, 16);
    }
}
