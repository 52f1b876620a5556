// The sample tree's textures load into their slots in the texture format, each of a size that has a
// texture-cache class, and the alpha mask fits its texture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine3d/services.h"
#include "graphics2d/services.h"
#include "platform/jpeg/jpeg.h"
#include "tests/graphics2d/test_screen.h"
#include "tests/support/test_system_base.h"
#include "tests/support/texture_device.h"

TEST(SampleTextures, EveryTextureOfTheTreeLoadsInACacheClass)
{
    const std::string previous = std::filesystem::current_path();
    ASSERT_EQ(chdir(CORVANE_DATA_ROOT), 0);
    const PlatformJpeg* savedJpeg = gJpeg;
    gJpeg = &kTurboJpeg;
    {
        TestSystemBase system;
        gSystemBase->d3dFlags = D3DF_TEXTURES | D3DF_NOALPHATEXTURES;
        TestScreen screen = TestScreen::Rgb565();
        ASSERT_NE(B3D_OpenBase(), nullptr);
        R3D_ClearTextureSlots();
        {
            TextureDevice device(screen.record());
            ASSERT_TRUE(device.chosen());
            int32_t textures = 0;
            for (const auto& entry : std::filesystem::directory_iterator("Tex/true")) {
                const std::string name = entry.path().stem().string();
                if (name[0] == 'x')
                    continue;
                const int32_t slot = std::stoi(name);
                ASSERT_TRUE(slot >= 23 && slot <= 249) << name;
                EXPECT_EQ(gMaterials[slot].texture, slot);
                ASSERT_EQ(R3D_LoadTextureSlot(slot, slot), 1) << name;
                const RBM* bitmap = gTextureSlots[slot].bitmap;
                EXPECT_GT(R3D_CacheClass(bitmap->width, bitmap->height, R3D_SlotCacheKind(slot)), 0) << name;
                ++textures;
            }
            EXPECT_GE(textures, 20);
            // The alpha mask of the sun's glow: alpha textures on, the mask read into the 4-4-4-4 texture.
            R3D_FreeTextures();
            gSystemBase->d3dFlags &= ~D3DF_NOALPHATEXTURES;
            ASSERT_EQ(R3D_LoadTextureSlot(69, 69), 1);
            RBM* glow = gTextureSlots[69].bitmap;
            ASSERT_EQ(RBM_LockBitmaps(nullptr, glow), 1);
            uint16_t corner, centre;
            std::memcpy(&corner, RBM_Row(glow, 0), 2);
            std::memcpy(&centre, RBM_Row(glow, 32) + 2 * 32, 2);
            RBM_UnlockBitmaps(nullptr, glow);
            EXPECT_LE(corner >> 12, 1); // the mask's black edge
            EXPECT_GE(centre >> 12, 14); // its white core
            R3D_FreeTextures();
        }
        B3D_CloseBase();
    }
    gJpeg = savedJpeg;
    ASSERT_EQ(chdir(previous.c_str()), 0);
}
