/*
 * Runs one motion pass over the objects of a sector: SA_MoveObjects gives each object its turning
 * and wanted speed by main type, then brings the actual speeds of ships, cameras and missiles
 * towards the wanted ones. Ships are steered by the handler that kCourses holds for their course
 * type, missiles turn to their target, and cameras follow the object they view. Scripts can run
 * during the first walk, so it goes by ids and looks each object up again. Missiles homing on the
 * player are gathered over the whole walk into one warning and one alert level.
 */
#include "world/motion_pass.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "engine3d/services.h"
#include "script/services.h"
#include "world/docking.h"
#include "world/hooks.h"
#include "world/movement.h"
#include "world/object_base.h"
#include "world/object_classes.h"
#include "world/object_kill.h"
#include "world/sa_library.h"
#include "world/steering.h"

int16_t gAlertLevel = 0;

namespace {
constexpr int32_t kNotifyScriptObject = 2100;
constexpr int32_t kSALibrarySlot = 17;
constexpr int32_t kFacingLimit = 0x71c;
constexpr int32_t kFollowBand = 100000;
constexpr Fixed kLookingAroundSpeed = 2000;
constexpr int32_t kMissileWarningBit = 2;
constexpr int16_t kMissileAlert = 2;
constexpr int64_t kOverspeedDrain = 6553;

bool expired(int32_t expiryTime)
{
    // The expiry time itself already counts as expired.
    return P_CmpTime(SA_Now(), expiryTime) >= 0;
}

int32_t per_frame(int64_t value)
{
    // Turns an amount per second into the share of this frame, multiplying in 64 bits before
    // dividing. At 40 ms, 500 gives 20 but 20 gives 0, which is why ramp_speed and the recharge
    // raise the result to at least 1.
    return static_cast<int32_t>(value * SA_FrameDelay() / 1000);
}

void spin_by_type(SAObject* object)
{
    const SATypeRecord* type = SA_ObjectType(object);
    object->yawSpeed = type ? type->yawStep : 0;
    object->pitchSpeed = type ? type->pitchStep : 0;
    object->rollSpeed = type ? type->rollStep : 0;
    object->flags &= ~SAF_STEERING;
}

void move_shot(SAObject* shot)
{
    const SAShotData* data = SA_ShotData(shot);
    if (data && expired(data->expiryTime)) {
        // The shot must not be touched after this call, hence the return.
        SA_KillObject(shot, kKillExpired, nullptr);
        return;
    }
    const SATypeRecord* type = SA_ObjectType(shot);
    // The wanted speed of a laser shot holds the ship's speed at the moment of firing, so a ship
    // at 300 and a type maximum of 5000 give 5300. Shots take this speed at once, as the ramp at
    // the end of the pass leaves them out.
    shot->speed = shot->desiredSpeed + (type ? type->shot.maxSpeed : 0);
    shot->flags &= ~SAF_STEERING;
}

// The first point of the first part of the body's first detail group, or null.
const Fixed* reference_point(const B3DInstance* inst)
{
    // Each level is checked before the next is read. A body that is not loaded or has no polygon
    // gives null, and SA_AimPoint then stays with the instance's position.
    const B3DBody* body = inst->bodyNumber != kNoBody ? B3D_FindLoadedBody(inst->bodyNumber) : nullptr;
    const B3DDetailGroup* group = body && body->groupCount > 0 && body->groups ? body->groups[0] : nullptr;
    const B3DPart* part = group && group->partCount > 0 && group->parts ? group->parts[0] : nullptr;
    if (!part || part->polygonCount < 1 || !part->polygons || part->polygons[0].cornerCount < 1)
        return nullptr;
    const int32_t vertex = part->polygons[0].cornerIndices[0];
    return vertex >= 0 && vertex < group->vertexCount ? group->vertices[vertex] : nullptr;
}

// Answers whether the missile homes on the player's ship.
bool move_missile(SAObject* missile)
{
    SAMissileData* data = SA_MissileData(missile);
    // Comes before the expiry test, so an unarmed missile drifts on without turning and is not
    // ended here.
    if (!(missile->flags & SAF_ARMED) || !data) {
        missile->yawSpeed = missile->pitchSpeed = missile->rollSpeed = 0;
        missile->flags &= ~SAF_STEERING;
        return false;
    }
    SAObject* target = data->target;
    SAObject* player = gObjectBase->playerShip;
    if (expired(data->expiryTime) || !target) {
        // Only a missile shot by the player or aimed at the player is reported, and only if it
        // still has a target.
        if (player && target && (target == player || data->shooter == player)) {
            const SATypeRecord* type = SA_ObjectType(missile);
            const int32_t missileId = missile->id;
            SE_CallFunction(
                kSALibrarySlot, 0, kNotifyScriptObject, "NotifySelfDestruct", 1, 1, type ? type->textId : -1);
            // The script may have freed the missile meanwhile.
            if (SA_FindObject(missileId) != missile)
                return false;
        }
        // The script may also have killed the missile without freeing it; the flag keeps it from
        // being killed twice.
        if (!(missile->flags & SAF_DEAD))
            SA_KillObject(missile, kKillExpired, nullptr);
        return false;
    }
    if (!target->inst || !missile->inst)
        return false;
    Fixed aim[3];
    SA_AimPoint(target->inst, aim);
    // The aim point is worked out anew on every pass, so the missile follows a target that moves
    // or turns.
    SA_TurnYawPitch(missile, aim);
    missile->flags |= SAF_STEERING;
    return target == player;
}

} // namespace

// Aims at a point of the body itself where there is one. Body points are in units of the
// instance's size, so after the rotation they are scaled: 0.5 along an axis with size 2000 moves
// the aim by 1000.
void SA_AimPoint(const B3DInstance* target, Fixed aim[3])
{
    std::copy_n(target->position, 3, aim);
    const Fixed* point = reference_point(target);
    if (!point)
        return;
    Fixed turned[3];
    SYS_FixVecMulMat(point, target->worldRotation, turned);
    for (int i = 0; i < 3; ++i)
        aim[i] = static_cast<Fixed>(
            static_cast<uint32_t>(aim[i]) + static_cast<uint32_t>(SYS_FixMul(turned[i], target->size)));
}

namespace {
void follow_subject(SAObject* camera)
{
    SACameraData* data = SA_CameraData(camera);
    if (!data || !camera->inst)
        return;
    SAObject* subject = data->viewed;
    // A camera with nothing to view takes the player's ship once that is in a sector, and starts
    // to follow it on the next pass.
    if (!subject) {
        SAObject* player = gObjectBase->playerShip;
        if (player && SA_IsInSector(player))
            data->viewed = player;
        return;
    }
    if (!subject->inst)
        return;
    const int32_t d = SA_MaxNormDistance(camera->inst->position, subject->inst->position);
    SA_TurnYawPitch(camera, subject->inst->position);
    const int32_t size = subject->inst->size;
    const int32_t reach = data->distance + size;
    const Fixed maxSpeed = SA_GetMaxSpeed(camera);
    // 0x71c is about 10 degrees of the 16-bit circle. Once the camera faces its subject that
    // closely, it matches the subject's speed at the distance reach, backs off when nearer and
    // speeds up when farther. With size 500 and distance 1500, reach is 2000, and full speed comes
    // at 102000. Until then it only creeps forward, at up to 2000.
    if (std::abs(camera->yawLeft) < kFacingLimit && std::abs(camera->pitchLeft) < kFacingLimit)
        camera->desiredSpeed = d < reach ? SA_Ramp(size, reach, -maxSpeed, subject->speed, d)
                                         : SA_Ramp(reach, reach + kFollowBand, subject->speed, maxSpeed, d);
    else
        camera->desiredSpeed = SA_Ramp(reach, reach + kFollowBand, 0, kLookingAroundSpeed, d);
}

void course_none(SAObject* ship)
{
    // The player's ship keeps its wanted speed and its target; other ships are told to stop and
    // lose their target.
    if (ship->flags & SAF_PLAYER) {
        ship->flags &= ~SAF_STEERING;
        return;
    }
    ship->desiredSpeed = 0;
    SA_ShipData(ship)->target = nullptr;
}

std::array<SACourseHandler, kCourseTypes> build_courses()
{
    // Starts with all entries null; a course type that no group fills in stays null, and
    // run_course then does nothing.
    std::array<SACourseHandler, kCourseTypes> courses {};
    courses[CourseNone] = course_none;
    SA_AddFlyingCourses(courses.data());
    SA_AddPursuitCourses(courses.data());
    SA_AddAvoidanceCourse(courses.data());
    SA_AddDockingCourses(courses.data());
    return courses;
}

// Filled while the program's static objects are being set up, so no static initialiser in another
// file may rely on SA_CourseHandler.
const std::array<SACourseHandler, kCourseTypes> kCourses = build_courses();

void run_course(SAObject* ship)
{
    SAShipData* data = SA_ShipData(ship);
    if (!data)
        return;
    if (SACourseHandler handler = SA_CourseHandler(data->courseType))
        handler(ship);
}

// Answers whether a missile homes on the player's ship.
bool move_object(SAObject* object)
{
    switch (object->mainType) {
    case SAC_SHOT:
        move_shot(object);
        break;
    case SAC_STATION:
    case SAC_STATION2:
    case SAC_GATE:
        SA_RechargeEquipment(object);
        spin_by_type(object);
        break;
    case SAC_SHIP:
        SA_RechargeEquipment(object);
        run_course(object);
        break;
    case SAC_MISSILE:
        return move_missile(object);
    case SAC_CAMERA:
        follow_subject(object);
        break;
    case SAC_SECTOR:
    case SAC_UNUSED:
    case SAC_SUN:
        break;
    default:
        spin_by_type(object);
        break;
    }
    return false;
}

void ramp_speed(SAObject* object)
{
    // Caps only the upper end; a negative wanted speed, as of a camera backing off, passes
    // unchanged.
    object->desiredSpeed = std::min(object->desiredSpeed, SA_GetMaxSpeed(object));
    if (object->speed == object->desiredSpeed)
        return;
    const int64_t difference = static_cast<int64_t>(object->desiredSpeed) - object->speed;
    // At least 1, so that a small acceleration still gets there, and at most the difference, so
    // that it does not overshoot. From 100 to 130 with steps of 20 the speed goes to 120, then
    // 130. The return above rules out a difference of 0, which would put the clamp's bounds in the
    // wrong order.
    const int64_t step = std::clamp<int64_t>(per_frame(SA_GetAcceleration(object)), 1, std::abs(difference));
    object->speed = static_cast<Fixed>(object->speed + (difference > 0 ? step : -step));
}

bool skipped(const SAObject* object)
{
    return object->flags & (SAF_HELD | SAF_MOVEDEXTERN);
}

// The ids of the contents, so that the walk survives scripts that free or move objects meanwhile.
std::vector<int32_t> snapshot(ListHead* contents)
{
    std::vector<int32_t> ids;
    // The list ends in a node whose next is null and which carries no object, so the walk stops
    // before it; an empty list gives no ids.
    for (ListNode* node = contents->head; node && node->next; node = node->next)
        ids.push_back(SA_ObjectOf(node)->id);
    return ids;
}
} // namespace

SACourseHandler SA_CourseHandler(uint16_t courseType)
{
    return courseType < kCourseTypes ? kCourses[courseType] : nullptr;
}

void SA_EndCourse(SAObject* ship, int32_t answer)
{
    // Reset before SA_StopObject, so whatever that call sets off already sees the ship without a
    // course.
    if (SAShipData* data = SA_ShipData(ship))
        data->courseType = CourseNone;
    SA_StopObject(ship, answer);
}

bool SA_ValidTarget(const SAObject* ship, const SAObject* target)
{
    return target && target != ship && SA_IsInSector(target);
}

// Not a mere query: a true answer also books the next evaluation, at a random time within the
// ship's interval, so ask once per decision.
bool SA_EvaluationDue(SAObject* ship)
{
    SAShipData* data = SA_ShipData(ship);
    const int32_t now = SA_Now();
    if (!data || P_CmpTime(now, data->nextEvalTime) < 0)
        return false;
    data->nextEvalTime = SYS_ClockAdd(now, SA_RandomBelow(data->evalInterval));
    return true;
}

void SA_RaiseAlertLevel(int16_t level)
{
    // Can only raise the level; the 0 passed when no missile homes on the player leaves a higher
    // level standing.
    gAlertLevel = std::max(gAlertLevel, level);
}

void SA_RechargeEquipment(SAObject* object)
{
    ListHead* contents = SA_Contents(object);
    if (!contents)
        return;
    for (ListNode* node = contents->head; node && node->next; node = node->next) {
        SAObject* item = SA_ObjectOf(node);
        const SATypeRecord* type = SA_ObjectType(item);
        Fixed* charge = nullptr;
        Fixed rate = 0;
        if (SALaserData* laser = SA_LaserData(item)) {
            charge = &laser->charge;
            rate = type ? type->laser.rechargeRate : 0;
        } else if (SAShieldData* shield = SA_ShieldData(item)) {
            charge = &shield->charge;
            rate = type ? type->shield.rechargeRate : 0;
        }
        // Charge is a fraction with kFixedOne as full. A rate of 6553 adds 262 in a 40 ms frame,
        // and a rate of 0 still adds 1 per pass.
        if (charge && *charge < kFixedOne)
            *charge = std::min<Fixed>(kFixedOne, *charge + std::max(1, per_frame(rate)));
    }
    if (object->mainType != SAC_SHIP)
        return;
    const Fixed maxSpeed = SA_GetMaxSpeed(object);
    // A ship that cannot move at all (maximum 0) counts as twice too fast.
    if (object->speed <= maxSpeed || object->speed <= 0)
        return;
    // The drain grows with the share of excess speed. At speed 1500 with a maximum of 1000 it is
    // 3276 per second, or 131 in a 40 ms frame.
    const int64_t over = maxSpeed > 0
        ? kOverspeedDrain * (static_cast<int64_t>(object->speed) - maxSpeed) / maxSpeed
        : kOverspeedDrain;
    int64_t amount = per_frame(over);
    for (ListNode* node = contents->head; node && node->next; node = node->next) {
        SAShieldData* shield = SA_ShieldData(SA_ObjectOf(node));
        if (!shield || shield->charge <= 0)
            continue;
        // Leaves a charge of at least 1, so overspeed alone does not empty a shield.
        amount = std::min<int64_t>(amount, shield->charge - 1);
        shield->charge = static_cast<Fixed>(shield->charge - amount);
    }
}

void SA_MoveObjects(SAObject* sector)
{
    ListHead* contents = sector && gObjectBase ? SA_Contents(sector) : nullptr;
    if (!contents)
        return;
    bool missileOnPlayer = false;
    for (int32_t id : snapshot(contents)) {
        SAObject* object = SA_FindObject(id);
        // Earlier objects' scripts may have freed this one or moved it to another container since
        // the ids were taken.
        if (!object || object->container != sector || skipped(object))
            continue;
        missileOnPlayer |= move_object(object);
    }
    SA_SetWarning(kMissileWarningBit, missileOnPlayer, 2);
    SA_RaiseAlertLevel(missileOnPlayer ? kMissileAlert : 0);
    // Runs after all steering, so speeds wanted in this pass take effect at once, also for objects
    // added during the first walk. It follows the live list, so ramp_speed must not add or remove
    // objects.
    for (ListNode* node = contents->head; node && node->next; node = node->next) {
        SAObject* object = SA_ObjectOf(node);
        const bool moving = object->mainType == SAC_SHIP || object->mainType == SAC_CAMERA
            || object->mainType == SAC_MISSILE;
        if (moving && !skipped(object))
            ramp_speed(object);
    }
}
