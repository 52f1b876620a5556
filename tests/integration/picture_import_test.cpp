// Pictures on FFmpeg's decoders and scaler, as the logo dialog imports them: a small picture in each
// lossless format reads back pixel for pixel, the sample tree's built-in logos read, and an imported
// picture resampled to 128 x 128 matches its golden picture (CORVANE_UPDATE_GOLDEN=1 writes it anew).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "dialogs/logo_dialog.h"
#include "dialogs/logo_texture.h"
#include "platform/image/image.h"
#include "system/services.h"
#include "tests/integration/golden_picture.h"

namespace {

const std::string kSeeds = std::string(CORVANE_SOURCE_DIR) + "/fuzz/corpus/logo_fuzz/";

class PictureImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        static char arg0[] = "WinCalled";
        static char* args[] = {arg0, nullptr};
        ASSERT_NE(SYS_OpenSystemBase(1, args, 0, &gSystemDescription), nullptr);
        gImages = &kFfmpegImages;
    }
    void TearDown() override
    {
        gImages = &kNullImages;
        SYS_CloseSystemBase(1);
    }
};

// The seeds hold 4 x 3 pixels of red 60 x, green 80 y and blue 200.
TEST_F(PictureImport, EachLosslessFormatReadsBackPixelForPixel)
{
    for (const char* ending : {"bmp", "tga", "png", "pcx", "tif"}) {
        RgbPicture picture;

        ASSERT_TRUE(DLG_LoadPicture((kSeeds + "seed." + ending).c_str(), &picture)) << ending;
        ASSERT_EQ(picture.width, 4) << ending;
        ASSERT_EQ(picture.height, 3) << ending;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                const uint8_t* p = &picture.pixels[static_cast<size_t>(y * 4 + x) * 3];
                EXPECT_EQ(p[0], x * 60) << ending << " " << x << "," << y;
                EXPECT_EQ(p[1], y * 80) << ending << " " << x << "," << y;
                EXPECT_EQ(p[2], 200) << ending << " " << x << "," << y;
            }
    }
    RgbPicture gif;
    ASSERT_TRUE(DLG_LoadPicture((kSeeds + "seed.gif").c_str(), &gif));
    EXPECT_EQ(gif.width, 1);
    EXPECT_EQ(gif.pixels, (std::vector<uint8_t> {255, 0, 0}));
}

TEST_F(PictureImport, BytesThatAreNoPictureOfTheirEndingDoNotRead)
{
    RgbPicture picture;
    // A PNG file named as a bitmap is read by the bitmap decoder, which refuses it.
    const std::string png = kSeeds + "seed.png";
    const std::string renamed = std::filesystem::temp_directory_path() / "corvane_seed_png.bmp";
    std::filesystem::copy_file(png, renamed, std::filesystem::copy_options::overwrite_existing);
    EXPECT_FALSE(DLG_LoadPicture(renamed.c_str(), &picture));
    std::filesystem::remove(renamed);
    EXPECT_FALSE(DLG_LoadPicture((kSeeds + "missing.png").c_str(), &picture));
}

TEST_F(PictureImport, TheSampleTreesBuiltInLogosRead)
{
    const std::string previous = std::filesystem::current_path();
    ASSERT_EQ(chdir(CORVANE_DATA_ROOT), 0);
    for (int i = 0; i < kBuiltInLogos; ++i) {
        RgbPicture picture;
        EXPECT_TRUE(DLG_LoadPicture(DLG_BuiltInLogoFile(i), &picture)) << i;
        EXPECT_EQ(picture.width, 96) << i;
    }
    ASSERT_EQ(chdir(previous.c_str()), 0);
}

TEST_F(PictureImport, AnImportedPictureIsResampledTo128By128)
{
    RgbPicture picture, logo;
    ASSERT_TRUE(DLG_LoadPicture((kSeeds + "seed.bmp").c_str(), &picture));
    ASSERT_TRUE(gImages->resample(picture, kLogoSide, kLogoSide, &logo));
    ASSERT_EQ(logo.pixels.size(), static_cast<size_t>(kLogoBytes));
    std::vector<uint32_t> pixels(static_cast<size_t>(kLogoSide) * kLogoSide);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint32_t {logo.pixels[3 * i]} << 16 | uint32_t {logo.pixels[3 * i + 1]} << 8
            | logo.pixels[3 * i + 2];
    expect_golden_picture(
        picture_of(pixels, kLogoSide, kLogoSide, true), "logo_import", 3, std::filesystem::current_path());
    RgbPicture refused;
    EXPECT_FALSE(gImages->resample(picture, 0, kLogoSide, &refused));
    EXPECT_FALSE(gImages->resample(RgbPicture {}, kLogoSide, kLogoSide, &refused));
}

} // namespace
