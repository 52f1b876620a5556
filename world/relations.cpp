/*
 * Answers who is friend or foe, how far apart objects are, and which object in a container matches
 * a search. Relations live as one bit per group in the friend and foe masks of planets, stations
 * and ships; the setters write the masks that SA_GetRelation reads, and the enemy searches and
 * SA_ShouldAvoid build on its answer. Searches by type ask the container's index first and walk
 * the contents list only when the index cannot answer.
 */
#include "world/relations.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "engine3d/services.h"
#include "world/contents_index.h"
#include "world/object_base.h"
#include "world/object_classes.h"
#include "world/sa_call.h"
#include "world/strength.h"
#include "world/world_constants.h"

namespace {
constexpr int32_t kTargetRange = 1500000;
// Three squares of 0x5fff add up to 1811791875, so the sum in SA_ScaledDistance fits 32 bits.
constexpr int64_t kSquareLimit = 0x5fff;
constexpr uint16_t kMarkedGroup = 9;

struct MaskPair {
    uint32_t* friends;
    uint32_t* foes;
};

// The masks of an owner that has them: planets, stations and ships; null pointers for others.
MaskPair masks_of(SAObject* owner)
{
    // The pointers lead into the owner's class data, so writing through them changes the owner.
    // Both are set or both are null, which is why callers test only friends.
    if (!owner->classData)
        return {};
    switch (owner->mainType) {
    case SAC_PLANET: {
        auto* planet = static_cast<SAPlanetData*>(owner->classData);
        return {&planet->friendMask, &planet->foeMask};
    }
    case SAC_STATION:
    case SAC_STATION2: {
        auto* station = static_cast<SAStationData*>(owner->classData);
        return {&station->friendMask, &station->foeMask};
    }
    case SAC_SHIP: {
        auto* ship = static_cast<SAShipData*>(owner->classData);
        return {&ship->friendMask, &ship->foeMask};
    }
    default:
        return {};
    }
}

// Adds the maximum energy of the shield types carried, not their present charge. The sum is kept
// in 64 bits and capped, so many shields cannot turn it negative.
int32_t shield_sum(SAObject* ship)
{
    int64_t sum = 0;
    for (ListNode* node = SYS_FirstNode(SA_Contents(ship)); node; node = SYS_NextNode(node)) {
        SAObject* object = SA_ObjectOf(node);
        if (object->mainType != SAC_SHIELD)
            continue;
        if (const SATypeRecord* type = SA_ObjectType(object))
            sum += type->shield.energyMax;
    }
    return static_cast<int32_t>(std::min<int64_t>(sum, std::numeric_limits<int32_t>::max()));
}

bool is_group_mark(int32_t body)
{
    // Only the low 16 bits of the body number are compared; higher bits do not prevent a match.
    const int32_t number = body & 0xffff;
    return std::any_of(std::begin(kGroupMarkBodies), std::end(kGroupMarkBodies),
        [number](int32_t mark) { return mark == number; });
}

// The nearest foe of the object within the bound that the filter accepts; only inside a sector.
SAObject* nearest_enemy(
    SAObject* object, int32_t bound, bool (*accept)(SAObject*, int32_t, int32_t), int32_t lo, int32_t hi)
{
    if (!object->container || object->container->mainType != SAC_SECTOR || !object->inst)
        return nullptr;
    SAObject* best = nullptr;
    int32_t bestDistance = bound;
    for (ListNode* node = SYS_FirstNode(SA_Contents(object->container)); node; node = SYS_NextNode(node)) {
        SAObject* q = SA_ObjectOf(node);
        // The relation is asked from the searching object's side, so the masks of the object are
        // read when q has a group.
        if (q == object || !q->inst || (q->flags & SAF_SHOT) || SA_GetRelation(object, q) != -1)
            continue;
        const int32_t d = SA_ScaledDistance(object->inst->position, q->inst->position);
        // The comparison is strict: an object exactly at the bound is left out, and of two equally
        // near the first in the list wins. The filter is asked last, so strength is worked out
        // only for nearer foes.
        if (d < bestDistance && accept(q, lo, hi)) {
            best = q;
            bestDistance = d;
        }
    }
    return best;
}

bool any_strength(SAObject*, int32_t, int32_t)
{
    return true;
}

bool strength_between(SAObject* q, int32_t lo, int32_t hi)
{
    const int32_t strength = SA_GetStrength(q);
    // Both ends are excluded: limits 10 and 20 accept 11 to 19.
    return lo < strength && strength < hi;
}

bool candidate(const SAObject* object, const SAObject* viewer)
{
    return object != viewer && !(object->flags & (SAF_NOTOBSTACLE | SAF_SHOT)) && object->mainType != SAC_SUN
        && object->mainType != SAC_PLANET && object->inst;
}

// The node to start from: the successor of `after` when it lies in this container, else the first.
ListNode* first_after(ListHead* contents, const SAObject* container, SAObject* after)
{
    // When `after` is the last object, its successor is the tail node, and the caller's loop ends
    // at once. An `after` from another container restarts the search from the beginning.
    if (after && after->container == container)
        return after->node.next;
    return contents->head;
}
} // namespace

int32_t SA_ObjectDistance(const SAObject* a, const SAObject* b)
{
    // An object without an instance counts as distance 0, so a caller that must tell this from
    // touching has to check the instances itself.
    if (!a->inst || !b->inst)
        return 0;
    return SA_ScaledDistance(a->inst->worldPosition, b->inst->worldPosition);
}

int32_t SA_ScaledDistance(const Fixed a[3], const Fixed b[3])
{
    // The differences are taken in 64 bits, so that points far apart cannot wrap.
    int64_t d[3];
    for (int i = 0; i < 3; ++i)
        d[i] = static_cast<int64_t>(a[i]) - b[i];
    int shifts = 0;
    // All three axes are divided together until they fit. A difference of 100000 becomes 25000,
    // still too large, then 6250 after two steps; the root shifted left by 4 gives 100000 again.
    // Small components can vanish on the way, so far distances are approximate.
    while (std::llabs(d[0]) > kSquareLimit || std::llabs(d[1]) > kSquareLimit
        || std::llabs(d[2]) > kSquareLimit) {
        for (int64_t& c : d)
            c /= 4;
        ++shifts;
    }
    const auto sum = static_cast<uint32_t>(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const int64_t distance = static_cast<int64_t>(SYS_ISqrt(sum)) << (2 * shifts);
    return static_cast<int32_t>(std::min<int64_t>(distance, std::numeric_limits<int32_t>::max()));
}

// When both have a group, a's masks decide about b's group, so swapping the arguments can change
// the answer. The masks of b are used only when b has no group but a has.
int32_t SA_GetRelation(SAObject* a, SAObject* b)
{
    SAObject* owner = nullptr;
    SAObject* member = nullptr;
    if (b->group > 0) {
        owner = a;
        member = b;
    } else if (a->group > 0) {
        owner = b;
        member = a;
    } else {
        return 0;
    }
    const MaskPair masks = masks_of(owner);
    if (!masks.friends)
        return 0;
    // Groups 32 apart share a bit: group 35 uses bit 3, as group 3 does. SA_SetGroupRelation maps
    // them the same way.
    const uint32_t bit = 1u << (member->group % 32);
    if (*masks.friends & bit)
        return 1;
    return (*masks.foes & bit) ? -1 : 0;
}

int32_t SA_ShouldAvoid(SAObject* ship, SAObject* other)
{
    SAShipData* data = SA_ShipData(ship);
    if (!data)
        return 0;
    // Anything but a hostile ship is avoided. A hostile ship is avoided only if its shields add up
    // to more than the limit; an equal sum is not enough.
    if (other->mainType != SAC_SHIP || SA_GetRelation(ship, other) != -1)
        return 1;
    return shield_sum(other) > data->maxAvoidShield ? 1 : 0;
}

// Steps through the targets by distance from the viewer. With targets at 3000, 8000 and 12000,
// upward from 8000 gives 12000 and downward gives 3000; upward from 12000 wraps to 3000 and
// downward from 3000 wraps to 12000.
SAObject* SA_FindNextTarget(SAObject* viewer, SAObject* current, bool upward)
{
    if (!viewer || (viewer->mainType != SAC_SHIP && viewer->mainType != SAC_CAMERA))
        return nullptr;
    if (!current && gObjectBase)
        current = gObjectBase->playerShip;
    SAObject* sector = gObjectBase ? gObjectBase->sectors[0] : nullptr;
    if (!sector)
        return current;
    // The comparisons with r below are strict, so the current target is not picked again, and
    // neither is another object at exactly the same distance.
    const int32_t r = current ? SA_ObjectDistance(viewer, current) : 0;
    SAObject* best = nullptr;
    SAObject* fallback = nullptr;
    int32_t bestDistance = 0;
    int32_t fallbackDistance = 0;
    for (ListNode* node = SYS_FirstNode(SA_Contents(sector)); node; node = SYS_NextNode(node)) {
        SAObject* object = SA_ObjectOf(node);
        if (!candidate(object, viewer))
            continue;
        const int32_t d = SA_ObjectDistance(viewer, object);
        if (upward) {
            if (d > r && d < kTargetRange && (!best || d < bestDistance)) {
                best = object;
                bestDistance = d;
            }
            if (d < r && (!fallback || d < fallbackDistance)) {
                fallback = object;
                fallbackDistance = d;
            }
        } else {
            if (d < r && d <= kTargetRange && (!best || d > bestDistance)) {
                best = object;
                bestDistance = d;
            }
            if (d > r && d < kTargetRange && (!fallback || d > fallbackDistance)) {
                fallback = object;
                fallbackDistance = d;
            }
        }
    }
    if (best)
        return best;
    // With no other distance to go to, the current target is kept.
    return fallback ? fallback : current;
}

SAObject* SA_FindInContainer(
    SAObject* container, int32_t mainType, int32_t subType, bool bySubType, SAObject* after)
{
    ListHead* contents = SA_Contents(container);
    // No object is of a class or subtype outside 16 bits.
    if (!contents || mainType < 0 || mainType >= kClassCount
        || (bySubType && (subType < INT16_MIN || subType > INT16_MAX)))
        return nullptr;
    // The key takes 16 bits of each value, so the range check above must come first: subtype 65537
    // would otherwise be cut to 1 and match wrongly.
    const uint32_t key = SA_TypeKey(static_cast<uint16_t>(mainType), static_cast<int16_t>(subType));
    bool indexed = false;
    // Without a subtype the mask drops the low half of the key, which leaves the class alone to be
    // compared.
    SAObject* found = SA_IndexFind(container, key, bySubType ? 0xffffffff : 0xffff0000, after, &indexed);
    // An indexed answer is final even when it is null; the list is searched only when the index
    // was not used.
    if (indexed)
        return found;
    // The list's tail node is the only one whose next is null.
    for (ListNode* node = first_after(contents, container, after); node->next; node = node->next) {
        SAObject* object = SA_ObjectOf(node);
        if (object->mainType == mainType && (!bySubType || object->subType == subType))
            return object;
    }
    return nullptr;
}

SAObject* SA_FindObjectType(int32_t mainType, SAObject* after)
{
    SAObject* sector = gObjectBase ? gObjectBase->sectors[0] : nullptr;
    return sector ? SA_FindInContainer(sector, mainType, 0, false, after) : nullptr;
}

SAObject* SA_FindObjectSubTypeNext(int32_t mainType, int32_t subType, SAObject* after)
{
    SAObject* sector = gObjectBase ? gObjectBase->sectors[0] : nullptr;
    return sector ? SA_FindInContainer(sector, mainType, subType, true, after) : nullptr;
}

SAObject* SA_FindNearestEnemy(SAObject* object, int32_t bound)
{
    return nearest_enemy(object, bound, any_strength, 0, 0);
}

SAObject* SA_FindNearestEnemyByStrength(
    SAObject* object, int32_t minStrength, int32_t maxStrength, int32_t bound)
{
    return nearest_enemy(object, bound, strength_between, minStrength, maxStrength);
}

void SA_SetGroupRelation(SAObject* object, int32_t group, int16_t relation)
{
    const MaskPair masks = masks_of(object);
    if (!masks.friends) {
        SA_ScriptError();
        return;
    }
    const uint32_t bit = 1u << (group & 31);
    // The player's ship, and any object towards its own group, hold neither bit. A positive
    // relation is dropped without an error, a negative one reports a script error, and both clear
    // the bits.
    if (object == (gObjectBase ? gObjectBase->playerShip : nullptr) || group == object->group) {
        *masks.friends &= ~bit;
        *masks.foes &= ~bit;
        if (relation < 0)
            SA_ScriptError();
        return;
    }
    // Setting one bit clears its counterpart, so a group is not left marked as friend and foe at
    // once.
    if (relation < 0) {
        *masks.friends &= ~bit;
        *masks.foes |= bit;
    } else if (relation > 0) {
        *masks.friends |= bit;
        *masks.foes &= ~bit;
    } else {
        *masks.friends &= ~bit;
        *masks.foes &= ~bit;
    }
}

// Changes only a's masks, and for the whole group of b: other members of that group are affected
// too, while b's view of a stays as it was.
void SA_SetRelation(SAObject* a, SAObject* b, int16_t relation)
{
    SA_SetGroupRelation(a, b->group, relation);
}

void SA_SetGroup(SAObject* object, uint16_t group)
{
    object->group = static_cast<int16_t>(group);
    // Only a SAC_STATION2 joining group 9 changes its look. Moving it to another group later does
    // not put the former mark bodies back.
    if (group != kMarkedGroup || object->mainType != SAC_STATION2 || !object->inst)
        return;
    for (ListNode* node = SYS_FirstNode(&object->inst->children); node; node = SYS_NextNode(node)) {
        B3DInstance* child = B3D_InstOf(node);
        // The collision model is rebuilt only after the new body was accepted, since the old model
        // belongs to the former body.
        if (is_group_mark(child->bodyNumber) && B3D_InstSetBody(child, kGroup9MarkBody))
            B3D_BuildCollisionModel(child, 0);
    }
}
