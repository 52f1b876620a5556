#include "graphics2d/bitmap_mask.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics2d/bitmap.h"
#include "graphics2d/bitmap_alloc.h"
#include "graphics2d/fills.h"
#include "graphics2d/image_loader.h"
#include "graphics2d/pen_tables.h"
#include "graphics2d/pixel_conversion.h"
#include "platform/jpeg/jpeg.h"
#include "tests/graphics2d/test_screen.h"
#include "tests/support/temp_folder.h"
#include "tools/images/ilbm_writer.h"
#include "tools/images/jpeg_writer.h"
#include "tools/images/picture.h"
#include "tools/images/stored_writer.h"

namespace {

bool pixel_is_zero(const RBM* b, int x, int y)
{
    const uint8_t* p = RBM_Row(b, y) + x * b->bytesPerPixel;
    for (int k = 0; k < b->bytesPerPixel; ++k)
        if (p[k])
            return false;
    return true;
}

bool mask_bit(const RBM* b, int x, int y)
{
    return b->mask[y * RBM_MaskRowBytes(b) + x / 8] & (0x80 >> (x % 8));
}

// Every mask bit against its pixel: set exactly where the pixel is not 0. Answers the number of set bits.
int expect_mask_follows_pixels(const RBM* b, const std::string& what)
{
    int set = 0;
    EXPECT_NE(b->mask, nullptr) << what;
    if (!b->mask)
        return 0;
    for (int y = 0; y < b->height; ++y)
        for (int x = 0; x < b->width; ++x) {
            EXPECT_EQ(mask_bit(b, x, y), !pixel_is_zero(b, x, y)) << what << " at " << x << "," << y;
            set += mask_bit(b, x, y);
        }
    return set;
}

} // namespace

TEST(Masks, AConvertedPictureKeepsTheMaskOfItsFinalPixels)
{
    gJpeg = &kTurboJpeg;
    TempFolder folder(true);
    // Colours everywhere but a black rectangle, which the exact formats keep as pixels of value 0.
    const images::Picture picture = images::ParsePicture(
        "size 20 6\ncolour k 000000\ngradient 0 0 20 6 ff2000 20ff40 h\nrect 2 1 3 2 k\n");
    BitmapPtr raw24(images::MakeTrueColourBitmap(picture, 24));
    folder.write("pic.rbm", images::WriteRawBitmap(raw24.get()));
    folder.write("pic.iff", images::WriteIlbm(picture, 24));
    images::JpegOptions options;
    options.quality = 100;
    folder.write("pic.jpg", images::WriteJpeg(picture, options));
    struct Case {
        const char* name;
        uint32_t depthFlag;
        bool blackKept; // the black rectangle comes back as pixels of value 0
    };
    const Case cases[] = {
        {"pic.jpg", RBMF_16BIT, false},
        {"pic.jpg", RBMF_32BIT, false},
        {"pic.iff", RBMF_16BIT, true},
        {"pic.iff", RBMF_32BIT, true},
        {"pic.rbm", RBMF_16BIT, true},
        {"pic.rbm", RBMF_32BIT, true},
    };
    for (const Case& c : cases) {
        const std::string what
            = std::string(c.name) + (c.depthFlag == RBMF_16BIT ? " as 16 bits" : " as 32 bits");
        BitmapPtr b(RBM_LoadImage(c.name, RBMF_CHUNKY | RBMF_OWNPALETTE | c.depthFlag));
        ASSERT_TRUE(b) << what;
        ASSERT_TRUE(b->flags & c.depthFlag) << what;
        // Every pixel but the black ones is set; a JPEG's black may come back just above 0.
        const int set = expect_mask_follows_pixels(b.get(), what);
        EXPECT_GE(set, b->width * b->height - 6) << what;
        if (c.blackKept) {
            EXPECT_EQ(set, b->width * b->height - 6) << what;
        }

        // Through the keyed copy: the picture shows, and its pixels of value 0 leave the destination alone.
        BitmapPtr destination(RBM_AllocBitmap(b->width, b->height, b->depth, RBMF_CHUNKY | c.depthFlag));
        std::memset(destination->pixels, 0xAA, RBM_PixelBytes(destination.get()));
        RBM_BlitKeyed(b.get(), destination.get(), 0, 0, 0, 0, b->width, b->height);
        const int copied = c.depthFlag == RBMF_32BIT ? 3 : 2;
        for (int y = 0; y < b->height; ++y)
            for (int x = 0; x < b->width; ++x) {
                const uint8_t* s = RBM_Row(b.get(), y) + x * b->bytesPerPixel;
                const uint8_t* d = RBM_Row(destination.get(), y) + x * b->bytesPerPixel;
                const bool shows = mask_bit(b.get(), x, y);
                for (int k = 0; k < copied; ++k)
                    ASSERT_EQ(d[k], shows ? s[k] : 0xAA) << what << " at " << x << "," << y;
            }
    }
    gJpeg = &kNullJpeg;
}

TEST(Masks, TheDisplayLayoutConversionClearsTheBitsOfPixelsItTurnsToZero)
{
    // On a 5-5-5 display green loses its lowest bit: 0x0020 becomes 0, the values beside it do not.
    struct Case {
        uint16_t in;
        bool set;
    };
    const Case cases[] = {{0x0000, false}, {0x0020, false}, {0x0040, true}, {0x001F, true}, {0x0001, true}};
    TestScreen screen(16, {10, 5}, {5, 5}, {0, 5});
    BitmapPtr b(RBM_AllocBitmap(5, 1, 16, RBMF_CHUNKY));
    for (int i = 0; i < 5; ++i)
        std::memcpy(RBM_Row(b.get(), 0) + 2 * i, &cases[i].in, 2);
    RBM_BuildMask(b.get());
    RBM_Convert565(b.get(), 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(mask_bit(b.get(), i, 0), cases[i].set) << std::hex << cases[i].in;
}

TEST(Masks, HalvingBuildsTheSmallerLevelsMask)
{
    // Blocks of 2 x 2: all 0; one pixel of 3 (averages to 0); one pixel of 4 (averages to 1); all 200.
    BitmapPtr source(RBM_AllocBitmap(8, 2, 24, RBMF_CHUNKY));
    BitmapPtr target(RBM_AllocBitmap(4, 1, 24, RBMF_CHUNKY));
    RBM_Row(source.get(), 0)[3 * 2] = 3;
    RBM_Row(source.get(), 1)[3 * 5] = 4;
    for (int y = 0; y < 2; ++y)
        for (int x = 6; x < 8; ++x)
            RBM_Row(source.get(), y)[3 * x] = 200;
    RBM_HalveBitmapByKind(source.get(), target.get());
    EXPECT_EQ(expect_mask_follows_pixels(target.get(), "halved"), 2);
    EXPECT_FALSE(mask_bit(target.get(), 1, 0));
    EXPECT_TRUE(mask_bit(target.get(), 2, 0));
}

TEST(Masks, RemappingClearsTheBitsOfPensWithoutAColour)
{
    // The picture's palette has pens 0..2; pen 5 has no colour and becomes pen 0.
    BitmapPtr target(RBM_AllocBitmap(4, 1, 8, RBMF_CHUNKY | RBMF_OWNPALETTE));
    BitmapPtr picture(RBM_AllocBitmap(4, 1, 8, RBMF_CHUNKY | RBMF_OWNPALETTE));
    ASSERT_TRUE(target && picture);
    target->palette[0] = 3u << 16;
    picture->palette[0] = 3u << 16;
    for (RBM* b : {target.get(), picture.get()})
        for (uint32_t pen = 1; pen < 3; ++pen)
            RBM_PaletteEntry(b->palette, pen)[0] = pen * 0x40404040u;
    const uint8_t pens[4] = {1, 5, 2, 0};
    std::memcpy(picture->pixels, pens, 4);
    RBM_BuildMask(picture.get());
    RBM_BuildPenTable(picture.get(), target->palette);
    EXPECT_EQ(picture->pixels[1], 0);
    EXPECT_EQ(expect_mask_follows_pixels(picture.get(), "remapped"), 2);
}

TEST(Masks, OnlyABitmapsOwnMaskIsBuilt)
{
    // A one-plane bitmap's mask is its pixel plane; a bitmap made without a mask gets none.
    BitmapPtr plane(RBM_AllocBitmap(16, 2, 1, RBMF_OWNPALETTE));
    plane->pixels[0] = 0x81;
    RBM_BuildMask(plane.get());
    EXPECT_EQ(plane->mask, plane->pixels);
    EXPECT_EQ(plane->pixels[0], 0x81);
    BitmapPtr none(RBM_AllocBitmap(16, 2, 8, RBMF_CHUNKY | RBMF_NOMASK));
    none->pixels[0] = 1;
    RBM_BuildMask(none.get());
    EXPECT_EQ(none->mask, nullptr);
    // Several planes: the OR of the planes.
    BitmapPtr planes(RBM_AllocBitmap(16, 2, 3, RBMF_OWNPALETTE));
    planes->pixels[0] = 0x80;
    planes->pixels[2 * planes->planeOffset] = 0x01;
    RBM_BuildMask(planes.get());
    EXPECT_EQ(planes->mask[0], 0x81);
    EXPECT_EQ(planes->mask[1], 0x00);
}
