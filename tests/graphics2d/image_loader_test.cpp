/*
 * Checks how picture files become bitmaps, for JPEG, stored bitmap and ILBM files, including the
 * conversion to the depth asked for. JPEG decoding goes through the global device gJpeg, which the
 * fixture sets to TurboJPEG before each of its tests and to the null device afterwards. Expected
 * JPEG pixels come from a direct TurboJPEG decode of the same bytes, because lossy compression
 * keeps them from matching the source picture. Loads also leave their mark in gLoadedBitmapFlags,
 * which is read straight after the load it belongs to.
 */
#include "graphics2d/image_loader.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <vector>

#include "graphics2d/ilbm_reader.h"
#include "graphics2d/stored_bitmap.h"
#include "platform/jpeg/jpeg.h"
#include "tests/graphics2d/test_screen.h"
#include "tests/support/temp_folder.h"
#include "tools/images/ilbm_writer.h"
#include "tools/images/jpeg_writer.h"
#include "tools/images/picture.h"
#include "tools/images/stored_writer.h"

namespace {

class WithTurboJpeg : public testing::Test {
protected:
    void SetUp() override { gJpeg = &kTurboJpeg; }
    // Without this the device would stay set for later tests, and the plain test that expects the
    // null device would fail.
    void TearDown() override { gJpeg = &kNullJpeg; }
    TempFolder folder {true};
};

// Builds the picture from a text description: for 20 by 3 the gradient line starts with 0 0 20 3,
// so it covers the whole picture.
images::Picture gradient(int32_t width, int32_t height)
{
    return images::ParsePicture("size " + std::to_string(width) + " " + std::to_string(height)
        + "\ngradient 0 0 " + std::to_string(width) + " " + std::to_string(height) + " 204060 f0a010 h\n");
}

images::Picture solid(int32_t width, int32_t height, const char* rgb)
{
    return images::ParsePicture(
        "size " + std::to_string(width) + " " + std::to_string(height) + "\ncolour a " + rgb + "\nfill a\n");
}

// The same file decoded straight by TurboJPEG, rows of `pitch` bytes.
std::vector<uint8_t> direct_decode(
    const std::string& jpeg, int32_t* width, int32_t* height, int32_t pitchWidth)
{
    tjhandle handle = tjInitDecompress();
    int w = 0, h = 0, sub = 0, space = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(jpeg.data());
    tjDecompressHeader3(handle, data, jpeg.size(), &w, &h, &sub, &space);
    // The header has to be read first, since the height sets the size. Bytes past the real width
    // stay 0, so callers compare only the first w pixels of a row.
    std::vector<uint8_t> pixels(static_cast<size_t>(3 * pitchWidth * h));
    // The blue, green, red order matches the bytes of a 24-bit bitmap, so rows can be compared as
    // raw memory.
    tjDecompress2(handle, data, jpeg.size(), pixels.data(), w, 3 * pitchWidth, h, TJPF_BGR, 0);
    tjDestroy(handle);
    *width = w;
    *height = h;
    return pixels;
}

} // namespace

// Widths go up to a multiple of 8, here from 101 to 104, which gives rows of 104 * 3 = 312 bytes.
// The three added pixels of each row must equal pixel 100, the last real one.
TEST_F(WithTurboJpeg, JpegWidthIsRoundedUpAndThePadRepeatsTheEdge)
{
    const std::string jpeg = images::WriteJpeg(gradient(101, 7));
    folder.write("pic.jpg", jpeg);
    BitmapPtr b(RBM_ReadJpegFile("pic.jpg"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->width, 104);
    EXPECT_EQ(b->height, 7);
    EXPECT_EQ(b->depth, 24);
    EXPECT_EQ(b->bytesPerPixel, 3);
    EXPECT_EQ(b->rowBytes, 312);
    EXPECT_EQ(b->rowStep, 312);
    EXPECT_EQ(b->flags, 0x224u);
    EXPECT_EQ(b->penCount, 0);
    EXPECT_EQ(b->palette, nullptr);
    EXPECT_EQ(b->mask, nullptr);
    int32_t w, h;
    const std::vector<uint8_t> direct = direct_decode(jpeg, &w, &h, 104);
    ASSERT_EQ(w, 101);
    for (int32_t y = 0; y < 7; ++y) {
        const uint8_t* row = RBM_Row(b.get(), y);
        ASSERT_EQ(0, std::memcmp(row, direct.data() + static_cast<size_t>(y) * 312, 101 * 3)) << "row " << y;
        for (int32_t x = 101; x < 104; ++x)
            ASSERT_EQ(0, std::memcmp(row + 3 * x, row + 3 * 100, 3)) << x << "," << y;
    }
}

TEST_F(WithTurboJpeg, LoadImageReadsJpegNamesInAnyCase)
{
    const std::string jpeg = images::WriteJpeg(solid(16, 8, "ff0000"));
    struct Case {
        const char* name;
        bool jpeg;
    };
    // The bytes are the same under each name, so the name alone decides: the ending has to be .jpg
    // in any mix of cases, and .jpeg or a further ending gives null.
    const Case cases[]
        = {{"a.jpg", true}, {"b.JPG", true}, {"c.JpG", true}, {"d.jpeg", false}, {"e.jpg.bak", false}};
    for (const Case& c : cases) {
        folder.write(c.name, jpeg);
        BitmapPtr b(RBM_LoadImage(c.name, RBMF_CHUNKY | RBMF_24BIT | RBMF_OWNPALETTE));
        EXPECT_EQ(b != nullptr, c.jpeg) << c.name;
        if (b) {
            // Red ends up in byte 2.
            EXPECT_GT(b->pixels[2], 240) << c.name;
            EXPECT_LT(b->pixels[0], 16) << c.name;
            EXPECT_LT(b->pixels[1], 16) << c.name;
        }
    }
}

TEST_F(WithTurboJpeg, GreyPicturesComeOutAsEqualChannels)
{
    images::JpegOptions options;
    options.grey = true;
    folder.write("grey.jpg", images::WriteJpeg(gradient(24, 4), options));
    BitmapPtr b(RBM_ReadJpegFile("grey.jpg"));
    ASSERT_TRUE(b);
    for (int32_t x = 0; x < 24; ++x) {
        const uint8_t* p = RBM_Row(b.get(), 2) + 3 * x;
        EXPECT_EQ(p[0], p[1]);
        EXPECT_EQ(p[1], p[2]);
    }
}

TEST_F(WithTurboJpeg, BadJpegFilesAnswerNull)
{
    const std::string jpeg = images::WriteJpeg(gradient(16, 16));
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"not a picture", "hello, world"},
        {"header only", jpeg.substr(0, 20)},
        {"cut short", jpeg.substr(0, jpeg.size() / 2)},
    };
    for (const Case& c : cases) {
        folder.write("bad.jpg", c.bytes);
        BitmapPtr b(RBM_LoadImage("bad.jpg", RBMF_CHUNKY | RBMF_24BIT));
        if (std::string(c.what) == "cut short" && b)
            continue; // TurboJPEG may decode a truncated scan with a warning
        EXPECT_FALSE(b) << c.what;
    }
    EXPECT_FALSE(BitmapPtr(RBM_LoadImage("missing.jpg", RBMF_CHUNKY | RBMF_24BIT)));
}

TEST(JpegDevice, NullDeviceDecodesNothing)
{
    TempFolder folder(true);
    folder.write("pic.jpg", images::WriteJpeg(gradient(8, 8)));
    EXPECT_EQ(gJpeg, &kNullJpeg);
    EXPECT_FALSE(BitmapPtr(RBM_ReadJpegFile("pic.jpg")));
}

TEST_F(WithTurboJpeg, JpegConvertsToTheWantedDepth)
{
    const std::string jpeg = images::WriteJpeg(gradient(20, 3));
    folder.write("pic.jpg", jpeg);
    int32_t w, h;
    const std::vector<uint8_t> direct = direct_decode(jpeg, &w, &h, 24);
    struct Case {
        uint32_t flags;
        int16_t depth;
    };
    const Case cases[] = {
        {RBMF_CHUNKY | RBMF_16BIT | RBMF_OWNPALETTE, 16},
        {RBMF_CHUNKY | RBMF_32BIT | RBMF_OWNPALETTE, 32},
        {RBMF_CHUNKY | RBMF_24BIT | RBMF_OWNPALETTE, 24},
    };
    for (const Case& c : cases) {
        BitmapPtr b(RBM_LoadImage("pic.jpg", c.flags));
        ASSERT_TRUE(b) << c.depth;
        EXPECT_EQ(b->depth, c.depth);
        EXPECT_EQ(b->width, 24);
        for (int32_t x = 0; x < 20; ++x) {
            const uint8_t* bgr = direct.data() + 24 * 3 + 3 * x;
            const uint8_t* p = RBM_Row(b.get(), 1) + b->bytesPerPixel * x;
            if (c.depth == 16) {
                const uint16_t want
                    = static_cast<uint16_t>((bgr[2] >> 3) << 11 | (bgr[1] >> 2) << 5 | bgr[0] >> 3);
                ASSERT_EQ(static_cast<uint16_t>(p[0] | p[1] << 8), want) << x;
            } else {
                ASSERT_EQ(0, std::memcmp(p, bgr, 3)) << x;
            }
        }
    }
}

TEST(LoadImage, ConvertsStoredFilesButNotIlbm)
{
    TempFolder folder(true);
    const images::Picture picture = gradient(18, 2);
    BitmapPtr source(images::MakeTrueColourBitmap(picture, 24));
    folder.write("pic.rbm", images::WriteRawBitmap(source.get()));
    folder.write("pic.iff", images::WriteIlbm(picture, 24));

    // A raw 24-bit file asked for as 16-bit: read in its own layout, then converted.
    BitmapPtr raw(RBM_LoadImage("pic.rbm", RBMF_CHUNKY | RBMF_16BIT | RBMF_OWNPALETTE));
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->depth, 16);
    const images::Rgb c = picture.pixels[5];
    EXPECT_EQ(static_cast<uint16_t>(raw->pixels[10] | raw->pixels[11] << 8),
        (c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3);
    EXPECT_EQ(gLoadedBitmapFlags, static_cast<int32_t>(RBMF_CHUNKY | RBMF_OWNPALETTE | RBMF_24BIT));
    // A pair that has no converter answers null.
    EXPECT_FALSE(BitmapPtr(RBM_LoadImage("pic.rbm", RBMF_CHUNKY | RBMF_OWNPALETTE)));

    // The ILBM reader builds the wanted depth itself; its pictures are never converted afterwards.
    BitmapPtr iff(RBM_LoadImage("pic.iff", RBMF_CHUNKY | RBMF_16BIT | RBMF_OWNPALETTE));
    ASSERT_TRUE(iff);
    EXPECT_EQ(gLoadedBitmapFlags, -1);
    EXPECT_EQ(static_cast<uint16_t>(iff->pixels[10] | iff->pixels[11] << 8),
        (c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3);
    EXPECT_FALSE(
        BitmapPtr(RBM_LoadImage("pic.iff", RBMF_CHUNKY | RBMF_16BIT | RBMF_OWNPALETTE | RBMF_SURFACE)));
}

TEST_F(WithTurboJpeg, CmykPicturesAreRefused)
{
    tjhandle handle = tjInitCompress();
    std::vector<uint8_t> cmyk(8 * 8 * 4, 0x40);
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    ASSERT_EQ(tjCompress2(handle, cmyk.data(), 8, 0, 8, TJPF_CMYK, &jpeg, &size, TJSAMP_444, 90, 0), 0);
    folder.write("cmyk.jpg", std::string(reinterpret_cast<const char*>(jpeg), size));
    tjFree(jpeg);
    tjDestroy(handle);
    EXPECT_FALSE(BitmapPtr(RBM_ReadJpegFile("cmyk.jpg")));
}
