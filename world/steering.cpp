/*
 * Computes how an object must turn to face a point, along with the vector, ramp, speed and list
 * helpers that go with it. SA_TurnToPoint picks one of three manoeuvres from the type's turn
 * steps; each converts the point into the object's own axes through local_direction and writes the
 * result to yawLeft, pitchLeft and rollLeft. A manoeuvre may leave its second angle at zero while
 * the first is still large, so it has to be called again as the object turns. Vectors are
 * prescaled in 64 bits before their length is taken, which keeps both very short and very long
 * ones accurate.
 */
#include "world/steering.h"

#include <cstdlib>

#include "engine3d/services.h"
#include "script/services.h"
#include "world/object_classes.h"
#include <algorithm>

namespace {
constexpr int32_t kNear = 100;
// The limits lie a factor of four apart, so the two loops in prescale cannot undo each other: the
// largest value below 0x180000 becomes at most 0x5ffffc when quadrupled, still within the upper
// limit.
constexpr int64_t kScaleHigh = 0x5fffff;
constexpr int64_t kScaleLow = 0x180000;
// Angles count 0x10000 to the full turn, so 0x4000 is 90 degrees.
constexpr int32_t kQuarter = 0x4000;
constexpr int32_t kHalf = 0x8000;
constexpr int32_t kFull = 0x10000;
// Compared with less-than, so a remaining roll of up to 0x2000, an eighth of a turn, passes.
constexpr int32_t kRollLimit = 0x2001;
constexpr Fixed kCameraAcceleration = 40000;

// Gives the shorter way round, from -0x8000 to 0x7fff: 0xc000 becomes -0x4000, and exactly half a
// turn becomes -0x8000.
int32_t signed_angle(int32_t angle)
{
    angle &= kFull - 1;
    return angle >= kHalf ? angle - kFull : angle;
}

// Brings the three values into a workable range: quartered while any exceeds 0x5fffff, quadrupled while
// all lie below 0x180000. All zero stays.
void prescale(int64_t v[3])
{
    // A zero vector would never reach the lower limit, and the quadrupling loop would not end.
    if (!v[0] && !v[1] && !v[2])
        return;
    auto largest = [v] {
        return std::max({std::abs(int64_t {v[0]}), std::abs(int64_t {v[1]}), std::abs(int64_t {v[2]})});
    };
    while (largest() > kScaleHigh)
        for (int k = 0; k < 3; ++k)
            v[k] /= 4;
    while (largest() < kScaleLow)
        for (int k = 0; k < 3; ++k)
            v[k] *= 4;
}

int64_t length_of(const int64_t* v, int count)
{
    uint64_t sum = 0;
    for (int k = 0; k < count; ++k)
        sum += static_cast<uint64_t>(v[k] * v[k]);
    return SA_ISqrt64(sum);
}

// The quotient in 16.16, cut toward zero: 3 over 5 gives 39321, about 0.6. A zero length gives 0
// instead of a division by zero.
Fixed unit(int64_t value, int64_t length)
{
    return length ? static_cast<Fixed>(value * 0x10000 / length) : 0;
}

// The object's local coordinates right, up, forward of the offset to the point, on the unit sphere;
// false when the point lies within 100 units in every axis.
bool local_direction(const SAObject* object, const Fixed point[3], Fixed out[3])
{
    const B3DInstance* inst = object->inst;
    int64_t d[3];
    // Widened before subtracting, since two positions far apart can differ by more than 32 bits
    // hold.
    for (int k = 0; k < 3; ++k)
        d[k] = static_cast<int64_t>(point[k]) - inst->position[k];
    if (std::abs(int64_t {d[0]}) < kNear && std::abs(int64_t {d[1]}) < kNear
        && std::abs(int64_t {d[2]}) < kNear)
        return false;
    int64_t local[3];
    for (int row = 0; row < 3; ++row) {
        const Fixed* axis = &inst->rotation[row * 3];
        // Each rotation row is one of the object's axes, so the dot product is the offset along
        // that axis. Adding 0x8000 before the shift rounds to nearest.
        local[row] = (d[0] * axis[0] + d[1] * axis[1] + d[2] * axis[2] + 0x8000) >> 16;
    }
    prescale(local);
    const int64_t length = length_of(local, 3);
    for (int k = 0; k < 3; ++k)
        out[k] = unit(local[k], length);
    return true;
}

int32_t angle_of(Fixed cosine, Fixed sine)
{
    return SYS_FixAngleFromCosSin(cosine, sine);
}

// A roll that brings the lateral pair (a along the cosine, b along the sine) onto its axis, folded into
// the nearer half; `along` is the pair's component on that axis after the roll.
int32_t folded_roll(Fixed a, Fixed b, Fixed* along)
{
    const int64_t pair[2] = {a, b};
    const int64_t p = length_of(pair, 2);
    int32_t roll = angle_of(unit(a, p), unit(b, p));
    *along = static_cast<Fixed>(p);
    // Past a quarter turn it is shorter to line up with the opposite end of the axis. For a = -1.0
    // and b = 0 the angle is 0x8000, which folds to a roll of 0 with the component at -1.0; the
    // following turn then goes the other way.
    if (roll > kQuarter && roll < kFull - kQuarter) {
        roll -= kHalf;
        *along = -*along;
    }
    return signed_angle(roll);
}
} // namespace

uint32_t SA_ISqrt64(uint64_t n)
{
    // Finds the root one binary digit at a time, starting from the highest power of four not above
    // n. For 10 it starts at 4, leaving 6 with root 4; then 5 fits into 6, giving root 3. Zero
    // skips the main loop and returns 0.
    uint64_t root = 0;
    uint64_t bit = uint64_t {1} << 62;
    while (bit > n)
        bit >>= 2;
    while (bit) {
        if (n >= root + bit) {
            n -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    return static_cast<uint32_t>(root);
}

void SA_TurnToPoint(SAObject* object, const Fixed point[3])
{
    const SATypeRecord* type = SA_ObjectType(object);
    if (!type || !object->inst)
        return;
    // The faster of yaw and pitch does the turning, and roll joins in if it keeps up with the
    // slower one. With yaw 300, pitch 100 and roll 150 the object rolls and yaws; with roll 50 it
    // yaws and pitches. Equal yaw and pitch steps favour pitch.
    if (type->yawStep > type->pitchStep) {
        if (type->rollStep >= type->pitchStep)
            SA_TurnRollYaw(object, point);
        else
            SA_TurnYawPitch(object, point);
    } else if (type->rollStep >= type->yawStep) {
        SA_TurnRollPitch(object, point);
    } else {
        SA_TurnYawPitch(object, point);
    }
}

void SA_TurnYawPitch(SAObject* object, const Fixed point[3])
{
    if (!object->inst)
        return;
    Fixed d[3];
    int32_t yaw = 0, pitch = 0;
    if (local_direction(object, point, d)) {
        const Fixed h = d[0], v = d[1], f = d[2];
        // A point straight above or below has no heading, so only pitch is set.
        if (h == 0 && f == 0) {
            pitch = v > 0 ? kQuarter : -kQuarter;
        } else {
            const int64_t pair[2] = {h, f};
            const int64_t q = length_of(pair, 2);
            // The sine is negated, so a point to the right gives a negative yaw: fully right
            // yields -0x4000. Beyond a quarter turn the pitch waits for a later call.
            yaw = signed_angle(angle_of(unit(f, q), unit(-static_cast<int64_t>(h), q)));
            // Turned by minus the yaw, (h, f) lies along the forward axis with length q.
            if (std::abs(yaw) <= kQuarter)
                pitch = signed_angle(angle_of(static_cast<Fixed>(q), v));
        }
    }
    object->rollLeft = 0;
    object->pitchLeft = pitch;
    object->yawLeft = yaw;
}

void SA_TurnRollYaw(SAObject* object, const Fixed point[3])
{
    Fixed d[3];
    if (!object->inst || !local_direction(object, point, d))
        return;
    const Fixed h = d[0], v = d[1], f = d[2];
    int32_t roll = 0, yaw = 0;
    // On the object's own axis no roll can help: a point ahead needs no turn, one behind needs
    // half a turn of yaw.
    if (h == 0 && v == 0) {
        yaw = f < 1 ? kHalf : 0;
    } else {
        Fixed sideways;
        roll = folded_roll(h, v, &sideways);
        // Yaw waits until the roll is nearly done, since yawing while still badly banked would
        // swing the nose out of the intended plane.
        if (std::abs(roll) < kRollLimit)
            yaw = signed_angle(angle_of(f, sideways));
    }
    object->pitchLeft = 0;
    object->rollLeft = roll;
    object->yawLeft = yaw;
}

void SA_TurnRollPitch(SAObject* object, const Fixed point[3])
{
    Fixed d[3];
    if (!object->inst || !local_direction(object, point, d))
        return;
    const Fixed h = d[0], v = d[1], f = d[2];
    int32_t roll = 0, pitch = 0;
    if (h == 0 && v == 0) {
        pitch = f < 1 ? kHalf : 0;
    } else {
        Fixed vertical;
        // Passing up as the cosine and minus right as the sine rolls the point into the vertical
        // plane, where pitch alone can reach it.
        roll = folded_roll(v, -h, &vertical);
        if (std::abs(roll) < kRollLimit)
            pitch = signed_angle(angle_of(f, vertical));
    }
    object->yawLeft = 0;
    object->rollLeft = roll;
    object->pitchLeft = pitch;
}

int32_t SA_Ramp(int32_t lo, int32_t hi, int32_t from, int32_t to, int32_t value)
{
    const int64_t mid = (static_cast<int64_t>(from) + to) / 2;
    if (lo == hi)
        return static_cast<int32_t>(mid);
    if (value <= lo)
        return from;
    if (value >= hi)
        return to;
    const int64_t rise = static_cast<int64_t>(to) - from;
    const int64_t span = static_cast<int64_t>(hi) - lo;
    // Doubling the terms keeps the half unit of an odd lo + hi. For lo 0, hi 10, from 0, to 100
    // and value 3 the result is 50 + 100 * (6 - 10) / 20 = 30.
    if (value <= 65536)
        return static_cast<int32_t>(mid + rise * (2 * static_cast<int64_t>(value) - lo - hi) / (2 * span));
    return static_cast<int32_t>(mid + rise * (value - (static_cast<int64_t>(lo) + hi) / 2) / span);
}

int32_t SA_MaxNorm(int32_t a, int32_t b, int32_t c)
{
    const int64_t largest = std::max({std::abs(int64_t {a}), std::abs(int64_t {b}), std::abs(int64_t {c})});
    return static_cast<int32_t>(std::min<int64_t>(largest, INT32_MAX));
}

int32_t SA_MaxNormDistance(const Fixed a[3], const Fixed b[3])
{
    int64_t largest = 0;
    for (int k = 0; k < 3; ++k)
        largest = std::max(largest, std::abs(int64_t {static_cast<int64_t>(a[k]) - b[k]}));
    return static_cast<int32_t>(std::min<int64_t>(largest, INT32_MAX));
}

namespace {
// The prescaled vector and the 16.16 length of it; false for a zero vector.
bool prescaled(const Fixed v[3], int64_t out[3], int64_t* length)
{
    for (int k = 0; k < 3; ++k)
        out[k] = v[k];
    // Callers divide by the length, so a zero vector is turned away here and they leave their
    // input unchanged.
    if (!out[0] && !out[1] && !out[2])
        return false;
    prescale(out);
    *length = length_of(out, 3);
    return *length != 0;
}
} // namespace

void SA_VecNormalize(Fixed v[3])
{
    int64_t w[3], length;
    if (!prescaled(v, w, &length))
        return;
    for (int k = 0; k < 3; ++k)
        v[k] = unit(w[k], length);
}

void SA_VecScaleTo(Fixed v[3], Fixed length)
{
    int64_t w[3], n;
    if (!prescaled(v, w, &n))
        return;
    // The ratio survives the prescaling: (3, 0, 4) scaled to length 10 gives (6, 0, 8).
    for (int k = 0; k < 3; ++k)
        v[k] = static_cast<Fixed>(w[k] * length / n);
}

// The vector comes in by value, so the results may overwrite its variables, but they must not
// point into m, which is still being read after the first one is stored.
void SA_VecMulMatRows(Fixed a, Fixed b, Fixed e, Fixed* r1, Fixed* r2, Fixed* r3, const Fixed m[9])
{
    *r1 = SYS_FixMul(a, m[0]) + SYS_FixMul(b, m[3]) + SYS_FixMul(e, m[6]);
    *r2 = SYS_FixMul(a, m[1]) + SYS_FixMul(b, m[4]) + SYS_FixMul(e, m[7]);
    *r3 = SYS_FixMul(a, m[2]) + SYS_FixMul(b, m[5]) + SYS_FixMul(e, m[8]);
}

namespace {
// The extra is a fraction added to one: half of kFixedOne turns 1000 into 1500. Zero returns the
// value untouched.
Fixed upgraded(Fixed value, Fixed extra)
{
    return extra ? SYS_FixMul(value, kFixedOne + extra) : value;
}
} // namespace

Fixed SA_GetMaxSpeed(SAObject* object)
{
    const Fixed speed = SA_GetTypeMaxSpeed(object->mainType, object->subType);
    const SAShipData* ship = SA_ShipData(object);
    return ship ? upgraded(speed, ship->extraSpeed) : speed;
}

Fixed SA_GetAcceleration(SAObject* object)
{
    const SATypeRecord* type = SA_ObjectType(object);
    // The ship and missile parts of the type record are read only for their own class.
    switch (object->mainType) {
    case SAC_SHIP:
        return type ? upgraded(type->ship.acceleration, SA_ShipData(object)->extraSpeed) : 0;
    case SAC_MISSILE:
        return type ? type->missile.acceleration : 0;
    case SAC_CAMERA:
        return kCameraAcceleration;
    default:
        return 0;
    }
}

namespace {
// The step is chosen by member pointer, so the three axes share one lookup and one upgrade rule.
Fixed rotation_step(SAObject* object, Fixed SATypeRecord::*step)
{
    const SATypeRecord* type = SA_ObjectType(object);
    if (!type)
        return 0;
    const SAShipData* ship = SA_ShipData(object);
    return ship ? upgraded(type->*step, ship->extraRotSpeed) : type->*step;
}
} // namespace

Fixed SA_GetStepX(SAObject* object)
{
    return rotation_step(object, &SATypeRecord::pitchStep);
}

Fixed SA_GetStepY(SAObject* object)
{
    return rotation_step(object, &SATypeRecord::yawStep);
}

Fixed SA_GetStepZ(SAObject* object)
{
    return rotation_step(object, &SATypeRecord::rollStep);
}

// Looks only at the direct container: a ship parked inside a station is not in the sector by this
// test.
bool SA_IsInSector(const SAObject* object)
{
    return object && object->container && object->container->mainType == SAC_SECTOR;
}

SAObject* SA_FindInContainer(SAObject* container, bool (*predicate)(const SAObject*), SAObject* start)
{
    if (!container)
        return nullptr;
    ListHead* contents = SA_Contents(container);
    if (!contents)
        return nullptr;
    // The list ends in a node without a successor that is no object, hence the test of node->next.
    // To continue a search, start must still be linked in this container.
    ListNode* node = start ? start->node.next : contents->head;
    for (; node && node->next; node = node->next)
        if (predicate(SA_ObjectOf(node)))
            return SA_ObjectOf(node);
    return nullptr;
}

void SA_StopObject(SAObject* object, int32_t value)
{
    if (!object->waitSlot)
        return;
    const int32_t slot = object->waitSlot;
    const int32_t handle = object->waitHandle;
    // The wait is cleared before the reply, so anything the reply sets off finds the object no
    // longer waiting, and a new wait begun then is not wiped out.
    object->waitSlot = 0;
    object->waitHandle = 0;
    SE_ReplyToCaller(slot, handle, value);
}
