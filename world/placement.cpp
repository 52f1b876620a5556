/*
 * Places objects by writing straight to their instances and by moving them between contents lists
 * and the scene that shows them. Entering and leaving share leave_scene, which finds the old scene
 * through the object's container, so it has to run before that link changes. A sun's light is a
 * separate instance in the scene and is moved along by hand, while the lights of ships, planets
 * and shots hang on the object's own instance. The searches for a free place move the object to a
 * random spot first, test it there, and widen their range by half after a failed try.
 */
#include "world/placement.h"

#include <algorithm>
#include <cstdlib>

#include "engine3d/services.h"
#include "world/contents_index.h"
#include "world/docking.h"
#include "world/object_base.h"
#include "world/object_classes.h"
#include "world/object_removal.h"
#include "world/relations.h"
#include "world/sa_library.h"
#include "world/steering.h"

namespace {
constexpr int32_t kTries = 10;
constexpr int64_t kPlaceMargin = 100000;
constexpr int32_t kDirectionRange = 10000;
constexpr int32_t kDirectionHalf = 5000;
constexpr int32_t kZeroDirectionFallback = 1000;
constexpr int32_t kLengthSteps = 64;
// The bounds are 96.0 and 24.0 in 16.16. They lie a factor of four apart, so steps of four cannot
// jump over the range between them. Components below 96.0 have squares below 9216.0, which still
// fit a Fixed.
constexpr int64_t kDirectionHigh = 0x600000;
constexpr int64_t kDirectionLow = 0x180000;
constexpr int32_t kHalfTurn = 0x8000;

bool in_sector(const SAObject* object)
{
    return object->container && object->container->mainType == SAC_SECTOR;
}

B3DScene* scene_of(SAObject* sector)
{
    SASectorData* data = SA_SectorData(sector);
    return data ? data->scene : nullptr;
}

B3DInstance* sun_light(SAObject* object)
{
    return object->mainType == SAC_SUN && object->classData
        ? static_cast<SASunData*>(object->classData)->light
        : nullptr;
}

// The light that rides on the object's instance: a ship's spotlight, a planet's or a shot's light.
B3DInstance* carried_light(SAObject* object)
{
    if (!object->classData)
        return nullptr;
    switch (object->mainType) {
    case SAC_SHIP:
        return SA_ShipData(object)->spotlight;
    case SAC_PLANET:
        return static_cast<SAPlanetData*>(object->classData)->light;
    case SAC_SHOT:
        return SA_ShotData(object)->light;
    default:
        return nullptr;
    }
}

// Reads the scene through object->container, so it must be called before the object is relinked or
// its container cleared. While the world is hidden, or outside a sector with a scene, there is
// nothing to undo and it returns.
void leave_scene(SAObject* object)
{
    SAObject* sector = object->container;
    if (!gObjectBase->worldShown || !sector || sector->mainType != SAC_SECTOR)
        return;
    B3DScene* scene = scene_of(sector);
    if (!scene)
        return;
    if (B3DInstance* light = sun_light(object))
        B3D_InstDeleteFromScene(light, scene);
    if (object->inst) {
        if (scene->flags & B3DSF_ENABLED)
            B3D_ReleaseInstResources(object->inst);
        B3D_InstDeleteFromScene(object->inst, scene);
    }
}

int32_t max_norm(const Fixed a[3], const Fixed b[3])
{
    return SA_MaxNormDistance(a, b);
}

// Whether an object of the sector other than the object and the planets lies within twice the sum of
// the sizes in every axis.
bool overlaps(SAObject* object)
{
    const int64_t size = object->inst->size;
    ListHead* contents = SA_Contents(object->container);
    // The tail node has no successor, so testing node->next stops the loop before the tail is
    // taken for an object.
    for (ListNode* node = contents ? contents->head : nullptr; node && node->next; node = node->next) {
        SAObject* other = SA_ObjectOf(node);
        // The object is in the list being searched, so without this skip no place would ever count
        // as free.
        if (other == object || other->mainType == SAC_PLANET || !other->inst)
            continue;
        // Sizes 300 and 200 clash up to and including a distance of 1000 on the largest axis.
        if (max_norm(object->inst->position, other->inst->position) <= 2 * (size + other->inst->size))
            return true;
    }
    return false;
}

// A random direction of coordinates -5000..4999, never all zero.
void random_direction(int64_t d[3])
{
    for (int k = 0; k < 3; ++k)
        d[k] = SA_RandomBelow(kDirectionRange) - kDirectionHalf;
    // A zero vector would keep the growing loop of scale_to running for ever and make
    // SA_PlaceSafeAt divide by zero.
    if (d[0] == 0 && d[1] == 0 && d[2] == 0)
        d[1] = kZeroDirectionFallback;
}

// The direction scaled to the length.
void scale_to(int64_t d[3], int64_t length)
{
    auto largest = [d] { return std::max({std::llabs(d[0]), std::llabs(d[1]), std::llabs(d[2])}); };
    while (largest() >= kDirectionHigh)
        for (int k = 0; k < 3; ++k)
            d[k] /= 4;
    // A largest component of 5000 becomes 5120000 after five steps, inside the range. Growing the
    // small random numbers first keeps the precision that SYS_FixMul would otherwise cut off.
    while (largest() < kDirectionLow)
        for (int k = 0; k < 3; ++k)
            d[k] *= 4;
    uint64_t q = 0;
    for (int k = 0; k < 3; ++k)
        q += static_cast<uint64_t>(SYS_FixMul(static_cast<Fixed>(d[k]), static_cast<Fixed>(d[k])));
    // q is a sum of 16.16 squares; shifting it by 16 more bits makes the root come out in the same
    // units as d. The lower bound of 1 keeps the division below defined.
    const int64_t len = std::max<int64_t>(1, SA_ISqrt64(q << 16));
    for (int k = 0; k < 3; ++k)
        d[k] = d[k] * length / len;
}

void set_position(SAObject* object, const int64_t p[3])
{
    B3D_InstSetPos(
        object->inst, static_cast<Fixed>(p[0]), static_cast<Fixed>(p[1]), static_cast<Fixed>(p[2]));
}
} // namespace

// The old scene is left while the container still names it, then the list changes, then the new
// scene is joined. With the world hidden, or without a scene or instance, only the list changes.
void SA_StartObject(SAObject* sector, SAObject* object)
{
    if (!sector || !object || object->container == sector || !SA_CanHold(sector, object))
        return;
    leave_scene(object);
    SA_RelinkIntoContainer(object, sector);
    B3DScene* scene = scene_of(sector);
    if (!gObjectBase->worldShown || !scene || !object->inst)
        return;
    B3D_InstAddToScene(object->inst, scene);
    if (B3DInstance* light = sun_light(object))
        B3D_InstAddToScene(light, scene);
    if (B3DInstance* light = carried_light(object))
        B3D_InstAddToInst(light, object->inst);
    // An instance placed directly in the scene has equal local and world placement. Copying it now
    // lets SA_ObjectDistance, which reads worldPosition, give the right answer at once.
    std::copy_n(object->inst->position, 3, object->inst->worldPosition);
    std::copy_n(object->inst->rotation, 9, object->inst->worldRotation);
}

void SA_LeaveObject(SAObject* object)
{
    if (!object)
        return;
    leave_scene(object);
    SA_IndexLeave(object);
    SYS_Remove(&object->node);
    SYS_AddTail(&gObjectBase->objects, &object->node);
    // Cleared last, because leave_scene above needs the container to find the scene.
    object->container = nullptr;
}

void SA_SetPos(SAObject* object, Fixed x, Fixed y, Fixed z)
{
    if (!object || !object->inst)
        return;
    B3D_InstSetPos(object->inst, x, y, z);
    // The sun's light is no child of its instance, so it would stay behind if it were not moved
    // too.
    if (B3DInstance* light = sun_light(object))
        B3D_InstSetPos(light, x, y, z);
}

void SA_SetRot(SAObject* object, int32_t alpha, int32_t beta, int32_t gamma)
{
    if (!object)
        return;
    // The angles are kept even when there is no instance to turn.
    object->rotAlpha = alpha;
    object->rotBeta = beta;
    object->rotGamma = gamma;
    if (!object->inst)
        return;
    SYS_FixMatrixFromAngles(object->inst->rotation, alpha, beta, gamma);
    if (B3DInstance* light = sun_light(object))
        std::copy_n(object->inst->rotation, 9, light->rotation);
}

void SA_SetLight(SAObject* object, int16_t red, int16_t green, int16_t blue)
{
    if (!object)
        return;
    B3DInstance* light = object->mainType == SAC_SUN ? sun_light(object) : carried_light(object);
    // carried_light also finds a shot's light, but a shot keeps its colour.
    if (!light || object->mainType == SAC_SHOT)
        return;
    light->lightColor[0] = red;
    light->lightColor[1] = green;
    light->lightColor[2] = blue;
}

void SA_SetCount(SAObject* object, int32_t count)
{
    if (!object || !object->classData)
        return;
    // The count is written through an int32_t pointer, so the class data of every class from
    // SAC_LASER to SAC_WARE_LAST must begin with it.
    if (object->mainType >= SAC_LASER && object->mainType <= SAC_WARE_LAST)
        *static_cast<int32_t*>(object->classData) = count;
    else if (SACameraData* camera = SA_CameraData(object))
        camera->count = count;
}

void SA_SetToHangarPos(SAObject* object, SAObject* container)
{
    if (!object || !object->inst || !container || !container->inst || !container->cutId)
        return;
    const B3DInstance* bay = SA_FindDockingBay(container);
    if (!bay)
        return;
    Fixed r[9];
    B3D_MatMul(bay->rotation, container->inst->rotation, r);
    int32_t alpha, beta, gamma;
    SYS_FixAnglesFromMatrix(r, &alpha, &beta, &gamma);
    // Half a turn is added modulo 0x10000: 0xa000 becomes 0x2000. This has to come before the
    // forward vector is worked out below, since that uses the object's new rotation.
    SA_SetRot(object, (alpha + kHalfTurn) & 0xffff, -beta, -gamma);
    Fixed turned[3];
    SYS_FixVecMulMat(bay->position, container->inst->rotation, turned);
    const Fixed ahead[3] = {0, 0, object->inst->size / 8};
    Fixed forward[3];
    SYS_FixVecMulMat(ahead, object->inst->rotation, forward);
    const Fixed* p = container->inst->position;
    // The place is the container's position plus the bay's point turned into world axes plus the
    // step forward; the sums wrap instead of overflowing.
    B3D_InstSetPos(object->inst, SYS_WrapAdd(SYS_WrapAdd(p[0], turned[0]), forward[0]),
        SYS_WrapAdd(SYS_WrapAdd(p[1], turned[1]), forward[1]),
        SYS_WrapAdd(SYS_WrapAdd(p[2], turned[2]), forward[2]));
}

int32_t SA_CheckRing(SAObject* object, SAObject* ring)
{
    if (!object || !ring || !object->inst || !ring->inst)
        return 0;
    const Fixed* a = object->inst->position;
    const Fixed* b = ring->inst->position;
    if (SA_ScaledDistance(a, b) > ring->inst->size)
        return 0;
    // Elements 6 to 8 of the rotation are the ring's forward axis. The sign of the offset's
    // projection on it tells the side: 500 units ahead gives 1, exactly on the plane gives -1.
    const Fixed* forward = &ring->inst->rotation[6];
    int64_t dot = 0;
    for (int k = 0; k < 3; ++k)
        dot += SYS_FixMul(
            static_cast<Fixed>(static_cast<uint32_t>(a[k]) - static_cast<uint32_t>(b[k])), forward[k]);
    return dot > 0 ? 1 : -1;
}

int32_t SA_IsSafePos(SAObject* object, Fixed dx, Fixed dy, Fixed dz, int32_t radius)
{
    if (!object || !object->inst || !in_sector(object))
        return 0;
    Fixed q[3];
    SA_VecMulMatRows(dx, dy, dz, &q[0], &q[1], &q[2], object->inst->rotation);
    for (int k = 0; k < 3; ++k)
        q[k] = SYS_WrapAdd(q[k], object->inst->position[k]);
    // Only the moving object's size counts, not the other's. With radius 1000 and size 500 the
    // reach is 2000, so a point 1500 ahead is refused because of the object itself, while one 2000
    // ahead passes that test.
    const int64_t reach = static_cast<int64_t>(radius) + 2 * static_cast<int64_t>(object->inst->size);
    ListHead* contents = SA_Contents(object->container);
    for (ListNode* node = contents ? contents->head : nullptr; node && node->next; node = node->next) {
        SAObject* other = SA_ObjectOf(node);
        if (other->inst && SA_ScaledDistance(q, other->inst->position) < reach)
            return 0;
    }
    return 1;
}

int32_t SA_PlaceSafeNear(SAObject* object, SAObject* near)
{
    if (!object || !object->inst)
        return 0;
    if (near && !near->inst)
        near = nullptr;
    const int64_t s = object->inst->size;
    const int64_t n = near ? near->inst->size : 0;
    int64_t r = s + n + kPlaceMargin;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        int64_t d[3];
        random_direction(d);
        const int64_t b = SA_RandomBelow(kLengthSteps);
        // Sizes 1000 and 4000 give r = 105000 on the first try, so the length runs from 15000 to
        // 118359. Without a near object it starts at 0, around the origin.
        const int64_t length = (near ? 3 * (s + n) : 0) + r * b / kLengthSteps;
        scale_to(d, length);
        if (near)
            for (int k = 0; k < 3; ++k)
                d[k] = static_cast<uint32_t>(static_cast<Fixed>(d[k]))
                    + static_cast<uint32_t>(near->inst->position[k]);
        set_position(object, d);
        r += r / 2;
        // Outside a sector there is nothing to collide with, so the first try is taken.
        if (!in_sector(object) || !overlaps(object))
            return 1;
    }
    return 0;
}

int32_t SA_PlaceSafeAt(SAObject* object, Fixed x, Fixed y, Fixed z)
{
    if (!object || !object->inst)
        return 0;
    B3D_InstSetPos(object->inst, x, y, z);
    if (!in_sector(object) || !overlaps(object))
        return 1;
    const Fixed point[3] = {x, y, z};
    const int64_t s = object->inst->size;
    int64_t c = kPlaceMargin;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        int64_t d[3];
        random_direction(d);
        // Dividing by the largest coordinate brings each one into -1..1, so an offset stays below
        // c + 2 * s on every axis.
        const int64_t m = std::max({std::llabs(d[0]), std::llabs(d[1]), std::llabs(d[2])});
        int64_t p[3];
        for (int k = 0; k < 3; ++k) {
            const int64_t h = SA_RandomBelow(kLengthSteps);
            // The fraction h is drawn anew for each axis. With c = 100000, s = 1000, d = (-5000,
            // 2500, 0) and h = 32 for both, the offsets are -51000 and 25500.
            p[k] = static_cast<Fixed>(static_cast<uint32_t>(point[k])
                + static_cast<uint32_t>(d[k] * (h * (c + 2 * s)) / (m * kLengthSteps)));
        }
        set_position(object, p);
        if (!overlaps(object))
            return 1;
        c += c / 2;
    }
    // After ten failed tries the object stays at the last spot tried, not at the requested point.
    return 0;
}
