/*
 * Checks the number functions by calling them straight from C++, without a script. Each test is a
 * table of cases, and check() runs one case and compares both the answer and gScriptError. The
 * tables show two ways of failing: the interpolating functions answer INT32_MIN and raise no
 * error, while the fixed-point ones answer 0 and raise one.
 */
#include "script/se_numbers.h"

#include <gtest/gtest.h>

#include <functional>

#include "script/story_base.h"

namespace {
struct Case {
    const char* what;
    // A function rather than a number, so that the call runs inside check(), after the flag is
    // cleared. Computed in the table, all calls would run before the first check and their errors
    // would be lost.
    std::function<int32_t()> value;
    int32_t answer;
    bool error = false;
};

void check(const Case& c)
{
    gScriptError = 0;
    EXPECT_EQ(c.value(), c.answer) << c.what;
    EXPECT_EQ(gScriptError, c.error ? 1 : 0) << c.what;
    // Leaves no error behind for whatever test runs next.
    gScriptError = 0;
}
} // namespace

TEST(SENumbers, Interpolates)
{
    // Outside t0 to t1 the line keeps its end value. The falling line gives 100 - 100 * 3 / 10 =
    // 70. Sums include both ends: 2 to 4 adds 20 + 30 + 40 = 90. The sum is rounded once, on the
    // total: -0.1 to -1.0 adds up to -5.5 and gives -6, where rounding each term down would give
    // -10. The logarithmic case lies halfway, since 100 is ten times 10 and 1000 a hundred times,
    // so it gives 100 of 200.
    const Case cases[] = {
        {"line inside", [] { return SE_LinFunc(0, 10, 0, 100, 5); }, 50},
        {"line before t0", [] { return SE_LinFunc(0, 10, 0, 100, -3); }, 0},
        {"line after t1", [] { return SE_LinFunc(0, 10, 0, 100, 11); }, 100},
        {"line at t0 and t1", [] { return SE_LinFunc(0, 10, 7, 100, 0) + SE_LinFunc(0, 10, 0, 100, 10); },
            107},
        {"line falling", [] { return SE_LinFunc(0, 10, 100, 0, 3); }, 70},
        {"t0 = t1 gives the mean", [] { return SE_LinFunc(4, 4, 10, 21, 99); }, 15},
        {"the mean rounds down", [] { return SE_LinFunc(4, 4, -1, 0, 0); }, -1},
        {"large t takes the second form", [] { return SE_LinFunc(0, 200000, 0, 1000, 100000); }, 500},
        {"large t off the middle", [] { return SE_LinFunc(0, 200000, 0, 1000, 150000); }, 750},
        {"the whole 32-bit range", [] { return SE_LinFunc(INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, 0); },
            -1},
        {"sum over the line", [] { return SE_LinFuncSum(0, 10, 0, 100, 0, 10); }, 550},
        {"sum over a part", [] { return SE_LinFuncSum(0, 10, 0, 100, 2, 4); }, 90},
        {"sum when t0 = t1", [] { return SE_LinFuncSum(3, 3, 10, 20, 0, 1); }, 30},
        {"sum rounds down", [] { return SE_LinFuncSum(0, 10, 0, -1, 0, 10); }, -6},
        {"logarithmic inside", [] { return SE_LogFunc(100, 10, 1000, 0, 200); }, 100},
        {"logarithmic clamped below", [] { return SE_LogFunc(1, 10, 1000, 5, 200); }, 5},
        {"logarithmic clamped above", [] { return SE_LogFunc(5000, 10, 1000, 5, 200); }, 200},
        {"logarithmic with t0 = t1 is no number", [] { return SE_LogFunc(10, 10, 10, 5, 200); }, INT32_MIN},
        {"logarithmic from 0 is no number", [] { return SE_LogFunc(5, 0, 10, 5, 200); }, INT32_MIN},
    };
    for (const Case& c : cases)
        check(c);
}

TEST(SENumbers, EvaluatesTheCubicPolynomial)
{
    // a2 + (a6 / a5) d + ((a4 - a3 a6 / a5) / a3^3) d^3 with d = a7 - a1 clamped to -a1 .. a1.
    const Case cases[] = {
        {"inside",
            [] {
                // d = 12 - 10 = 2, so 5 + 3 * 2 + ((14 - 6) / 8) * 8 = 19.
                return SE_CubicPoly({10, 5, 2, 14, 1, 3, 12});
            },
            19},
        {"clamped above",
            [] {
                // d would be 90 but is held at 10: 5 + 30 + 1000 = 1035.
                return SE_CubicPoly({10, 5, 2, 14, 1, 3, 100});
            },
            1035},
        {"clamped below",
            [] {
                // d is held at -10: 5 - 30 - 1000 = -1025.
                return SE_CubicPoly({10, 5, 2, 14, 1, 3, -100});
            },
            -1025},
        {"truncated toward zero",
            [] {
                // d = 1 gives 0.5 + 0.75 = 1.25, cut to 1.
                return SE_CubicPoly({10, 0, 2, 7, 2, 1, 11});
            },
            1},
        {"truncated toward zero below",
            [] {
                // d = -1 gives -1.25; rounding down would give -2, so the -1 shows the cut toward
                // zero.
                return SE_CubicPoly({10, 0, 2, 7, 2, 1, 9});
            },
            -1},
        {"a3 = 0 is no number",
            [] {
                // Here d is 0 while the division by a3^3 is by zero, so the cubic term has no
                // value.
                return SE_CubicPoly({10, 5, 0, 14, 1, 3, 10});
            },
            INT32_MIN},
        {"beyond 32 bits",
            [] {
                // d is held at 100000, and its cube times 2000000000 is far past 32 bits.
                return SE_CubicPoly({100000, 0, 1, 2000000000, 1, 0, 200000});
            },
            INT32_MIN},
    };
    for (const Case& c : cases)
        check(c);
}

TEST(SENumbers, DivisorsAndRoots)
{
    // Roots are cut to whole numbers: 46340 squared is the largest square that fits a cell, and
    // one less gives 46339. Scaling large parts costs low bits. Three parts of 0x100000 have a
    // distance of about 1816186, but 0x1bb640 is 1816128, which is 64 times the cut root 28377 for
    // parts of 16384.
    const Case cases[] = {
        {"gcd", [] { return static_cast<int32_t>(SE_GGT(12, 18)); }, 6},
        {"gcd with 0", [] { return static_cast<int32_t>(SE_GGT(0, 5)); }, 5},
        {"gcd of zeros", [] { return static_cast<int32_t>(SE_GGT(0, 0)); }, 0},
        {"gcd of coprimes", [] { return static_cast<int32_t>(SE_GGT(17, 5)); }, 1},
        {"sqrt 15", [] { return SE_Sqrt(15); }, 3},
        {"sqrt 16", [] { return SE_Sqrt(16); }, 4},
        {"sqrt 0", [] { return SE_Sqrt(0); }, 0},
        {"sqrt -4", [] { return SE_Sqrt(-4); }, 0},
        {"sqrt of the largest cell", [] { return SE_Sqrt(INT32_MAX); }, 46340},
        {"sqrt of a square", [] { return SE_Sqrt(46340 * 46340); }, 46340},
        {"sqrt below a square", [] { return SE_Sqrt(46340 * 46340 - 1); }, 46339},
        {"distance 3 4 0", [] { return SE_Distance3(3, 4, 0); }, 5},
        {"distance of negative parts", [] { return SE_Distance3(-3, 0, -4); }, 5},
        {"distance scaled once", [] { return SE_Distance3(0x6000, 0, 0); }, 0x6000},
        {"distance scaled more", [] { return SE_Distance3(0x40000000, 0, 0); }, 0x40000000},
        {"distance of three large parts", [] { return SE_Distance3(0x100000, 0x100000, 0x100000); },
            0x1bb640},
    };
    for (const Case& c : cases)
        check(c);
}

TEST(SENumbers, FixedPointProductsAndQuotients)
{
    // Products add half a unit before the low 16 bits are dropped: 0x8000 + 0x8000 gives 1, and
    // -0x8000 + 0x8000 gives 0. Quotients are cut toward zero: 65536 / 3 gives 0x5555, and 21 / -2
    // gives -10. The product 100000 * 100000 does not fit 32 bits, so only the final quotient has
    // to.
    const Case cases[] = {
        {"product", [] { return SE_MulFix(0x18000, 0x20000); }, 0x30000},
        {"negative product", [] { return SE_MulFix(-0x18000, 0x20000); }, -0x30000},
        {"product rounds half up", [] { return SE_MulFix(1, 0x8000); }, 1},
        {"negative product rounds half up", [] { return SE_MulFix(-1, 0x8000); }, 0},
        {"quotient", [] { return SE_DivFix(0x30000, 0x20000); }, 0x18000},
        {"negative quotient", [] { return SE_DivFix(-0x30000, 0x20000); }, -0x18000},
        {"quotient truncates", [] { return SE_DivFix(1, 3); }, 0x5555},
        {"quotient by 0", [] { return SE_DivFix(1, 0); }, 0, true},
        {"quotient beyond 32 bits", [] { return SE_DivFix(0x7fffffff, 1); }, 0, true},
        {"quotient of the smallest cell", [] { return SE_DivFix(INT32_MIN, 0x10000); }, INT32_MIN},
        {"product over quotient", [] { return SE_MulDivFix(100000, 100000, 1000); }, 10000000},
        {"product over a negative", [] { return SE_MulDivFix(7, 3, -2); }, -10},
        {"product over 0", [] { return SE_MulDivFix(7, 3, 0); }, 0, true},
        {"product over quotient beyond 32 bits", [] { return SE_MulDivFix(INT32_MIN, -1, 1); }, 0, true},
    };
    for (const Case& c : cases)
        check(c);
}
