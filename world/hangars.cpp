/*
 * Parks objects in a container's contents, launches them into the sector around it and ends
 * docking flights into it. SAF_LAUNCHING links the two halves of a launch: SA_StartInHangar sets
 * it on a parked object, SA_StartAllShipsFromHangar picks out the objects that carry it, and
 * SA_LaunchFromHangar clears it once the object has been started in the sector. The order of the
 * contents list is the launch order, so parking also sorts. Launches push the createTime of the
 * container's bay data ahead to keep the doors open. A launch and an ended docking flight both
 * finish by clearing the ship's course and then stopping it with answer 1.
 */
#include "world/hangars.h"

#include <algorithm>
#include <cstdint>

#include "engine3d/services.h"
#include "world/contents_index.h"
#include "world/docking.h"
#include "world/object_base.h"
#include "world/object_classes.h"
#include "world/object_removal.h"
#include "world/placement.h"
#include "world/relations.h"
#include "world/steering.h"

namespace {
constexpr int16_t kLastKind = 1;
constexpr int32_t kLaunchDoorTime = 5000;
constexpr int32_t kDoorOpenTime = 15000;
constexpr Fixed kLaunchSpeed = 5000;
constexpr int32_t kHalfTurn = 0x8000;
constexpr int32_t kGatePitch = 1966; // about 10.8 degrees up out of a gate
constexpr int32_t kAnswerLaunched = 1;
// Ship types that stay where they are when the player's ship leaves a bay.
constexpr int16_t kStayingTypes[]
    = {0, 2, 3, 7, 9, 10, 11, 15, 17, 18, 22, 24, 25, 29, 31, 32, 36, 38, 39, 55, 58, 64, 65, 67};

SAObject* player_ship()
{
    return gObjectBase ? gObjectBase->playerShip : nullptr;
}

// Objects that are not ships, or that have no type record, count as ordinary ones.
bool is_last_kind(const SAObject* object)
{
    const SATypeRecord* type = object->mainType == SAC_SHIP ? SA_ObjectType(object) : nullptr;
    return type && type->kind == kLastKind;
}

// Where the object joins the container's contents: before the returned node, or at the tail for null.
ListNode* launch_place(SAObject* object, ListHead* contents)
{
    if (object == player_ship())
        return SYS_FirstNode(contents);
    if (is_last_kind(object))
        return nullptr;
    for (ListNode* node = SYS_FirstNode(contents); node; node = SYS_NextNode(node)) {
        SAObject* other = SA_ObjectOf(node);
        // The object is already in this list, so it must not be placed before itself. The player's
        // ship is passed over because it stays first even when it is of the last kind. With
        // player, A, K in the list and K of the last kind, a new B goes before K, behind A.
        if (other != object && other != player_ship() && is_last_kind(other))
            return node;
    }
    return nullptr;
}

// Moves the object within its container's contents before the node. The search index holds the list's
// order, so it is made anew.
void move_before(SAObject* object, ListNode* before)
{
    SAObject* container = object->container;
    ListNode* node = &object->node;
    SYS_Remove(node);
    // Both links of the node are set before the neighbours change, since before->prev is still
    // needed. The node in front is written without a null check, so even the first entry must have
    // a link node ahead of it.
    node->prev = before->prev;
    node->next = before;
    before->prev->next = node;
    before->prev = node;
    SA_FreeContentsIndex(container);
    SA_IndexJoin(container, object);
}

// p + S times (M times the local point).
void container_point(const B3DInstance* inst, const Fixed local[3], Fixed out[3])
{
    // The local point is in fractions of the container's size, 65536 being one whole size, so it
    // is turned first and then scaled.
    Fixed turned[3];
    SYS_FixVecMulMat(local, inst->rotation, turned);
    for (int k = 0; k < 3; ++k)
        out[k] = SYS_WrapAdd(SYS_FixMul(inst->size, turned[k]), inst->position[k]);
}

void place_at_gate(SAObject* object, SAObject* gate, const SABayData* bay)
{
    const Fixed v[3] = {bay->dockPoint[0], -bay->dockPoint[1], bay->dockPoint[2]};
    Fixed p[3];
    container_point(gate->inst, v, p);
    B3D_InstSetPos(object->inst, p[0], p[1], p[2]);
    // Half a turn of alpha reverses the heading, which is why beta changes sign; the mask wraps
    // the angle, so 0xc000 becomes 0x4000.
    SA_SetRot(object, (gate->rotAlpha + kHalfTurn) & 0xffff, kGatePitch - gate->rotBeta, gate->rotGamma);
}

// At the dock point, facing away from the approach point, two of its own sizes forward.
void place_at_dock_point(SAObject* object, SAObject* container, const SABayData* bay)
{
    static constexpr Fixed kCentre[3] = {};
    // Without bay data both points are the container's centre. The comparison below then ties, and
    // a tie takes the turned heading.
    const Fixed* dock = bay ? bay->dockPoint : kCentre;
    const Fixed* approach = bay ? bay->approachPoint : kCentre;
    Fixed p[3];
    container_point(container->inst, dock, p);
    if (approach[2] <= dock[2])
        SA_SetRot(
            object, (container->rotAlpha + kHalfTurn) & 0xffff, -container->rotBeta, container->rotGamma);
    else
        SA_SetRot(object, container->rotAlpha, container->rotBeta, container->rotGamma);
    // This has to follow SA_SetRot, because the way forward is read from the object's own
    // rotation.
    const Fixed ahead[3] = {0, 0, static_cast<Fixed>(2 * static_cast<int64_t>(object->inst->size))};
    Fixed forward[3];
    SYS_FixVecMulMat(ahead, object->inst->rotation, forward);
    B3D_InstSetPos(object->inst, SYS_WrapAdd(p[0], forward[0]), SYS_WrapAdd(p[1], forward[1]),
        SYS_WrapAdd(p[2], forward[2]));
}

bool stays(const SAObject* ship)
{
    return std::find(std::begin(kStayingTypes), std::end(kStayingTypes), ship->subType)
        != std::end(kStayingTypes);
}

// Moves the ships lying in the bay area of the container aside for the player's ship.
void clear_bay_area(SAObject* player, SAObject* container)
{
    // gObjectBase needs no check here: the caller has just matched the object with player_ship(),
    // which is null without a base.
    SAObject* sector = gObjectBase->sectors[0];
    const int64_t S = container->inst->size;
    for (SAObject* q = sector ? SA_FindObjectType(SAC_SHIP, nullptr) : nullptr; q;
         q = SA_FindObjectType(SAC_SHIP, q)) {
        const SAShipData* data = SA_ShipData(q);
        if (stays(q) || q == player || q == container || !q->inst || !data
            || data->courseType == CourseFlyIntoContainer)
            continue;
        const int64_t s = q->inst->size;
        // The reach is 1.75 times the sum of both sizes: S = 20000 and s = 4000 give 48000 - 6000
        // = 42000. Ships on a docking flight were skipped above, so their approach is not
        // disturbed.
        const int64_t reach = 2 * S + 2 * s - (S + s) / 4;
        if (SA_ScaledDistance(q->inst->position, container->inst->position) < reach)
            SA_PlaceSafeNear(q, container);
    }
}

void open_doors(SAObject* container, int32_t time)
{
    if (SABayData* bay = SA_BayData(container))
        bay->createTime = SYS_ClockAdd(SA_Now(), time);
}
} // namespace

void SA_StartInHangar(SAObject* object, SAObject* container)
{
    if (!SA_CanHold(container, object))
        return;
    SA_RelinkIntoContainer(object, container);
    // A null place leaves the object where the relinking put it, which has to be the tail for the
    // order to hold. The object can also be the first entry itself, and linking a node before
    // itself would break the list.
    if (ListNode* before = launch_place(object, SA_Contents(container)); before && before != &object->node)
        move_before(object, before);
    object->flags |= SAF_LAUNCHING;
}

void SA_StartAllShipsFromHangar(SAObject* container)
{
    ListHead* contents = SA_Contents(container);
    for (ListNode* node = contents ? SYS_FirstNode(contents) : nullptr; node;) {
        // Read before the launch, which takes the object out of this list and into the sector's.
        ListNode* next = SYS_NextNode(node);
        SAObject* object = SA_ObjectOf(node);
        if (object->flags & SAF_LAUNCHING) {
            SA_LaunchFromHangar(object, container);
            // Comes after the launch, which sets the shorter door time of 5 seconds; the other way
            // round that one would win.
            open_doors(container, kDoorOpenTime);
        }
        node = next;
    }
}

void SA_LaunchFromHangar(SAObject* object, SAObject* container)
{
    // On this early return SAF_LAUNCHING stays set, so a later SA_StartAllShipsFromHangar tries
    // the object again.
    SAObject* sector = container->container;
    if (!sector || !object->inst || !container->inst)
        return;
    open_doors(container, kLaunchDoorTime);
    const SABayData* bay = SA_BayData(container);
    if (container->mainType == SAC_GATE && bay)
        place_at_gate(object, container, bay);
    else if (SA_FindDockingBay(container))
        SA_SetToHangarPos(object, container);
    else
        place_at_dock_point(object, container, bay);
    // A ship with a top speed of 3200 leaves at 3200, a faster one at 5000.
    object->desiredSpeed = std::min(kLaunchSpeed, SA_GetMaxSpeed(object));
    SA_StartObject(sector, object);
    SAShipData* data = SA_ShipData(object);
    if (data)
        data->nextEvalTime = SA_Now();
    object->flags &= ~SAF_LAUNCHING;
    if (object == player_ship())
        clear_bay_area(object, container);
    // The course is cleared before the answer goes out, so whatever the answer sets off finds the
    // ship without one.
    if (data)
        data->courseType = CourseNone;
    SA_StopObject(object, kAnswerLaunched);
    object->flags &= ~SAF_NEW;
}

// Parks nothing itself: it ends the matching courses and answers their scripts, and moving the
// ships into the container is left to others.
void SA_LandAllObjectsInHangar(SAObject* container)
{
    if (!gObjectBase || !gObjectBase->sectors[0])
        return;
    for (SAObject* q = SA_FindObjectType(SAC_SHIP, nullptr); q; q = SA_FindObjectType(SAC_SHIP, q)) {
        SAShipData* data = SA_ShipData(q);
        if (!data || data->courseType != CourseFlyIntoContainer || data->target != container)
            continue;
        data->courseType = CourseNone;
        SA_StopObject(q, kAnswerLaunched);
    }
}
