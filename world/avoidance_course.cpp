// Collision avoidance: a ship on CourseAvoidCollision steers clear of the objects on a collision course
// with it (its threat list), flying straight away from a threat it touches and otherwise searching, in
// widening cones around the way it wants to go, for a direction no threat's cone covers.

#include <algorithm>

#include "engine3d/services.h"
#include "world/motion_pass.h"
#include "world/object_base.h"
#include "world/object_classes.h"
#include "world/sa_library.h"
#include "world/steering.h"

namespace {
constexpr Fixed kAcross = 0x1999; // 0.1
// In 16-bit angle units a step of 0x800 is 11.25 degrees. The search tries 0, 0x800 and so on up
// to 0x7000, at most fifteen directions, because reaching 0x7800 ends it.
constexpr int32_t kDeviationStep = 0x800;
constexpr int32_t kDeviationLimit = 0x7800;
constexpr Fixed kConeFactor = 0x13333; // 1.2
constexpr Fixed kEvasionLength = 1000000;
constexpr int32_t kEscapeFactor = 3;
constexpr int32_t kPlayerClearance = 8;
constexpr int32_t kClearance = 2;
constexpr int16_t kShieldedGroup = 9;
constexpr int32_t kAnswerDone = 1;

// Kind 1 is neither small nor large here, so such a ship gets none of the small ships' exemptions
// and is not ignored by them as a large one.
bool small_kind(int16_t kind)
{
    return kind == 0 || kind == 2 || kind == 3 || kind == 4;
}

bool large_kind(int16_t kind)
{
    return kind == 5 || kind == 6 || kind == 7;
}

bool is_ware_or_equipment(const SAObject* o)
{
    return (o->mainType >= SAC_WARE_FIRST && o->mainType <= SAC_WARE_LAST) || o->mainType == SAC_LASER
        || o->mainType == SAC_SHIELD;
}

// The fixed ship subtypes that nobody avoids: 64..67 in group 9, and 50 unless it is the player's.
bool exempt_ship(const SAObject* o)
{
    if (o->mainType != SAC_SHIP)
        return false;
    if (o->subType >= 64 && o->subType <= 67 && o->group == kShieldedGroup)
        return true;
    return o->subType == 50 && o != gObjectBase->playerShip;
}

// For two unit vectors this is the cosine of the angle between them in 16.16, which is what
// blocked compares with SYS_FixCos.
Fixed dot(const Fixed a[3], const Fixed b[3])
{
    return SYS_FixMul(a[0], b[0]) + SYS_FixMul(a[1], b[1]) + SYS_FixMul(a[2], b[2]);
}

void cross(const Fixed a[3], const Fixed b[3], Fixed out[3])
{
    const Fixed r[3] = {SYS_FixMul(a[1], b[2]) - SYS_FixMul(a[2], b[1]),
        SYS_FixMul(a[2], b[0]) - SYS_FixMul(a[0], b[2]), SYS_FixMul(a[0], b[1]) - SYS_FixMul(a[1], b[0])};
    for (int k = 0; k < 3; ++k)
        out[k] = r[k];
}

void set_destination(SAShipData* data, const Fixed p[3])
{
    data->destX = p[0];
    data->destY = p[1];
    data->destZ = p[2];
}

// Puts a cone around the direction to each relevant threat and answers whether the candidate, a
// unit vector, lies inside one. The cone widens as the threat gets nearer or bigger: with sizes
// adding up to 1000, the clearance is 2000, and at m = 2000 the half-angle is 45 degrees, widened
// by 1.2 to 54. For the player's ship the clearance would be 8000.
bool blocked(SAObject* ship, const SAShipData* data, const Fixed candidate[3])
{
    for (int i = 0; i < std::min<int>(data->threatCount, kThreatSlots); ++i) {
        SAObject* threat = data->threats[i];
        if (!threat || !threat->inst || !SA_IsRelevantThreat(ship, threat))
            continue;
        Fixed o[3];
        for (int k = 0; k < 3; ++k)
            o[k] = threat->inst->position[k] - ship->inst->position[k];
        // The distance has to be taken before SA_VecNormalize overwrites o with the bare
        // direction.
        const int32_t m = SA_MaxNorm(o[0], o[1], o[2]);
        const int64_t sizes = static_cast<int64_t>(ship->inst->size) + threat->inst->size;
        const int64_t clearance = (threat == gObjectBase->playerShip ? kPlayerClearance : kClearance) * sizes;
        int32_t a = 0;
        if (m != 0) {
            // The angle whose tangent is clearance / m, from its sine and cosine.
            const int64_t hyp
                = SA_ISqrt64(static_cast<uint64_t>(clearance * clearance + static_cast<int64_t>(m) * m));
            a = SYS_FixAngleFromCosSin(static_cast<Fixed>(static_cast<int64_t>(m) * 0x10000 / hyp),
                static_cast<Fixed>(clearance * 0x10000 / hyp));
        }
        SA_VecNormalize(o);
        // A larger cosine means a smaller angle. The half-angle stays within 90 degrees, so even
        // widened to 108 it remains in the range where the cosine only falls and the comparison
        // holds.
        if (dot(candidate, o) >= SYS_FixCos(SYS_FixMul(a, kConeFactor)))
            return true;
    }
    return false;
}

// The first evasion point: away from a touching relevant threat; false when none touches.
bool contact_escape(SAObject* ship, SAShipData* data)
{
    // The first touching threat in slot order decides, not the nearest one. The cap keeps the
    // index within the slots even if threatCount is larger.
    for (int i = 0; i < std::min<int>(data->threatCount, kThreatSlots); ++i) {
        SAObject* threat = data->threats[i];
        if (!threat || !threat->inst)
            continue;
        const int64_t sizes = static_cast<int64_t>(ship->inst->size) + threat->inst->size;
        // Objects whose distance equals the sum of their sizes do not count as touching.
        if (sizes <= SA_MaxNormDistance(ship->inst->position, threat->inst->position)
            || !SA_IsRelevantThreat(ship, threat))
            continue;
        Fixed away[3];
        for (int k = 0; k < 3; ++k)
            away[k] = ship->inst->position[k] - threat->inst->position[k];
        // The escape point lies on the line from the threat through the ship, measured from the
        // threat: with sizes adding up to 500 it is 1500 from the threat's centre.
        B3D_VecSetLength(away, static_cast<Fixed>(kEscapeFactor * sizes));
        for (int k = 0; k < 3; ++k)
            away[k] += threat->inst->position[k];
        set_destination(data, away);
        return true;
    }
    return false;
}

// The wanted direction is read from the stored destination, which the result then replaces. Unless
// something else sets the destination in between, the next search therefore widens around the last
// evasion direction.
void search_direction(SAObject* ship, SAShipData* data)
{
    Fixed w[3] = {data->destX - ship->inst->position[0], data->destY - ship->inst->position[1],
        data->destZ - ship->inst->position[2]};
    SA_VecNormalize(w);
    Fixed u[3], v[3];
    // Either choice of u is perpendicular to w, but the first shrinks to nothing when w runs along
    // the x axis. For w = (1, 0, 0) it would be zero, while the second gives (0, 0, 1).
    if (std::abs(w[1]) > kAcross || std::abs(w[2]) > kAcross) {
        u[0] = 0;
        u[1] = w[2];
        u[2] = -w[1];
    } else {
        u[0] = -w[2];
        u[1] = 0;
        u[2] = w[0];
    }
    cross(w, u, v);
    // The first u is not of unit length, so v is normalized and u is rebuilt from w and v, leaving
    // three perpendicular unit vectors.
    SA_VecNormalize(v);
    cross(w, v, u);
    Fixed candidate[3];
    for (int32_t dev = 0;;) {
        const int32_t twist = SYS_FixMul(SA_RandomScaled(0x2000) - 0x1000, 10) & 0xffff;
        const Fixed c = SYS_FixCos(dev), s = SYS_FixSin(dev);
        const Fixed ct = SYS_FixCos(twist), st = SYS_FixSin(twist);
        // The result leans away from w by dev, towards a side picked by twist in the plane of u
        // and v. At dev 0 the sine is 0, so the wanted direction itself is tried first.
        for (int k = 0; k < 3; ++k)
            candidate[k] = SYS_FixMul(c, w[k]) + SYS_FixMul(s, SYS_FixMul(ct, u[k]) + SYS_FixMul(st, v[k]));
        const bool isBlocked = blocked(ship, data, candidate);
        dev += kDeviationStep;
        // When every try is blocked the last candidate is used all the same, so the ship still
        // gets a destination.
        if (!isBlocked || dev >= kDeviationLimit)
            break;
    }
    // A zero vector has no direction to lengthen; the destination then becomes the ship's own
    // position.
    if (candidate[0] || candidate[1] || candidate[2])
        B3D_VecSetLength(candidate, kEvasionLength);
    for (int k = 0; k < 3; ++k)
        candidate[k] += ship->inst->position[k];
    set_destination(data, candidate);
}

void avoid_collision(SAObject* ship)
{
    ship->flags |= SAF_STEERING;
    if ((ship->flags & (SAF_DEAD | SAF_ACTOR | SAF_NEW)) || !ship->inst)
        return;
    SAShipData* data = SA_ShipData(ship);
    // Threats are looked at only when an evaluation is due; in between, the ship keeps turning to
    // the stored point at full speed. Contact comes first and skips the search. An empty threat
    // list ends the course, and the return leaves heading and speed untouched.
    if (SA_EvaluationDue(ship) && !contact_escape(ship, data)) {
        if (data->threatCount == 0) {
            SA_EndCourse(ship, kAnswerDone);
            return;
        }
        search_direction(ship, data);
    }
    const Fixed destination[3] = {data->destX, data->destY, data->destZ};
    SA_TurnToPoint(ship, destination);
    ship->desiredSpeed = SA_GetMaxSpeed(ship);
}
} // namespace

bool SA_IsRelevantThreat(SAObject* ship, SAObject* other)
{
    SAShipData* data = SA_ShipData(ship);
    if (!data)
        return true;
    const SATypeRecord* type = SA_ObjectType(ship);
    const SATypeRecord* otherType = SA_ObjectType(other);
    if (type && small_kind(type->kind)) {
        const bool largeShip = other->mainType == SAC_SHIP && otherType && large_kind(otherType->kind);
        // Small ships ignore large ones, except that a ship of group 9 still avoids the player's
        // ship when that is large.
        if (largeShip && !(other == gObjectBase->playerShip && ship->group == kShieldedGroup))
            return false;
        if (other->mainType == SAC_MISSILE || is_ware_or_equipment(other) || exempt_ship(other))
            return false;
    }
    // Something escorting or following this very ship is no threat to it, whatever the ship's own
    // kind.
    if (const SAShipData* otherData = SA_ShipData(other))
        if ((otherData->courseType == CourseEscort || otherData->courseType == CourseFollow)
            && otherData->target == ship)
            return false;
    // The remaining tests matter only while capturing. Wares, equipment and exempt ships then stop
    // counting for larger ships too, and a missile counts only while it has a target.
    if (data->courseType != CourseCapture)
        return true;
    if (is_ware_or_equipment(other) || exempt_ship(other))
        return false;
    if (const SAMissileData* missile = SA_MissileData(other))
        return missile->target != nullptr;
    return true;
}

void SA_AddAvoidanceCourse(SACourseHandler courses[])
{
    courses[CourseAvoidCollision] = avoid_collision;
}
