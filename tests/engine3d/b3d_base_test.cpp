/*
 * Checks what the open 3D base holds: its library slot and start values, the scale taken from the
 * screen bitmap, the lookup tables and the flare-check scene. The tests make records through the
 * alloc calls or makeBody, find them again by id or number, and read results straight from the
 * lists, tables and fields of gB3DBase. B3D_FreeWorld is the other main path, tested for what it
 * drops and for what has to outlive it. The screen bitmap and gSceneSlots point at locals during a
 * test, so both are reset before that test ends.
 */
#include "engine3d/b3d_base.h"

#include <gtest/gtest.h>

#include "tests/engine3d/engine3d_fixture.h"

using B3DBaseTest = Engine3DTest;

TEST_F(B3DBaseTest, OpensWithItsLibraryInSlot16AndTheDetailScaleOne)
{
    const LibrarySlot& slot = gStoryBase->slots[SLOT_B3D];
    EXPECT_EQ(slot.dispatcher, B3D_Dispatch);
    EXPECT_EQ(slot.completion, nullptr);
    EXPECT_EQ(slot.secondCallback, nullptr);
    EXPECT_EQ(slot.names, kB3DNames);
    EXPECT_EQ(gB3DBase->detailScale, kFixedOne);
    EXPECT_EQ(gB3DBase->textureFormats[0], 0);
    EXPECT_EQ(gB3DBase->textureFormats[1], 0);
    EXPECT_EQ(gB3DBase->engineFlags, 0u);
    for (const ListHead* list : {&gB3DBase->bodies, &gB3DBase->sceneList, &gB3DBase->unattached,
             &gB3DBase->renderNodes[0], &gB3DBase->renderNodes[1]})
        EXPECT_TRUE(SYS_IsListEmpty(list));
    for (IdTable* table : {gB3DBase->instances, gB3DBase->scenes, gB3DBase->bodyTable, gB3DBase->cuts,
             gB3DBase->takes, gB3DBase->textures}) {
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->count, 0u);
    }
}

TEST_F(B3DBaseTest, TakesHalfTheScreenWidthAndAQuarterMoreAsTheProjectionScale)
{
    // The half width is cut to a whole number before the scale is taken: 639 gives 319, and 319 *
    // 1.25 = 398.75 rounds to 399. 641 gives 320 and 400, just as 640 does.
    struct Case {
        int16_t width;
        int32_t half;
        int32_t projection;
    };
    // 1.25 times the half width, rounded half up: 1.25 gives 1, 2.5 gives 3, 3.75 gives 4.
    const Case cases[] = {
        {640, 320, 400},
        {639, 319, 399},
        {641, 320, 400},
        {2, 1, 1},
        {4, 2, 3},
        {6, 3, 4},
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        RBM bitmap = {};
        bitmap.width = c.width;
        B3D_SetScreenBitmap(&bitmap);
        EXPECT_EQ(gB3DBase->screenBitmap, &bitmap);
        EXPECT_EQ(gB3DBase->halfScreenWidth, c.half) << "width " << c.width;
        EXPECT_EQ(gB3DBase->projectionScale, c.projection) << "width " << c.width;
    }
    // The base keeps the bitmap's address, and the last one was a local of the loop, so the
    // fixture's bitmap goes back in.
    B3D_SetScreenBitmap(&screen_);
}

TEST_F(B3DBaseTest, KeysTheBodyTableByTheBodyNumberPlusOne)
{
    // The key is the number plus one, so body 0 gets key 1 and key 0 is left to mean no body.
    B3DBody* zero = makeBody({0});
    B3DBody* seven = makeBody({7});
    // This number is 196615, with 7 in its low 16 bits and 3 above them. It is an entry of its own
    // under key 196616 and must not be mistaken for body 7.
    B3DBody* copy = makeBody({7 | 3 << 16});
    struct Case {
        int32_t key;
        B3DBody* body;
    };
    const Case cases[] = {
        {0, nullptr},
        {1, zero},
        {2, nullptr},
        {7, nullptr},
        {8, seven},
        {9, nullptr},
        {(7 | 3 << 16) + 1, copy},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SYS_IdTableFindRecord<B3DBody>(gB3DBase->bodyTable, c.key), c.body) << "key " << c.key;
    EXPECT_EQ(B3D_FindLoadedBody(0), zero);
    EXPECT_EQ(B3D_LoadBody(0), zero);
    // Number -1 turns into key 0, which finds nothing.
    EXPECT_EQ(B3D_FindLoadedBody(-1), nullptr);
    EXPECT_EQ(B3D_FindLoadedBody(7 | 3 << 16), copy);
    EXPECT_EQ(reinterpret_cast<B3DBody*>(SYS_FirstNode(&gB3DBase->bodies)), zero) << "load order";
}

TEST_F(B3DBaseTest, FreesTheWholeWorldButKeepsFlagsScaleScreenAndTables)
{
    makeBody({5});
    B3DScene* scene = B3D_SceneAlloc();
    B3D_SceneEnable(scene);
    B3DInstance* parent = B3D_InstAlloc();
    B3D_InstSetBody(parent, 5);
    B3D_InstAddToScene(parent, scene);
    B3D_InstAddToInst(B3D_LightAlloc(), parent);
    B3DInstance* camera = B3D_CameraAlloc();
    B3D_CameraAddToScene(camera, scene);
    B3D_InstAlloc(); // unattached
    B3D_AddLensFlare(B3D_LightAlloc()); // an unattached light whose flares stand in the flare-check scene
    auto* node = static_cast<RenderNode*>(B3D_AllocMem(sizeof(RenderNode), MEMF_CLEAR));
    SYS_AddTail(&gB3DBase->renderNodes[1], &node->node);
    // The take refers to a record that the scene also holds. Freeing it by both ways would free it
    // twice.
    auto* take = static_cast<J3DTake*>(B3D_AllocCutMem(sizeof(J3DTake), MEMF_CLEAR));
    take->actorCount = 2;
    take->actors = static_cast<B3DInstance**>(B3D_AllocCutMem(2 * sizeof(B3DInstance*), MEMF_CLEAR));
    take->actors[0] = parent;
    take->id = SYS_IdTableNewId(gB3DBase->takes, reinterpret_cast<intptr_t>(take));
    // Both values differ from those of a newly opened base, so a reset would show.
    gB3DBase->engineFlags = 0x8001;
    gB3DBase->detailScale = 0x8000;
    // The table's address is kept to show that the free empties the table and does not make a new
    // one.
    IdTable* instances = gB3DBase->instances;
    SceneSlots slots = {};
    slots.scenes[SCENE_SECTOR] = scene;
    slots.take = take;
    gSceneSlots = &slots;

    B3D_FreeWorld();

    gSceneSlots = nullptr;
    EXPECT_EQ(slots.scenes[SCENE_SECTOR], nullptr) << "the views forget what was freed";
    EXPECT_EQ(slots.take, nullptr);

    EXPECT_EQ(gB3DBase->instances, instances);
    for (IdTable* table : {gB3DBase->instances, gB3DBase->scenes, gB3DBase->bodyTable, gB3DBase->takes})
        EXPECT_EQ(table->count, 0u);
    for (const ListHead* list : {&gB3DBase->bodies, &gB3DBase->sceneList, &gB3DBase->unattached,
             &gB3DBase->renderNodes[0], &gB3DBase->renderNodes[1]})
        EXPECT_TRUE(SYS_IsListEmpty(list));
    EXPECT_EQ(gB3DBase->flareCheckScene, nullptr);
    EXPECT_EQ(gB3DBase->flareProbe, nullptr);
    EXPECT_EQ(gB3DBase->engineFlags, 0x8001u);
    EXPECT_EQ(gB3DBase->detailScale, 0x8000);
    EXPECT_EQ(gB3DBase->screenBitmap, &screen_);
    EXPECT_EQ(device_->viewports.size(), 0u) << "the enabled scene gave its viewport back";
    EXPECT_EQ(count(D3DCall::CreateLight), count(D3DCall::ReleaseLight));
}

TEST_F(B3DBaseTest, MakesTheFlareCheckSceneAgainAfterTheWorldWasFreed)
{
    makeBody({kFlareProbeBody});
    B3DScene* first = B3D_EnsureFlareCheck();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(B3D_EnsureFlareCheck(), first) << "made once";
    B3DInstance* probe = gB3DBase->flareProbe;
    ASSERT_NE(probe, nullptr);
    EXPECT_STREQ(probe->name, "LENSFLARECHECK");
    EXPECT_EQ(probe->bodyNumber, kFlareProbeBody);
    EXPECT_TRUE(inList(&gB3DBase->unattached, probe));
    ASSERT_NE(first->camera, nullptr);
    EXPECT_STREQ(first->camera->name, "Lensflare Camera");
    EXPECT_EQ(first->camera->scene, first);
    EXPECT_FALSE(first->flags & B3DSF_ENABLED);
    int32_t firstScene = first->id;
    int32_t firstProbe = probe->id;

    B3D_FreeWorld();
    makeBody({kFlareProbeBody});
    B3DScene* second = B3D_EnsureFlareCheck();
    ASSERT_NE(second, nullptr);
    // The ids must be new ones, or an id kept from before the free would name a different record.
    EXPECT_NE(second->id, firstScene);
    ASSERT_NE(gB3DBase->flareProbe, nullptr);
    EXPECT_NE(gB3DBase->flareProbe->id, firstProbe);
    EXPECT_EQ(B3D_FindInst(firstProbe), nullptr);
    EXPECT_EQ(instanceCount(), 2u) << "the new camera and the new probe";
}

TEST_F(B3DBaseTest, ReplacesAProbeLeftFromAFlareCheckSceneFreedOnItsOwn)
{
    B3DScene* scene = B3D_EnsureFlareCheck();
    int32_t oldProbe = gB3DBase->flareProbe->id;
    // The probe stands in the unattached list and not in the scene, so freeing only the scene
    // leaves it behind.
    B3D_SceneFree(scene);
    EXPECT_EQ(gB3DBase->flareCheckScene, nullptr);
    ASSERT_NE(B3D_EnsureFlareCheck(), nullptr);
    EXPECT_EQ(B3D_FindInst(oldProbe), nullptr);
    EXPECT_NE(gB3DBase->flareProbe, nullptr);
}

TEST_F(B3DBaseTest, LooksRecordsUpByTheirIds)
{
    B3DInstance* record = B3D_InstAlloc();
    B3DScene* scene = B3D_SceneAlloc();
    EXPECT_EQ(B3D_FindInst(record->id), record);
    EXPECT_EQ(B3D_FindScene(scene->id), scene);
    EXPECT_EQ(B3D_FindInst(0), nullptr);
    EXPECT_EQ(B3D_FindInst(record->id + 1), nullptr);
    EXPECT_EQ(B3D_FindScene(scene->id + 1), nullptr);
}
