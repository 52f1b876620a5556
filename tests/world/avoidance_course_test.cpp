/*
 * Drives a ship's avoidance course and checks which objects count as threats and where the ship
 * steers. The fixture installs its own ship type table, then sets up a sector with ship_ at the
 * origin. threaten() fills the ship's threat list by hand and avoid() puts the ship on the
 * avoidance course, so one call of SA_MoveObjects runs a single evaluation. The outcome is read
 * from the ship's destination and from frame(), which returns a reply once the course has ended.
 */
#include <gtest/gtest.h>

#include "tests/world/world_fixture.h"

namespace {
class AvoidanceTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        // The record is copied out of the current tables, so this must come before
        // SA_SetTypeTables puts the fixture's own table in place.
        small_ = *SA_TypeRecord(SAC_SHIP, 1);
        small_.kind = 4;
        large_ = small_;
        large_.kind = 5;
        // Subtype 0 is the small ship and subtype 1 the large one. The type table points into this
        // vector, so it must not be resized afterwards.
        ships_ = {small_, large_};
        tables_ = SA_TypeTables();
        tables_.tables[SAC_SHIP] = ships_.data();
        tables_.counts[SAC_SHIP] = static_cast<uint16_t>(ships_.size());
        SA_SetTypeTables(&tables_);
        system_.base().frameDelay = 20;
        setGameTime(10000);
        sector_ = makeSector();
        ship_ = place(SAC_SHIP, 0);
        ship_->inst->size = 1000;
    }
    SAObject* place(int16_t mainType, int16_t subType = 0)
    {
        SAObject* object = make(mainType, subType);
        EXPECT_EQ(SA_MoveObjectIntoContainer(object, sector_), 1);
        setWorldPosition(object, 0, 0, 0);
        return object;
    }
    // Writes the list directly, in place of the collision pass that fills it elsewhere.
    void threaten(SAObject* threat)
    {
        SAShipData* data = SA_ShipData(ship_);
        data->threats[data->threatCount++] = threat;
    }
    // The command as its script function leaves it: the first evasion point straight ahead.
    void avoid(int32_t handle)
    {
        SAShipData* data = SA_ShipData(ship_);
        data->courseType = CourseAvoidCollision;
        data->destX = 0;
        data->destY = 0;
        data->destZ = 1000000;
        // Makes the next evaluation due at once; with a later time the following SA_MoveObjects
        // would keep the old destination.
        data->nextEvalTime = SA_Now();
        ship_->waitSlot = kWorldRequesterSlot;
        // The reply that ends the command is sent to this handle, which is how a test recognises
        // it in frame().
        ship_->waitHandle = handle;
        ship_->flags &= ~SAF_NEW; // as after its first collision pass
    }

    SATypeRecord small_ {}, large_ {};
    std::vector<SATypeRecord> ships_;
    SATypeTables tables_ {};
    SAObject* sector_ = nullptr;
    SAObject* ship_ = nullptr;
};
} // namespace

TEST_F(AvoidanceTest, WhichObjectsCountAsThreats)
{
    SAObject* fighter = place(SAC_SHIP, 0);
    SAObject* carrier = place(SAC_SHIP, 1);
    SAObject* missile = place(SAC_MISSILE, 0);
    SAObject* ware = place(SAC_WARE_FIRST, 0);
    SAObject* station = place(SAC_STATION, 0);
    EXPECT_TRUE(SA_IsRelevantThreat(ship_, fighter));
    EXPECT_FALSE(SA_IsRelevantThreat(ship_, carrier)) << "a small ship ignores a large one";
    EXPECT_FALSE(SA_IsRelevantThreat(ship_, missile));
    EXPECT_FALSE(SA_IsRelevantThreat(ship_, ware));
    EXPECT_TRUE(SA_IsRelevantThreat(ship_, station));
    EXPECT_TRUE(SA_IsRelevantThreat(carrier, missile)) << "a large ship heeds missiles";
    gObjectBase->playerShip = carrier;
    ship_->group = 9;
    EXPECT_TRUE(SA_IsRelevantThreat(ship_, carrier)) << "group 9 heeds a large player ship";
    ship_->group = 8;
    EXPECT_FALSE(SA_IsRelevantThreat(ship_, carrier));
    gObjectBase->playerShip = nullptr;
    SA_ShipData(fighter)->courseType = CourseEscort;
    // A ship on an escort course is left out only because its target is the very ship that asks.
    SA_ShipData(fighter)->target = ship_;
    EXPECT_FALSE(SA_IsRelevantThreat(ship_, fighter)) << "its own escort";
    SA_ShipData(carrier)->courseType = CourseCapture;
    EXPECT_FALSE(SA_IsRelevantThreat(carrier, missile)) << "capturing: a missile without target";
    SA_MissileData(missile)->target = station;
    EXPECT_TRUE(SA_IsRelevantThreat(carrier, missile));
    EXPECT_FALSE(SA_IsRelevantThreat(carrier, ware));
}

TEST_F(AvoidanceTest, NewDeadOrActingShipsDoNotAvoid)
{
    // The evaluation is due in each round, so an unchanged destZ shows that the flag alone held it
    // back. Steering is still switched on.
    for (uint32_t flag : {SAF_NEW, SAF_DEAD, SAF_ACTOR}) {
        avoid(3);
        ship_->flags |= flag;
        SA_MoveObjects(sector_);
        EXPECT_EQ(SA_ShipData(ship_)->destZ, 1000000) << flag;
        EXPECT_TRUE(ship_->flags & SAF_STEERING);
        ship_->flags &= ~flag;
    }
}

TEST_F(AvoidanceTest, ATouchingThreatIsFledStraightAway)
{
    SAObject* rock = place(SAC_SHIP, 0);
    rock->inst->size = 2000;
    // The summed sizes are 1,000 + 2,000 = 3,000, so at 2,999 the two touch by one unit.
    setWorldPosition(rock, 0, 0, 2999);
    threaten(rock);
    avoid(4);
    SA_MoveObjects(sector_);
    const SAShipData* data = SA_ShipData(ship_);
    // The destination lies 9,000 units from the threat on the ship's side: 2,999 - 9,000 = -6,001.
    EXPECT_NEAR(data->destZ, 2999 - 9000, 2);
    EXPECT_EQ(data->destX, 0);
    EXPECT_EQ(ship_->desiredSpeed, SA_GetMaxSpeed(ship_));
    EXPECT_TRUE(frame().empty());
}

TEST_F(AvoidanceTest, TheSearchTurnsAwayFromAThreatAheadAndEndsWhenNoneIsLeft)
{
    SAObject* rock = place(SAC_SHIP, 0);
    rock->inst->size = 2000;
    // Far outside the touching distance of 3,000, so the ship searches for a way round instead of
    // fleeing.
    setWorldPosition(rock, 0, 0, 200000);
    threaten(rock);
    avoid(5);
    const SAShipData* data = SA_ShipData(ship_);
    EXPECT_GT(data->destZ, 0) << "the first evasion point lies ahead";
    SA_MoveObjects(sector_);
    const Fixed destination[3] = {data->destX, data->destY, data->destZ};
    // Z is passed as 0 so that only a sideways shift counts; a point moved along the line would
    // fail.
    EXPECT_GT(SA_MaxNorm(destination[0], destination[1], 0), 0)
        << "the new point lies off the line to the threat";
    EXPECT_TRUE(frame().empty());

    // With the list emptied and the evaluation due again, the next move ends the command and
    // answers handle 5 with 1.
    SA_ShipData(ship_)->threatCount = 0;
    SA_ShipData(ship_)->nextEvalTime = SA_Now();
    SA_MoveObjects(sector_);
    EXPECT_EQ(frame(), (std::vector<WorldReply> {{5, 1}}));
}
