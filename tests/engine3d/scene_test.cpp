/*
 * Checks how scenes, instance trees, cameras and lights are linked, and which device calls those
 * links cause on the recording back end. The tests build records with the fixture and the alloc
 * functions, change links or flags, then read both the record fields and the log of device calls.
 * The lists in gB3DBase, the call log, the scene slots and the dust globals are shared state, so
 * many tests reset the log just before the step they measure. The main rule under test is that a
 * record in an ordinary scene is uploaded while that scene is enabled, and that a link change
 * moves the device side along with it.
 */
#include "engine3d/scene.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "tests/engine3d/engine3d_fixture.h"

namespace {

// The light sits between root and leaf on purpose. It leaves device calls that can be counted and
// tied to a viewport, while the leaf shows that a change reaches the grandchildren and not just
// the direct children.
class SceneTest : public Engine3DTest {
protected:
    // A light (uploaded through the device) and an instance showing a loaded body, in a tree.
    struct Tree {
        B3DInstance* root;
        B3DInstance* light;
        B3DInstance* leaf;
    };
    Tree tree()
    {
        // Several tests call tree() more than once, so body 200 is made only when no earlier call
        // has loaded it.
        if (!B3D_FindLoadedBody(200))
            makeBody({200});
        Tree t = {B3D_InstAlloc(), B3D_LightAlloc(), B3D_InstAlloc()};
        B3D_InstSetBody(t.root, 200);
        B3D_InstSetBody(t.leaf, 200);
        // The links are made while no record is in a scene, so building a tree uploads nothing.
        // The root stays in the unattached list until a test adds it somewhere.
        B3D_InstAddToInst(t.light, t.root);
        B3D_InstAddToInst(t.leaf, t.light);
        return t;
    }
    // Reads the record's own flag, which root, light and leaf all carry once uploaded. A light
    // also has a deviceLight, which the tests check apart from this.
    static bool uploaded(const B3DInstance* r) { return r->flags & B3DF_UPLOADED; }
};

// One call of the stop hook, kept with the arguments it was given.
struct SoundStop {
    int32_t sample;
    int32_t channel;
};
// Lives at namespace level because the hook is a lambda without captures and could not reach a
// local vector.
std::vector<SoundStop> stops;

} // namespace

// Two scenes are needed here: with one, the head and the tail of the list would be the same node
// and the order would prove nothing.
TEST_F(SceneTest, AllocatesADisabledSceneWithTheWholeScreenAtTheTailOfTheList)
{
    B3DScene* first = B3D_SceneAlloc();
    B3DScene* scene = B3D_SceneAlloc();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(B3D_SceneOf(gB3DBase->sceneList.tailPred), scene);
    EXPECT_EQ(B3D_SceneOf(SYS_FirstNode(&gB3DBase->sceneList)), first);
    EXPECT_EQ(B3D_FindScene(scene->id), scene);
    EXPECT_EQ(scene->flags, 0u);
    EXPECT_EQ(scene->camera, nullptr);
    EXPECT_EQ(scene->viewport, nullptr);
    EXPECT_TRUE(SYS_IsListEmpty(&scene->instances));
    EXPECT_EQ(scene->rectangle[EDGE_UPPER], 0);
    EXPECT_EQ(scene->rectangle[EDGE_LOWER], kFixedOne);
    EXPECT_EQ(scene->rectangle[EDGE_LEFT], 0);
    EXPECT_EQ(scene->rectangle[EDGE_RIGHT], kFixedOne);
    // A quarter in 16.16, where kFixedOne is 65536.
    EXPECT_EQ(scene->focus, 0x4000);
    EXPECT_EQ(scene->deviceScale, 0.001f);
}

TEST_F(SceneTest, PlacesTheViewportByTheRectangleOnTheScreen)
{
    // The rectangle goes in as fractions of a 640 by 480 screen and comes out in pixels. Width and
    // height are the distance between two rounded edges: a left edge of 52 rounds to 1 and leaves
    // 640 - 1 = 639, while 51 gives 0.498, rounds to 0 and keeps 640. In the first row the upper
    // edge 0x8000 is 240, so the height is 480 - 240 = 240.
    struct Case {
        Fixed upper, lower, left, right;
        int32_t x, y, width, height;
    };
    // Each edge is a rounded 16.16 product: 52 / 65536 of 640 is 0.508 and rounds to 1.
    const Case cases[] = {
        {0x8000, kFixedOne, 0, 0x8000, 0, 240, 320, 240},
        {0, kFixedOne, 0, kFixedOne, 0, 0, 640, 480},
        {0, kFixedOne, 51, kFixedOne, 0, 0, 640, 480},
        {0, kFixedOne, 52, kFixedOne, 1, 0, 639, 480},
        {0, kFixedOne, 53, kFixedOne, 1, 0, 639, 480},
        {0x4000, 0xC000, 0x4000, 0xC000, 160, 120, 320, 240},
    };
    for (const Case& c : cases) {
        // Clears the calls of the previous pass, including those from freeing its scene, so that
        // exactly one SetViewport is left to find.
        recording_d3d_reset();
        B3DScene* scene = B3D_SceneAlloc();
        scene->rectangle[EDGE_UPPER] = c.upper;
        scene->rectangle[EDGE_LOWER] = c.lower;
        scene->rectangle[EDGE_LEFT] = c.left;
        scene->rectangle[EDGE_RIGHT] = c.right;
        B3D_SceneEnable(scene);
        std::vector<D3DRecord> set = calls(D3DCall::SetViewport);
        ASSERT_EQ(set.size(), 1u);
        const D3DViewportDesc& v = set[0].viewport;
        EXPECT_EQ(v.x, c.x) << recording_d3d_describe(set[0]);
        EXPECT_EQ(v.y, c.y) << recording_d3d_describe(set[0]);
        EXPECT_EQ(v.width, c.width) << recording_d3d_describe(set[0]);
        EXPECT_EQ(v.height, c.height) << recording_d3d_describe(set[0]);
        // The scale is half the size in floating point, so a width of 639 must give 319.5 and not
        // 319.
        EXPECT_EQ(v.scaleX, c.width / 2.0f);
        EXPECT_EQ(v.scaleY, c.height / 2.0f);
        EXPECT_EQ(v.maxX, 1.0f);
        EXPECT_EQ(v.maxY, 1.0f);
        EXPECT_EQ(v.minZ, 0.1f);
        // Compared by bit pattern, so the exact float is required and no decimal rounding in the
        // test can hide a difference.
        EXPECT_EQ(std::bit_cast<uint32_t>(v.maxZ), 0x51ba43b7u);
        EXPECT_EQ(set[0].object, scene->viewport);
        B3D_SceneFree(scene);
    }
}

TEST_F(SceneTest, EnablingMakesTheViewportOnTheDeviceWithTheBackground)
{
    B3DScene* scene = B3D_SceneAlloc();
    B3D_SceneEnable(scene);
    ASSERT_NE(scene->viewport, nullptr);
    const std::vector<D3DRecord>& log = recording_d3d_log();
    // The whole log is checked, not just the presence of the calls: the viewport is created, added
    // to the device, placed, and only then given its background. A fifth call of any kind fails
    // the test.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].call, D3DCall::CreateViewport);
    EXPECT_EQ(log[1].call, D3DCall::AddViewport);
    EXPECT_EQ(log[1].other, scene->viewport);
    EXPECT_EQ(log[2].call, D3DCall::SetViewport);
    EXPECT_EQ(log[3].call, D3DCall::SetBackground);
    EXPECT_EQ(log[3].a, gBackgroundHandle);
    EXPECT_EQ(scene->viewport->background, gBackgroundHandle);
    // From here on the log holds only what disabling does.
    recording_d3d_reset();
    B3D_SceneDisable(scene);
    EXPECT_EQ(scene->viewport, nullptr);
    EXPECT_EQ(count(D3DCall::DeleteViewport), 1u);
    EXPECT_EQ(count(D3DCall::ReleaseViewport), 1u);
    EXPECT_TRUE(device_->viewports.empty());
}

// Enabling does not depend on the device: the enabled flag is set even when a viewport call fails,
// and a later R3D_CreateViewport can make up for it.
TEST_F(SceneTest, AViewportTheDeviceRefusesLeavesTheSceneEnabled)
{
    struct Case {
        D3DCall refused;
        bool kept; // the viewport stays in the field
    };
    // A refused create yields no object, so the field stays null. The add and the set come after
    // the create, so a refusal there leaves the viewport already made in the field.
    const Case cases[] = {
        {D3DCall::CreateViewport, false},
        {D3DCall::AddViewport, true},
        {D3DCall::SetViewport, true},
    };
    for (const Case& c : cases) {
        recording_d3d_reset();
        // The refusal is used up by the enable below, which is why the same call succeeds when
        // R3D_CreateViewport runs again in this pass.
        recording_d3d_fail(c.refused);
        B3DScene* scene = B3D_SceneAlloc();
        B3D_SceneEnable(scene);
        EXPECT_TRUE(scene->flags & B3DSF_ENABLED) << recording_d3d_name(c.refused);
        EXPECT_EQ(scene->viewport != nullptr, c.kept) << recording_d3d_name(c.refused);
        EXPECT_EQ(R3D_CreateViewport(scene), 1) << "the device takes it the next time";
        B3D_SceneFree(scene);
    }
    B3DScene* empty = B3D_SceneAlloc();
    // With the left edge at 0 as well, the width is 0 - 0 = 0 pixels, and R3D_CreateViewport
    // answers 0 for it.
    empty->rectangle[EDGE_RIGHT] = 0; // no width
    EXPECT_EQ(R3D_CreateViewport(empty), 0);
    EXPECT_EQ(R3D_ReleaseViewport(empty), 1);
    // Releasing a second time finds nothing left to give back and still answers 1.
    EXPECT_EQ(R3D_ReleaseViewport(empty), 1);
}

// Enable and disable act only on a change of state. Without that, a second enable would make
// another viewport and a second disable would release things twice.
TEST_F(SceneTest, EnablingAnEnabledSceneOrDisablingADisabledOneDoesNothing)
{
    B3DScene* scene = B3D_SceneAlloc();
    Tree t = tree();
    B3D_InstAddToScene(t.root, scene);
    B3D_SceneDisable(scene);
    // The empty log also shows that adding a tree to a disabled scene makes no device call.
    EXPECT_TRUE(recording_d3d_log().empty());
    B3D_SceneEnable(scene);
    // This local hides the fixture's calls() function for the rest of the test, so the log size is
    // read directly.
    size_t calls = recording_d3d_log().size();
    D3DViewport* viewport = scene->viewport;
    B3D_SceneEnable(scene);
    EXPECT_EQ(recording_d3d_log().size(), calls);
    EXPECT_EQ(scene->viewport, viewport);
    B3D_SceneDisable(scene);
    calls = recording_d3d_log().size();
    B3D_SceneDisable(scene);
    EXPECT_EQ(recording_d3d_log().size(), calls);
}

TEST_F(SceneTest, EnablingUploadsEveryTreeAndDisablingReleasesIt)
{
    B3DScene* scene = B3D_SceneAlloc();
    Tree t = tree();
    B3D_InstAddToScene(t.root, scene);
    // Joining a disabled scene sets the links but leaves the upload to the enable.
    for (B3DInstance* r : {t.root, t.light, t.leaf})
        EXPECT_FALSE(uploaded(r));
    B3D_SceneEnable(scene);
    for (B3DInstance* r : {t.root, t.light, t.leaf})
        EXPECT_TRUE(uploaded(r));
    // Only the light record puts something in the viewport's light list; root and leaf are
    // uploaded without adding to it.
    EXPECT_EQ(scene->viewport->lights.size(), 1u);
    B3D_SceneDisable(scene);
    for (B3DInstance* r : {t.root, t.light, t.leaf})
        EXPECT_FALSE(uploaded(r));
    EXPECT_EQ(t.light->deviceLight, nullptr);
    // The light left the viewport before the viewport went.
    std::vector<D3DCall> order;
    // Keeps just the two deletions whose order matters and drops the other calls.
    for (const D3DRecord& r : recording_d3d_log())
        if (r.call == D3DCall::DeleteLight || r.call == D3DCall::DeleteViewport)
            order.push_back(r.call);
    EXPECT_EQ(order, (std::vector<D3DCall> {D3DCall::DeleteLight, D3DCall::DeleteViewport}));
}

// A custom scene draws through its own routine, so it takes the enabled flag but gets no viewport
// and no uploads, neither on enable nor on restore.
TEST_F(SceneTest, ACustomSceneMakesNoViewportAndUploadsNothingWhenEnabled)
{
    B3DScene* scene = B3D_SceneAlloc();
    scene->flags |= B3DSF_CUSTOM;
    scene->render = [](B3DScene*) {};
    Tree t = tree();
    B3D_InstAddToScene(t.root, scene);
    B3D_SceneEnable(scene);
    EXPECT_TRUE(scene->flags & B3DSF_ENABLED);
    EXPECT_FALSE(uploaded(t.root));
    EXPECT_EQ(count(D3DCall::CreateViewport), 0u);
    EXPECT_EQ(R3D_SceneViewport(scene), nullptr);
    B3D_RestoreScenes();
    // Counted again because neither R3D_SceneViewport nor the restore may make a viewport for this
    // scene as a side effect.
    EXPECT_EQ(count(D3DCall::CreateViewport), 0u);
    B3D_SceneDisable(scene);
    EXPECT_NE(scene->render, nullptr) << "the routine stays";
}

// Covers the four on and off pairs, since a move is a release from the old scene followed by an
// upload for the new one, and either half may have nothing to do.
TEST_F(SceneTest, MovesARecordBetweenEnabledAndDisabledScenes)
{
    struct Case {
        bool aEnabled, bEnabled;
    };
    const Case cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    for (const Case& c : cases) {
        B3DScene* a = B3D_SceneAlloc();
        B3DScene* b = B3D_SceneAlloc();
        if (c.aEnabled)
            B3D_SceneEnable(a);
        if (c.bEnabled)
            B3D_SceneEnable(b);
        Tree t = tree();
        B3D_InstAddToScene(t.root, a);
        // A tree that joins an enabled scene is uploaded at once, without another enable.
        EXPECT_EQ(uploaded(t.light), c.aEnabled);
        // Drops the calls made while joining a, so the light calls counted below belong to the
        // move alone.
        recording_d3d_reset();
        B3D_InstAddToScene(t.root, b);
        std::string label
            = std::string("A ") + (c.aEnabled ? "on" : "off") + ", B " + (c.bEnabled ? "on" : "off");
        EXPECT_EQ(members(&a->instances).size(), 0u) << label;
        EXPECT_EQ(members(&b->instances), (std::vector<B3DInstance*> {t.root})) << label;
        EXPECT_FALSE(inList(&gB3DBase->unattached, t.root)) << label;
        for (B3DInstance* r : {t.root, t.light, t.leaf}) {
            EXPECT_EQ(r->scene, b) << label;
            EXPECT_EQ(uploaded(r), c.bEnabled) << label;
        }
        // Moving from on to on must give one DeleteLight on a's viewport and one AddLight on b's,
        // because the light has to leave the old viewport even though it stays uploaded in the
        // end. From off to off there is neither.
        std::vector<D3DRecord> deleted = calls(D3DCall::DeleteLight);
        std::vector<D3DRecord> added = calls(D3DCall::AddLight);
        ASSERT_EQ(deleted.size(), c.aEnabled ? 1u : 0u) << label;
        ASSERT_EQ(added.size(), c.bEnabled ? 1u : 0u) << label;
        if (c.aEnabled) {
            EXPECT_EQ(deleted[0].object, a->viewport) << label;
        }
        if (c.bEnabled) {
            EXPECT_EQ(added[0].object, b->viewport) << label;
        }
        B3D_SceneFree(a);
        B3D_SceneFree(b);
    }
    // Freeing b frees the moved tree with it, so four passes leave no record behind.
    EXPECT_EQ(instanceCount(), 0u);
}

TEST_F(SceneTest, AddingAChildToASceneDetachesItFromItsParent)
{
    B3DScene* a = B3D_SceneAlloc();
    B3DScene* b = B3D_SceneAlloc();
    B3D_SceneEnable(a);
    B3D_SceneEnable(b);
    Tree t = tree();
    B3D_InstAddToScene(t.root, a);
    // The light takes its leaf along, while the root stays behind in a with no children.
    B3D_InstAddToScene(t.light, b);
    EXPECT_EQ(t.light->parent, nullptr);
    EXPECT_TRUE(SYS_IsListEmpty(&t.root->children));
    EXPECT_EQ(members(&b->instances), (std::vector<B3DInstance*> {t.light}));
    EXPECT_EQ(t.leaf->scene, b);
    EXPECT_EQ(t.leaf->parent, t.light);
    EXPECT_EQ(t.root->scene, a);
    EXPECT_TRUE(uploaded(t.root));
    EXPECT_TRUE(uploaded(t.light));
    // Follows the device light back to its viewport, which shows that the device side moved and
    // not only the scene pointer.
    EXPECT_EQ(t.light->deviceLight->light->viewport, b->viewport);
}

TEST_F(SceneTest, TakingATopLevelRecordOutMovesItsTreeToTheUnattachedList)
{
    B3DScene* scene = B3D_SceneAlloc();
    B3D_SceneEnable(scene);
    Tree t = tree();
    B3D_InstAddToScene(t.root, scene);
    B3D_InstDeleteFromScene(t.root, scene);
    EXPECT_TRUE(SYS_IsListEmpty(&scene->instances));
    // Only the root enters the unattached list, at its tail. The light and the leaf stay reachable
    // through their parents.
    EXPECT_EQ(members(&gB3DBase->unattached).back(), t.root);
    EXPECT_EQ(members(&t.root->children), (std::vector<B3DInstance*> {t.light}));
    for (B3DInstance* r : {t.root, t.light, t.leaf}) {
        EXPECT_EQ(r->scene, nullptr);
        EXPECT_FALSE(uploaded(r));
    }
}

// Taking out a child differs from taking out a top-level record: the subtree loses its scene and
// uploads but stays under its parent, so a parent can be in a scene while its child is not.
TEST_F(SceneTest, TakingAChildOutClearsOnlyItsOwnSubtree)
{
    B3DScene* scene = B3D_SceneAlloc();
    B3D_SceneEnable(scene);
    Tree t = tree();
    B3D_InstAddToScene(t.root, scene);
    B3D_InstDeleteFromScene(t.light, scene);
    EXPECT_EQ(t.root->scene, scene);
    EXPECT_TRUE(uploaded(t.root));
    EXPECT_EQ(t.light->scene, nullptr);
    EXPECT_EQ(t.leaf->scene, nullptr);
    EXPECT_FALSE(uploaded(t.light));
    EXPECT_FALSE(uploaded(t.leaf));
    EXPECT_EQ(t.light->parent, t.root) << "a child keeps its place";
    EXPECT_FALSE(inList(&gB3DBase->unattached, t.light));
    // Enabling again uploads only what is in the scene.
    B3D_SceneDisable(scene);
    // The parent link is not enough for an upload: the light still hangs under the uploaded root,
    // but its scene is null, so it and its leaf are passed over.
    B3D_SceneEnable(scene);
    EXPECT_TRUE(uploaded(t.root));
    EXPECT_FALSE(uploaded(t.light));
    EXPECT_FALSE(uploaded(t.leaf));
}

TEST_F(SceneTest, ARecordOutsideTheSceneIsLeftAlone)
{
    B3DScene* a = B3D_SceneAlloc();
    B3DScene* b = B3D_SceneAlloc();
    B3D_SceneEnable(a);
    Tree t = tree();
    B3D_InstAddToScene(t.root, a);
    recording_d3d_reset();
    // Three calls that must change nothing: the wrong scene, no scene and no record. The empty log
    // shows that the tree was not even released and uploaded again.
    B3D_InstDeleteFromScene(t.root, b);
    B3D_InstDeleteFromScene(t.root, nullptr);
    B3D_InstDeleteFromScene(nullptr, a);
    EXPECT_EQ(t.root->scene, a);
    EXPECT_TRUE(uploaded(t.light));
    EXPECT_TRUE(recording_d3d_log().empty());
}

TEST_F(SceneTest, PuttingAnUnattachedRecordUnderAParentInAnEnabledSceneUploadsIt)
{
    B3DScene* scene = B3D_SceneAlloc();
    B3D_SceneEnable(scene);
    Tree t = tree();
    B3DInstance* parent = B3D_InstAlloc();
    B3D_InstAddToScene(parent, scene);
    // The scene comes from the new parent and is passed down the whole tree, so the records are
    // uploaded although none was added to the scene directly.
    B3D_InstAddToInst(t.root, parent);
    EXPECT_FALSE(inList(&gB3DBase->unattached, t.root));
    EXPECT_EQ(members(&parent->children), (std::vector<B3DInstance*> {t.root}));
    for (B3DInstance* r : {t.root, t.light, t.leaf}) {
        EXPECT_EQ(r->scene, scene);
        EXPECT_TRUE(uploaded(r));
    }
    // Under a parent in no scene, the tree leaves its scene.
    B3DInstance* loose = B3D_InstAlloc();
    B3D_InstAddToInst(t.root, loose);
    for (B3DInstance* r : {t.root, t.light, t.leaf}) {
        EXPECT_EQ(r->scene, nullptr);
        EXPECT_FALSE(uploaded(r));
    }
    EXPECT_TRUE(scene->viewport->lights.empty());
}

// A record may not go under itself or under one of its descendants, as that would close the tree
// into a ring that a walk over the children would never leave.
TEST_F(SceneTest, RefusesAParentInTheRecordsOwnTree)
{
    Tree t = tree();
    B3DInstance* sibling = B3D_InstAlloc();
    B3D_InstAddToInst(sibling, t.root);
    struct Case {
        B3DInstance* record;
        B3DInstance* parent;
        bool refused;
    };
    // The order matters. The four refused rows must leave the tree as it was built, and the last
    // row, which is allowed, then moves the leaf from the light to the sibling. The checks after
    // the loop describe the tree after that move.
    const Case cases[] = {
        {t.root, t.root, true},
        {t.root, t.light, true},
        {t.root, t.leaf, true},
        {t.light, t.leaf, true},
        {t.leaf, sibling, false},
    };
    for (const Case& c : cases) {
        B3DInstance* before = c.record->parent;
        B3D_InstAddToInst(c.record, c.parent);
        EXPECT_EQ(c.record->parent, c.refused ? before : c.parent);
    }
    EXPECT_EQ(members(&t.root->children), (std::vector<B3DInstance*> {t.light, sibling}));
    EXPECT_TRUE(SYS_IsListEmpty(&t.light->children));
    EXPECT_EQ(members(&sibling->children), (std::vector<B3DInstance*> {t.leaf}));
    // Freeing the root takes the light, the sibling and the moved leaf with it.
    B3D_InstFree(t.root);
    EXPECT_EQ(instanceCount(), 0u);
}

// A camera is tied to a scene through scene->camera and not through the list of instances. The
// instance functions therefore ignore it, both as the record to add and as the parent to add to.
TEST_F(SceneTest, ACameraNeverEntersAnInstanceList)
{
    B3DScene* scene = B3D_SceneAlloc();
    B3DInstance* camera = B3D_CameraAlloc();
    B3DInstance* record = B3D_InstAlloc();
    B3D_CameraAddToScene(camera, scene);
    B3D_InstAddToScene(camera, scene);
    EXPECT_TRUE(SYS_IsListEmpty(&scene->instances));
    EXPECT_EQ(camera->scene, scene);
    B3D_InstAddToInst(camera, record);
    EXPECT_TRUE(SYS_IsListEmpty(&record->children));
    B3D_InstAddToInst(record, camera);
    EXPECT_TRUE(SYS_IsListEmpty(&camera->children));
    B3D_InstDeleteFromScene(camera, scene);
    EXPECT_EQ(camera->scene, scene) << "taking a camera out of a scene leaves its camera link";
    EXPECT_EQ(scene->camera, camera);
    B3D_CameraAddToScene(record, scene);
    EXPECT_EQ(scene->camera, camera) << "only a camera becomes one";
}

// The link between camera and scene is one to one. A new link clears the old partner on either
// side, so no scene or camera keeps a pointer to one that has moved on.
TEST_F(SceneTest, LinkingACameraToASecondSceneUnlinksItFromTheFirst)
{
    B3DScene* a = B3D_SceneAlloc();
    B3DScene* b = B3D_SceneAlloc();
    B3DInstance* camera = B3D_CameraAlloc();
    B3DInstance* other = B3D_CameraAlloc();
    B3D_CameraAddToScene(camera, a);
    EXPECT_EQ(a->camera, camera);
    EXPECT_EQ(camera->scene, a);
    B3D_CameraAddToScene(camera, b);
    EXPECT_EQ(a->camera, nullptr);
    EXPECT_EQ(b->camera, camera);
    EXPECT_EQ(camera->scene, b);
    EXPECT_TRUE(inList(&gB3DBase->unattached, camera)) << "a camera stays in its list";
    // A second camera of b takes the place; the first forgets b.
    B3D_CameraAddToScene(other, b);
    EXPECT_EQ(b->camera, other);
    EXPECT_EQ(camera->scene, nullptr);
    // The id is saved first because freeing the scene also frees its camera, and the record cannot
    // be read after that.
    int32_t otherId = other->id;
    B3D_SceneFree(b);
    EXPECT_EQ(B3D_FindInst(otherId), nullptr);
    EXPECT_EQ(camera->scene, nullptr);
    // This camera had been replaced in b, so freeing b left it alone and the test has to free it.
    B3D_InstFree(camera);
}

TEST_F(SceneTest, UnlinksOnlyACameraAndASceneThatAreLinked)
{
    B3DScene* a = B3D_SceneAlloc();
    B3DScene* b = B3D_SceneAlloc();
    B3DInstance* ca = B3D_CameraAlloc();
    B3DInstance* cb = B3D_CameraAlloc();
    B3D_CameraAddToScene(ca, a);
    B3D_CameraAddToScene(cb, b);
    // Both arguments are linked, but not to each other, so both links must survive the call.
    B3D_CameraDeleteFromScene(ca, b);
    EXPECT_EQ(b->camera, cb);
    EXPECT_EQ(ca->scene, a);
    B3D_CameraDeleteFromScene(ca, a);
    EXPECT_EQ(a->camera, nullptr);
    EXPECT_EQ(ca->scene, nullptr);
}

TEST_F(SceneTest, FreeingASceneFreesItsCameraAndEveryRecordInIt)
{
    B3DScene* scene = B3D_SceneAlloc();
    B3D_SceneEnable(scene);
    Tree t = tree();
    B3D_InstAddToScene(t.root, scene);
    B3D_InstAddToScene(B3D_InstAlloc(), scene);
    B3DInstance* camera = B3D_CameraAlloc();
    B3D_CameraAddToScene(camera, scene);
    // Belongs to no scene and must be the one record left at the end.
    B3DInstance* outside = B3D_InstAlloc();
    SceneSlots slots = {};
    slots.scenes[SCENE_CUT] = scene;
    // The slots are a local, so the global pointer is set only around the free and cleared before
    // the function returns.
    gSceneSlots = &slots;
    int32_t id = scene->id;
    B3D_SceneFree(scene);
    gSceneSlots = nullptr;
    EXPECT_EQ(B3D_FindScene(id), nullptr);
    EXPECT_EQ(slots.scenes[SCENE_CUT], nullptr) << "the slot forgets the freed scene";
    EXPECT_EQ(instanceCount(), 1u);
    EXPECT_EQ(B3D_FindInst(outside->id), outside);
    EXPECT_TRUE(SYS_IsListEmpty(&gB3DBase->sceneList));
    EXPECT_TRUE(device_->viewports.empty());
    // Each light made on the device was given back, whatever the number.
    EXPECT_EQ(count(D3DCall::CreateLight), count(D3DCall::ReleaseLight));
}

// Clearing is the counterpart of freeing: the records and the camera are unlinked and released
// from the device but live on, and the scene stays enabled, with no camera.
TEST_F(SceneTest, ClearingASceneFreesNothing)
{
    B3DScene* scene = B3D_SceneAlloc();
    B3D_SceneEnable(scene);
    Tree t = tree();
    B3DInstance* second = B3D_InstAlloc();
    B3D_InstAddToScene(t.root, scene);
    B3D_InstAddToScene(second, scene);
    B3DInstance* camera = B3D_CameraAlloc();
    B3D_CameraAddToScene(camera, scene);
    uint32_t records = instanceCount();
    B3D_SceneClear(scene);
    EXPECT_EQ(instanceCount(), records);
    EXPECT_TRUE(SYS_IsListEmpty(&scene->instances));
    std::vector<B3DInstance*> unattached = members(&gB3DBase->unattached);
    ASSERT_GE(unattached.size(), 2u);
    // The top-level records join the tail in the order they had in the scene. The camera was in
    // this list all along, so it stands before them and the test counts from the back.
    EXPECT_EQ(unattached[unattached.size() - 2], t.root);
    EXPECT_EQ(unattached.back(), second);
    for (B3DInstance* r : {t.root, t.light, t.leaf, second}) {
        EXPECT_EQ(r->scene, nullptr);
        EXPECT_FALSE(uploaded(r));
    }
    EXPECT_EQ(scene->camera, nullptr);
    EXPECT_EQ(camera->scene, nullptr);
    EXPECT_TRUE(scene->flags & B3DSF_ENABLED);
}

TEST_F(SceneTest, RestoresTheViewportsAndUploadsOfEveryEnabledScene)
{
    B3DScene* on = B3D_SceneAlloc();
    B3DScene* off = B3D_SceneAlloc();
    Tree a = tree();
    Tree b = tree();
    B3D_InstAddToScene(a.root, on);
    B3D_InstAddToScene(b.root, off);
    B3D_SceneEnable(on);
    // What a device re-open does first: the device side goes, the scene stays enabled.
    B3D_ReleaseInstTree(a.root);
    R3D_ReleaseViewport(on);
    ASSERT_EQ(on->viewport, nullptr);
    recording_d3d_reset();
    B3D_RestoreScenes();
    EXPECT_NE(on->viewport, nullptr);
    // The disabled scene gets no viewport, and its tree stays off the device as well.
    EXPECT_EQ(off->viewport, nullptr);
    EXPECT_EQ(count(D3DCall::CreateViewport), 1u);
    for (B3DInstance* r : {a.root, a.light, a.leaf})
        EXPECT_TRUE(uploaded(r));
    for (B3DInstance* r : {b.root, b.light, b.leaf})
        EXPECT_FALSE(uploaded(r));
    // A viewport still in place is given back before the new one is made.
    recording_d3d_reset();
    // This time only the tree is released, so the restore finds the old viewport still in the
    // field.
    B3D_ReleaseInstTree(a.root);
    B3D_RestoreScenes();
    EXPECT_EQ(count(D3DCall::ReleaseViewport), 1u);
    // One and not two: had the old viewport been kept on the device, it would be counted beside
    // the new one.
    EXPECT_EQ(device_->viewports.size(), 1u);
}

TEST_F(SceneTest, TheGalaxySceneHasItsCamera)
{
    B3DScene* galaxy = B3D_AllocGalaxyScene();
    ASSERT_NE(galaxy, nullptr);
    ASSERT_NE(galaxy->camera, nullptr);
    EXPECT_STREQ(galaxy->camera->name, "Galaxy Camera");
    EXPECT_EQ(galaxy->camera->scene, galaxy);
    EXPECT_TRUE(galaxy->camera->flags & B3DF_CAMERA);
    for (Fixed p : galaxy->camera->position)
        EXPECT_EQ(p, 0);
    B3D_SceneEnable(galaxy);
    // Gives the scene a tree of its own, so that the count of 0 below proves the free takes
    // ordinary records as well as the camera.
    B3D_InstAddToScene(tree().root, galaxy);
    SceneSlots slots = {};
    slots.scenes[SCENE_GALAXY] = galaxy;
    // Set for the free alone, which must clear the slot that names the scene; the pointer goes
    // back to null before the local slots end.
    gSceneSlots = &slots;
    SA_FreeGalaxyScene(galaxy);
    gSceneSlots = nullptr;
    EXPECT_EQ(slots.scenes[SCENE_GALAXY], nullptr);
    EXPECT_EQ(instanceCount(), 0u);
    EXPECT_TRUE(SYS_IsListEmpty(&gB3DBase->sceneList));
    EXPECT_TRUE(device_->viewports.empty());
}

TEST_F(SceneTest, TheDustSceneHasItsCameraSpotlightAndParticles)
{
    makeBody({kDustBody});
    gDustCount = 3;
    // The particle positions are random. The fixed seed lets the loop below draw the same numbers
    // again.
    SYS_SeedRandom(11);
    B3DScene* dust = B3D_AllocDustScene();
    ASSERT_NE(dust, nullptr);
    EXPECT_TRUE(dust->flags & B3DSF_DUST);
    EXPECT_STREQ(dust->camera->name, "Dust Camera");
    B3DInstance* light = gDustSpotlight;
    ASSERT_NE(light, nullptr);
    EXPECT_STREQ(light->name, "Dust Spotlight");
    // The flags are compared as a whole, so this also shows that the spotlight is not uploaded
    // while the scene is still disabled.
    EXPECT_EQ(light->flags, B3DF_LIGHT | B3DF_SPOT);
    EXPECT_EQ(light->lightColor[0], 255);
    EXPECT_EQ(light->lightColor[1], 255);
    EXPECT_EQ(light->lightColor[2], 255);
    EXPECT_EQ(light->lightRange, kFixedOne);
    EXPECT_EQ(light->lightAttenuation[0], 0);
    EXPECT_EQ(light->lightAttenuation[1], kFixedOne);
    EXPECT_EQ(light->lightAttenuation[2], 0);
    std::vector<B3DInstance*> inScene = members(&dust->instances);
    // The spotlight comes first, then the three particles by slot. The camera is not in the list.
    ASSERT_EQ(inScene.size(), 4u);
    EXPECT_EQ(inScene[0], light);
    // Starts the same sequence again. The values match only if the scene draws its numbers slot by
    // slot, three for each position, and draws none before the first particle. A further random
    // draw in B3D_AllocDustScene would break this check.
    SYS_SeedRandom(11);
    for (int slot = 0; slot < 3; ++slot) {
        B3DInstance* particle = gDustSlots[slot].instance;
        ASSERT_NE(particle, nullptr);
        EXPECT_EQ(inScene[slot + 1], particle);
        EXPECT_EQ(particle->bodyNumber, kDustBody);
        EXPECT_STREQ(particle->name, "dust");
        EXPECT_TRUE(particle->flags & B3DF_CAMERA_ALIGNED);
        for (int c = 0; c < 3; ++c) {
            // Twelve random bits moved up by four give 0 to 0xFFF0 in steps of 16, so a coordinate
            // stays just below kFixedOne.
            Fixed expected = (SYS_Rand() & 0xFFF) << 4;
            EXPECT_EQ(gDustSlots[slot].position[c], expected);
            EXPECT_EQ(particle->position[c], expected);
        }
    }
    // The first slot past gDustCount stays empty.
    EXPECT_EQ(gDustSlots[3].instance, nullptr);
    SA_FreeDustScene(dust);
    // The spotlight and the slots are globals that point at records of the scene, so they must be
    // cleared along with it or they would point at freed records.
    EXPECT_EQ(gDustSpotlight, nullptr);
    for (const DustSlot& slot : gDustSlots)
        EXPECT_EQ(slot.instance, nullptr);
    EXPECT_EQ(instanceCount(), 0u);
    EXPECT_TRUE(SYS_IsListEmpty(&gB3DBase->sceneList));
}

TEST_F(SceneTest, StopsTheSoundsOfTheEnabledSoundScenes)
{
    stops.clear();
    // Stands in for the sound player and only notes the arguments, so the test needs no sound
    // output.
    gEngine3DHooks.stopInstanceSound = [](int32_t sample, int32_t channel) {
        stops.push_back({sample, channel});
    };
    struct Case {
        uint32_t flags;
        bool stops;
    };
    // Stopping needs both the enabled and the sound flag, and the custom flag rules it out even
    // when both are set. Each of the last three rows breaks one of these conditions.
    const Case cases[] = {
        {B3DSF_ENABLED | B3DSF_SOUND, true},
        {B3DSF_SOUND, false},
        {B3DSF_ENABLED, false},
        {B3DSF_ENABLED | B3DSF_SOUND | B3DSF_CUSTOM, false},
    };
    for (const Case& c : cases) {
        stops.clear();
        B3DScene* scene = B3D_SceneAlloc();
        B3DInstance* record = B3D_InstAlloc();
        B3D_InstAddToScene(record, scene);
        // The flags are set by hand and not through B3D_SceneEnable, so no viewport or upload
        // plays a part in the test.
        scene->flags |= c.flags;
        record->flags |= B3DF_SOUND_PLAYING;
        record->soundNumber = 9;
        record->soundChannel = 4;
        B3D_StopInstanceSounds();
        EXPECT_EQ(stops.size(), c.stops ? 1u : 0u) << "flags " << c.flags;
        // A stopped record gives up its channel, from 4 to -1; in the other cases the 4 must still
        // be there.
        EXPECT_EQ(record->soundChannel, c.stops ? -1 : 4);
        // Takes the custom flag off again, so that the scene is freed as an ordinary one.
        scene->flags &= ~B3DSF_CUSTOM;
        B3D_SceneFree(scene);
    }
}
