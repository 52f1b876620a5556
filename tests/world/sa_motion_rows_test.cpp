/*
 * Gives ships the avoid, warp and idle orders through the script library and reads the resulting
 * course from SA_ShipData. A ship that takes an order leaves its script waiting, so sa() gives
 * nullopt and the answer comes later through frame(). Times are counted from a game time of 5000.
 */
#include <gtest/gtest.h>

#include "tests/world/world_fixture.h"

using SAMotionRowsTest = WorldTest;

TEST_F(SAMotionRowsTest, AvoidingStartsStraightAheadOfTheShip)
{
    setGameTime(5000);
    SAObject* ship = make(SAC_SHIP, 1);
    ship->inst->size = kFixedOne;
    // The ship targets itself at first, so the null target below proves that the order cleared it.
    SA_ShipData(ship)->target = ship;
    EXPECT_EQ(sa("SA_AvoidObjectCollision", {ship->id}, 3), std::nullopt);
    const SAShipData* data = SA_ShipData(ship);
    EXPECT_EQ(data->courseType, CourseAvoidCollision);
    EXPECT_EQ(
        std::vector<int32_t>({data->destX, data->destY, data->destZ}), (std::vector<int32_t> {0, 0, 191072}));
    EXPECT_EQ(data->target, nullptr);
    EXPECT_EQ(data->nextEvalTime, 5000);
    EXPECT_EQ(sa("SA_AvoidObjectCollision", {make(SAC_PLANET)->id}, 4), 0) << "not a ship";
}

TEST_F(SAMotionRowsTest, WarpingSetsItsTimeWithOrWithoutAGate)
{
    setGameTime(5000);
    SAObject* ship = make(SAC_SHIP, 1);
    SAObject* gate = make(SAC_GATE, 0);
    ship->desiredSpeed = 900;
    EXPECT_EQ(sa("SA_WarpObjectAway", {ship->id, gate->id}, 3), std::nullopt);
    EXPECT_FALSE(scriptError());
    const SAShipData* data = SA_ShipData(ship);
    EXPECT_EQ(data->courseType, CourseWarpAway);
    EXPECT_EQ(data->warpTime, 6000);
    EXPECT_EQ(data->warpStage, -1);
    EXPECT_EQ(ship->desiredSpeed, 0);
    EXPECT_EQ(data->target, gate);
    EXPECT_TRUE(gate->flags & SAF_GATEUSE);

    // This order displaces the one under handle 3, which frame() then answers with the value 3.
    EXPECT_EQ(sa("SA_WarpObjectAway", {ship->id, 0}, 4), std::nullopt);
    EXPECT_TRUE(scriptError()) << "the lookup of id 0";
    EXPECT_EQ(data->target, nullptr);
    EXPECT_EQ(frame(), (std::vector<WorldReply> {{3, 3}})) << "the displaced waiter";
    EXPECT_EQ(sa("SA_WarpObjectAway", {ship->id}, 5), std::nullopt);
    EXPECT_FALSE(scriptError()) << "a missing gate is none";
}

TEST_F(SAMotionRowsTest, IdlingPicksAPointNearTheShip)
{
    setGameTime(5000);
    SAObject* ship = make(SAC_SHIP, 1);
    setWorldPosition(ship, 7000000, 0, -7000000);
    // Many rounds probe the range: x may lie from the origin to the ship, widened by 200000 at
    // both ends, so -200000 to 7200000, and z is its mirror image.
    for (int k = 0; k < 200; ++k) {
        EXPECT_EQ(sa("SA_Idle", {ship->id, 3000}, 3), std::nullopt);
        const SAShipData* data = SA_ShipData(ship);
        EXPECT_GE(data->destX, -200000);
        EXPECT_LE(data->destX, 7200000);
        EXPECT_GE(data->destZ, -7200000);
        EXPECT_LE(data->destZ, 200000);
        EXPECT_LE(std::abs(data->destY), 900000);
        EXPECT_EQ(data->nextEvalTime, 8000);
        EXPECT_EQ(data->courseType, CourseIdle);
    }
}
