/*
 * Checks the random generator and its bounded draw against fixed seeds. Both take from one global
 * state, so a test that expects certain values seeds first, and the next SYS_Rand afterwards shows
 * how many draws a bounded call used.
 */
#include "system/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {
std::vector<int32_t> draws(int count)
{
    std::vector<int32_t> values;
    for (int i = 0; i < count; ++i)
        values.push_back(SYS_Rand());
    return values;
}
} // namespace

TEST(Random, SeedOneGivesTheClassicSequence)
{
    SYS_SeedRandom(1);
    EXPECT_EQ(draws(5), (std::vector<int32_t> {16838, 5758, 10113, 17515, 31051}));
}

TEST(Random, SameSeedRepeatsTheSequence)
{
    SYS_SeedRandom(123456789);
    const std::vector<int32_t> first = draws(100);
    SYS_SeedRandom(123456789);
    EXPECT_EQ(draws(100), first);
    SYS_SeedRandom(987654321);
    EXPECT_NE(draws(100), first);
}

TEST(Random, DrawsCoverTheWholeRange)
{
    SYS_SeedRandom(7);
    // Each starts at the opposite end, so the final values can only come from draws.
    int32_t lowest = kRandMax, highest = 0;
    for (int32_t value : draws(200000)) {
        ASSERT_GE(value, 0);
        ASSERT_LE(value, kRandMax);
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, kRandMax);
}

TEST(Random, BoundedDrawsStayBelowTheBound)
{
    SYS_SeedRandom(42);
    for (int16_t n : {2, 6, 100, 16385, 32767}) {
        std::vector<int> seen(n, 0);
        for (int i = 0; i < 20000; ++i) {
            const int32_t r = SYS_RandomBelow(n);
            ASSERT_GE(r, 0) << n;
            ASSERT_LT(r, n) << n;
            ++seen[r];
        }
        // For 100, each value can expect about 200 of the 20,000 draws; for 16385 barely one, so
        // gaps would be normal.
        if (n > 100)
            continue;
        for (int v = 0; v < n; ++v)
            EXPECT_GT(seen[v], 0) << "value " << v << " of " << n << " never drawn";
    }
}

TEST(Random, BoundedDrawEdgeCases)
{
    struct Case {
        int16_t n;
        int32_t result;
    };
    // A bound of 1 leaves only 0, while zero and negative bounds answer 1.
    const Case cases[] = {{1, 0}, {0, 1}, {-1, 1}, {INT16_MIN, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(SYS_RandomBelow(c.n), c.result) << c.n;
}

TEST(Random, BoundedDrawGivesUpAfterTwentyOneRejections)
{
    // From this seed the first 21 draws are all at least 16385, so none is accepted for 16385.
    constexpr uint32_t kSeed = 411914;
    SYS_SeedRandom(kSeed);
    // The extra draw marks where the sequence must stand after 21 rejections.
    const std::vector<int32_t> sequence = draws(22);
    for (int i = 0; i < 21; ++i)
        ASSERT_GE(sequence[i], 16385) << "draw " << i;
    SYS_SeedRandom(kSeed);
    EXPECT_EQ(SYS_RandomBelow(16385), 0);
    EXPECT_EQ(SYS_Rand(), sequence[21]); // exactly 21 draws were used
}

TEST(Random, RejectedDrawIsDrawnAgain)
{
    // Seed 1 draws 16838 (at or above 16385, rejected), then 5758.
    SYS_SeedRandom(1);
    EXPECT_EQ(SYS_RandomBelow(16385), 5758);
    EXPECT_EQ(SYS_Rand(), 10113);
    // For 6 the largest multiple is 32766: 16838 is accepted at once.
    SYS_SeedRandom(1);
    EXPECT_EQ(SYS_RandomBelow(6), 16838 % 6);
    // The second value of the sequence comes next, so the bounded call used a single draw.
    EXPECT_EQ(SYS_Rand(), 5758);
}
