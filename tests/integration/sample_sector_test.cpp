// The first flight's "Run" builds its sector through the SA_ library on the built sample tree: the
// sun, the station, the gate, the player's fighter with its laser and shield, and two attackers, and the
// world then runs it.

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "engine3d/services.h"
#include "location/location.h"
#include "platform/os/scripted_os.h"
#include "script/call_by_name.h"
#include "script/story_base.h"
#include "script/tasks.h"
#include "sound/movie_library.h"
#include "sound/sound_effect_base.h"
#include "system/exit.h"
#include "system/memory.h"
#include "system/program_base.h"
#include "system/random.h"
#include "tests/support/test_system_base.h"
#include "world/galaxy_base.h"
#include "world/services.h"

namespace {
// Calls made in this slot's name have their answers delivered to its completion, which SetUp
// points at run_answers.
constexpr int32_t kRequesterSlot = 19;
constexpr int32_t kFirstFlight = 1;
constexpr int32_t kKillsGlobal = 9; // the globals of the sample's location 1 by their order
constexpr int32_t kDocksGlobal = 10;
constexpr int32_t kLaunchesGlobal = 11;
constexpr int32_t kJumpsGlobal = 12;
constexpr int32_t kPlaceGlobal = 13;
// The answers in the order they arrive. The completion is a lambda without captures, so it can
// only reach a variable outside the fixture; SetUp clears it because it outlives each test.
std::vector<int32_t> run_answers;

// Opens the bases a flight needs on the sample tree and takes them down again, checking that the
// memory count returns to its starting value. The tests drive the world themselves through run(),
// so no time passes between their checks.
class SampleSector : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousFolder_ = std::filesystem::current_path();
        std::filesystem::current_path(CORVANE_DATA_ROOT);
        scripted_os_reset();
        savedActive_ = gAppActive;
        gAppActive = 1;
        system_.base().description = &gSystemDescription;
        run_answers.clear();
        SYS_BuildTrigTables();
        // A fixed seed makes both tests draw the same random numbers on every run.
        SYS_SeedRandom(5);
        // Flushed before the count is taken, as TearDown flushes before comparing; blocks cached
        // by an earlier test would otherwise distort the difference.
        SYS_FlushMemCaches();
        bytesBefore_ = gAllocatedBytes;
        // A failed assertion here ends SetUp, and the test body is then skipped.
        ASSERT_NE(SE_OpenStoryBase(), nullptr);
        ASSERT_NE(B3D_OpenBase(), nullptr);
        ASSERT_NE(SYS_OpenProgramBase(), nullptr);
        ASSERT_NE(SFX_OpenSoundEffectBase(), nullptr);
        ASSERT_NE(MOV_OpenLibrary(0), nullptr);
        ASSERT_NE(GS_OpenGalaxyBase(), nullptr);
        ASSERT_NE(SA_OpenObjectBase(), nullptr);
        gStoryBase->slots[kRequesterSlot].completion
            = [](int32_t, int32_t value) { run_answers.push_back(value); };
        // Replies to the script engine's own slot go on to its task handling, so that a script
        // function waiting for another one gets its answer.
        gStoryBase->slots[SLOT_SE].completion = [](int32_t id, int32_t value) { SE_TaskReply(id, value); };
    }
    void TearDown() override
    {
        // As the exit routine does: the objects go before the location and the 3-D world.
        SA_CloseObjectBase();
        SYS_UnloadLocation(1);
        GS_CloseGalaxyBase();
        MOV_CloseLibrary();
        SFX_CloseSoundEffectBase();
        SYS_CloseProgramBase();
        B3D_FreeWorld();
        B3D_CloseBase();
        SE_CloseStoryBase();
        // Cached blocks still count as allocated, so they must go before the comparison.
        SYS_FlushMemCaches();
        EXPECT_EQ(gAllocatedBytes, bytesBefore_) << "a block was not given back";
        gAppActive = savedActive_;
        std::filesystem::current_path(previousFolder_);
    }
    // Frames of 20 ms: the world step on the game clock, then the logic step with the script tasks.
    void run(uint32_t ms)
    {
        // A time that is no multiple of 20 is rounded up to a whole frame; run(2900) makes 145
        // frames.
        for (uint32_t t = 0; t < ms; t += 20) {
            system_.base().frameDelay = 20;
            SA_WorldStep();
            // Both clocks move between the two steps, so the script tasks already see the time at
            // the end of the frame.
            system_.base().gameTime += 20;
            scripted_os().clock += 20;
            SYS_LogicTick();
        }
    }
    static int32_t distance(const SAObject* a, const SAObject* b)
    {
        return SA_ScaledDistance(a->inst->position, b->inst->position);
    }
    // In double, since the squares of raw fixed-point differences outgrow 32 bits. No root is
    // taken, so the result is only good for comparing with another one.
    static double squaredDistance(const SAObject* a, const SAObject* b)
    {
        double sum = 0;
        for (int k = 0; k < 3; ++k) {
            const double d = static_cast<double>(a->inst->position[k]) - b->inst->position[k];
            sum += d * d;
        }
        return sum;
    }
    // Keeps the order of the sector's list, which the tests rely on when they pick objects by
    // index.
    std::vector<SAObject*> sectorContents() const
    {
        std::vector<SAObject*> objects;
        for (ListNode* node = SYS_FirstNode(SA_Contents(gObjectBase->sectors[0])); node;
             node = SYS_NextNode(node))
            objects.push_back(SA_ObjectOf(node));
        return objects;
    }

    TestSystemBase system_;

private:
    std::filesystem::path previousFolder_;
    int32_t savedActive_ = 0;
    uint64_t bytesBefore_ = 0;
};
} // namespace

TEST_F(SampleSector, TheFirstFlightBuildsItsSectorInRun)
{
    ASSERT_EQ(SYS_LoadLocation(kFirstFlight), 1);
    gObjectBase->worldRunning = 1;
    const int32_t start = -1;
    SE_CallFunctionWithValues(kRequesterSlot, 1, kFlightScriptObject, "Run", 1, 1, &start);
    // The answer is there as soon as the call returns; no frame has been run yet.
    EXPECT_EQ(run_answers, (std::vector<int32_t> {1}));

    ASSERT_NE(gObjectBase->sectors[0], nullptr);
    const std::vector<SAObject*> objects = sectorContents();
    // Fatal, because the indices up to 5 are used below.
    ASSERT_EQ(objects.size(), 6u);
    const uint16_t classes[] = {SAC_SUN, SAC_STATION, SAC_GATE, SAC_SHIP, SAC_SHIP, SAC_SHIP};
    for (size_t k = 0; k < objects.size(); ++k)
        EXPECT_EQ(objects[k]->mainType, classes[k]) << k;
    SAObject* station = objects[1];
    SAObject* player = objects[3];
    EXPECT_EQ(station->inst->position[2], 25 * kFixedOne);
    // 37.5 units, written as a fraction to stay in whole fixed-point numbers.
    EXPECT_EQ(objects[2]->inst->position[0], 75 * kFixedOne / 2);
    EXPECT_EQ(player->eventObject, 3000);
    EXPECT_EQ(player->group, 1);
    EXPECT_EQ(SA_GetMaxLaser(player), SA_TypeRecord(SAC_LASER, 0)->laser.energyMax);
    EXPECT_EQ(SA_GetShield(player), SA_TypeRecord(SAC_SHIELD, 1)->shield.energyMax) << "the strong shield";
    EXPECT_EQ(SA_LaserData(SA_ObjectOf(SYS_FirstNode(SA_Contents(player))))->mount, 1);
    EXPECT_LT(distance(player, station), 10 * station->inst->size) << "placed next to the station";
    for (SAObject* enemy : {objects[4], objects[5]}) {
        EXPECT_EQ(enemy->group, 2);
        EXPECT_EQ(SA_GetRelation(enemy, player), -1);
        EXPECT_EQ(SA_GetRelation(station, enemy), -1);
        EXPECT_EQ(SA_ShipData(enemy)->courseType, CourseAttack);
        EXPECT_EQ(SA_ShipData(enemy)->target, player);
        EXPECT_EQ(SA_GetRelation(enemy, station), -1) << "the station is of the player's group";
    }
    // The largest 32-bit value as range leaves the search practically unlimited, so distance alone
    // decides between the two attackers.
    EXPECT_EQ(SA_FindNearestEnemy(station, 0x7fffffff), objects[4]);

    // The attackers close in.
    const double before = squaredDistance(objects[4], player);
    run(2000);
    EXPECT_LT(squaredDistance(objects[4], player), before);

    // The player's event object jumps it through the gate into the second sector, which holds a sun and
    // the gate back, out of which the ship comes; the first sector is gone with all it held.
    const int32_t gateId = objects[2]->id;
    const int32_t enemyId = objects[4]->id;
    // This call starts the warp and stays unanswered while it lasts, so the list still holds only
    // the answer of "Run".
    SE_CallFunctionWithValues(kRequesterSlot, 2, 3000, "CanWarp", 1, 1, &gateId);
    EXPECT_EQ(SA_ShipData(player)->courseType, CourseWarpAway);
    // Declined at once, so its 0 arrives before the first offer's 1, which comes when the jump is
    // done: 1, 0, then 1.
    SE_CallFunctionWithValues(kRequesterSlot, 3, 3000, "CanWarp", 1, 1, &gateId);
    EXPECT_EQ(run_answers, (std::vector<int32_t> {1, 0})) << "a second offer during the warp is declined";
    run(2000);
    EXPECT_EQ(run_answers, (std::vector<int32_t> {1, 0, 1})) << "jumped";
    EXPECT_EQ(SA_FindObject(gateId), nullptr);
    EXPECT_EQ(SA_FindObject(enemyId), nullptr);
    SAObject* second = gObjectBase->sectors[0];
    ASSERT_NE(second, nullptr);
    const std::vector<SAObject*> behind = sectorContents();
    ASSERT_EQ(behind.size(), 3u);
    const uint16_t secondClasses[] = {SAC_SUN, SAC_GATE, SAC_SHIP};
    for (size_t k = 0; k < behind.size(); ++k)
        EXPECT_EQ(behind[k]->mainType, secondClasses[k]) << k;
    // The jump carries the same object over, so the player's pointer stays valid although the
    // sector around it was replaced.
    EXPECT_EQ(behind[2], player);
    EXPECT_EQ(player->container, second);
    EXPECT_LT(distance(player, behind[1]), 2 * behind[1]->inst->size) << "out of the gate back";
    EXPECT_EQ(gStoryBase->globals[kPlaceGlobal], 2);
    EXPECT_EQ(gStoryBase->globals[kJumpsGlobal], 1);
}

TEST_F(SampleSector, TheFirstFlightDocksLaunchesAndCountsItsKills)
{
    ASSERT_EQ(SYS_LoadLocation(kFirstFlight), 1);
    gObjectBase->worldRunning = 1;
    const int32_t start = -1;
    SE_CallFunctionWithValues(kRequesterSlot, 1, kFlightScriptObject, "Run", 1, 1, &start);
    const std::vector<SAObject*> objects = sectorContents();
    ASSERT_EQ(objects.size(), 6u);
    SAObject* station = objects[1];
    SAObject* player = objects[3];

    // Landing puts the ship into the station, which launches it again after three seconds.
    const int32_t stationId = station->id;
    SE_CallFunctionWithValues(kRequesterSlot, 2, 3000, "CanLand", 1, 1, &stationId);
    EXPECT_EQ(player->container, station);
    EXPECT_EQ(gStoryBase->globals[kDocksGlobal], 1);
    // 100 ms short of the three seconds, so the launch must not have happened yet.
    run(2900);
    EXPECT_EQ(player->container, station) << "still docked";
    EXPECT_EQ(gStoryBase->globals[kLaunchesGlobal], 0);
    // Well past the three seconds, leaving the ship time to come out into the sector.
    run(8000);
    EXPECT_EQ(player->container, gObjectBase->sectors[0]) << "launched";
    EXPECT_EQ(gStoryBase->globals[kLaunchesGlobal], 1);

    // An attacker's death is counted by its event object.
    SAObject* enemy = objects[4];
    const int32_t enemyId = enemy->id;
    // The values handed to the event function; the call below gives their number, 3, before the
    // array.
    const int32_t killedBy[3] = {0, player->id, enemyId};
    // Called directly instead of fighting, so the check covers the script's counting and not the
    // aim or damage of the lasers.
    SE_CallFunctionWithValues(kRequesterSlot, 3, 3001, "KilledBy", 1, 3, killedBy);
    // Five frames let the script tasks started by the event finish.
    run(100);
    EXPECT_EQ(gStoryBase->globals[kKillsGlobal], 1);
    // The kill must leave the count of dockings as it was.
    EXPECT_EQ(gStoryBase->globals[kDocksGlobal], 1);
}
