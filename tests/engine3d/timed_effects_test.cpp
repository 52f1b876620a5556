/*
 * Checks how instances with a limited life are shown, moved, resized and freed as the game clock
 * advances, and how dust is placed around the camera. The tests put nodes straight onto the two
 * global lists, set the clock and the frame delay by hand, and call B3D_UpdateTimedEffects once
 * per simulated frame. Results are read from the list lengths, the count of live instances and the
 * instances' own fields. The lists outlive a single case, so loops over several cases empty them
 * at the end of each pass.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "engine3d/scene_slots.h"
#include "engine3d/services.h"
#include "tests/engine3d/engine3d_fixture.h"
#include "tests/support/test_system_base.h"

namespace {

class TimedEffects : public Engine3DTest {
protected:
    void TearDown() override
    {
        B3D_EmptyTimedLists();
        // The dust test points this at a local variable, which is gone by now.
        gSceneSlots = nullptr;
        Engine3DTest::TearDown();
    }
    // Sets the two clock values an update works from: the time decides what starts and ends, the
    // delay how far things move. With the default delay of 0 nothing moves.
    void at(int32_t ms, uint32_t delay = 0)
    {
        system_.base().gameTime = static_cast<uint32_t>(ms);
        system_.base().frameDelay = delay;
    }
    static B3DInstance* instance(Fixed size = kFixedOne)
    {
        B3DInstance* inst = B3D_InstAlloc();
        EXPECT_NE(inst, nullptr);
        inst->size = size;
        return inst;
    }
    // The cleared memory leaves both sizes at 0 for the caller to fill in. The list holds the node
    // from here on, so the returned pointer is good only until an update ends the effect or the
    // lists are emptied.
    static TimedEffect* effect(B3DInstance* inst, int32_t start, int32_t end, uint32_t flags = 0)
    {
        auto* node = static_cast<TimedEffect*>(SYS_AllocMem(sizeof(TimedEffect), MEMF_CLEAR));
        node->startTime = start;
        node->endTime = end;
        node->instance = inst;
        node->state = kTimedEffectWaiting;
        node->flags = flags;
        SYS_AddTail(&gTimedEffects, &node->node);
        return node;
    }
    static TimedInstance* timed(B3DInstance* inst, int32_t end, const char* name = nullptr)
    {
        auto* node = static_cast<TimedInstance*>(SYS_AllocMem(sizeof(TimedInstance), MEMF_CLEAR));
        node->endTime = end;
        node->instance = inst;
        // The node gets its own copy of the name, because a string literal could not be freed with
        // it.
        node->name = name ? SYS_CopyText(name) : nullptr;
        SYS_AddTail(&gTimedInstances, &node->node);
        return node;
    }
    static size_t length(ListHead* list)
    {
        size_t n = 0;
        for (ListNode* node = SYS_FirstNode(list); node; node = SYS_NextNode(node))
            ++n;
        return n;
    }

    TestSystemBase system_ {0};
};

} // namespace

TEST_F(TimedEffects, ShowsAnEffectAtItsStartAndMovesItByTheFrameDelay)
{
    struct Case {
        int32_t now;
        bool shown;
    };
    // The step is the whole frame delay, not the time since the start: at 1001, 1 ms after the
    // start, 500 ms at 3 units a second still gives 1.5 units.
    const Case cases[] = {{999, false}, {1000, true}, {1001, true}};
    for (const Case& c : cases) {
        B3DInstance* inst = instance();
        inst->flags |= B3DF_INVISIBLE;
        inst->velocity[0] = 3 * kFixedOne; // three units a second
        inst->velocity[2] = -kFixedOne;
        TimedEffect* node = effect(inst, 1000, 5000);
        at(c.now, 500);
        B3D_UpdateTimedEffects(nullptr);
        EXPECT_EQ(node->state, c.shown ? kTimedEffectRunning : kTimedEffectWaiting) << c.now;
        EXPECT_EQ((inst->flags & B3DF_INVISIBLE) == 0, c.shown) << c.now;
        EXPECT_EQ(inst->position[0], c.shown ? 3 * kFixedOne / 2 : 0) << c.now;
        EXPECT_EQ(inst->position[2], c.shown ? -kFixedOne / 2 : 0) << c.now;
        B3D_EmptyTimedLists();
    }
}

TEST_F(TimedEffects, EndsAnEffectAtItsEndOrWhenItsOwnerFlagsIt)
{
    struct Case {
        int32_t now;
        uint32_t flags;
        bool stays;
    };
    // The end time itself already counts as over. The last case ends 1 ms early through the
    // instance's flag alone.
    const Case cases[]
        = {{4999, 0, true}, {5000, 0, false}, {5001, 0, false}, {4999, B3DF_EFFECT_ENDS, false}};
    for (const Case& c : cases) {
        B3DInstance* inst = instance();
        inst->flags |= c.flags;
        effect(inst, 1000, 5000);
        at(c.now, 20);
        B3D_UpdateTimedEffects(nullptr);
        EXPECT_EQ(length(&gTimedEffects), c.stays ? 1u : 0u) << c.now << " flags " << c.flags;
        EXPECT_EQ(instanceCount(), c.stays ? 1u : 0u) << c.now;
        B3D_EmptyTimedLists();
    }
}

TEST_F(TimedEffects, KeepsRunningOverTheClockWrap)
{
    // The clock stands 1,000 ms before the nine-hour wrap; an end time of 3,000 lies 4,000 ms ahead.
    B3DInstance* inst = instance();
    effect(inst, 32399000 - 100, 3000);
    // A plain comparison would find 3000 long past and end the effect here.
    at(32399000, 10);
    B3D_UpdateTimedEffects(nullptr);
    EXPECT_EQ(length(&gTimedEffects), 1u);
    // The clock has wrapped, so the start time is now the larger number, yet the running effect
    // has 1 ms left.
    at(2999, 10);
    B3D_UpdateTimedEffects(nullptr);
    EXPECT_EQ(length(&gTimedEffects), 1u);
    at(3000, 10);
    B3D_UpdateTimedEffects(nullptr);
    EXPECT_EQ(length(&gTimedEffects), 0u);
}

TEST_F(TimedEffects, GrowsAnEffectAndItsChildrenFromTheStartToTheEndSize)
{
    B3DInstance* inst = instance(kFixedOne);
    B3DInstance* child = instance(kFixedOne / 2);
    B3D_InstAddToInst(child, inst);
    TimedEffect* node = effect(inst, 1000, 3000, TEF_SIZE_CHANGES);
    node->startSize = kFixedOne;
    node->endSize = 5 * kFixedOne;
    // 500 of 2,000 ms have passed, so the size is 1.0 + 4.0 / 4 = 2.0. The child keeps its half
    // share of the parent and goes from 0.5 to 1.0.
    at(1500, 10); // a quarter of the way
    B3D_UpdateTimedEffects(nullptr);
    EXPECT_EQ(inst->size, 2 * kFixedOne);
    EXPECT_EQ(child->size, kFixedOne);
    // An effect of size 0 keeps it.
    inst->size = 0;
    // Halfway the size would be 3.0, but 0 has to stay 0.
    at(2000, 10);
    B3D_UpdateTimedEffects(nullptr);
    EXPECT_EQ(inst->size, 0);
}

TEST_F(TimedEffects, LetsDebrisLiveWhileAPieceStillMoves)
{
    BodySpec spec {77};
    spec.size = 8000 * kFixedOne / 1000; // 8.0
    makeBody(spec);
    B3DInstance* inst = instance(kFixedOne);
    B3DInstance* moving = instance(kFixedOne);
    B3DInstance* stopped = instance(kFixedOne);
    B3DInstance* ended = instance(kFixedOne);
    for (B3DInstance* piece : {moving, stopped, ended}) {
        B3D_InstSetBody(piece, 77);
        B3D_InstAddToInst(piece, inst);
    }
    // The job flags are set by hand. Only a piece that is running and not ended counts as moving,
    // so the update drops the other two.
    moving->job.flags = J3DJ_RUNNING;
    ended->job.flags = J3DJ_RUNNING | J3DJ_ENDED;
    effect(inst, 1000, 10000, TEF_DEBRIS);
    at(1000, 10);
    B3D_UpdateTimedEffects(nullptr);
    ASSERT_EQ(length(&gTimedEffects), 1u);
    ASSERT_EQ(members(&inst->children), std::vector<B3DInstance*> {moving});
    // (8.0 times the effect's size 1.0) / 4000, times the 9,000 ms left / 9000.
    EXPECT_EQ(moving->size, static_cast<Fixed>(int64_t {8 * kFixedOne} * kFixedOne / 4000 * 9000 / 9000));
    // With its last piece ended the debris goes at once, 9,000 ms before its end time, and takes
    // its instances along.
    moving->job.flags |= J3DJ_ENDED;
    B3D_UpdateTimedEffects(nullptr);
    EXPECT_EQ(length(&gTimedEffects), 0u);
    EXPECT_EQ(instanceCount(), 0u);
}

TEST_F(TimedEffects, MovesATimedInstanceUntilItsEndAndFreesItsName)
{
    struct Case {
        int32_t now;
        bool stays;
    };
    // A timed instance has no start time, so it moves from its first update: 2 units a second over
    // 250 ms is 0.5.
    const Case cases[] = {{1999, true}, {2000, false}, {2001, false}};
    for (const Case& c : cases) {
        B3DInstance* inst = instance();
        inst->velocity[1] = 2 * kFixedOne;
        timed(inst, 2000, "smoke");
        at(c.now, 250);
        B3D_UpdateTimedEffects(nullptr);
        EXPECT_EQ(length(&gTimedInstances), c.stays ? 1u : 0u) << c.now;
        if (c.stays) {
            EXPECT_EQ(inst->position[1], kFixedOne / 2);
        }
        B3D_EmptyTimedLists();
    }
}

TEST_F(TimedEffects, ANodeWhoseInstanceWasFreedElsewhereEndsAtItsNextStep)
{
    B3DInstance* shown = instance();
    B3DInstance* smoke = instance();
    effect(shown, 0, 100000);
    timed(smoke, 100000, "smoke");
    // Both end times are far off, so only the missing instances can end the nodes.
    B3D_InstFree(shown);
    B3D_InstFree(smoke);
    at(10, 10);
    B3D_UpdateTimedEffects(nullptr);
    EXPECT_EQ(length(&gTimedEffects), 0u);
    EXPECT_EQ(length(&gTimedInstances), 0u);
}

TEST_F(TimedEffects, WrapsTheDustAroundTheCamerasFractionOfAUnit)
{
    makeBody({kDustBody});
    gDustCount = 1;
    B3DScene* dust = B3D_AllocDustScene();
    ASSERT_NE(dust, nullptr);
    SceneSlots slots {};
    slots.scenes[SCENE_DUST] = dust;
    gSceneSlots = &slots;
    B3DInstance* camera = dust->camera;
    camera->rotation[1] = 123;
    struct Case {
        Fixed coordinate;
        Fixed camera;
        Fixed placed;
    };
    // A particle more than half a unit from the camera's fraction moves one unit towards it. From
    // 0x1000 to 0x9001 is 0x8001, just over half, so it goes to 0x11000; from 0xF000 down to
    // 0x7000 is exactly 0x8000, so it stays.
    const Case cases[] = {
        {256, 0xF000, 0x10000 + 256}, // fifteen sixteenths: the particle one unit above
        {0x1000, 0x9000, 0x1000}, // exactly half a unit: stays
        {0x1000, 0x9001, 0x11000}, {0x1000, 0x8FFF, 0x1000}, {0xF000, 0x6FFF, 0xF000 - 0x10000},
        {0xF000, 0x7000, 0xF000}, {0xF000, 5 * kFixedOne + 0x7000, 0xF000}, // only the fraction counts
    };
    B3DInstance* particle = gDustSlots[0].instance;
    ASSERT_NE(particle, nullptr);
    for (const Case& c : cases) {
        gDustSlots[0].position[0] = c.coordinate;
        camera->position[0] = c.camera;
        B3D_WrapDust();
        EXPECT_EQ(particle->position[0], c.placed) << c.coordinate << " at " << c.camera;
        // The slot keeps the unwrapped coordinate, so each call places the particle afresh and
        // shifts never add up.
        EXPECT_EQ(gDustSlots[0].position[0], c.coordinate);
        // The camera itself is cut down to its fraction, 5.4375 to 0.4375, and the spotlight
        // follows its position and turn.
        EXPECT_EQ(camera->position[0], c.camera & 0xFFFF);
        EXPECT_EQ(gDustSpotlight->position[0], c.camera & 0xFFFF);
        EXPECT_EQ(gDustSpotlight->rotation[1], 123);
    }
    SA_FreeDustScene(dust);
    // The slot table is still set, so the last call meets an empty dust slot instead of the freed
    // scene.
    slots.scenes[SCENE_DUST] = nullptr;
    B3D_WrapDust(); // no dust scene: nothing
}
