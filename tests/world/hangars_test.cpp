/*
 * Checks how ships parked in a station or gate are queued, sent into the sector, placed, turned
 * and timed. The tests share one pattern: SA_StartInHangar parks a ship,
 * SA_StartAllShipsFromHangar releases the waiting ones, and the test then reads list order,
 * angles, positions and the door time. SetUp installs editable ship types before it makes the
 * sector and the station, because the objects are made from those types. A call through sa() that
 * has to wait yields nullopt, and its answer turns up later in frame() under the handle it was
 * given.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/world/world_fixture.h"

namespace {
constexpr Fixed kStationSize = 100000;
constexpr Fixed kShipSize = 1000;

// The station stands at the sector's origin and the clock at 10000, so a launch that opens the
// doors gives a door time of 10000 + 15000 = 25000.
class HangarsTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        // Ship types 0 and 1 of kind 4, 2 of kind 1, 3 of kind 5.
        tables_ = SA_TypeTables();
        const int16_t kinds[] = {4, 4, 1, 5};
        for (int k = 0; k < 4; ++k) {
            // All four types are copies of ship type 1 and differ in kind alone, so a different
            // place in the queue can only come from the kind or from being the player.
            ships_[k] = *SA_TypeRecord(SAC_SHIP, 1);
            ships_[k].kind = kinds[k];
        }
        // The table points into the fixture's own array. A test can therefore change ships_[1]
        // later and the next launch sees it, and the array has to live as long as the tables are
        // in use.
        tables_.tables[SAC_SHIP] = ships_;
        tables_.counts[SAC_SHIP] = 4;
        SA_SetTypeTables(&tables_);
        setGameTime(10000);
        sector_ = makeSector();
        station_ = place(SAC_STATION, 0);
        station_->inst->size = kStationSize;
        SABayData* bay = SA_BayData(station_);
        bay->dockPoint[0] = bay->dockPoint[1] = 0;
        // Bay points are fractions of the station's size: 1.5 puts the dock point at z = 150000.
        // The approach point at -0.5 lies 2.0 further back, which decides the heading a ship
        // leaves with.
        bay->dockPoint[2] = 3 * kFixedOne / 2;
        bay->approachPoint[0] = bay->approachPoint[1] = 0;
        bay->approachPoint[2] = -kFixedOne / 2;
    }
    void TearDown() override
    {
        // The player pointer is global, so it is cleared before the objects go; otherwise it would
        // outlast the ship it names.
        gObjectBase->playerShip = nullptr;
        SA_FreeObject(sector_);
        WorldTest::TearDown();
    }
    SAObject* place(int16_t mainType, int16_t subType)
    {
        SAObject* object = make(mainType, subType);
        // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_EQ(SA_MoveObjectIntoContainer(object, sector_), 1);
        setWorldPosition(object, 0, 0, 0);
        return object;
    }
    // The ship is left outside the sector; the test itself parks it.
    SAObject* ship(int16_t subType)
    {
        SAObject* object = make(SAC_SHIP, subType);
        object->inst->size = kShipSize;
        return object;
    }
    std::vector<SAObject*> contents(SAObject* container)
    {
        std::vector<SAObject*> objects;
        for (ListNode* node = SYS_FirstNode(SA_Contents(container)); node; node = SYS_NextNode(node))
            objects.push_back(SA_ObjectOf(node));
        return objects;
    }
    int32_t doorTime() const { return SA_BayData(station_)->createTime; }

    SATypeTables tables_ {};
    SATypeRecord ships_[4] {};
    SAObject* sector_ = nullptr;
    SAObject* station_ = nullptr;
};
} // namespace

TEST_F(HangarsTest, ParkedShipsLaunchThePlayerFirstAndKindOneLast)
{
    SAObject* a = ship(2);
    SAObject* b = ship(3);
    SAObject* p = ship(1);
    SAObject* d = ship(2);
    // The player must be known before the parking, because the queue is ordered as ships arrive,
    // not at launch. It grows as {a}, {b, a}, {p, b, a}, {p, b, a, d}: kind 5 goes ahead of kind
    // 1, the player ahead of both, and a second kind-1 ship behind the first.
    gObjectBase->playerShip = p;
    int32_t handle = 10;
    // Handles 10 to 13 go to a, b, p and d. The scripts stay unanswered while their ships are
    // parked.
    for (SAObject* parked : {a, b, p, d})
        EXPECT_EQ(sa("SA_StartInHangar", {parked->id, station_->id}, handle++), std::nullopt);
    EXPECT_EQ(contents(station_), (std::vector<SAObject*> {p, b, a, d}));
    for (SAObject* parked : {a, b, p, d}) {
        EXPECT_TRUE(parked->flags & SAF_LAUNCHING);
        EXPECT_EQ(parked->container, station_);
    }
    // A non-player ship of another kind goes before the first kind-1 ship, behind the player.
    SAObject* e = ship(0);
    SA_StartInHangar(e, station_);
    EXPECT_EQ(contents(station_), (std::vector<SAObject*> {p, b, e, a, d}));

    EXPECT_EQ(sa("SA_StartAllShipsFromHangar", {station_->id}), 0);
    EXPECT_TRUE(contents(station_).empty());
    // They enter the sector in launch order, and every parked ship's script is answered 1.
    EXPECT_EQ(contents(sector_), (std::vector<SAObject*> {station_, p, b, e, a, d}));
    std::vector<WorldReply> replies = frame();
    // The player holds handle 12 but launches first, so sorting by handle keeps the check free of
    // the order of the replies.
    std::sort(replies.begin(), replies.end(),
        [](const WorldReply& x, const WorldReply& y) { return x.handle < y.handle; });
    // Ship e was parked by a direct call without a handle, hence four replies for five launched
    // ships.
    EXPECT_EQ(replies, (std::vector<WorldReply> {{10, 1}, {11, 1}, {12, 1}, {13, 1}}));
    for (SAObject* launched : {a, b, p, d, e}) {
        EXPECT_FALSE(launched->flags & (SAF_LAUNCHING | SAF_NEW));
        EXPECT_EQ(SA_ShipData(launched)->courseType, CourseNone);
        EXPECT_EQ(SA_ShipData(launched)->nextEvalTime, 10000);
    }
    EXPECT_EQ(doorTime(), 10000 + 15000) << "the doors stay open 15 s, not 5";
}

TEST_F(HangarsTest, TheSearchIndexFollowsTheLaunchOrder)
{
    // Enough parked ships for the contents to be searched through their index.
    for (int k = 0; k < 16; ++k)
        SA_StartInHangar(ship(0), station_);
    SAObject* last = ship(2);
    SAObject* before = ship(3);
    SA_StartInHangar(last, station_);
    SA_StartInHangar(before, station_);
    EXPECT_EQ(contents(station_).back(), last);
    // The search resumes behind the ship given last. By arrival, the kind-1 ship came first and
    // would lie before that point; it is found only if the index was updated when the later ship
    // was put ahead of it.
    EXPECT_EQ(SA_FindInContainer(station_, SAC_SHIP, 2, true, before), last) << "the kind-1 ship after it";
    EXPECT_EQ(SA_FindInContainer(station_, SAC_SHIP, 3, true, nullptr), before);
}

TEST_F(HangarsTest, LaunchingNothingChangesNothing)
{
    // An arbitrary mark: if the launch touched the door time at all, this value would be gone.
    SA_BayData(station_)->createTime = 1234;
    SAObject* docked = ship(1);
    // Put into the station directly, not through SA_StartInHangar, so the ship is inside without
    // waiting for a launch.
    SA_RelinkIntoContainer(docked, station_);
    EXPECT_EQ(sa("SA_StartAllShipsFromHangar", {station_->id}), 0);
    EXPECT_EQ(doorTime(), 1234);
    EXPECT_EQ(docked->container, station_) << "a docked ship that waits for no launch stays";
    // An id that belongs to no object. The result is 0 here as it is for a good call, so the
    // script error is what tells the two apart.
    EXPECT_EQ(sa("SA_StartAllShipsFromHangar", {12345}), 0);
    EXPECT_TRUE(scriptError());
    // Parking into a ship's own contents, or into a sun, is refused.
    SAObject* carrier = ship(1);
    SA_RelinkIntoContainer(carrier, station_);
    // The carrier is inside the station, so parking the station in it would make each contain the
    // other.
    EXPECT_EQ(sa("SA_StartInHangar", {station_->id, carrier->id}), 0);
    EXPECT_TRUE(scriptError());
    EXPECT_EQ(sa("SA_StartInHangar", {docked->id, make(SAC_SUN, 0)->id}), 0);
    EXPECT_TRUE(scriptError());
    EXPECT_EQ(sa("SA_StartInHangar", {docked->id, 12345}), 0);
    EXPECT_TRUE(scriptError());
}

TEST_F(HangarsTest, TheStartSpeedIsAtMostTheTopSpeed)
{
    struct Case {
        Fixed maxSpeed, desired;
    };
    // The expected speed is the smaller of the top speed and 5000: 4999 stays 4999, while 5001 is
    // cut to 5000.
    const Case cases[] = {{3000, 3000}, {4999, 4999}, {5000, 5000}, {5001, 5000}, {12000, 5000}};
    for (const Case& c : cases) {
        ships_[1].ship.maxSpeed = c.maxSpeed;
        SAObject* leaving = ship(1);
        SA_StartInHangar(leaving, station_);
        SA_StartAllShipsFromHangar(station_);
        EXPECT_EQ(leaving->desiredSpeed, c.desired) << c.maxSpeed;
        EXPECT_EQ(leaving->container, sector_);
    }
}

TEST_F(HangarsTest, FromADockPointTheShipLeavesFacingAwayFromTheApproach)
{
    SAObject* leaving = ship(1);
    SA_StartInHangar(leaving, station_);
    SA_StartAllShipsFromHangar(station_);
    EXPECT_EQ(leaving->rotAlpha, 0x8000) << "the approach lies behind the dock point: turned round";
    EXPECT_EQ(leaving->inst->position[0], 0);
    // Turned half round, forward is -z, so two ship sizes take it from 150000 to 148000. The
    // tolerance of 2 absorbs fixed-point rounding.
    EXPECT_NEAR(leaving->inst->position[2], 3 * kStationSize / 2 - 2 * kShipSize, 2)
        << "two of its sizes forward, away from the station";

    // An approach point before the dock point: the station's own heading.
    SA_BayData(station_)->approachPoint[2] = 2 * kFixedOne;
    SA_SetRot(station_, 0x100, 0x200, 0x300);
    SA_StartInHangar(leaving, station_);
    SA_StartAllShipsFromHangar(station_);
    EXPECT_EQ((std::vector<int32_t> {leaving->rotAlpha, leaving->rotBeta, leaving->rotGamma}),
        (std::vector<int32_t> {0x100, 0x200, 0x300}));
}

TEST_F(HangarsTest, FromAGateTheShipLeavesPitchedUpAndTurnedRound)
{
    SAObject* gate = place(SAC_GATE, 0);
    gate->inst->size = kStationSize;
    setWorldPosition(gate, 1000, 2000, 3000);
    SA_SetRot(gate, 0x9000, 100, 7);
    SABayData* bay = SA_BayData(gate);
    bay->dockPoint[0] = 0;
    bay->dockPoint[1] = kFixedOne / 2;
    bay->dockPoint[2] = kFixedOne;
    SAObject* leaving = ship(1);
    SA_StartInHangar(leaving, gate);
    SA_StartAllShipsFromHangar(gate);
    // Angles wrap at 65536: 0x9000 plus the half turn 0x8000 is 0x11000, which leaves 0x1000. The
    // gate's second angle enters negated, 1966 - 100 = 1866, and the third is taken over
    // unchanged.
    EXPECT_EQ((std::vector<int32_t> {leaving->rotAlpha, leaving->rotBeta, leaving->rotGamma}),
        (std::vector<int32_t> {0x1000, 1966 - 100, 7}));
    // The dock point with its second coordinate negated, turned by the gate and scaled by its size.
    const Fixed local[3] = {0, -kFixedOne / 2, kFixedOne};
    Fixed turned[3];
    SYS_FixVecMulMat(local, gate->inst->rotation, turned);
    const Fixed* at = leaving->inst->position;
    EXPECT_EQ((std::vector<Fixed> {at[0], at[1], at[2]}),
        (std::vector<Fixed> {1000 + SYS_FixMul(kStationSize, turned[0]),
            2000 + SYS_FixMul(kStationSize, turned[1]), 3000 + SYS_FixMul(kStationSize, turned[2])}));
    EXPECT_EQ(SA_BayData(gate)->createTime, 10000 + 15000);
}

TEST_F(HangarsTest, ThePlayersLaunchClearsTheBayAreaOfMostShips)
{
    // The reach: 2 S + 2 s - (S + s) / 4 = 169792 from the station's centre; the distance rule measures
    // in steps of 16 at this range.
    station_->inst->size = 96000;
    // In the reach above, s is the size of the ship in the way, 1024. With the player's 1000 the
    // reach would be 169750, and the first case at 169776 would not be moved.
    SAObject* mover = place(SAC_SHIP, 1);
    SAObject* stayer = place(SAC_SHIP, 0);
    mover->inst->size = stayer->inst->size = 1024;
    struct Case {
        Fixed x;
        bool moved;
    };
    const Case cases[] = {{169792 - 16, true}, {169792, false}, {169792 + 16, false}};
    for (const Case& c : cases) {
        // An earlier round may have pushed the mover off, so both ships are set back each time.
        setWorldPosition(mover, c.x, 0, 0);
        setWorldPosition(stayer, c.x, 0, 0);
        SAObject* player = ship(1);
        gObjectBase->playerShip = player;
        SA_StartInHangar(player, station_);
        SA_StartAllShipsFromHangar(station_);
        EXPECT_EQ(mover->inst->position[0] != c.x, c.moved) << c.x;
        EXPECT_EQ(stayer->inst->position[0], c.x) << "type 0 stays";
        gObjectBase->playerShip = nullptr;
    }
    // A ship flying into the station stays too.
    setWorldPosition(mover, 1000, 0, 0);
    SA_ShipData(mover)->courseType = CourseFlyIntoContainer;
    SAObject* player = ship(1);
    gObjectBase->playerShip = player;
    SA_StartInHangar(player, station_);
    SA_StartAllShipsFromHangar(station_);
    EXPECT_EQ(mover->inst->position[0], 1000);
}

TEST_F(HangarsTest, LandingAllEndsTheFlightsIntoThatContainerOnly)
{
    SAObject* other = place(SAC_STATION, 0);
    SAObject* into = place(SAC_SHIP, 1);
    SAObject* elsewhere = place(SAC_SHIP, 1);
    setWorldPosition(into, 0, 0, -500000);
    setWorldPosition(elsewhere, 0, 0, -500000);
    EXPECT_EQ(sa("SA_FlyObjectIntoContainer", {into->id, station_->id}, 5), std::nullopt);
    EXPECT_EQ(sa("SA_FlyObjectIntoContainer", {elsewhere->id, other->id}, 6), std::nullopt);
    // The landing call itself is answered at once, so handle 7 is absent from the replies. Flight
    // 5 is ended with answer 1, while flight 6, bound for the other station, stays open.
    EXPECT_EQ(sa("SA_LandAllObjectsInHangar", {station_->id}, 7), 0);
    EXPECT_EQ(frame(), (std::vector<WorldReply> {{5, 1}}));
    EXPECT_EQ(SA_ShipData(into)->courseType, CourseNone);
    EXPECT_EQ(into->container, sector_) << "the ship stays where it is";
    EXPECT_EQ(SA_ShipData(elsewhere)->courseType, CourseFlyIntoContainer);
    SA_StopObject(elsewhere, 0);
    frame();
}

TEST_F(HangarsTest, FromABayTheShipLeavesFacingOutOfIt)
{
    // The dock point from SetUp is still at 150000, yet the ship is expected near 50000: a bay
    // body attached to the station takes precedence over it.
    station_->cutId = 1;
    B3DInstance* bay = B3D_InstAlloc();
    bay->bodyNumber = 71;
    B3D_InstSetPos(bay, 0, 0, 50000);
    B3D_InstAddToInst(bay, station_->inst);
    setWorldPosition(station_, 1000, 0, 0);
    SAObject* leaving = ship(1);
    SA_StartInHangar(leaving, station_);
    SA_StartAllShipsFromHangar(station_);
    EXPECT_EQ(leaving->rotAlpha, 0x8000) << "out of the bay, against its axis";
    // The bay's point, then an eighth of the ship's size forward.
    EXPECT_EQ(leaving->inst->position[0], 1000);
    // Facing -z, an eighth of 1000 is 125, which gives 49875.
    EXPECT_NEAR(leaving->inst->position[2], 50000 - kShipSize / 8, 2);
    EXPECT_EQ(leaving->container, sector_);
}
