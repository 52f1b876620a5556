#include "engine3d/direction_angles.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {
constexpr int32_t kQuarterTurn = 0x4000;
constexpr int32_t kThreeQuarterTurn = 0xc000;

// Quarters the components while one reaches `high` and quadruples them while all lie below `low`, so
// that the sum of their squares is exact in 64 bits. The components must not all be 0.
void prescale(int64_t* c, int n, int64_t low, int64_t high)
{
    auto largest_component = [&] {
        int64_t m = 0;
        for (int i = 0; i < n; ++i)
            m = std::max(m, std::abs(int64_t {c[i]}));
        return m;
    };
    while (largest_component() >= high)
        for (int i = 0; i < n; ++i)
            c[i] /= 4;
    while (largest_component() < low)
        for (int i = 0; i < n; ++i)
            c[i] *= 4;
}

int64_t vector_length(const int64_t* c, int n)
{
    uint64_t sum = 0;
    for (int i = 0; i < n; ++i)
        sum += static_cast<uint64_t>(c[i] * c[i]);
    // The square root of a sum below 2^47 by halving steps on the 64-bit value.
    uint64_t root = 0;
    for (uint64_t bit = uint64_t {1} << 62; bit; bit >>= 2) {
        if (sum >= root + bit) {
            sum -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
    }
    return static_cast<int64_t>(root);
}
} // namespace

void B3D_VecToAngles(Fixed v[3], int32_t* yaw, int32_t* pitch)
{
    const int64_t a = v[0], b = v[1], c = v[2];
    if (a || b || c) {
        int64_t n[3] = {a, b, c};
        prescale(n, 3, 0x180000, 0x600000);
        const int64_t l = vector_length(n, 3);
        for (int i = 0; i < 3; ++i)
            v[i] = static_cast<Fixed>(n[i] * 0x10000 / l);
    }
    if (!a && !c) {
        *yaw = 0;
        *pitch = v[1] > 0 ? kQuarterTurn : kThreeQuarterTurn;
        return;
    }
    int64_t flat[2] = {a, c};
    prescale(flat, 2, 0x200000, 0x800000);
    const int64_t h = vector_length(flat, 2);
    const int32_t y = SYS_FixAngleFromCosSin(
        static_cast<Fixed>(flat[1] * 0x10000 / h), static_cast<Fixed>(-flat[0] * 0x10000 / h));
    const Fixed cosine = SYS_FixCos(y), sine = SYS_FixSin(y);
    const Fixed x = SYS_FixMul(v[0], cosine) + SYS_FixMul(v[2], sine);
    const Fixed z = SYS_FixMul(v[2], cosine) - SYS_FixMul(v[0], sine);
    v[0] = x;
    v[2] = z;
    *yaw = y;
    *pitch = SYS_FixAngleFromCosSin(z, v[1]);
}
