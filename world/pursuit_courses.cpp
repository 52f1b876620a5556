// The course handlers by which a ship closes in on another object: attack, attack a large ship,
// capture, escort in formation and follow. They bring the ship into position and report it; firing and
// the rest are up to the script that waits on the command.

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "engine3d/services.h"
#include "world/motion_pass.h"
#include "world/object_base.h"
#include "world/object_classes.h"
#include "world/steering.h"

namespace {
constexpr Fixed kNoseCosine = 0xe666; // 0.9
// Lowest speed given to the near end of the ramp in pursue, so that a ship still closes in on a
// target that stands still.
constexpr Fixed kApproachFloor = 2000;
constexpr int32_t kSlowBand = 30000;
constexpr int32_t kFastBand = 100000;
constexpr int32_t kEscortBand = 120000;
constexpr int32_t kAnswerDone = 1;
constexpr int32_t kAnswerFailed = 3;

void end_course(SAObject* ship, int32_t answer)
{
    SA_EndCourse(ship, answer);
}

// The valid target of the ship's command, or null when the command was ended with answer 3.
SAObject* pursued(SAObject* ship)
{
    // The flag is set and the target checked on every call, even when no evaluation is due, so a
    // lost target ends the command without waiting for the next evaluation.
    ship->flags |= SAF_STEERING;
    SAObject* target = SA_ShipData(ship)->target;
    // A null result means that the command is over, so callers must return at once and not set a
    // speed.
    if (!SA_ValidTarget(ship, target) || !target->inst || !ship->inst) {
        end_course(ship, kAnswerFailed);
        return nullptr;
    }
    return target;
}

Fixed dot(const Fixed a[3], const Fixed b[3])
{
    return SYS_FixMul(a[0], b[0]) + SYS_FixMul(a[1], b[1]) + SYS_FixMul(a[2], b[2]);
}

// Uses the size of the speed, so a target flying backwards counts as well. The absolute value is
// taken in 64 bits, where the lowest Fixed cannot overflow.
Fixed target_speed_cap(const SAObject* target, Fixed maxSpeed)
{
    const int64_t speed = std::llabs(static_cast<int64_t>(target->speed));
    return static_cast<Fixed>(std::min<int64_t>(speed, maxSpeed));
}

// Serves three course types with the same steering and differs only in when it reports arrival.
// The desired speed is set before that test, so the ship keeps a speed even when the course ends
// here.
void pursue(SAObject* ship)
{
    SAObject* target = pursued(ship);
    if (!target || !SA_EvaluationDue(ship))
        return;
    // Sizes 1000 and 4000 give e = 10000. The ramp then spans distances 40000 to 110000, both
    // attacks finish below 110000 and a capture below 20000.
    const int64_t e
        = 2 * static_cast<int64_t>(ship->inst->size) + 2 * static_cast<int64_t>(target->inst->size);
    SA_TurnToPoint(ship, target->inst->position);
    const int32_t d = SA_MaxNormDistance(ship->inst->position, target->inst->position);
    const Fixed maxSpeed = SA_GetMaxSpeed(ship);
    Fixed lo = target_speed_cap(target, maxSpeed);
    if (lo <= kApproachFloor)
        lo = kApproachFloor;
    ship->desiredSpeed
        = SA_Ramp(static_cast<int32_t>(e + kSlowBand), static_cast<int32_t>(e + kFastBand), lo, maxSpeed, d);
    bool done = false;
    switch (SA_ShipData(ship)->courseType) {
    case CourseAttack: {
        Fixed u[3];
        for (int k = 0; k < 3; ++k)
            u[k] = target->inst->position[k] - ship->inst->position[k];
        SA_VecNormalize(u);
        // An attack also needs the nose on the target: the cosine between the ship's forward axis
        // and the direction to it must exceed 0.9, an angle of roughly 25 degrees. The large-ship
        // attack does without this.
        done = d < e + kFastBand && dot(u, &ship->inst->rotation[6]) > kNoseCosine;
        break;
    }
    case CourseAttackBig:
        done = d < e + kFastBand;
        break;
    default:
        done = d < 2 * e;
        break;
    }
    if (done)
        end_course(ship, kAnswerDone);
}

// Turns toward P and sets the desired speed by the ramp from lo .. hi; answers the distance to P.
int32_t close_in(SAObject* ship, const SAObject* target, const Fixed p[3], int32_t lo, int32_t hi)
{
    SA_TurnToPoint(ship, p);
    Fixed offset[3];
    for (int k = 0; k < 3; ++k)
        offset[k] = p[k] - ship->inst->position[k];
    const int32_t d = SA_MaxNorm(offset[0], offset[1], offset[2]);
    Fixed c = 0;
    // At the point itself there is no direction to divide out; c stays 0 and so does the base
    // speed.
    if (d != 0) {
        const Fixed unit[3] = {SYS_FixDiv(offset[0], d), SYS_FixDiv(offset[1], d), SYS_FixDiv(offset[2], d)};
        c = dot(unit, &ship->inst->rotation[6]);
    }
    const Fixed maxSpeed = SA_GetMaxSpeed(ship);
    // The near end of the ramp follows the target's speed only as far as the ship heads for p. A
    // target speed of 3000 with c = 0.5 gives 1500; heading away gives 0.
    const Fixed base = c >= 0 ? SYS_FixMul(target_speed_cap(target, maxSpeed), c) : 0;
    ship->desiredSpeed = SA_Ramp(lo, hi, base, maxSpeed, d);
    return d;
}

void escort(SAObject* ship)
{
    SAObject* target = pursued(ship);
    if (!target || !SA_EvaluationDue(ship))
        return;
    SAShipData* data = SA_ShipData(ship);
    const Fixed offset[3] = {data->destX, data->destY, data->destZ};
    Fixed p[3];
    // The destination is an offset in the target's own frame, so the formation place swings round
    // as the target turns.
    SYS_FixVecMulMat(offset, target->inst->rotation, p);
    for (int k = 0; k < 3; ++k)
        p[k] += target->inst->position[k];
    // The distance is never negative, so a courseParam of 0 or less keeps the ship in formation
    // without ever reporting arrival.
    if (close_in(ship, target, p, 0, kEscortBand) < data->courseParam)
        end_course(ship, kAnswerDone);
}

void follow(SAObject* ship)
{
    SAObject* target = pursued(ship);
    if (!target || !SA_EvaluationDue(ship))
        return;
    const int64_t r
        = static_cast<int64_t>(SA_ShipData(ship)->courseParam) + ship->inst->size + target->inst->size;
    // The clamp to a quarter of the 32-bit range keeps 4 * reach from overflowing. A courseParam
    // of 5000 with sizes 1000 and 2000 gives a reach of 8000 and a ramp from 8000 to 32000.
    const int32_t reach = static_cast<int32_t>(std::clamp<int64_t>(r, INT32_MIN / 4, INT32_MAX / 4));
    if (close_in(ship, target, target->inst->position, reach, 4 * reach) < reach)
        end_course(ship, kAnswerDone);
}
} // namespace

// The array must have room for each of these course types as an index. pursue is entered three
// times and tells them apart by courseType; a further type given to it would fall under the
// capture rule.
void SA_AddPursuitCourses(SACourseHandler courses[])
{
    courses[CourseAttack] = pursue;
    courses[CourseAttackBig] = pursue;
    courses[CourseCapture] = pursue;
    courses[CourseEscort] = escort;
    courses[CourseFollow] = follow;
}
