/*
 * Runs a table of cases through SYS_MulDiv, including quotients that don't fit: 100000 * 100000 is
 * 10,000,000,000, too large for 32 bits, yet dividing by 1000 must still give 10,000,000.
 */
#include <gtest/gtest.h>

#include <climits>

#include "system/services.h"

TEST(MulDiv, TakesTheProductInSixtyFourBits)
{
    struct Case {
        int32_t a, b, divisor, answer;
    };
    const Case cases[] = {
        {100000, 100000, 1000, 10000000},
        {-7, 3, 2, -10} /* truncated toward zero */,
        {7, 3, -2, -10},
        {5, 5, 0, 0} /* a zero divisor answers 0 */,
        {INT32_MAX, 2, 2, INT32_MAX},
        {INT32_MAX, 2, 1, INT32_MAX} /* saturated */,
        {INT32_MIN, 1, -1, INT32_MAX},
        {INT32_MIN, 2, 2, INT32_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SYS_MulDiv(c.a, c.b, c.divisor), c.answer) << c.a << "*" << c.b << "/" << c.divisor;
}
