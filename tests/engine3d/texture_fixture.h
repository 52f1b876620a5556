#pragma once
// The 3-D base over the recording device with a 16-bit (5-6-5) screen that has the GUI palette and the
// 3-D device's texture formats, the Direct3D flags of an open device, a data root in a temporary folder that
// the texture files are written into, and TurboJPEG. Slots, textures, the cache and the material table are
// cleared at the end.

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "engine3d/services.h"
#include "graphics2d/services.h"
#include "platform/jpeg/jpeg.h"
#include "tests/engine3d/engine3d_fixture.h"
#include "tests/graphics2d/test_screen.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_system_base.h"
#include "tests/support/texture_device.h"
#include "tools/images/jpeg_writer.h"
#include "tools/images/picture.h"

// The settings' Direct3D flags as the device's open leaves them on the one device: the defaults with
// ONE, ONE blending, alpha textures off and colour keys on.
constexpr uint32_t kDefaultD3DFlags = 0x283a95e | 0x40000 | D3DF_NOALPHATEXTURES | D3DF_COLOURKEYS;

class TextureTest : public Engine3DTest {
protected:
    void SetUp() override
    {
        Engine3DTest::SetUp();
        savedJpeg_ = gJpeg;
        gJpeg = &kTurboJpeg;
        gSystemBase->d3dFlags = kDefaultD3DFlags;
        ASSERT_EQ(GUI_InitPens(), 1);
        R3D_ClearTextureSlots();
        gCacheClockOffset = 0;
        gTextureLoads = gTextureSwaps = 0;
        textures.emplace(screen.record());
        ASSERT_TRUE(textures->chosen());
    }
    void TearDown() override
    {
        R3D_FreeTextures();
        textures.reset();
        gMaterials = kBuiltInMaterials;
        gJpeg = savedJpeg_;
        Engine3DTest::TearDown();
    }
    // A square texture file of one colour (RRGGBB), or a grey alpha mask of one level.
    void writeTexture(int32_t number, int32_t size, const char* colour = "808080")
    {
        const std::string source = "size " + std::to_string(size) + " " + std::to_string(size) + "\ncolour a "
            + colour + "\nfill a\n";
        folder.write("Tex/true/" + std::to_string(number) + ".jpg",
            images::WriteJpeg(images::ParsePicture(source), {100, false, false}));
    }
    void writeMask(int32_t number, int32_t size, int level)
    {
        char colour[8];
        std::snprintf(colour, sizeof colour, "%02x%02x%02x", level, level, level);
        const std::string source = "size " + std::to_string(size) + " " + std::to_string(size) + "\ncolour a "
            + colour + "\nfill a\n";
        folder.write("Tex/true/x" + std::to_string(number) + ".jpg",
            images::WriteJpeg(images::ParsePicture(source), {100, true, false}));
    }
    // The first pixel of a 16-bit slot bitmap.
    static uint16_t firstPixel(RBM* bitmap)
    {
        uint16_t v = 0;
        if (RBM_LockBitmaps(nullptr, bitmap) == 2)
            return v;
        std::memcpy(&v, bitmap->pixels, 2);
        RBM_UnlockBitmaps(nullptr, bitmap);
        return v;
    }

    TempFolder folder {true};
    TestSystemBase system;
    TestScreen screen = TestScreen::Rgb565();
    std::optional<TextureDevice> textures;

private:
    const PlatformJpeg* savedJpeg_ = nullptr;
};
