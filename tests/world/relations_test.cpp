/*
 * Checks how objects judge, avoid, find and measure one another. A relation is 1 for friend, 0 for
 * neutral and -1 for foe, and it is read from the first object's masks with the second object's
 * group as the bit number. Avoidance builds on that relation together with shield strength. The
 * target and type searches need a sector whose objects have been placed, while the relation tests
 * work on objects outside any sector.
 */
#include <gtest/gtest.h>

#include "tests/world/world_fixture.h"

namespace {
class RelationsTest : public WorldTest {
protected:
    SAObject* ship(int16_t group, uint32_t friends = 0, uint32_t foes = 0)
    {
        SAObject* object = make(SAC_SHIP, 1);
        object->group = group;
        SA_ShipData(object)->friendMask = friends;
        SA_ShipData(object)->foeMask = foes;
        return object;
    }
    SAObject* placed(int16_t mainType, Fixed x)
    {
        SAObject* object = make(mainType, 0);
        SA_MoveObjectIntoContainer(object, sector_);
        setWorldPosition(object, x, 0, 0);
        return object;
    }
    // Stays null until a test calls makeSector(), which has to happen before placed() is used.
    SAObject* sector_ = nullptr;
};
} // namespace

TEST_F(RelationsTest, GroupsOfZeroOrLessAreNeutralWhateverTheMasks)
{
    for (int16_t group : {kNoGroup, int16_t {-1}, int16_t {0}}) {
        SAObject* a = ship(group, ~0u, ~0u);
        SAObject* b = ship(group, ~0u, ~0u);
        EXPECT_EQ(SA_GetRelation(a, b), 0) << group;
    }
    // Group 1 is bit 0x2. Here only the second ship names it as a foe, and its masks are not
    // asked, so the answer is neutral.
    EXPECT_EQ(SA_GetRelation(ship(0, 0, 0), ship(1, 0, 0x2)), 0) << "b's group asks a's masks";
    // The owner's own group 0 does not stop it from judging; only the group of the other object
    // has to be above zero.
    EXPECT_EQ(SA_GetRelation(ship(0, 0, 0x2), ship(1)), -1);
}

TEST_F(RelationsTest, TheRelationIsTheOwnersOpinion)
{
    SAObject* hunter = ship(3, 0, 1u << 5);
    SAObject* station = make(SAC_STATION);
    station->group = 5;
    EXPECT_EQ(SA_GetRelation(hunter, station), -1) << "the ship's masks judge group 5";
    EXPECT_EQ(SA_GetRelation(station, hunter), 0) << "the station's empty masks judge group 3";
    SA_StationData(station)->friendMask = 1u << 3;
    EXPECT_EQ(SA_GetRelation(station, hunter), 1);
    // Group 1 is set in both masks, so the answer shows which mask is tested first.
    EXPECT_EQ(SA_GetRelation(ship(1, 0x2, 0x2), ship(1)), 1) << "friend before foe";
}

TEST_F(RelationsTest, GroupsFrom32OnUseTheirBitModulo32)
{
    struct Case {
        int16_t group;
        uint32_t bit;
    };
    // 32 modulo 32 is 0 and 33 modulo 32 is 1, so groups 1 and 33 share a bit and cannot be told
    // apart by a mask.
    const Case cases[] = {{31, 1u << 31}, {32, 1u << 0}, {33, 1u << 1}, {1, 1u << 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(SA_GetRelation(ship(0, c.bit), ship(c.group)), 1) << c.group;
        // The inverted mask holds all the other bits, which proves that no second bit is looked
        // at.
        EXPECT_EQ(SA_GetRelation(ship(0, ~c.bit), ship(c.group)), 0) << c.group;
    }
}

TEST_F(RelationsTest, OwnersWithoutMasksAreNeutral)
{
    SAObject* laser = make(SAC_LASER);
    EXPECT_EQ(SA_GetRelation(laser, ship(4)), 0);
    SAObject* planet = make(SAC_PLANET);
    // A planet keeps its masks in its own class data, so it can have foes although it is no ship.
    static_cast<SAPlanetData*>(planet->classData)->foeMask = 1u << 4;
    EXPECT_EQ(SA_GetRelation(planet, ship(4)), -1);
}

TEST_F(RelationsTest, AHostileShipIsAvoidedOnlyWhenItsShieldsAreStronger)
{
    const int32_t shield = SA_TypeRecord(SAC_SHIELD, 0)->shield.energyMax;
    SAObject* self = ship(1, 0, 1u << 2);
    SAObject* enemy = ship(2);
    // Two shields, so that the cases below show the strengths being added up.
    SA_MoveObjectIntoContainer(make(SAC_SHIELD, 0), enemy);
    SA_MoveObjectIntoContainer(make(SAC_SHIELD, 0), enemy);
    struct Case {
        int32_t maxAvoid;
        int32_t avoid;
    };
    // The limit itself does not count as stronger: the enemy is avoided when its sum of 2 * shield
    // is above maxAvoidShield, not when both are equal.
    const Case cases[] = {{2 * shield - 1, 1}, {2 * shield, 0}, {2 * shield + 1, 0}};
    for (const Case& c : cases) {
        SA_ShipData(self)->maxAvoidShield = c.maxAvoid;
        EXPECT_EQ(SA_ShouldAvoid(self, enemy), c.avoid) << c.maxAvoid;
    }
    EXPECT_EQ(SA_ShouldAvoid(self, ship(3)), 1) << "no foe";
    EXPECT_EQ(SA_ShouldAvoid(self, make(SAC_STATION)), 1) << "no ship";
    EXPECT_EQ(SA_ShouldAvoid(make(SAC_STATION), self), 0) << "only ships avoid";
}

TEST_F(RelationsTest, NextAndPreviousTargetsWalkByDistanceAndWrap)
{
    sector_ = makeSector();
    SAObject* viewer = placed(SAC_SHIP, 0);
    viewer->subType = 1;
    SAObject* nearObject = placed(SAC_STATION, 100000);
    SAObject* middle = placed(SAC_STATION, 300000);
    SAObject* far = placed(SAC_STATION, 1200000);
    SAObject* beyond = placed(SAC_STATION, 1600000);
    SAObject* twin = placed(SAC_STATION, -300000); // as far as middle
    // The sun, the planet and the shot are nearer than any station, so a search that accepted them
    // would return them first.
    placed(SAC_SUN, 100);
    placed(SAC_PLANET, 200);
    placed(SAC_SHOT, 300);
    // middle and twin are both 300000 away; the one placed first wins.
    EXPECT_EQ(SA_FindNextTarget(viewer, nearObject, true), middle);
    EXPECT_EQ(SA_FindNextTarget(viewer, middle, true), far);
    // beyond is farther still, but at 1600000 it lies outside the 1500000 limit, so the walk wraps
    // instead of reaching it.
    EXPECT_EQ(SA_FindNextTarget(viewer, far, true), nearObject) << "the farthest wraps to the nearest";
    EXPECT_EQ(SA_FindNextTarget(viewer, far, false), middle);
    EXPECT_EQ(SA_FindNextTarget(viewer, nearObject, false), far)
        << "the nearest wraps to the farthest nearer than 1,500,000";
    EXPECT_NE(SA_FindNextTarget(viewer, middle, false), twin) << "never one at the reference distance";
    // An object past the limit can still be the current target, and the walk finds its way back
    // from it in both directions.
    EXPECT_EQ(SA_FindNextTarget(viewer, beyond, true), nearObject);
    EXPECT_EQ(SA_FindNextTarget(viewer, beyond, false), far);
    EXPECT_EQ(SA_FindNextTarget(viewer, nullptr, true), nearObject) << "no current: the nearest";
    EXPECT_EQ(SA_FindNextTarget(make(SAC_STATION), nearObject, true), nullptr) << "a viewer must be a ship";
}

TEST_F(RelationsTest, TheOnlyCandidateStaysTheTarget)
{
    sector_ = makeSector();
    SAObject* viewer = placed(SAC_SHIP, 0);
    SAObject* only = placed(SAC_STATION, 5000);
    // The wrap comes back to the current target itself, so the answer is not null.
    EXPECT_EQ(SA_FindNextTarget(viewer, only, true), only);
    EXPECT_EQ(SA_FindNextTarget(viewer, only, false), only);
}

TEST_F(RelationsTest, SearchesWalkSectorSlotZeroWithoutLookingIntoContainers)
{
    // Has to run before makeSector(), as it depends on there being no sector.
    EXPECT_EQ(SA_FindObjectType(SAC_STATION, nullptr), nullptr) << "no sector";
    sector_ = makeSector();
    SAObject* first = placed(SAC_STATION, 0);
    SAObject* ship = placed(SAC_SHIP, 0);
    SAObject* second = placed(SAC_STATION, 0);
    SAObject* inner = make(SAC_STATION);
    SA_MoveObjectIntoContainer(inner, first);
    EXPECT_EQ(SA_FindObjectType(SAC_STATION, nullptr), first);
    // The station inside first is passed over, although it has the wanted type.
    EXPECT_EQ(SA_FindObjectType(SAC_STATION, first), second);
    EXPECT_EQ(SA_FindObjectType(SAC_STATION, second), nullptr);
    EXPECT_EQ(SA_FindObjectType(SAC_STATION, inner), first) << "after inside a station: from the start";
    EXPECT_EQ(SA_FindObjectType(SAC_SHIP, nullptr), ship);
    EXPECT_EQ(SA_FindObjectSubTypeNext(SAC_SHIP, 0, nullptr), ship);
    EXPECT_EQ(SA_FindObjectSubTypeNext(SAC_SHIP, 1, nullptr), nullptr);
}

TEST_F(RelationsTest, DistancesAreScaledIntegerSquareRoots)
{
    struct Case {
        Fixed a[3];
        Fixed b[3];
        int32_t distance;
    };
    // The first case is a 3-4-5 triangle in units of 65536. Above 0x6000 the scaling costs low
    // bits, so 0x6001 comes out as 0x6000. The difference between INT32_MIN and INT32_MAX does not
    // fit in 32 bits and gives INT32_MAX.
    const Case cases[] = {
        {{0, 0, 0}, {196608, 262144, 0}, 327680},
        {{0x5fff, 0, 0}, {0, 0, 0}, 0x5fff},
        {{0x6000, 0, 0}, {0, 0, 0}, 0x6000},
        {{0x6001, 0, 0}, {0, 0, 0}, 0x6000},
        {{INT32_MIN, 0, 0}, {INT32_MAX, 0, 0}, INT32_MAX},
        {{-5, 0, 0}, {5, 0, 0}, 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SA_ScaledDistance(c.a, c.b), c.distance) << c.a[0] << " to " << c.b[0];
}
