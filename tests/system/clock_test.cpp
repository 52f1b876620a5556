/*
 * Runs the millisecond clock, the frame delay and the game clock against a scripted device clock,
 * so gaps are exact and no test has to wait. A fixture test sets the clock, stamps or advances it,
 * then compares the returned delay or the time fields of its own base. Stamping sets the start of
 * the next gap, so it has to come before the clock moves. The ClockCircle tests need no fixture,
 * because they pass plain times to the arithmetic on a circle of 32,400,000 ms, which is nine
 * hours.
 */
#include "system/clock.h"

#include <gtest/gtest.h>

#include "platform/os/scripted_os.h"
#include "system/system_base.h"

namespace {
// A zeroed SystemBase of its own and the scripted clock, started at 1000 ms.
class ClockTest : public ::testing::Test {
protected:
    // The clock is set before SYS_InitMilliClock, so the first gap counts from 1000. Tests that
    // advance without stamping first rely on this.
    void SetUp() override
    {
        scripted_os_reset();
        savedBase_ = gSystemBase;
        gSystemBase = &base_;
        setClock(1000);
        SYS_InitMilliClock();
    }
    // base_ dies with the fixture, so the global must not keep pointing to it.
    void TearDown() override { gSystemBase = savedBase_; }

    static void setClock(uint32_t ms) { scripted_os().clock = ms; }
    static void advanceClock(uint32_t ms) { scripted_os().clock += ms; }

    SystemBase base_ = {};

private:
    SystemBase* savedBase_ = nullptr;
};
} // namespace

TEST_F(ClockTest, ReadsTheDeviceClockInThirtyOneBits)
{
    setClock(0xFFFFFFFFu);
    EXPECT_EQ(SYS_GetMilliSec(), 0x7FFFFFFFu);
    setClock(1234);
    EXPECT_EQ(SYS_GetMilliSec(), 1234u);
}

TEST_F(ClockTest, FrameDelayFollowsTheTimeWarp)
{
    struct Case {
        int16_t warp;
        uint32_t gap;
        uint32_t delay;
    };
    // A positive warp multiplies the gap (4 * 40 = 160) and a negative one divides it (40 / 2 =
    // 20), while 0 and 1 leave it alone. 40 / 100 would be 0, but the delay is at least 1. The
    // last row pairs the longest gap with the largest factor: 1,073,676,289 still fits.
    const Case cases[] = {
        {0, 40, 40},
        {1, 40, 40},
        {4, 40, 160},
        {-2, 40, 20},
        {-100, 40, 1},
        {32767, 32767, 32767u * 32767u},
    };
    for (const Case& c : cases) {
        base_.timeWarp = c.warp;
        SYS_StampFrameTimer();
        advanceClock(c.gap);
        EXPECT_EQ(SYS_GetFrameDelay(), c.delay) << "warp " << c.warp << ", gap " << c.gap;
    }
}

TEST_F(ClockTest, OddGapsCountAsOneMillisecond)
{
    struct Case {
        const char* what;
        uint32_t from, to;
    };
    // 0x80000010 reads as 0x10 in 31 bits. That is below 0x7FFFFFF0, so a wrap looks the same as a
    // clock that went back.
    const Case cases[] = {
        {"no time passed", 5000, 5000},
        {"the clock went back", 5000, 4000},
        {"a gap above 32.767 s", 5000, 5000 + 32768},
        {"the 31-bit clock wrapped", 0x7FFFFFF0u, 0x80000010u},
    };
    for (const Case& c : cases) {
        setClock(c.from);
        SYS_StampFrameTimer();
        setClock(c.to);
        EXPECT_EQ(SYS_GetFrameDelay(), 1u) << c.what;
    }
    // The longest gap that still counts.
    SYS_StampFrameTimer();
    advanceClock(32767);
    EXPECT_EQ(SYS_GetFrameDelay(), 32767u);
}

TEST_F(ClockTest, FrameDelayWithoutSystemBaseIsOneMillisecond)
{
    gSystemBase = nullptr;
    advanceClock(40);
    EXPECT_EQ(SYS_GetFrameDelay(), 1u);
    // The reading was still taken: the next gap starts from it.
    gSystemBase = &base_;
    // Had the call without a base not moved the start, this gap would be 65.
    advanceClock(25);
    EXPECT_EQ(SYS_GetFrameDelay(), 25u);
}

TEST_F(ClockTest, StampingSkipsTheTimeSpentLoading)
{
    advanceClock(5000);
    // Without this stamp the delay would be 5040, as a gap of that length still counts.
    SYS_StampFrameTimer();
    advanceClock(40);
    EXPECT_EQ(SYS_GetFrameDelay(), 40u);
}

TEST_F(ClockTest, WarpedFrameMovesSecondsFullyButGameTimeByAtMostOneSecond)
{
    // 500 ms at factor 5 are 2500 ms. The seconds clock takes them all, from 10.000 to 12.500, but
    // gameTime and frameDelay take 1000.
    base_.timeWarp = 5;
    base_.clockSeconds = 10;
    base_.clockMilliseconds = 0;
    base_.gameTime = 10000;
    advanceClock(500);
    SYS_ClockAdvance();
    EXPECT_EQ(base_.clockSeconds, 12);
    EXPECT_EQ(base_.clockMilliseconds, 500);
    EXPECT_EQ(base_.gameTime, 11000u);
    EXPECT_EQ(base_.frameDelay, 1000u);
}

TEST_F(ClockTest, ClockAdvanceCarriesMillisecondsIntoSeconds)
{
    // 990 + 25 = 1015, so one second is carried and 15 ms stay.
    base_.clockSeconds = 100;
    base_.clockMilliseconds = 990;
    base_.gameTime = 100990;
    advanceClock(25);
    SYS_ClockAdvance();
    EXPECT_EQ(base_.clockSeconds, 101);
    EXPECT_EQ(base_.clockMilliseconds, 15);
    EXPECT_EQ(base_.gameTime, 101015u);
    EXPECT_EQ(base_.frameDelay, 25u);
}

TEST_F(ClockTest, SecondsWrapAtNineHours)
{
    // One millisecond before the end of the circle, 2 ms lead to 1 ms past zero, in both the
    // seconds pair and gameTime.
    base_.clockSeconds = 32399;
    base_.clockMilliseconds = 999;
    base_.gameTime = 32399999;
    advanceClock(2);
    SYS_ClockAdvance();
    EXPECT_EQ(base_.clockSeconds, 0);
    EXPECT_EQ(base_.clockMilliseconds, 1);
    EXPECT_EQ(base_.gameTime, 1u);
}

TEST_F(ClockTest, HugeWarpedFrameStaysOnTheSecondsCircle)
{
    // 30 s at factor 32767 is more than 983,000 seconds: many times round the circle.
    base_.timeWarp = 32767;
    base_.clockSeconds = 0;
    advanceClock(30000);
    SYS_ClockAdvance();
    // 983,010 seconds are 30 circles and 11,010 seconds, so taking off a single circle would not
    // be enough.
    EXPECT_EQ(base_.clockSeconds, (30000 * 32767 / 1000) % 32400);
    EXPECT_EQ(base_.clockMilliseconds, (30000 * 32767) % 1000);
}

TEST(ClockCircle, AddsOnTheCircle)
{
    struct Case {
        int32_t t, d, sum;
    };
    // Sums may lie several circles away on either side: 10 - 64,800,020 needs three circles added
    // to reach 32,399,990. The last sum does not fit in 32 signed bits.
    const Case cases[] = {
        {32399500, 1000, 500},
        {0, 0, 0},
        {100, 200, 300},
        {32399999, 1, 0},
        {500, -1000, 32399500},
        {1000, -1000, 0},
        {0, -1, 32399999},
        {0, 32400000, 0},
        {10, 2 * 32400000 + 5, 15},
        {10, -(2 * 32400000) - 20, 32399990},
        {INT32_MAX, INT32_MAX, 18167294},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SYS_ClockAdd(c.t, c.d), c.sum) << c.t << " + " << c.d;
}

TEST(ClockCircle, ComparesAcrossTheWrap)
{
    struct Case {
        int32_t a, b, difference;
    };
    // The result is the shorter way round, with its sign: 100 - 32,399,900 is -32,399,800, and one
    // circle more makes 200. Exactly half a circle keeps the sign of the plain difference; one
    // millisecond more turns it round.
    const Case cases[] = {
        {100, 32399900, 200}, {32399900, 100, -200}, {5000, 5000, 0}, {7000, 5000, 2000}, {5000, 7000, -2000},
        {16200000, 0, 16200000}, {0, 16200000, -16200000}, {16200001, 0, -16199999}, {0, 16200001, 16199999},
        {INT32_MAX, INT32_MIN, -14232705}, // 2^32 - 1 is 18,167,295 past a whole number of circles
    };
    for (const Case& c : cases)
        EXPECT_EQ(P_CmpTime(c.a, c.b), c.difference) << c.a << " - " << c.b;
}
