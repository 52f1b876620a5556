/*
 * Checks what a world step does and in which order: movement, the motion pass, freeing the dead,
 * and the answer to a script that waits for a take. The fixture runs on an injected clock, so the
 * distance covered and the moment of expiry follow from the numbers in the test. A last test runs
 * the same scene twice and compares digests, which holds only if seed, clock and player pointer
 * are the same at both starts.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/world/world_fixture.h"
#include "world/steering.h"
#include "world/world_step.h"

namespace {
class WorldStepTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        system_.base().frameDelay = 20;
        // The clock starts well above zero so that a test can set an expiry time that has already
        // passed.
        setGameTime(10000);
        gObjectBase->worldRunning = 1;
    }
    SAObject* place(SAObject* sector, int16_t mainType, int16_t subType = 0)
    {
        SAObject* object = make(mainType, subType);
        EXPECT_EQ(SA_MoveObjectIntoContainer(object, sector), 1);
        // Placed at the origin, so that after a step the position equals the distance moved.
        setWorldPosition(object, 0, 0, 0);
        return object;
    }
    // Runs frames on the injected clock.
    void step(int frames = 1)
    {
        for (int k = 0; k < frames; ++k) {
            SA_WorldStep();
            // The clock moves on after the step, so the first frame runs at the time the test set.
            // A thousand frames of 20 ms starting at 10000 have their last step at 29980.
            setGameTime(system_.base().gameTime + system_.base().frameDelay);
        }
    }
};

// FNV-1a over the state of every object in the sector.
uint64_t digest(SAObject* sector)
{
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](int32_t value) {
        for (int k = 0; k < 4; ++k) {
            // Bytes are taken by shifting, lowest first, so the digest does not depend on the
            // machine's byte order.
            hash ^= static_cast<uint8_t>(value >> (8 * k));
            hash *= 1099511628211ull;
        }
    };
    ListHead* contents = SA_Contents(sector);
    // The list ends in a node whose next is null and which is no object, so the loop stops before
    // it. Object ids are not mixed in, so runs that hand out different ids can still agree.
    for (ListNode* node = contents->head; node && node->next; node = node->next) {
        const SAObject* object = SA_ObjectOf(node);
        mix(object->mainType);
        mix(static_cast<int32_t>(object->flags));
        mix(object->speed);
        mix(object->rotAlpha);
        mix(object->rotBeta);
        mix(object->rotGamma);
        for (Fixed p : object->inst->position)
            mix(p);
    }
    return hash;
}
} // namespace

TEST_F(WorldStepTest, WhileTheWorldIsStoppedObjectsStillMove)
{
    SAObject* sector = makeSector();
    SAObject* shot = place(sector, SAC_SHOT);
    // Already past at clock 10000, so the shot dies as soon as a motion pass looks at it.
    SA_ShotData(shot)->expiryTime = 5000;
    shot->speed = 1000;
    SAObject* planet = place(sector, SAC_PLANET);
    gObjectBase->worldRunning = 0;
    // One frame lasts a whole second, so a speed of 1000 moves the shot by exactly 1000.
    system_.base().frameDelay = 1000;
    step();
    EXPECT_EQ(shot->inst->position[2], 1000);
    EXPECT_FALSE(shot->flags & SAF_DEAD) << "no motion pass";
    EXPECT_EQ(planet->yawSpeed, 0);
    gObjectBase->worldRunning = 1;
    const int32_t id = shot->id;
    step();
    EXPECT_EQ(SA_FindObject(id), nullptr) << "expired and freed in the same frame";
}

TEST_F(WorldStepTest, TheDeadAreMovedThenFreedInTheSameFrame)
{
    SAObject* sector = makeSector();
    SAObject* player = place(sector, SAC_SHIP, 1);
    gObjectBase->playerShip = player;
    player->flags |= SAF_PLAYER | SAF_DEAD;
    SAObject* before = place(sector, SAC_PLANET);
    before->flags |= SAF_DEAD;
    SAObject* survivor = place(sector, SAC_PLANET);
    // The ids are saved now, because after the step the objects are gone and their pointers must
    // not be read.
    const int32_t ids[] = {player->id, before->id};
    player->speed = player->desiredSpeed = 1000;
    step();
    for (int32_t id : ids)
        EXPECT_EQ(SA_FindObject(id), nullptr);
    EXPECT_EQ(SA_FindObject(survivor->id), survivor);
    EXPECT_EQ(gObjectBase->playerShip, nullptr);
    // A speed of 1000 over 20 ms gives 1000 * 20 / 1000 = 20.
    EXPECT_EQ(gObjectBase->distanceFraction, 20) << "the dead player still flew its last frame";
}

TEST_F(WorldStepTest, AnEmptySlotDoesNotStopTheSlotsAfterIt)
{
    SAObject* first = makeSector(0);
    SAObject* third = makeSector(2);
    SAObject* fourth = makeSector(3);
    ASSERT_EQ(gObjectBase->sectors[1], nullptr);
    SAObject* planets[] = {place(first, SAC_PLANET), place(third, SAC_PLANET), place(fourth, SAC_PLANET)};
    for (SAObject* planet : planets)
        planet->speed = 500;
    // A frame of one second turns the speed of 500 into a distance of 500. The yaw speed is
    // checked too, since it shows that the motion pass also got past the empty slot.
    system_.base().frameDelay = 1000;
    step();
    for (SAObject* planet : planets) {
        EXPECT_EQ(planet->inst->position[2], 500);
        EXPECT_EQ(planet->yawSpeed, SA_ObjectType(planet)->yawStep);
    }
}

TEST_F(WorldStepTest, ATakeEndsWhenNothingOfItsSceneRunsAJob)
{
    SAObject* sector = makeSector(1);
    sector->waitSlot = kWorldRequesterSlot;
    sector->waitHandle = 41;
    step();
    EXPECT_EQ(takeReplies(), (std::vector<WorldReply> {{41, 0}})) << "no scene";
    EXPECT_EQ(sector->waitSlot, 0);

    B3DScene* scene = B3D_SceneAlloc();
    SA_SectorData(sector)->scene = scene;
    B3DInstance* actor = B3D_InstAlloc();
    B3D_InstAddToScene(actor, scene);
    // Running without the ended flag keeps the take open, here over three frames.
    actor->job.flags = J3DJ_RUNNING;
    sector->waitSlot = kWorldRequesterSlot;
    sector->waitHandle = 42;
    step(3);
    EXPECT_TRUE(takeReplies().empty()) << "a job still runs";
    // The running flag stays set; the ended flag next to it is enough to finish the take.
    actor->job.flags |= J3DJ_ENDED;
    step();
    EXPECT_EQ(takeReplies(), (std::vector<WorldReply> {{42, 0}}));
    step();
    EXPECT_TRUE(takeReplies().empty()) << "answered once";
    // Detached before the scene is freed, since the sector lives on until TearDown.
    SA_SectorData(sector)->scene = nullptr;
    B3D_SceneFree(scene);
}

TEST_F(WorldStepTest, TheSameStartGivesTheSameWorldStepForStep)
{
    auto run = [this] {
        SYS_SeedRandom(7);
        SAObject* sector = makeSector();
        SAObject* target = place(sector, SAC_SHIP, 1);
        target->flags |= SAF_PLAYER;
        target->speed = 3000;
        target->yawSpeed = 0x200;
        gObjectBase->playerShip = target;
        for (int k = 0; k < 8; ++k) {
            SAObject* planet = place(sector, SAC_PLANET);
            setWorldPosition(planet, k * 100000, -k * 50000, 7 * k);
            planet->speed = 100 * k;
            planet->glideX = 1000 * k;
        }
        SAObject* missile = place(sector, SAC_MISSILE);
        setWorldPosition(missile, 4000000, 1000000, -2000000);
        missile->flags |= SAF_ARMED;
        SA_MissileData(missile)->target = target;
        // The missile expires at 25000, within the 1000 steps, so the digest also covers what
        // happens after its flight.
        SA_MissileData(missile)->expiryTime = 10000 + 15000;
        missile->desiredSpeed = 20000;
        step(1000);
        const uint64_t hash = digest(sector);
        // The player's ship goes away with the sector, so the pointer is cleared first. The clock
        // is then set back, because the second run must start at the same time as the first.
        gObjectBase->playerShip = nullptr;
        SA_FreeObject(sector);
        setGameTime(10000);
        return hash;
    };
    const uint64_t first = run();
    EXPECT_EQ(run(), first);
}
