// The docking tests and the handlers of the docking, landing and clearing commands.

#include <algorithm>
#include <cstdlib>

#include "engine3d/services.h"
#include "script/services.h"
#include "world/docking.h"
#include "world/object_base.h"
#include "world/object_classes.h"
#include "world/relations.h"
#include "world/sa_call.h"
#include "world/steering.h"
#include "world/world_constants.h"

namespace {
constexpr Fixed kGateReach = 0xe666; // 0.9
constexpr Fixed kDockCone = 56754; // cos 30 degrees
constexpr Fixed kIntoCone = 0xf333; // 0.95
constexpr int32_t kSteepPitch = 0x2aaa;
constexpr Fixed kSlowApproach = 2000;
constexpr Fixed kSlowEntry = 4000;
constexpr int32_t kApproachNear = 30000;
constexpr int32_t kApproachFar = 120000;
constexpr int32_t kNotifyScriptObject = 2100;
constexpr int32_t kSALibrarySlot = 17;
constexpr int32_t kAnswerDone = 1;
constexpr int32_t kAnswerFailed = 3;

const Fixed* position_of(const SAObject* object)
{
    return object->inst->position;
}

const Fixed* forward_of(const B3DInstance* inst)
{
    return &inst->rotation[6];
}

// For two unit vectors this is the cosine, 0x10000 meaning the same direction; with one plain
// vector it is that vector's length along the unit one. The sum is 64-bit so that long vectors do
// not overflow it.
int64_t dot(const Fixed a[3], const Fixed b[3])
{
    return static_cast<int64_t>(SYS_FixMul(a[0], b[0])) + SYS_FixMul(a[1], b[1]) + SYS_FixMul(a[2], b[2]);
}

bool is_bay_body(int32_t body)
{
    return std::any_of(std::begin(kDockingBays), std::end(kDockingBays),
        [body](const DockingBayRow& row) { return row.body == body; });
}

bool can_hold_ships(const SAObject* object)
{
    return object->mainType == SAC_SHIP || object->mainType == SAC_SECTOR || object->mainType == SAC_GATE
        || SA_IsContainer(object);
}

bool large_kind(int16_t kind)
{
    return kind == 5 || kind == 6 || kind == 7;
}

// The bay's point in the world: the container's position plus the bay's local position turned by the
// container's rotation.
void bay_point(const SAObject* container, const B3DInstance* bay, Fixed out[3])
{
    Fixed local[3];
    SYS_FixVecMulMat(bay->position, container->inst->rotation, local);
    // Added as unsigned, so that a point past the coordinate range wraps instead of being
    // undefined signed overflow.
    for (int k = 0; k < 3; ++k)
        out[k] = static_cast<Fixed>(
            static_cast<uint32_t>(position_of(container)[k]) + static_cast<uint32_t>(local[k]));
}

// The range was tested by SA_IsInApproach, so only 1 and 2 are left. With a bay of 400 and a ship
// of 1000, the player must come within 800 of the bay point, any other ship within 1000.
int16_t at_bay(SAObject* ship, SAObject* container, const B3DInstance* bay)
{
    Fixed point[3];
    bay_point(container, bay, point);
    const int32_t l = SA_ScaledDistance(position_of(ship), point);
    const int64_t b = bay->size;
    const int64_t size = ship->inst->size;
    if (ship == gObjectBase->playerShip)
        return (l < b / 2 || (size > b && l < size - b / 2)) ? 2 : 1;
    return (l < b || (size > b && l < size)) ? 2 : 1;
}

int16_t at_dock_point(SAObject* ship, SAObject* container, const SABayData* data, int32_t distance)
{
    const B3DInstance* inst = container->inst;
    // For a container of size 10000 with its dock point at depth 0.5 and a ship of 500, the reach
    // is 5000 + 2000 = 7000.
    const int64_t reach
        = std::llabs(SYS_FixMul(inst->size, data->dockPoint[2])) + 4 * static_cast<int64_t>(ship->inst->size);
    Fixed u[3];
    for (int k = 0; k < 3; ++k)
        u[k] = static_cast<Fixed>(static_cast<uint32_t>(inst->position[k])
            + static_cast<uint32_t>(SYS_FixMul(inst->size, data->dockPoint[k]))
            - static_cast<uint32_t>(position_of(ship)[k]));
    SA_VecNormalize(u);
    const int64_t w = dot(u, forward_of(inst));
    if (distance > reach)
        return 1;
    // The side on which the approach point lies tells from where a ship comes in. If it lies
    // further forward than the dock point, the way in runs against the container's forward axis,
    // so the cosine must be below minus the cone; otherwise it must be above it. The ship's own
    // heading is not tested.
    if (data->approachPoint[2] > data->dockPoint[2])
        return w < -kDockCone ? 2 : 1;
    return w > kDockCone ? 2 : 1;
}

// The course is cleared before the script is called, so the called function finds the ship without
// one.
void notify_abort(SAObject* ship)
{
    SA_ShipData(ship)->courseType = CourseNone;
    SE_CallFunction(kSALibrarySlot, 0, kNotifyScriptObject, "NotifyDockingAbort", 1, 0);
}

// The tests of a player's approach toward the course target, with the deadline as the time; true when
// the approach goes on.
bool player_approach_holds(SAObject* ship)
{
    SAShipData* data = SA_ShipData(ship);
    SAObject* target = data->target;
    if (!target || !target->inst || !ship->inst)
        return false;
    // Either side holding the other at -1 is enough to end the approach.
    if (SA_GetRelation(ship, target) == -1 || SA_GetRelation(target, ship) == -1)
        return false;
    const int32_t d = SA_MaxNormDistance(position_of(ship), position_of(target));
    if (SA_IsInApproach(ship, target, d) == 0 || SA_IsDockingBlocked(target) == 1)
        return false;
    // The deadline counts only while the ship is still far out: with a target of size 5000, a late
    // ship at 10001 is aborted and one at 10000 may finish.
    return !(P_CmpTime(SA_Now(), data->nextEvalTime) > 0 && d > 2 * static_cast<int64_t>(target->inst->size));
}

// The guard of the player's autopilot docking; false when the approach was aborted.
bool guard_player(SAObject* ship)
{
    // Other ships pass without any test, so the handlers must check the target themselves after
    // this returns true.
    if (ship != gObjectBase->playerShip)
        return true;
    if (!player_approach_holds(ship)) {
        notify_abort(ship);
        SA_StopObject(ship, kAnswerFailed);
        return false;
    }
    // The target is not null here, since player_approach_holds has just tested it.
    SA_ShipData(ship)->target->flags |= SAF_APPROACHED;
    return true;
}

void end_course(SAObject* ship, int32_t answer)
{
    SA_ShipData(ship)->courseType = CourseNone;
    SA_StopObject(ship, answer);
}

void destination_of(const SAShipData* data, Fixed out[3])
{
    out[0] = data->destX;
    out[1] = data->destY;
    out[2] = data->destZ;
}

void fly_before_container(SAObject* ship)
{
    if (!guard_player(ship))
        return;
    SAShipData* data = SA_ShipData(ship);
    ship->flags |= SAF_STEERING;
    SAObject* target = data->target;
    if (!target || !target->inst || !ship->inst) {
        end_course(ship, kAnswerFailed);
        return;
    }
    // Between evaluations the ship keeps the turn and speed ordered last; the guard above still
    // runs on each call.
    if (!SA_EvaluationDue(ship))
        return;
    Fixed dest[3];
    destination_of(data, dest);
    const int32_t d = SA_MaxNormDistance(position_of(ship), dest);
    // Arrived within half the container's size of the approach point. The speed is zeroed along
    // with the desired speed, so the ship stands at once instead of braking past the point.
    if (d <= target->inst->size / 2) {
        ship->desiredSpeed = 0;
        ship->speed = 0;
        end_course(ship, kAnswerDone);
        return;
    }
    SA_TurnToPoint(ship, dest);
    // While much pitch is still left to turn, the ship creeps; otherwise its speed is ramped by
    // the distance to the approach point.
    ship->desiredSpeed = std::abs(ship->pitchLeft) > kSteepPitch
        ? kSlowApproach
        : SA_Ramp(kApproachNear, kApproachFar, kSlowApproach, SA_GetMaxSpeed(ship), d);
}

// Unlike the flight before the container, this steers on every call without waiting for an
// evaluation, and it ends closer in, within the ship's own size of the destination.
void fly_into_container(SAObject* ship)
{
    if (!guard_player(ship))
        return;
    SAShipData* data = SA_ShipData(ship);
    ship->flags |= SAF_STEERING;
    SAObject* target = data->target;
    if (!target || !target->inst || !ship->inst) {
        end_course(ship, kAnswerFailed);
        return;
    }
    Fixed dest[3];
    destination_of(data, dest);
    SA_TurnToPoint(ship, dest);
    const int32_t d = SA_MaxNormDistance(position_of(ship), dest);
    if (d < ship->inst->size) {
        end_course(ship, kAnswerDone);
        return;
    }
    Fixed u[3];
    for (int k = 0; k < 3; ++k)
        u[k] = static_cast<Fixed>(
            static_cast<uint32_t>(dest[k]) - static_cast<uint32_t>(position_of(ship)[k]));
    SA_VecNormalize(u);
    const int32_t size = target->inst->size;
    // The ship is given no speed until its nose is within about 18 degrees of the destination, so
    // it turns on the spot rather than flying a curve into the container. The doubled size is
    // capped to stay within 32 bits.
    ship->desiredSpeed = dot(u, forward_of(ship->inst)) < kIntoCone
        ? 0
        : SA_Ramp(size, static_cast<int32_t>(std::min<int64_t>(2 * static_cast<int64_t>(size), 0x7fffffff)),
            kSlowEntry, SA_GetMaxSpeed(ship), d);
    // The guard marks the container for the player alone; this line does it for the other ships.
    target->flags |= SAF_APPROACHED;
}

// Only watches over the approach: it gives no turn or speed, and an abort does not stop the ship.
void player_land(SAObject* ship)
{
    if (!player_approach_holds(ship)) {
        notify_abort(ship);
        return;
    }
    SA_ShipData(ship)->target->flags |= SAF_APPROACHED;
}

void clear_from_bay(SAObject* ship)
{
    ship->flags |= SAF_STEERING;
    // The course is kept and simply waits while one of these flags is set.
    if (ship->flags & (SAF_DEAD | SAF_ACTOR | SAF_NEW))
        return;
    SAShipData* data = SA_ShipData(ship);
    SAObject* target = data->target;
    if (!target || !target->inst || !ship->inst) {
        end_course(ship, kAnswerFailed);
        return;
    }
    if (!SA_EvaluationDue(ship))
        return;
    // Without a bay there is nothing to clear, so the course counts as done at once.
    const B3DInstance* bay = target->cutId ? SA_FindDockingBay(target) : nullptr;
    if (!bay) {
        end_course(ship, kAnswerDone);
        return;
    }
    Fixed point[3];
    bay_point(target, bay, point);
    Fixed turned[9];
    B3D_MatMul(bay->rotation, target->inst->rotation, turned);
    // A ship of 500 leaving a container of 10000 aims 42000 away from the bay point, against the
    // bay's forward axis.
    const int64_t k
        = 4 * static_cast<int64_t>(ship->inst->size) + 4 * static_cast<int64_t>(target->inst->size);
    Fixed dest[3];
    for (int c = 0; c < 3; ++c)
        dest[c] = static_cast<Fixed>(
            static_cast<uint32_t>(point[c]) - static_cast<uint32_t>(k * turned[6 + c] / kFixedOne));
    data->destX = dest[0];
    data->destY = dest[1];
    data->destZ = dest[2];
    ship->desiredSpeed = SA_GetMaxSpeed(ship);
    // Done as soon as the ship is more than ten of its own sizes from the bay point, 5000 for a
    // ship of 500. The destination mostly serves to give the direction.
    if (SA_MaxNormDistance(position_of(ship), point) > 10 * static_cast<int64_t>(ship->inst->size)) {
        end_course(ship, kAnswerDone);
        return;
    }
    SA_TurnYawPitch(ship, dest);
}
} // namespace

B3DInstance* SA_FindDockingBay(SAObject* container)
{
    if (!container || !SA_IsContainer(container) || container->cutId == 0 || !container->inst)
        return nullptr;
    // The list ends in a node without a successor that holds no instance, hence the test of
    // node->next. The first child with a bay body is taken.
    for (ListNode* node = container->inst->children.head; node && node->next; node = node->next) {
        B3DInstance* child = B3D_InstOf(node);
        if (is_bay_body(child->bodyNumber))
            return child;
    }
    return nullptr;
}

int16_t SA_IsDockingBlocked(SAObject* container)
{
    if (!container || !can_hold_ships(container)) {
        SA_ScriptError();
        return 1;
    }
    ListHead* contents = SA_Contents(container);
    if (!contents)
        return 0;
    for (ListNode* node = contents->head; node && node->next; node = node->next) {
        SAObject* item = SA_ObjectOf(node);
        const SATypeRecord* type = SA_ObjectType(item);
        if (item->mainType == SAC_SHIP && (item->flags & SAF_LAUNCHING) && type && large_kind(type->kind))
            return 1;
    }
    return 0;
}

int16_t SA_IsInApproach(SAObject* ship, SAObject* container, int32_t distance)
{
    if (!ship || !container || !ship->inst || !container->inst)
        return 0;
    const B3DInstance* inst = container->inst;
    // Tested before the range and only for gates. For a gate of size 8000 the ship must be within
    // about 7200, have the gate's centre ahead of its nose, and have that centre less than 2000
    // further on along the gate's forward axis.
    if (container->mainType == SAC_GATE && distance < SYS_FixMul(inst->size, kGateReach)) {
        Fixed o[3];
        for (int k = 0; k < 3; ++k)
            o[k] = static_cast<Fixed>(
                static_cast<uint32_t>(inst->position[k]) - static_cast<uint32_t>(position_of(ship)[k]));
        if (dot(o, forward_of(ship->inst)) > 0 && dot(o, forward_of(inst)) < inst->size / 4)
            return 3;
    }
    // The player is let into the approach zone from five container sizes away, other ships from
    // two.
    const int64_t range = (ship == gObjectBase->playerShip ? 5 : 2) * static_cast<int64_t>(inst->size);
    if (distance > range)
        return 0;
    // A bay in the model goes before the dock point of the bay data. A container with neither
    // answers 1 at most, so docking position is not reached there.
    if (const B3DInstance* bay = SA_FindDockingBay(container))
        return at_bay(ship, container, bay);
    const SABayData* data = SA_BayData(container);
    return data ? at_dock_point(ship, container, data, distance) : 1;
}

// Both clearing commands share one handler; the array must have room for each of these course
// numbers.
void SA_AddDockingCourses(SACourseHandler courses[])
{
    courses[CourseFlyBeforeContainer] = fly_before_container;
    courses[CourseFlyIntoContainer] = fly_into_container;
    courses[CoursePlayerLand] = player_land;
    courses[CourseClearFromCarrier] = clear_from_bay;
    courses[CourseClearFromHangar] = clear_from_bay;
}
