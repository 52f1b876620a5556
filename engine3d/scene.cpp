/*
 * Makes, enables and frees scenes and keeps their links to records and cameras in step. A record
 * that is no camera stands in the instance list of a scene, the child list of a parent or the
 * unattached list of the base, and its scene field must agree with the tree it is in. While a
 * scene is enabled, records that join it are uploaded and records that leave it release their
 * device resources, so the enabled flag has to be right whenever a tree moves. Every way of
 * freeing a scene ends in finish_free, which clears the shared pointers that could still name it.
 */
#include "engine3d/scene.h"

#include <bit>

#include "engine3d/b3d_base.h"
#include "engine3d/hooks.h"
#include "engine3d/instances.h"
#include "engine3d/r3d_device.h"
#include "engine3d/scene_slots.h"
#include "engine3d/takes.h"
#include "engine3d/timed_effects.h"
#include "graphics2d/services.h"

SceneSlots* gSceneSlots = nullptr;

namespace {

constexpr int32_t kDefaultFocus = 0x4000; // a quarter turn
constexpr float kDefaultDeviceScale = 0.001f;
// The depth range of a scene viewport: 0.1 to 1e11 (the exact float of its bits).
constexpr float kViewportMinZ = 0.1f;
constexpr float kViewportMaxZ = std::bit_cast<float>(0x51ba43b7u);
static_assert(kViewportMaxZ == 1e11f);
// The dust spotlight reaches one unit and fades linearly.
constexpr Fixed kDustLightRange = kFixedOne;

// The next node is read after f returns, so f must leave the record alive and in this list. Loops
// that unlink or free records take the first node again and again instead.
template<typename F> void each_record(const ListHead* list, F f)
{
    for (ListNode* node = SYS_FirstNode(list); node; node = SYS_NextNode(node))
        f(B3D_InstOf(node));
}

bool scene_enabled(const B3DScene* scene)
{
    return scene->flags & B3DSF_ENABLED;
}

void move_to_unattached(B3DInstance* record)
{
    // The node is the link itself and can be in one list at a time, so it leaves its present list
    // before it joins the other.
    SYS_Remove(&record->node);
    SYS_AddTail(&gB3DBase->unattached, &record->node);
}

// Takes a record out of the scene its tree is in, before it moves elsewhere: its children leave the
// scene, its device resources go, a top-level record waits in the unattached list.
void leave_scene(B3DInstance* record)
{
    B3DScene* old = record->scene;
    // Each child still has its parent, so B3D_InstDeleteFromScene leaves it in the child list and
    // this walk is not disturbed.
    each_record(&record->children, [old](B3DInstance* child) { B3D_InstDeleteFromScene(child, old); });
    if (scene_enabled(old))
        B3D_ReleaseInstResources(record);
    // A child is still linked under its old parent when this returns; the caller unlinks the node
    // before it adds it elsewhere.
    if (!record->parent)
        move_to_unattached(record);
    record->scene = nullptr;
}

void upload_contents(B3DScene* scene)
{
    each_record(&scene->instances, [](B3DInstance* record) { B3D_UploadInstTree(record); });
}

void release_contents(B3DScene* scene)
{
    each_record(&scene->instances, [](B3DInstance* record) { B3D_ReleaseInstTree(record); });
}

// A scene with its camera, which the galaxy, dust and flare-check scenes are: the camera named, at the
// origin, unturned; null (nothing left) when either cannot be made.
B3DScene* scene_with_camera(const char* cameraName)
{
    B3DScene* scene = B3D_SceneAlloc();
    if (!scene)
        return nullptr;
    B3DInstance* camera = B3D_CameraAlloc();
    if (!camera) {
        // The scene is already in the id table and the scene list, so it has to go through the
        // full free and not just have its memory released.
        B3D_SceneFree(scene);
        return nullptr;
    }
    B3D_InstSetName(camera, cameraName);
    B3D_CameraAddToScene(camera, scene);
    B3D_InstSetPos(camera, 0, 0, 0);
    B3D_InstSetRot(camera, 0, 0, 0);
    return scene;
}

void free_camera(B3DScene* scene)
{
    // The local pointer is needed because unlinking sets scene->camera to null before the camera
    // itself is freed.
    if (B3DInstance* camera = scene->camera) {
        B3D_CameraDeleteFromScene(camera, scene);
        B3D_InstFree(camera);
    }
}

// The last steps of every way of freeing a scene: out of the table and the list, and out of every record
// that could still name it.
void finish_free(B3DScene* scene)
{
    SYS_IdTableRemove(gB3DBase->scenes, scene->id);
    SYS_Remove(&scene->node);
    // The slots are shared by the views, and one scene may stand in several of them, so the loop
    // does not stop at the first match.
    if (gSceneSlots)
        for (B3DScene*& slot : gSceneSlots->scenes)
            if (slot == scene)
                slot = nullptr;
    if (gB3DBase->flareCheckScene == scene)
        gB3DBase->flareCheckScene = nullptr;
    // Takes that play in this scene get a null scene, which later makes free_actors skip the
    // removal from it.
    J3D_ForgetScene(scene);
    SYS_FreeMem(scene, sizeof(B3DScene));
}

// Galaxy and dust scenes: every record taken out and freed, first to last, then the camera, the device
// side and the record.
void free_special_scene(B3DScene* scene)
{
    while (ListNode* first = SYS_FirstNode(&scene->instances)) {
        B3DInstance* record = B3D_InstOf(first);
        // This moves the top-level record to the unattached list, which brings the next one to the
        // front. The scene may still be enabled here, so the device resources of the tree are
        // released in the same step.
        B3D_InstDeleteFromScene(record, scene);
        B3D_InstFree(record);
    }
    free_camera(scene);
    // The instance list is empty by now, so for an enabled scene that is not custom this mainly
    // releases the viewport. It must come before finish_free, which gives the record's memory
    // back.
    B3D_SceneDisable(scene);
    finish_free(scene);
}

} // namespace

B3DScene* B3D_SceneAlloc()
{
    if (!gB3DBase)
        return nullptr;
    // The cleared block gives a scene that is disabled, has no camera and holds a null viewport;
    // R3D_CreateViewport relies on that null when it first releases what the field holds.
    auto* scene = static_cast<B3DScene*>(B3D_AllocMem(sizeof(B3DScene), MEMF_CLEAR));
    if (!scene)
        return nullptr;
    int32_t id = SYS_IdTableNewId(gB3DBase->scenes, reinterpret_cast<intptr_t>(scene));
    // An id of 0 means the table took no entry, so the block is given back before anything else
    // refers to it.
    if (!id) {
        SYS_FreeMem(scene, sizeof(B3DScene));
        return nullptr;
    }
    scene->id = id;
    SYS_InitList(&scene->instances);
    // The default rectangle is the whole screen, 0 to 1.0 both ways.
    scene->rectangle[EDGE_UPPER] = 0;
    scene->rectangle[EDGE_LOWER] = kFixedOne;
    scene->rectangle[EDGE_LEFT] = 0;
    scene->rectangle[EDGE_RIGHT] = kFixedOne;
    scene->focus = kDefaultFocus;
    scene->deviceScale = kDefaultDeviceScale;
    SYS_AddTail(&gB3DBase->sceneList, &scene->node);
    return scene;
}

void B3D_SceneFree(B3DScene* scene)
{
    if (!scene || !gB3DBase)
        return;
    // The list head is read afresh each time, so the loop relies on B3D_InstFree taking the record
    // out of the list; otherwise it would not end.
    while (ListNode* first = SYS_FirstNode(&scene->instances))
        B3D_InstFree(B3D_InstOf(first));
    free_camera(scene);
    if (scene_enabled(scene)) {
        // A custom scene keeps its routine in the same field as the viewport, so that field must
        // not be released as one.
        if (!(scene->flags & B3DSF_CUSTOM)) {
            release_contents(scene);
            R3D_ReleaseViewport(scene);
        }
        scene->flags &= ~B3DSF_ENABLED;
    }
    finish_free(scene);
}

void B3D_SceneEnable(B3DScene* scene)
{
    // Enabling twice does nothing, so a live viewport is not made again and the trees are not
    // uploaded a second time.
    if (!scene || scene_enabled(scene))
        return;
    scene->flags |= B3DSF_ENABLED;
    if (scene->flags & B3DSF_CUSTOM)
        return;
    // A viewport the device refused is not reported: the scene stays enabled without one.
    R3D_CreateViewport(scene);
    upload_contents(scene);
}

void B3D_SceneDisable(B3DScene* scene)
{
    if (!scene || !scene_enabled(scene))
        return;
    // Undoes B3D_SceneEnable in reverse: the trees' resources first, then the viewport, then the
    // flag. A custom scene only loses the flag.
    if (!(scene->flags & B3DSF_CUSTOM)) {
        release_contents(scene);
        R3D_ReleaseViewport(scene);
    }
    scene->flags &= ~B3DSF_ENABLED;
}

void B3D_SceneClear(B3DScene* scene)
{
    if (!scene || !gB3DBase)
        return;
    while (ListNode* first = SYS_FirstNode(&scene->instances)) {
        B3DInstance* record = B3D_InstOf(first);
        // The children forget the scene but stay linked under their record, so the whole tree
        // moves to the unattached list in one piece.
        each_record(
            &record->children, [scene](B3DInstance* child) { B3D_InstDeleteFromScene(child, scene); });
        if (scene_enabled(scene))
            B3D_ReleaseInstResources(record);
        move_to_unattached(record);
        record->scene = nullptr;
    }
    // The camera is not in the instance list, so the loop above did not reach it. It is unlinked
    // and stays allocated.
    if (scene->camera)
        B3D_CameraDeleteFromScene(scene->camera, scene);
}

int32_t R3D_CreateViewport(B3DScene* scene)
{
    if (!scene || (scene->flags & B3DSF_CUSTOM) || !gD3DDevice)
        return 0;
    // A viewport still in the field would be lost: it goes first.
    R3D_ReleaseViewport(scene);
    D3DViewport* viewport = nullptr;
    if (gD3D->createViewport(gD3DDevice, &viewport) != DD_OK || !viewport)
        return 0;
    // Stored before the steps that can still fail, so that after a 0 from here on
    // R3D_ReleaseViewport can find the viewport and release it.
    scene->viewport = viewport;
    if (gD3D->addViewport(gD3DDevice, viewport) != DD_OK)
        return 0;
    // Without a screen bitmap both sizes are 0, and so is the area of the viewport.
    const RBM* screen = gB3DBase ? gB3DBase->screenBitmap : nullptr;
    int32_t w = screen ? screen->width : 0;
    int32_t h = screen ? screen->height : 0;
    const Fixed* edge = scene->rectangle;
    D3DViewportDesc desc = {};
    // A 16.16 fraction times a whole pixel count gives pixels. On a screen 640 wide, edges of
    // 0x4000 and 0xC000 give x = 160, width = 320 and a scaleX of 160.
    desc.x = SYS_FixMul(edge[EDGE_LEFT], w);
    desc.y = SYS_FixMul(edge[EDGE_UPPER], h);
    desc.width = SYS_FixMul(edge[EDGE_RIGHT] - edge[EDGE_LEFT], w);
    desc.height = SYS_FixMul(edge[EDGE_LOWER] - edge[EDGE_UPPER], h);
    // Half the size, because the visible range runs from -1 to 1 and so is two units wide.
    desc.scaleX = desc.width / 2.0f;
    desc.scaleY = desc.height / 2.0f;
    desc.maxX = 1.0f;
    desc.maxY = 1.0f;
    desc.minZ = kViewportMinZ;
    desc.maxZ = kViewportMaxZ;
    if (gD3D->setViewport(viewport, &desc) != DD_OK)
        return 0;
    gD3D->setBackground(viewport, gBackgroundHandle);
    return 1;
}

int32_t R3D_ReleaseViewport(B3DScene* scene)
{
    if (!scene || (scene->flags & B3DSF_CUSTOM) || !scene->viewport)
        return 1;
    // Taking the viewport off the device needs a device; the reference to the viewport is given up
    // in either case.
    if (gD3DDevice)
        gD3D->deleteViewport(gD3DDevice, scene->viewport);
    gD3D->releaseViewport(scene->viewport);
    // The null makes a second call harmless and tells R3D_SceneViewport that there is nothing to
    // draw into.
    scene->viewport = nullptr;
    return 1;
}

void B3D_RestoreScenes()
{
    if (!gB3DBase)
        return;
    for (ListNode* node = SYS_FirstNode(&gB3DBase->sceneList); node; node = SYS_NextNode(node)) {
        B3DScene* scene = B3D_SceneOf(node);
        // The enabled flag tells which scenes should have device objects; it stays set while these
        // are made again, which is why B3D_SceneEnable, which returns at once for an enabled
        // scene, is not used here.
        if (!scene_enabled(scene) || (scene->flags & B3DSF_CUSTOM))
            continue;
        R3D_CreateViewport(scene);
        upload_contents(scene);
    }
}

void B3D_InstAddToScene(B3DInstance* record, B3DScene* scene)
{
    // A camera's one scene field names the scene it is the camera of; it cannot stand in a list too.
    if (!record || !scene || !gB3DBase || (record->flags & B3DF_CAMERA))
        return;
    // This also runs when the record is already in this scene: it leaves and comes back at the
    // tail of the list, as a top-level record.
    if (record->scene)
        leave_scene(record);
    // Cleared after leave_scene, which reads the parent to decide whether the record goes to the
    // unattached list.
    record->parent = nullptr;
    SYS_Remove(&record->node);
    SYS_AddTail(&scene->instances, &record->node);
    record->scene = scene;
    // B3D_PropagateScene copies the scene from the parent, so the record's own scene field has to
    // be set before its children are visited.
    each_record(&record->children, [](B3DInstance* child) { B3D_PropagateScene(child); });
    // For a disabled scene the upload waits until B3D_SceneEnable walks the list.
    if (scene_enabled(scene))
        B3D_UploadInstTree(record);
}

void B3D_InstDeleteFromScene(B3DInstance* record, B3DScene* scene)
{
    // A record that is in another scene, or in none, is left untouched, so the recursion also
    // passes over such children.
    if (!record || !scene || !gB3DBase || record->scene != scene || (record->flags & B3DF_CAMERA))
        return;
    each_record(&record->children, [scene](B3DInstance* child) { B3D_InstDeleteFromScene(child, scene); });
    if (scene_enabled(scene))
        B3D_ReleaseInstResources(record);
    // The parent decides: a child keeps its place in the child list and only loses the scene.
    if (!record->parent)
        move_to_unattached(record);
    record->scene = nullptr;
}

void B3D_InstAddToInst(B3DInstance* record, B3DInstance* parent)
{
    if (!record || !parent || !gB3DBase || ((record->flags | parent->flags) & B3DF_CAMERA))
        return;
    // A parent inside the record's own tree would make a cycle that no walk ever leaves.
    for (const B3DInstance* up = parent; up; up = up->parent)
        if (up == record)
            return;
    // Clears the scene of the whole tree, so when the new parent is in no scene nothing more has
    // to be done below.
    if (record->scene)
        leave_scene(record);
    SYS_Remove(&record->node);
    SYS_AddTail(&parent->children, &record->node);
    // Has to be set before B3D_PropagateScene, which takes the scene from record->parent.
    record->parent = parent;
    if (parent->scene) {
        B3D_PropagateScene(record);
        if (scene_enabled(parent->scene))
            B3D_UploadInstTree(record);
    }
}

void B3D_PropagateScene(B3DInstance* record)
{
    if (!record)
        return;
    // A record without a parent keeps the scene it has and hands that down to its children.
    if (record->parent)
        record->scene = record->parent->scene;
    each_record(&record->children, [](B3DInstance* child) { B3D_PropagateScene(child); });
}

void B3D_CameraAddToScene(B3DInstance* camera, B3DScene* scene)
{
    if (!camera || !scene || !(camera->flags & B3DF_CAMERA))
        return;
    // The old scene is cleared only when it still names this camera, so a different camera set
    // there since then is kept.
    if (camera->scene && camera->scene != scene && camera->scene->camera == camera)
        camera->scene->camera = nullptr;
    // The scene's former camera forgets the scene too, so that no camera names a scene that does not
    // name it back.
    if (scene->camera && scene->camera != camera && scene->camera->scene == scene)
        scene->camera->scene = nullptr;
    scene->camera = camera;
    camera->scene = scene;
}

void B3D_CameraDeleteFromScene(B3DInstance* camera, B3DScene* scene)
{
    // Only a camera has a camera link; the scene field of any other record names the scene whose list
    // holds it, and clearing it would leave the record in that list as if it were in none.
    if (!camera || !scene || !(camera->flags & B3DF_CAMERA))
        return;
    // Each side of the link is tested by itself, so a link that holds in one direction only is
    // cleared as well.
    if (scene->camera == camera)
        scene->camera = nullptr;
    if (camera->scene == scene)
        camera->scene = nullptr;
}

B3DScene* B3D_AllocGalaxyScene()
{
    return scene_with_camera("Galaxy Camera");
}

B3DScene* B3D_AllocDustScene()
{
    B3DScene* scene = scene_with_camera("Dust Camera");
    if (!scene)
        return nullptr;
    B3DInstance* camera = scene->camera;
    B3DInstance* light = B3D_LightAlloc();
    // Null is stored too when the light cannot be made; the scene is then finished without a
    // spotlight.
    gDustSpotlight = light;
    if (light) {
        light->flags |= B3DF_SPOT;
        B3D_LightSetColor(light, 255, 255, 255);
        for (int k = 0; k < 3; ++k)
            light->position[k] = camera->position[k];
        for (int k = 0; k < 9; ++k)
            light->rotation[k] = camera->rotation[k];
        light->lightRange = kDustLightRange;
        light->lightAttenuation[0] = 0;
        light->lightAttenuation[1] = kFixedOne;
        light->lightAttenuation[2] = 0;
        B3D_InstSetName(light, "Dust Spotlight");
        B3D_InstAddToScene(light, scene);
    }
    // The count is held between 0 and kDustSlots so that the loop stays inside the slot table; a
    // count of -5 places nothing.
    int32_t count = gDustCount < 0 ? 0 : gDustCount > kDustSlots ? kDustSlots : gDustCount;
    for (int32_t slot = 0; slot < count; ++slot)
        B3D_PlaceDust(scene, slot);
    scene->flags |= B3DSF_DUST;
    return scene;
}

void SA_FreeGalaxyScene(B3DScene* scene)
{
    if (!scene || !gB3DBase)
        return;
    // The current take may have actors in this scene, so it goes first, while the scene and the
    // actors still exist.
    J3D_FreeCurrentTake();
    free_special_scene(scene);
}

void SA_FreeDustScene(B3DScene* scene)
{
    if (!scene || !gB3DBase)
        return;
    int32_t count = gDustCount < 0 ? 0 : gDustCount > kDustSlots ? kDustSlots : gDustCount;
    // Particles and spotlight are freed through their own pointers first; the scene's loop then
    // frees whatever is still in its instance list.
    for (int32_t slot = 0; slot < count; ++slot)
        if (B3DInstance* particle = gDustSlots[slot].instance)
            B3D_InstFree(particle);
    if (gDustSpotlight)
        B3D_InstFree(gDustSpotlight);
    free_special_scene(scene);
}

void B3D_StopInstanceSounds()
{
    if (!gB3DBase)
        return;
    for (ListNode* node = SYS_FirstNode(&gB3DBase->sceneList); node; node = SYS_NextNode(node)) {
        B3DScene* scene = B3D_SceneOf(node);
        // The scene must be enabled, have sound and not be custom: flags 0x1D masked with 0xB give
        // 0x9 and pass, while 0xB stays 0xB and is skipped.
        if ((scene->flags & (B3DSF_ENABLED | B3DSF_SOUND | B3DSF_CUSTOM)) != (B3DSF_ENABLED | B3DSF_SOUND))
            continue;
        // Walks the top-level records and not their children. The channel and the playing flag are
        // reset even where there was nothing to stop.
        each_record(&scene->instances, [](B3DInstance* record) {
            if ((record->flags & B3DF_SOUND_PLAYING) && record->soundNumber != 0 && record->soundChannel >= 0)
                B3D_StopSound(record->soundNumber, record->soundChannel);
            record->soundChannel = -1;
            record->flags &= ~B3DF_SOUND_PLAYING;
        });
    }
}

void B3D_ForEachSceneViewport(
    void (*clear)(D3DViewport* viewport, uint32_t sceneFlags, const int32_t fraction[4], bool zbuffer))
{
    if (!gB3DBase)
        return;
    const bool zbuffer = gZBufferSurface != nullptr;
    for (ListNode* node = SYS_FirstNode(&gB3DBase->sceneList); node; node = SYS_NextNode(node)) {
        const B3DScene* scene = B3D_SceneOf(node);
        D3DViewport* viewport = R3D_SceneViewport(scene);
        if (!viewport)
            continue;
        // The scene keeps upper, lower, left, right, so the edges are put into a new order here
        // and not copied as a block.
        const int32_t fraction[4] = {scene->rectangle[EDGE_LEFT], scene->rectangle[EDGE_UPPER],
            scene->rectangle[EDGE_RIGHT], scene->rectangle[EDGE_LOWER]};
        clear(viewport, scene->flags, fraction, zbuffer);
    }
}

// The enabled flag and the viewport stay as they are, so B3D_RestoreScenes will upload these trees
// again.
void B3D_ReleaseSceneInstances(B3DScene* scene)
{
    if (scene)
        release_contents(scene);
}

void B3D_DetachSceneSounds(B3DScene* scene, bool (*stop)(int32_t sound, int32_t channel))
{
    if (!scene)
        return;
    each_record(&scene->instances, [stop](B3DInstance* record) {
        // The test order matters: stop is called last, on a sound that really has a number and a
        // channel. When it answers false the record keeps both, so a later call can try again.
        if ((record->flags & B3DF_SOUND_PLAYING) && record->soundNumber != 0 && record->soundChannel >= 0
            && stop(record->soundNumber, record->soundChannel)) {
            record->soundChannel = -1;
            record->flags &= ~B3DF_SOUND_PLAYING;
        }
    });
}
