#include "world/collision_pass.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine3d/services.h"
#include "script/services.h"
#include "system/services.h"
#include "world/collision_broadphase.h"
#include "world/collision_course.h"
#include "world/damage.h"
#include "world/docking.h"
#include "world/object_base.h"
#include "world/object_classes.h"
#include "world/relations.h"
#include "world/steering.h"

namespace {
constexpr int32_t kSALibrarySlot = 17;
constexpr int32_t kNotifyScriptObject = 2100;
constexpr uint32_t kOutOfPass = SAF_DEAD | SAF_ACTOR | SAF_NEW;
constexpr int64_t kPlayerBand = 50000;
constexpr int64_t kPlanetContact = 100000000;
constexpr int64_t kPlanetWarning = 100100000;
constexpr int16_t kInDockingPosition = 2;
constexpr int16_t kThroughGate = 3;
constexpr Fixed kLandingSpeed = 5000;

// The objects of the sector as the pass found them; an entry is cleared when a script event or a
// response took its object out of the sector or freed it.
struct Snapshot {
    SAObject* sector;
    std::vector<SAObject*> objects;
    std::vector<int32_t> ids;

    void take(ListHead* contents)
    {
        objects.clear();
        ids.clear();
        for (ListNode* node = contents->head; node && node->next; node = node->next) {
            objects.push_back(SA_ObjectOf(node));
            ids.push_back(SA_ObjectOf(node)->id);
        }
    }
    bool called = false; // set by each recheck

    void recheck()
    {
        called = true;
        for (size_t k = 0; k < objects.size(); ++k)
            if (objects[k]
                && (SA_FindObject(ids[k]) != objects[k] || objects[k]->container != sector
                    || (objects[k]->flags & SAF_DEAD)))
                objects[k] = nullptr;
    }
};

bool is_ship(const SAObject* object)
{
    return object->mainType == SAC_SHIP;
}

bool is_station(const SAObject* object)
{
    return object->mainType == SAC_STATION || object->mainType == SAC_STATION2;
}

// Whether the ship is flying into the station as its target.
bool docking_into(SAObject* ship, SAObject* station)
{
    const SAShipData* data = SA_ShipData(ship);
    return data && data->courseType == CourseFlyIntoContainer && data->target.object == station;
}

// Whether the pair never touches: two ships at peace, or a station and the ship docking into it. The
// player's ship has no exemptions.
bool exempt(SAObject* a, SAObject* b)
{
    if (is_ship(a) && is_ship(b) && SA_GetRelation(a, b) != -1 && SA_GetRelation(b, a) != -1)
        return true;
    return (is_station(a) && is_ship(b) && docking_into(b, a))
        || (is_station(b) && is_ship(a) && docking_into(a, b));
}

bool is_shooter_of(SAObject* shot, SAObject* other)
{
    const SAShotData* data = shot->mainType == SAC_SHOT ? SA_ShotData(shot) : nullptr;
    return data && data->shooter.object == other;
}

// The instance's push (corner sums of its contact triangles) as a contact point in world units.
void to_contact_point(B3DInstance* instance, int32_t count)
{
    if (count == 0)
        return;
    for (Fixed& p : instance->collisionPush)
        p = SYS_FixMul(static_cast<Fixed>(p / (3 * int64_t {count})), instance->size);
}

void append_statistics(int32_t count)
{
    if (!gSystemBase)
        return;
    char* line = gSystemBase->statisticsLines[0];
    const size_t used = strnlen(line, kStatisticsLineLength - 1);
    std::snprintf(line + used, kStatisticsLineLength - used, "Ships:%03d, ", count);
}

void call_event(int32_t objectId, const char* name)
{
    SE_CallFunction(kSALibrarySlot, 0, objectId, name, 1, 0);
}

void call_event(int32_t objectId, const char* name, int32_t value)
{
    SE_CallFunction(kSALibrarySlot, 0, objectId, name, 1, 1, value);
}

// Whether the object is still the one of the id, alive and in the sector after a script event.
bool still_there(const SAObject* object, int32_t id, const SAObject* sector)
{
    return SA_FindObject(id) == object && object->container == sector && !(object->flags & SAF_DEAD);
}

// The pass ends for this frame once the player's ship was offered a landing or a gate jump.
enum class PairOutcome { None, Contact, Skip, EndPass };

// Steps d and e for a pair inside the box: a contact, a pair to skip, or neither.
PairOutcome test_contact(SAObject* a, SAObject* b, int64_t d, Snapshot& snapshot)
{
    const int64_t sizes = int64_t {a->inst->size} + b->inst->size;
    const int64_t reach = 2 * sizes - sizes / 4;
    SAObject* player = gObjectBase->playerShip;
    const bool withPlayer = a == player || b == player;
    if (!(d < reach || (withPlayer && d < reach + kPlayerBand)))
        return PairOutcome::None;
    if (!withPlayer && exempt(a, b))
        return PairOutcome::Skip;
    const bool planet = a->mainType == SAC_PLANET || b->mainType == SAC_PLANET;
    if (withPlayer && planet) {
        if (d < kPlanetContact) {
            SA_RespondToCollision(a, b);
            snapshot.recheck();
            return PairOutcome::Contact;
        }
        if (d < kPlanetWarning) {
            call_event(kNotifyScriptObject, "NotifyPlanetCollision");
            snapshot.recheck();
            return PairOutcome::Skip;
        }
    }
    if (planet || (a->mainType == SAC_BEACON && b->mainType == SAC_BEACON))
        return PairOutcome::Skip;
    std::fill(std::begin(a->inst->collisionPush), std::end(a->inst->collisionPush), 0);
    std::fill(std::begin(b->inst->collisionPush), std::end(b->inst->collisionPush), 0);
    int32_t countA = 0, countB = 0;
    if (B3D_CollideInstances(a->inst, b->inst, &countA, &countB) != 1)
        return PairOutcome::None;
    to_contact_point(a->inst, countA);
    to_contact_point(b->inst, countB);
    SA_RespondToCollision(a, b);
    snapshot.recheck();
    return PairOutcome::Contact;
}

// Step f, for a pair without contact: a ship near a container may land in it or jump through a gate.
PairOutcome test_approach(SAObject* a, SAObject* b, int32_t d, Snapshot& snapshot)
{
    SAObject* container = a;
    SAObject* ship = b;
    if (!(SA_IsContainer(a) && is_ship(b))) {
        if (!(SA_IsContainer(b) && is_ship(a)))
            return PairOutcome::None;
        container = b;
        ship = a;
    }
    const int32_t containerId = container->id;
    const int32_t shipId = ship->id;
    const bool player = ship == gObjectBase->playerShip;
    const int16_t r = SA_IsInApproach(ship, container, d);
    if (container->mainType == SAC_GATE && r == kThroughGate) {
        if (ship->eventObject) {
            call_event(ship->eventObject, "CanWarp", containerId);
            snapshot.recheck();
        }
        if (player)
            return PairOutcome::EndPass;
        if (!still_there(ship, shipId, snapshot.sector)
            || !still_there(container, containerId, snapshot.sector))
            return PairOutcome::Skip;
    }
    if (r <= 0)
        return PairOutcome::None;
    container->flags |= SAF_INAPPROACH;
    const Fixed landing = std::max(kLandingSpeed, SA_GetMaxSpeed(ship) / 4);
    if (r == kInDockingPosition && ship->speed < landing && ship->eventObject
        && SA_GetRelation(ship, container) != -1 && SA_GetRelation(container, ship) != -1) {
        call_event(ship->eventObject, "CanLand", containerId);
        snapshot.recheck();
        if (player)
            return PairOutcome::EndPass;
    }
    return PairOutcome::Skip;
}

// Step g: each ship of the pair that avoids tests the other for its collision course.
void test_courses(SAObject* a, SAObject* b, int32_t d)
{
    if (is_ship(a) && !(a->flags & SAF_NOAVOID) && !(b->flags & SAF_NOTOBSTACLE))
        SA_CheckCollisionCourse(a, b, d);
    if (is_ship(b) && !(b->flags & SAF_NOAVOID) && !(a->flags & SAF_NOTOBSTACLE))
        SA_CheckCollisionCourse(b, a, d);
}

// Answers false when the pass ended early for this frame.
bool test_pairs(Snapshot& snapshot)
{
    std::vector<SAObject*>& objects = snapshot.objects;
    SABroadPhase broad;
    broad.build(objects);
    std::vector<size_t> near;
    for (size_t i = 0; i < objects.size(); ++i) {
        broad.near(objects, i, i, near);
        for (size_t k = 0; k < near.size(); ++k) {
            SAObject* a = objects[i];
            if (!a || (a->flags & kOutOfPass))
                break;
            const size_t j = near[k];
            SAObject* b = objects[j];
            if (!b || (b->flags & kOutOfPass) || ((a->flags & SAF_SHOT) && (b->flags & SAF_SHOT))
                || is_shooter_of(a, b) || is_shooter_of(b, a))
                continue;
            const int32_t d = SA_ScaledDistance(a->inst->position, b->inst->position);
            snapshot.called = false;
            PairOutcome outcome = test_contact(a, b, d, snapshot);
            if (outcome == PairOutcome::None)
                outcome = test_approach(a, b, d, snapshot);
            if (outcome == PairOutcome::EndPass)
                return false;
            if (outcome == PairOutcome::None)
                test_courses(a, b, d);
            // A script event or a response may have moved or removed objects: sort again and go on
            // with the pairs after this one.
            if (snapshot.called) {
                broad.build(objects);
                broad.near(objects, i, j, near);
                k = static_cast<size_t>(-1);
            }
        }
    }
    return true;
}

// Step 3: the warnings of the ships found on a collision course, then every object loses SAF_NEW.
void end_pass(Snapshot& snapshot, ListHead* contents)
{
    snapshot.take(contents);
    for (size_t k = 0; k < snapshot.objects.size(); ++k) {
        SAObject* object = snapshot.objects[k];
        if (!object)
            continue;
        const SAShipData* data = SA_ShipData(object);
        const uint32_t warned = SAF_COLLIDED | SAF_WARNCOLLISION;
        if ((object->flags & warned) == warned && !(data && data->courseType == CourseAvoidCollision)
            && object->eventObject && !(object->flags & SAF_DEAD)) {
            call_event(object->eventObject, "CollisionWarn");
            snapshot.recheck();
            if (!snapshot.objects[k])
                continue;
        }
        object->flags &= ~SAF_NEW;
    }
}
} // namespace

void SA_DetectCollisions(SAObject* sector)
{
    ListHead* contents = SA_Contents(sector);
    if (!gObjectBase || !contents)
        return;
    int32_t count = 0;
    for (ListNode* node = contents->head; node && node->next; node = node->next) {
        SAObject* object = SA_ObjectOf(node);
        ++count;
        object->flags &= ~(SAF_COLLIDED | SAF_WARNCOLLISION | SAF_INAPPROACH);
        if (SAShipData* data = SA_ShipData(object))
            data->threatCount = 0;
    }
    append_statistics(count);
    Snapshot snapshot {sector, {}, {}};
    snapshot.take(contents);
    if (test_pairs(snapshot))
        end_pass(snapshot, contents);
}
