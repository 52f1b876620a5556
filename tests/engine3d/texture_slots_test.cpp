// The texture slots: the drawable slots' bitmaps handed out for drawing, marked changed, released once per
// open of the screen.
#include "engine3d/texture_slots.h"

#include <gtest/gtest.h>

#include <optional>

#include "engine3d/b3d_base.h"
#include "graphics2d/services.h"
#include "tests/graphics2d/test_screen.h"
#include "tests/support/test_system_base.h"
#include "tests/support/texture_device.h"

namespace {
// A 16-bit screen with the GUI palette, and the 3-D base with cleared slots.
class TextureSlots : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(GUI_InitPens(), 1);
        ASSERT_NE(B3D_OpenBase(), nullptr);
        R3D_ClearTextureSlots();
        textures.emplace(screen.record());
        // Slots hand out bitmaps only once the device's formats are chosen, so a failure here
        // stops the test before null bitmaps confuse its results.
        ASSERT_TRUE(textures->chosen());
    }
    void TearDown() override
    {
        // The slots let go of their bitmaps first, while the texture device and the 3-D base are
        // still there.
        R3D_FreeTextures();
        textures.reset();
        B3D_CloseBase();
    }
    TestSystemBase system;
    TestScreen screen = TestScreen::Rgb565();
    std::optional<TextureDevice> textures;
};
} // namespace

TEST_F(TextureSlots, TheDrawableSlotsHandOutBlankBitmapsOfTheirSize)
{
    struct Case {
        int32_t slot;
        int16_t size; // 0: no bitmap
    };
    // The neighbours of the drawable slots, such as 60, 67, 235 and 237, must answer null, and so
    // must -1, which is no valid index.
    const Case cases[] = {{60, 0}, {61, 256}, {62, 128}, {65, 128}, {66, 128}, {67, 0}, {235, 0}, {236, 256},
        {237, 0}, {280, 0}, {281, 0}, {-1, 0}};
    for (const Case& c : cases) {
        RBM* bitmap = R3D_LockTexture(c.slot, 1);
        if (!c.size) {
            EXPECT_EQ(bitmap, nullptr) << c.slot;
            continue;
        }
        ASSERT_NE(bitmap, nullptr) << c.slot;
        EXPECT_EQ(bitmap->width, c.size) << c.slot;
        EXPECT_EQ(bitmap->height, c.size) << c.slot;
        EXPECT_EQ(bitmap->depth, 16);
        // The screen's colours: pen 2 is white, pen 4 red.
        EXPECT_EQ(RBM_PenToPixel16(bitmap, 2), 0xFFFF);
        EXPECT_EQ(RBM_PenToPixel16(bitmap, 4), 0xF800);
        EXPECT_EQ(R3D_LockTexture(c.slot, 1), bitmap) << c.slot; // made once
    }
}

TEST_F(TextureSlots, ModeZeroMarksTheBitmapChangedAndAnswersNone)
{
    RBM* bitmap = R3D_LockTexture(65, 1);
    ASSERT_NE(bitmap, nullptr);
    // Handing the bitmap out for drawing leaves bit 0 of changed clear; the mode 0 call that
    // follows sets it.
    EXPECT_EQ(gTextureSlots[65].changed & 1, 0u);
    EXPECT_EQ(R3D_LockTexture(65, 0), nullptr);
    EXPECT_EQ(gTextureSlots[65].changed & 1, 1u);
    EXPECT_EQ(gTextureSlots[65].bitmap, bitmap);
}

TEST_F(TextureSlots, NoSlotIsHandedOutBeforeThe3DBaseItsFormatsOrTheScreen)
{
    B3D_CloseBase();
    EXPECT_EQ(R3D_LockTexture(65, 1), nullptr);
    ASSERT_NE(B3D_OpenBase(), nullptr);
    EXPECT_EQ(R3D_LockTexture(65, 1), nullptr); // a new base has no formats yet
    ASSERT_EQ(R3D_ChooseTextureFormats(), 1);
    DisplayRecord* display = gDisplay;
    // Only the screen is taken away here. The last call, with it put back, shows that base,
    // formats and screen together are enough.
    gDisplay = nullptr;
    EXPECT_EQ(R3D_LockTexture(65, 1), nullptr);
    gDisplay = display;
    EXPECT_NE(R3D_LockTexture(65, 1), nullptr);
}

TEST_F(TextureSlots, FreeingTheTexturesGivesTheBitmapsBack)
{
    // The caches are flushed before both readings of gAllocatedBytes, so that memory they merely
    // keep for reuse does not look like a bitmap still held.
    SYS_FlushMemCaches();
    const uint64_t held = gAllocatedBytes;
    ASSERT_NE(R3D_LockTexture(61, 1), nullptr);
    ASSERT_NE(R3D_LockTexture(65, 1), nullptr);
    // Slot 65 is marked changed so that the free has a flag to clear as well as a bitmap.
    R3D_LockTexture(65, 0);
    R3D_FreeTextures();
    EXPECT_EQ(gTextureSlots[61].bitmap, nullptr);
    EXPECT_EQ(gTextureSlots[65].bitmap, nullptr);
    EXPECT_EQ(gTextureSlots[65].changed, 0u);
    SYS_FlushMemCaches();
    EXPECT_EQ(gAllocatedBytes, held);
}
