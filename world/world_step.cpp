/*
 * Drives one frame as two sweeps over the sector slots of the global object base, doing nothing
 * without one. The collision, move and container sweep covers the slots before the second sweep
 * integrates movement and frees the dead. The end of a take is polled from job flags, not
 * signalled.
 */
#include "world/world_step.h"

#include "engine3d/services.h"
#include "world/collision_pass.h"
#include "world/motion_pass.h"
#include "world/movement.h"
#include "world/object_base.h"
#include "world/object_classes.h"
#include "world/object_removal.h"
#include "world/stations.h"

namespace {
bool running_job(const B3DInstance* inst)
{
    // A job with both flags set counts as over, and a null instance, such as an absent camera, as
    // idle.
    return inst && (inst->job.flags & J3DJ_RUNNING) && !(inst->job.flags & J3DJ_ENDED);
}

// Frees the dead objects lying directly in the sector, taking each successor first.
void free_dead(SAObject* sector)
{
    ListHead* contents = SA_Contents(sector);
    if (!contents)
        return;
    // A node without a successor is the list's end marker, not an object, so an empty list frees
    // nothing.
    for (ListNode* node = contents->head; node && node->next;) {
        ListNode* next = node->next;
        SAObject* object = SA_ObjectOf(node);
        if (object->flags & SAF_DEAD)
            SA_FreeObject(object);
        node = next;
    }
}
} // namespace

bool SA_TakeFinished(SAObject* sector)
{
    const SASectorData* data = SA_SectorData(sector);
    const B3DScene* scene = data ? data->scene : nullptr;
    if (!scene)
        return true;
    for (ListNode* node = scene->instances.head; node && node->next; node = node->next)
        if (running_job(B3D_InstOf(node)))
            return false;
    return !running_job(scene->camera);
}

void SA_WorldStep()
{
    ObjectBase* base = gObjectBase;
    if (!base)
        return;
    if (base->worldRunning)
        for (SAObject*& sector : base->sectors)
            if (sector) {
                SA_DetectCollisions(sector);
                // The loop variable refers to the slot itself, so this test notices a pass that
                // emptied it.
                if (sector)
                    SA_MoveObjects(sector);
                if (sector)
                    SA_RunContainers(sector);
            }
    for (SAObject*& sector : base->sectors) {
        if (!sector)
            continue;
        SA_IntegrateMovement(sector);
        free_dead(sector);
        if (sector->waitSlot && SA_TakeFinished(sector))
            SA_StopTake(sector);
    }
}
