/*
 * Checks how objects leave their place: by being freed, by moving into another container, or with
 * the whole world. Freeing an object frees its contents, clears the references others hold to it
 * and answers scripts waiting on it. A move is refused, leaving the object where it was, if the
 * target can't hold it, and it touches scenes only under certain conditions. Script commands go
 * through sa(), where std::nullopt means the answer is still due, and frame() and takeReplies()
 * collect such answers.
 */
#include <gtest/gtest.h>

#include "tests/world/world_fixture.h"
#include "tools/scasm/assembler.h"

using ObjectRemovalTest = WorldTest;

TEST_F(ObjectRemovalTest, FreeingAShipFreesItsLasersShieldsAndCargo)
{
    SAObject* ship = make(SAC_SHIP, 0);
    // The ids are noted now because the object pointers dangle once the ship is freed. Looking
    // them up afterwards proves that the contents went too.
    std::vector<int32_t> ids = {ship->id};
    for (int16_t mainType : {int16_t {SAC_LASER}, int16_t {SAC_SHIELD}, int16_t {13}}) {
        SAObject* item = make(mainType);
        ids.push_back(item->id);
        ASSERT_EQ(SA_MoveObjectIntoContainer(item, ship), 1);
    }
    SA_FreeObject(ship);
    for (int32_t id : ids)
        EXPECT_EQ(SA_FindObject(id), nullptr) << id;
    EXPECT_EQ(gObjectBase->ids->count, 0u);
    EXPECT_EQ(gB3DBase->instances->count, 0u);
}

TEST_F(ObjectRemovalTest, FreeingATargetClearsEveryReferenceToIt)
{
    SAObject* sector = makeSector();
    SAObject* ship = make(SAC_SHIP, 1);
    SAObject* hunter = make(SAC_SHIP, 1);
    SAObject* missile = make(SAC_MISSILE);
    SAObject* shot = make(SAC_SHOT);
    SAObject* camera = make(SAC_CAMERA);
    SAObject* other = make(SAC_SHIP, 1);
    // The camera is left out of the sector on purpose: its reference has to be cleared as well, so
    // clearing can't be limited to objects in the same sector.
    for (SAObject* object : {ship, hunter, missile, shot, other})
        SA_MoveObjectIntoContainer(object, sector);
    SAShipData* hunting = SA_ShipData(hunter);
    hunting->target = ship;
    // The freed ship sits between two entries that stay valid. Clearing must leave a null in the
    // middle and keep the count at 3, so code that walks the threats has to expect null entries.
    hunting->threatCount = 3;
    hunting->threats[0] = other;
    hunting->threats[1] = ship;
    hunting->threats[2] = other;
    SA_MissileData(missile)->target = ship;
    SA_MissileData(missile)->shooter = hunter;
    SA_ShotData(shot)->shooter = ship;
    SA_CameraData(camera)->viewed = ship;
    // The two hooks capture nothing and share these statics. Freeing the tracked target must call
    // the second hook, which is seen by the state turning from 0 to 1 and the target becoming
    // null.
    static SAObject* tracked;
    static int32_t lockState;
    tracked = ship;
    lockState = 0;
    gWorldHooks.trackedTarget = [] { return tracked; };
    gWorldHooks.setTargetLock = [](int32_t state, SAObject* target) {
        lockState = state;
        tracked = target;
    };

    SA_FreeObject(ship);
    EXPECT_EQ(hunting->target, nullptr);
    EXPECT_EQ(hunting->threatCount, 3) << "the count stays";
    EXPECT_EQ(hunting->threats[0], other);
    EXPECT_EQ(hunting->threats[1], nullptr) << "the list keeps the hole";
    EXPECT_EQ(hunting->threats[2], other);
    EXPECT_EQ(SA_MissileData(missile)->target, nullptr) << "the missile flies on without target";
    EXPECT_EQ(SA_MissileData(missile)->shooter, hunter);
    EXPECT_EQ(SA_ShotData(shot)->shooter, nullptr);
    EXPECT_EQ(SA_CameraData(camera)->viewed, nullptr);
    EXPECT_EQ(lockState, 1);
    EXPECT_EQ(tracked, nullptr);
}

TEST_F(ObjectRemovalTest, LasersFillTheMountsAndNoMore)
{
    // The second argument gives the body three laser mounts. It must be made before the ship so
    // that the ship's instance finds it.
    makeBody(kFighterBody, 3);
    SAObject* ship = make(SAC_SHIP, 1);
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(SA_MoveObjectIntoContainer(make(SAC_LASER), ship), 1) << "laser " << n + 1;
    SAObject* fourth = make(SAC_LASER);
    EXPECT_EQ(SA_MoveObjectIntoContainer(fourth, ship), 0);
    EXPECT_EQ(fourth->container, nullptr) << "the laser stays where it was";
    EXPECT_EQ(SA_MoveObjectIntoContainer(make(SAC_SHIELD), ship), 1) << "mounts count lasers only";
}

TEST_F(ObjectRemovalTest, AShipWithoutMountsInItsBodyTakesAnyNumberOfLasers)
{
    // With no body loaded there is no mount number to compare with, so the limit doesn't apply;
    // eight is well past the three of the case above.
    SAObject* ship = make(SAC_SHIP, 1); // its body was never loaded
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ(SA_MoveObjectIntoContainer(make(SAC_LASER), ship), 1);
}

TEST_F(ObjectRemovalTest, MovingOutOfASectorLeavesTheSceneOnlyWhileTheWorldIsShown)
{
    B3DScene* scene = B3D_SceneAlloc();
    SceneSlots slots = {};
    slots.scenes[SCENE_SECTOR] = scene;
    // The global points at a local, so it is reset to null before the test returns.
    gSceneSlots = &slots;
    SAObject* sector = makeSector();
    SAObject* station = make(SAC_STATION);
    SAObject* other = make(SAC_STATION);
    SAObject* ship = make(SAC_SHIP, 1);
    SA_MoveObjectIntoContainer(ship, sector);
    // The instance is put into the scene by hand, so each check below depends only on whether the
    // move takes it out again.
    B3D_InstAddToScene(ship->inst, scene);
    gObjectBase->worldShown = 1;
    ASSERT_EQ(SA_MoveObjectIntoContainer(ship, station), 1);
    EXPECT_EQ(ship->inst->scene, nullptr);
    EXPECT_EQ(ship->container, station);
    // Station to station touches no scene.
    B3D_InstAddToScene(ship->inst, scene);
    ASSERT_EQ(SA_MoveObjectIntoContainer(ship, other), 1);
    EXPECT_EQ(ship->inst->scene, scene);
    gObjectBase->worldShown = 0;
    // Back in the sector with the world hidden, the same move from sector to station as at the
    // start must now leave the scene alone. Only worldShown differs.
    SA_MoveObjectIntoContainer(ship, sector);
    ASSERT_EQ(SA_MoveObjectIntoContainer(ship, station), 1);
    EXPECT_EQ(ship->inst->scene, scene) << "a hidden world leaves the instances alone";
    // The objects go first, as the ship's instance is still in the scene at this point.
    SA_FreeAllObjects();
    B3D_SceneFree(scene);
    gSceneSlots = nullptr;
}

TEST_F(ObjectRemovalTest, AMoveIntoItselfItsContentsOrAnObjectWithoutContentsIsRefused)
{
    SAObject* station = make(SAC_STATION);
    SAObject* ship = make(SAC_SHIP, 0);
    SAObject* laser = make(SAC_LASER);
    ASSERT_EQ(SA_MoveObjectIntoContainer(ship, station), 1);
    EXPECT_EQ(SA_MoveObjectIntoContainer(station, station), 0);
    // The ship is inside the station, so this move would close a loop of containers, and walks
    // over contents or up the containers would never end.
    EXPECT_EQ(SA_MoveObjectIntoContainer(station, ship), 0);
    EXPECT_EQ(SA_MoveObjectIntoContainer(ship, laser), 0);
    EXPECT_EQ(station->container, nullptr);
}

TEST_F(ObjectRemovalTest, FreeingAnObjectAnswersTheScriptWaitingOnIt)
{
    SAObject* ship = make(SAC_SHIP, 1);
    SAObject* sector = makeSector();
    // std::nullopt: the move command is left waiting with handle 7, and its answer comes later.
    EXPECT_EQ(sa("SA_MovePos", {ship->id, 0, 0, 0, 100}, 7), std::nullopt);
    // The sector's waiter is entered by hand with handle 8. The two objects thus wait by different
    // routes: the sector's answer, 0, is sent during the free, while the ship's answer, 3, needs a
    // frame to run.
    sector->waitSlot = kWorldRequesterSlot;
    sector->waitHandle = 8;
    SA_FreeObject(ship);
    SA_FreeObject(sector);
    EXPECT_EQ(takeReplies(), (std::vector<WorldReply> {{8, 0}})) << "the sector's take waiter at once";
    EXPECT_EQ(frame(), (std::vector<WorldReply> {{7, 3}})) << "the command's waiter when its task runs";
}

TEST_F(ObjectRemovalTest, AMoveIntoACapturingShipAnswersItsWaiterOne)
{
    SAObject* ship = make(SAC_SHIP, 0);
    SAObject* prey = make(SAC_SHIP, 1);
    EXPECT_EQ(sa("SA_CaptureObject", {ship->id, prey->id}, 4), std::nullopt);
    ASSERT_EQ(SA_ShipData(ship)->courseType, CourseCapture);
    EXPECT_EQ(SA_MoveObjectIntoContainer(prey, ship), 1);
    // The waiter is released during the move itself, though its answer, 1, is only delivered with
    // the next frame.
    EXPECT_EQ(ship->waitSlot, 0);
    EXPECT_EQ(frame(), (std::vector<WorldReply> {{4, 1}}));
}

TEST_F(ObjectRemovalTest, StopTakeActsOnSectorObjectsOnly)
{
    SAObject* sector = makeSector(1);
    SAObject* ship = make(SAC_SHIP, 1);
    SA_MoveObjectIntoContainer(ship, sector);
    SAObject* station = make(SAC_STATION);
    SAObject* cargo = make(11);
    SA_MoveObjectIntoContainer(cargo, station);
    // The command answers 0 whether or not it did anything, so the effect shows only in the
    // contents: the station keeps its cargo, the sector is emptied but stays in its slot.
    EXPECT_EQ(sa("SA_StopTake", {station->id}), 0);
    EXPECT_EQ(cargo->container, station);
    EXPECT_EQ(sa("SA_StopTake", {sector->id}), 0);
    EXPECT_TRUE(SYS_IsListEmpty(SA_Contents(sector)));
    EXPECT_EQ(gObjectBase->sectors[1], sector);
    EXPECT_FALSE(scriptError());
}

TEST_F(ObjectRemovalTest, FreeingAllObjectsEmptiesTheSlotsAndKeepsTheBase)
{
    makeSector(0);
    makeSector(0); // displaced: it stays in the list, and is freed all the same
    makeSector(3);
    // These two are plain shortcuts into the object list and would dangle if freeing all objects
    // did not reset them.
    gObjectBase->playerShip = make(SAC_SHIP, 1);
    gObjectBase->cameraObject = make(SAC_CAMERA);
    SA_FreeAllObjects();
    EXPECT_TRUE(SYS_IsListEmpty(&gObjectBase->objects));
    EXPECT_EQ(gObjectBase->ids->count, 0u);
    for (SAObject* sector : gObjectBase->sectors)
        EXPECT_EQ(sector, nullptr);
    EXPECT_EQ(gObjectBase->playerShip, nullptr);
    EXPECT_EQ(gObjectBase->cameraObject, nullptr);
    // The base must still accept new objects after being emptied.
    EXPECT_NE(make(SAC_SHIP, 1), nullptr);
}

TEST_F(ObjectRemovalTest, ReferencesAreCountedOnTheirTargetAndGoWithTheirHolder)
{
    SAObject* ship = make(SAC_SHIP, 1);
    SAObject* hunter = make(SAC_SHIP, 1);
    SAObject* missile = make(SAC_MISSILE);
    SA_ShipData(hunter)->target = ship;
    // Plain assignment to these fields adjusts the counter on the target: hunter's target, its
    // fifth threat and the missile's target make 3.
    SA_ShipData(hunter)->threats[4] = ship; // beyond the count: still a reference of the record
    SA_MissileData(missile)->target = ship;
    EXPECT_EQ(ship->referenceCount, 3);
    // Reassigning gives up the old target and takes the new one: ship goes from 3 to 2, hunter
    // from 0 to 1.
    SA_MissileData(missile)->target = hunter;
    EXPECT_EQ(ship->referenceCount, 2);
    EXPECT_EQ(hunter->referenceCount, 1);
    // The hunter's record held the two references left on ship, so its end brings the count to 0.
    // It was itself the missile's target, so that pointer is cleared in the same call.
    SA_FreeObject(hunter);
    EXPECT_EQ(ship->referenceCount, 0);
    EXPECT_EQ(SA_MissileData(missile)->target, nullptr);
}

TEST_F(ObjectRemovalTest, TheTeardownStopsTheScriptsAndFreesObjectsAndScenes)
{
    // The loaded program is dropped first, as this case brings its own. Each script function
    // multiplies calls by 10 and adds its digit, so the value spells the order of the calls: 0, 1,
    // 12, 123, 1234. A skipped, repeated or swapped call gives another number.
    SE_FreeProgram();
    const char* source = R"(
.global calls = 0
.object 2100
    .func Stop()
        load @calls
        push 10
        mul
        push 1
        add
        store @calls
        return 0
    .endf
    .func Exit()
        load @calls
        push 10
        mul
        push 2
        add
        store @calls
        return 0
    .endf
.endobj
.object 2000
    .func Destroy()
        load @calls
        push 10
        mul
        push 3
        add
        store @calls
        return 0
    .endf
    .func DestroyStaticData()
        load @calls
        push 10
        mul
        push 4
        add
        store @calls
        return 0
    .endf
.endobj
)";
    const scasm::Assembly assembly = scasm::assemble(source);
    ASSERT_TRUE(assembly.ok()) << assembly.messages();
    folder_.write("L/003.obj", assembly.program);
    folder_.write("L/003.pch", assembly.stackFile);
    ASSERT_EQ(SE_LoadProgram(3), 1);
    ASSERT_NE(GS_OpenGalaxyBase(), nullptr);
    gGalaxyBase->worldBuilt = 1;
    gGalaxyBase->worldInitialised = 1;
    SceneSlots slots = {};
    slots.scenes[SCENE_SECTOR] = B3D_SceneAlloc();
    slots.scenes[SCENE_COMP2] = B3D_SceneAlloc();
    gSceneSlots = &slots;
    SAObject* sector = makeSector();
    SA_MoveObjectIntoContainer(make(SAC_SHIP, 1), sector);
    // An instance with no object behind it: freeing the objects doesn't reach it, so the final
    // count of 0 shows that freeing the scene does.
    B3D_InstAddToScene(B3D_InstAlloc(), slots.scenes[SCENE_SECTOR]);
    static std::vector<int32_t> hooks;
    hooks.clear();
    // Records calls at that moment: 1 means that only Stop had run. The other hook records 100
    // plus its argument, so 100 stands for a call with 0.
    gWorldHooks.closeCockpitScene = [] { hooks.push_back(gStoryBase->globals[0]); };
    gWorldHooks.unloadLocation = [](int32_t freeAll) { hooks.push_back(100 + freeAll); };

    SA_TeardownWorld();
    EXPECT_EQ(gStoryBase->globals[0], 1234) << "Stop, then Exit, Destroy and DestroyStaticData";
    EXPECT_EQ(hooks, (std::vector<int32_t> {1, 100})) << "the cockpit closes after Stop, the location last";
    EXPECT_EQ(gObjectBase->ids->count, 0u);
    EXPECT_EQ(gObjectBase->sectors[0], nullptr);
    for (B3DScene* scene : slots.scenes)
        EXPECT_EQ(scene, nullptr);
    EXPECT_EQ(gB3DBase->instances->count, 0u);
    EXPECT_EQ(gGalaxyBase->worldBuilt, 0);
    EXPECT_EQ(gGalaxyBase->worldInitialised, 0);
    gSceneSlots = nullptr;
    GS_CloseGalaxyBase();
}
