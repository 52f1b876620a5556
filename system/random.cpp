/*
 * Advances one shared state with wrapping 32-bit arithmetic; the bounded draw goes through the
 * plain one, so its redraws move the sequence on too.
 */
#include "system/random.h"

namespace {
// Before any seed the sequence starts as if seeded with 1.
uint32_t random_state = 1;

constexpr uint32_t kMultiplier = 1103515245u;
constexpr uint32_t kIncrement = 12345u;
constexpr int kRetries = 20;
} // namespace

void SYS_SeedRandom(uint32_t seed)
{
    random_state = seed;
}

int32_t SYS_Rand()
{
    random_state = random_state * kMultiplier + kIncrement;
    return static_cast<int32_t>((random_state >> 16) & 0x7fffu);
}

int32_t SYS_RandomBelow(int16_t n)
{
    if (n <= 0)
        return 1;
    // For n = 10 this is 10 * 3276 = 32760, so draws of 32760..32767 are refused.
    const int32_t limit = n * ((kRandMax + 1) / n);
    int32_t r = SYS_Rand();
    for (int retry = 0; r >= limit; ++retry) {
        if (retry == kRetries)
            return 0;
        r = SYS_Rand();
    }
    return r % n;
}
