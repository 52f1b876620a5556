// The SA_ rows of the course commands that compute their start from the ship itself: avoiding a
// collision, warping away and idling. Each keeps the caller waiting on the ship until the course ends.

#include <algorithm>

#include "engine3d/services.h"
#include "world/object_base.h"
#include "world/object_classes.h"
#include "world/sa_call.h"
#include "world/sa_library.h"

namespace {
constexpr int32_t kAvoidAhead = 60000;
constexpr int32_t kWarpMs = 1000;
constexpr int32_t kIdleSpan = 14400000;
constexpr int32_t kIdleHalf = kIdleSpan / 2;

// The ship of argument 1 with its class data; null (answered 0) when it is none.
SAShipData* ship_of(SACall& c, SAObject** ship)
{
    *ship = c.object(1);
    SAShipData* data = SA_ShipData(*ship);
    if (!data || !(*ship)->inst) {
        c.reply(0);
        return nullptr;
    }
    return data;
}

void avoid_collision(SACall& c)
{
    SAObject* ship;
    SAShipData* data = ship_of(c, &ship);
    if (!data)
        return;
    const B3DInstance* inst = ship->inst;
    const Fixed k = 2 * inst->size + kAvoidAhead;
    data->nextEvalTime = SA_Now();
    data->target = nullptr;
    data->destX = inst->position[0] + SYS_FixMul(k, inst->rotation[6]);
    data->destY = inst->position[1] + SYS_FixMul(k, inst->rotation[7]);
    data->destZ = inst->position[2] + SYS_FixMul(k, inst->rotation[8]);
    data->courseType = CourseAvoidCollision;
    c.wait(ship);
}

// The gate may be missing or unknown: the warp is set all the same, without a target.
void warp_away(SACall& c)
{
    SAObject* ship;
    SAShipData* data = ship_of(c, &ship);
    if (!data)
        return;
    SAObject* gate = c.has(2) ? c.object(2) : nullptr;
    data->warpStage = -1;
    data->warpTime = SYS_ClockAdd(SA_Now(), kWarpMs);
    ship->desiredSpeed = 0;
    data->target = gate;
    if (gate && gate->mainType == SAC_GATE)
        gate->flags |= SAF_GATEUSE;
    data->courseType = CourseWarpAway;
    c.wait(ship);
}

// A random point near the ship, drawn x, z, then y; y is a small height about the sector's plane.
void idle(SACall& c)
{
    SAObject* ship;
    SAShipData* data = ship_of(c, &ship);
    if (!data)
        return;
    const Fixed* p = ship->inst->position;
    const int32_t ms = c.arg(2);
    const int64_t x = static_cast<int64_t>(p[0]) + SA_RandomScaled(kIdleSpan) - kIdleHalf;
    const int64_t z = static_cast<int64_t>(p[2]) + SA_RandomScaled(kIdleSpan) - kIdleHalf;
    data->destX = static_cast<int32_t>(std::clamp<int64_t>(x, -kIdleHalf, kIdleHalf));
    data->destZ = static_cast<int32_t>(std::clamp<int64_t>(z, -kIdleHalf, kIdleHalf));
    data->destY = (SA_RandomScaled(kIdleSpan) - kIdleHalf) / 8;
    data->nextEvalTime = SYS_ClockAdd(SA_Now(), ms);
    data->courseType = CourseIdle;
    c.wait(ship);
}
} // namespace

void SA_AddMotionRows(SARow rows[])
{
    rows[8] = avoid_collision;
    rows[12] = warp_away;
    rows[38] = idle;
}
