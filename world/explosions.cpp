/*
 * Builds the short-lived instances that show explosions, hits, debris and smoke. Each one is made,
 * turned and sized first and then handed to add_effect or add_puff, which enter it into the scene
 * and put a node with its end time into gTimedEffects or gTimedInstances. Those two functions own
 * the instance from then on and free it when no node can be made. Effects that start later are
 * already in the scene but invisible. Smoke is emitted by distance flown, with the remainder kept
 * in the object's own data from frame to frame.
 */
#include "world/explosions.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "engine3d/services.h"
#include "world/movement.h"
#include "world/object_base.h"
#include "world/object_classes.h"
#include "world/object_creation.h"
#include "world/sa_library.h"
#include "world/steering.h"
#include "world/world_constants.h"

namespace {
constexpr uint32_t kTimedEffectMarked = 0x2; // set by the destruction flashes; the pass ignores it
// The world's mark in a cut's placement flags: the explosion cut's keys are in debris units already.
constexpr uint32_t kCutInDebrisUnits = 0x100;
// Both uses must agree: the cut's keys are divided by this number, and the pieces' sizes are
// scaled by the object's size over it.
constexpr int32_t kDebrisUnits = 4000;
constexpr int32_t kSparkPush = 2000;
constexpr int32_t kSparkSpread = 1000;
constexpr int kRandomRetries = 20;

int32_t later(int32_t ms)
{
    return SYS_ClockAdd(SA_Now(), ms);
}

// World coordinates may pass the 32-bit range; the unsigned sum wraps where a signed one would be
// undefined.
Fixed wrap_add(Fixed a, Fixed b)
{
    return static_cast<Fixed>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

Fixed largest_magnitude(const Fixed v[3])
{
    return SA_MaxNorm(v[0], v[1], v[2]);
}

// The instance's position plus the local point times the scale, turned by the instance's rotation.
void world_point(const B3DInstance* inst, const Fixed local[3], Fixed scale, Fixed out[3])
{
    Fixed turned[3];
    SYS_FixVecMulMat(local, inst->rotation, turned);
    // The scale is applied after the turn. Callers with points in body units pass the instance's
    // size; a point already in world units goes with kFixedOne.
    for (int k = 0; k < 3; ++k)
        out[k] = wrap_add(inst->position[k], SYS_FixMul(scale, turned[k]));
}

// Taken from the heading and the speed, not from the instance's velocity, so a sideways drift is
// not carried into the flashes.
void forward_velocity(const SAObject* object, Fixed out[3])
{
    for (int k = 0; k < 3; ++k)
        out[k] = SYS_FixMul(object->inst->rotation[6 + k], object->speed);
}

void set_size(B3DInstance* inst, Fixed size)
{
    // When the engine does not take the size, the number is still stored in the instance.
    if (!B3D_InstSetSize(inst, size))
        inst->size = size;
}

// A rotation of a random roll about the forward axis.
void random_roll(B3DInstance* inst)
{
    SYS_FixMatrixFromAngles(inst->rotation, 0, 0, SA_RandomScaled(4096) * 16);
}

void no_roll(B3DInstance* inst)
{
    SYS_FixMatrixFromAngles(inst->rotation, 0, 0, 0);
}

int32_t debris_body()
{
    return kDebrisBodies[SA_RandomBelow(static_cast<int32_t>(std::size(kDebrisBodies)))];
}

// rand mod n - n / 2, drawn again over the last incomplete span; 0 when the draws run out.
int32_t spread(int32_t n)
{
    // The largest multiple of n within the range of SYS_Rand. Draws at or above it are thrown
    // away, as they would favour the low remainders. For n = 1000 the result lies in -500 .. 499.
    const int32_t limit = n * ((kRandMax + 1) / n);
    for (int k = 0; k <= kRandomRetries; ++k)
        if (const int32_t draw = SYS_Rand(); draw < limit)
            return draw % n - n / 2;
    return 0;
}

// The first part of the body's first detail group, or null.
B3DPart* first_part(const B3DInstance* inst)
{
    const B3DBody* body = inst->bodyNumber == kNoBody ? nullptr : B3D_FindLoadedBody(inst->bodyNumber);
    if (!body || body->groupCount < 1 || body->groups[0]->partCount < 1)
        return nullptr;
    return body->groups[0]->parts[0];
}

// A new effect instance showing the body (an instance without body when it cannot be loaded), named,
// flagged, placed and moving, of the body's size; null without memory.
B3DInstance* make_instance(
    int32_t body, const char* name, uint32_t flags, const Fixed position[3], const Fixed velocity[3])
{
    B3DInstance* inst = B3D_InstAlloc();
    if (!inst)
        return nullptr;
    // Without a body the caller sets one later, after it has turned the instance.
    if (body != kNoBody)
        B3D_InstSetBody(inst, body);
    B3D_InstSetName(inst, name);
    inst->flags |= flags;
    std::copy(position, position + 3, inst->position);
    std::copy(velocity, velocity + 3, inst->velocity);
    return inst;
}

// The same, scaled with its children to the size.
B3DInstance* make_instance(int32_t body, const char* name, uint32_t flags, Fixed size,
    const Fixed position[3], const Fixed velocity[3])
{
    B3DInstance* inst = make_instance(body, name, flags, position, velocity);
    if (inst)
        set_size(inst, size);
    return inst;
}

struct Timing {
    int32_t start; // waiting until then; 0 for a running effect
    int32_t end;
};

// Enters the instance into the scene and its node into the effect list; without memory for the node the
// instance goes again and the answer is null.
TimedEffect* add_effect(B3DInstance* inst, B3DScene* scene, Timing timing, uint32_t flags)
{
    if (!inst)
        return nullptr;
    auto* node = static_cast<TimedEffect*>(SYS_AllocMem(sizeof(TimedEffect), MEMF_CLEAR));
    if (!node) {
        B3D_InstFree(inst);
        return nullptr;
    }
    node->instance = inst;
    node->endTime = timing.end;
    node->flags = flags;
    // A start other than 0 makes the effect wait, and the animation is set to begin at that same
    // moment rather than now.
    if (timing.start) {
        node->state = kTimedEffectWaiting;
        node->startTime = timing.start;
        if (B3DPart* part = first_part(inst))
            part->animationTimeOffset = timing.start;
    } else {
        node->state = kTimedEffectRunning;
        node->startTime = SA_Now();
    }
    // A waiting effect enters the scene now as well, which is why every caller with a start time
    // creates its instance with B3DF_INVISIBLE.
    B3D_InstAddToScene(inst, scene);
    SYS_AddTail(&gTimedEffects, &node->node);
    return node;
}

// A smoke puff: the instance in the scene, its node with a copy of the emitter's name in the smoke list.
void add_puff(B3DInstance* inst, B3DScene* scene, int32_t end, const char* name)
{
    if (!inst)
        return;
    auto* node = static_cast<TimedInstance*>(SYS_AllocMem(sizeof(TimedInstance), MEMF_CLEAR));
    if (!node) {
        B3D_InstFree(inst);
        return;
    }
    node->instance = inst;
    node->endTime = end;
    // The name is copied because the puff may outlast the object that emitted it.
    node->name = name ? SYS_CopyText(name) : nullptr;
    B3D_InstAddToScene(inst, scene);
    SYS_AddTail(&gTimedInstances, &node->node);
}

// Whether the player's ship is seen from its cockpit, where no effect of its own is shown.
bool seen_from_cockpit(const SAObject* object)
{
    return object == gObjectBase->playerShip && !gObjectBase->cameraObject;
}

// One flare per part of the body's first detail group, from the last part to the first.
void explode_parts(const SAObject* object, const Fixed velocity[3])
{
    const B3DInstance* inst = object->inst;
    const B3DBody* body = inst->bodyNumber == kNoBody ? nullptr : B3D_FindLoadedBody(inst->bodyNumber);
    // A body that is not loaded gives no flares; the rest of the explosion goes on without them.
    if (!body || body->groupCount < 1)
        return;
    const B3DDetailGroup* group = body->groups[0];
    for (int32_t k = group->partCount - 1; k >= 0; --k) {
        const B3DPart* part = group->parts[k];
        Fixed position[3];
        world_point(inst, part->centre, inst->size, position);
        B3DInstance* flare = make_instance(
            kNoBody, "LARGE_PART_EXPLOSION", kInstNoCollisionModel | B3DF_INVISIBLE, 0, position, velocity);
        if (!flare)
            continue;
        random_roll(flare);
        B3D_InstSetBody(flare, debris_body());
        B3D_InstSetName(flare, "LARGE_PART_EXPLOSION");
        // An instance of size 8000 with a part whose largest half extent is 0x4000, or 0.25, gets
        // a flare of size 2000.
        set_size(flare, SYS_FixMul(inst->size, largest_magnitude(part->boxHalfExtents)));
        // Parts further from the centre flare up later, so the explosion runs outwards: a largest
        // centre coordinate of 0x8000 waits 500 ms. All flares end together, 3000 ms from now.
        const int64_t delay = static_cast<int64_t>(largest_magnitude(part->centre)) * 1000 >> 16;
        add_effect(flare, inst->scene, {later(static_cast<int32_t>(delay)), later(3000)}, 0);
    }
}

int32_t debris_cut(const SAObject* object)
{
    if (object->mainType != SAC_SHIP)
        return kStationDebrisCut;
    const SATypeRecord* type = SA_ObjectType(object);
    // An object without a type record takes the default, as do the kinds not listed.
    switch (type ? type->kind : -1) {
    case 0:
        return 2102;
    case 1:
        return 2101;
    case 4:
        return 2105;
    case 5:
        return 2098;
    case 6:
        return 2099;
    case 7:
        return 2100;
    default:
        return kStationDebrisCut;
    }
}

// The explosion cut with its keys in debris units (divided once, when first used).
J3DCut* load_debris_cut(int32_t number)
{
    J3DCut* cut = J3D_LoadCut(number);
    // The mark stays on the cut itself, so a cut handed out again by J3D_LoadCut is not divided a
    // second time.
    if (!cut || (cut->placementFlags & kCutInDebrisUnits))
        return cut;
    for (int32_t r = 0; r < cut->rowCount; ++r)
        for (int32_t k = 0; k < cut->rows[r].keyCount; ++k)
            for (Fixed& p : cut->rows[r].keys[k].position)
                p = SYS_FixDiv(p, kDebrisUnits * kFixedOne);
    cut->placementFlags |= kCutInDebrisUnits;
    return cut;
}

bool no_model_body(int32_t body)
{
    return std::find(std::begin(kNoModelBodies), std::end(kNoModelBodies), body) != std::end(kNoModelBodies);
}

void add_debris_pieces(B3DInstance* main, const SAObject* object, int32_t cutNumber)
{
    J3DCut* cut = load_debris_cut(cutNumber);
    // Without the cut the main instance simply stays without pieces.
    if (!cut)
        return;
    const Fixed s = object->inst->size;
    for (int32_t row = 0; row < cut->rowCount; ++row) {
        const int32_t body = cut->rows[row].rowId32;
        // Rows without a body have nothing to show, and the row with the object's own body would
        // put the whole object among its debris.
        if (body == kNoBody || body == object->inst->bodyNumber)
            continue;
        B3DInstance* piece = B3D_InstAlloc();
        if (!piece)
            continue;
        B3D_InstSetBody(piece, body);
        // The pieces hang on the main instance, so they enter the scene with it and need no effect
        // nodes of their own.
        B3D_InstAddToInst(piece, main);
        B3D_InstSetName(piece, "EXPLSCENE SUBINST");
        piece->flags
            |= B3DF_BODY_CHILD | kInstSubInstance | (no_model_body(body) ? kInstNoCollisionModel : 0);
        piece->worldMarks = kMarkSubInstance;
        // A piece of body size 1000 from an object of size 8000 is shown at 2000. The product is
        // 64-bit because two sizes are multiplied.
        set_size(piece, static_cast<Fixed>(static_cast<int64_t>(piece->size) * s / kDebrisUnits));
        // Each piece plays its own row of the cut.
        J3D_JobStart(piece, cut, row);
    }
}

// The size of an engine puff by the speed: a quarter of the instance size standing, all of it at full
// speed.
Fixed puff_scale(SAObject* object, Fixed u)
{
    const Fixed s = object->inst->size;
    const Fixed m = SA_GetMaxSpeed(object);
    if (u <= 0)
        return s / 4;
    if (u >= m)
        return s;
    if (m == 0)
        return (s / 4 + s) / 2;
    // For size 1000 and maximum speed 400, a speed of 100 gives 250 + 187 = 437.
    return static_cast<Fixed>(s / 4 + static_cast<int64_t>(s - s / 4) * u / m);
}

int32_t engine_puff_end()
{
    // The detail scale changes how long a puff lasts only when the system flag asks for it;
    // otherwise it is 300 ms.
    if (gSystemBase && (gSystemBase->d3dFlags & D3DF_DETAILSCALE) && gB3DBase)
        return later(SYS_FixMul(300, gB3DBase->detailScale));
    return later(300);
}

// One puff for each engine glow of the body, at the place where the glow is now. Puffs of one
// frame differ only in passedAt, which makes their animation as old as the moment at which they
// were due.
void engine_puffs(SAObject* object, int32_t passedAt)
{
    B3DInstance* inst = object->inst;
    const B3DBody* body = inst->bodyNumber == kNoBody ? nullptr : B3D_FindLoadedBody(inst->bodyNumber);
    if (!body)
        return;
    const Fixed g = puff_scale(object, largest_magnitude(inst->velocity));
    const Fixed still[3] = {0, 0, 0};
    for (int32_t k = 0; k < body->engineGlowCount; ++k) {
        const B3DEngineGlow& point = body->engineGlows[k];
        Fixed position[3];
        world_point(inst, point.position, inst->size, position);
        B3DInstance* puff = make_instance(kEngineSmokeBody, "ENGINESMOKE", kInstNoCollisionModel,
            SYS_FixMul(point.size, g), position, still);
        if (!puff)
            continue;
        no_roll(puff);
        if (B3DPart* part = first_part(puff))
            part->animationTimeOffset = passedAt;
        add_puff(puff, inst->scene, engine_puff_end(), object->name);
    }
}

void shot_puff(SAObject* object, int32_t counter, int32_t passedAt)
{
    B3DInstance* inst = object->inst;
    // The counter is the distance flown since the puff was due, so the puff is set back by it
    // along the shot's axis and a fast shot leaves an evenly spaced trail.
    const Fixed behind[3] = {0, 0, -counter};
    const Fixed still[3] = {0, 0, 0};
    Fixed position[3];
    world_point(inst, behind, kFixedOne, position);
    B3DInstance* puff = make_instance(kShotSmokeBody, "BULLETSMOKE", kInstNoCollisionModel, position, still);
    if (!puff)
        return;
    no_roll(puff);
    if (B3DPart* part = first_part(puff))
        part->animationTimeOffset = passedAt;
    add_puff(puff, inst->scene, later(1000), object->name);
}

enum class SmokeStyle { None, Engine, Shot };

// The smoke of the object and its distance counter.
SmokeStyle smoke_style(SAObject* object, int32_t** counter, int32_t* interval)
{
    const SATypeRecord* type = SA_ObjectType(object);
    if (SAShipData* ship = SA_ShipData(object); ship && type && type->ship.smokeKind == 1) {
        *counter = &ship->smokeDistance;
        *interval = 500;
        return SmokeStyle::Engine;
    }
    if (SAMissileData* missile = SA_MissileData(object)) {
        *counter = &missile->smokeDistance;
        *interval = 300;
        return SmokeStyle::Engine;
    }
    if (SAShotData* shot = SA_ShotData(object); shot && type && type->shot.smokeKind == 1) {
        *counter = &shot->smokeDistance;
        *interval = 5000;
        return SmokeStyle::Shot;
    }
    return SmokeStyle::None;
}
} // namespace

int32_t SA_ExplodeObject(SAObject* object)
{
    B3DInstance* inst = object && gObjectBase ? object->inst : nullptr;
    if (!inst || !inst->scene)
        return 0;
    B3DScene* scene = inst->scene;
    const Fixed s = inst->size;
    Fixed v[3];
    forward_velocity(object, v);
    const Fixed centre[3] = {0, 0, 0}; // the instance keeps no centre offset of its body
    Fixed at[3];
    world_point(inst, centre, s, at);
    // The flash runs at once for four seconds and covers the start of what follows. The second
    // explosion and the ring wait one second and are gone after three.
    if (B3DInstance* flash
        = make_instance(kLargeExplosionBody, "LARGE_EXPLOSION", kInstNoCollisionModel, s / 4, at, v)) {
        random_roll(flash);
        add_effect(flash, scene, {0, later(4000)}, kTimedEffectMarked);
    }
    explode_parts(object, v);
    const uint32_t hidden = kInstNoCollisionModel | B3DF_INVISIBLE;
    if (B3DInstance* second = make_instance(kSecondExplosionBody, "LARGE_EXPLOSION2", hidden, s, at, v)) {
        no_roll(second);
        add_effect(second, scene, {later(1000), later(3000)}, 0);
    }
    if (B3DInstance* ring
        = make_instance(kExplosionRingBody, "EXPLOSION_RING", B3DF_INVISIBLE, s / 4, at, v)) {
        no_roll(ring);
        if (TimedEffect* node
            = add_effect(ring, scene, {later(1000), later(3000)}, TEF_SIZE_CHANGES | kTimedEffectMarked)) {
            // The ring grows from a quarter of the object's size to four times it: from 2000 to
            // 32000 for size 8000.
            node->startSize = s / 4;
            node->endSize = static_cast<Fixed>(static_cast<int64_t>(s) * 4);
        }
    }
    // A copy of the object's body stays for one second under the flash, so the scene does not
    // depend on how long the object itself remains. It keeps the instance's full velocity, unlike
    // the flashes.
    if (B3DInstance* body
        = make_instance(inst->bodyNumber, "EXPLODING_BODY", 0, s, inst->position, inst->velocity)) {
        std::copy(inst->rotation, inst->rotation + 9, body->rotation);
        add_effect(body, scene, {0, later(1000)}, 0);
    }
    return 1;
}

int32_t SA_ExplodeScene(SAObject* object)
{
    B3DInstance* inst = object && gObjectBase ? object->inst : nullptr;
    if (!inst || !inst->scene || seen_from_cockpit(object))
        return 0;
    if (object->mainType != SAC_STATION && object->mainType != SAC_STATION2 && object->mainType != SAC_SHIP)
        return 0;
    const Fixed still[3] = {0, 0, 0};
    // The main instance stands still where the object was and carries the pieces; their motion
    // comes from the cut.
    B3DInstance* main
        = make_instance(kDebrisSceneBody, "EXPLSCENE MAININST", 0, inst->size, inst->position, still);
    if (!main)
        return 0;
    std::copy(inst->rotation, inst->rotation + 9, main->rotation);
    add_debris_pieces(main, object, debris_cut(object));
    // Entered only when all pieces hang on it. If no node can be made, the answer is 0 and nothing
    // enters the scene.
    return add_effect(main, inst->scene, {0, later(9000)}, TEF_DEBRIS) ? 1 : 0;
}

int32_t SA_ShowHitEffect(SAObject* hit, SAObject* hitter, SAObject* shield)
{
    if (!hit || !hitter || !gObjectBase || !hit->inst || !hit->inst->scene || !hitter->inst
        || seen_from_cockpit(hit))
        return 0;
    B3DScene* scene = hit->inst->scene;
    // The smaller of the two marks the point of impact: for a shot on a large ship that is the
    // shot, while the ship's centre could lie far inside the hull.
    SAObject* at = hit->inst->size < hitter->inst->size ? hit : hitter;
    const Fixed centre[3] = {0, 0, 0};
    Fixed position[3];
    world_point(at->inst, centre, at->inst->size, position);
    Fixed v[3];
    // The effect moves with the object that was hit, even when it is placed at the hitter.
    forward_velocity(hit, v);
    if (B3DInstance* flash
        = make_instance(kSmallExplosionBody, "SMALL_EXPLOSION", kInstNoCollisionModel, 2000, position, v)) {
        random_roll(flash);
        add_effect(flash, scene, {0, later(2000)}, 0);
    }
    const int32_t detail = gSystemBase ? gSystemBase->detailLevel : 0;
    // One spark for every ten steps of detail: level 35 gives three, a level below 10 none.
    for (int32_t i = 0; i < detail / 10; ++i) {
        B3DInstance* spark = make_instance(
            kNoBody, "SMALL_EXPLOSION_2", kInstNoCollisionModel | B3DF_INVISIBLE, 0, position, v);
        if (!spark)
            continue;
        random_roll(spark);
        B3D_InstSetBody(spark, debris_body());
        B3D_InstSetName(spark, "SMALL_EXPLOSION_2");
        set_size(spark, 1000 + SA_RandomBelow(250));
        // The sparks go in pairs along x, y and z, the even one of a pair to the negative side and
        // the odd one to the positive. Six sparks cover all six directions, and the two other axes
        // get a small random spread.
        const int axis = i / 2 % 3;
        const int32_t push = SYS_Rand() % kSparkPush;
        spark->velocity[axis] = wrap_add(spark->velocity[axis], i % 2 ? push : -push);
        for (int k = 0; k < 3; ++k)
            if (k != axis)
                spark->velocity[k] = wrap_add(spark->velocity[k], spread(kSparkSpread));
        add_effect(spark, scene, {later(SYS_Rand() % 1000), later(3000)}, 0);
    }
    const SATypeRecord* type = shield && shield->mainType == SAC_SHIELD ? SA_ObjectType(shield) : nullptr;
    // Only shields of this explosion kind add their flash, and only above detail level 20.
    if (type && type->shield.explosionKind == 1 && detail > 20)
        if (B3DInstance* flash
            = make_instance(kShieldFlashBody, "SHIELD_EXPLOSION", kInstNoCollisionModel, 4000, position, v)) {
            no_roll(flash);
            add_effect(flash, scene, {0, later(10000)}, 0);
        }
    return 1;
}

// Like the first flash of an exploding object, it starts at a quarter of the given size. The node
// is answered so that the caller can change it; it already belongs to the effect list.
TimedEffect* SA_PlaceExplosionEffect(B3DScene* scene, int32_t body, const Fixed position[3], Fixed size)
{
    if (!scene)
        return nullptr;
    const Fixed still[3] = {0, 0, 0};
    B3DInstance* inst
        = make_instance(body, "EXPLOSION_EFFECT", kInstNoCollisionModel, size / 4, position, still);
    if (!inst)
        return nullptr;
    random_roll(inst);
    return add_effect(inst, scene, {0, later(4000)}, kTimedEffectMarked);
}

int32_t SA_EmitSmoke(SAObject* object)
{
    if (!object || !object->inst || (object->inst->flags & B3DF_INVISIBLE))
        return 0;
    int32_t* counter = nullptr;
    int32_t interval = 0;
    const SmokeStyle style = smoke_style(object, &counter, &interval);
    if (style == SmokeStyle::None)
        return 0;
    const int64_t dt = SA_FrameDelay();
    // The distance flown in this frame: speed per second times milliseconds over 1000.
    const int64_t d = static_cast<int64_t>(largest_magnitude(object->inst->velocity)) * dt / 1000;
    int64_t count = *counter;
    if (d > 0)
        count += d;
    // The turns that leave more than five intervals emit nothing: they are taken at once.
    if (const int64_t idle = (count - 5 * int64_t {interval} - 1) / interval; idle > 0)
        count -= idle * interval;
    // With interval 500, 200 left over and 1300 flown in 130 ms, the count is 1500. The turns
    // leave 1000, 500 and 0, so three puffs are dated 100, 50 and 0 ms ago and nothing is carried
    // over.
    while (count >= interval) {
        count -= interval;
        // The test of d guards the division when the object has not moved.
        const int32_t ago = d > 0 ? static_cast<int32_t>(dt * count / d) : 0;
        // An object without a scene still uses up its distance, so no burst of puffs follows when
        // it enters one.
        if (count > 5 * int64_t {interval} || !object->inst->scene)
            continue;
        const int32_t passedAt = SYS_ClockAdd(SA_Now(), -ago);
        if (style == SmokeStyle::Engine)
            engine_puffs(object, passedAt);
        else
            shot_puff(object, static_cast<int32_t>(count), passedAt);
    }
    *counter = static_cast<int32_t>(count);
    // Says that the object is of a smoking kind, even if no puff was due in this frame.
    return 1;
}
