/*
 * Runs the motion pass SA_MoveObjects over objects placed in one sector and checks the speeds,
 * turn angles, flags and warnings it leaves behind. The pass decides how an object is to move but
 * the positions are set by the tests themselves, usually between two passes. Recharging and the
 * missiles' aim point are also tested by calling SA_RechargeEquipment and SA_AimPoint directly.
 * The clock stands at 10000 and a frame lasts one second unless a test changes it, so rates per
 * second can be compared without scaling.
 */
#include <gtest/gtest.h>

#include "tests/world/world_fixture.h"
#include "world/motion_pass.h"
#include "world/steering.h"

namespace {
// Offers one sector and a way to put objects at its origin; objects outside that sector's contents
// are not what the pass is asked to move.
class MotionPassTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        sector_ = makeSector();
        system_.base().frameDelay = 1000;
        setGameTime(10000);
        // A global that the missile test expects to be zero until an armed missile homes on the
        // player.
        gAlertLevel = 0;
    }
    SAObject* place(int16_t mainType, int16_t subType = 0)
    {
        SAObject* object = make(mainType, subType);
        EXPECT_EQ(SA_MoveObjectIntoContainer(object, sector_), 1);
        setWorldPosition(object, 0, 0, 0);
        return object;
    }

    SAObject* sector_ = nullptr;
};
} // namespace

TEST_F(MotionPassTest, ShotsFlyAtTheirTypeSpeedUntilTheyExpire)
{
    SAObject* shot = place(SAC_SHOT);
    struct Case {
        int32_t expiry;
        bool dead;
    };
    // The clock is at 10000: a shot lives while its expiry lies ahead and dies in the very frame
    // that reaches it.
    for (const Case& c : {Case {10001, false}, Case {10000, true}, Case {9999, true}}) {
        // The same shot is used again, so the mark left by the previous case has to go.
        shot->flags &= ~SAF_DEAD;
        SA_ShotData(shot)->expiryTime = c.expiry;
        shot->desiredSpeed = 100;
        shot->speed = 0;
        SA_MoveObjects(sector_);
        EXPECT_EQ((shot->flags & SAF_DEAD) != 0, c.dead) << c.expiry;
        if (!c.dead) {
            // The desired speed of 100 comes on top of the type's maximum, and the shot has the
            // full sum at once instead of speeding up gradually.
            EXPECT_EQ(shot->speed, 100 + SA_ObjectType(shot)->shot.maxSpeed);
        }
    }
}

TEST_F(MotionPassTest, PassiveObjectsSpinByTheirTypeAndHeldOnesAreSkipped)
{
    SAObject* planet = place(SAC_PLANET);
    // Set beforehand so that the pass can be seen to clear it.
    planet->flags |= SAF_STEERING;
    SA_MoveObjects(sector_);
    const SATypeRecord* type = SA_ObjectType(planet);
    EXPECT_EQ(planet->yawSpeed, type->yawStep);
    EXPECT_EQ(planet->pitchSpeed, type->pitchStep);
    EXPECT_EQ(planet->rollSpeed, type->rollStep);
    EXPECT_FALSE(planet->flags & SAF_STEERING);

    SAObject* held = place(SAC_PLANET);
    for (uint32_t flag : {SAF_HELD, SAF_MOVEDEXTERN}) {
        // Assigns the flags whole, so each round tests one of the two flags without the other.
        held->flags = flag | SAF_STEERING;
        // A marker value: if the pass touched the object, the type's yaw step would replace it.
        held->yawSpeed = 77;
        SA_MoveObjects(sector_);
        EXPECT_EQ(held->yawSpeed, 77) << flag;
    }
}

TEST_F(MotionPassTest, SpeedsRampTowardTheDesiredSpeed)
{
    SAObject* ship = place(SAC_SHIP, 1);
    ship->flags |= SAF_PLAYER; // without a command the others stop
    const Fixed accel = SA_GetAcceleration(ship);
    const Fixed max = SA_GetMaxSpeed(ship);
    // Keeps the cases around the acceleration apart from those that test the least step of 1.
    ASSERT_GT(accel, 2);
    struct Case {
        Fixed speed, desired, after;
        uint32_t dt;
    };
    // With a frame of 1000 ms one step is the whole acceleration: a target of accel - 1 is reached
    // exactly, accel + 1 stops one short. With a frame of 0 the step would be nothing, yet the
    // speed still moves by 1.
    const Case cases[] = {
        {0, accel - 1, accel - 1, 1000},
        {0, accel, accel, 1000},
        {0, accel + 1, accel, 1000},
        {0, -accel - 1, -accel, 1000} /* no lower clamp */,
        {0, 1, 1, 0} /* at least 1 per frame */,
        {0, 5, 1, 0},
        {0, max + 1000, std::min(accel, max), 1000} /* clamped to the maximum */,
    };
    for (const Case& c : cases) {
        ship->speed = c.speed;
        ship->desiredSpeed = c.desired;
        system_.base().frameDelay = c.dt;
        SA_MoveObjects(sector_);
        EXPECT_EQ(ship->speed, c.after) << c.desired << " " << c.dt;
    }
    // The last case asked for max + 1000, and the pass cuts the wish itself down, not just the
    // resulting speed.
    EXPECT_EQ(ship->desiredSpeed, max);
}

TEST_F(MotionPassTest, EquipmentRechargesAndOverspeedDrainsDownTheList)
{
    // Works on copies of the type records, so the figures can be picked for easy sums. The table
    // points at these locals, which is why changing shipType later in the test takes effect.
    SATypeRecord shipType = *SA_TypeRecord(SAC_SHIP, 1);
    shipType.ship.maxSpeed = 6553;
    shipType.ship.acceleration = 0;
    SATypeRecord shieldType = *SA_TypeRecord(SAC_SHIELD, 0);
    // Even at a rate of 0 a shield gains 1 per call, which the expected charges include.
    shieldType.shield.rechargeRate = 0;
    SATypeTables tables = SA_TypeTables();
    tables.tables[SAC_SHIP] = &shipType;
    tables.counts[SAC_SHIP] = 1;
    tables.tables[SAC_SHIELD] = &shieldType;
    tables.counts[SAC_SHIELD] = 1;
    SA_SetTypeTables(&tables);
    SAObject* ship = place(SAC_SHIP, 0);
    SAObject* first = make(SAC_SHIELD, 0);
    SAObject* second = make(SAC_SHIELD, 0);
    // The order of insertion matters, since the drain goes through the ship's contents from first
    // to second.
    ASSERT_EQ(SA_MoveObjectIntoContainer(first, ship), 1);
    ASSERT_EQ(SA_MoveObjectIntoContainer(second, ship), 1);
    SA_ShieldData(first)->charge = 4;
    SA_ShieldData(second)->charge = 99;
    ship->speed = 6553 + 20; // a drain of 20 in a second
    ship->desiredSpeed = ship->speed;
    SA_RechargeEquipment(ship);
    // Recharged by at least 1 first (5 and 100), then the drain shrinks to 4 at the first shield.
    EXPECT_EQ(SA_ShieldData(first)->charge, 1);
    // The drain is not shared out: once cut from 20 to 4 at the first shield it carries on as 4,
    // so the second ends at 100 - 4 = 96 and not at 84.
    EXPECT_EQ(SA_ShieldData(second)->charge, 96);

    // One below full, so the gain of 1 fills it exactly and the next call must add nothing. The
    // speed of 0 rules out any drain.
    SA_ShieldData(first)->charge = kFixedOne - 1;
    ship->speed = 0;
    SA_RechargeEquipment(ship);
    EXPECT_EQ(SA_ShieldData(first)->charge, kFixedOne) << "not beyond full";
    SA_RechargeEquipment(ship);
    EXPECT_EQ(SA_ShieldData(first)->charge, kFixedOne);

    // A maximum of 0 cannot serve as a divisor, so a fixed drain of 6553 applies. The first shield
    // is full and does not shrink it, leaving the second with 10000 + 1 - 6553.
    shipType.ship.maxSpeed = 0;
    ship->speed = 100;
    SA_ShieldData(second)->charge = 10000;
    SA_RechargeEquipment(ship);
    EXPECT_EQ(SA_ShieldData(second)->charge, 10001 - 6553)
        << "a ship without speed drains as if twice too fast";
}

TEST_F(MotionPassTest, WithoutACommandShipsStopAndThePlayerStopsSteering)
{
    SAObject* ship = place(SAC_SHIP, 1);
    SAObject* other = place(SAC_SHIP, 1);
    ship->desiredSpeed = 500;
    // Without a command the ship also lets go of its target, not only of its speed.
    SA_ShipData(ship)->target = other;
    SA_MoveObjects(sector_);
    EXPECT_EQ(ship->desiredSpeed, 0);
    EXPECT_EQ(SA_ShipData(ship)->target, nullptr);

    // For the player the roles swap: steering is cancelled, but the chosen speed of 500 stays.
    ship->flags |= SAF_PLAYER | SAF_STEERING;
    ship->desiredSpeed = 500;
    SA_MoveObjects(sector_);
    EXPECT_FALSE(ship->flags & SAF_STEERING);
    EXPECT_EQ(ship->desiredSpeed, 500);

    // For these course types the pass leaves the desired speed alone, in contrast to the ship
    // above that was brought to a stop. The value is set again each round so that one case cannot
    // hide another.
    for (uint16_t course : {1, 2, 3, 7, 11, 15, 19, 23, 26, 33, 0xffff}) {
        SA_ShipData(other)->courseType = course;
        other->desiredSpeed = 400;
        SA_MoveObjects(sector_);
        EXPECT_EQ(other->desiredSpeed, 400) << course;
    }
}

TEST_F(MotionPassTest, MissilesHomeOnTheirTargetAndWarnThePlayer)
{
    static std::vector<int32_t> warnings;
    warnings.clear();
    // The digits are bit, on and mode, so 202 is bit 2 switched off with mode 2 and 212 the same
    // bit switched on.
    gWorldHooks.setWarning
        = [](int32_t bit, int32_t on, int32_t mode) { warnings.push_back(bit * 100 + on * 10 + mode); };
    SAObject* player = place(SAC_SHIP, 1);
    player->flags |= SAF_PLAYER;
    gObjectBase->playerShip = player;
    setWorldPosition(player, 0, 0, 1000000);
    SAObject* missile = place(SAC_MISSILE, 0);
    // Off to the side of the player, so that homing needs a yaw and yawLeft cannot stay 0.
    setWorldPosition(missile, 1000000, 0, 0);
    SA_MissileData(missile)->target = player;
    // Later than the clock's 10000, so the missile does not expire before the missing target is
    // tested.
    SA_MissileData(missile)->expiryTime = 20000;
    SA_MoveObjects(sector_);
    EXPECT_EQ(missile->yawSpeed, 0) << "not armed";
    EXPECT_EQ(warnings, (std::vector<int32_t> {202}));
    EXPECT_EQ(gAlertLevel, 0);

    // Arming is the only change between the two passes, so the turn, the warning and the alert
    // level all follow from it.
    missile->flags |= SAF_ARMED;
    SA_MoveObjects(sector_);
    EXPECT_TRUE(missile->flags & SAF_STEERING);
    EXPECT_NE(missile->yawLeft, 0);
    EXPECT_EQ(warnings.back(), 212);
    EXPECT_EQ(gAlertLevel, 2);

    SA_MissileData(missile)->target = nullptr;
    SA_MoveObjects(sector_);
    EXPECT_TRUE(missile->flags & SAF_DEAD) << "no target: it destroys itself";
    gObjectBase->playerShip = nullptr;
}

TEST_F(MotionPassTest, TheCameraObjectPicksThePlayerOnlyInASector)
{
    SAObject* camera = place(SAC_CAMERA);
    SAObject* station = place(SAC_STATION, 0);
    SAObject* player = make(SAC_SHIP, 1);
    gObjectBase->playerShip = player;
    // Inside the station the player is in the sector only indirectly, and the camera must not pick
    // it up.
    ASSERT_EQ(SA_MoveObjectIntoContainer(player, station), 1);
    SA_MoveObjects(sector_);
    EXPECT_EQ(SA_CameraData(camera)->viewed, nullptr) << "docked";
    ASSERT_EQ(SA_MoveObjectIntoContainer(player, sector_), 1);
    SA_MoveObjects(sector_);
    EXPECT_EQ(SA_CameraData(camera)->viewed, player);
    // Moves the subject far along +z, so the camera has to start following.
    setWorldPosition(player, 0, 0, 10000000);
    SA_MoveObjects(sector_);
    EXPECT_GT(camera->desiredSpeed, 0) << "far behind its subject, facing it";
    gObjectBase->playerShip = nullptr;
}

namespace {
// Allocates a cleared array of T from the body allocator, so that fields the helper below does not
// set are zero.
template<typename T> T* body_block(int32_t count)
{
    return static_cast<T*>(B3D_AllocBodyMem(static_cast<uint32_t>(count * sizeof(T)), MEMF_CLEAR));
}

// Gives the body's first group one part of one triangle whose first corner is the vertex.
void add_first_part(B3DBody* body, int16_t firstVertex)
{
    B3DDetailGroup* group = body->groups[0];
    group->partCount = 1;
    // An array of pointers with one entry, unlike the part itself, which is allocated separately
    // on the next line.
    group->parts = body_block<B3DPart*>(1);
    B3DPart* part = body_block<B3DPart>(1);
    part->useCount = 1;
    part->polygonCount = 1;
    part->polygons = body_block<B3DPolygon>(1);
    B3DPolygon& triangle = part->polygons[0];
    triangle.cornerCount = 3;
    triangle.cornerIndices = body_block<int16_t>(3);
    triangle.corners = body_block<B3DCorner>(3);
    triangle.cornerIndices[0] = firstVertex;
    triangle.cornerIndices[1] = 0;
    // Picks the vertex that is still free: 1 gives corners 1, 0, 2 and 2 gives 2, 0, 1. A
    // firstVertex of 0 would name vertex 0 twice.
    triangle.cornerIndices[2] = firstVertex == 1 ? 2 : 1;
    group->parts[0] = part;
}
} // namespace

// A missile aims at the first point of the target body's first part, turned and scaled with the target.
TEST_F(MotionPassTest, MissilesAimAtTheTargetBodysReferencePoint)
{
    constexpr Fixed kSize = 100000;
    SAObject* bare = place(SAC_SHIP, 0);
    setWorldPosition(bare, 10, 20, 30);
    Fixed aim[3];
    SA_AimPoint(bare->inst, aim);
    // Weights of 1, 10 and 100 fold the three coordinates into one number, here 3210.
    EXPECT_EQ(aim[0] + aim[1] * 10 + aim[2] * 100, 10 + 200 + 3000) << "no body: the position";

    B3DBody* body = makeBody(9001);
    B3DInstance* inst = B3D_InstAlloc();
    B3D_InstSetBody(inst, 9001);
    inst->size = kSize;
    B3D_InstSetPos(inst, 1000, 2000, 3000);
    // A quarter turn of yaw, written straight into the world rotation because no pass runs on this
    // instance.
    SYS_FixMatrixFromAngles(inst->worldRotation, 0x4000, 0, 0);
    SA_AimPoint(inst, aim);
    EXPECT_EQ(aim[0] + aim[1] * 10 + aim[2] * 100, 1000 + 20000 + 300000) << "a body without parts";

    add_first_part(body, 1); // (1, 0, 0): the first row of the rotation, (0, 0, 1)
    SA_AimPoint(inst, aim);
    // The vertex (1, 0, 0) scaled by 100000 and turned to +z moves only the last coordinate, from
    // 3000 to 103000.
    EXPECT_EQ(aim[0], 1000);
    EXPECT_EQ(aim[1], 2000);
    EXPECT_EQ(aim[2], 3000 + kSize);
    // This instance belongs to no object, so the test frees it itself.
    B3D_InstFree(inst);

    // In flight the missile turns toward that point.
    SAObject* target = place(SAC_SHIP, 1);
    B3D_InstSetBody(target->inst, 9001);
    target->inst->size = kSize;
    setWorldPosition(target, 0, 0, 1000000);
    // The roll lifts the aim point off the centre line, so a missile aiming at the bare position
    // would need no pitch and the last check would fail.
    SYS_FixMatrixFromAngles(target->inst->worldRotation, 0, 0, 0x4000); // (1, 0, 0) turns to (0, 1, 0)
    SAObject* missile = place(SAC_MISSILE, 0);
    missile->flags |= SAF_ARMED;
    SA_MissileData(missile)->target = target;
    SA_MissileData(missile)->expiryTime = 20000;
    SA_MoveObjects(sector_);
    // Made after the pass, so it still stands as the missile did, at the origin and unturned.
    // Turning it toward the expected point by hand gives the angles the missile should have.
    SAObject* probe = place(SAC_MISSILE, 0);
    Fixed expected[3];
    SA_AimPoint(target->inst, expected);
    EXPECT_NE(expected[1], 0) << "the point lies off the target's centre";
    SA_TurnYawPitch(probe, expected);
    EXPECT_EQ(missile->yawLeft, probe->yawLeft);
    EXPECT_EQ(missile->pitchLeft, probe->pitchLeft);
    EXPECT_NE(missile->pitchLeft, 0);
}
