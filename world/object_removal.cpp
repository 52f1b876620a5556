/*
 * Takes objects out of the world: clears references to them, moves them between containers, and
 * frees them singly or all together. An object sits in one list at a time, the base's or its
 * container's, so walks start at the base's list and recurse through contents. Freeing works from
 * the inside out: contents, waiting script, lights and instance, references, class data, id, and
 * last the record. Teardown applies this to all objects before it frees the scenes they were shown
 * in.
 */
#include "world/object_removal.h"

#include "engine3d/services.h"
#include "graphics2d/services.h"
#include "script/services.h"
#include "world/contents_index.h"
#include "world/galaxy_base.h"
#include "world/galaxy_map.h"
#include "world/hooks.h"
#include "world/object_base.h"
#include "world/object_classes.h"

namespace {
constexpr int32_t kDisplacedAnswer = 3;

void clear_if(SARef& field, const SAObject* target)
{
    if (field == target)
        field = nullptr;
}

// The references the object's own class data hold go before the record does.
void release_references(SAObject* object)
{
    if (SAShotData* shot = SA_ShotData(object)) {
        shot->shooter = nullptr;
    } else if (SAShipData* ship = SA_ShipData(object)) {
        ship->target = nullptr;
        // All the slots are emptied, not just the first threatCount.
        for (SARef& threat : ship->threats)
            threat = nullptr;
    } else if (SAMissileData* missile = SA_MissileData(object)) {
        missile->target = nullptr;
        missile->shooter = nullptr;
    } else if (SACameraData* camera = SA_CameraData(object)) {
        camera->viewed = nullptr;
    }
}

// Calls SA_ClearReferences for each item, which calls back here for holders with contents, so a
// ship inside a station inside a sector is reached.
void clear_in_contents(SAObject* target, SAObject* holder)
{
    if (ListHead* contents = SA_Contents(holder))
        for (ListNode* node = SYS_FirstNode(contents); node; node = SYS_NextNode(node))
            SA_ClearReferences(target, SA_ObjectOf(node));
}

// The targeting computer forgets the object.
void release_target_lock(const SAObject* object)
{
    if (SA_TrackedTarget() == object)
        SA_SetTargetLock(1, nullptr);
}

// Whether the object is the container or lies somewhere inside it.
bool holds(const SAObject* object, const SAObject* container)
{
    // The walk starts at the container itself, so an object counts as holding itself. If B lies in
    // A, moving A into B finds A one step up and is refused, which keeps the container chain free
    // of loops.
    for (const SAObject* c = container; c; c = c->container)
        if (c == object)
            return true;
    return false;
}

// The ship must have a contents list, which SA_CanHold has established before the only call.
int32_t laser_count(SAObject* ship)
{
    int32_t n = 0;
    for (ListNode* node = SYS_FirstNode(SA_Contents(ship)); node; node = SYS_NextNode(node))
        n += SA_ObjectOf(node)->mainType == SAC_LASER;
    return n;
}

B3DBody* body_of(const B3DInstance* inst)
{
    return inst && inst->bodyNumber != kNoBody ? B3D_FindLoadedBody(inst->bodyNumber) : nullptr;
}

// Takes the object's instance tree (and a sun's light) out of the sector's scene.
void leave_scene(SAObject* object, SAObject* sector)
{
    B3DScene* scene = SA_SectorData(sector)->scene;
    if (!scene)
        return;
    if (object->inst && object->inst->scene == scene)
        B3D_InstDeleteFromScene(object->inst, scene);
    // A sun's light is not a child of its instance, so removing the instance would leave the light
    // shining in the scene.
    if (object->mainType == SAC_SUN && object->classData) {
        B3DInstance* light = static_cast<SASunData*>(object->classData)->light;
        if (light && light->scene == scene)
            B3D_InstDeleteFromScene(light, scene);
    }
}

// The first node is taken afresh each time, because SA_FreeObject unlinks it. That needs the
// object base, without which SA_FreeObject returns at once.
void free_contents(SAObject* object)
{
    ListHead* contents = SA_Contents(object);
    while (ListNode* node = contents ? SYS_FirstNode(contents) : nullptr)
        SA_FreeObject(SA_ObjectOf(node));
}

// The lights the class data own, freed with the object; a light hung under the object's instance goes
// with the instance instead.
void free_owned_lights(SAObject* object)
{
    B3DInstance** light = nullptr;
    if (object->mainType == SAC_SUN)
        light = &static_cast<SASunData*>(object->classData)->light;
    else if (object->mainType == SAC_PLANET)
        light = &static_cast<SAPlanetData*>(object->classData)->light;
    else if (object->mainType == SAC_SHOT)
        light = &static_cast<SAShotData*>(object->classData)->light;
    if (light && *light) {
        if (!(*light)->parent)
            B3D_InstFree(*light);
        *light = nullptr;
    }
}
} // namespace

void SA_ClearReferences(SAObject* target, SAObject* holder)
{
    switch (holder->mainType) {
    case SAC_SHOT:
        if (auto* shot = SA_ShotData(holder))
            clear_if(shot->shooter, target);
        break;
    case SAC_SHIP:
        if (auto* ship = SA_ShipData(holder)) {
            clear_if(ship->target, target);
            clear_in_contents(target, holder);
            // A hole stays in the list; the count does not change.
            for (int i = 0; i < ship->threatCount && i < kThreatSlots; ++i)
                clear_if(ship->threats[i], target);
        }
        break;
    case SAC_MISSILE:
        if (auto* missile = SA_MissileData(holder)) {
            clear_if(missile->target, target);
            clear_if(missile->shooter, target);
        }
        break;
    case SAC_SECTOR:
    case SAC_STATION:
    case SAC_STATION2:
    case SAC_GATE:
        clear_in_contents(target, holder);
        break;
    case SAC_CAMERA:
        if (auto* camera = SA_CameraData(holder))
            clear_if(camera->viewed, target);
        break;
    default:
        break;
    }
}

void SA_ClearAllReferences(SAObject* object)
{
    // With a count of 0 nobody refers to the object and the walk through the whole world is
    // skipped. The target lock is tested either way.
    if (gObjectBase && object->referenceCount > 0)
        for (ListNode* node = SYS_FirstNode(&gObjectBase->objects); node; node = SYS_NextNode(node))
            SA_ClearReferences(object, SA_ObjectOf(node));
    release_target_lock(object);
}

void SA_FreeObject(SAObject* object)
{
    ObjectBase* base = gObjectBase;
    if (!object || !base)
        return;
    // Contents go first, while this object and its index still exist for them to leave.
    free_contents(object);
    SA_FreeContentsIndex(object);
    // A waiter is answered rather than left waiting for good.
    if (object->waitSlot) {
        // The slot is zeroed before the reply, so code run by the reply finds no waiter and cannot
        // answer twice. The handle is still needed for the call and is cleared afterwards.
        const int32_t slot = object->waitSlot;
        object->waitSlot = 0;
        SE_ReplyToCaller(slot, object->waitHandle, object->mainType == SAC_SECTOR ? 0 : kDisplacedAnswer);
        object->waitHandle = 0;
    }
    SYS_FreeText(&object->name);
    // Must precede freeing the instance: the light's parent decides who frees it, and a light hung
    // under the instance would be gone by then.
    if (object->classData)
        free_owned_lights(object);
    if (object->inst) {
        B3D_InstFree(object->inst);
        object->inst = nullptr;
    }
    if (object == base->playerShip)
        base->playerShip = nullptr;
    if (object == base->cameraObject)
        base->cameraObject = nullptr;
    if (object->mainType == SAC_SECTOR)
        for (SAObject*& slot : base->sectors)
            if (slot == object)
                slot = nullptr;
    // The object is still linked, so this walk can visit the object itself. Its class data
    // therefore have to outlive the walk.
    SA_ClearAllReferences(object);
    if (object->classData) {
        release_references(object);
        SYS_FreeMem(object->classData, SA_ClassDataSize(object->mainType));
    }
    // The id is 0 when the factory could not get one, and there is then no table entry to remove.
    if (object->id)
        SYS_IdTableRemove(base->ids, object->id);
    SA_IndexLeave(object);
    SYS_Remove(&object->node);
    *object = {};
    SYS_FreeMem(object, sizeof(SAObject));
}

bool SA_CanHold(const SAObject* container, const SAObject* object)
{
    return SA_HasContents(container) && !holds(object, container);
}

void SA_RelinkIntoContainer(SAObject* object, SAObject* container)
{
    ListHead* contents = SA_Contents(container);
    if (!contents)
        return;
    // The index is left while the container field still names the old container, and the new one
    // is joined only once list and field are both set.
    SA_IndexLeave(object);
    SYS_Remove(&object->node);
    object->container = nullptr;
    SYS_AddTail(contents, &object->node);
    object->container = container;
    SA_IndexJoin(container, object);
}

int32_t SA_MoveObjectIntoContainer(SAObject* object, SAObject* container)
{
    if (!SA_CanHold(container, object))
        return 0;
    // With two mounts and two lasers aboard, a third is refused. A ship whose body is not loaded,
    // or has no mounts, is not limited here.
    if (object->mainType == SAC_LASER && container->mainType == SAC_SHIP) {
        const B3DBody* body = body_of(container->inst);
        if (body && body->laserMountCount > 0 && laser_count(container) >= body->laserMountCount)
            return 0;
    }
    SAObject* from = object->container;
    const bool fromSector = from && from->mainType == SAC_SECTOR;
    if (fromSector && gObjectBase->worldShown)
        leave_scene(object, from);
    // Leaving a sector makes targets, threats and the target lock forget the object. A move from
    // any other container keeps them.
    if (fromSector)
        SA_ClearAllReferences(object);
    SA_RelinkIntoContainer(object, container);
    SAShipData* ship = SA_ShipData(container);
    // A ship on a capture course with a waiting script has its wait ended with 1 by whatever is
    // put into it.
    if (ship && ship->courseType == CourseCapture && container->waitSlot) {
        const int32_t slot = container->waitSlot;
        container->waitSlot = 0;
        SE_ReplyToCaller(slot, container->waitHandle, 1);
        container->waitHandle = 0;
    }
    return 1;
}

void SA_FreeAllObjects()
{
    ObjectBase* base = gObjectBase;
    if (!base)
        return;
    // Sectors take their contents with them. The second loop then frees what is still in the
    // base's list, restarting at the head because each call unlinks at least one node.
    for (SAObject*& slot : base->sectors) {
        SAObject* sector = slot;
        slot = nullptr;
        SA_FreeObject(sector);
    }
    while (ListNode* node = SYS_FirstNode(&base->objects))
        SA_FreeObject(SA_ObjectOf(node));
    base->playerShip = nullptr;
    base->cameraObject = nullptr;
}

// Empties the sector but keeps the sector object and its scene. Objects are freed first, then the
// instances remaining in the scene, the camera's job is marked ended, and a waiting script is
// answered with 0.
void SA_StopTake(SAObject* sector)
{
    SASectorData* data = SA_SectorData(sector);
    if (!data)
        return;
    free_contents(sector);
    B3D_EmptyTimedLists();
    if (B3DScene* scene = data->scene) {
        while (ListNode* node = SYS_FirstNode(&scene->instances))
            B3D_InstFree(B3D_InstOf(node));
        if (scene->camera)
            scene->camera->job.flags |= J3DJ_ENDED;
    }
    if (sector->waitSlot) {
        const int32_t slot = sector->waitSlot;
        sector->waitSlot = 0;
        SE_ReplyToCaller(slot, sector->waitHandle, 0);
        sector->waitHandle = 0;
    }
}

// Needs the scene slots to exist. The galaxy and dust scenes have free functions of their own, and
// each slot is nulled so that later code does not find a freed scene.
void SA_FreeWorldScenes()
{
    SA_ClearGalaxyMap();
    B3DScene** scenes = gSceneSlots->scenes;
    if (scenes[SCENE_GALAXY])
        SA_FreeGalaxyScene(scenes[SCENE_GALAXY]);
    scenes[SCENE_GALAXY] = nullptr;
    for (int slot : {SCENE_SECTOR, SCENE_CUT, SCENE_CUT2, SCENE_COMP, SCENE_COMP2}) {
        if (scenes[slot])
            B3D_SceneFree(scenes[slot]);
        scenes[slot] = nullptr;
    }
    if (scenes[SCENE_DUST])
        SA_FreeDustScene(scenes[SCENE_DUST]);
    scenes[SCENE_DUST] = nullptr;
}

void SA_TeardownWorld()
{
    GS_StopWorld();
    GUI_FreeMessageLines();
    B3D_EmptyTimedLists();
    // Objects go before the scenes, because their instances may still be linked into them.
    // SA_FreeObject leaves a sector's scene alone, since the scene slots own it.
    SA_FreeAllObjects();
    if (gSceneSlots)
        SA_FreeWorldScenes();
    // The hooks are optional, and an unset one is skipped.
    if (gWorldHooks.closeCockpitScene)
        gWorldHooks.closeCockpitScene();
    GS_DestroyWorld();
    if (gWorldHooks.unloadLocation)
        gWorldHooks.unloadLocation(0);
}
