/*
 * Widens 32-bit cells to 64-bit, 128-bit or double intermediates and brings each result back to 32
 * bits. The way back differs: the floating-point curves use truncate_double, the straight line and
 * the rounded product use SYS_Wrap32, and the quotients use quotient_or_error, which raises a
 * script error instead of wrapping. Nothing is kept between calls except the error such a quotient
 * reports.
 */
#include "script/se_numbers.h"

#include <cmath>
#include <cstdlib>

#include "script/story_base.h"

namespace {
// Truncates toward zero as the processor's conversion does: a value that is not a number or lies
// beyond 32 bits gives INT32_MIN.
int32_t truncate_double(double value)
{
    // The test is negated so that a NaN, which fails both comparisons, also gives INT32_MIN.
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// (p + q) / 2 rounded down, without overflow.
int64_t mean(int64_t p, int64_t q)
{
    return (p + q) >> 1;
}

int32_t quotient_or_error(int64_t dividend, int64_t divisor)
{
    if (divisor == 0) {
        SE_ReportScriptError();
        return 0;
    }
    int64_t q = dividend / divisor;
    if (q < INT32_MIN || q > INT32_MAX) {
        SE_ReportScriptError();
        return 0;
    }
    return static_cast<int32_t>(q);
}

// The upper bound is applied last and wins when low > high, so a negative a[0] in SE_CubicPoly
// makes d equal a[0].
int64_t clamp_between(int64_t value, int64_t low, int64_t high)
{
    if (value < low)
        value = low;
    if (value > high)
        value = high;
    return value;
}
} // namespace

int32_t SE_LogFunc(int32_t t, int32_t t0, int32_t t1, int32_t y0, int32_t y1)
{
    auto at = static_cast<double>(clamp_between(t, t0, t1));
    double dy = static_cast<double>(y1) - static_cast<double>(y0);
    return truncate_double(y0 + dy * std::log(at / t0) / std::log(static_cast<double>(t1) / t0));
}

int32_t SE_LinFunc(int32_t t0, int32_t t1, int32_t y0, int32_t y1, int32_t t)
{
    if (t0 == t1)
        return SYS_Wrap32(mean(y0, y1));
    if (t <= t0)
        return y0;
    if (t >= t1)
        return y1;
    // Here t0 < t < t1. The products need more than 64 bits at the ends of the range.
    __int128 dy = static_cast<int64_t>(y1) - y0;
    // The offset is measured from the midpoint. From (0, 0) to (10, 100) at t = 3: 100 * (6 - 10)
    // / 20 = -20, plus the mean 50, gives 30. The first form rounds the midpoint down, so the two
    // can differ slightly.
    __int128 line = 0;
    if (t > 0x10000)
        line = dy * (t - mean(t0, t1)) / (static_cast<int64_t>(t1) - t0);
    else
        line = dy * (2 * static_cast<int64_t>(t) - t0 - t1) / (2 * (static_cast<int64_t>(t1) - t0));
    return SYS_Wrap32(static_cast<int64_t>(line) + mean(y0, y1));
}

int32_t SE_LinFuncSum(int32_t t0, int32_t t1, int32_t y0, int32_t y1, int32_t ta, int32_t tb)
{
    uint32_t fa = static_cast<uint32_t>(SE_LinFunc(t0, t1, y0, y1, ta));
    uint32_t fb = static_cast<uint32_t>(SE_LinFunc(t0, t1, y0, y1, tb));
    // The + 1 counts both ends: f(1) = 10 and f(3) = 30 give 3 * 40 / 2 = 60, which is 10 + 20 +
    // 30.
    uint32_t span = static_cast<uint32_t>(tb) - static_cast<uint32_t>(ta) + 1u;
    auto product = static_cast<int32_t>(span * (fa + fb));
    return product >> 1; // rounded down, also below zero
}

int32_t SE_CubicPoly(const int32_t (&a)[7])
{
    double d = static_cast<double>(
        clamp_between(static_cast<int64_t>(a[6]) - a[0], -static_cast<int64_t>(a[0]), a[0]));
    double slope = static_cast<double>(a[5]) / a[4];
    double a3 = a[2];
    double cubic = (a[3] - a3 * a[5] / a[4]) / (a3 * a3 * a3);
    return truncate_double(a[1] + slope * d + cubic * d * d * d);
}

uint32_t SE_GGT(uint32_t a, uint32_t b)
{
    while (b != 0) {
        uint32_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

int32_t SE_Sqrt(int32_t n)
{
    if (n < 0)
        return 0;
    auto value = static_cast<uint32_t>(n);
    uint32_t root = 0;
    // Finds one binary digit of the root per step. For n = 10, bit 4 leaves value 6 and root 4,
    // then bit 1 leaves value 1 and root 3.
    for (uint32_t bit = 1u << 30; bit != 0; bit >>= 2) {
        if (value >= root + bit) {
            value -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
    }
    return static_cast<int32_t>(root);
}

int32_t SE_Distance3(int32_t a, int32_t b, int32_t c)
{
    constexpr int64_t kLimit = 0x6000; // below it three squares fit in 31 bits
    int64_t x = a;
    int64_t y = b;
    int64_t z = c;
    uint32_t scale = 1;
    // (30000, 40000, 0) shrinks once to (7500, 10000, 0); its root 12500 times 4 gives 50000.
    while (std::llabs(x) >= kLimit || std::llabs(y) >= kLimit || std::llabs(z) >= kLimit) {
        x /= 4;
        y /= 4;
        z /= 4;
        scale *= 4;
    }
    auto root = static_cast<uint32_t>(SE_Sqrt(static_cast<int32_t>(x * x + y * y + z * z)));
    return static_cast<int32_t>(root * scale);
}

int32_t SE_MulFix(int32_t a, int32_t b)
{
    return SYS_Wrap32((static_cast<int64_t>(a) * b + 0x8000) >> 16);
}

int32_t SE_DivFix(int32_t a, int32_t b)
{
    return quotient_or_error(static_cast<int64_t>(a) * 0x10000, b);
}

int32_t SE_MulDivFix(int32_t a, int32_t b, int32_t c)
{
    return quotient_or_error(static_cast<int64_t>(a) * b, c);
}
