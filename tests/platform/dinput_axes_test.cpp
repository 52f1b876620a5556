// The axis ranges, dead zones and hat directions both input back ends apply.

#include <gtest/gtest.h>

#include "platform/dinput/dinput.h"

// The dead zone counts in ten-thousandths of 32767, and the travel left outside it is stretched
// over the full range. With 2000, 6553 units are dead and 26214 remain, so 6554 gives 65535 /
// 26214 = 2.5, rounded to 3, and -6554 mirrors it. Raw -32768 reads the same as -32767.
TEST(DInputAxes, RawValuesFillTheRangeOutsideTheDeadZone)
{
    struct Case {
        int32_t raw;
        DIAxisSetting setting;
        int32_t value;
    };
    const DIAxisSetting stick = {-65535, 65535, 0};
    const DIAxisSetting zoned = {-65535, 65535, 2000}; // 6553 raw units each side
    const DIAxisSetting lever = {0, 65535, 0};
    const Case cases[] = {
        {0, stick, 0}, {1, stick, 2}, {-1, stick, -2}, {32767, stick, 65535}, {-32767, stick, -65535},
        {-32768, stick, -65535}, {6553, zoned, 0}, {6554, zoned, 3}, {-6554, zoned, -3},
        {32767, zoned, 65535}, {-32768, lever, 0}, {0, lever, 32768}, {32767, lever, 65535},
        {32767, {-65535, 65535, 10000}, 0}, // all dead
        {32767, {-65535, 65535, 9999}, 65535}, {100, {5, 1, 0}, 5}, // an empty range answers its minimum
    };
    for (const Case& c : cases)
        EXPECT_EQ(PLAT_ScaleAxis(c.raw, c.setting), c.value)
            << c.raw << " in " << c.setting.minimum << ".." << c.setting.maximum << " zone "
            << c.setting.deadZone;
}

// Holds because the range is symmetric about 0; the one-sided lever range above rests at 32768.
TEST(DInputAxes, OppositePositionsReadOppositeValues)
{
    const DIAxisSetting zoned = {-65535, 65535, 1500};
    for (int32_t raw = 0; raw <= 32767; raw += 97)
        EXPECT_EQ(PLAT_ScaleAxis(-raw, zoned), -PLAT_ScaleAxis(raw, zoned)) << raw;
}

// Bits 1, 2, 4 and 8 are up, right, down and left, clockwise from 0. Two neighbours give the
// diagonal, such as 4 + 8 for 22500. No bit, or opposite bits together, answer 0xFFFFFFFF.
TEST(DInputAxes, HatBitsBecomeHundredthsOfADegree)
{
    const std::pair<uint8_t, uint32_t> cases[] = {{0, 0xFFFFFFFF}, {1, 0}, {3, 4500}, {2, 9000}, {6, 13500},
        {4, 18000}, {12, 22500}, {8, 27000}, {9, 31500}, {5, 0xFFFFFFFF}, {15, 0xFFFFFFFF}};
    for (auto [bits, direction] : cases)
        EXPECT_EQ(PLAT_HatDirection(bits), direction) << int(bits);
}
