/*
 * Plays cuts through takes and checks which actors, lights and camera a take puts to work, and
 * when its requester is answered. The fixture gives each test an enabled scene with a camera; a
 * test parses cut text, starts a take under a handle, moves the clock with at() or frame() and
 * compares the replies. A reply pairs the handle with 1 for a take that played or 0 for one that
 * could not start. takeReplies() hands each reply out once, so an empty list after an earlier call
 * means that nothing new came.
 */
#include "engine3d/takes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/engine3d/jobs_fixture.h"

namespace {
// The sample cut: the camera round the origin in two four-second legs, body 100 still at the origin
// and a white directional light.
constexpr const char* kSampleCut = "VER:2;\n"
                                   "P 0; B -1;\n"
                                   "{ 8;      0; 0; -655360;   0; 0; 0;  0;  4000;  1; }\n"
                                   "{ 8; 655360; 0;       0;   0; 0; 0;  0;  4000;  2; }\n"
                                   "{ 8;      0; 0;  655360;   0; 0; 0;  0;     0; -1; }\n"
                                   "P 1; B 100;  { 0; 0; 0; 0;  0; 0; 0;  0; -1; }\n"
                                   "P 2; B 1999; { 0; 0; 655360; -655360;  0; 0; 0;  0; -1; }\n";

// A row of one key (an actor standing still) with the 32-bit row id.
std::string still_row(int32_t id, int16_t shortId)
{
    // The key has duration 0 and next key -1, so a job on this row has ended as soon as it has
    // started.
    return "P " + std::to_string(shortId) + "; B " + std::to_string(id)
        + "; { 0; 0;0;65536; 0;0;0; 0; -1; }\n";
}
// A row of two keys, one second apart.
std::string moving_row(int32_t id, int16_t shortId, int32_t duration = 1000)
{
    // The first key leads to key 1 after the given duration, and key 1 ends the row with next key
    // -1. A job started at 500 with the default 1000 therefore ends at 1500.
    return "P " + std::to_string(shortId) + "; B " + std::to_string(id) + "; { 0; 0;0;0; 0;0;0; "
        + std::to_string(duration) + "; 1; } { 0; 655360;0;0; 0;0;0; 0; -1; }\n";
}

class TakesTest : public JobsTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, as the scene and camera are made in the world it sets up.
        // The camera does not show up in the scene's instance list, so tests can compare that list
        // with the actors alone.
        JobsTest::SetUp();
        scene_ = B3D_SceneAlloc();
        camera_ = B3D_CameraAlloc();
        B3D_CameraAddToScene(camera_, scene_);
        B3D_SceneEnable(scene_);
    }
    // The records of the scene's instance list that the take made.
    std::vector<B3DInstance*> actors(const J3DTake* take) const
    {
        // Entries can be null: a camera row makes no actor, and an actor freed on its own leaves
        // its entry empty. The index in the result can therefore differ from the row number.
        std::vector<B3DInstance*> found;
        for (int32_t i = 0; i < take->actorCount; ++i)
            if (take->actors[i])
                found.push_back(take->actors[i]);
        return found;
    }

    B3DScene* scene_ = nullptr;
    B3DInstance* camera_ = nullptr;
};
} // namespace

TEST_F(TakesTest, PlaysACutAndAnswersWhenItsLastJobEnds)
{
    // Only this test makes body 100, for the checks of the body number and the upload. Other tests
    // play rows of the same body without it and still get an actor.
    makeBody({100});
    J3DCut* c = cut(kSampleCut);
    J3DTake* take = J3D_TakeAlloc();
    ASSERT_NE(take, nullptr);
    EXPECT_EQ(J3D_FindTake(take->id), take);
    // The start time is the base for all later times: the legs of 4000 ms end at 5000 and 9000.
    at(1000);
    J3D_TakeStart(kRequesterSlot, 21, take, c, scene_, nullptr);
    EXPECT_EQ(take->cut, c);
    EXPECT_EQ(take->scene, scene_);
    EXPECT_EQ(take->camera, camera_) << "the scene's camera runs the camera row";
    ASSERT_EQ(take->actorCount, 3);
    // Row 0 belongs to the camera, so its entry stays null and the other rows keep their own
    // numbers as index.
    EXPECT_EQ(take->actors[0], nullptr);
    B3DInstance* body = take->actors[1];
    B3DInstance* light = take->actors[2];
    ASSERT_NE(body, nullptr);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(body->bodyNumber, 100);
    EXPECT_EQ(body->scene, scene_);
    EXPECT_TRUE(body->flags & B3DF_UPLOADED) << "the enabled scene uploads the actor";
    EXPECT_TRUE(light->flags & B3DF_LIGHT);
    EXPECT_STREQ(light->name, "Cutscene Light");
    EXPECT_EQ(light->scene, scene_);
    EXPECT_EQ(light->position[2], -kTen) << "the light stands at its key";
    EXPECT_EQ(members(&scene_->instances), (std::vector<B3DInstance*> {body, light}));
    // Both rows hold a single key, so only the camera's job is left to keep the take playing.
    EXPECT_TRUE(ended(body));
    EXPECT_TRUE(ended(light));
    EXPECT_TRUE(running(camera_));
    EXPECT_EQ(camera_->position[2], -kTen);

    frame(5000);
    EXPECT_EQ(camera_->position[0], kTen);
    EXPECT_TRUE(takeReplies().empty());
    // The last millisecond before 1000 + 4000 + 4000: the take must neither answer nor let go of
    // its cut early.
    frame(8999);
    EXPECT_TRUE(takeReplies().empty());
    EXPECT_EQ(take->cut, c);
    frame(9000);
    EXPECT_EQ(takeReplies(), (std::vector<Reply> {{21, 1}}));
    EXPECT_EQ(take->cut, nullptr) << "stopped";
    EXPECT_EQ(camera_->position[2], kTen);
    EXPECT_EQ(take->actors[1], body) << "a stopped take keeps its actors where they stand";
    frame(10000);
    EXPECT_TRUE(takeReplies().empty()) << "answered once";
}

TEST_F(TakesTest, LightRowsTakeTheirColourAndKindFromTheirCode)
{
    struct Case {
        int32_t id;
        int16_t red, green, blue;
        bool spot;
        bool flares;
    };
    // The thousands digit picks the kind: 1 directional, 2 directional with flares, 3 spot. The
    // other digits are red, green and blue, scaled from 0..9 to 0..255 and cut off: 3520 gives 5 *
    // 255 / 9 = 141, 2 * 255 / 9 = 56 and 0.
    const Case cases[] = {
        {1000, 0, 0, 0, false, false},
        {1999, 255, 255, 255, false, false},
        {2000, 0, 0, 0, false, true},
        {2999, 255, 255, 255, false, true},
        {3000, 0, 0, 0, true, false},
        {3520, 141, 56, 0, true, false},
        {3999, 255, 255, 255, true, false},
    };
    for (const Case& c : cases) {
        J3DTake* take = J3D_TakeAlloc();
        J3D_TakeStart(kRequesterSlot, 1, take, cut("VER:2;\n" + still_row(c.id, 0)), scene_, nullptr);
        ASSERT_EQ(take->actorCount, 1);
        B3DInstance* light = take->actors[0];
        ASSERT_NE(light, nullptr) << c.id;
        EXPECT_TRUE(light->flags & B3DF_LIGHT) << c.id;
        EXPECT_EQ(light->lightColor[0], c.red) << c.id;
        EXPECT_EQ(light->lightColor[1], c.green) << c.id;
        EXPECT_EQ(light->lightColor[2], c.blue) << c.id;
        EXPECT_EQ((light->flags & B3DF_SPOT) != 0, c.spot) << c.id;
        EXPECT_EQ(light->flags & B3DF_POINT, 0u) << "directional unless a spot: " << c.id;
        EXPECT_EQ(light->lightRange, c.spot ? kCutSpotRange : 0) << c.id;
        EXPECT_EQ(light->lightAttenuation[1], c.spot ? kFixedOne : 0) << c.id;
        EXPECT_EQ(light->lightAttenuation[0], 0) << c.id;
        int32_t flares = 0;
        // Flares hang on the light as a chain through chainLink, not as entries of the take, so
        // they have to be counted here.
        for (B3DInstance* f = light->attachedChain; f; f = f->chainLink)
            ++flares;
        EXPECT_EQ(flares, c.flares ? 13 : 0) << c.id;
        EXPECT_TRUE(light->flags & B3DF_UPLOADED) << "a light in the enabled scene gets its device light";
        J3D_TakeFree(take);
    }
    // What may remain is the fixture's camera, plus one record each for the flare check scene and
    // the flare probe if these exist by now.
    EXPECT_EQ(instanceCount(), 1u + (gB3DBase->flareCheckScene ? 1u : 0u) + (gB3DBase->flareProbe ? 1u : 0u))
        << "every light and flare went with its take";
}

TEST_F(TakesTest, ACameraRowWithoutACameraIsPassedOver)
{
    // This scene gets no camera and none is passed to the start, so row 0 has nothing to run on.
    B3DScene* bare = B3D_SceneAlloc();
    J3DTake* take = J3D_TakeAlloc();
    at(0);
    J3D_TakeStart(
        kRequesterSlot, 2, take, cut("VER:2;\n" + moving_row(-1, 0) + moving_row(100, 1)), bare, nullptr);
    EXPECT_EQ(take->camera, nullptr);
    ASSERT_NE(take->actors[1], nullptr);
    EXPECT_TRUE(running(take->actors[1]));
    frame(500);
    EXPECT_TRUE(takeReplies().empty());
    // The actor's row alone decides the end, at 0 + 1000; the camera row that was passed over does
    // not hold the take open.
    frame(1000);
    EXPECT_EQ(takeReplies(), (std::vector<Reply> {{2, 1}}));
}

TEST_F(TakesTest, AGivenCameraRunsTheCameraRowInsteadOfTheScenes)
{
    // This camera is not added to the scene, which shows that the argument alone is enough to
    // choose it.
    B3DInstance* other = B3D_CameraAlloc();
    J3DTake* take = J3D_TakeAlloc();
    at(0);
    // The row id is -5 here and -1 elsewhere: both are camera rows.
    J3D_TakeStart(kRequesterSlot, 3, take, cut("VER:2;\n" + moving_row(-5, 0)), scene_, other);
    EXPECT_EQ(take->camera, other);
    EXPECT_TRUE(running(other));
    EXPECT_EQ(camera_->job.flags, 0u);
    frame(1000);
    EXPECT_EQ(takeReplies(), (std::vector<Reply> {{3, 1}}));
}

TEST_F(TakesTest, ARestartedTakeAnswersItsFirstCallerAndFreesItsOldActors)
{
    J3DCut* c = cut("VER:2;\n" + moving_row(100, 0) + still_row(1999, 1));
    J3DTake* take = J3D_TakeAlloc();
    at(0);
    J3D_TakeStart(kRequesterSlot, 4, take, c, scene_, nullptr);
    const std::vector<B3DInstance*> first = actors(take);
    ASSERT_EQ(first.size(), 2u);
    // The ids are copied now because the restart frees these records. After it the pointers in
    // first must not be followed; only a lookup by id can tell that the actors are gone.
    const int32_t firstIds[2] = {first[0]->id, first[1]->id};
    const uint32_t records = instanceCount();
    frame(500);
    // The restart comes halfway through the first run. It stops that run, which answers handle 4
    // at once, and counts its own 1000 ms from 500, so handle 5 is answered at 1500.
    J3D_TakeStart(kRequesterSlot, 5, take, c, scene_, nullptr);
    EXPECT_EQ(takeReplies(), (std::vector<Reply> {{4, 1}}));
    EXPECT_EQ(instanceCount(), records) << "the new actors replace the old ones";
    for (int32_t id : firstIds)
        EXPECT_EQ(B3D_FindInst(id), nullptr);
    EXPECT_EQ(members(&scene_->instances), actors(take));
    frame(1500);
    EXPECT_EQ(takeReplies(), (std::vector<Reply> {{5, 1}}));
}

TEST_F(TakesTest, ATakeThatCannotStartAnswersZeroAtOnce)
{
    J3DCut* c = cut("VER:2;\n" + moving_row(100, 0));
    J3DTake* take = J3D_TakeAlloc();
    // Each call lacks one thing the start needs: the cut, then the scene, then the take itself.
    // Even without a take the requester gets its answer, since slot and handle are passed
    // separately.
    J3D_TakeStart(kRequesterSlot, 6, take, nullptr, scene_, nullptr);
    J3D_TakeStart(kRequesterSlot, 7, take, c, nullptr, nullptr);
    J3D_TakeStart(kRequesterSlot, 8, nullptr, c, scene_, nullptr);
    EXPECT_EQ(takeReplies(), (std::vector<Reply> {{6, 0}, {7, 0}, {8, 0}}));
    EXPECT_EQ(take->cut, nullptr);
    EXPECT_EQ(take->actorCount, 0);
    frame(5000);
    EXPECT_TRUE(takeReplies().empty()) << "a take that never started answers nobody later";
}

TEST_F(TakesTest, ACutWithoutRowsEndsAtTheNextFrame)
{
    J3DTake* take = J3D_TakeAlloc();
    J3D_TakeStart(kRequesterSlot, 9, take, cut("VER:2;\n"), scene_, nullptr);
    // With no job to wait for, the take could end at once, but the start does not answer by
    // itself: the end is noticed in the next frame.
    EXPECT_TRUE(takeReplies().empty());
    frame(20);
    EXPECT_EQ(takeReplies(), (std::vector<Reply> {{9, 1}}));
}

TEST_F(TakesTest, StoppingAStoppedTakeAnswersNobody)
{
    J3DTake* take = J3D_TakeAlloc();
    at(0);
    J3D_TakeStart(kRequesterSlot, 10, take, cut("VER:2;\n" + moving_row(100, 0)), scene_, nullptr);
    // A stop returns 1 if it ended a playing take and 0 if there was nothing to stop, null
    // included. The requester gets the same 1 as for a cut that ran to its end.
    EXPECT_EQ(J3D_TakeStop(take), 1);
    EXPECT_EQ(takeReplies(), (std::vector<Reply> {{10, 1}}));
    EXPECT_TRUE(ended(take->actors[0])) << "stopping ends the actors' jobs";
    EXPECT_EQ(J3D_TakeStop(take), 0);
    EXPECT_TRUE(takeReplies().empty());
    EXPECT_EQ(J3D_TakeStop(nullptr), 0);
}

TEST_F(TakesTest, FreeingATakeFreesItsActorsButNotItsCamera)
{
    J3DTake* take = J3D_TakeAlloc();
    // Kept for the lookup after the free, when take may no longer be read.
    const int32_t id = take->id;
    at(0);
    J3D_TakeStart(kRequesterSlot, 11, take,
        cut("VER:2;\n" + moving_row(-1, 0) + moving_row(100, 1) + still_row(2500, 2)), scene_, nullptr);
    ASSERT_EQ(actors(take).size(), 2u);
    J3D_TakeFree(take);
    // Freeing a playing take stops it first, so its requester is not left waiting.
    EXPECT_EQ(takeReplies(), (std::vector<Reply> {{11, 1}}));
    EXPECT_EQ(J3D_FindTake(id), nullptr);
    EXPECT_TRUE(SYS_IsListEmpty(&scene_->instances));
    // The camera belongs to the scene, not to the take: the record stays and only its job ends.
    EXPECT_EQ(B3D_FindInst(camera_->id), camera_);
    EXPECT_TRUE(ended(camera_));
    EXPECT_EQ(gB3DBase->flareCheckScene ? members(&gB3DBase->flareCheckScene->instances).size() : 0u, 0u)
        << "the flare light took its flares along";
}

TEST_F(TakesTest, AFreedActorLeavesItsTakeWhichStillEnds)
{
    J3DTake* take = J3D_TakeAlloc();
    at(0);
    J3D_TakeStart(kRequesterSlot, 12, take, cut("VER:2;\n" + moving_row(100, 0) + moving_row(101, 1, 3000)),
        scene_, nullptr);
    // This actor's row would have run until 3000. Its free clears the take's entry, so the take
    // ends with the other row at 1000 and no longer points at the record.
    B3D_InstFree(take->actors[1]);
    EXPECT_EQ(take->actors[1], nullptr);
    // The take knows the scene's camera although no row uses it. From here camera_ points at a
    // freed record and is not used again in this test.
    B3D_InstFree(camera_);
    frame(1000);
    EXPECT_EQ(takeReplies(), (std::vector<Reply> {{12, 1}})) << "the freed actor no longer holds the take";
    J3D_TakeFree(take);
}

TEST_F(TakesTest, FreeingAPlayingCutAnswersItsTakeAndJobsFirst)
{
    J3DCut* c = cut("VER:2;\n" + moving_row(-1, 0) + moving_row(100, 1));
    J3DCut* other = cut("VER:2;\n" + moving_row(100, 0), 2);
    J3DTake* take = J3D_TakeAlloc();
    B3DInstance* walker = B3D_InstAlloc();
    B3DInstance* elsewhere = B3D_InstAlloc();
    at(0);
    J3D_TakeStart(kRequesterSlot, 13, take, c, scene_, nullptr);
    // The walker runs row 1 of the same cut outside the take. The three assignments below mark its
    // job as awaited under handle 14, so releasing the cut owes two answers.
    J3D_JobStart(walker, c, 1);
    walker->job.flags |= J3DJ_WAITING;
    walker->job.waitingSlot = kRequesterSlot;
    walker->job.waitingHandle = 14;
    J3D_JobStart(elsewhere, other, 0);
    SceneSlots slots = {};
    slots.cutDefinition = c;
    // gSceneSlots points at a local here, so it is set back to null before the test returns.
    gSceneSlots = &slots;
    J3D_ReleaseCut(c);
    gSceneSlots = nullptr;
    EXPECT_EQ(J3D_FindCut(1), nullptr);
    EXPECT_EQ(slots.cutDefinition, nullptr);
    // The order counts: the take answers first, then the job that ran on its own.
    EXPECT_EQ(takeReplies(), (std::vector<Reply> {{13, 1}, {14, 1}}));
    EXPECT_EQ(take->cut, nullptr);
    for (B3DInstance* record : {walker, camera_, take->actors[1]}) {
        EXPECT_TRUE(ended(record));
        EXPECT_EQ(record->job.cut, nullptr) << "no job keeps the freed keys";
    }
    // A job on another cut must not be touched by the release.
    EXPECT_TRUE(running(elsewhere));
    frame(500);
    EXPECT_TRUE(takeReplies().empty());
}

TEST_F(TakesTest, TheWorldReleaseAnswersEveryTakeAndJob)
{
    J3DCut* c = cut("VER:2;\n" + moving_row(-1, 0) + moving_row(100, 1));
    J3DTake* take = J3D_TakeAlloc();
    B3DInstance* walker = B3D_InstAlloc();
    at(0);
    J3D_TakeStart(kRequesterSlot, 15, take, c, scene_, nullptr);
    J3D_JobStart(walker, c, 1);
    walker->job.flags |= J3DJ_WAITING;
    walker->job.waitingSlot = kRequesterSlot;
    walker->job.waitingHandle = 16;
    // This also frees the fixture's scene and camera, so scene_ and camera_ are not used after it.
    B3D_FreeWorld();
    std::vector<Reply> replies = takeReplies();
    EXPECT_EQ(replies.size(), 2u);
    // Both answers must come, but their order is left open, unlike in the release of a single cut.
    EXPECT_NE(std::find(replies.begin(), replies.end(), Reply {15, 1}), replies.end());
    EXPECT_NE(std::find(replies.begin(), replies.end(), Reply {16, 1}), replies.end());
    EXPECT_EQ(gB3DBase->takes->count, 0u);
    EXPECT_EQ(gB3DBase->cuts->count, 0u);
    EXPECT_EQ(instanceCount(), 0u);
}

TEST_F(TakesTest, TheGalaxyTakeFollowsTheSceneSlots)
{
    SceneSlots slots = {};
    gSceneSlots = &slots;
    cut("VER:2;\n" + moving_row(-1, 0) + moving_row(100, 1), 3);
    at(0);
    EXPECT_EQ(SA_SetGalaxy(scene_, 3), 1);
    J3DTake* first = slots.take;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(slots.cutDefinition, J3D_FindCut(3));
    EXPECT_EQ(first->camera, camera_);
    EXPECT_EQ(first->cut, slots.cutDefinition);
    const int32_t firstId = first->id;

    // 3 | 0x10000 is 65539, whose low 16 bits are 3 again. Asking for the cut that is already
    // playing still frees the old take and starts a new one with a new id.
    EXPECT_EQ(SA_SetGalaxy(scene_, 3 | 0x10000), 1) << "the cut number is taken as 16 bits";
    EXPECT_EQ(J3D_FindTake(firstId), nullptr) << "the former take was freed";
    ASSERT_NE(slots.take, nullptr);
    EXPECT_NE(slots.take->id, firstId);
    EXPECT_EQ(members(&scene_->instances).size(), 1u) << "with its actors";

    J3DTake* second = slots.take;
    const int32_t secondId = second->id;
    // Cut 0 clears both slots without freeing the take, so the test keeps its own pointer to it.
    EXPECT_EQ(SA_SetGalaxy(scene_, 0), 0);
    EXPECT_EQ(slots.take, nullptr);
    EXPECT_EQ(slots.cutDefinition, nullptr);
    EXPECT_EQ(J3D_FindTake(secondId), second) << "cut 0 only forgets the take";

    EXPECT_EQ(SA_SetGalaxy(scene_, 77), 0) << "no file for cut 77";
    EXPECT_EQ(slots.take, nullptr);
    EXPECT_EQ(slots.cutDefinition, nullptr);
    EXPECT_TRUE(takeReplies().empty()) << "the galaxy's takes answer nobody";

    // Put back by hand, so that J3D_FreeCurrentTake has a take to free and a slot to clear.
    slots.take = second;
    J3D_FreeCurrentTake();
    EXPECT_EQ(slots.take, nullptr);
    EXPECT_EQ(J3D_FindTake(secondId), nullptr);
    gSceneSlots = nullptr;
}
