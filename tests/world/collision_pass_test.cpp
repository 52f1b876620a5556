/*
 * Runs SA_DetectCollisions on a small sector and checks what it does with each pair: contact,
 * collision course, planet warning, landing or jump. Events go to a script program assembled in
 * SetUp, whose functions leave counts and ids in global variables that the tests read back. Threat
 * lists and object flags show the rest. SAF_NEW serves as a marker throughout, because the pass
 * clears it only at its very end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/collision/collision_kit.h"
#include "tests/world/world_fixture.h"
#include "tools/scasm/assembler.h"
#include "world/collision_course.h"
#include "world/collision_pass.h"
#include "world/world_step.h"

namespace {
// Must match the object number in the script below, otherwise the ships' events find no functions.
constexpr int32_t kShipEvents = 500;
constexpr Fixed kShipSize = 10000; // two ships: summed sizes 20,000, contact band 35,000

// Counts the events in globals: 0 "NotifyPlanetCollision", 1 "CollisionWarn"; the warning frees the
// object whose id is in global 2. Globals 3 and 4 keep the ids "CanLand" and "CanWarp" were given.
const char* kEventScript = R"(
.global planet = 0
.global warned = 0
.global victim = 0
.global landing = 0
.global warping = 0
.object 2100
    .func NotifyPlanetCollision()
        load @planet
        push 1
        add
        store @planet
        return 0
    .endf
.endobj
.object 500
    .func CollisionWarn()
        load @warned
        push 1
        add
        store @warned
        lib "SA_FreeObject", @victim
        return 0
    .endf
    .func CanLand(id)
        load $id
        store @landing
        return 0
    .endf
    .func CanWarp(id)
        load $id
        store @warping
        return 0
    .endf
.endobj
)";

class CollisionPassTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        // The program loaded before has to go first; SE_LoadProgram(3) then reads the two files
        // written here under the number 003.
        SE_FreeProgram();
        const scasm::Assembly assembly = scasm::assemble(kEventScript);
        ASSERT_TRUE(assembly.ok()) << assembly.messages();
        folder_.write("L/003.obj", assembly.program);
        folder_.write("L/003.pch", assembly.stackFile);
        ASSERT_EQ(SE_LoadProgram(3), 1);
        sector_ = makeSector();
        // Each pass appends to the statistics line, so it must start empty for the text
        // comparison.
        std::memset(system_.base().statisticsLines, 0, sizeof system_.base().statisticsLines);
    }
    SAObject* place(int16_t mainType, Fixed z, Fixed size = kShipSize)
    {
        SAObject* object = make(mainType, mainType == SAC_SHIP ? 1 : 0);
        EXPECT_EQ(SA_MoveObjectIntoContainer(object, sector_), 1);
        setWorldPosition(object, 0, 0, z);
        object->inst->size = size;
        // A new object takes no part in its first pass. Clearing the flag lets a test see results
        // after a single call.
        object->flags &= ~SAF_NEW;
        return object;
    }
    static int32_t planetEvents() { return gStoryBase->globals[0]; }
    static int32_t warnings() { return gStoryBase->globals[1]; }
    static int32_t landing() { return gStoryBase->globals[3]; }
    static int32_t warping() { return gStoryBase->globals[4]; }
    // Clears only the landing and jump ids. The two counters keep running, so a test that loops
    // over them has to compare with an earlier value.
    static void clearEvents() { gStoryBase->globals[3] = gStoryBase->globals[4] = 0; }
    // A station of size 100,000 at the origin docked at 1.5 sizes before it, and a fighter of size 1,000
    // with events in docking position 2,000 units behind the dock point.
    void dockingPair(SAObject** station, SAObject** ship)
    {
        *station = place(SAC_STATION, 0, 100000);
        SABayData* bay = SA_BayData(*station);
        bay->dockPoint[0] = bay->dockPoint[1] = bay->approachPoint[0] = bay->approachPoint[1] = 0;
        // Dock points are given in station sizes: 1.5 * 100,000 puts the point at z = 150,000, and
        // the ship at 148,000 is 2,000 short of it.
        bay->dockPoint[2] = 3 * kFixedOne / 2;
        bay->approachPoint[2] = -kFixedOne / 2;
        *ship = place(SAC_SHIP, 148000, 1000);
        (*ship)->eventObject = kShipEvents;
        // Makes sure that the ship really is in docking position, since the tests would otherwise
        // check the wrong case.
        ASSERT_EQ(SA_IsInApproach(*ship, *station, 148000), 2);
    }

    SAObject* sector_ = nullptr;
};
} // namespace

TEST_F(CollisionPassTest, FlagsAreClearedAndNewObjectsJoinFromTheirSecondFrame)
{
    SAObject* ship = place(SAC_SHIP, 0);
    // 38,000 lies beyond the contact band of 35,000 and below twice the summed sizes, 40,000, so
    // the pair reaches the course test and passes it.
    SAObject* other = place(SAC_SHIP, 38000);
    other->flags |= SAF_NEW;
    ship->flags |= SAF_INAPPROACH;
    SA_DetectCollisions(sector_);
    EXPECT_FALSE(other->flags & SAF_NEW) << "cleared at the end of the pass";
    EXPECT_FALSE(ship->flags & SAF_INAPPROACH);
    EXPECT_EQ(SA_ShipData(ship)->threatCount, 0) << "a new object takes no part";
    // The new ship is counted in the statistics even though it is left out of the tests.
    EXPECT_STREQ(system_.base().statisticsLines[0], "Ships:002, ");
    SA_DetectCollisions(sector_);
    EXPECT_EQ(SA_ShipData(ship)->threatCount, 1) << "on the ship's course from the second frame";
    EXPECT_EQ(SA_ShipData(ship)->threats[0].object, other);
    EXPECT_TRUE(ship->flags & SAF_COLLIDED);
    EXPECT_TRUE(ship->flags & SAF_WARNCOLLISION);
    EXPECT_STREQ(system_.base().statisticsLines[0], "Ships:002, Ships:002, ");
}

TEST_F(CollisionPassTest, ACollisionCourseWarningReachesTheScript)
{
    SAObject* ship = place(SAC_SHIP, 0);
    ship->eventObject = kShipEvents;
    SAObject* ahead = place(SAC_SHIP, 38000);
    ahead->eventObject = kShipEvents;
    SA_DetectCollisions(sector_);
    EXPECT_EQ(warnings(), 1) << "only the ship behind is warned: the first lies behind the other";
    // The threat list is still filled during avoidance, but the warning is not repeated. A count
    // of 1 after two passes also shows that each pass starts the list afresh.
    SA_ShipData(ship)->courseType = CourseAvoidCollision;
    SA_DetectCollisions(sector_);
    EXPECT_EQ(warnings(), 1) << "a ship already avoiding steers by its list without the event";
    EXPECT_EQ(SA_ShipData(ship)->threatCount, 1);
}

TEST_F(CollisionPassTest, FriendlyShipsInsideTheContactBandPassThroughEachOther)
{
    // Neutral ships: between the summed sizes and the band neither touch nor test their courses.
    struct Case {
        Fixed z;
        int16_t threats;
    };
    // The band ends at 20,000 + 15,000. One unit below it the pair is passed over; from 35,000 on,
    // the ship ahead becomes a threat.
    for (const Case& c : {Case {34999, 0}, Case {35000, 1}, Case {35001, 1}}) {
        SAObject* ship = place(SAC_SHIP, 0);
        SAObject* other = place(SAC_SHIP, c.z);
        SA_DetectCollisions(sector_);
        EXPECT_EQ(SA_ShipData(ship)->threatCount, c.threats) << c.z;
        SA_FreeObject(other);
        SA_FreeObject(ship);
    }
}

TEST_F(CollisionPassTest, ThePlayerNearAPlanetIsWarnedOnce)
{
    // Distances that the quartering keeps exact, next to 100,000,000 and 100,100,000.
    struct Case {
        Fixed z;
        int32_t events;
    };
    // The four distances are 99,991,552, 100,007,936, 100,089,856 and 100,106,240. Only the middle
    // two lie in the band, so a planet that is nearer gives no event either.
    for (const Case& c :
        {Case {6103 * 16384, 0}, Case {6104 * 16384, 1}, Case {6109 * 16384, 1}, Case {6110 * 16384, 0}}) {
        SAObject* player = place(SAC_SHIP, 0);
        gObjectBase->playerShip = player;
        SAObject* planet = place(SAC_PLANET, c.z, 60000000);
        // The counter is not reset between the cases, so the difference is checked.
        const int32_t before = planetEvents();
        SA_DetectCollisions(sector_);
        EXPECT_EQ(planetEvents() - before, c.events) << c.z;
        gObjectBase->playerShip = nullptr;
        SA_FreeObject(planet);
        SA_FreeObject(player);
    }
}

TEST_F(CollisionPassTest, AContactTakesThePlaceOfTheCourseTest)
{
    // The collision kit is global and is put back at the end, so that later tests run with the one
    // they expect.
    const PlatformCollisionKit* previousKit = gCollisionKit;
    gCollisionKit = &kFclCollisionKit;
    makeBody(900);
    SAObject* ship = place(SAC_SHIP, 0);
    // Well inside the summed sizes of 20,000, so the course test counts it at any heading.
    SAObject* rock = place(SAC_STATIC, 5000);
    SA_DetectCollisions(sector_);
    EXPECT_EQ(SA_ShipData(ship)->threatCount, 1) << "without bodies nothing touches: the rock is a threat";
    for (SAObject* object : {ship, rock}) {
        object->inst->bodyNumber = 900;
        // Indices 0, 4 and 8 form the diagonal, which makes this the identity rotation.
        for (int k = 0; k < 9; ++k)
            object->inst->worldRotation[k] = k % 4 == 0 ? kFixedOne : 0;
        B3D_BuildOctahedronModel(object->inst, kFixedOne, kFixedOne, kFixedOne);
    }
    SA_DetectCollisions(sector_);
    EXPECT_EQ(SA_ShipData(ship)->threatCount, 0) << "a contact goes to the response instead";
    EXPECT_NE(ship->inst->collisionPush[2], 0) << "the contact point of the ship";
    // The objects go first, then the collision world, and the kit is exchanged last, so that
    // everything is released under the kit it was made with.
    SA_FreeObject(ship);
    SA_FreeObject(rock);
    B3D_FreeWorld();
    gCollisionKit = previousKit;
}

TEST_F(CollisionPassTest, TheWorldStepRunsThePassOnlyWhileTheWorldRuns)
{
    SAObject* ship = place(SAC_SHIP, 0);
    // The flag shows whether a pass has run: it survives the first step and is gone after the
    // second, when the world is running.
    ship->flags |= SAF_NEW;
    system_.base().frameDelay = 20;
    SA_WorldStep();
    EXPECT_TRUE(ship->flags & SAF_NEW);
    gObjectBase->worldRunning = 1;
    SA_WorldStep();
    EXPECT_FALSE(ship->flags & SAF_NEW);
}

TEST_F(CollisionPassTest, AWarningThatFreesTheOtherShipEndsItsTurn)
{
    SAObject* ship = place(SAC_SHIP, 0);
    SAObject* facing = place(SAC_SHIP, 38000);
    for (SAObject* object : {ship, facing})
        object->eventObject = kShipEvents;
    // Negating the x and z axes together is a half turn about y, so the ship looks down -z. Each
    // ship now has the other ahead, and without the freeing there would be two warnings.
    facing->inst->rotation[0] = facing->inst->rotation[8] = -kFixedOne; // turned towards the first
    // Kept because the object is gone after the pass and its pointer may no longer be read.
    const int32_t id = facing->id;
    // Names the object that the script's CollisionWarn frees, in the middle of the pass.
    gStoryBase->globals[2] = id;
    SA_DetectCollisions(sector_);
    EXPECT_EQ(warnings(), 1) << "the freed ship is not warned";
    EXPECT_EQ(SA_FindObject(id), nullptr);
    EXPECT_EQ(SA_ShipData(ship)->threatCount, 1);
    SA_DetectCollisions(sector_);
    EXPECT_EQ(SA_ShipData(ship)->threatCount, 0) << "the freed threat is gone from the list";
}

TEST_F(CollisionPassTest, ASlowShipInDockingPositionMayLand)
{
    // The fighter's maximum speed 40,000: below a quarter of it, and below at least 5,000, it may land.
    // A ship hostile to the station never lands.
    struct Case {
        Fixed speed;
        bool hostile;
        bool lands;
    };
    // A quarter of 40,000 is 10,000, and the limit itself is already too fast. The hostile ship
    // stands still, so only its hostility can refuse the landing.
    const Case cases[]
        = {{9999, false, true}, {10000, false, false}, {10001, false, false}, {0, true, false}};
    for (const Case& c : cases) {
        SAObject* station = nullptr;
        SAObject* ship = nullptr;
        dockingPair(&station, &ship);
        ship->speed = c.speed;
        if (c.hostile) {
            // The mask holds one bit per group: bit 3 makes the station's group 3 a foe.
            station->group = 3;
            SA_ShipData(ship)->foeMask = 1u << 3;
        }
        clearEvents();
        SA_DetectCollisions(sector_);
        EXPECT_EQ(landing(), c.lands ? station->id : 0) << c.speed;
        // The approach flag is set on the station in all four cases, also when the landing is
        // refused.
        EXPECT_TRUE(station->flags & SAF_INAPPROACH);
        EXPECT_EQ(SA_ShipData(ship)->threatCount, 0) << "no collision course test beside a landing";
        SA_FreeObject(ship);
        SA_FreeObject(station);
    }
}

TEST_F(CollisionPassTest, ThePlayersLandingEndsThePassForTheFrame)
{
    for (bool player : {false, true}) {
        SAObject* station = nullptr;
        SAObject* ship = nullptr;
        dockingPair(&station, &ship);
        // Too far away to meet the others; its flag only tells whether the pass reached its end.
        SAObject* late = place(SAC_SHIP, 900000);
        late->flags |= SAF_NEW;
        gObjectBase->playerShip = player ? ship : nullptr;
        clearEvents();
        SA_DetectCollisions(sector_);
        // The landing event is sent for either ship, and only the player's stops the pass.
        EXPECT_EQ(landing(), station->id);
        EXPECT_EQ((late->flags & SAF_NEW) != 0, player) << "the end of the pass waits for the next frame";
        gObjectBase->playerShip = nullptr;
        for (SAObject* object : {late, ship, station})
            SA_FreeObject(object);
    }
}

TEST_F(CollisionPassTest, AShipPassingThroughAGateMayJump)
{
    struct Case {
        bool player;
        bool facing;
        bool jumps;
        bool passEnds;
    };
    // A ship facing the gate jumps whoever flies it, but only the player's jump cuts the pass
    // short. Turned away, the ship stays and the pass runs through.
    const Case cases[] = {{false, true, true, false}, {true, true, true, true}, {false, false, false, false}};
    for (const Case& c : cases) {
        SAObject* gate = place(SAC_GATE, 0, 100000);
        // Just before the middle of the gate and looking along +z, so it is on its way through.
        SAObject* ship = place(SAC_SHIP, -1000, 1000);
        ship->eventObject = kShipEvents;
        if (!c.facing)
            ship->inst->rotation[0] = ship->inst->rotation[8] = -kFixedOne;
        SAObject* late = place(SAC_SHIP, 900000);
        late->flags |= SAF_NEW;
        gObjectBase->playerShip = c.player ? ship : nullptr;
        clearEvents();
        SA_DetectCollisions(sector_);
        EXPECT_EQ(warping(), c.jumps ? gate->id : 0) << c.player << c.facing;
        EXPECT_EQ((late->flags & SAF_NEW) != 0, c.passEnds) << c.player << c.facing;
        // A gate must lead to CanWarp alone and never to CanLand.
        EXPECT_EQ(landing(), 0);
        gObjectBase->playerShip = nullptr;
        for (SAObject* object : {late, ship, gate})
            SA_FreeObject(object);
    }
}
