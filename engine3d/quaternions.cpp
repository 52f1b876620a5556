/*
 * Builds, multiplies and blends quaternions in 16.16 integer arithmetic. Sums of products are
 * formed in 64 bits and then wrapped to 32, and the product is normalised with an integer square
 * root. Inputs are copied or results buffered before the output is written, which is what lets
 * input and output share a record. There is no shared state apart from the sine and arc sine
 * lookups.
 */
#include "engine3d/quaternions.h"

#include <cstdlib>

namespace {
// Half the angle, truncated toward zero, as a 16-bit angle.
int32_t half_angle(Fixed angle)
{
    // The mask wraps negative angles into one turn: -0x4000 halves to -0x2000 and becomes 0xE000.
    return static_cast<int32_t>((static_cast<int64_t>(angle) / 2) & 0xffff);
}

// The integer square root of a 64-bit number, rounded down, by the bit-pair method.
uint64_t isqrt64(uint64_t n)
{
    uint64_t root = 0;
    // Each round settles one bit of the root, from the top down. For n = 10 the round with bit 4
    // leaves 6 and the round with bit 1 leaves 1, giving a root of 3.
    for (uint64_t bit = uint64_t {1} << 62; bit; bit >>= 2) {
        const uint64_t trial = root + bit;
        root >>= 1;
        if (n >= trial) {
            n -= trial;
            root += bit;
        }
    }
    return root;
}

int64_t magnitude(Fixed v)
{
    return std::llabs(static_cast<int64_t>(v));
}

// In 16.16 these limits are just under 64.0 and exactly 16.0. They lie a factor of 4 apart, so a
// scaling step by 4 cannot jump over the range.
constexpr int64_t kScaleDownAbove = 0x3fffff;
constexpr int64_t kScaleUpBelow = 0x100000;
} // namespace

void J3D_QuatFromAxisAngle(const Fixed in[4], Fixed out[4])
{
    const Fixed angle = in[0], x = in[1], y = in[2], z = in[3];
    if (x == 0 && y == 0 && z == 0) {
        out[0] = kFixedOne;
        out[1] = out[2] = out[3] = 0;
        return;
    }
    const int32_t h = half_angle(angle);
    const Fixed s = SYS_FixSin(h);
    out[0] = SYS_FixCos(h);
    out[1] = SYS_FixMul(x, s);
    out[2] = SYS_FixMul(y, s);
    out[3] = SYS_FixMul(z, s);
}

void J3D_QuatMultiply(const Fixed p[4], const Fixed q[4], Fixed out[4])
{
    const Fixed pw = p[0], px = p[1], py = p[2], pz = p[3];
    const Fixed qw = q[0], qx = q[1], qy = q[2], qz = q[3];
    const int64_t w = static_cast<int64_t>(SYS_FixMul(pw, qw)) - SYS_FixMul(px, qx) - SYS_FixMul(py, qy)
        - SYS_FixMul(pz, qz);
    const int64_t x = static_cast<int64_t>(SYS_FixMul(py, qz)) + SYS_FixMul(pw, qx) + SYS_FixMul(px, qw)
        - SYS_FixMul(pz, qy);
    const int64_t y = static_cast<int64_t>(SYS_FixMul(pz, qx)) + SYS_FixMul(pw, qy) + SYS_FixMul(py, qw)
        - SYS_FixMul(px, qz);
    const int64_t z = static_cast<int64_t>(SYS_FixMul(pw, qz)) + SYS_FixMul(pz, qw) + SYS_FixMul(px, qy)
        - SYS_FixMul(py, qx);
    Fixed r[4] = {SYS_Wrap32(w), SYS_Wrap32(x), SYS_Wrap32(y), SYS_Wrap32(z)};
    // A zero product must leave here, since the scaling-up loop below would never end on zeros and
    // the length would be 0.
    if (r[0] == 0 && r[1] == 0 && r[2] == 0 && r[3] == 0) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    // Bring the components into 0x100000 .. 0x3fffff, so that the squares below keep their precision
    // and their sum fits in 32 bits.
    auto largest_component = [&r] {
        int64_t most = 0;
        for (Fixed v : r)
            most = magnitude(v) > most ? magnitude(v) : most;
        return most;
    };
    while (largest_component() > kScaleDownAbove)
        for (Fixed& v : r)
            v /= 4;
    while (largest_component() < kScaleUpBelow)
        for (Fixed& v : r)
            v *= 4;
    const int64_t sum = static_cast<int64_t>(SYS_FixMul(r[0], r[0])) + SYS_FixMul(r[1], r[1])
        + SYS_FixMul(r[2], r[2]) + SYS_FixMul(r[3], r[3]);
    // The 16.16 square root: the integer square root of the sum times 65536.
    const Fixed length = static_cast<Fixed>(isqrt64(static_cast<uint64_t>(sum) << 16));
    for (int i = 0; i < 4; ++i)
        out[i] = SYS_FixDiv(r[i], length);
}

void J3D_Slerp(const Fixed q0[4], const Fixed q1[4], Fixed t, Fixed out[4])
{
    if (t < 0) {
        for (int i = 0; i < 4; ++i)
            out[i] = q0[i];
        return;
    }
    if (t > kFixedOne) {
        for (int i = 0; i < 4; ++i)
            out[i] = q1[i];
        return;
    }
    int64_t dotSum = 0;
    for (int i = 0; i < 4; ++i)
        dotSum += SYS_FixMul(q0[i], q1[i]);
    // Rounding can push the dot product slightly past 1.0, and it becomes a table index below, so
    // it is held within -1.0 to 1.0.
    Fixed dot = SYS_Wrap32(dotSum);
    dot = dot > kFixedOne ? kFixedOne : (dot < -kFixedOne ? -kFixedOne : dot);
    // A negative dot means the two are more than half a turn apart: blend toward -q1 instead.
    const bool opposite = dot < 0;
    if (opposite)
        dot = -dot;
    const int32_t angle = 0x4000 - ArcSineTable[dot]; // the arc cosine
    const Fixed sine = SYS_FixSin(angle);
    // No angle lies between the two, so the weights would divide by zero; q0 is the answer for any
    // t.
    if (sine == 0) {
        for (int i = 0; i < 4; ++i)
            out[i] = q0[i];
        return;
    }
    // The weights are sines of the parts of the angle. At a quarter turn and t = 0.5 both are
    // sin(0x2000) / 1.0, about 0.707.
    const Fixed w0 = SYS_FixDiv(SYS_FixSin(SYS_FixMul(kFixedOne - t, angle)), sine);
    const Fixed w1 = SYS_FixDiv(SYS_FixSin(SYS_FixMul(t, angle)), sine);
    Fixed r[4];
    for (int i = 0; i < 4; ++i) {
        const int64_t a = SYS_FixMul(w0, q0[i]);
        const int64_t b = SYS_FixMul(w1, q1[i]);
        r[i] = SYS_Wrap32(opposite ? a - b : a + b);
    }
    for (int i = 0; i < 4; ++i)
        out[i] = r[i];
}
