// The SA_ rows of docking: flying into and before a container, the approach and blocked-dock tests, and
// the speed, acceleration and turn-step getters the docking scripts use.

#include "engine3d/services.h"
#include "world/docking.h"
#include "world/object_base.h"
#include "world/object_classes.h"
#include "world/relations.h"
#include "world/sa_call.h"
#include "world/sa_library.h"
#include "world/steering.h"

namespace {
constexpr int32_t kHalfSpan = 32768;
constexpr int32_t kQuarterSpan = 16384;
constexpr int32_t kBayDepth = 196608; // 3.0 sizes out of the bay

Fixed add(Fixed a, Fixed b)
{
    return static_cast<Fixed>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The ship of argument 1 with its class data and the container of argument 2, both with instances; null
// when the command is invalid, which has then been answered 0.
SAShipData* command_ship(SACall& c, SAObject** ship, SAObject** container)
{
    *ship = c.object(1);
    *container = c.object(2);
    SAShipData* data = SA_ShipData(*ship);
    if (!data || !*container || !(*ship)->inst || !(*container)->inst) {
        c.reply(0);
        return nullptr;
    }
    return data;
}

void set_destination(SAShipData* data, const Fixed d[3])
{
    data->destX = d[0];
    data->destY = d[1];
    data->destZ = d[2];
}

// p + s times (M times the local point).
void scaled_point(const B3DInstance* inst, const Fixed local[3], Fixed out[3])
{
    Fixed turned[3];
    SYS_FixVecMulMat(local, inst->rotation, turned);
    for (int k = 0; k < 3; ++k)
        out[k] = add(inst->position[k], SYS_FixMul(inst->size, turned[k]));
}

// The point of a bay in the world: p + M times the bay's local position.
void bay_point(const B3DInstance* inst, const B3DInstance* bay, Fixed out[3])
{
    Fixed turned[3];
    SYS_FixVecMulMat(bay->position, inst->rotation, turned);
    for (int k = 0; k < 3; ++k)
        out[k] = add(inst->position[k], turned[k]);
}

const B3DInstance* bay_of(SAObject* container)
{
    return container->cutId ? SA_FindDockingBay(container) : nullptr;
}

// The dock point: the centre of a plain object; through a gate, half the ship's offset from the gate's
// axis is kept; the bay's point; else the container's dock point.
void into_destination(SAObject* ship, SAObject* container, Fixed out[3])
{
    const B3DInstance* inst = container->inst;
    const SABayData* data = SA_BayData(container);
    if (!SA_IsContainer(container) || !data) {
        for (int k = 0; k < 3; ++k)
            out[k] = inst->position[k];
        return;
    }
    if (container->mainType == SAC_GATE) {
        const Fixed* m = inst->rotation;
        const Fixed* p = ship->inst->position;
        Fixed offset[3];
        for (int k = 0; k < 3; ++k)
            offset[k]
                = static_cast<Fixed>(static_cast<uint32_t>(p[k]) - static_cast<uint32_t>(inst->position[k]));
        const Fixed a
            = (SYS_FixMul(offset[0], m[0]) + SYS_FixMul(offset[1], m[1]) + SYS_FixMul(offset[2], m[2])) / 2;
        const Fixed b
            = (SYS_FixMul(offset[0], m[3]) + SYS_FixMul(offset[1], m[4]) + SYS_FixMul(offset[2], m[5])) / 2;
        scaled_point(inst, data->dockPoint, out);
        for (int k = 0; k < 3; ++k)
            out[k] = add(out[k], SYS_FixMul(a, m[k]) + SYS_FixMul(b, m[3 + k]));
        return;
    }
    if (const B3DInstance* bay = bay_of(container)) {
        bay_point(inst, bay, out);
        return;
    }
    scaled_point(inst, data->dockPoint, out);
}

// The approach point: the centre of a plain object; 3 to 4 sizes out of the bay, scattered across it,
// each coordinate with its own three draws; else the container's approach point.
void before_destination(SAObject* container, Fixed out[3])
{
    const B3DInstance* inst = container->inst;
    const SABayData* data = SA_BayData(container);
    if (!SA_IsContainer(container) || !data) {
        for (int k = 0; k < 3; ++k)
            out[k] = inst->position[k];
        return;
    }
    const B3DInstance* bay = bay_of(container);
    if (!bay) {
        scaled_point(inst, data->approachPoint, out);
        return;
    }
    Fixed t[3];
    bay_point(inst, bay, t);
    Fixed r[9];
    B3D_MatMul(bay->rotation, inst->rotation, r);
    const SATypeRecord* type = SA_ObjectType(container);
    const bool narrow = container->mainType == SAC_SHIP && type && type->kind == 0;
    for (int k = 0; k < 3; ++k) {
        Fixed u = SA_RandomScaled(2 * kHalfSpan) - kHalfSpan;
        Fixed v = SA_RandomScaled(2 * kHalfSpan) - kHalfSpan;
        const Fixed w = -SA_RandomScaled(2 * kHalfSpan) - kBayDepth;
        if (narrow) {
            u = SA_RandomScaled(kHalfSpan) - kQuarterSpan;
            v = SA_RandomScaled(kHalfSpan) - kQuarterSpan;
        }
        const Fixed across = SYS_FixMul(w, r[6 + k]) + SYS_FixMul(u, r[k]) + SYS_FixMul(v, r[3 + k]);
        out[k] = add(t[k], SYS_FixMul(across, inst->size));
    }
}

void fly_into_container(SACall& c)
{
    SAObject *ship, *container;
    SAShipData* data = command_ship(c, &ship, &container);
    if (!data)
        return;
    Fixed dest[3];
    into_destination(ship, container, dest);
    data->target = container;
    set_destination(data, dest);
    data->courseType = CourseFlyIntoContainer;
    c.wait(ship);
}

void fly_before_container(SACall& c)
{
    SAObject *ship, *container;
    SAShipData* data = command_ship(c, &ship, &container);
    if (!data)
        return;
    Fixed dest[3];
    before_destination(container, dest);
    data->target = container;
    set_destination(data, dest);
    data->courseType = CourseFlyBeforeContainer;
    c.wait(ship);
}

// The player measures the true distance, other ships the largest coordinate difference.
void is_in_approach(SACall& c)
{
    SAObject* ship = c.object(1);
    SAObject* container = c.object(2);
    if (!ship || !container || !ship->inst || !container->inst) {
        c.reply(0);
        return;
    }
    const int32_t d = (ship->flags & SAF_PLAYER)
        ? SA_ScaledDistance(ship->inst->position, container->inst->position)
        : SA_MaxNormDistance(ship->inst->position, container->inst->position);
    c.reply(SA_IsInApproach(ship, container, d));
}

// The second argument must name an object but is not used.
void is_docking_blocked(SACall& c)
{
    SAObject* container = c.object(1);
    SAObject* other = c.object(2);
    c.reply(container && other ? SA_IsDockingBlocked(container) : 0);
}

template<Fixed (*Getter)(SAObject*)> void get_value(SACall& c)
{
    SAObject* object = c.object(1);
    c.reply(object ? Getter(object) : 0);
}
} // namespace

void SA_AddDockingRows(SARow rows[])
{
    rows[5] = fly_into_container;
    rows[6] = fly_before_container;
    rows[45] = get_value<SA_GetMaxSpeed>;
    rows[46] = get_value<SA_GetAcceleration>;
    rows[47] = get_value<SA_GetStepX>;
    rows[48] = get_value<SA_GetStepY>;
    rows[49] = get_value<SA_GetStepZ>;
    rows[131] = is_in_approach;
    rows[144] = is_docking_blocked;
}
