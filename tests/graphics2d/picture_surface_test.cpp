// Pictures read straight into surfaces of an open screen (the memory display device).
#include <gtest/gtest.h>

#include <cstring>

#include "graphics2d/bitmap.h"
#include "graphics2d/ilbm_reader.h"
#include "graphics2d/image_loader.h"
#include "graphics2d/pixel_access.h"
#include "graphics2d/screen.h"
#include "graphics2d/screen_resources.h"
#include "platform/ddraw/memory_ddraw.h"
#include "platform/jpeg/jpeg.h"
#include "platform/os/scripted_os.h"
#include "system/memory.h"
#include "tests/graphics2d/test_screen.h"
#include "tests/support/temp_folder.h"
#include "tools/images/ilbm_writer.h"
#include "tools/images/jpeg_writer.h"
#include "tools/images/picture.h"
#include "tools/images/stored_writer.h"

namespace {

// The loading picture's request on a 16-bit screen.
constexpr uint32_t kSurface16 = RBMF_16BIT | 0x80002C | RBMF_ROWTABLES;

// Opens a 16-bit double-buffered screen for each test and closes it afterwards. Bitmaps made in a
// test body are destroyed before TearDown runs, so their surfaces go while the screen is still
// open.
class PictureSurface : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The scripted system and the memory display are reset first, so that the screen opens on
        // a state no earlier test has touched.
        scripted_os_reset();
        memory_ddraw_reset();
        gMainWindow = 0;
        gJpeg = &kTurboJpeg;
        gDisplay = GUI_OpenScreen(64, 32, 16, VIDEO_DOUBLE | VIDEO_ASKED40 | VIDEO_DIRECT3D);
        // A failure here skips the test body, but gtest still runs TearDown.
        ASSERT_NE(gDisplay, nullptr);
    }
    void TearDown() override
    {
        GUI_CloseScreen(1);
        gJpeg = &kNullJpeg;
    }

    // The 16-bit pixels of a surface bitmap, row by row.
    static std::string surface_pixels(RBM* bitmap)
    {
        std::string out;
        // A surface has no pixel pointer outside a lock, so the rows can only be read between this
        // call and the unlock. 2 is the answer that counts as failure.
        EXPECT_NE(RBM_LockBitmaps(nullptr, bitmap), 2);
        for (int32_t y = 0; y < bitmap->height; ++y)
            out.append(
                reinterpret_cast<const char*>(RBM_Row(bitmap, y)), static_cast<size_t>(bitmap->width) * 2);
        RBM_UnlockBitmaps(nullptr, bitmap);
        return out;
    }

    // Takes just width * 2 bytes of each row, as surface_pixels does, so that different row
    // lengths in memory do not matter when the two are compared.
    static std::string memory_pixels(const RBM* bitmap)
    {
        std::string out;
        for (int32_t y = 0; y < bitmap->height; ++y)
            out.append(
                reinterpret_cast<const char*>(RBM_Row(bitmap, y)), static_cast<size_t>(bitmap->width) * 2);
        return out;
    }

    TempFolder folder {true};
    // The upper three rows change from left to right and the lower three from top to bottom, so
    // mixed-up columns or rows both show.
    const images::Picture picture = images::ParsePicture(
        "size 24 6\ngradient 0 0 24 6 ff0000 00ff40 h\ngradient 0 3 24 3 000000 ffffff v\n");
};

} // namespace

TEST_F(PictureSurface, StoredFilesMoveIntoASurfaceAndGiveTheirBlockBack)
{
    BitmapPtr source(images::MakeTrueColourBitmap(picture, 16));
    const std::string want = memory_pixels(source.get());
    folder.write("pic.rbm", images::WriteRawBitmap(source.get()));
    folder.write("pic.pck", images::WritePack(source.get()));
    for (const char* name : {"pic.rbm", "pic.pck"}) {
        BitmapPtr b(RBM_ReadBitmapFile(name, kSurface16));
        ASSERT_TRUE(b) << name;
        // Read into memory, such a file keeps its block and RBMF_FILEBLOCK. Here the pixels have
        // moved to the surface, so the flag, the size and the pointer must all be gone.
        EXPECT_TRUE(b->flags & RBMF_SURFACE) << name;
        EXPECT_FALSE(b->flags & RBMF_FILEBLOCK) << name;
        EXPECT_EQ(b->blockSize, 0) << name;
        EXPECT_EQ(b->pixels, nullptr) << name;
        EXPECT_EQ(surface_pixels(b.get()), want) << name;
    }
}

TEST_F(PictureSurface, IlbmAndJpegPicturesLoadIntoSixteenBitSurfaces)
{
    folder.write("pic.iff", images::WriteIlbm(picture, 24));
    BitmapPtr iff(RBM_LoadImage("pic.iff", kSurface16));
    ASSERT_TRUE(iff);
    EXPECT_TRUE(iff->flags & RBMF_SURFACE);
    // The ILBM stores 24 bits without loss, so the result must equal the picture converted
    // directly to 16 bits.
    BitmapPtr expected(images::MakeTrueColourBitmap(picture, 16));
    EXPECT_EQ(surface_pixels(iff.get()), memory_pixels(expected.get()));

    images::JpegOptions options;
    options.quality = 100;
    folder.write("load640.jpg", images::WriteJpeg(picture, options));
    BitmapPtr jpeg(RBM_LoadImage("load640.jpg", kSurface16));
    ASSERT_TRUE(jpeg);
    EXPECT_TRUE(jpeg->flags & RBMF_SURFACE);
    EXPECT_EQ(jpeg->width, 24);
    EXPECT_EQ(jpeg->depth, 16);
    // The same picture decoded into memory and converted by hand.
    BitmapPtr memory(RBM_ReadJpegFile("load640.jpg"));
    ASSERT_TRUE(memory);
    std::string want;
    for (int32_t y = 0; y < memory->height; ++y)
        for (int32_t x = 0; x < memory->width; ++x) {
            // Three bytes a pixel with blue first. Blue 64, green 255 and red 0 give 63 << 5 | 8 =
            // 0x07E8, stored low byte first as E8 07.
            const uint8_t* p = RBM_Row(memory.get(), y) + 3 * x;
            const uint16_t v = static_cast<uint16_t>((p[2] >> 3) << 11 | (p[1] >> 2) << 5 | p[0] >> 3);
            want += static_cast<char>(v & 0xFF);
            want += static_cast<char>(v >> 8);
        }
    EXPECT_EQ(surface_pixels(jpeg.get()), want);
}

TEST_F(PictureSurface, ChainedFilesAreNotReadIntoSurfaces)
{
    BitmapPtr first(images::MakeTrueColourBitmap(picture, 16));
    first->next = images::MakeTrueColourBitmap(picture, 16);
    first->flags |= RBMF_CHAIN;
    folder.write("two.rbm", images::WriteRawBitmap(first.get()));
    EXPECT_FALSE(BitmapPtr(RBM_ReadBitmapFile("two.rbm", kSurface16)));
    // The same file loads once the surface flag is taken out, so the refusal above comes from the
    // request and not from the file.
    EXPECT_TRUE(BitmapPtr(RBM_ReadBitmapFile("two.rbm", kSurface16 & ~RBMF_SURFACE)));
}
