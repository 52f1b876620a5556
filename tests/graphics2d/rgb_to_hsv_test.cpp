#include "graphics2d/pens.h"

#include <gtest/gtest.h>

TEST(RgbToHsv, HueSaturationAndValue)
{
    struct Case {
        Fixed r, g, b;
        Fixed h, s, v;
    };
    const Case cases[] = {
        {0x10000, 0, 0, 0, 0x10000, 0x10000},
        {0, 0x8000, 0, 120 << 16, 0x10000, 0x8000},
        {0, 0, 0x4000, 240 << 16, 0x10000, 0x4000},
        // Red largest with blue above green: the hue wraps below 360.
        {0x10000, 0, 0x8000, (360 << 16) - 30 * 0x10000, 0x10000, 0x10000},
        // Red and green equal and largest: red's formula.
        {0x10000, 0x10000, 0, 60 << 16, 0x10000, 0x10000},
        {0x10000, 0x8000, 0x8000, 0, 0x8000, 0x10000},
        // Greys: hue 1, no saturation; black too.
        {0x4000, 0x4000, 0x4000, 1, 0, 0x4000},
        {0, 0, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        const Fixed rgb[3] = {c.r, c.g, c.b};
        Fixed hsv[3];
        R3D_RgbToHsv(rgb, hsv);
        EXPECT_EQ(hsv[0], c.h) << std::hex << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(hsv[1], c.s) << std::hex << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(hsv[2], c.v) << std::hex << c.r << "," << c.g << "," << c.b;
    }
}
