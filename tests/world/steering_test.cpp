/*
 * Checks the steering arithmetic on its own: the turns a ship needs to face a point, the choice
 * between the turning manoeuvres, the ramp and vector helpers, and the upgraded limits. The turn
 * tests place a ship at the origin looking along +z, call a function and read the angles it leaves
 * in yawLeft, pitchLeft and rollLeft; no world frame runs. In these angles 0x4000 is a quarter
 * turn. The last test covers the container search and the answer to a waiting script.
 */
#include <gtest/gtest.h>

#include <climits>

#include "tests/world/world_fixture.h"
#include "world/steering.h"

namespace {
// Gives tests a ship type of their own. record_ and tables_ are members because the installed
// tables are used through pointers and have to last as long as the ship.
class SteeringTest : public WorldTest {
protected:
    // A ship at the origin looking along +z, with the turn steps of its type.
    SAObject* ship(Fixed yawStep = 0x100, Fixed pitchStep = 0x100, Fixed rollStep = 0x100)
    {
        // The standard tables are put back first, because ship() may be called repeatedly in one
        // test. The tables installed below hold a single ship type, so record 1 could not be read
        // from them the next time. The altered copy becomes type 0, which is what make() then asks
        // for.
        SA_SetTypeTables(nullptr);
        record_ = *SA_TypeRecord(SAC_SHIP, 1);
        record_.yawStep = yawStep;
        record_.pitchStep = pitchStep;
        record_.rollStep = rollStep;
        tables_ = SA_TypeTables();
        tables_.tables[SAC_SHIP] = &record_;
        tables_.counts[SAC_SHIP] = 1;
        SA_SetTypeTables(&tables_);
        SAObject* object = make(SAC_SHIP, 0);
        setWorldPosition(object, 0, 0, 0);
        return object;
    }
    // Presets the three angles, so that a test can tell a turn that was written from one left
    // alone.
    static void left(SAObject* object, int32_t yaw, int32_t pitch, int32_t roll)
    {
        object->yawLeft = yaw;
        object->pitchLeft = pitch;
        object->rollLeft = roll;
    }
    static std::vector<int32_t> turns(const SAObject* object)
    {
        return {object->yawLeft, object->pitchLeft, object->rollLeft};
    }

    SATypeRecord record_ {};
    SATypeTables tables_ {};
};

constexpr Fixed kFar = 1000 * kFixedOne;
} // namespace

TEST_F(SteeringTest, YawPitchTurnsTowardThePoint)
{
    SAObject* object = ship();
    for (int k = 0; k < 9; ++k)
        ASSERT_EQ(object->inst->rotation[k], k % 4 == 0 ? kFixedOne : 0) << "a new ship looks along +z";
    struct Case {
        Fixed point[3];
        int32_t yaw, pitch;
    };
    // A point to the right, at +x, gives a negative yaw and a point above a positive pitch: 45
    // degrees to the right is -0x2000. The banking turns further down use the opposite sign for
    // yaw.
    const Case cases[] = {
        {{0, 0, kFar}, 0, 0},
        {{0, 0, -kFar}, -0x8000, 0},
        {{kFar, 0, kFar}, -0x2000, 0},
        {{-kFar, 0, kFar}, 0x2000, 0},
        {{0, kFar, kFar}, 0, 0x2000},
        {{0, kFar, 0}, 0, 0x4000},
        {{0, -kFar, 0}, 0, -0x4000},
        {{-kFar, kFar, 0}, 0x4000, 0x2000},
        {{-kFar, kFar, -kFar}, 0x6000, 0} /* behind the side: the pitch waits for the yaw */,
    };
    for (const Case& c : cases) {
        left(object, 7, 7, 7);
        SA_TurnYawPitch(object, c.point);
        EXPECT_NEAR(object->yawLeft, c.yaw, 2) << c.point[0] << "," << c.point[1] << "," << c.point[2];
        EXPECT_NEAR(object->pitchLeft, c.pitch, 2) << c.point[0] << "," << c.point[1] << "," << c.point[2];
        EXPECT_EQ(object->rollLeft, 0);
    }
}

TEST_F(SteeringTest, ANearPointClearsTheYawPitchTurnButNotTheBankingOnes)
{
    SAObject* object = ship();
    struct Case {
        Fixed offset;
        bool near;
    };
    // The limit is 100 and does not itself count as near: 99 and -99 are near, 100 and -100 are
    // not.
    for (const Case& c :
        {Case {99, true}, Case {100, false}, Case {101, false}, Case {-99, true}, Case {-100, false}}) {
        const Fixed point[3] = {c.offset, 0, 0};
        left(object, 5, 6, 7);
        SA_TurnYawPitch(object, point);
        if (c.near)
            EXPECT_EQ(turns(object), (std::vector<int32_t> {0, 0, 0})) << c.offset;
        else
            EXPECT_NE(object->yawLeft, 0) << c.offset;
        // The banking turns leave a near point's old angles untouched, so 5, 6, 7 survive exactly
        // when the point is near.
        for (auto turn : {SA_TurnRollYaw, SA_TurnRollPitch}) {
            left(object, 5, 6, 7);
            turn(object, point);
            EXPECT_EQ(turns(object) == (std::vector<int32_t> {5, 6, 7}), c.near) << c.offset;
        }
    }
}

TEST_F(SteeringTest, BankingTurnsRollThePointToTheNearerSide)
{
    SAObject* object = ship();
    struct Case {
        Fixed point[3];
        int32_t yaw, roll;
    };
    // The roll brings the point into the plane of the yaw. For x = y = z it is 45 degrees, and the
    // yaw left is then the whole angle off the nose, 54.7 degrees or 9965. At a y one percent
    // larger the roll passes 45 degrees by 52 units and the yaw is held back at zero.
    const Case cases[] = {
        {{kFar, 0, kFar}, 0x2000, 0} /* to the right: a yaw only */,
        {{-kFar, 0, kFar}, -0x2000, 0} /* the left folds to a roll of zero */,
        {{kFar, kFar / 1000, kFar}, 0x2000, 10} /* a small roll keeps the yaw */,
        {{kFar, kFar, kFar}, 9965, 0x2000} /* a roll of 45 degrees still yaws */,
        {{kFar, kFar + kFar / 100, kFar}, 0, 0x2000 + 52} /* a larger roll comes first */,
        {{0, 0, -kFar}, 0x8000, 0},
        {{0, 0, kFar}, 0, 0},
    };
    for (const Case& c : cases) {
        left(object, 7, 7, 7);
        SA_TurnRollYaw(object, c.point);
        EXPECT_NEAR(object->yawLeft, c.yaw, 2) << c.point[0] << "," << c.point[1];
        EXPECT_NEAR(object->rollLeft, c.roll, 2) << c.point[0] << "," << c.point[1];
        EXPECT_EQ(object->pitchLeft, 0);
    }
    left(object, 7, 7, 7);
    // For the pitch variant a point straight above already lies in the plane of the turn, so no
    // roll is needed.
    const Fixed above[3] = {0, kFar, kFar};
    SA_TurnRollPitch(object, above);
    EXPECT_EQ(object->yawLeft, 0);
    EXPECT_EQ(object->rollLeft, 0);
    EXPECT_NEAR(object->pitchLeft, 0x2000, 2);
    const Fixed behind[3] = {0, 0, -kFar};
    SA_TurnRollPitch(object, behind);
    EXPECT_EQ(object->pitchLeft, 0x8000);
}

TEST_F(SteeringTest, TurnToPointPicksTheManoeuvreByTheTurnSteps)
{
    // The point lies off the axes, so that the three manoeuvres leave different angles and a wrong
    // choice shows.
    const Fixed point[3] = {kFar, kFar / 4, kFar};
    struct Case {
        Fixed yaw, pitch, roll;
        void (*manoeuvre)(SAObject*, const Fixed*);
    };
    // In these cases a roll step smaller than both others leads to plain yaw and pitch. Otherwise
    // the ship banks and then turns by yaw if its yaw step is the larger one, else by pitch, also
    // when the two are equal.
    const Case cases[] = {
        {0x200, 0x100, 0x100, SA_TurnRollYaw},
        {0x200, 0x100, 0x0ff, SA_TurnYawPitch},
        {0x200, 0x100, 0x101, SA_TurnRollYaw},
        {0x100, 0x100, 0x100, SA_TurnRollPitch},
        {0x100, 0x100, 0x0ff, SA_TurnYawPitch},
        {0x100, 0x200, 0x101, SA_TurnRollPitch},
    };
    for (const Case& c : cases) {
        SAObject* object = ship(c.yaw, c.pitch, c.roll);
        SA_TurnToPoint(object, point);
        // The result is copied before the expected manoeuvre runs on the same ship and overwrites
        // the angles.
        const std::vector<int32_t> got = turns(object);
        c.manoeuvre(object, point);
        EXPECT_EQ(got, turns(object)) << c.yaw << " " << c.pitch << " " << c.roll;
        SA_FreeObject(object);
    }
}

TEST_F(SteeringTest, RampIsLinearAndClamped)
{
    struct Case {
        int32_t lo, hi, from, to, value, answer;
    };
    // An empty range gives the middle of the answers, 50 for 0 to 100, whatever the value.
    // Elsewhere the answer is from + (to - from) * (value - lo) / (hi - lo), held at the ends: for
    // 75 in the falling case 1000 - 2000 * 75 / 100 = -500. Around 65536 the exact result is about
    // 655.4 and the answer is 656, so it is not cut off.
    const Case cases[] = {
        {10, 10, 0, 100, -5, 50},
        {10, 10, 0, 100, 10, 50},
        {10, 10, 0, 100, 1000, 50},
        {0, 100, 0, 1000, -1, 0},
        {0, 100, 0, 1000, 0, 0},
        {0, 100, 0, 1000, 1, 10},
        {0, 100, 0, 1000, 50, 500},
        {0, 100, 0, 1000, 99, 990},
        {0, 100, 0, 1000, 100, 1000},
        {0, 100, 0, 1000, 101, 1000},
        {0, 100, 1000, -1000, 75, -500} /* falling, into negative values */,
        {0, 200000, 0, 2000, 65535, 656},
        {0, 200000, 0, 2000, 65536, 656},
        {0, 200000, 0, 2000, 65537, 656} /* both forms meet at 65536 */,
        {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, 0, 0} /* 64-bit products */,
    };
    for (const Case& c : cases)
        EXPECT_EQ(SA_Ramp(c.lo, c.hi, c.from, c.to, c.value), c.answer)
            << c.lo << ".." << c.hi << " " << c.value;
}

TEST_F(SteeringTest, NormsAndDistancesTakeTheLargestMagnitude)
{
    EXPECT_EQ(SA_MaxNorm(3, -7, 5), 7);
    EXPECT_EQ(SA_MaxNorm(0, 0, 0), 0);
    // The magnitude of INT32_MIN does not fit into 32 bits, so it is held at INT32_MAX.
    EXPECT_EQ(SA_MaxNorm(INT32_MIN, 0, 0), INT32_MAX);
    EXPECT_EQ(SA_MaxNorm(INT32_MIN + 1, 0, 0), INT32_MAX);
    EXPECT_EQ(SA_MaxNorm(INT32_MIN + 2, 0, 0), INT32_MAX - 1);
    const Fixed a[3] = {INT32_MAX, 0, 0};
    const Fixed b[3] = {INT32_MIN, 5, -9};
    EXPECT_EQ(SA_MaxNormDistance(a, b), INT32_MAX) << "the difference does not wrap";
    const Fixed c[3] = {1, 2, 3};
    const Fixed d[3] = {4, -8, 3};
    // The differences are -3, 10 and 0.
    EXPECT_EQ(SA_MaxNormDistance(c, d), 10);
}

TEST_F(SteeringTest, NormalizeAndScaleTo)
{
    Fixed zero[3] = {0, 0, 0};
    SA_VecNormalize(zero);
    EXPECT_EQ(std::vector<Fixed>(zero, zero + 3), (std::vector<Fixed> {0, 0, 0}));
    struct Case {
        Fixed v[3];
        Fixed expected[3];
    };
    // Both extremes are covered, a length of one unit and INT32_MIN. The three values around
    // 0x600000 must give the same answer. The last case is a 3-4-5 triangle, so the parts are 0.6
    // and 0.8 of 65536.
    const Case cases[] = {
        {{3 * kFixedOne, 0, 0}, {kFixedOne, 0, 0}},
        {{0, -1, 0}, {0, -kFixedOne, 0}},
        {{0, 0, INT32_MIN}, {0, 0, -kFixedOne}},
        {{0x5fffff, 0, 0}, {kFixedOne, 0, 0}},
        {{0x600000, 0, 0}, {kFixedOne, 0, 0}},
        {{0x600001, 0, 0}, {kFixedOne, 0, 0}},
        {{3 * kFixedOne, 4 * kFixedOne, 0}, {39321, 52428, 0}},
    };
    for (const Case& c : cases) {
        Fixed v[3] = {c.v[0], c.v[1], c.v[2]};
        SA_VecNormalize(v);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(v[k], c.expected[k], 1) << c.v[0] << "," << c.v[1] << "," << c.v[2];
    }
    Fixed v[3] = {3 * kFixedOne, 4 * kFixedOne, 0};
    // The vector has length 5, so scaling it to 10 doubles both parts.
    SA_VecScaleTo(v, 10 * kFixedOne);
    EXPECT_NEAR(v[0], 6 * kFixedOne, 1);
    EXPECT_NEAR(v[1], 8 * kFixedOne, 1);
    Fixed r1, r2, r3;
    // The inputs weight the rows of the matrix: 1 * (0, 1, 0) + 2 * (0, 0, 1) + 3 * (1, 0, 0)
    // gives (3, 1, 2). Multiplying by columns would give (2, 3, 1).
    const Fixed m[9] = {0, kFixedOne, 0, 0, 0, kFixedOne, kFixedOne, 0, 0};
    SA_VecMulMatRows(1 * kFixedOne, 2 * kFixedOne, 3 * kFixedOne, &r1, &r2, &r3, m);
    EXPECT_EQ(
        std::vector<Fixed>({r1, r2, r3}), (std::vector<Fixed> {3 * kFixedOne, kFixedOne, 2 * kFixedOne}));
}

TEST_F(SteeringTest, UpgradesRaiseSpeedAccelerationAndStep)
{
    SAObject* object = ship(0x300, 0x100, 0x100);
    // The installed tables point at record_, so changes made after the ship exists still take
    // effect.
    record_.ship.maxSpeed = 20000;
    record_.ship.acceleration = 4000;
    EXPECT_EQ(SA_GetMaxSpeed(object), 20000);
    EXPECT_EQ(SA_GetAcceleration(object), 4000);
    EXPECT_EQ(SA_GetStepY(object), 0x300);
    // The extras are fractions added to one: a half turns 20000 into 30000 and 4000 into 6000, and
    // a full one doubles the yaw step from 0x300 to 0x600.
    SA_ShipData(object)->extraSpeed = kFixedOne / 2;
    SA_ShipData(object)->extraRotSpeed = kFixedOne;
    EXPECT_EQ(SA_GetMaxSpeed(object), 30000);
    EXPECT_EQ(SA_GetAcceleration(object), 6000);
    EXPECT_EQ(SA_GetStepY(object), 0x600);
    EXPECT_EQ(SA_GetAcceleration(make(SAC_CAMERA)), 40000);
    EXPECT_EQ(SA_GetAcceleration(make(SAC_SUN)), 0);
}

TEST_F(SteeringTest, PitchAndRollStepsAreUpgradedLikeTheYawStep)
{
    SAObject* object = ship(0x300, 0x500, 0x700);
    EXPECT_EQ(SA_GetStepX(object), 0x500);
    EXPECT_EQ(SA_GetStepZ(object), 0x700);
    // One value raises all three steps by half, as 0x500 to 0x780.
    SA_ShipData(object)->extraRotSpeed = kFixedOne / 2;
    EXPECT_EQ(SA_GetStepX(object), 0x780);
    EXPECT_EQ(SA_GetStepY(object), 0x480);
    EXPECT_EQ(SA_GetStepZ(object), 0xa80);
    EXPECT_EQ(SA_GetStepX(make(SAC_SUN)), SA_TypeRecord(SAC_SUN, 0)->pitchStep) << "no upgrade off a ship";
}

TEST_F(SteeringTest, ContainersAndWaits)
{
    SAObject* sector = makeSector();
    SAObject* first = make(SAC_SHIP, 1);
    SAObject* station = make(SAC_STATION, 0);
    SAObject* loose = make(SAC_SUN);
    EXPECT_FALSE(SA_IsInSector(nullptr));
    EXPECT_FALSE(SA_IsInSector(first));
    ASSERT_EQ(SA_MoveObjectIntoContainer(first, sector), 1);
    ASSERT_EQ(SA_MoveObjectIntoContainer(loose, sector), 1);
    ASSERT_EQ(SA_MoveObjectIntoContainer(station, sector), 1);
    EXPECT_TRUE(SA_IsInSector(first));
    // The lambda captures nothing, so the plus sign can turn it into the plain function pointer
    // that the search takes.
    auto isContainer = [](const SAObject* o) { return SA_IsContainer(o); };
    EXPECT_EQ(SA_FindInContainer(nullptr, +isContainer, nullptr), nullptr);
    SAObject* found = SA_FindInContainer(sector, +isContainer, nullptr);
    std::vector<SAObject*> all;
    // Passing the last find makes the search go on behind it, and null starts at the front. The
    // station was put in last, so the search has to get past the ship and the sun.
    for (; found; found = SA_FindInContainer(sector, +isContainer, found))
        all.push_back(found);
    EXPECT_EQ(all, (std::vector<SAObject*> {station})) << "a ship of kind 1 is no container";

    // Nobody waits on the ship yet, so stopping it sends no reply.
    SA_StopObject(first, 9);
    EXPECT_TRUE(takeReplies().empty());
    // A slot other than zero marks a waiting script. Stopping answers it with its handle and the
    // given reason, 33 and 9, and clears the slot, so a second stop stays silent.
    first->waitSlot = kWorldRequesterSlot;
    first->waitHandle = 33;
    SA_StopObject(first, 9);
    EXPECT_EQ(takeReplies(), (std::vector<WorldReply> {{33, 9}}));
    EXPECT_EQ(first->waitSlot, 0);
    SA_StopObject(first, 9);
    EXPECT_TRUE(takeReplies().empty()) << "answered once";
}
