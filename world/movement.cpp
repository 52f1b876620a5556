/*
 * Moves the objects of one sector by one frame. SA_IntegrateMovement walks the contents list and
 * hands each object to integrate, which turns it, derives velocity from the new heading, moves it
 * and, while the world is shown, updates smoke, sound and glows. Steering runs through turn and
 * axis_step into SA_ComputeTravel, which plans afresh from the remaining angle and current rate,
 * so no plan is kept between frames.
 */
#include "world/movement.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "engine3d/services.h"
#include "world/explosions.h"
#include "world/object_base.h"
#include "world/object_classes.h"
#include "world/steering.h"

namespace {
constexpr int32_t kAngleMask = 0xffff;

Fixed mul(int64_t a, int64_t b)
{
    return SYS_FixMul(static_cast<Fixed>(a), static_cast<Fixed>(b));
}

// a * 65536 / b in 64 bits, truncated to 32 bits; 0 for b = 0.
int32_t ratio(int64_t a, int64_t b)
{
    return b ? static_cast<int32_t>(a * 0x10000 / b) : 0;
}

// value * dt / 1000 in 64 bits.
int64_t per_frame(int64_t value, int32_t dt)
{
    // Truncates toward zero and drops the rest: a rate of 50 over 16 ms gives 800 / 1000 = 0.
    return value * dt / 1000;
}

// The frame's angle step of one axis; while steering it turns the rate toward the remaining angle.
int32_t axis_step(int32_t* remaining, int32_t* rate, Fixed limit, bool steering, int32_t dt)
{
    if (!steering)
        return static_cast<int32_t>(per_frame(*rate, dt));
    int32_t speed = 0, travelled = 0;
    if (*remaining > 0) {
        SA_ComputeTravel(*remaining, *rate, limit, &speed, &travelled, dt);
        *remaining -= travelled;
        *rate = speed;
        return travelled;
    }
    // SA_ComputeTravel expects a positive angle, so a negative turn is mirrored and flipped back:
    // with -100 remaining and 30 travelled, -70 remain and the step is -30.
    if (*remaining < 0) {
        SA_ComputeTravel(-*remaining, -*rate, limit, &speed, &travelled, dt);
        *remaining += travelled;
        *rate = -speed;
        return -travelled;
    }
    *rate = 0;
    return 0;
}

// The rotation of the step angles applied before the object's rotation, read back as angles.
void turn_by(SAObject* object, int32_t a, int32_t b)
{
    // A pitch or yaw step can change all three angles at once, so it is composed as matrices and
    // read back instead of being added to one angle.
    Fixed step[9], current[9], turned[9];
    SYS_FixMatrixFromAngles(step, a, b, 0);
    SYS_FixMatrixFromAngles(current, object->rotAlpha, object->rotBeta, object->rotGamma);
    B3D_MatMul(step, current, turned);
    SYS_FixAnglesFromMatrix(turned, &object->rotAlpha, &object->rotBeta, &object->rotGamma);
    object->rotAlpha &= kAngleMask;
    object->rotBeta &= kAngleMask;
    object->rotGamma &= kAngleMask;
}

// A held object counts as not steering and keeps its rates. Without a type record the limits stay
// 0, which makes SA_ComputeTravel stop the rate and leave the remaining angle.
void turn(SAObject* object, const SATypeRecord* type, int32_t dt)
{
    const bool steering = (object->flags & SAF_STEERING) && !(object->flags & SAF_HELD);
    Fixed roll = 0, pitch = 0, yaw = 0;
    if (steering && type) {
        const SAShipData* ship = SA_ShipData(object);
        const Fixed extra = ship ? ship->extraRotSpeed : 0;
        auto upgraded = [extra](Fixed step) { return extra ? SYS_FixMul(step, kFixedOne + extra) : step; };
        roll = upgraded(type->rollStep);
        pitch = upgraded(type->pitchStep);
        yaw = upgraded(type->yawStep);
    }
    const int32_t rollStep = axis_step(&object->rollLeft, &object->rollSpeed, roll, steering, dt);
    const int32_t pitchStep = axis_step(&object->pitchLeft, &object->pitchSpeed, pitch, steering, dt);
    const int32_t yawStep = axis_step(&object->yawLeft, &object->yawSpeed, yaw, steering, dt);
    if (object->rollSpeed)
        object->rotGamma = (object->rotGamma + rollStep) & kAngleMask;
    if (object->pitchSpeed)
        turn_by(object, 0, pitchStep);
    if (object->yawSpeed)
        turn_by(object, yawStep, 0);
}

void count_distance(const SAObject* object, int32_t dt)
{
    ObjectBase* base = gObjectBase;
    if (!base || object->mainType != SAC_SHIP || !(object->flags & SAF_PLAYER))
        return;
    const int64_t speed = object->speed < 0 ? -static_cast<int64_t>(object->speed) : object->speed;
    // The rest is carried so that short frames still count: a fraction of 221000 plus a speed of
    // 100000 over 20 ms gives 223000, one unit with 1000 left over.
    const int64_t fraction = base->distanceFraction + per_frame(speed, dt);
    base->totalDistance += static_cast<int32_t>(fraction / kDistanceUnit);
    base->distanceFraction = static_cast<int32_t>(fraction % kDistanceUnit);
}

void decay(Fixed* glide, int32_t dt)
{
    // Each frame keeps a share of what is left, 1000 becoming 980 over 100 ms, and truncation
    // brings the last small values to 0. The max keeps a very long frame from reversing the glide.
    if (*glide)
        *glide = static_cast<Fixed>(
            static_cast<int64_t>(*glide) * std::max(0, kGlideFadeMs - dt) / kGlideFadeMs);
}

int16_t sound_level(const SAObject* object, const SATypeRecord* type)
{
    if (!type)
        return 0;
    switch (object->mainType) {
    case SAC_SHIP:
        return static_cast<int16_t>(type->ship.engineLevel);
    case SAC_MISSILE:
        return static_cast<int16_t>(type->missile.engineLevel);
    case SAC_STATION:
    case SAC_STATION2:
        return static_cast<int16_t>(type->station.soundLevel);
    default:
        return 0;
    }
}

// Glows span a quarter to half of the ship's size. A ship of size 800 without a maximum speed gets
// the middle, (200 + 400) / 2 = 300.
void size_glows(SAObject* ship)
{
    B3DInstance* inst = ship->inst;
    const Fixed m = SA_GetMaxSpeed(ship);
    const Fixed q = inst->size / 4;
    const Fixed h = inst->size / 2;
    Fixed size;
    if (m == 0)
        size = (q + h) / 2;
    else if (ship->speed <= 0)
        size = q;
    else if (ship->speed >= m)
        size = h;
    else
        size = SA_Ramp(0, m, q, h, ship->speed);
    for (ListNode* node = inst->children.head; node && node->next; node = node->next) {
        B3DInstance* child = B3D_InstOf(node);
        if (child->flags & kInstEngineGlow)
            child->size = size;
    }
}

// Whether the 3-D pass saw the instance last frame within the smoke distance of the camera.
bool near_camera(const B3DInstance* inst)
{
    constexpr Fixed kSmokeReach = 200000;
    const Fixed* p = inst->viewPosition;
    return (inst->flags & B3DF_VISIBLE) && std::abs(static_cast<int64_t>(p[0])) < kSmokeReach
        && std::abs(static_cast<int64_t>(p[1])) < kSmokeReach && p[2] < kSmokeReach;
}

void present(SAObject* object, const SATypeRecord* type)
{
    if (near_camera(object->inst))
        SA_EmitSmoke(object);
    object->inst->soundVolume = sound_level(object, type);
    if (object->mainType == SAC_SHIP)
        size_glows(object);
}

// The order matters: angles, then matrix, then velocity, then position, so the object moves along
// this frame's heading. SAF_MOVEDEXTERN objects skip all of it but are still presented.
void integrate(SAObject* object, int32_t dt, bool shown)
{
    B3DInstance* inst = object->inst;
    if (!inst)
        return;
    const SATypeRecord* type = SA_ObjectType(object);
    if (!(object->flags & SAF_MOVEDEXTERN)) {
        turn(object, type, dt);
        SYS_FixMatrixFromAngles(inst->rotation, object->rotAlpha, object->rotBeta, object->rotGamma);
        for (int k = 0; k < 3; ++k)
            inst->velocity[k] = SYS_FixMul(inst->rotation[6 + k], object->speed);
        count_distance(object, dt);
        const Fixed glide[3] = {object->glideX, object->glideY, object->glideZ};
        for (int k = 0; k < 3; ++k)
            inst->position[k] = SYS_Wrap32(
                inst->position[k] + per_frame(static_cast<int64_t>(glide[k]) + inst->velocity[k], dt));
        decay(&object->glideX, dt);
        decay(&object->glideY, dt);
        decay(&object->glideZ, dt);
    }
    if (shown)
        present(object, type);
}
} // namespace

int32_t SA_FrameDelay()
{
    return gSystemBase ? static_cast<int32_t>(std::min<uint32_t>(gSystemBase->frameDelay, INT32_MAX)) : 0;
}

void SA_IntegrateMovement(SAObject* sector)
{
    ListHead* contents = sector ? SA_Contents(sector) : nullptr;
    if (!contents)
        return;
    const int32_t dt = SA_FrameDelay();
    const bool shown = gObjectBase && gObjectBase->worldShown;
    // The list ends in a node whose next is null and which is no object. The next node is read
    // after integrate returns, so nothing called there may free the current one.
    for (ListNode* node = contents->head; node && node->next; node = node->next)
        integrate(SA_ObjectOf(node), dt, shown);
}

namespace {
// Since c is both top speed and acceleration, going from rest to c takes one second, and ratio(v,
// c) is the time to stop from v in 16.16 seconds.
void travel_profile(int32_t r, int32_t v, int32_t c, int32_t* newSpeed, int32_t* travelled, int32_t dt)
{
    if (c == 0) {
        *newSpeed = 0;
        *travelled = 0;
        return;
    }
    const int64_t g = static_cast<int64_t>(dt) * 0x10000 / 1000;
    const int64_t hc = c / 2;
    auto accelerate = [&](int64_t from, int64_t time) { return mul(from, time) + mul(time, mul(hc, time)); };
    // The turn runs away from the target and must brake first. With v = -100 and c = 400 that
    // takes 0.25 s, so a 500 ms frame travels -12 and ends at rest.
    if (v < 0) {
        const int64_t l = -static_cast<int64_t>(ratio(v, c));
        if (l < g) {
            *travelled = mul(v, l) / 2;
            *newSpeed = 0;
        } else {
            *travelled = static_cast<int32_t>(accelerate(v, g));
            *newSpeed = static_cast<int32_t>(v + mul(c, g));
        }
        return;
    }
    const int64_t l = ratio(v, c);
    const int64_t m = mul(v, l) / 2;
    if (m >= r) {
        if (l < g) {
            *travelled = static_cast<int32_t>(m);
            *newSpeed = 0;
        } else {
            *travelled = static_cast<int32_t>(mul(v, g) - mul(g, mul(hc, g)));
            *newSpeed = static_cast<int32_t>(v - mul(c, g));
        }
        return;
    }
    // s is the angle left after reserving the braking from v, and u the time spent accelerating.
    // With r = 256, v = 0 and c = 1024, u is 0.125 s and the peak w is 128; speeding up and
    // slowing down take 8 each, leaving 240 to cruise. A 500 ms frame then travels 8 + 48 = 56.
    int64_t s = r - m;
    int64_t u = ratio(s, c) / 2;
    const int64_t k = ratio(static_cast<int64_t>(c) - v, c);
    if (u < g) {
        const int64_t w = v + mul(c, u);
        int64_t p = w;
        if (w >= c) {
            p = c;
            u = k;
        }
        const int64_t a = accelerate(v, u);
        s -= 2 * a;
        const int64_t t = p ? ratio(s, p) : 0;
        // The frame ends before braking starts, after the stop, or during braking, where rest is
        // the time already spent slowing down.
        if (u + t >= g) {
            *travelled = static_cast<int32_t>(a + mul(p, g - u));
            *newSpeed = static_cast<int32_t>(p);
        } else if (const int64_t rest = g - (u + t); rest >= ratio(p, c)) {
            // The braking ends within the frame, at the remaining angle.
            *travelled = r;
            *newSpeed = 0;
        } else {
            *travelled = static_cast<int32_t>(a + s + mul(p, rest) - mul(rest, mul(rest, hc)));
            *newSpeed = static_cast<int32_t>(p - mul(c, rest));
        }
        return;
    }
    // Acceleration outlasts the frame unless c is reached after k. From 512 with c = 1024 over 750
    // ms, the first 0.5 s covers 384 and the cruise another 256.
    if (g < k) {
        *travelled = static_cast<int32_t>(accelerate(v, g));
        *newSpeed = static_cast<int32_t>(v + mul(c, g));
    } else {
        *travelled = static_cast<int32_t>(accelerate(v, k) + mul(c, g - k));
        *newSpeed = c;
    }
}
} // namespace

// The profile may overshoot a small remaining angle when a frame changes the speed by more than the
// angle, and would then swing around the target for good; a frame that would carry the turn past the
// remaining angle ends it there.
void SA_ComputeTravel(int32_t r, int32_t v, int32_t c, int32_t* newSpeed, int32_t* travelled, int32_t dt)
{
    travel_profile(r, v, c, newSpeed, travelled, dt);
    // With r = 10, v = 512 and c = 4096 stopping alone takes 32, so a 500 ms frame is cut to 10. A
    // negative v moves away from the target and needs no cut.
    if (v >= 0 && *travelled > r) {
        *travelled = r;
        *newSpeed = 0;
    }
}
