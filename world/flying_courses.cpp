// The course handlers that move a ship by itself: turning to an object, holding a heading, warping away,
// flying out of the sector, flying to a position, idling, turning to given angles and gliding.

#include <algorithm>
#include <cstdlib>

#include "engine3d/services.h"
#include "world/motion_pass.h"
#include "world/object_base.h"
#include "world/object_classes.h"
#include "world/steering.h"

namespace {
// As a cosine this is about 8.1 degrees: the dot product of two unit vectors above it means that
// they point the same way to within that cone.
constexpr Fixed kFacing = 0xfd70; // 0.99
constexpr int32_t kClearRange = 480000;
constexpr Fixed kEscapeLength = 3840000;
// With 0x10000 as a full turn, 91 units are about half a degree.
constexpr int32_t kRollTolerance = 0x5b;
constexpr int32_t kGlideUnit = 222;
constexpr int32_t kFullTurn = 0x10000;
constexpr int32_t kHalfTurn = 0x8000;
constexpr int32_t kAnswerDone = 1;
constexpr int32_t kAnswerFailed = 3;

SAShipData* data_of(SAObject* ship)
{
    return SA_ShipData(ship);
}

void steer(SAObject* ship)
{
    ship->flags |= SAF_STEERING;
}

const Fixed* position_of(const SAObject* object)
{
    return object->inst->position;
}

const Fixed* forward_of(const SAObject* object)
{
    // The third row of the 3x3 rotation is the axis the ship flies along; rotate_to_angles takes
    // the same row from the matrix it builds, so the two can be compared.
    return &object->inst->rotation[6];
}

Fixed dot(const Fixed a[3], const Fixed b[3])
{
    return SYS_FixMul(a[0], b[0]) + SYS_FixMul(a[1], b[1]) + SYS_FixMul(a[2], b[2]);
}

// The unit vector from a to b.
void direction(const Fixed a[3], const Fixed b[3], Fixed out[3])
{
    for (int k = 0; k < 3; ++k)
        out[k] = b[k] - a[k];
    SA_VecNormalize(out);
}

void end_course(SAObject* ship, uint16_t next, int32_t answer)
{
    // The next course is stored before the stop, so anything SA_StopObject reads already finds it
    // in place.
    data_of(ship)->courseType = next;
    SA_StopObject(ship, answer);
}

// Ends in CourseHoldHeading on every path: failed when the target is no longer valid or is too far
// off, done once the nose is on it. Validity is tested at each call, range and facing only when an
// evaluation is due.
void turn_to_object(SAObject* ship)
{
    SAShipData* data = data_of(ship);
    steer(ship);
    SAObject* target = data->target;
    if (!SA_ValidTarget(ship, target)) {
        ship->yawLeft = ship->pitchLeft = 0;
        end_course(ship, CourseHoldHeading, kAnswerFailed);
        return;
    }
    if (!SA_EvaluationDue(ship))
        return;
    // For this course courseParam is the greatest distance allowed; a target exactly at it is
    // still followed.
    if (SA_MaxNormDistance(position_of(ship), position_of(target)) > data->courseParam) {
        data->target = nullptr;
        end_course(ship, CourseHoldHeading, kAnswerFailed);
        return;
    }
    data->destX = position_of(target)[0];
    data->destY = position_of(target)[1];
    data->destZ = position_of(target)[2];
    SA_TurnYawPitch(ship, position_of(target));
    Fixed u[3];
    direction(position_of(ship), position_of(target), u);
    if (dot(u, forward_of(ship)) > kFacing)
        end_course(ship, CourseHoldHeading, kAnswerDone);
}

// Has no end condition: the ship stops turning but goes on rolling at the roll step of its type,
// or not at all without a type record.
void hold_heading(SAObject* ship)
{
    const SATypeRecord* type = SA_ObjectType(ship);
    ship->yawSpeed = 0;
    ship->pitchSpeed = 0;
    ship->rollSpeed = type ? type->rollStep : 0;
    ship->flags &= ~SAF_STEERING;
}

void warp_away(SAObject* ship)
{
    SAShipData* data = data_of(ship);
    ship->flags &= ~SAF_STEERING;
    if (SAObject* target = data->target)
        target->flags |= SAF_GATEUSE;
    // Negative until warpTime is reached, then zero or more, which ends the course.
    const int32_t t = P_CmpTime(SA_Now(), data->warpTime);
    if (t >= 0) {
        end_course(ship, CourseNone, kAnswerDone);
        return;
    }
    // The effect climbs in steps of 250 as the warp nears: t = -900 gives 1, -600 gives 2, -500
    // gives 3 and -250 gives 4.
    const int32_t effect = t >= -250 ? 4 : t >= -500 ? 3 : t >= -750 ? 2 : 1;
    B3D_InstSetOverrideEffect(ship->inst, effect);
}

bool is_container(const SAObject* object)
{
    return SA_IsContainer(object);
}

// The walk skips the ship itself: a container ship would otherwise never find the sector clear.
void fly_out_of_sector(SAObject* ship)
{
    steer(ship);
    if (!SA_EvaluationDue(ship))
        return;
    // Offsets are summed in 64 bits, since the difference of two 32-bit positions can already
    // overflow 32 bits.
    int64_t escape[3] = {0, 0, 0};
    bool clear = true;
    for (SAObject* q = SA_FindInContainer(ship->container, is_container, nullptr); q;
         q = SA_FindInContainer(ship->container, is_container, q)) {
        if (q == ship || !q->inst)
            continue;
        int64_t o[3];
        for (int k = 0; k < 3; ++k)
            o[k] = static_cast<int64_t>(position_of(ship)[k]) - position_of(q)[k];
        const int64_t largest = std::max({std::llabs(o[0]), std::llabs(o[1]), std::llabs(o[2])});
        // The largest axis offset decides, so the range is a cube around the ship. Each container
        // inside it adds its offset towards the ship, and the sum points away from the group;
        // containers on opposite sides cancel in part.
        if (largest < kClearRange) {
            clear = false;
            for (int k = 0; k < 3; ++k)
                escape[k] += o[k];
        }
    }
    // Also reached when the ship's container holds no other container with an instance.
    if (clear) {
        ship->desiredSpeed = 0;
        end_course(ship, CourseNone, kAnswerDone);
        return;
    }
    Fixed point[3];
    for (int k = 0; k < 3; ++k)
        point[k] = static_cast<Fixed>(escape[k]);
    SA_VecScaleTo(point, kEscapeLength);
    ship->desiredSpeed = SA_GetMaxSpeed(ship);
    SA_TurnToPoint(ship, point);
}

void move_pos(SAObject* ship)
{
    SAShipData* data = data_of(ship);
    steer(ship);
    if (!SA_EvaluationDue(ship))
        return;
    const Fixed destination[3] = {data->destX, data->destY, data->destZ};
    if (SA_GetStepY(ship) != 0)
        SA_TurnYawPitch(ship, destination);
    else
        SA_TurnToPoint(ship, destination);
    const int32_t d = SA_MaxNormDistance(position_of(ship), destination);
    // Full speed is asked for far out and less near the goal. The ramp spans v * v / acceleration,
    // twice the constant braking distance: v = 1000 and acceleration = 50 give 20000. Zero
    // acceleration is handled first because it would be the divisor.
    const Fixed v = SA_GetMaxSpeed(ship);
    const Fixed acceleration = SA_GetAcceleration(ship);
    // A ship that cannot brake flies at full speed until it arrives.
    if (acceleration == 0)
        ship->desiredSpeed = v;
    else
        ship->desiredSpeed = SA_Ramp(0, SYS_MulDiv(v, v, acceleration), 0, v, d);
    // Arrival is strict: with a courseParam of 0 this test can never pass.
    if (d < data->courseParam)
        end_course(ship, CourseNone, kAnswerDone);
}

void idle(SAObject* ship)
{
    SAShipData* data = data_of(ship);
    steer(ship);
    // Here nextEvalTime is the end of the course, not the pace of evaluation; until then the turn
    // and the half speed are set again at every call.
    if (P_CmpTime(SA_Now(), data->nextEvalTime) >= 0) {
        end_course(ship, CourseNone, kAnswerDone);
        return;
    }
    const Fixed destination[3] = {data->destX, data->destY, data->destZ};
    SA_TurnToPoint(ship, destination);
    ship->desiredSpeed = SA_GetMaxSpeed(ship) / 2;
}

// Works in two stages: first the nose is turned to the wanted forward axis, then the remaining
// roll is taken out. For this course destX, destY and destZ hold angles, not a position.
void rotate_to_angles(SAObject* ship)
{
    SAShipData* data = data_of(ship);
    steer(ship);
    Fixed m[9];
    SYS_FixMatrixFromAngles(m, data->destX, data->destY, data->destZ);
    const Fixed* f = &m[6];
    if (dot(f, forward_of(ship)) >= kFacing) {
        // Takes the short way round. From rotGamma 0x1000 to destZ 0xf000 the difference is 57344,
        // above half a turn, so it becomes -8192. The remainder keeps its sign in C++, hence the
        // second branch.
        int32_t diff = (data->destZ - ship->rotGamma) % kFullTurn;
        if (diff > kHalfTurn)
            diff -= kFullTurn;
        else if (diff < -kHalfTurn)
            diff += kFullTurn;
        ship->rollLeft = diff;
        // Yaw and pitch left over from the first stage are dropped, so that only the roll goes on.
        ship->yawLeft = 0;
        ship->pitchLeft = 0;
        if (std::abs(diff) <= kRollTolerance) {
            ship->rollLeft = 0;
            end_course(ship, CourseNone, kAnswerDone);
        }
        return;
    }
    // A point just ahead of the ship along the wanted axis makes the point-turning call serve as a
    // turn to a direction.
    const Fixed point[3]
        = {position_of(ship)[0] + f[0], position_of(ship)[1] + f[1], position_of(ship)[2] + f[2]};
    SA_TurnToPoint(ship, point);
}

void glide_pos(SAObject* ship)
{
    SAShipData* data = data_of(ship);
    steer(ship);
    // courseParam packs two values: the unsigned low half is the tolerance, the signed high half
    // the speed. 0x00640032 gives a tolerance of 50 * 222 = 11100 and a speed of 100 * 222 =
    // 22200. A negative speed glides away from the destination.
    const int64_t tolerance = static_cast<uint16_t>(data->courseParam) * kGlideUnit;
    const int64_t speed = static_cast<int16_t>(static_cast<uint32_t>(data->courseParam) >> 16) * kGlideUnit;
    const Fixed destination[3] = {data->destX, data->destY, data->destZ};
    // Tested before the direction is taken: the tolerance is never negative, so a ship exactly at
    // the destination ends here and no zero vector gets normalized.
    if (SA_MaxNormDistance(destination, position_of(ship)) <= tolerance) {
        ship->glideX = ship->glideY = ship->glideZ = 0;
        end_course(ship, CourseNone, kAnswerDone);
        return;
    }
    Fixed u[3];
    direction(position_of(ship), destination, u);
    ship->glideX = SYS_FixMul(u[0], static_cast<Fixed>(speed));
    ship->glideY = SYS_FixMul(u[1], static_cast<Fixed>(speed));
    ship->glideZ = SYS_FixMul(u[2], static_cast<Fixed>(speed));
}
// Rides the row of the cut placed on the target; the job starts again every frame, so the ship keeps its
// place on the row as the target moves. It never ends by itself.
void follow_by_cut(SAObject* ship)
{
    SAShipData* data = data_of(ship);
    steer(ship);
    J3DCut* cut = J3D_LoadCut(data->courseParam);
    if (!cut)
        return;
    SAObject* target = data->target;
    // Losing the target or its instance is what ends this course; a cut or row that can't be found
    // only skips the frame, and the next call tries again.
    if (!target || !target->inst) {
        end_course(ship, CourseNone, kAnswerFailed);
        return;
    }
    // The cut is placed before the job starts, so the row is played relative to where the target
    // is now.
    J3D_SetCutOrigin(cut, target->inst->position);
    J3D_SetCutRotation(cut, target->inst->rotation);
    const int32_t row = J3D_FindRowS(cut, static_cast<int16_t>(data->rowId));
    if (row < 0 || !ship->inst)
        return;
    J3D_JobStart(ship->inst, cut, row);
    // The job works on the instance, so the ship's own angles are read back from the matrix to
    // keep both in step.
    SYS_FixAnglesFromMatrix(ship->inst->rotation, &ship->rotAlpha, &ship->rotBeta, &ship->rotGamma);
}
} // namespace

// The handlers are local to this unit, and this table is how the rest of the program reaches them.
// Entries of other courses are left as they are.
void SA_AddFlyingCourses(SACourseHandler courses[])
{
    courses[CourseTurnToObject] = turn_to_object;
    courses[CourseHoldHeading] = hold_heading;
    courses[CourseWarpAway] = warp_away;
    courses[CourseFlyOutOfSector] = fly_out_of_sector;
    courses[CourseMovePos] = move_pos;
    courses[CourseIdle] = idle;
    courses[CourseRotateToAngles] = rotate_to_angles;
    courses[CourseGlidePos] = glide_pos;
    courses[CourseFollowByCut] = follow_by_cut;
}
