/*
 * Tests an object by distance bands and then by angle, and records hits in the ship's threat list.
 * SA_CheckCollisionCourse filters by relevance, then asks SA_IsOnCollisionCourse or, for a ship
 * already avoiding, makes a distance check that ignores direction. SA_DetectCollisions resets the
 * threat count at the start of each pass.
 */
#include "world/collision_course.h"

#include "engine3d/services.h"
#include "system/services.h"
#include "world/motion_pass.h"
#include "world/object_base.h"
#include "world/object_classes.h"
#include "world/relations.h"
#include "world/steering.h"

namespace {
constexpr int64_t kCourseBand = 50000;
constexpr Fixed kConeWidening = 78643; // 1.2
constexpr int32_t kQuarterTurn = 0x4000;

// The angle 0..a quarter turn whose tangent is rise / run (both non-negative).
int32_t arc_tangent(int64_t rise, int64_t run)
{
    if (rise <= 0)
        return 0;
    if (run <= 0)
        return kQuarterTurn;
    // The table is read only for ratios up to 1, in 16.16; steeper angles use the complement, so
    // rise 3 over run 1 reads entry 21845 and subtracts it from a quarter turn.
    if (rise <= run)
        return ArcTangentTable[(rise << 16) / run];
    return kQuarterTurn - ArcTangentTable[(run << 16) / rise];
}
} // namespace

int32_t SA_IsOnCollisionCourse(SAObject* ship, SAObject* other, int32_t distance)
{
    if (!ship || !other || !ship->inst || !other->inst)
        return 0;
    const int64_t sizes = int64_t {ship->inst->size} + other->inst->size;
    if (distance < sizes)
        return 1;
    if (distance >= 2 * sizes + kCourseBand)
        return 0;
    // With sizes summing to 2000, anything nearer than 2000 has already counted as a hit; from
    // 4000 up to 54000 only the player's ship is still considered.
    const bool player = other == gObjectBase->playerShip;
    if (!player && distance >= 2 * sizes)
        return 0;
    if (!SA_ShouldAvoid(ship, other))
        return 0;
    Fixed v[3];
    for (int k = 0; k < 3; ++k)
        v[k] = other->inst->position[k] - ship->inst->position[k];
    const int64_t run = SA_MaxNorm(v[0], v[1], v[2]);
    const int64_t factor = player ? 8 : 2;
    const int64_t clearance = factor * ship->inst->size + factor * other->inst->size;
    // A clearance equal to run gives 45 degrees, widened to 54. A larger cosine means a smaller
    // angle, hence the >= at the end.
    const int32_t half = SYS_FixMul(arc_tangent(clearance, run), kConeWidening);
    const Fixed limit = SYS_FixCos(half);
    SA_VecNormalize(v);
    const Fixed* forward = &ship->inst->rotation[6];
    const int64_t dot
        = (int64_t {v[0]} * forward[0] + int64_t {v[1]} * forward[1] + int64_t {v[2]} * forward[2] + 0x8000)
        >> 16;
    return dot >= limit ? 1 : 0;
}

void SA_CheckCollisionCourse(SAObject* ship, SAObject* other, int32_t distance)
{
    SAShipData* data = SA_ShipData(ship);
    if (!data || !other || !other->inst || !ship->inst || !SA_IsRelevantThreat(ship, other))
        return;
    bool hit;
    if (data->courseType != CourseAvoidCollision)
        hit = SA_IsOnCollisionCourse(ship, other, distance) != 0;
    else
        hit = distance <= 4 * (int64_t {ship->inst->size} + other->inst->size) + kCourseBand
            && SA_ShouldAvoid(ship, other);
    // A full list leaves the flags alone: the entries that filled it have already set them.
    if (!hit || data->threatCount < 0 || data->threatCount >= kThreatSlots)
        return;
    data->threats[data->threatCount++] = other;
    ship->flags |= SAF_COLLIDED | SAF_WARNCOLLISION;
}
