/*
 * Does 16.16 fixed-point trigonometry from tables, with angles counted as 65536 to the full turn.
 * SYS_BuildTrigTables must run before the sine, cosine, angle and matrix functions, which would
 * otherwise read zeros. SYS_FixMatrixFromAngles and SYS_FixAnglesFromMatrix are inverses up to
 * rounding and to equivalent angles. Division, square root and SYS_MulDiv need no tables.
 */
#include "system/fixed_math.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <numbers>

int32_t SineTable[kSineTableSize];
uint16_t ArcSineTable[kInverseTableSize];
uint16_t ArcTangentTable[kInverseTableSize];
uint16_t CosFromSineTable[kInverseTableSize];

namespace {
bool tables_built = false;

// The quarter turn as the sine table has always been built with.
constexpr double kQuarterTurnRadians = 1.570796327;
constexpr double kFullTurnRadians = 2.0 * std::numbers::pi;

constexpr int32_t kQuarterTurn = 0x4000;
constexpr int32_t kHalfTurn = 0x8000;
constexpr int32_t kThreeQuarterTurn = 0xC000;
constexpr int32_t kFullTurn = 0x10000;

// Sums and negations of 16.16 numbers wrap on overflow, as the 32-bit arithmetic always did.
Fixed wrap_add(Fixed a, Fixed b, Fixed c)
{
    return SYS_Wrap32(static_cast<int64_t>(a) + b + c);
}
// Negated in 64 bits, because the negative of the smallest 32-bit number does not fit in 32 bits.
Fixed wrap_neg(Fixed a)
{
    return SYS_Wrap32(-static_cast<int64_t>(a));
}

Fixed clamp_unit(Fixed value)
{
    if (value > kFixedOne)
        return kFixedOne;
    if (value < -kFixedOne)
        return -kFixedOne;
    return value;
}
} // namespace

void SYS_BuildTrigTables()
{
    if (tables_built)
        return;
    // Covers one quarter turn; the other three are mirrored from it. Values are cut, not rounded:
    // entry 8192, an eighth of a turn, is 46340.
    for (int k = 0; k < kSineTableSize; ++k)
        SineTable[k] = static_cast<int32_t>(std::sin(k * kQuarterTurnRadians / 16384.0) * 65536.0);
    for (int j = 0; j < kInverseTableSize; ++j) {
        const double x = j / 65536.0;
        ArcSineTable[j] = static_cast<uint16_t>(std::asin(x) / kFullTurnRadians * 65536.0);
        ArcTangentTable[j] = static_cast<uint16_t>(std::atan(x) / kFullTurnRadians * 65536.0);
        const int32_t cosine = static_cast<int32_t>(std::sqrt(1.0 - x * x) * 65536.0);
        // Entry 0 would be 65536, which does not fit in 16 bits, so it is held at 65535.
        CosFromSineTable[j] = static_cast<uint16_t>(cosine > 0xFFFF ? 0xFFFF : cosine);
    }
    tables_built = true;
}

Fixed SYS_FixDiv(Fixed a, Fixed b)
{
    // Division by zero answers the extreme value with the sign of a, or 0 for 0/0.
    if (b == 0)
        return a > 0 ? INT32_MAX : (a < 0 ? INT32_MIN : 0);
    return SYS_Wrap32(static_cast<int64_t>(a) * 65536 / b);
}

Fixed SYS_FixSin(int32_t angle)
{
    // The mask also folds negative angles: -1 becomes 65535. Angle 20480 lies in the second
    // quarter and reads entry 32768 - 20480 = 12288.
    const int32_t t = angle & 0xFFFF;
    if (t <= kQuarterTurn)
        return SineTable[t];
    if (t <= kHalfTurn)
        return SineTable[kHalfTurn - t];
    if (t <= kThreeQuarterTurn)
        return -SineTable[t - kHalfTurn];
    return -SineTable[kFullTurn - t];
}

Fixed SYS_FixCos(int32_t angle)
{
    const int32_t t = angle & 0xFFFF;
    if (t <= kQuarterTurn)
        return SineTable[kQuarterTurn - t];
    if (t <= kHalfTurn)
        return -SineTable[t - kQuarterTurn];
    if (t <= kThreeQuarterTurn)
        return -SineTable[kThreeQuarterTurn - t];
    return SineTable[t - kThreeQuarterTurn];
}

void SYS_FixVecMulMat(const Fixed v[3], const Fixed m[9], Fixed out[3])
{
    // Copied first so that out may be the same array as v.
    const Fixed a = v[0], b = v[1], c = v[2];
    out[0] = wrap_add(SYS_FixMul(a, m[0]), SYS_FixMul(b, m[3]), SYS_FixMul(c, m[6]));
    out[1] = wrap_add(SYS_FixMul(a, m[1]), SYS_FixMul(b, m[4]), SYS_FixMul(c, m[7]));
    out[2] = wrap_add(SYS_FixMul(a, m[2]), SYS_FixMul(b, m[5]), SYS_FixMul(c, m[8]));
}

void SYS_FixMatrixFromAngles(Fixed m[9], int32_t a, int32_t b, int32_t c)
{
    const Fixed sa = SYS_FixSin(a), ca = SYS_FixCos(a);
    const Fixed sb = SYS_FixSin(b), cb = SYS_FixCos(b);
    const Fixed sc = SYS_FixSin(c), cc = SYS_FixCos(c);
    const Fixed scsb = SYS_FixMul(sc, sb);
    const Fixed ccsb = SYS_FixMul(cc, sb);
    m[0] = SYS_FixMul(cc, ca) + SYS_FixMul(scsb, sa);
    m[1] = SYS_FixMul(sc, cb);
    m[2] = SYS_FixMul(cc, sa) - SYS_FixMul(scsb, ca);
    m[3] = SYS_FixMul(ccsb, sa) - SYS_FixMul(sc, ca);
    m[4] = SYS_FixMul(cc, cb);
    m[5] = -(SYS_FixMul(sc, sa) + SYS_FixMul(ccsb, ca));
    m[6] = -SYS_FixMul(sa, cb);
    m[7] = sb;
    m[8] = SYS_FixMul(ca, cb);
}

// Looks up the smaller of the two magnitudes, where the arcsine is flat and the table most exact,
// and places the result by quadrant. Cosine 56755 with sine 32768 gives 5461; swapped, they give
// 16384 - 5461 = 10923.
int32_t SYS_FixAngleFromCosSin(Fixed cosine, Fixed sine)
{
    const int32_t p = clamp_unit(cosine);
    const int32_t q = clamp_unit(sine);
    const uint16_t* asin = ArcSineTable;
    int32_t angle;
    if (p >= 0 && q >= 0)
        angle = q < p ? asin[q] : kQuarterTurn - asin[p];
    else if (p < 0 && q >= 0)
        angle = q < -p ? kHalfTurn - asin[q] : kQuarterTurn + asin[-p];
    else if (p < 0)
        angle = p < q ? kHalfTurn + asin[-q] : kThreeQuarterTurn - asin[-p];
    else
        angle = -q < p ? kFullTurn - asin[-q] : kThreeQuarterTurn + asin[p];
    // A tiny negative sine looks up 0 and yields a full turn, which is folded to 0.
    return angle >= kFullTurn ? angle - kFullTurn : angle;
}

void SYS_FixAnglesFromMatrix(const Fixed m[9], int32_t* a, int32_t* b, int32_t* c)
{
    // Rounded products can carry M7 a little past 1.0; the tables end there.
    const Fixed m7 = clamp_unit(m[7]);
    // At a quarter turn of b the cosine is 0 and cannot be divided out, and a and c turn about the
    // same axis. So c is set to 0 and a takes the whole turn from M0 and M2.
    if (m7 == kFixedOne || m7 == -kFixedOne) {
        *b = m7 > 0 ? kQuarterTurn : -kQuarterTurn;
        *c = 0;
        *a = SYS_FixAngleFromCosSin(m[0], m[2]);
        return;
    }
    *b = m7 >= 0 ? ArcSineTable[m7] : kFullTurn - ArcSineTable[-m7];
    // M8, M6, M4 and M1 all carry the cosine of b as a factor, which k divides out. For M7 = 0 the
    // table holds 65535, so the exact 1.0 is used.
    const Fixed k = m7 == 0 ? kFixedOne : CosFromSineTable[std::abs(m7)];
    *a = SYS_FixAngleFromCosSin(SYS_FixDiv(m[8], k), SYS_FixDiv(wrap_neg(m[6]), k));
    *c = SYS_FixAngleFromCosSin(SYS_FixDiv(m[4], k), SYS_FixDiv(m[1], k));
}

// Finds the root bit by bit from the top, with n as the remainder, and rounds down: for 10, the
// steps at 4 and 1 leave r = 3 and remainder 1.
uint32_t SYS_ISqrt(uint32_t n)
{
    uint32_t r = 0;
    for (uint32_t bit = 0x40000000u; bit != 0; bit >>= 2) {
        uint32_t t = r >> 1;
        if (n >= bit && n - bit >= r) {
            t |= bit;
            n -= bit + r;
        }
        r = t;
    }
    return r;
}

int32_t SYS_MulDiv(int32_t a, int32_t b, int32_t divisor)
{
    if (divisor == 0)
        return 0;
    // The product is formed in 64 bits and the quotient cut toward zero, then clamped: 2,000,000 *
    // 3,000 / 2 answers 2,147,483,647.
    const int64_t q = static_cast<int64_t>(a) * b / divisor;
    return static_cast<int32_t>(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}
