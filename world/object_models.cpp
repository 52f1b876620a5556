/*
 * Rebuilds collision models and body sound numbers for existing objects by walking the base's list
 * and descending into contents. Each object is handled by class, and its instance's children
 * follow when it has a collision model. A re-open runs the model pass over the whole list before
 * the sound pass.
 */
#include "world/object_models.h"

#include "engine3d/services.h"
#include "graphics2d/services.h"
#include "world/object_base.h"
#include "world/object_classes.h"

namespace {
// A child without a collision model ends the descent there, so its own children are left untouched
// too.
void rebuild_children(B3DInstance* inst)
{
    for (ListNode* node = SYS_FirstNode(&inst->children); node; node = SYS_NextNode(node)) {
        B3DInstance* child = B3D_InstOf(node);
        if (child->flags & B3DF_COLLISION_MODEL) {
            B3D_BuildCollisionModel(child, 0);
            rebuild_children(child);
        }
    }
}

// A value of 0 leaves the instance as it is rather than clearing an earlier number.
void set_body_extras(ListHead* objects)
{
    for (ListNode* node = SYS_FirstNode(objects); node; node = SYS_NextNode(node)) {
        SAObject* object = SA_ObjectOf(node);
        if (object->inst)
            if (const int32_t value = SA_TypeBodyParameter(object))
                B3D_InstSetBodyExtra(object->inst, value);
        if (ListHead* contents = SA_Contents(object))
            set_body_extras(contents);
    }
}
} // namespace

void SA_BuildShotModel(B3DInstance* inst, const SATypeRecord* type)
{
    if (inst && type)
        B3D_BuildOctahedronModel(inst, type->shot.extentX, type->shot.extentY, type->shot.extentZ);
}

void SA_RebuildObjectModels(SAObject* object)
{
    if (B3DInstance* inst = object->inst) {
        const SATypeRecord* type = SA_ObjectType(object);
        // The detail values have to agree with those the factory chose: 0 for container ships and
        // beacons, 1 for other ships and the default classes.
        switch (object->mainType) {
        case SAC_SHOT:
            SA_BuildShotModel(inst, type);
            break;
        case SAC_SECTOR:
        case SAC_SUN:
            break;
        case SAC_SHIP:
            B3D_BuildCollisionModel(inst, type && SA_IsContainerKind(type->kind) ? 0 : 1);
            break;
        case SAC_BEACON:
            B3D_BuildCollisionModel(inst, 0);
            break;
        default:
            B3D_BuildCollisionModel(inst, 1);
            break;
        }
        if (inst->flags & B3DF_COLLISION_MODEL)
            rebuild_children(inst);
    }
    // Contents are visited even when the object has no instance, which is how objects inside a
    // sector are reached.
    if (ListHead* contents = SA_Contents(object))
        for (ListNode* node = SYS_FirstNode(contents); node; node = SYS_NextNode(node))
            SA_RebuildObjectModels(SA_ObjectOf(node));
}

int32_t SA_TypeBodyParameter(const SAObject* object)
{
    const SATypeRecord* type = SA_ObjectType(object);
    if (!type)
        return 0;
    switch (object->mainType) {
    case SAC_STATION:
    case SAC_STATION2:
        return type->station.ambientSound;
    case SAC_SHIP:
        return type->ship.ambientSound;
    case SAC_MISSILE:
        return type->missile.ambientSound;
    default:
        return 0;
    }
}

void GUI_RelinkAfterReopen()
{
    if (gB3DBase)
        B3D_SetScreenBitmap(gScreenBuffers[0]);
    if (!gObjectBase)
        return;
    for (ListNode* node = SYS_FirstNode(&gObjectBase->objects); node; node = SYS_NextNode(node))
        SA_RebuildObjectModels(SA_ObjectOf(node));
    set_body_extras(&gObjectBase->objects);
}
