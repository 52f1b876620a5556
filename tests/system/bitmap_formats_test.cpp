/*
 * Checks how R3D_SetDefaultFormats fills the bitmap words of the system record from the base word
 * and the double-buffer global. The fixture installs a zeroed record of its own, each test sets
 * the two inputs there and compares the result, and TearDown hands the old record back and clears
 * the global.
 */
#include "system/bitmap_formats.h"

#include <gtest/gtest.h>

#include "system/system_base.h"

namespace {
// A bare record: the derivation reads and writes only the bitmap words.
class DefaultFormatsTest : public testing::Test {
protected:
    void SetUp() override
    {
        saved_ = gSystemBase;
        gSystemBase = &base_;
    }
    void TearDown() override
    {
        gSystemBase = saved_;
        gDisplayDoubleBuffered = 0;
    }

    SystemBase base_ = {};
    SystemBase* saved_ = nullptr;
};
} // namespace

TEST_F(DefaultFormatsTest, DerivesTheSixWordsFromTheBaseFormat)
{
    struct Case {
        uint32_t base;
        int32_t doubleBuffered;
        uint32_t words[kBitmapWords];
    };
    // The base bits are merged into four of the six derived words and the third and fifth stay
    // fixed: 0x80000 with 0x80002C gives 0x88002C. Without double buffering the sixth word also
    // has 0x40, hence 0x89006C against 0x89002C.
    const Case cases[] = {
        {0, 0, {0, 0x80002C, 0x800000, 0x800834, 0x800830, 0x81006C, 0x810024}},
        {0x100000, 1, {0x100000, 0x90002C, 0x800000, 0x900834, 0x800830, 0x91002C, 0x910024}},
        {0x80000, 1, {0x80000, 0x88002C, 0x800000, 0x880834, 0x800830, 0x89002C, 0x890024}},
        {0x80000, 0, {0x80000, 0x88002C, 0x800000, 0x880834, 0x800830, 0x89006C, 0x890024}},
    };
    for (const Case& c : cases) {
        base_.bitmapFlags[BMW_BASE] = c.base;
        gDisplayDoubleBuffered = c.doubleBuffered;
        R3D_SetDefaultFormats();
        for (int i = 0; i < kBitmapWords; ++i)
            EXPECT_EQ(base_.bitmapFlags[i], c.words[i]) << std::hex << "base " << c.base << " word " << i + 1;
    }
}

TEST_F(DefaultFormatsTest, ALaterDerivationDropsTheRowTablesFlagOfStartUp)
{
    R3D_SetDefaultFormats();
    base_.bitmapFlags[BMW_PICTURE] |= 0x10000;
    base_.bitmapFlags[BMW_SCREEN_BUFFER] |= 0x10000;
    base_.bitmapFlags[BMW_BASE] = 0x100000;
    gDisplayDoubleBuffered = 1;
    R3D_SetDefaultFormats();
    // The picture word is 0x100000 with 0x80002C, without the 0x10000 set by hand; the screen
    // buffer word has that bit from the derivation itself.
    EXPECT_EQ(base_.bitmapFlags[BMW_PICTURE], 0x90002Cu);
    EXPECT_EQ(base_.bitmapFlags[BMW_SCREEN_BUFFER], 0x91002Cu);
}
