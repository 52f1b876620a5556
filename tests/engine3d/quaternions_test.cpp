#include "engine3d/quaternions.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {
using Quat = std::array<Fixed, 4>;

struct Quaternions : ::testing::Test {
    void SetUp() override { SYS_BuildTrigTables(); }
};

Quat from_axis_angle(Fixed angle, Fixed x, Fixed y, Fixed z)
{
    const Fixed in[4] = {angle, x, y, z};
    Quat out;
    J3D_QuatFromAxisAngle(in, out.data());
    return out;
}

Quat multiply(const Quat& p, const Quat& q)
{
    Quat out;
    J3D_QuatMultiply(p.data(), q.data(), out.data());
    return out;
}

Quat slerp(const Quat& q0, const Quat& q1, Fixed t)
{
    Quat out;
    J3D_Slerp(q0.data(), q1.data(), t, out.data());
    return out;
}

// Every component within `tolerance` of the floating-point value times 65536.
void expect_near(const Quat& q, double w, double x, double y, double z, double tolerance = 2)
{
    const double want[4] = {w, x, y, z};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(q[i], want[i] * 65536.0, tolerance) << "component " << i;
}

constexpr Fixed kQuarter = 0x4000;
constexpr Fixed kHalf = 0x8000;
constexpr Quat kIdentity = {kFixedOne, 0, 0, 0};
} // namespace

TEST_F(Quaternions, TurnsAnAngleAndAnAxisIntoAQuaternion)
{
    EXPECT_EQ(from_axis_angle(kQuarter, 0, 0, 0), kIdentity); // no axis, no rotation
    EXPECT_EQ(from_axis_angle(0, -kFixedOne, 0, 0), kIdentity);
    // Half the angle from the sine table: a half turn about x is (cos 90°, sin 90°, 0, 0) exactly.
    EXPECT_EQ(from_axis_angle(kHalf, kFixedOne, 0, 0), (Quat {0, kFixedOne, 0, 0}));
    // A full turn is half a turn of the half angle.
    EXPECT_EQ(from_axis_angle(kFixedOne, 0, kFixedOne, 0), (Quat {-kFixedOne, 0, 0, 0}));
    // The axis is not scaled: the sine multiplies it as it stands.
    EXPECT_EQ(from_axis_angle(kHalf, 0, 0, 2 * kFixedOne), (Quat {0, 0, 0, 2 * kFixedOne}));
    // Negative angles halve toward zero; -1 turn unit halves to 0.
    EXPECT_EQ(from_axis_angle(-1, kFixedOne, 0, 0), (Quat {kFixedOne, 0, 0, 0}));
    const Quat quarter = from_axis_angle(kQuarter, 0, kFixedOne, 0);
    EXPECT_EQ(quarter[0], SineTable[0x2000]);
    EXPECT_EQ(quarter[2], SineTable[0x2000]);
}

TEST_F(Quaternions, TurnsInPlaceWhenInAndOutAreOneRecord)
{
    Fixed q[4] = {kHalf, kFixedOne, 0, 0};
    J3D_QuatFromAxisAngle(q, q);
    EXPECT_EQ((Quat {q[0], q[1], q[2], q[3]}), (Quat {0, kFixedOne, 0, 0}));
}

TEST_F(Quaternions, MultipliesToLengthOne)
{
    const Quat quarter = from_axis_angle(kQuarter, 0, kFixedOne, 0);
    expect_near(multiply(kIdentity, quarter), std::sqrt(0.5), 0, std::sqrt(0.5), 0);
    // Two quarter turns about one axis make a half turn.
    expect_near(multiply(quarter, quarter), 0, 0, 1, 0);
    // Quarter turns about x then y.
    const Quat aboutX = from_axis_angle(kQuarter, kFixedOne, 0, 0);
    expect_near(multiply(aboutX, quarter), 0.5, 0.5, 0.5, 0.5);
    // Products far from length 1.0, small or large, come back to it.
    EXPECT_EQ(multiply({2 * kFixedOne, 0, 0, 0}, kIdentity), kIdentity);
    EXPECT_EQ(multiply({1, 0, 0, 0}, {0x7fff, 0, 0, 0}), (Quat {0, 0, 0, 0})); // rounds to zero
    EXPECT_EQ(multiply({1, 0, 0, 0}, {0x8000, 0, 0, 0}), kIdentity); // rounds to 1, then scales up
    EXPECT_EQ(multiply({0x10, 0, 0, 0}, {0x10000, 0, 0, 0}), kIdentity);
    EXPECT_EQ(multiply({0x7fff0000, 0, 0, 0}, {0x10000, 0, 0, 0}), kIdentity);
    expect_near(multiply({0, 0x40000000, 0, -0x40000000}, kIdentity), 0, std::sqrt(0.5), 0, -std::sqrt(0.5));
    EXPECT_EQ(multiply({0, 0, 0, 0}, quarter), (Quat {0, 0, 0, 0}));
}

TEST_F(Quaternions, MultipliesInPlace)
{
    Fixed acc[4] = {kFixedOne, 0, 0, 0};
    const Quat quarter = from_axis_angle(kQuarter, 0, kFixedOne, 0);
    J3D_QuatMultiply(acc, quarter.data(), acc);
    J3D_QuatMultiply(acc, quarter.data(), acc);
    expect_near({acc[0], acc[1], acc[2], acc[3]}, 0, 0, 1, 0);
}

TEST_F(Quaternions, BlendsAlongTheShorterArc)
{
    const Quat half = {0, 0, kFixedOne, 0};
    const Quat quarter = from_axis_angle(kQuarter, 0, kFixedOne, 0);
    struct Case {
        Fixed t;
        double w, y;
    };
    const Case cases[] = {
        {-1, 1, 0}, // below 0: q0
        {0, 1, 0}, {kFixedOne / 2, std::sqrt(0.5), std::sqrt(0.5)},
        {kFixedOne / 4, std::cos(M_PI / 8), std::sin(M_PI / 8)}, {kFixedOne, 0, 1},
        {kFixedOne + 1, 0, 1}, // above 1.0: q1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        expect_near(slerp(kIdentity, half, c.t), c.w, 0, c.y, 0, 4);
    }
    EXPECT_EQ(slerp(kIdentity, half, -1), kIdentity);
    EXPECT_EQ(slerp(kIdentity, half, kFixedOne + 1), half);
    // The same rotation written negated is blended toward the nearer sign.
    const Quat negated = {-quarter[0], 0, -quarter[2], 0};
    expect_near(slerp(kIdentity, negated, kFixedOne / 2), std::cos(M_PI / 8), 0, std::sin(M_PI / 8), 0, 8);
    // Equal quaternions have no arc between them: q0.
    EXPECT_EQ(slerp(half, half, kFixedOne / 3), half);
    EXPECT_EQ(slerp(half, {0, 0, -kFixedOne, 0}, kFixedOne / 3), half);
}

TEST_F(Quaternions, BlendsInPlace)
{
    Fixed q[4] = {kFixedOne, 0, 0, 0};
    const Quat half = {0, 0, kFixedOne, 0};
    J3D_Slerp(q, half.data(), kFixedOne / 2, q);
    expect_near({q[0], q[1], q[2], q[3]}, std::sqrt(0.5), 0, std::sqrt(0.5), 0);
}
