/*
 * Checks placing objects in a sector: starting and leaving, setting position and rotation, which
 * side of a ring an object is on, and finding a spot clear of others. The cases share one sector
 * with one ship in it, set up afresh for each test, and add further objects through place(). Sizes
 * are overwritten with round numbers, so the distance limits can be worked out by hand and tested
 * on both sides.
 */
#include <gtest/gtest.h>

#include "tests/world/world_fixture.h"

namespace {
class PlacementTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        // The sector comes first because place() moves the new object into it.
        sector_ = makeSector();
        ship_ = place(SAC_SHIP, 1);
        ship_->inst->size = 1000;
    }
    // Makes an object, puts it in the shared sector and sets it at the origin, so a second one
    // starts out on top of the ship until a case moves it.
    SAObject* place(int16_t mainType, int16_t subType = 0)
    {
        SAObject* object = make(mainType, subType);
        EXPECT_EQ(SA_MoveObjectIntoContainer(object, sector_), 1);
        setWorldPosition(object, 0, 0, 0);
        return object;
    }
    std::vector<SAObject*> contents() const
    {
        std::vector<SAObject*> all;
        // The list ends in a node whose next is null and which belongs to no object, so the loop
        // stops before converting it.
        for (ListNode* node = SA_Contents(sector_)->head; node && node->next; node = node->next)
            all.push_back(SA_ObjectOf(node));
        return all;
    }

    SAObject* sector_ = nullptr;
    SAObject* ship_ = nullptr;
};
} // namespace

TEST_F(PlacementTest, StartingAnObjectInItsOwnSectorChangesNothing)
{
    SAObject* other = place(SAC_SHIP, 1);
    const std::vector<SAObject*> before = contents();
    // The ship is already there. Removing and adding it again would put it behind the other one,
    // which the comparison of the order would catch.
    SA_StartObject(sector_, ship_);
    EXPECT_EQ(contents(), before) << "not even the order";
    SAObject* loose = make(SAC_SHIP, 1);
    EXPECT_EQ(sa("SA_StartObject", {loose->id}), 0);
    EXPECT_EQ(loose->container, sector_);
    // A newly started object goes to the end of the contents.
    EXPECT_EQ(contents(), (std::vector<SAObject*> {ship_, other, loose}));
    EXPECT_EQ(sa("SA_LeaveObject", {loose->id}), 0);
    EXPECT_EQ(loose->container, nullptr);
    EXPECT_EQ(contents(), before);
    SA_FreeObject(loose);
}

TEST_F(PlacementTest, PositionRotationAndCount)
{
    EXPECT_EQ(sa("SA_SetPos", {ship_->id, 1, 2, 3}), 0);
    EXPECT_EQ(ship_->inst->position[2], 3);
    EXPECT_EQ(sa("SA_SetPos", {sector_->id, 1, 2, 3}), 0) << "a sector has no place";
    EXPECT_EQ(sa("SA_SetRot", {ship_->id, 0x8000, 0, 0}), 0);
    EXPECT_EQ(sa("SA_GetRotAlpha", {ship_->id}), 0x8000);
    // 0x8000 is half a turn, so the z entry of the matrix is about -1.0; the 8 leaves room for
    // rounding.
    EXPECT_LT(ship_->inst->rotation[8], -kFixedOne + 8) << "faces the other way";
    SAObject* ware = make(SAC_WARE_LAST, 0);
    EXPECT_EQ(sa("SA_SetCount", {ware->id, 7}), 0);
    EXPECT_EQ(*static_cast<int32_t*>(ware->classData), 7);
    SA_FreeObject(ware);
}

TEST_F(PlacementTest, TheRingAnswersBySideWithinItsSize)
{
    SAObject* ring = place(SAC_GATE, 0);
    ring->inst->size = 10000;
    struct Case {
        Fixed z;
        int32_t answer;
    };
    // Both ends at 10000 are inside. The plane itself, z = 0, belongs to the negative side, so 0
    // as an answer only means out of reach.
    const Case cases[] = {
        {-10001, 0}, {-10000, -1}, {-9999, -1}, {-1, -1}, {0, -1}, {1, 1}, {9999, 1}, {10000, 1}, {10001, 0}};
    for (const Case& c : cases) {
        setWorldPosition(ship_, 0, 0, c.z);
        EXPECT_EQ(sa("SA_CheckRing", {ship_->id, ring->id}), c.answer) << c.z;
    }
}

TEST_F(PlacementTest, ASafePositionKeepsRadiusAndTwoSizesFromEveryObject)
{
    EXPECT_EQ(SA_IsSafePos(ship_, 0, 0, 0, 0), 0) << "the object itself is in the way";
    SAObject* loose = make(SAC_SHIP, 1);
    EXPECT_EQ(SA_IsSafePos(loose, 0, 0, 0, 0), 0) << "outside a sector";
    SA_FreeObject(loose);
    struct Case {
        Fixed dz;
        int32_t answer;
    };
    // The point is in the ship's own frame; radius 500 + 2 sizes = 2500.
    const Case cases[] = {{2499, 0}, {2500, 1}, {2501, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(sa("SA_IsSafePos", {ship_->id, 0, 0, c.dz, 500}), c.answer) << c.dz;
}

TEST_F(PlacementTest, AFreePointKeepsTheObjectThereAnOccupiedOneMovesIt)
{
    SAObject* other = place(SAC_SHIP, 1);
    other->inst->size = 1000;
    struct Case {
        Fixed x;
        bool stays;
    };
    // Overlap while the largest coordinate difference is at most 2 x (1000 + 1000).
    const Case cases[] = {{3999, false}, {4000, false}, {4001, true}};
    // At 4000 the objects still count as overlapping, so the ship goes elsewhere, yet the answer
    // is 1 in all three cases: it tells that a place was found, not that it was the one asked for.
    for (const Case& c : cases) {
        EXPECT_EQ(SA_PlaceSafeAt(ship_, c.x, 0, 0), 1) << c.x;
        EXPECT_EQ(ship_->inst->position[0] == c.x && ship_->inst->position[1] == 0, c.stays) << c.x;
        EXPECT_GT(SA_MaxNormDistance(ship_->inst->position, other->inst->position), 4000) << c.x;
    }
}

TEST_F(PlacementTest, PlacingNearAnObjectOutsideASectorSucceedsAtOnce)
{
    SAObject* loose = make(SAC_SHIP, 1);
    loose->inst->size = 1000;
    setWorldPosition(ship_, 500000, 0, 0);
    EXPECT_EQ(SA_PlaceSafeNear(loose, ship_), 1);
    // Between 3 x (1000 + 1000) and that + (2000 + 100000) from the reference.
    const int32_t d = SA_ScaledDistance(loose->inst->position, ship_->inst->position);
    // The range is 6000 to 108000, with 8 to spare at each end for fixed-point rounding. Outside a
    // sector there are no neighbours to keep clear of, so the first pick stands.
    EXPECT_GE(d, 6000 - 8);
    EXPECT_LE(d, 6000 + 102000 + 8);
    SA_FreeObject(loose);
}

TEST_F(PlacementTest, PlacingNearAnObjectInASectorAvoidsTheOthers)
{
    SAObject* other = place(SAC_SHIP, 1);
    other->inst->size = 1000;
    // Each round starts from where the last one left the ship, and the distance must exceed 2 x
    // (1000 + 1000) every time, not just on one lucky pick.
    for (int k = 0; k < 20; ++k) {
        EXPECT_EQ(sa("SA_SetSafePos", {ship_->id, other->id}), 0);
        EXPECT_GT(SA_MaxNormDistance(ship_->inst->position, other->inst->position), 4000) << k;
    }
}
