// Cut scenes from scripts: loading and placing cuts, freeing them, and takes played in a sector slot.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/world/world_fixture.h"

namespace {
// A camera row of two seconds.
constexpr const char* kCameraRow
    = "P 0; B -1; { 0; 0;0;0; 0;0;0; 2000; 1; } { 0; 0;0;655360; 0;0;0; 0; -1; }\n";

// Gives each test a scene with one camera in the sector slot, published through gSceneSlots. That
// pointer refers to the member slots_, so TearDown clears it before the fixture goes.
class CutScenes : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        slots_.scenes[SCENE_SECTOR] = B3D_SceneAlloc();
        B3DInstance* camera = B3D_CameraAlloc();
        B3D_CameraAddToScene(camera, slots_.scenes[SCENE_SECTOR]);
        gSceneSlots = &slots_;
    }
    void TearDown() override
    {
        // Objects and cuts go while the scene still exists, because a take leaves instances in it.
        // The scene is freed last, once gSceneSlots no longer leads to it.
        SA_FreeAllObjects();
        J3D_ReleaseAllCuts();
        gSceneSlots = nullptr;
        B3D_SceneFree(slots_.scenes[SCENE_SECTOR]);
        WorldTest::TearDown();
    }
    void writeCut(int32_t n, const std::string& rows)
    {
        char name[32];
        std::snprintf(name, sizeof name, "cut/%05d.bod", n);
        folder_.write(name, "VER:2;\n" + rows);
    }
    // A still row (one key) or a moving row of one second with the 32-bit id.
    static std::string row(int32_t id, bool moving = true)
    {
        return "P 1; B " + std::to_string(id)
            + (moving ? "; { 0; 0;0;0; 0;0;0; 1000; 1; } { 0; 65536;0;0; 0;0;0; 0; -1; }\n"
                      : "; { 0; 0;0;0; 0;0;0; 0; -1; }\n");
    }
    B3DScene* scene() { return slots_.scenes[SCENE_SECTOR]; }
    std::vector<B3DInstance*> sceneInstances()
    {
        std::vector<B3DInstance*> list;
        for (ListNode* node = SYS_FirstNode(&scene()->instances); node; node = SYS_NextNode(node))
            list.push_back(B3D_InstOf(node));
        return list;
    }
    void step(int32_t ms)
    {
        // The clock moves first, so that the jobs and then the world step both see the new time.
        setGameTime(ms);
        J3D_RunJobs();
        SA_WorldStep();
    }

    SceneSlots slots_ {};
};
} // namespace

TEST_F(CutScenes, ATakeFillsTheSectorAndAnswersOnceEveryRowHasEnded)
{
    makeBody(kFighterBody);
    makeBody(555);
    // The camera row lasts two seconds and the moving rows one. From the start at 1000 the moving
    // rows are over by 2000 and the camera row by 3000, which is why the take is checked at 2500
    // and 3100.
    writeCut(20, std::string(kCameraRow) + row(1900) + row(2090) + row(3009) + row(kFighterBody) + row(555));
    SAObject* sector = makeSector(0);
    setGameTime(1000);
    // No value comes back because the script waits; the 4 passed here returns in the reply {4, 0}
    // when the take ends.
    EXPECT_EQ(sa("SA_StartTake", {sector->id, 20}, 4), std::nullopt) << "waits on the sector";
    EXPECT_NE(sector->waitSlot, 0);

    struct Light {
        int16_t r, g, b;
        bool spot, flares;
    };
    const Light lights[] = {{255, 0, 0, false, false}, {0, 255, 0, false, true}, {0, 0, 255, true, false}};
    std::vector<B3DInstance*> made;
    // The lights are collected in scene order, and the table above has to follow that order. An
    // instance may lack a name, so the pointer is tested before the text.
    for (B3DInstance* inst : sceneInstances())
        if (inst->name && std::string(inst->name) == "Cutscene Light")
            made.push_back(inst);
    ASSERT_EQ(made.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(made[k]->lightColor[0], lights[k].r) << k;
        EXPECT_EQ(made[k]->lightColor[1], lights[k].g) << k;
        EXPECT_EQ(made[k]->lightColor[2], lights[k].b) << k;
        EXPECT_EQ((made[k]->flags & B3DF_SPOT) != 0, lights[k].spot) << k;
        EXPECT_EQ(made[k]->attachedChain != nullptr, lights[k].flares) << k;
    }
    EXPECT_EQ(made[2]->lightRange, 500000);

    // The ship type of body 304 becomes an actor object; body 555 a bare instance.
    SAObject* actor = SA_FindObjectType(SAC_SHIP, nullptr);
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->container, sector);
    EXPECT_EQ(actor->flags & (SAF_ACTOR | SAF_MOVEDEXTERN), SAF_ACTOR | SAF_MOVEDEXTERN);
    bool bare = false;
    for (B3DInstance* inst : sceneInstances())
        if (inst->bodyNumber == 555) {
            bare = true;
            EXPECT_STREQ(inst->name, "--- Unknown Body ---");
        }
    EXPECT_TRUE(bare);

    step(2500);
    EXPECT_TRUE(frame().empty()) << "the camera row still runs";
    step(3100);
    EXPECT_EQ(frame(), (std::vector<WorldReply> {{4, 0}}));
    EXPECT_EQ(sector->waitSlot, 0);
    EXPECT_EQ(SA_FindObjectType(SAC_SHIP, nullptr), nullptr) << "the take's objects are freed";
}

TEST_F(CutScenes, ATakeThatEndsAtOnceOrCannotStartAnswersZero)
{
    // Cut 21 has the header alone, 22 a single row with one key, and 23 is never written. All
    // three answer 0 in the call itself, so the script does not wait.
    writeCut(21, "");
    writeCut(22, row(555, false));
    SAObject* sector = makeSector(0);
    EXPECT_EQ(sa("SA_StartTake", {sector->id, 21}), 0) << "no rows";
    EXPECT_EQ(sa("SA_StartTake", {sector->id, 22}), 0) << "one still row ends at once";
    EXPECT_EQ(sa("SA_StartTake", {sector->id, 23}), 0) << "no such cut";
    SAObject* ship = make(SAC_SHIP, 1);
    writeCut(24, row(555));
    EXPECT_EQ(sa("SA_StartTake", {ship->id, 24}), 0) << "not a sector";
    // An id that belongs to no object answers 0 as well and leaves a script error.
    EXPECT_EQ(sa("SA_StartTake", {9999, 24}), 0);
    EXPECT_TRUE(scriptError());
    EXPECT_EQ(sector->waitSlot, 0);
}

TEST_F(CutScenes, RowOneHundredTwentyFourShowsThePlayersShip)
{
    makeBody(kFighterBody);
    makeBody(kPlayerShipRow);
    writeCut(25, row(kPlayerShipRow));
    SAObject* sector = makeSector(0);
    EXPECT_EQ(sa("SA_StartTake", {sector->id, 25}, 4), std::nullopt);
    ASSERT_EQ(sceneInstances().size(), 1u);
    EXPECT_EQ(sceneInstances()[0]->bodyNumber, kPlayerShipRow) << "without a player's ship: body 124";
    // Stopping a take by hand answers its waiter with 0, just like running to its end.
    SA_StopTake(sector);
    EXPECT_EQ(frame(), (std::vector<WorldReply> {{4, 0}}));

    SAObject* player = make(SAC_SHIP, 1);
    EXPECT_EQ(sa("SA_SetAsPlayerObject", {player->id}), 0);
    EXPECT_EQ(sa("SA_StartTake", {sector->id, 25}, 5), std::nullopt);
    // The actor and the player's ship are both of class SAC_SHIP. The take has to make a new
    // object with the body of the player's ship, not use the player's object itself.
    SAObject* actor = SA_FindObjectType(SAC_SHIP, nullptr);
    ASSERT_NE(actor, nullptr) << "the player's own ship model";
    EXPECT_NE(actor, player);
    EXPECT_EQ(actor->inst->bodyNumber, kFighterBody);
}

TEST_F(CutScenes, ASecondTakeAnswersTheFirstWaiterZero)
{
    writeCut(26, row(555));
    SAObject* sector = makeSector(0);
    EXPECT_EQ(sa("SA_StartTake", {sector->id, 26}, 4), std::nullopt);
    // Starting again in the same sector ends the first wait. The frame holds exactly one reply,
    // for 4, so the waiter with 5 is still waiting.
    EXPECT_EQ(sa("SA_StartTake", {sector->id, 26}, 5), std::nullopt);
    EXPECT_EQ(frame(), (std::vector<WorldReply> {{4, 0}}));
}

TEST_F(CutScenes, ACutIsLoadedAndPlacedByItsArgumentCount)
{
    writeCut(30, row(555));
    SAObject* ship = make(SAC_SHIP, 1);
    setWorldPosition(ship, 0x10000, 0x20000, 0x30000);
    B3D_InstSetRot(ship->inst, 0x4000, 0, 0);

    // The argument count picks the form: one loads only, two place the cut at an object, seven
    // give offset and angles directly, and eight give them relative to an object. Three match no
    // form.
    EXPECT_EQ(sa("SA_LoadCutScene", {30, 1, 2}), 0) << "three arguments load nothing";
    EXPECT_EQ(J3D_FindCut(30), nullptr);
    EXPECT_EQ(sa("SA_LoadCutScene", {30}), 0) << "loads, answers 0";
    // The checks below read through this one pointer, which relies on later calls changing the
    // loaded cut instead of reading it anew.
    J3DCut* cut = J3D_FindCut(30);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->placementFlags & J3DCF_PLACED, 0u);

    EXPECT_EQ(sa("SA_LoadCutScene", {30, ship->id}), 1);
    EXPECT_EQ(cut->placementOffset[2], 0x30000);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(cut->placementRotation[i], ship->inst->rotation[i]) << i;

    // Zero angles give the identity matrix, whose first element is 1.0; it replaces the ship's
    // rotation from the call before.
    EXPECT_EQ(sa("SA_LoadCutScene", {30, 5, 6, 7, 0, 0, 0}), 1);
    EXPECT_EQ(cut->placementOffset[0], 5);
    EXPECT_EQ(cut->placementRotation[0], kFixedOne);

    // In the object's frame: the offset turned by the object's matrix, the angles before its rotation.
    EXPECT_EQ(sa("SA_LoadCutScene", {30, ship->id, 0, 0, 0x10000, 0, 0, 0}), 1);
    Fixed turned[3];
    const Fixed forward[3] = {0, 0, 0x10000};
    SYS_FixVecMulMat(forward, ship->inst->rotation, turned);
    // The offset of 0x10000 along z goes through the ship's matrix and is then added to its
    // position: x starts from 0x10000 and z from 0x30000.
    EXPECT_EQ(cut->placementOffset[0], 0x10000 + turned[0]);
    EXPECT_EQ(cut->placementOffset[2], 0x30000 + turned[2]);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(cut->placementRotation[i], ship->inst->rotation[i]) << i;

    EXPECT_EQ(sa("SA_LoadCutScene", {30, 9999}), 0);
    EXPECT_TRUE(scriptError());
    EXPECT_EQ(sa("SA_LoadCutScene", {31, 0, 0, 0, 0, 0, 0}), 0) << "no such cut";
}

TEST_F(CutScenes, AFreedCutIsReadAgainAndItsJobsEndFirst)
{
    writeCut(32, row(555));
    SAObject* sector = makeSector(0);
    EXPECT_EQ(sa("SA_StartTake", {sector->id, 32}, 4), std::nullopt);
    ASSERT_EQ(sceneInstances().size(), 1u);
    B3DInstance* actor = sceneInstances()[0];
    EXPECT_EQ(sa("SA_FreeCutScene", {32}), 0);
    EXPECT_EQ(J3D_FindCut(32), nullptr);
    // The instance outlives the cut, so its job can still be read. A job left running would go on
    // using rows that have been freed.
    EXPECT_NE(actor->job.flags & J3DJ_ENDED, 0u) << "no job is left on a freed cut";
    EXPECT_EQ(sa("SA_FreeCutScene", {32}), 0) << "not loaded: nothing";
    // A second row in the rewritten file tells a fresh read from a copy kept in memory, which
    // would still count 1.
    writeCut(32, row(555) + row(555));
    EXPECT_EQ(sa("SA_LoadCutScene", {32}), 0);
    ASSERT_NE(J3D_FindCut(32), nullptr);
    EXPECT_EQ(J3D_FindCut(32)->rowCount, 2) << "read from the file again";
    // The reload does not revive the take. Its job was ended by the free, so after the next step
    // the waiter gets its 0.
    step(10);
    EXPECT_EQ(frame(), (std::vector<WorldReply> {{4, 0}}));
}

TEST_F(CutScenes, FreeingAllBodiesKeepsTheWorld)
{
    SAObject* ship = make(SAC_SHIP, 1);
    EXPECT_EQ(sa("SA_FreeAllBodies"), 0);
    EXPECT_EQ(SA_FindObject(ship->id), ship);
}
