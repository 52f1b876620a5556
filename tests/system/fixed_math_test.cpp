/*
 * Checks 16.16 fixed-point arithmetic, sines and angles taken from tables, 3x3 rotation matrices
 * and an integer square root. A full turn is 0x10000 steps, so angles wrap in their low 16 bits.
 * Tests on FixedMathTest need the tables, which are built once before the first of them; the
 * FixedMath tests do without. Exact values pin down the borders, and sweeps then compare with
 * floating point or go from angles to a result and back, allowing a step or two for truncation.
 */
#include "system/fixed_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace {
class FixedMathTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, which is enough because the tests only read the tables.
    static void SetUpTestSuite() { SYS_BuildTrigTables(); }
};

// The distance between two angles on the 16-bit circle.
int angle_distance(int32_t x, int32_t y)
{
    // The mask brings a negative difference onto the circle: 0 - 0xFFFF becomes 1, and 0xFFFF - 0
    // becomes 0xFFFF, which the next line turns into 1 as well. The result lies in 0..0x8000.
    int d = (x - y) & 0xFFFF;
    return d >= 0x8000 ? 0x10000 - d : d;
}
} // namespace

TEST(FixedMath, ProductsRoundHalfUp)
{
    struct Case {
        Fixed a, b, product;
    };
    // The results are those of adding 0x8000 to the 64-bit product and shifting right by 16. For 1
    // * 0x8000 that is 0x10000 >> 16 = 1, and for -1 * 0x8000 it is 0.
    const Case cases[] = {
        {0x18000, 0x18000, 0x24000}, // 1.5 * 1.5 = 2.25
        {1, 0x8000, 1}, // 0.5 of the smallest step rounds up
        {1, 0x7FFF, 0}, // just under a half rounds down
        {-1, 0x8000, 0}, // -0.5 rounds up to 0
        {-0x18000, 0x18000, -0x24000}, // signs
        {0x10000, 0x10000, 0x10000}, {0x10000, -7, -7},
        {0x1000000, 0x1000000, 0}, // 256 * 256 = 65536 keeps only the low 32 bits
        {INT32_MIN, 0x10000, INT32_MIN}, // the extreme stays exact
    };
    for (const Case& c : cases)
        EXPECT_EQ(SYS_FixMul(c.a, c.b), c.product) << std::hex << c.a << " * " << c.b;
}

TEST(FixedMath, QuotientsTruncateTowardZero)
{
    struct Case {
        Fixed a, b, quotient;
    };
    const Case cases[] = {
        {0x10000, 0x30000, 0x5555}, // one third
        {-0x10000, 0x30000, -0x5555}, // toward zero, not down
        {0x10000, -0x30000, -0x5555},
        {0x30000, 0x20000, 0x18000},
        {0x7FFFFFFF, 0x10000, 0x7FFFFFFF},
        {INT32_MIN, -0x10000, INT32_MIN}, // 32768.0 does not fit: the low 32 bits
        {INT32_MIN, -1, 0}, // no trap: 2^47 keeps no low bits
        {0x10000, 0, INT32_MAX}, // a zero divisor answers the largest number of the sign
        {-5, 0, INT32_MIN},
        {0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SYS_FixDiv(c.a, c.b), c.quotient) << std::hex << c.a << " / " << c.b;
    // What truncation drops does not come back: three thirds end one step short of 1.0.
    EXPECT_EQ(3 * SYS_FixDiv(0x10000, 0x30000), 0xFFFF);
}

TEST_F(FixedMathTest, TablesHoldTheirEndValues)
{
    EXPECT_EQ(SineTable[0], 0);
    EXPECT_EQ(SineTable[0x2000], 46340); // sin 45 degrees, truncated
    EXPECT_EQ(SineTable[0x4000], 0x10000);
    EXPECT_EQ(ArcSineTable[0], 0);
    EXPECT_EQ(ArcSineTable[0x8000], 0x1555); // asin 0.5 = 30 degrees = 1/12 turn, truncated
    // Index 0x10000, for exactly 1.0, is valid too, so the table has one entry more than 65536.
    EXPECT_EQ(ArcSineTable[0x10000], 0x4000);
    EXPECT_EQ(ArcTangentTable[0], 0);
    EXPECT_EQ(ArcTangentTable[0x10000], 0x2000);
    EXPECT_EQ(CosFromSineTable[0], 0xFFFF); // 1.0 does not fit 16 bits
    EXPECT_EQ(CosFromSineTable[0x8000], 56755); // sqrt(0.75), truncated
    EXPECT_EQ(CosFromSineTable[0x10000], 0);
}

TEST_F(FixedMathTest, SineAndCosineAtTheQuadrantBorders)
{
    // The first and the last step inside a quadrant. The rows below use them to show that the
    // other quadrants mirror the same entries: the sine of 0x4001 is entry 0x8000 - 0x4001 =
    // 0x3FFF.
    const Fixed s1 = SineTable[1], s3fff = SineTable[0x3FFF];
    struct Case {
        int32_t angle;
        Fixed sine, cosine;
    };
    const Case cases[] = {
        {0, 0, 0x10000}, {1, s1, s3fff}, {0x4000, 0x10000, 0}, {0x4001, s3fff, -s1}, {0x8000, 0, -0x10000},
        {0x8001, -s1, -s3fff}, {0xC000, -0x10000, 0}, {0xC001, -s3fff, s1}, {0xFFFF, -s1, s3fff},
        {0x10000, 0, 0x10000}, // only the low 16 bits count
        {-0x4000, -0x10000, 0}, // that is 0xC000
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SYS_FixSin(c.angle), c.sine) << std::hex << "sin " << c.angle;
        EXPECT_EQ(SYS_FixCos(c.angle), c.cosine) << std::hex << "cos " << c.angle;
    }
}

TEST_F(FixedMathTest, SineFollowsTheFloatingPointSineEverywhere)
{
    for (int32_t t = 0; t < 0x10000; ++t) {
        const double radians = t * 2.0 * std::numbers::pi / 65536.0;
        // Truncated table entries may lie almost one step below the true sine, hence the tolerance
        // of 1.0.
        ASSERT_NEAR(SYS_FixSin(t), std::sin(radians) * 65536.0, 1.0) << t;
        ASSERT_NEAR(SYS_FixCos(t), std::cos(radians) * 65536.0, 1.0) << t;
    }
}

TEST_F(FixedMathTest, AngleFromCosineAndSine)
{
    struct Case {
        Fixed cosine, sine;
        int32_t angle;
        int tolerance;
    };
    // The rows with 46341 are the diagonals, one in each quadrant, where cosine and sine are equal
    // in size. Inputs beyond 1.0 are cut to it.
    const Case cases[] = {
        {0x10000, 0, 0, 0},
        {0, 0x10000, 0x4000, 0},
        {-0x10000, 0, 0x8000, 0},
        {0, -0x10000, 0xC000, 0},
        {0x10000, -1, 0, 0}, // 0x10000 - A[1] wraps to 0
        {0x20000, 0, 0, 0}, // clamped to 1.0
        {0, 0x7FFFFFFF, 0x4000, 0}, // clamped to 1.0
        {46341, 46341, 0x2000, 1},
        {-46341, 46341, 0x6000, 1},
        {-46341, -46341, 0xA000, 1},
        {46341, -46341, 0xE000, 1},
    };
    for (const Case& c : cases) {
        const int32_t angle = SYS_FixAngleFromCosSin(c.cosine, c.sine);
        // Compared on the circle, because an angle just below 0 comes back near 0xFFFF, which is
        // far from 0 as a plain number.
        EXPECT_LE(angle_distance(angle, c.angle), c.tolerance) << std::hex << c.cosine << ", " << c.sine;
        EXPECT_LT(angle, 0x10000);
    }
    for (int32_t t = 0; t < 0x10000; ++t) {
        const int32_t angle = SYS_FixAngleFromCosSin(SYS_FixCos(t), SYS_FixSin(t));
        ASSERT_GE(angle, 0);
        ASSERT_LT(angle, 0x10000);
        ASSERT_LE(angle_distance(angle, t), 1) << t;
    }
}

TEST_F(FixedMathTest, ZeroAnglesGiveTheIdentity)
{
    Fixed m[9];
    SYS_FixMatrixFromAngles(m, 0, 0, 0);
    const Fixed identity[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x10000};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m[i], identity[i]) << "M" << i;
}

TEST_F(FixedMathTest, QuarterTurnsGiveExactMatrices)
{
    Fixed m[9];
    SYS_FixMatrixFromAngles(m, 0x4000, 0, 0);
    // A row vector times the matrix picks out rows, so the first axis goes to (0, 0, 1.0) and the
    // middle axis stays where it is. The first angle therefore turns about the middle axis.
    const Fixed about_a[9] = {0, 0, 0x10000, 0, 0x10000, 0, -0x10000, 0, 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m[i], about_a[i]) << "M" << i;
    SYS_FixMatrixFromAngles(m, 0, 0, 0x4000);
    // The third angle leaves the last axis alone and takes the first axis to the second.
    const Fixed about_c[9] = {0, 0x10000, 0, -0x10000, 0, 0, 0, 0, 0x10000};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m[i], about_c[i]) << "M" << i;
}

TEST_F(FixedMathTest, MatrixGivesBackItsAngles)
{
    // The middle angle stays within 0x3000 of level, because near 0x4000 the other two angles can
    // no longer be told apart.
    for (int32_t b = -0x3000; b <= 0x3000; b += 0x400)
        for (int32_t a = 0; a < 0x10000; a += 0x400)
            for (int32_t c = 0; c < 0x10000; c += 0x400) {
                Fixed m[9];
                SYS_FixMatrixFromAngles(m, a, b, c);
                int32_t ra = -1, rb = -1, rc = -1;
                SYS_FixAnglesFromMatrix(m, &ra, &rb, &rc);
                ASSERT_LE(angle_distance(ra, a), 2) << a << ' ' << b << ' ' << c;
                ASSERT_LE(angle_distance(rb, b), 2) << a << ' ' << b << ' ' << c;
                ASSERT_LE(angle_distance(rc, c), 2) << a << ' ' << b << ' ' << c;
            }
}

TEST_F(FixedMathTest, StraightUpOrDownPutsTheTurnIntoTheFirstAngle)
{
    Fixed m[9];
    int32_t a, b, c;
    // With the middle angle at a quarter turn, the matrix depends only on the difference of the
    // other two. 0x2000 - 0x1000 = 0x1000 comes back in the first angle, and the third is set to
    // 0.
    SYS_FixMatrixFromAngles(m, 0x2000, 0x4000, 0x1000);
    ASSERT_EQ(m[7], 0x10000);
    SYS_FixAnglesFromMatrix(m, &a, &b, &c);
    EXPECT_EQ(b, 0x4000);
    EXPECT_EQ(c, 0);
    EXPECT_LE(angle_distance(a, 0x1000), 1); // a - c
    SYS_FixMatrixFromAngles(m, 0x2000, 0xC000, 0x1000);
    ASSERT_EQ(m[7], -0x10000);
    SYS_FixAnglesFromMatrix(m, &a, &b, &c);
    // The middle angle comes back signed, so 0xC000 returns as -0x4000.
    EXPECT_EQ(b, -0x4000);
    EXPECT_EQ(c, 0);
    EXPECT_LE(angle_distance(a, 0x3000), 1); // a + c
}

TEST_F(FixedMathTest, RoundedMatrixPastOneIsClamped)
{
    // m[7] is the sine of the middle angle. Rounding can push it slightly past 1.0, where no angle
    // has such a sine, so it counts as 1.0.
    for (Fixed m7 : {0x10002, 0x7FFFFFFF}) {
        const Fixed m[9] = {0, 0, 0x10000, 0, 0, 0, 0, m7, 0};
        int32_t a = -1, b = -1, c = -1;
        SYS_FixAnglesFromMatrix(m, &a, &b, &c);
        EXPECT_EQ(b, 0x4000) << m7;
        EXPECT_EQ(c, 0) << m7;
        EXPECT_EQ(a, 0x4000) << m7; // from M0 = 0, M2 = 1.0
    }
    // INT32_MIN has no positive counterpart in 32 bits, so the clamp cannot rely on negating the
    // value first.
    for (Fixed m7 : {-0x10002, INT32_MIN}) {
        const Fixed m[9] = {0x10000, 0, 0, 0, 0, 0, 0, m7, 0};
        int32_t a = -1, b = -1, c = -1;
        SYS_FixAnglesFromMatrix(m, &a, &b, &c);
        EXPECT_EQ(b, -0x4000) << m7;
        EXPECT_EQ(c, 0) << m7;
        EXPECT_EQ(a, 0) << m7;
    }
}

TEST(FixedMath, RowVectorTimesMatrix)
{
    // Each product is rounded on its own: three halves of the smallest step give three steps.
    const Fixed m[9] = {0x8000, 0, 0, 0x8000, 0x10000, 0, 0x8000, 0, 0x20000};
    Fixed v[3] = {1, 1, 1};
    // The input array is also the output here. Column 0 gives 1 + 1 + 1 = 3, while rounding the
    // sum of 1.5 once would give 2.
    SYS_FixVecMulMat(v, m, v);
    EXPECT_EQ(v[0], 3);
    EXPECT_EQ(v[1], 1);
    EXPECT_EQ(v[2], 2);
    const Fixed w[3] = {0x10000, 0x20000, 0x30000};
    const Fixed rows[9] = {1 << 16, 2 << 16, 3 << 16, 4 << 16, 5 << 16, 6 << 16, 7 << 16, 8 << 16, 9 << 16};
    Fixed out[3];
    SYS_FixVecMulMat(w, rows, out);
    EXPECT_EQ(out[0], 30 << 16);
    EXPECT_EQ(out[1], 36 << 16);
    EXPECT_EQ(out[2], 42 << 16);
}

TEST(FixedMath, IntegerSquareRootRoundsDown)
{
    struct Case {
        uint32_t n, root;
    };
    // 4294836225 is 65535 squared, and the largest 32-bit number is still below 65536 squared, so
    // both have the root 65535.
    const Case cases[] = {
        {0, 0},
        {1, 1},
        {2, 1},
        {3, 1},
        {4, 2},
        {15, 3},
        {16, 4},
        {65535, 255},
        {65536, 256},
        {0x40000000, 32768},
        {4294836225u, 65535},
        {4294967295u, 65535},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SYS_ISqrt(c.n), c.root) << c.n;
    // The two bounds together define the root rounded down: r squared is at most n, and the next
    // square is above it.
    for (uint32_t n = 0; n < 200000; n += 7) {
        const uint64_t r = SYS_ISqrt(n);
        ASSERT_LE(r * r, n);
        ASSERT_GT((r + 1) * (r + 1), n);
    }
}
