/*
 * Plays cut rows on records and checks where they stand at chosen clock times. The first tests
 * cover the arithmetic alone: blending, distances, Bezier points, quaternions and look-at angles.
 * The others write a cut as text, set the clock, start a job with J3D_JobStart and step it with
 * frame(), which moves the record, passes used-up keys and ends the job at the last one. A job's
 * state lives in the record itself, and a task that waits on it gets one reply, whether the job
 * runs out or is stopped.
 */
#include "engine3d/jobs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/engine3d/jobs_fixture.h"

namespace {
constexpr Fixed kIdentity[9] = {kFixedOne, 0, 0, 0, kFixedOne, 0, 0, 0, kFixedOne};

// The difference is taken in 64 bits, so values at opposite ends of the range do not overflow.
bool near(Fixed a, Fixed b, Fixed tolerance)
{
    return std::llabs(static_cast<int64_t>(a) - b) <= tolerance;
}

// A version 1 row of keys at x = 0, 1.0, 2.0, ... (y and z 0), each lasting its duration, linked in
// order; the last key ends the row.
std::string v1_row(const std::vector<int32_t>& durations, Fixed step = kFixedOne)
{
    std::string text = "VER:1;\nP 0; B 5;\n";
    // The loop runs one past the durations, so n durations give n + 1 keys: v1_row({1000}) writes
    // a key at 0 lasting 1000 and a last key at 65536.
    for (size_t k = 0; k <= durations.size(); ++k) {
        const bool last = k == durations.size();
        // The last key gets duration 0 and next key -1, which ends the row; the others link to
        // their successor.
        text += "{ " + std::to_string(static_cast<int64_t>(step) * static_cast<int64_t>(k)) + ";0;0; 0;0;0; "
            + std::to_string(last ? 0 : durations[k]) + "; "
            + std::to_string(last ? -1 : static_cast<int>(k + 1)) + "; }\n";
    }
    return text;
}
} // namespace

TEST_F(JobsTest, TheGameClockIsTheSystemBasesGameTime)
{
    at(12345);
    EXPECT_EQ(J3D_GameClock(), 12345);
    // The largest value the clock takes before it goes back to 0.
    at(kClockCircleMs - 1);
    EXPECT_EQ(J3D_GameClock(), kClockCircleMs - 1);
}

TEST_F(JobsTest, TheLinearRuleRunsFromTheCurrentKeyToTheNext)
{
    struct Case {
        Fixed a, b;
        int64_t T, D;
        Fixed value;
    };
    // T is the time left of D, not the time gone. With 1 of 10 left, 100 to 1000 has covered nine
    // tenths: 100 + 810 = 910. T outside 0 to D is held at the nearer end, so 11 of 10 left gives
    // 100 and -1 gives 1000.
    const Case cases[] = {
        {0, 1000, 500, 0, 500}, // no duration: the midpoint
        {100, 1000, 0, 10, 1000}, // no time left: the next key's value
        {100, 1000, -1, 10, 1000}, {100, 1000, 1, 10, 910},
        {100, 1000, 10, 10, 100}, // the whole segment left: the current key's value
        {100, 1000, 11, 10, 100}, {100, 1000, 9, 10, 190}, {0, 1000, 250, 1000, 750}, // a quarter left
        {0, 131072, 65536, 131072, 65536}, // at 65536 ms left, the first form
        {0, 131072, 65537, 131072, 65535}, // past it, the second form
        {0, 131072, 65535, 131072, 65537}, {-1000, 1000, 500, 1000, 0},
        {0, 1, 1, 3, 0}, // quotients truncate toward zero
    };
    for (const Case& c : cases)
        EXPECT_EQ(J3D_LinearRule(c.a, c.b, c.T, c.D), c.value)
            << c.a << " to " << c.b << " with " << c.T << " of " << c.D << " left";
}

TEST_F(JobsTest, KeyDistancesQuarterTheComponentsFrom0x6000On)
{
    struct Case {
        Fixed x, y, z;
        int32_t distance;
    };
    // Components are quartered until they are below 0x6000, and the root is scaled back up. 0x6001
    // / 4 is 6144, times 4 is 0x6000. INT32_MAX takes nine quarterings down to 8191, and 8191 *
    // 262144 = 2147221504.
    const Case cases[] = {
        {0, 0, 0, 0}, {3, 4, 0, 5}, {0x5fff, 0, 0, 0x5fff}, // below the bound: exact
        {0x6000, 0, 0, 0x6000}, // at it: quartered once, still exact
        {0x6001, 0, 0, 0x6000}, // the quarter truncates
        {-0x6001, 0, 0, 0x6000}, {30000, 40000, 0, 50000},
        {INT32_MAX, 0, 0, 2147221504}, // far apart: quartered many times, no overflow
    };
    for (const Case& c : cases) {
        const Fixed a[3] = {c.x, c.y, c.z};
        const Fixed origin[3] = {0, 0, 0};
        EXPECT_EQ(J3D_KeyDistance(a, origin), c.distance) << c.x << ", " << c.y << ", " << c.z;
    }
}

TEST_F(JobsTest, SetsTheLengthOfAVectorAndLeavesZeroAlone)
{
    struct Case {
        Fixed v[3];
        Fixed length;
        Fixed expected[3];
        Fixed tolerance;
    };
    // (3, 4, 0) has length 5, so length 10.0 makes it (6.0, 8.0, 0) whether the input is in whole
    // units or in raw steps. The zero vector has no direction to stretch and stays as it is.
    const Case cases[] = {
        {{0, 0, 0}, kTen, {0, 0, 0}, 0},
        {{3 * kFixedOne, 4 * kFixedOne, 0}, kTen, {6 * kFixedOne, 8 * kFixedOne, 0}, 2},
        {{3, 4, 0}, kTen, {6 * kFixedOne, 8 * kFixedOne, 0}, 2}, // tiny: scaled up first
        {{0x7000000, 0, 0}, kFixedOne, {kFixedOne, 0, 0}, 2}, // large: scaled down first
        {{0, -5 * kFixedOne, 0}, 2 * kFixedOne, {0, -2 * kFixedOne, 0}, 2},
    };
    for (const Case& c : cases) {
        // Works on a copy, because the function writes into its argument and the messages print
        // the original.
        Fixed v[3] = {c.v[0], c.v[1], c.v[2]};
        B3D_VecSetLength(v, c.length);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(near(v[i], c.expected[i], c.tolerance))
                << "component " << i << " of (" << c.v[0] << ", " << c.v[1] << ", " << c.v[2]
                << "): " << v[i];
    }
}

TEST_F(JobsTest, TheBezierPointRunsFromTheFirstPointToTheLast)
{
    const Fixed p0[3] = {0, 0, 0};
    const Fixed p1[3] = {kFixedOne, 2 * kFixedOne, 0};
    const Fixed p2[3] = {3 * kFixedOne, 2 * kFixedOne, 0};
    const Fixed p3[3] = {4 * kFixedOne, 0, -kFixedOne};
    Fixed out[3];
    // The points are passed end first, and s counts down from 1.0 at the start to 0 at the end,
    // like the time left in a segment.
    J3D_BezierPoint(p3, p2, p1, p0, kFixedOne, out);
    EXPECT_EQ(std::vector<Fixed>(out, out + 3), std::vector<Fixed>(p0, p0 + 3)) << "s = 1.0 is the start";
    J3D_BezierPoint(p3, p2, p1, p0, 0, out);
    EXPECT_EQ(std::vector<Fixed>(out, out + 3), std::vector<Fixed>(p3, p3 + 3)) << "s = 0 is the end";
    // Halfway: (p0 + 3 p1 + 3 p2 + p3) / 8.
    J3D_BezierPoint(p3, p2, p1, p0, kFixedOne / 2, out);
    // For x: (0 + 3 * 1 + 3 * 3 + 4) / 8 = 2. For y: (0 + 6 + 6 + 0) / 8 = 1.5.
    EXPECT_EQ(out[0], 2 * kFixedOne);
    EXPECT_EQ(out[1], 3 * kFixedOne / 2);
    EXPECT_EQ(out[2], -kFixedOne / 8);
}

TEST_F(JobsTest, TurnsQuaternionsIntoMatrices)
{
    Fixed m[9];
    // The scalar part comes first, followed by x, y and z.
    const Fixed identity[4] = {kFixedOne, 0, 0, 0};
    J3D_QuatToMatrix(identity, m);
    EXPECT_EQ(std::vector<Fixed>(m, m + 9), std::vector<Fixed>(kIdentity, kIdentity + 9));
    // A quarter turn about y: cos and sin of an eighth turn.
    const Fixed quarter[4] = {46341, 0, 46341, 0};
    J3D_QuatToMatrix(quarter, m);
    const Fixed expected[9] = {0, 0, kFixedOne, 0, kFixedOne, 0, -kFixedOne, 0, 0};
    for (int k = 0; k < 9; ++k)
        EXPECT_TRUE(near(m[k], expected[k], 4)) << "element " << k << ": " << m[k];
}

TEST_F(JobsTest, FacesADirectionByYawAndPitch)
{
    struct Case {
        Fixed dx, dy, dz;
        int32_t yaw, pitch;
    };
    // Yaw 0 looks along +z and grows toward -x. Looking down gives a pitch of 0xe000, which is
    // -0x2000 wrapped into 16 bits. Straight up leaves no yaw to measure, so it is 0.
    const Case cases[] = {
        {0, 0, kTen, 0, 0},
        {-kTen, 0, 0, 0x4000, 0},
        {0, 0, -kTen, 0x8000, 0},
        {kTen, 0, 0, 0xc000, 0},
        {0, 0, 0, 0, 0}, // no direction
        {-kTen, 0, kTen, 0x2000, 0},
        {0, kTen, kTen, 0, 0x2000},
        {0, -kTen, kTen, 0, 0xe000},
        {0, kTen, 0, 0, 0x4000},
    };
    for (const Case& c : cases) {
        const Fixed direction[3] = {c.dx, c.dy, c.dz};
        int32_t yaw = -1, pitch = -1;
        J3D_LookAtAngles(direction, &yaw, &pitch);
        EXPECT_EQ(yaw, c.yaw) << c.dx << ", " << c.dy << ", " << c.dz;
        // A plain difference that does not wrap: a pitch of 0xffff would fail against an expected
        // 0 although the angles are one step apart.
        EXPECT_TRUE(std::abs(pitch - c.pitch) <= 1) << c.dx << ", " << c.dy << ", " << c.dz << ": " << pitch;
    }
}

TEST_F(JobsTest, MultipliesMatricesWithRoundedProducts)
{
    Fixed turn[9];
    SYS_FixMatrixFromAngles(turn, 0x2000, 0x1000, 0);
    Fixed product[9];
    // Multiplying by the identity on either side must give back the very same numbers, so rounding
    // may not disturb an exact product.
    B3D_MatMul(turn, kIdentity, product);
    EXPECT_EQ(std::vector<Fixed>(product, product + 9), std::vector<Fixed>(turn, turn + 9));
    B3D_MatMul(kIdentity, turn, product);
    EXPECT_EQ(std::vector<Fixed>(product, product + 9), std::vector<Fixed>(turn, turn + 9));
    const Fixed half[9] = {kFixedOne / 2, 0, 0, 0, kFixedOne / 2, 0, 0, 0, kFixedOne / 2};
    B3D_MatMul(half, half, product);
    EXPECT_EQ(product[0], kFixedOne / 4);
    EXPECT_EQ(product[1], 0);
    Fixed same[9];
    for (int k = 0; k < 9; ++k)
        same[k] = half[k];
    B3D_MatMul(same, same, same); // the result may be an argument
    EXPECT_EQ(same[0], kFixedOne / 4);
    EXPECT_EQ(same[4], kFixedOne / 4);
}

TEST_F(JobsTest, AOneKeyRowPlacesTheRecordAndEndsAtOnce)
{
    // A version 2 key reads: type, position, three turns, duration and next key. The turn 0.25 is
    // a quarter, or 0x4000.
    J3DCut* c = cut("VER:2;\nP 0; B 5; { 0; 655360;131072;-65536; 0.25;0;0; 0; -1; }\n");
    ASSERT_NE(c, nullptr);
    B3DInstance* record = B3D_InstAlloc();
    // Given a velocity first, so that the zero below has to come from the job.
    record->velocity[0] = kFixedOne;
    at(500);
    EXPECT_EQ(J3D_JobStart(record, c, 0), 1);
    EXPECT_EQ(record->position[0], kTen);
    EXPECT_EQ(record->position[1], 2 * kFixedOne);
    EXPECT_EQ(record->position[2], -kFixedOne);
    EXPECT_EQ(record->velocity[0], 0);
    // Running and ended are both set on a finished job, so neither flag tells the state by itself.
    EXPECT_EQ(record->job.flags & (J3DJ_RUNNING | J3DJ_ENDED), J3DJ_RUNNING | J3DJ_ENDED);
    EXPECT_EQ(record->job.nextKey, -1);
    EXPECT_EQ(record->job.cut, c);
    EXPECT_EQ(record->job.row, 0);
    Fixed turned[9];
    SYS_FixMatrixFromAngles(turned, 0x4000, 0, 0);
    EXPECT_EQ(
        std::vector<Fixed>(record->rotation, record->rotation + 9), std::vector<Fixed>(turned, turned + 9));
}

TEST_F(JobsTest, AnEmptyRowEndsAtOnceWhereTheRecordStands)
{
    J3DCut* c = cut("VER:2;\nP 0; B 5;\nP 1; B 6; { 0; 0;0;0; 0;0;0; 1000; -1; }\n");
    ASSERT_NE(c, nullptr);
    // The loader keeps a row without keys, so the job has to cope with one.
    ASSERT_EQ(c->rows[0].keyCount, 0);
    B3DInstance* record = B3D_InstAlloc();
    B3D_InstSetPos(record, 7, 8, 9);
    record->velocity[2] = kFixedOne;
    EXPECT_EQ(J3D_JobStart(record, c, 0), 1);
    EXPECT_TRUE(ended(record));
    EXPECT_EQ(record->position[0], 7);
    EXPECT_EQ(record->position[2], 9);
    EXPECT_EQ(record->velocity[2], 0);
    frame(5000);
    EXPECT_EQ(record->position[1], 8) << "an ended job moves nothing";
}

TEST_F(JobsTest, RefusesARowTheCutDoesNotHave)
{
    J3DCut* c = cut("VER:2;\nP 0; B 5; { 0; 0;0;0; 0;0;0; 0; -1; }\n");
    ASSERT_NE(c, nullptr);
    B3DInstance* record = B3D_InstAlloc();
    // The cut has a single row, so 0 is its one valid index; -1 and 1 are the nearest on either
    // side.
    for (int32_t row : {-1, 1, 2})
        EXPECT_EQ(J3D_JobStart(record, c, row), 0) << "row " << row;
    EXPECT_EQ(J3D_JobStart(record, nullptr, 0), 0);
    EXPECT_EQ(J3D_JobStart(nullptr, c, 0), 0);
    // A refusal must come before the job is written to, so the record still counts as having no
    // job.
    EXPECT_EQ(record->job.flags, 0u);
    EXPECT_EQ(record->job.cut, nullptr);
}

TEST_F(JobsTest, AVersion1RowMovesOnStraightLinesAndALaterOneOnACurve)
{
    const std::string keys[]
        = {"0;0;0; 0;0;0; 1000; 1; }", "655360;0;0; 0;0;0; 1000; 2; }", "655360;655360;0; 0;0;0; 0; -1; }"};
    std::string v1 = "VER:1;\nP 0; B 5;\n", v2 = "VER:2;\nP 0; B 5;\n";
    for (const std::string& key : keys) {
        // The keys are the same except for the leading type number, which version 1 lacks.
        v1 += "{ " + key + "\n";
        v2 += "{ 0; " + key + "\n";
    }
    B3DInstance* straight = B3D_InstAlloc();
    B3DInstance* curved = B3D_InstAlloc();
    at(0);
    // The cuts get different numbers because the helper releases the cut already loaded under the
    // number it writes.
    J3D_JobStart(straight, cut(v1, 1), 0);
    J3D_JobStart(curved, cut(v2, 2), 0);
    frame(500);
    EXPECT_EQ(straight->position[0], 5 * kFixedOne);
    EXPECT_EQ(straight->position[1], 0);
    // On the curve the path already bends toward the third key: below the line, by about 0.884.
    Fixed expected[3];
    // The expected point is built from the job's own control points, so this checks the blend; the
    // two bounds further down check the bend itself.
    const J3DKey* k = curved->job.cut->rows[0].keys;
    J3D_BezierPoint(k[1].position, curved->job.positionControl[1], curved->job.positionControl[0],
        k[0].position, kFixedOne / 2, expected);
    EXPECT_EQ(std::vector<Fixed>(curved->position, curved->position + 3),
        std::vector<Fixed>(expected, expected + 3));
    // -0.884 * 65536 is about -57934, which lies between the two bounds.
    EXPECT_LT(curved->position[1], -57000);
    EXPECT_GT(curved->position[1], -58900);
    for (B3DInstance* record : {straight, curved}) {
        EXPECT_TRUE(running(record));
        // Velocity is the straight step between the keys over the duration, so it is the same on
        // the curve as on the line.
        EXPECT_EQ(record->velocity[0], kTen) << "10.0 in one second";
    }
}

TEST_F(JobsTest, AKeyOfNoDurationIsPassedInTheSameFrame)
{
    B3DInstance* record = B3D_InstAlloc();
    at(0);
    J3D_JobStart(record, cut(v1_row({1000, 0, 1000})), 0);
    frame(999);
    EXPECT_EQ(record->job.currentKey, 0);
    // At 1000 key 0 is used up and key 1 takes no time, so the job stands at the start of key 2,
    // at x = 2.0.
    frame(1000);
    EXPECT_EQ(record->job.currentKey, 2) << "key 1 lasts no time";
    EXPECT_EQ(record->job.nextKey, 3);
    EXPECT_EQ(record->position[0], 2 * kFixedOne);
    // The field counts up to zero: -1000 means that the whole 1000 ms of key 2 are still to come.
    EXPECT_EQ(record->job.timeIntoKey, -1000);
}

TEST_F(JobsTest, AFrameThatJumpsSeveralKeysLandsInTheRightSegment)
{
    B3DInstance* record = B3D_InstAlloc();
    at(0);
    J3D_JobStart(record, cut(v1_row({100, 100, 100})), 0);
    // Keys 0 and 1 use up 200 ms, which leaves 50 of key 2's 100: x = 2.0 + 0.5. A step of 1.0 in
    // 100 ms is a velocity of 10.0 per second.
    frame(250);
    EXPECT_EQ(record->job.currentKey, 2);
    EXPECT_EQ(record->job.nextKey, 3);
    EXPECT_EQ(record->position[0], 5 * kFixedOne / 2);
    EXPECT_EQ(record->velocity[0], kTen);
    EXPECT_TRUE(running(record));
    frame(300);
    EXPECT_TRUE(ended(record));
    EXPECT_EQ(record->position[0], 3 * kFixedOne);
    EXPECT_EQ(record->velocity[0], 0);
}

TEST_F(JobsTest, ACurveAfterAJumpBendsFromTheKeyBeforeItsSegment)
{
    // Keys at (0, 0), (1, 0), (2, 0) and (2, 1): after a jump into the last segment, its first control
    // point leaves key 2 along the line from key 1 to key 3, a third of the segment long.
    const std::string text = "VER:2;\nP 0; B 5;\n"
                             "{ 0; 0;0;0;           0;0;0; 100; 1; }\n"
                             "{ 0; 65536;0;0;       0;0;0; 100; 2; }\n"
                             "{ 0; 131072;0;0;      0;0;0; 100; 3; }\n"
                             "{ 0; 131072;65536;0;  0;0;0; 0; -1; }\n";
    B3DInstance* record = B3D_InstAlloc();
    at(0);
    J3D_JobStart(record, cut(text), 0);
    // One frame at 250 skips key 1 altogether, so the bend at key 2 has to be worked out from the
    // row and not from a segment the job has visited.
    frame(250);
    ASSERT_EQ(record->job.currentKey, 2);
    const Fixed sideways = 15447; // a third of the way along the unit diagonal: 1 / (3 * sqrt 2)
    EXPECT_TRUE(near(record->job.positionControl[0][0], 2 * kFixedOne + sideways, 8))
        << record->job.positionControl[0][0];
    EXPECT_TRUE(near(record->job.positionControl[0][1], sideways, 8)) << record->job.positionControl[0][1];
    EXPECT_EQ(record->job.positionControl[1][0], 2 * kFixedOne)
        << "the last segment: a third back toward key 2";
    // The segment is 65536 long, and a third of that truncates to 21845.
    EXPECT_EQ(record->job.positionControl[1][1], 65536 - 21845);
}

TEST_F(JobsTest, TheClocksWrapInsideASegmentChangesNothing)
{
    struct Case {
        int32_t start;
        int32_t now;
        Fixed x;
    };
    // Elapsed time is taken round the clock's circle: from 500 before its end to 250 after it is
    // 750 ms, so the record has gone 7.5 of 10.0.
    const Case cases[] = {
        {kClockCircleMs - 500, 0, 5 * kFixedOne},
        {kClockCircleMs - 500, 250, 15 * kFixedOne / 2},
        {kClockCircleMs - 500, kClockCircleMs - 1, 327025}, // 499 ms in: 501 of 1000 left
        {1000, 1500, 5 * kFixedOne},
        {1000, 1750, 15 * kFixedOne / 2},
    };
    const std::string text = v1_row({1000}, kTen);
    for (const Case& c : cases) {
        B3DInstance* record = B3D_InstAlloc();
        at(c.start);
        J3D_JobStart(record, cut(text), 0);
        frame(c.now);
        EXPECT_TRUE(near(record->position[0], c.x, 1))
            << "from " << c.start << " at " << c.now << ": " << record->position[0];
        EXPECT_TRUE(running(record));
        // The next round writes and reloads the same cut number, so the record whose job uses the
        // present one goes first.
        B3D_InstFree(record);
    }
}

TEST_F(JobsTest, SegmentsLongerThan32SecondsStillBlend)
{
    const std::string text
        = "VER:2;\nP 0; B 5;\n{ 0; 0;0;0; 0;0;0; 40000; 1; }\n{ 0; 655360;0;0; 0;0;0; 0; -1; }\n";
    struct Case {
        int32_t now;
        Fixed x;
    };
    // With two keys the curve is a straight line, so half the time gives half the way. At 39999
    // the record is 655360 / 40000, about 16 steps, short of the end, which is within the
    // tolerance of 32.
    const Case cases[] = {{20000, 5 * kFixedOne}, {10000, 5 * kFixedOne / 2}, {39999, kTen}};
    for (const Case& c : cases) {
        B3DInstance* record = B3D_InstAlloc();
        at(0);
        J3D_JobStart(record, cut(text), 0);
        frame(c.now);
        EXPECT_TRUE(near(record->position[0], c.x, 32)) << "at " << c.now << ": " << record->position[0];
        B3D_InstFree(record);
    }
}

TEST_F(JobsTest, VelocityIsTheStepPerSecondAndZeroWithoutADuration)
{
    struct Case {
        int32_t duration;
        Fixed velocity;
    };
    // 10.0 in 1 ms is 10000.0 per second, and in 16.16 that is 655360000, which still fits 32
    // bits. Durations of 0 and below give 0 instead of a division by zero or a reversed velocity.
    const Case cases[] = {{1000, kTen}, {2000, 5 * kFixedOne}, {1, 10000 * kFixedOne}, {0, 0}, {-5, 0}};
    for (const Case& c : cases) {
        B3DInstance* record = B3D_InstAlloc();
        at(0);
        J3D_JobStart(record, cut(v1_row({c.duration}, kTen)), 0);
        EXPECT_EQ(record->velocity[0], c.velocity) << "duration " << c.duration;
        B3D_InstFree(record);
    }
}

TEST_F(JobsTest, ARingOfKeysThatTakesNoTimeEndsTheJob)
{
    // Two keys of duration 0 that name each other: passing used-up keys would never come to an end
    // here.
    const std::string text
        = "VER:2;\nP 0; B 5;\n{ 0; 0;0;0; 0;0;0; 0; 1; }\n{ 0; 655360;0;0; 0;0;0; 0; 0; }\n";
    B3DInstance* record = B3D_InstAlloc();
    // The waiting flag is set before the job starts, and the reply below shows that starting keeps
    // the request.
    record->job.flags = J3DJ_WAITING;
    record->job.waitingSlot = kRequesterSlot;
    record->job.waitingHandle = 4;
    at(0);
    J3D_JobStart(record, cut(text), 0);
    EXPECT_TRUE(running(record));
    frame(0);
    EXPECT_TRUE(ended(record)) << "the frame ends although the ring never moves on in time";
    EXPECT_EQ(record->position[0], 0);
    EXPECT_EQ(takeReplies(), (std::vector<Reply> {{4, 1}}));
}

TEST_F(JobsTest, ARingOfKeysPassesWholeRoundsAtOnce)
{
    const std::string text = "VER:1;\nP 0; B 5;\n{ 0;0;0; 0;0;0; 100; 1; }\n{ 655360;0;0; 0;0;0; 100; 0; }\n";
    struct Case {
        int32_t now;
        int16_t current;
        Fixed x;
    };
    // A round takes 200 ms. 1000125 is 5000 rounds and 125 ms, so the job is 25 ms into key 1 on
    // the way back from 10.0 to 0, at 7.5. 16000000 is exactly 80000 rounds, which is key 0 again.
    const Case cases[] = {
        {50, 0, 5 * kFixedOne},
        {150, 1, 5 * kFixedOne},
        {1000050, 0, 5 * kFixedOne},
        {1000125, 1, 15 * kFixedOne / 2},
        {16000000, 0, 0},
    };
    for (const Case& c : cases) {
        B3DInstance* record = B3D_InstAlloc();
        at(0);
        J3D_JobStart(record, cut(text), 0);
        frame(c.now);
        EXPECT_TRUE(running(record)) << "at " << c.now;
        EXPECT_EQ(record->job.currentKey, c.current) << "at " << c.now;
        EXPECT_EQ(record->position[0], c.x) << "at " << c.now;
        B3D_InstFree(record);
    }
}

TEST_F(JobsTest, NextKeysOutsideTheRowEndTheJobAtTheirKey)
{
    // A cut made in memory, as the loader (which refuses such links) would never make it.
    J3DKey keys[2] = {};
    keys[0].duration = 100;
    keys[0].nextKey = 1;
    keys[1].position[0] = kTen;
    keys[1].duration = 100;
    keys[1].nextKey = 9;
    J3DKey alone[1] = {};
    alone[0].nextKey = 2;
    // The first value is the key count: row 0 has two keys and row 1 has one, so next keys 9 and 2
    // lie outside their rows.
    J3DRow rows[2] = {{2, keys, 5, 0}, {1, alone, 6, 1}};
    J3DCut memoryCut = {};
    memoryCut.rowCount = 2;
    memoryCut.rows = rows;
    B3DInstance* record = B3D_InstAlloc();
    at(0);
    J3D_JobStart(record, &memoryCut, 1);
    EXPECT_TRUE(ended(record)) << "key 0 of the second row links outside its row of one";
    // Starting again on a record whose job has ended clears the ended flag and takes the new row.
    J3D_JobStart(record, &memoryCut, 0);
    EXPECT_TRUE(running(record));
    frame(100);
    EXPECT_TRUE(ended(record)) << "key 1 links outside the row: the job ends there";
    EXPECT_EQ(record->position[0], kTen);
    // The job points at a cut on this function's stack, so the record has to go before the
    // function returns.
    B3D_InstFree(record);
}

TEST_F(JobsTest, QuaternionKeysBlendSpherically)
{
    // No turn, then half a turn about the vertical axis; halfway the record has turned a quarter.
    const std::string text
        = "VER:2;\nP 0; B 5;\n{ 2; 0;0;0; 0; 0;1;0; 1000; 1; }\n{ 2; 0;0;0; 0.5; 0;1;0; 0; -1; }\n";
    B3DInstance* record = B3D_InstAlloc();
    at(0);
    J3D_JobStart(record, cut(text), 0);
    EXPECT_EQ(std::vector<Fixed>(record->rotation, record->rotation + 9),
        std::vector<Fixed>(kIdentity, kIdentity + 9));
    EXPECT_TRUE(record->job.flags & J3DJ_QUATERNION);
    frame(500);
    EXPECT_TRUE(record->job.flags & J3DJ_QUATERNION);
    // 46341 is 65536 times the cosine of an eighth turn. The y part is negative, so the matrix is
    // the mirror case of the quarter turn in TurnsQuaternionsIntoMatrices, with the signs of its
    // two corner elements exchanged.
    EXPECT_TRUE(near(record->job.orientation[0], 46341, 4)) << record->job.orientation[0];
    EXPECT_TRUE(near(record->job.orientation[2], -46341, 4)) << record->job.orientation[2];
    const Fixed quarter[9] = {0, 0, -kFixedOne, 0, kFixedOne, 0, kFixedOne, 0, 0};
    for (int k = 0; k < 9; ++k)
        EXPECT_TRUE(near(record->rotation[k], quarter[k], 8))
            << "element " << k << ": " << record->rotation[k];
    frame(1000);
    EXPECT_TRUE(ended(record));
    EXPECT_TRUE(near(record->rotation[0], -kFixedOne, 8)) << "half a turn: " << record->rotation[0];
}

TEST_F(JobsTest, LookAtKeysFaceTheirTargetAllTheWay)
{
    // The sample camera row: round the origin in two four-second legs, facing it.
    const std::string text = "VER:2;\nP 0; B -1;\n"
                             "{ 8;      0; 0; -655360;   0; 0; 0;  0;  4000;  1; }\n"
                             "{ 8; 655360; 0;       0;   0; 0; 0;  0;  4000;  2; }\n"
                             "{ 8;      0; 0;  655360;   0; 0; 0;  0;     0; -1; }\n";
    B3DInstance* camera = B3D_CameraAlloc();
    at(0);
    J3D_JobStart(camera, cut(text), 0);
    EXPECT_EQ(camera->job.orientation[0], 0) << "from behind, along +z";
    // Without the quaternion flag the orientation holds angles, yaw first and then pitch, which is
    // how the checks below read it.
    EXPECT_EQ(camera->job.flags & J3DJ_QUATERNION, 0u);
    auto facesTheOrigin = [camera](int32_t now) {
        // The target is the origin, so the direction to it is the negated position.
        const Fixed back[3] = {-camera->position[0], -camera->position[1], -camera->position[2]};
        int32_t yaw = 0, pitch = 0;
        J3D_LookAtAngles(back, &yaw, &pitch);
        EXPECT_EQ(camera->job.orientation[0], yaw) << "at " << now;
        EXPECT_EQ(camera->job.orientation[1], pitch) << "at " << now;
    };
    // These times lie between keys, so the angles must come from the camera's present position and
    // not from a blend of the angles at the two keys, which would drift off the target on a curve.
    for (int32_t now : {1000, 2000, 3000}) {
        frame(now);
        facesTheOrigin(now);
    }
    frame(4000);
    EXPECT_EQ(camera->position[0], kTen);
    EXPECT_EQ(camera->position[2], 0);
    EXPECT_EQ(camera->job.orientation[0], 0x4000) << "from the right, along -x";
    for (int32_t now : {5000, 7000}) {
        frame(now);
        facesTheOrigin(now);
    }
    frame(8000);
    EXPECT_TRUE(ended(camera));
    EXPECT_EQ(camera->position[2], kTen);
    EXPECT_EQ(camera->job.orientation[0], 0x8000) << "from the front, along -z";
    Fixed expected[9];
    SYS_FixMatrixFromAngles(expected, 0x8000, 0, 0);
    EXPECT_EQ(std::vector<Fixed>(camera->rotation, camera->rotation + 9),
        std::vector<Fixed>(expected, expected + 9));
}

TEST_F(JobsTest, APlacedCutMovesAndTurnsItsPaths)
{
    J3DCut* c = cut(v1_row({1000}, kTen));
    ASSERT_NE(c, nullptr);
    // x becomes y and y becomes -x, and everything moves by (1, 2, 3).
    const Fixed turn[9] = {0, kFixedOne, 0, -kFixedOne, 0, 0, 0, 0, kFixedOne};
    for (int k = 0; k < 9; ++k)
        c->placementRotation[k] = turn[k];
    c->placementOffset[0] = kFixedOne;
    c->placementOffset[1] = 2 * kFixedOne;
    c->placementOffset[2] = 3 * kFixedOne;
    c->placementFlags = J3DCF_PLACED;
    B3DInstance* record = B3D_InstAlloc();
    at(0);
    J3D_JobStart(record, c, 0);
    EXPECT_EQ(std::vector<Fixed>(record->position, record->position + 3),
        (std::vector<Fixed> {kFixedOne, 2 * kFixedOne, 3 * kFixedOne}));
    // The velocity is turned but not moved: the offset applies to positions only.
    EXPECT_EQ(std::vector<Fixed>(record->velocity, record->velocity + 3), (std::vector<Fixed> {0, kTen, 0}));
    // The keys have no turn of their own, so the placement's rotation is what remains.
    EXPECT_EQ(std::vector<Fixed>(record->rotation, record->rotation + 9), std::vector<Fixed>(turn, turn + 9));
    frame(500);
    EXPECT_EQ(std::vector<Fixed>(record->position, record->position + 3),
        (std::vector<Fixed> {kFixedOne, 7 * kFixedOne, 3 * kFixedOne}));
    frame(1000);
    EXPECT_EQ(std::vector<Fixed>(record->position, record->position + 3),
        (std::vector<Fixed> {kFixedOne, 12 * kFixedOne, 3 * kFixedOne}));
    EXPECT_EQ(std::vector<Fixed>(record->velocity, record->velocity + 3), (std::vector<Fixed> {0, 0, 0}));
}

TEST_F(JobsTest, TheEndOfAJobAnswersItsWaitingTaskOnce)
{
    B3DInstance* record = B3D_InstAlloc();
    at(0);
    J3D_JobStart(record, cut(v1_row({1000})), 0);
    record->job.flags |= J3DJ_WAITING;
    record->job.waitingSlot = kRequesterSlot;
    record->job.waitingHandle = 7;
    frame(999);
    EXPECT_TRUE(takeReplies().empty());
    frame(1000);
    EXPECT_EQ(takeReplies(), (std::vector<Reply> {{7, 1}}));
    EXPECT_EQ(record->job.flags & J3DJ_WAITING, 0u);
    // A later frame and an explicit stop both meet a job that has already answered; the cleared
    // waiting flag keeps them from replying twice.
    frame(2000);
    J3D_JobStop(record);
    EXPECT_TRUE(takeReplies().empty());
}

TEST_F(JobsTest, StoppingAJobAnswersItsTaskAndKeepsTheRecordWhereItIs)
{
    B3DInstance* record = B3D_InstAlloc();
    at(0);
    J3D_JobStart(record, cut(v1_row({1000}, kTen)), 0);
    record->job.flags |= J3DJ_WAITING;
    record->job.waitingSlot = kRequesterSlot;
    record->job.waitingHandle = 8;
    frame(500);
    // A stop in mid segment does not jump to the last key: the record stays at 5.0, and the frame
    // at 900 does not move it.
    J3D_JobStop(record);
    EXPECT_EQ(takeReplies(), (std::vector<Reply> {{8, 1}}));
    EXPECT_EQ(record->job.flags & (J3DJ_RUNNING | J3DJ_ENDED), J3DJ_RUNNING | J3DJ_ENDED)
        << "running stays set";
    frame(900);
    EXPECT_EQ(record->position[0], 5 * kFixedOne);
    J3D_JobStop(record);
    EXPECT_TRUE(takeReplies().empty()) << "answered once";
}

TEST_F(JobsTest, AJobRunsInAnySceneOrNone)
{
    B3DScene* disabled = B3D_SceneAlloc();
    B3DScene* enabled = B3D_SceneAlloc();
    B3D_SceneEnable(enabled);
    // One record stays unattached, one goes into a disabled scene and one into an enabled scene.
    B3DInstance* records[3] = {B3D_InstAlloc(), B3D_InstAlloc(), B3D_InstAlloc()};
    B3D_InstAddToScene(records[1], disabled);
    B3D_InstAddToScene(records[2], enabled);
    J3DCut* c = cut(v1_row({1000}, kTen));
    at(0);
    for (B3DInstance* record : records)
        J3D_JobStart(record, c, 0);
    frame(500);
    for (B3DInstance* record : records)
        EXPECT_EQ(record->position[0], 5 * kFixedOne);
}

TEST_F(JobsTest, EndingTheJobsOfACutLeavesOtherJobsRunning)
{
    // Two numbers keep both cuts loaded together; the second load would otherwise release the
    // first.
    J3DCut* first = cut(v1_row({1000}), 1);
    J3DCut* second = cut(v1_row({1000}), 2);
    B3DInstance* onFirst = B3D_InstAlloc();
    B3DInstance* onSecond = B3D_InstAlloc();
    at(0);
    J3D_JobStart(onFirst, first, 0);
    J3D_JobStart(onSecond, second, 0);
    onFirst->job.flags |= J3DJ_WAITING;
    onFirst->job.waitingSlot = kRequesterSlot;
    onFirst->job.waitingHandle = 3;
    J3D_EndJobsOnCut(first);
    EXPECT_EQ(takeReplies(), (std::vector<Reply> {{3, 1}}));
    EXPECT_TRUE(ended(onFirst));
    // The pointer is cleared along with the job, so the record no longer refers to the cut once
    // that is released.
    EXPECT_EQ(onFirst->job.cut, nullptr);
    EXPECT_TRUE(running(onSecond));
    EXPECT_EQ(onSecond->job.cut, second);
}
