/*
 * Sends a ship to stations, gates and planets by script orders and checks where it heads, when it
 * arrives and what stops it. The fixture puts a station of size 100000 and a ship of size 1000
 * into one sector. An order given through sa() that is accepted yields std::nullopt, and its
 * result comes later as a reply, so a test gives the order and then calls steps() to run frames
 * until a reply appears. In a reply the first number is the last argument of the order and the
 * second is the outcome.
 */
#include <gtest/gtest.h>

#include "tests/world/world_fixture.h"

namespace {
constexpr Fixed kStationSize = 100000;

class DockingTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        // Each turn of steps() adds this to the clock, so 50 frames make one second of game time.
        system_.base().frameDelay = 20;
        setGameTime(10000);
        gObjectBase->worldRunning = 1;
        sector_ = makeSector();
        // Docked at 1.5 sizes before the station, approached from 0.5 sizes behind its centre.
        body_ = makeBody(SA_TypeRecord(SAC_STATION, 0)->body, 0, {{0, 0, 3 * kFixedOne / 2}});
        station_ = place(SAC_STATION, 0);
        station_->inst->size = kStationSize;
        ship_ = place(SAC_SHIP, 1);
        ship_->inst->size = 1000;
    }
    void TearDown() override
    {
        // The sector with its objects goes before the body made for the station's type, and the
        // base fixture is taken down last because both calls still work on the world it set up.
        SA_FreeObject(sector_);
        B3D_FreeBody(body_);
        WorldTest::TearDown();
    }
    // The object starts at the origin, so a test that needs a distance must move it afterwards. A
    // failed move is recorded but does not end the helper, as the fatal ASSERT macros cannot be
    // used in a function that returns a value.
    SAObject* place(int16_t mainType, int16_t subType)
    {
        SAObject* object = make(mainType, subType);
        EXPECT_EQ(SA_MoveObjectIntoContainer(object, sector_), 1);
        setWorldPosition(object, 0, 0, 0);
        return object;
    }
    // Runs at most the given number of frames and stops at the first one that brings a reply, so
    // later replies stay unread. An empty result means that the frames ran out: 20000 frames are
    // 400 seconds of game time.
    std::vector<WorldReply> steps(int frames)
    {
        std::vector<WorldReply> all;
        for (int k = 0; k < frames && all.empty(); ++k) {
            SA_WorldStep();
            setGameTime(static_cast<int32_t>(system_.base().gameTime + system_.base().frameDelay));
            all = frame();
        }
        return all;
    }
    const Fixed* at(const SAObject* object) const { return object->inst->position; }

    SAObject* sector_ = nullptr;
    SAObject* station_ = nullptr;
    SAObject* ship_ = nullptr;
    B3DBody* body_ = nullptr;
};
} // namespace

// Docking takes two orders: the first brings the ship to the approach point at z = -50000, the
// second through the station to the dock point at z = 150000. Each has its own reply number, so
// the replies cannot be confused.
TEST_F(DockingTest, AShipDocksAtAStation)
{
    setWorldPosition(ship_, 300000, 40000, -600000);
    EXPECT_EQ(sa("SA_FlyObjectBeforeContainer", {ship_->id, station_->id}, 4), std::nullopt);
    SAShipData* data = SA_ShipData(ship_);
    EXPECT_EQ(data->destZ, -kStationSize / 2) << "the approach point";
    EXPECT_EQ(steps(20000), (std::vector<WorldReply> {{4, 1}}));
    const Fixed approach[3] = {0, 0, -kStationSize / 2};
    EXPECT_LE(SA_MaxNormDistance(at(ship_), approach), kStationSize / 2);
    EXPECT_EQ(ship_->speed, 0) << "stops dead before the station";

    EXPECT_EQ(sa("SA_FlyObjectIntoContainer", {ship_->id, station_->id}, 5), std::nullopt);
    EXPECT_EQ(data->destZ, 3 * kStationSize / 2) << "the dock point";
    // The two passes are called by hand so that the flag can be seen between them: moving the ship
    // raises it on the station, and the container pass clears it again while setting the door
    // time.
    SA_MoveObjects(sector_);
    EXPECT_TRUE(station_->flags & SAF_APPROACHED) << "the bay doors are to open";
    SA_RunContainers(sector_);
    EXPECT_FALSE(station_->flags & SAF_APPROACHED) << "the stations pass takes it";
    EXPECT_EQ(SA_BayData(station_)->createTime, SA_Now() + 15000) << "the doors stay open 15 s";
    EXPECT_EQ(steps(20000), (std::vector<WorldReply> {{5, 1}}));
    const Fixed dock[3] = {0, 0, 3 * kStationSize / 2};
    EXPECT_LT(SA_MaxNormDistance(at(ship_), dock), 2 * ship_->inst->size);
    EXPECT_EQ(sa("SA_IsInApproach", {ship_->id, station_->id}), 2) << "in docking position";

    // The script then takes the ship into the station.
    EXPECT_EQ(SA_MoveObjectIntoContainer(ship_, station_), 1);
    EXPECT_EQ(ship_->container, station_);
}

// The distance is handed in as the third argument, so the answer follows the table while the ship
// itself stays at one size. Both limits are inclusive: at 200000 another ship is still in the
// zone, at 200001 it is out.
TEST_F(DockingTest, ThePlayersApproachZoneReachesFiveSizesOthersTwo)
{
    struct Case {
        bool player;
        int32_t distance;
        int16_t answer;
    };
    const Case cases[] = {
        {false, 2 * kStationSize - 1, 1},
        {false, 2 * kStationSize, 1},
        {false, 2 * kStationSize + 1, 0},
        {true, 5 * kStationSize - 1, 1},
        {true, 5 * kStationSize, 1},
        {true, 5 * kStationSize + 1, 0},
    };
    // Beside the station: in the zone, never in docking position.
    setWorldPosition(ship_, kStationSize, 0, 0);
    for (const Case& c : cases) {
        gObjectBase->playerShip = c.player ? ship_ : nullptr;
        EXPECT_EQ(SA_IsInApproach(ship_, station_, c.distance), c.answer) << c.player << " " << c.distance;
    }
    gObjectBase->playerShip = nullptr;
}

TEST_F(DockingTest, ALaunchingLargeShipBlocksTheDock)
{
    SAObject* leaving = make(SAC_SHIP, 0);
    ASSERT_EQ(SA_MoveObjectIntoContainer(leaving, station_), 1);
    // The ship's own type record, of the kind under test.
    SATypeRecord ships[1] = {*SA_TypeRecord(SAC_SHIP, 0)};
    SATypeTables tables = SA_TypeTables();
    // The replacement table points at the local array, so changing ships[0].kind below takes
    // effect without installing it again. The tables must be reset before this function returns,
    // or they would point into a dead stack frame.
    tables.tables[SAC_SHIP] = ships;
    tables.counts[SAC_SHIP] = 1;
    SA_SetTypeTables(&tables);
    struct Case {
        int16_t kind;
        bool launching;
        int16_t blocked;
    };
    // Kinds 5 to 7 block while launching, with 4 and 8 as the neighbours that do not. The last row
    // shows that a large ship merely standing inside does not block.
    const Case cases[]
        = {{4, true, 0}, {5, true, 1}, {6, true, 1}, {7, true, 1}, {8, true, 0}, {6, false, 0}};
    for (const Case& c : cases) {
        ships[0].kind = c.kind;
        leaving->flags = c.launching ? (leaving->flags | SAF_LAUNCHING) : (leaving->flags & ~SAF_LAUNCHING);
        EXPECT_EQ(SA_IsDockingBlocked(station_), c.blocked) << c.kind << " " << c.launching;
    }
    EXPECT_FALSE(scriptError());
    // Blocked for the player's autopilot too.
    ships[0].kind = 6;
    leaving->flags |= SAF_LAUNCHING;
    gObjectBase->playerShip = ship_;
    setWorldPosition(ship_, 0, 0, -kStationSize);
    EXPECT_EQ(sa("SA_FlyObjectBeforeContainer", {ship_->id, station_->id}, 8), std::nullopt);
    // A single frame is enough: the order ends with outcome 3 instead of flying on, the same
    // outcome as when a station turns hostile.
    EXPECT_EQ(steps(1), (std::vector<WorldReply> {{8, 3}}));
    gObjectBase->playerShip = nullptr;
    SA_SetTypeTables(nullptr);
    SAObject* planet = place(SAC_PLANET, 0);
    EXPECT_EQ(SA_IsDockingBlocked(planet), 1) << "cannot hold ships";
    EXPECT_TRUE(scriptError());
}

// The evaluation is made due now, so the order can finish within the two frames allowed instead of
// waiting for its scheduled time.
TEST_F(DockingTest, ClearingAStationWithoutABayEndsAtTheFirstEvaluation)
{
    SAObject* other = place(SAC_SHIP, 1);
    EXPECT_EQ(sa("SA_ClearObjectFromHangar", {other->id, station_->id}, 6), std::nullopt);
    SA_ShipData(other)->nextEvalTime = SA_Now();
    other->flags &= ~SAF_NEW; // as after its first collision pass
    EXPECT_EQ(steps(2), (std::vector<WorldReply> {{6, 1}}));
    EXPECT_EQ(SA_ShipData(other)->courseType, CourseNone);
}

TEST_F(DockingTest, TheAutopilotDockingOfThePlayerAbortsWhenTheStationTurnsHostile)
{
    gObjectBase->playerShip = ship_;
    ship_->flags |= SAF_PLAYER;
    ship_->group = 1;
    setWorldPosition(ship_, 0, 0, -3 * kStationSize / 2);
    EXPECT_EQ(sa("SA_FlyObjectBeforeContainer", {ship_->id, station_->id}, 7), std::nullopt);
    // No reply yet: the ship starts one size short of the approach point, so the order is still
    // running when the station changes sides.
    EXPECT_TRUE(steps(3).empty());
    SA_MoveObjects(sector_);
    EXPECT_TRUE(station_->flags & SAF_APPROACHED);
    // With all bits set the mask covers the player's group whichever bit stands for it.
    SA_StationData(station_)->foeMask = ~0u;
    EXPECT_EQ(steps(3), (std::vector<WorldReply> {{7, 3}}));
    EXPECT_EQ(SA_ShipData(ship_)->courseType, CourseNone);
    gObjectBase->playerShip = nullptr;
}

TEST_F(DockingTest, DockAndApproachPointsByTheKindOfContainer)
{
    SAObject* planet = place(SAC_PLANET, 0);
    setWorldPosition(planet, 7000, 8000, 9000);
    SAShipData* data = SA_ShipData(ship_);
    EXPECT_EQ(sa("SA_FlyObjectIntoContainer", {ship_->id, planet->id}, 1), std::nullopt);
    EXPECT_EQ(
        (std::vector<Fixed> {data->destX, data->destY, data->destZ}), (std::vector<Fixed> {7000, 8000, 9000}))
        << "the centre of a plain object";
    EXPECT_EQ(sa("SA_FlyObjectBeforeContainer", {ship_->id, planet->id}, 2), std::nullopt);
    EXPECT_EQ(data->destZ, 9000);

    // Through a gate, half the offset from its axis is kept, in both of its first two axes.
    SAObject* gate = place(SAC_GATE, 0);
    gate->inst->size = kStationSize;
    SABayData* bay = SA_BayData(gate);
    bay->dockPoint[0] = bay->dockPoint[1] = 0;
    bay->dockPoint[2] = kFixedOne;
    struct Case {
        Fixed x, y, destX, destY;
    };
    // Halving drops the fraction towards zero on both sides of the axis: 11 gives 5 and -11 gives
    // -5, where rounding down would give -6.
    const Case cases[] = {{10, 0, 5, 0}, {11, 0, 5, 0}, {0, -10, 0, -5}, {-11, 9, -5, 4}};
    for (const Case& c : cases) {
        setWorldPosition(ship_, c.x, c.y, -500000);
        EXPECT_EQ(sa("SA_FlyObjectIntoContainer", {ship_->id, gate->id}, 3), std::nullopt);
        EXPECT_EQ(data->destX, c.destX) << c.x;
        EXPECT_EQ(data->destY, c.destY) << c.y;
        EXPECT_EQ(data->destZ, kStationSize);
    }
    // A station without a bay: its approach point, turned by its rotation and scaled by its size.
    SA_SetRot(station_, 0x8000, 0, 0);
    EXPECT_EQ(sa("SA_FlyObjectBeforeContainer", {ship_->id, station_->id}, 4), std::nullopt);
    // The approach point at -50000 lands at +50000 after the half turn. The tolerance of 2 allows
    // for rounding in the fixed-point rotation.
    EXPECT_NEAR(data->destZ, kStationSize / 2, 2) << "behind, turned half round";
    EXPECT_EQ(sa("SA_FlyObjectIntoContainer", {ship_->id, 12345}, 5), 0) << "unknown container";
    EXPECT_TRUE(scriptError());
    frame();
}

// Other ships are measured by the largest coordinate difference: at (2, 2) sizes that is exactly
// their limit of 2, though the true distance is 2.83. For the player (4, 4) is outside the limit
// of 5 although neither coordinate exceeds it.
TEST_F(DockingTest, ThePlayerMeasuresTheApproachByTrueDistance)
{
    // On the diagonal the true distance exceeds the largest coordinate difference.
    setWorldPosition(ship_, 2 * kStationSize, 2 * kStationSize, 0);
    EXPECT_EQ(sa("SA_IsInApproach", {ship_->id, station_->id}), 1) << "largest difference 2 sizes";
    ship_->flags |= SAF_PLAYER;
    gObjectBase->playerShip = ship_;
    setWorldPosition(ship_, 4 * kStationSize, 4 * kStationSize, 0);
    EXPECT_EQ(sa("SA_IsInApproach", {ship_->id, station_->id}), 0) << "true distance 5.66 sizes";
    setWorldPosition(ship_, 3 * kStationSize, 3 * kStationSize, 0);
    EXPECT_EQ(sa("SA_IsInApproach", {ship_->id, station_->id}), 1) << "true distance 4.24 sizes";
    gObjectBase->playerShip = nullptr;
    // The script calls must give the same values as the direct calls for the same ship.
    EXPECT_EQ(sa("SA_GetMaxSpeed", {ship_->id}), SA_GetMaxSpeed(ship_));
    EXPECT_EQ(sa("SA_GetAcceleration", {ship_->id}), SA_GetAcceleration(ship_));
    EXPECT_EQ(sa("SA_GetStepY", {ship_->id}), SA_GetStepY(ship_));
    EXPECT_EQ(sa("SA_GetStepX", {ship_->id}), SA_GetStepX(ship_));
    EXPECT_EQ(sa("SA_GetStepZ", {ship_->id}), SA_GetStepZ(ship_));
    EXPECT_EQ(sa("SA_IsDockingBlocked", {station_->id, ship_->id}), 0);
    EXPECT_EQ(sa("SA_IsDockingBlocked", {station_->id, 12345}), 0) << "the second must name an object";
    EXPECT_TRUE(scriptError());
}
