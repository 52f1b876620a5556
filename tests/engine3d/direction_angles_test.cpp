/*
 * Checks that B3D_VecToAngles turns a fixed-point direction into a yaw and pitch from which
 * SYS_FixMatrixFromAngles rebuilds the same direction. The tests call it through angles_of, which
 * gives it a scratch vector to rewrite and returns that vector with the angles. Axis cases pin the
 * signs, extreme components test the scaling, and pseudo-random directions go through a matrix and
 * back to angles.
 */
#include "engine3d/direction_angles.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {
struct DirectionAngles : ::testing::Test {
    void SetUp() override { SYS_BuildTrigTables(); }
};

struct Angles {
    int32_t yaw, pitch;
    std::array<Fixed, 3> turned;
};

Angles angles_of(Fixed x, Fixed y, Fixed z)
{
    Angles result {};
    result.turned = {x, y, z};
    B3D_VecToAngles(result.turned.data(), &result.yaw, &result.pitch);
    return result;
}

// Shortest way round between two angles when 0x10000 is a full turn. For 2 and 0xfffe the masked
// difference is 4; swapped it is 0xfffc, which folds back to 4.
int32_t angle_gap(int32_t a, int32_t b)
{
    const int32_t d = (a - b) & 0xffff;
    return d > 0x8000 ? 0x10000 - d : d;
}
} // namespace

TEST_F(DirectionAngles, TheAxesGiveTheQuarterTurns)
{
    struct Case {
        Fixed x, y, z;
        int32_t yaw, pitch;
    };
    // With x and z both zero the yaw is expected to be 0, and the zero vector shares its pitch
    // with straight down the y axis.
    const Case cases[] = {
        {0, 0, 5 * kFixedOne, 0, 0},
        {-5 * kFixedOne, 0, 0, 0x4000, 0},
        {0, 0, -5 * kFixedOne, 0x8000, 0},
        {5 * kFixedOne, 0, 0, 0xc000, 0},
        {0, 3, 0, 0, 0x4000},
        {0, -3, 0, 0, 0xc000},
        {0, 0, 0, 0, 0xc000},
    };
    for (const Case& c : cases) {
        const Angles a = angles_of(c.x, c.y, c.z);
        EXPECT_EQ(a.yaw, c.yaw) << c.x << " " << c.y << " " << c.z;
        EXPECT_EQ(a.pitch, c.pitch) << c.x << " " << c.y << " " << c.z;
    }
}

TEST_F(DirectionAngles, ALeveledDirectionIsLeftAlongZWithLengthOne)
{
    // The 3 along x is turned onto z and the length 5 is scaled to one, leaving 0, 4/5 and 3/5.
    const Angles a = angles_of(3 * kFixedOne, 4 * kFixedOne, 0);
    EXPECT_NEAR(a.turned[0], 0, 4);
    EXPECT_NEAR(a.turned[1], kFixedOne * 4 / 5, 4);
    EXPECT_NEAR(a.turned[2], kFixedOne * 3 / 5, 4);
}

// The prescaling keeps the sums exact from the smallest directions to the largest 32-bit components,
// the most negative one included; the matrix of the angles faces the direction.
TEST_F(DirectionAngles, TheMatrixOfTheAnglesFacesTheDirectionAtEveryScale)
{
    constexpr Fixed kMin = std::numeric_limits<Fixed>::min();
    constexpr Fixed kMax = std::numeric_limits<Fixed>::max();
    const std::array<Fixed, 3> cases[] = {
        {1, 0, 0},
        {1, 1, 1},
        {0x17ffff, -0x17ffff, 0x100000},
        {0x180000, 0x180000, -0x180000},
        {0x5fffff, 0x5fffff, 0x5fffff},
        {0x600000, -0x600000, 0x600000},
        {kMin, kMin, kMin},
        {kMax, kMin, 12345},
        {-7, 700000000, 3},
    };
    for (const auto& c : cases) {
        Fixed v[3] = {c[0], c[1], c[2]};
        const Angles a = angles_of(v[0], v[1], v[2]);
        Fixed m[9];
        SYS_FixMatrixFromAngles(m, a.yaw, a.pitch, 0);
        // Doubles are needed because kMin squared is 2^62, far outside 32 bits.
        const double l = std::sqrt(static_cast<double>(c[0]) * c[0] + static_cast<double>(c[1]) * c[1]
            + static_cast<double>(c[2]) * c[2]);
        // The third matrix row is the facing direction, so {1, 1, 1} expects about 0.577 of
        // kFixedOne in each element.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(m[6 + i], c[static_cast<size_t>(i)] / l * kFixedOne, 40) << c[0] << " " << i;
    }
}

TEST_F(DirectionAngles, RandomDirectionsRoundTripThroughTheMatrix)
{
    std::srand(7);
    for (int k = 0; k < 2000; ++k) {
        auto draw = [] { return static_cast<Fixed>((std::rand() % 2000001) - 1000000) * 64; };
        const Fixed x = draw(), y = draw(), z = draw();
        // A vertical direction has no yaw to compare.
        if (!x && !z)
            continue;
        const Angles a = angles_of(x, y, z);
        Fixed m[9];
        SYS_FixMatrixFromAngles(m, a.yaw, a.pitch, 0);
        int32_t yaw = 0, pitch = 0;
        Fixed forward[3] = {m[6], m[7], m[8]};
        B3D_VecToAngles(forward, &yaw, &pitch);
        EXPECT_LE(angle_gap(pitch, a.pitch), 8) << x << " " << y << " " << z;
        // Near the vertical the horizontal part is so short that rounding can swing the yaw, so it
        // is compared only beyond 0x100, 1/256 of a turn, from either pole.
        if (angle_gap(a.pitch, 0x4000) > 0x100 && angle_gap(a.pitch, 0xc000) > 0x100) {
            EXPECT_LE(angle_gap(yaw, a.yaw), 16) << x << " " << y << " " << z;
        }
    }
}
