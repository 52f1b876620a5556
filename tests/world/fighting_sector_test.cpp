/*
 * Runs whole fights without a screen: a sector is filled with ships, and each frame runs the world
 * step, then the timed effects, then moves the clock on by 20. One test follows a missile by its
 * id until it is gone. The other keeps two ships firing for thousands of frames and compares shot
 * counts and allocated bytes. Bodies and sector have to exist before ships are placed, which is
 * why the fixture makes them first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "tests/world/world_fixture.h"

// Headless fights on the injected clock: the whole world step with timed effects, frame after frame.
namespace {
constexpr int32_t kFrame = 20;
constexpr Fixed kShipSize = 20000;

class FightingSectorTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        system_.base().frameDelay = kFrame;
        setGameTime(10000);
        makeBody(kShotBody);
        makeBody(kMissileBody);
        gObjectBase->worldRunning = 1;
        sector_ = makeSector();
    }
    SAObject* ship(Fixed x, Fixed z, int32_t alpha)
    {
        SAObject* s = make(SAC_SHIP, 1);
        EXPECT_EQ(SA_MoveObjectIntoContainer(s, sector_), 1);
        setWorldPosition(s, x, 0, z);
        SA_SetRot(s, alpha, 0, 0);
        // Copied by hand so that the world rotation already matches the new heading before a first
        // step has run.
        std::copy_n(s->inst->rotation, 9, s->inst->worldRotation);
        s->inst->size = kShipSize;
        s->flags &= ~SAF_NEW;
        return s;
    }
    // Returns void because ASSERT_EQ leaves the function with a plain return. Mounts count from 1,
    // so two lasers take mounts 1 and 2.
    void arm(SAObject* s, int lasers)
    {
        for (int k = 0; k < lasers; ++k) {
            SAObject* laser = make(SAC_LASER, 0);
            ASSERT_EQ(SA_MoveObjectIntoContainer(laser, s), 1);
            SA_LaserData(laser)->mount = static_cast<int16_t>(k + 1);
        }
    }
    void step()
    {
        SA_WorldStep();
        // The clock moves on after both calls, so the world step and the effects of one frame see
        // the same game time.
        B3D_UpdateTimedEffects(nullptr);
        setGameTime(
            static_cast<int32_t>(SYS_ClockAdd(static_cast<int32_t>(system_.base().gameTime), kFrame)));
    }
    int count(uint16_t mainType)
    {
        int n = 0;
        for (ListNode* node = SYS_FirstNode(SA_Contents(sector_)); node; node = SYS_NextNode(node))
            n += SA_ObjectOf(node)->mainType == mainType;
        return n;
    }
    uint64_t bytes()
    {
        SYS_FlushMemCaches();
        return gAllocatedBytes;
    }

    SAObject* sector_ = nullptr;
};
} // namespace

TEST_F(FightingSectorTest, AMissileHomesOnATargetAbeam)
{
    SAObject* shooter = ship(0, 0, 0);
    SAObject* target = ship(300000, 0, 0);
    SAObject* missile = SA_ShootMissileOnObject(shooter, target, false, 0);
    ASSERT_NE(missile, nullptr);
    const int32_t id = missile->id;
    int32_t closest = INT32_MAX;
    // At most 15000 / 20 = 750 frames; the loop ends early once the id is no longer found.
    for (int frame = 0; frame < 15000 / kFrame && SA_FindObject(id); ++frame) {
        step();
        // The step may have removed the missile, so its id is looked up again before the old
        // pointer is read.
        if (SA_FindObject(id))
            closest = std::min(closest, SA_ScaledDistance(missile->inst->position, target->inst->position));
    }
    EXPECT_LT(closest, kShipSize) << "it reached the target's body";
    for (int frame = 0; frame < 1000 / kFrame; ++frame)
        step();
    EXPECT_EQ(SA_FindObject(id), nullptr) << "its flight time ended";
}

// Two ships fire at each other every frame and launch missiles now and then; the shots and missiles in
// flight stay bounded, and once a fight has died down the world holds as many blocks as after the first
// one (the sector's search index and the id table keep the size they grew to).
TEST_F(FightingSectorTest, TenThousandFramesOfFireKeepTheAllocatorLevel)
{
    SAObject* a = ship(0, 0, 0);
    SAObject* b = ship(0, 1500000, 0x8000);
    arm(a, 2);
    arm(b, 1);
    int peakShots = 0;
    uint64_t peakFirstHalf = 0, peakSecondHalf = 0;
    auto fight = [&](int frames) {
        for (int frame = 0; frame < frames; ++frame) {
            SA_FireOnObject(a, b);
            SA_FireOnObject(b, a);
            // Launches alternate: frame 0 sends one from a to b, frame 250 one from b to a, frame
            // 500 from a again.
            if (frame % 250 == 0)
                SA_ShootMissileOnObject(frame % 500 ? b : a, frame % 500 ? a : b, false, 0);
            step();
            peakShots = std::max(peakShots, count(SAC_SHOT));
            // Samples fall on frames 499, 999 and so on, so 10000 frames give ten samples in each
            // half.
            if (frame % 500 == 499) {
                uint64_t& peak = frame < frames / 2 ? peakFirstHalf : peakSecondHalf;
                peak = std::max(peak, bytes());
            }
        }
        // Another 20000 / 20 = 1000 frames without new fire let what is still in flight run out
        // before the counts are checked.
        for (int frame = 0; frame < 20000 / kFrame; ++frame)
            step();
        EXPECT_EQ(count(SAC_SHOT), 0);
        EXPECT_EQ(count(SAC_MISSILE), 0);
    };
    fight(1000);
    const uint64_t settled = bytes();
    // The peaks of the warm-up fight are dropped, so the limits below judge the long fight alone.
    peakShots = 0;
    peakFirstHalf = peakSecondHalf = 0;
    fight(10000);
    EXPECT_GT(peakShots, 2);
    EXPECT_LT(peakShots, 200);
    EXPECT_LE(peakSecondHalf, peakFirstHalf) << "no growth while the fight goes on";
    EXPECT_EQ(bytes(), settled);
}
