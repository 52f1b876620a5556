/*
 * Sets speeds, turn rates and remaining angles by hand, lets SA_IntegrateMovement advance the
 * sector by one frame and checks the new angles, positions, glide, travelled distance and engine
 * effects. The frame length comes from the system's frameDelay, 20 ms unless a test changes it,
 * and must be set before the call. SA_ComputeTravel, which decides speed and angle for one frame
 * of a turn, is also driven alone through whole turns.
 */
#include <gtest/gtest.h>

#include "tests/world/world_fixture.h"
#include "world/movement.h"
#include "world/steering.h"

namespace {
// Holds one sector whose contents the integration moves; the motion pass is not run, so the values
// a test sets are the ones that count.
class MovementTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        sector_ = makeSector();
        frameDelay(20);
    }
    // Sets the length of the next frames in milliseconds; rates are per second, so 500 applies
    // half of them.
    void frameDelay(uint32_t ms) { system_.base().frameDelay = ms; }
    SAObject* place(int16_t mainType, int16_t subType = 0)
    {
        SAObject* object = make(mainType, subType);
        EXPECT_EQ(SA_MoveObjectIntoContainer(object, sector_), 1);
        setWorldPosition(object, 0, 0, 0);
        return object;
    }

    SAObject* sector_ = nullptr;
};

// Frames of a turn of `remaining` from rest until it has stopped; the remaining angle left and the
// number of frames.
struct Turn {
    int64_t left;
    int frames;
    int32_t speed;
};
// Repeats SA_ComputeTravel, feeding each frame's speed into the next. The frame limit ends a turn
// that would otherwise swing about its goal for good.
Turn run_turn(int32_t remaining, int32_t limit, int32_t dt)
{
    int32_t speed = 0;
    int frames = 0;
    int64_t left = remaining;
    while (frames < 100000 && (left != 0 || speed != 0)) {
        int32_t next = 0, travelled = 0;
        if (left > 0)
            SA_ComputeTravel(static_cast<int32_t>(left), speed, limit, &next, &travelled, dt);
        else if (left < 0) {
            // After an overshoot the rest is negative. The call is made with the signs of angle
            // and speed flipped, and the results are flipped back.
            SA_ComputeTravel(static_cast<int32_t>(-left), -speed, limit, &next, &travelled, dt);
            next = -next;
            travelled = -travelled;
        } else
            break;
        left -= travelled;
        speed = next;
        ++frames;
    }
    return {left, frames, speed};
}
} // namespace

TEST_F(MovementTest, ComputeTravelStopsAtTheRemainingAngle)
{
    // Collects the failing ones among the 84 combinations, so a single failure message shows the
    // whole pattern as limit/remaining/dt.
    std::string misses;
    for (int32_t limit : {0x1000, 0x4000, 0x10000})
        for (int32_t remaining : {1, 99, 100, 101, 0x2000, 0x7fff, 0x8000})
            for (int32_t dt : {10, 20, 50, 100}) {
                const Turn t = run_turn(remaining, limit, dt);
                if (t.left != 0 || t.frames >= 100000)
                    misses += std::to_string(limit) + "/" + std::to_string(remaining) + "/"
                        + std::to_string(dt) + ": " + std::to_string(t.left) + " in "
                        + std::to_string(t.frames) + "\n";
            }
    EXPECT_EQ(misses, "");
}

TEST_F(MovementTest, ComputeTravelWithoutLimitStands)
{
    // Both start as 5, so the zeros prove that the function writes its results even when it allows
    // no movement.
    int32_t speed = 5, travelled = 5;
    SA_ComputeTravel(1000, 300, 0, &speed, &travelled, 20);
    EXPECT_EQ(speed, 0);
    EXPECT_EQ(travelled, 0);
}

TEST_F(MovementTest, WithoutSteeringObjectsTurnByTheirRates)
{
    SAObject* planet = place(SAC_PLANET);
    planet->yawSpeed = 0x1000;
    planet->rollSpeed = -0x800;
    planet->yawLeft = 0x40;
    frameDelay(500);
    SA_IntegrateMovement(sector_);
    EXPECT_EQ(planet->yawSpeed, 0x1000) << "the rates stay";
    EXPECT_EQ(planet->rollSpeed, -0x800);
    EXPECT_EQ(planet->yawLeft, 0x40) << "remaining angles count only while steering";
    Fixed m[9];
    // The angles and the instance's matrix describe the same rotation and have to be updated
    // together.
    SYS_FixMatrixFromAngles(m, planet->rotAlpha, planet->rotBeta, planet->rotGamma);
    EXPECT_EQ(
        std::vector<Fixed>(m, m + 9), std::vector<Fixed>(planet->inst->rotation, planet->inst->rotation + 9));

    // Separate objects, each with a single rate, because yaw and roll together would mix in the
    // resulting angles.
    SAObject* roller = place(SAC_PLANET);
    roller->rollSpeed = -0x800;
    SAObject* turner = place(SAC_PLANET);
    turner->yawSpeed = 0x1000;
    SA_IntegrateMovement(sector_);
    // Half a second at -0x800 is -0x400, stored wrapped as 0xfc00.
    EXPECT_EQ(roller->rotGamma, 0x10000 - 0x400) << "a roll adds to gamma";
    EXPECT_NEAR(turner->rotAlpha, 0x800, 1) << "a yaw goes through the matrices";
}

TEST_F(MovementTest, ASteeringShipTurnsExactlyByItsRemainingAngle)
{
    SAObject* ship = place(SAC_SHIP, 1);
    ship->flags |= SAF_STEERING;
    // Starts with a yaw already under way, so the turn has to come to rest from a moving start.
    ship->yawSpeed = 0x300;
    ship->pitchLeft = 0;
    ship->yawLeft = 0x2000;
    SA_IntegrateMovement(sector_);
    EXPECT_EQ(ship->pitchSpeed, 0) << "no remaining pitch stops the pitch at once";
    EXPECT_GT(ship->yawSpeed, 0);
    // The limit of 2000 frames, 40 seconds at 20 ms, keeps a turn that does not settle from
    // hanging the test.
    for (int frame = 0; frame < 2000 && (ship->yawLeft || ship->yawSpeed); ++frame)
        SA_IntegrateMovement(sector_);
    EXPECT_EQ(ship->yawLeft, 0);
    EXPECT_EQ(ship->yawSpeed, 0);
    // Each frame's yaw goes through a matrix and back; the roundings add up over the turn.
    EXPECT_NEAR(ship->rotAlpha, 0x2000, 64);
    EXPECT_EQ(ship->rotBeta, 0);

    // While held, the remaining angle is neither used nor counted down, so it survives the frame.
    ship->flags |= SAF_HELD;
    ship->yawLeft = 0x1000;
    ship->yawSpeed = 0x100;
    SA_IntegrateMovement(sector_);
    EXPECT_EQ(ship->yawLeft, 0x1000) << "a held ship turns by its rate only";
    EXPECT_EQ(ship->yawSpeed, 0x100);
}

TEST_F(MovementTest, SpeedMovesAlongTheForwardRowAndGlideFades)
{
    SAObject* ship = place(SAC_SHIP, 1);
    ship->speed = 1000;
    ship->glideX = 5000;
    frameDelay(1000);
    SA_IntegrateMovement(sector_);
    EXPECT_EQ(ship->inst->velocity[2], 1000);
    // The ship moves by the full glide of 5000 in this frame; the fading to 4000 applies from the
    // next one.
    EXPECT_EQ(std::vector<Fixed>(ship->inst->position, ship->inst->position + 3),
        (std::vector<Fixed> {5000, 0, 1000}));
    EXPECT_EQ(ship->glideX, 4000) << "a fifth less after a second";
    struct Case {
        uint32_t dt;
        Fixed glide;
    };
    // The glide loses dt/5000 of itself: after 4999 ms one unit of 5000 is left. Longer frames
    // stop at 0 and do not reverse it.
    for (const Case& c : {Case {4999, 1}, Case {5000, 0}, Case {5001, 0}}) {
        ship->glideY = 5000;
        frameDelay(c.dt);
        SA_IntegrateMovement(sector_);
        EXPECT_EQ(ship->glideY, c.glide) << c.dt;
    }
    // The ship still has its speed of 1000, so an unchanged position shows that the flag alone
    // holds it.
    ship->flags |= SAF_MOVEDEXTERN;
    const Fixed z = ship->inst->position[2];
    SA_IntegrateMovement(sector_);
    EXPECT_EQ(ship->inst->position[2], z) << "moved from outside";
}

TEST_F(MovementTest, PositionsWrapInsteadOfOverflowing)
{
    SAObject* ship = place(SAC_SHIP, 1);
    setWorldPosition(ship, 0, 0, INT32_MAX);
    ship->speed = 2000;
    frameDelay(1000);
    SA_IntegrateMovement(sector_);
    // 2000 beyond INT32_MAX: the first unit wraps to INT32_MIN and the other 1999 count up from
    // there.
    EXPECT_EQ(ship->inst->position[2], INT32_MIN + 1999);
}

TEST_F(MovementTest, ThePlayerCountsItsDistanceInUnitsOf222000)
{
    SAObject* ship = place(SAC_SHIP, 1);
    ship->flags |= SAF_PLAYER;
    frameDelay(1000);
    struct Case {
        Fixed speed;
        int32_t total, fraction;
    };
    // The totals run on from case to case. 221999 + 1 fills the first unit, backward flight counts
    // by its amount, and 1 + 444000 adds two units and leaves 1.
    const Case cases[] = {{221999, 0, 221999}, {1, 1, 0}, {-222000, 2, 0}, {-1, 2, 1}, {444000, 4, 1}};
    for (const Case& c : cases) {
        ship->speed = c.speed;
        SA_IntegrateMovement(sector_);
        EXPECT_EQ(gObjectBase->totalDistance, c.total) << c.speed;
        EXPECT_EQ(gObjectBase->distanceFraction, c.fraction) << c.speed;
    }
}

TEST_F(MovementTest, EngineGlowsAndSoundFollowTheSpeedWhileShown)
{
    SAObject* ship = place(SAC_SHIP, 1);
    ship->inst->size = 400;
    B3DInstance* glow = B3D_InstAlloc();
    B3DInstance* other = B3D_InstAlloc();
    glow->flags |= kInstEngineGlow;
    B3D_InstAddToInst(glow, ship->inst);
    B3D_InstAddToInst(other, ship->inst);
    // A child without the glow flag; its size must come through unchanged.
    other->size = 7;
    const Fixed m = SA_GetMaxSpeed(ship);
    ASSERT_GT(m, 0);
    // No time passes, so the speed set in each case is the one the glow is sized by.
    frameDelay(0);
    gObjectBase->worldShown = 0;
    SA_IntegrateMovement(sector_);
    EXPECT_EQ(glow->size, 0) << "nothing shown";
    gObjectBase->worldShown = 1;
    struct Case {
        Fixed speed;
        Fixed size;
    };
    // The glow grows from a quarter of the ship's size at rest to half of it at full speed: 400
    // gives 100, 150 at m / 2, and 200. Speeds below 0 or above m are held at the ends.
    const Case cases[] = {{-1, 100}, {0, 100}, {1, 100}, {m / 2, 150}, {m - 1, 199}, {m, 200}, {m + 1, 200}};
    for (const Case& c : cases) {
        ship->speed = c.speed;
        SA_IntegrateMovement(sector_);
        EXPECT_NEAR(glow->size, c.size, 1) << c.speed;
    }
    EXPECT_EQ(other->size, 7) << "no glow";
    // The last case ran above the maximum speed, so the volume stands at the type's full engine
    // level.
    EXPECT_EQ(ship->inst->soundVolume, static_cast<int16_t>(SA_ObjectType(ship)->ship.engineLevel));
}
