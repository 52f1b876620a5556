/*
 * Checks when a ship's lasers fire, where the shots start and point, what they inherit, and what
 * the player notices of them. Each test puts a ship in the sector, gives it lasers as contents,
 * calls SA_FireOnObject and then looks for new shots among the sector's contents. Firing changes
 * the laser's charge and next fire time, so tests that fire repeatedly set back what would
 * otherwise block the next shot. The shot and laser types are private copies that a test may edit.
 * The near-shot counter and the player pointer are globals, which the fixture resets.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "input/services.h"
#include "platform/dinput/scripted_dinput.h"
#include "tests/world/world_fixture.h"

namespace {
constexpr int32_t kNow = 100000;
constexpr Fixed kShipSize = 10 * kFixedOne;

class LaserFireTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        // Two records of each sort are copied, so edits to energy, colour or shot type do not
        // reach the tables the base fixture set up.
        shots_.assign(SA_TypeTables().tables[SAC_SHOT], SA_TypeTables().tables[SAC_SHOT] + 2);
        lasers_.assign(SA_TypeTables().tables[SAC_LASER], SA_TypeTables().tables[SAC_LASER] + 2);
        tables_ = SA_TypeTables();
        // The tables hold raw pointers into the vectors, so the vectors may be edited but must not
        // grow, which could move their storage.
        tables_.tables[SAC_SHOT] = shots_.data();
        tables_.tables[SAC_LASER] = lasers_.data();
        SA_SetTypeTables(&tables_);
        makeBody(kShotBody);
        sector_ = makeSector();
        setGameTime(kNow);
        // The counter runs on from shot to shot and decides which ones are lit, so a leftover from
        // another test would shift the pattern.
        gNearShotCount = 0;
        gObjectBase->worldShown = 0;
    }
    void TearDown() override
    {
        gObjectBase->playerShip = nullptr;
        WorldTest::TearDown();
    }

    // With all angles at zero the ship faces +z and its right side is +x, which the expected
    // positions rely on.
    SAObject* ship(Fixed x = 0, Fixed y = 0, Fixed z = 0)
    {
        SAObject* s = make(SAC_SHIP, 1);
        EXPECT_EQ(SA_MoveObjectIntoContainer(s, sector_), 1);
        setWorldPosition(s, x, y, z);
        s->inst->size = kShipSize;
        SA_SetRot(s, 0, 0, 0);
        return s;
    }
    SAObject* laser(SAObject* s, int16_t mount = 0, int16_t type = 0)
    {
        SAObject* l = make(SAC_LASER, type);
        EXPECT_EQ(SA_MoveObjectIntoContainer(l, s), 1);
        // Mount numbers start at 1 for the body's mounts: mount 2 means laserMounts[1]. The
        // default 0 names none.
        SA_LaserData(l)->mount = mount;
        return l;
    }
    // The shots in the sector, in list order.
    std::vector<SAObject*> shots()
    {
        std::vector<SAObject*> found;
        for (ListNode* node = SYS_FirstNode(SA_Contents(sector_)); node; node = SYS_NextNode(node))
            if (SA_ObjectOf(node)->mainType == SAC_SHOT)
                found.push_back(SA_ObjectOf(node));
        return found;
    }
    std::vector<SAObject*> contents(SAObject* container)
    {
        std::vector<SAObject*> found;
        for (ListNode* node = SYS_FirstNode(SA_Contents(container)); node; node = SYS_NextNode(node))
            found.push_back(SA_ObjectOf(node));
        return found;
    }
    void clearShots()
    {
        // The list is gathered before anything is freed, because freeing a shot while walking the
        // sector's nodes would take away the node the walk stands on.
        for (SAObject* s : shots())
            SA_FreeObject(s);
    }

    std::vector<SATypeRecord> shots_;
    std::vector<SATypeRecord> lasers_;
    SATypeTables tables_ {};
    SAObject* sector_ = nullptr;
};
} // namespace

// Not ready while the refire time lies up to 10 s ahead; further ahead it counts as stale.
TEST_F(LaserFireTest, RefireTimeBlocksUpToTenSecondsAhead)
{
    SAObject* s = ship();
    SAObject* l = laser(s);
    struct Case {
        int32_t ahead;
        bool fires;
    };
    const Case cases[] = {
        {-1, true},
        {0, true},
        {1, false},
        {5000, false},
        {9999, false},
        {10000, true},
        {10001, true},
        {20000, true},
    };
    for (const Case& c : cases) {
        clearShots();
        // A full charge leaves the refire time as the one thing that can hold the shot back.
        SA_LaserData(l)->charge = kFixedOne;
        SA_LaserData(l)->nextFireTime = SYS_ClockAdd(kNow, c.ahead);
        SA_FireOnObject(s, nullptr);
        EXPECT_EQ(shots().size(), c.fires ? 1u : 0u) << c.ahead;
        if (c.fires) {
            // The next time counts from now and not from the old value: a laser set 20000 ahead
            // also gets kNow plus the delay.
            EXPECT_EQ(SA_LaserData(l)->nextFireTime, kNow + lasers_[0].laser.refireDelay);
        }
    }
}

TEST_F(LaserFireTest, RefireTimesWrapWithTheClock)
{
    setGameTime(kClockCircleMs - 100);
    SAObject* s = ship();
    SAObject* l = laser(s);
    SA_LaserData(l)->nextFireTime = 50; // 150 ms ahead across the wrap
    SA_FireOnObject(s, nullptr);
    EXPECT_TRUE(shots().empty());
    // One millisecond in the past on the same side of the wrap, so the laser is ready.
    SA_LaserData(l)->nextFireTime = kClockCircleMs - 101;
    SA_FireOnObject(s, nullptr);
    ASSERT_EQ(shots().size(), 1u);
    // The clock stands 100 ms before the wrap, so the sum passes it and leaves the delay less 100.
    // The plain subtraction holds as long as the delay is at least 100.
    EXPECT_EQ(SA_LaserData(l)->nextFireTime, lasers_[0].laser.refireDelay - 100);
}

// The charge times the laser's energy, rounded, must cover the shot; the shot then costs its part.
TEST_F(LaserFireTest, EnergyCoversTheShotAndIsSpent)
{
    SAObject* s = ship();
    SAObject* l = laser(s);
    lasers_[0].laser.energyMax = 1000;
    struct Case {
        Fixed charge;
        int32_t shotEnergy;
        bool fires;
        Fixed after;
    };
    const Case cases[] = {
        {6554, 150, false, 6554}, // 0.1 holds 100 units
        {6554, 101, false, 6554}, {6554, 100, true, 1}, {6554, 99, true, 6554 - 6488},
        {kFixedOne, 100, true, kFixedOne - 6553}, // 0.9
    };
    for (const Case& c : cases) {
        clearShots();
        shots_[0].shot.shotEnergy = c.shotEnergy;
        SA_LaserData(l)->charge = c.charge;
        // The shot before moved this time ahead; without the reset the refire delay would block
        // the next case whatever the energy.
        SA_LaserData(l)->nextFireTime = kNow;
        SA_FireOnObject(s, nullptr);
        EXPECT_EQ(shots().size(), c.fires ? 1u : 0u) << c.shotEnergy;
        EXPECT_EQ(SA_LaserData(l)->charge, c.after) << c.shotEnergy;
    }
    // A laser without energy fires only shots that cost nothing, and then spends nothing.
    lasers_[0].laser.energyMax = 0;
    shots_[0].shot.shotEnergy = 0;
    clearShots();
    SA_LaserData(l)->nextFireTime = kNow;
    SA_FireOnObject(s, nullptr);
    EXPECT_EQ(shots().size(), 1u);
    // The charge is still what the last case of the table left, 65536 - 6553 = 58983.
    EXPECT_EQ(SA_LaserData(l)->charge, kFixedOne - 6553);
}

// Without a mount on the body: the nose, half a size left for mount 1 and right for any other.
TEST_F(LaserFireTest, WithoutMountsShotsLeaveFromTheNose)
{
    struct Case {
        int16_t mount;
        Fixed x;
    };
    const Case cases[] = {{0, 0}, {1, -kShipSize / 2}, {2, kShipSize / 2}, {3, kShipSize / 2}};
    for (const Case& c : cases) {
        clearShots();
        // A new ship for each mount number, so that one laser fires per round.
        SAObject* s = ship(1000, 2000, 3000);
        laser(s, c.mount);
        SA_FireOnObject(s, nullptr);
        ASSERT_EQ(shots().size(), 1u);
        const SAObject* shot = shots()[0];
        const Fixed shotSize = shot->inst->size;
        EXPECT_EQ(shot->inst->position[0], 1000 + c.x) << c.mount;
        // -19661 / 65536 is about -0.3, so the shot starts below the ship's centre: 2000 - 196610
        // = -194610.
        EXPECT_EQ(shot->inst->position[1], 2000 + SYS_FixMul(kShipSize, -19661)) << c.mount;
        // The shot's own size is added to the ship's, so the shot starts clear of the nose.
        EXPECT_EQ(shot->inst->position[2], 3000 + kShipSize + shotSize) << c.mount;
        SA_FreeObject(s);
    }
}

TEST_F(LaserFireTest, TheOffsetTurnsWithTheShip)
{
    SAObject* s = ship();
    SA_SetRot(s, 0x4000, 0, 0); // forward is -x, right is +z
    // Mount 1 is on the left, which is -z after this quarter turn: half of 655360 gives -327680.
    laser(s, 1);
    SA_FireOnObject(s, nullptr);
    ASSERT_EQ(shots().size(), 1u);
    const SAObject* shot = shots()[0];
    EXPECT_NEAR(shot->inst->position[0], -(kShipSize + shot->inst->size), 2);
    EXPECT_NEAR(shot->inst->position[2], -kShipSize / 2, 2);
    EXPECT_EQ(shot->rotAlpha, 0x4000) << "without target it takes the ship's angles";
}

// A mounted laser fires from its mount with a small random spread sideways and up.
TEST_F(LaserFireTest, MountedLasersFireFromTheirMountWithASpread)
{
    // Mount positions are fractions of the ship's size: 1/4 of 655360 puts the mount 163840 to the
    // right.
    B3DBody* body = makeBody(kFighterBody, 2);
    body->laserMounts[1].position[0] = kFixedOne / 4;
    body->laserMounts[1].position[1] = kFixedOne / 8;
    body->laserMounts[1].position[2] = kFixedOne / 2;
    SAObject* s = ship();
    laser(s, 2);
    SYS_SeedRandom(99);
    // The test draws the two numbers first, then seeds again so that the firing draws the same
    // ones. This ties the code to its order of draws: sideways first, then up, with no other draw
    // before them.
    const Fixed s1 = SA_RandomScaled(6553) - 3276;
    const Fixed s2 = SA_RandomScaled(6553) - 3276;
    SYS_SeedRandom(99);
    SA_FireOnObject(s, nullptr);
    ASSERT_EQ(shots().size(), 1u);
    const SAObject* shot = shots()[0];
    EXPECT_EQ(shot->inst->position[0], SYS_FixMul(kFixedOne / 4 + s1, kShipSize));
    EXPECT_EQ(shot->inst->position[1], SYS_FixMul(kFixedOne / 8 + s2, kShipSize));
    // The spread leaves the forward axis alone; here half the ship's size and the shot's size add
    // up exactly.
    EXPECT_EQ(shot->inst->position[2], kShipSize / 2 + shot->inst->size);
    // Subtracting 3276 from a draw of up to 6553 centres the spread, about 0.05 of the ship's size
    // to either side.
    EXPECT_LE(std::abs(s1), 3277);
    EXPECT_LE(std::abs(s2), 3277);
}

TEST_F(LaserFireTest, FrontOnlyMountsRefuseTargetsBehind)
{
    B3DBody* body = makeBody(kFighterBody, 1);
    body->laserMounts[0].direction[2] = kFixedOne;
    // The mount points straight ahead, and the flag makes that direction count when a target is
    // given.
    body->laserMounts[0].flags = B3DLMF_DIRECTION;
    SAObject* s = ship();
    SAObject* l = laser(s, 1);
    SAObject* target = ship();
    struct Case {
        Fixed z;
        bool fires;
    };
    // 1000 lies deep inside the ship's own size of 655360, so the side the target is on decides,
    // not its distance.
    const Case cases[] = {{-1000000, false}, {-1000, false}, {1000, true}, {1000000, true}};
    for (const Case& c : cases) {
        clearShots();
        setWorldPosition(target, 0, 0, c.z);
        SA_LaserData(l)->nextFireTime = kNow;
        SA_FireOnObject(s, target);
        EXPECT_EQ(shots().size(), c.fires ? 1u : 0u) << c.z;
    }
    clearShots();
    setWorldPosition(target, 0, 0, -1000000);
    SA_LaserData(l)->nextFireTime = kNow;
    SA_FireOnObject(s, nullptr);
    EXPECT_EQ(shots().size(), 1u) << "without a target it fires";
}

TEST_F(LaserFireTest, ReadyLasersAllFireAndTheLastMovesToTheEnd)
{
    SAObject* s = ship();
    SAObject* first = laser(s, 1);
    SAObject* second = laser(s, 2);
    SAObject* shield = make(SAC_SHIELD, 0);
    ASSERT_EQ(SA_MoveObjectIntoContainer(shield, s), 1);
    SA_FireOnObject(s, nullptr);
    EXPECT_EQ(shots().size(), 2u);
    // Both fired, but just the last one to fire is moved: second goes behind the shield and first
    // keeps its place.
    EXPECT_EQ(contents(s), (std::vector<SAObject*> {first, shield, second}));
    // Only the first is ready: it fires and moves to the end.
    SA_LaserData(second)->nextFireTime = kNow + 100;
    SA_LaserData(first)->nextFireTime = kNow;
    SA_FireOnObject(s, nullptr);
    EXPECT_EQ(shots().size(), 3u);
    EXPECT_EQ(contents(s), (std::vector<SAObject*> {shield, second, first}));
    // None ready: nothing moves.
    SA_FireOnObject(s, nullptr);
    EXPECT_EQ(contents(s), (std::vector<SAObject*> {shield, second, first}));
}

TEST_F(LaserFireTest, ALaserWithoutAShotTypeIsSkipped)
{
    SAObject* s = ship();
    lasers_[1].laser.shotType = 7; // no such shot
    SAObject* broken = laser(s, 1, 1);
    SAObject* good = laser(s, 2, 0);
    SA_FireOnObject(s, nullptr);
    ASSERT_EQ(shots().size(), 1u);
    EXPECT_EQ(SA_ShotData(shots()[0])->shooter, s);
    // The charge is untouched, so the laser is passed over before anything is spent, and the next
    // laser still gets its turn.
    EXPECT_EQ(SA_LaserData(broken)->charge, kFixedOne);
    EXPECT_EQ(contents(s), (std::vector<SAObject*> {broken, good}));
}

TEST_F(LaserFireTest, ShotsTakeTheShipsMotionAndExpireAfterTheirWayOut)
{
    SAObject* s = ship();
    s->speed = 5000;
    s->glideX = 1;
    s->glideY = 2;
    s->glideZ = 3;
    laser(s);
    SAObject* target = ship(0, 0, 2000000);
    target->inst->size = 4 * kFixedOne;
    const SAShotType& type = shots_[0].shot;
    struct Case {
        SAObject* target;
        int32_t expiry;
    };
    // The lifetime starts after the time needed to cover three ship sizes, plus three target sizes
    // if there is a target. Sizes times 1000 divided by speed give milliseconds. The LL matters:
    // (1966080 + 786432) * 1000 is 2752512000, more than 32 signed bits hold.
    const Case cases[] = {
        {nullptr, kNow + static_cast<int32_t>(3LL * kShipSize * 1000 / type.maxSpeed) + type.lifetime},
        {target,
            kNow + static_cast<int32_t>((3LL * kShipSize + 3LL * 4 * kFixedOne) * 1000 / type.maxSpeed)
                + type.lifetime},
    };
    for (const Case& c : cases) {
        clearShots();
        // The laser is all the ship holds, so the first node is the laser.
        SA_LaserData(SA_ObjectOf(SYS_FirstNode(SA_Contents(s))))->nextFireTime = kNow;
        SA_FireOnObject(s, c.target);
        ASSERT_EQ(shots().size(), 1u);
        SAObject* shot = shots()[0];
        EXPECT_EQ(SA_ShotData(shot)->expiryTime, c.expiry);
        EXPECT_EQ(SA_ShotData(shot)->shooter, s);
        EXPECT_EQ(shot->speed, 0);
        // The ship's current speed becomes the speed the shot aims for, while its own speed starts
        // at 0.
        EXPECT_EQ(shot->desiredSpeed, 5000);
        // One sum checks three values: 1 + 2 * 10 + 3 * 100 = 321, and swapped axes would give
        // another number.
        EXPECT_EQ(shot->glideX + shot->glideY * 10 + shot->glideZ * 100, 321);
        EXPECT_EQ(shot->container, sector_);
    }
}

// The shot leads a moving target by the time it needs to get there.
TEST_F(LaserFireTest, ShotsAimWhereTheTargetWillBe)
{
    SAObject* s = ship();
    laser(s);
    SAObject* target = ship(0, 0, 6000000);
    const Fixed speed = shots_[0].shot.maxSpeed;
    // The flight time is taken from the ship's centre to the target, not from the point where the
    // shot starts.
    const int32_t d = SA_ScaledDistance(s->inst->position, target->inst->position);
    auto units = [](double radians) {
        return static_cast<int32_t>(std::lround(radians / (2 * M_PI) * 65536)) & 0xffff;
    };
    // Difference on a circle of 65536: for 1 and 0xffff the masked result is 2, and the other way
    // round 65534 is folded back to 2.
    auto gap = [](int32_t a, int32_t b) {
        const int32_t g = (a - b) & 0xffff;
        return g > 0x8000 ? 0x10000 - g : g;
    };
    // A resting target, one crossing at a third of the shot's speed and one moving the other way
    // at full shot speed. The target shifts by vx * d / speed: 0, a third of d, or -d.
    for (const Fixed vx : {0, speed / 3, -speed}) {
        clearShots();
        SA_LaserData(SA_ObjectOf(SYS_FirstNode(SA_Contents(s))))->nextFireTime = kNow;
        target->inst->velocity[0] = vx;
        SA_FireOnObject(s, target);
        ASSERT_EQ(shots().size(), 1u);
        const SAObject* shot = shots()[0];
        const double dx = static_cast<double>(vx) * d / speed - shot->inst->position[0];
        // The target is at height 0 and the shot starts below it, so this is positive and the shot
        // has to pitch up.
        const double dy = -static_cast<double>(shot->inst->position[1]);
        const double dz = 6000000.0 - shot->inst->position[2];
        // A growing first angle turns forward towards -x, hence the minus sign. 8 units are about
        // 0.04 degrees.
        EXPECT_LE(gap(shot->rotAlpha, units(std::atan2(-dx, dz))), 8) << vx;
        EXPECT_LE(gap(shot->rotBeta, units(std::atan2(dy, std::hypot(dx, dz)))), 8) << vx;
        EXPECT_EQ(shot->rotGamma, 0);
        Fixed m[9];
        SYS_FixMatrixFromAngles(m, shot->rotAlpha, shot->rotBeta, 0);
        EXPECT_TRUE(std::equal(m, m + 9, shot->inst->rotation)) << "the matrix of the angles";
    }
}

TEST_F(LaserFireTest, ThePlayersShotsAreCountedAndShakeTheCockpit)
{
    // Static, so that the lambda can write to it without a capture.
    static int32_t shakeEnd;
    shakeEnd = 0;
    gWorldHooks.setHitShakeEnd = [](int32_t time) { shakeEnd = time; };
    SAObject* enemy = ship();
    laser(enemy);
    SA_FireOnObject(enemy, nullptr);
    EXPECT_EQ(gObjectBase->lasersFired, 0);
    EXPECT_EQ(shakeEnd, 0);

    SAObject* player = ship();
    gObjectBase->playerShip = player;
    laser(player);
    SA_FireOnObject(player, nullptr);
    EXPECT_EQ(gObjectBase->lasersFired, 1);
    // The shake lasts as many milliseconds as the shot has energy.
    EXPECT_EQ(shakeEnd, kNow + shots_[0].shot.shotEnergy);
}

// Near the player one shot in (100 - detail) / 10 + 1 carries a light; shots further off do not count.
TEST_F(LaserFireTest, ShotLightsAreRationedByTheDetailLevel)
{
    SAObject* s = ship();
    SAObject* l = laser(s);
    // Fires n single shots and returns the indices of the lit ones. Old shots are cleared each
    // time, so at(0) is the new one and throws if nothing was fired.
    auto lit = [&](int n) {
        std::vector<int> result;
        for (int k = 0; k < n; ++k) {
            clearShots();
            SA_LaserData(l)->nextFireTime = kNow;
            SA_LaserData(l)->charge = kFixedOne;
            SA_FireOnObject(s, nullptr);
            if (SA_ShotData(shots().at(0))->light)
                result.push_back(k);
        }
        return result;
    };
    EXPECT_TRUE(lit(1).empty()) << "no player, no light";
    EXPECT_EQ(gNearShotCount, 0u);
    const Fixed* at = shots()[0]->inst->position;
    // The player is put exactly where the shots start, at distance 0. The coordinates are passed
    // by value, because the next call of lit frees the shot they are read from.
    SAObject* player = ship(at[0], at[1], at[2]);
    gObjectBase->playerShip = player;
    struct Case {
        int32_t detail;
        std::vector<int> lit;
    };
    // The division drops the remainder. Detail 50 gives 50 / 10 + 1 = 6, so shots 0 and 6 are lit;
    // 91 gives 9 / 10 + 1 = 1, so each one is; 89 gives 11 / 10 + 1 = 2. A level of 250 acts like
    // 100, and -5 like 0.
    const std::vector<Case> cases = {
        {50, {0, 6}},
        {100, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {91, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {90, {0, 2, 4, 6, 8, 10}},
        {89, {0, 2, 4, 6, 8, 10}},
        {1, {0, 10}},
        {0, {0, 11}},
        {-5, {0, 11}},
        {250, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    };
    for (const Case& c : cases) {
        gNearShotCount = 0;
        system_.base().detailLevel = c.detail;
        EXPECT_EQ(lit(12), c.lit) << c.detail;
    }
    system_.base().detailLevel = 100;
    // From a count of 0 the next shot near the player is lit, so the one shot below is sure to
    // have a light to inspect.
    gNearShotCount = 0;
    lit(1);
    const B3DInstance* light = SA_ShotData(shots()[0])->light;
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->lightRange, 50000);
    EXPECT_EQ(light->lightAttenuation[1], kFixedOne);
    EXPECT_NE(light->flags & kInstWorldPointLight, 0u);

    // 100,000 away on one axis still counts; one more does not.
    const Fixed shotX = shots()[0]->inst->position[0];
    struct Far {
        Fixed x;
        uint32_t counted;
    };
    for (const Far& f : {Far {99999, 1}, Far {100000, 1}, Far {100001, 0}}) {
        gNearShotCount = 0;
        // The other two axes still match the shot's, so x alone sets the distance.
        player->inst->position[0] = shotX + f.x;
        lit(1);
        EXPECT_EQ(gNearShotCount, f.counted) << f.x;
    }
    // A type without a colour makes no light, though the shot counts.
    shots_[0].shot.lightRed = shots_[0].shot.lightGreen = shots_[0].shot.lightBlue = 0;
    player->inst->position[0] = shotX;
    gNearShotCount = 0;
    EXPECT_TRUE(lit(2).empty());
    EXPECT_EQ(gNearShotCount, 2u);
}

TEST_F(LaserFireTest, AShipOutsideAnySectorFiresNothing)
{
    // The ship is made without being moved into the sector, so there is nowhere to put a shot.
    SAObject* s = make(SAC_SHIP, 1);
    SAObject* l = laser(s);
    SA_FireOnObject(s, nullptr);
    EXPECT_EQ(SA_LaserData(l)->charge, kFixedOne);
    EXPECT_TRUE(shots().empty());
    // A null ship has to be tolerated; the test passes here by not crashing.
    SA_FireOnObject(nullptr, nullptr);
}

TEST_F(LaserFireTest, TheScriptFunctionNeedsBothObjects)
{
    SAObject* s = ship();
    laser(s);
    SAObject* target = ship(0, 0, 1000000);
    // The direct call takes a null target as firing straight ahead; the script function refuses it
    // with an error, and refuses a missing argument in the same way.
    EXPECT_EQ(sa("SA_FireOnObject", {s->id, 0}), 0);
    EXPECT_TRUE(scriptError());
    EXPECT_TRUE(shots().empty());
    EXPECT_EQ(sa("SA_FireOnObject", {0, target->id}), 0);
    EXPECT_TRUE(scriptError());
    EXPECT_EQ(sa("SA_FireOnObject", {s->id}), 0);
    EXPECT_TRUE(scriptError());
    EXPECT_EQ(sa("SA_FireOnObject", {s->id, target->id}), 1);
    EXPECT_FALSE(scriptError());
    EXPECT_EQ(shots().size(), 1u);
}

// The player's laser starts the stick's fourth effect; the cockpit shakes only without working force
// feedback (the flag off or no stick open).
TEST_F(LaserFireTest, ThePlayersLaserJoltsAWorkingStickInsteadOfShakingTheCockpit)
{
    static int32_t shakeEnd;
    gWorldHooks.setHitShakeEnd = [](int32_t time) { shakeEnd = time; };
    scripted_dinput_reset();
    scripted_dinput().available = true;
    ScriptedJoystick stick;
    stick.guid[0] = 3;
    stick.forceFeedback = true;
    // The device is opened by this guid, so the stick has to be listed before createDevice is
    // called.
    scripted_dinput().joysticks.push_back(stick);
    DInput* input = nullptr;
    ASSERT_EQ(gDInput->create(&input), DI_OK);
    DIDevice* device = nullptr;
    ASSERT_EQ(gDInput->createDevice(input, DIDeviceKind::Joystick, stick.guid, &device), DI_OK);
    DIEffect made {};
    made.type = DIEffectType::ConstantForce;
    made.flags = DIEFF_CARTESIAN;
    made.axisCount = 2;
    made.direction[0] = 4500;
    DIEffectObject* effect = nullptr;
    ASSERT_EQ(gDInput->createEffect(device, &made, &effect), DI_OK);
    // The scripted effect counts starts and updates, which is how the test sees what reached the
    // stick.
    ScriptedEffect& record = scripted_dinput().effects.back();
    InputBase base {};
    gInputBase = &base;

    SAObject* player = ship();
    gObjectBase->playerShip = player;
    SAObject* l = laser(player);
    struct Case {
        uint32_t flags;
        bool stick;
        uint32_t kind;
        int starts, updates;
        bool shakes;
    };
    // A centring spring is not started, yet the cockpit stays still, because the stick counts as
    // working. With the flag set but no stick open the effect is started and the cockpit shakes as
    // well. With the flag off the effect is left alone.
    const Case cases[] = {
        {INF_FORCE_FEEDBACK, true, FF_BUMP, 1, 0, false},
        {INF_FORCE_FEEDBACK, true, FF_SHAKE, 1, 0, false},
        {INF_FORCE_FEEDBACK, true, FF_HIT, 1, 1, false},
        {INF_FORCE_FEEDBACK, true, FF_CENTRE_SPRING, 0, 0, false},
        {INF_FORCE_FEEDBACK, false, FF_BUMP, 1, 0, true},
        {0, true, FF_BUMP, 0, 0, true},
    };
    for (const Case& c : cases) {
        record.starts = record.updates = 0;
        // Set back to a non-zero value each round, so that the 0 checked for the hit can only come
        // from its update.
        record.effect.direction[0] = 4500;
        shakeEnd = 0;
        base.flags = c.flags;
        base.joystickDevice = c.stick ? device : nullptr;
        // Index 3 is the fourth effect. The same effect object is entered under a different kind
        // each round.
        base.effects[3] = {c.kind, effect};
        SA_LaserData(l)->nextFireTime = kNow;
        SA_LaserData(l)->charge = kFixedOne;
        SA_FireOnObject(player, nullptr);
        EXPECT_EQ(record.starts, c.starts) << c.kind;
        EXPECT_EQ(record.updates, c.updates) << c.kind;
        EXPECT_EQ(shakeEnd != 0, c.shakes) << c.kind << " " << c.stick;
        if (c.updates) {
            EXPECT_EQ(record.effect.direction[0], 0) << "the hit is given the polar direction (0, 0)";
        }
    }
    // The input base is a local of this test, so the global pointer must be dropped before it goes
    // out of scope. The objects are then released in the reverse order of their making.
    gInputBase = nullptr;
    gDInput->releaseEffect(effect);
    gDInput->releaseDevice(device);
    gDInput->release(input);
    scripted_dinput_reset();
}
