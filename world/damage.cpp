/*
 * Answers a contact between two objects: the pair, kept with its ids and containers in a Contact,
 * passes through catching a ware, weapon damage, the bounce of two bodies and destruction, in that
 * order. Every stage that raises a script event checks afterwards that both objects are still
 * there and answers Step::End if not; neither object may be touched after that. Damage comes off
 * the charge of shields, a 16.16 fraction of the type's energyMax. Showing a hit is kept apart
 * from the charge: a sound, an effect when close to the camera, or a shake for the player's ship
 * seen from its cockpit.
 */
#include "world/damage.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <limits>

#include "engine3d/services.h"
#include "input/services.h"
#include "script/services.h"
#include "sound/services.h"
#include "world/explosions.h"
#include "world/object_base.h"
#include "world/object_classes.h"
#include "world/object_kill.h"
#include "world/sa_call.h"
#include "world/steering.h"
#include "world/strength.h"

namespace {
constexpr int32_t kSALibrarySlot = 17;
constexpr int32_t kRammingFeedbackSlot = 1;
constexpr Fixed kHitShowReach = 300000;
constexpr Fixed kLargeHitSize = 20000;
constexpr int32_t kQuarterTurn = 9000; // hundredths of a degree
constexpr int32_t kFullTurn = 36000;

// Saturates instead of wrapping, so an oversized 64-bit result keeps its sign when it is stored in
// a 32-bit field.
int32_t clamp32(int64_t value)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

bool is_shot(const SAObject* object)
{
    return object->mainType == SAC_SHOT;
}

bool is_missile(const SAObject* object)
{
    return object->mainType == SAC_MISSILE;
}

// A missile without SAF_ARMED deals no damage and kills as a plain contact, yet is_missile still
// holds for it, so it does not bounce.
bool is_armed_missile(const SAObject* object)
{
    return is_missile(object) && (object->flags & SAF_ARMED);
}

SAObject* shooter_of(SAObject* weapon)
{
    if (SAShotData* shot = SA_ShotData(weapon))
        return shot->shooter;
    if (SAMissileData* missile = SA_MissileData(weapon))
        return missile->shooter;
    return nullptr;
}

bool seen_from_cockpit(const SAObject* object)
{
    return object == gObjectBase->playerShip && !gObjectBase->cameraObject;
}

// Whether the 3-D pass saw the object last frame close in front of the camera.
bool near_camera(const SAObject* object)
{
    const Fixed* p = object->inst ? object->inst->viewPosition : nullptr;
    // The reach is a box on the three view axes, not a sphere, and the object must lie in front of
    // the camera. The 64-bit abs also holds for the smallest 32-bit value.
    return p && p[2] > 0 && p[2] < kHitShowReach && std::abs(static_cast<int64_t>(p[0])) < kHitShowReach
        && std::abs(static_cast<int64_t>(p[1])) < kHitShowReach;
}

// The hit shown at a container whose shield took it, or the cockpit's shake for the player's ship.
void show_at_container(SAObject* container, SAObject* source, SAObject* shield)
{
    // The shake replaces both the effect and the sound, so this test has to come before them.
    if (seen_from_cockpit(container)) {
        SA_ShakeCockpitForHit();
        return;
    }
    if (is_shot(container))
        return;
    if (near_camera(container))
        SA_ShowHitEffect(container, source, shield);
    SA_PlayHitSound(container, source);
}

// The part of the shield's charge that the damage takes: 64-bit, so that a large damage cannot wrap. A
// shield without energy is emptied by any damage.
int64_t charge_drop(const SAObject* shield, int32_t amount)
{
    const SATypeRecord* type = SA_ObjectType(shield);
    const int64_t energy = type ? type->shield.energyMax : 0;
    if (energy <= 0)
        return amount > 0 ? std::numeric_limits<int64_t>::max() : 0;
    // The result is in charge units, where 0x10000 stands for the full energyMax: damage 500 on a
    // shield of energy 2000 takes 0x4000, a quarter of a full charge.
    return static_cast<int64_t>(amount) * 0x10000 / energy;
}

// Drains a shield that was itself the target of the damage. Nothing is shown, and what exceeds the
// charge is lost.
void drain_shield(SAObject* shield, int32_t amount)
{
    SAShieldData* data = SA_ShieldData(shield);
    if (!data)
        return;
    const int64_t drop = charge_drop(shield, amount);
    data->charge = drop >= data->charge ? 0 : clamp32(data->charge - drop);
}

// The shields of a carrier in contents order take the damage until it is spent.
void damage_shields(SAObject* target, SAObject* source, int32_t amount)
{
    ListHead* contents = SA_Contents(target);
    const bool shown = gObjectBase->worldShown != 0;
    for (ListNode* node = contents ? SYS_FirstNode(contents) : nullptr; node; node = SYS_NextNode(node)) {
        SAObject* shield = SA_ObjectOf(node);
        SAShieldData* data = SA_ShieldData(shield);
        // Contents that are not shields and shields already empty are passed over without using up
        // any damage.
        if (!data || data->charge <= 0)
            continue;
        const int64_t drop = charge_drop(shield, amount);
        // With two shields of energy 1000 at charge 0x8000 each, damage 800 asks the first for
        // 52428, more than its 32768. It is emptied and absorbs 500; the remaining 300 takes 19660
        // from the second, which keeps 13108 and ends the loop.
        if (drop < data->charge) {
            const int32_t charge = clamp32(data->charge - drop);
            // SA_ShowShieldHit stores the new charge itself before it shows the hit, so the charge
            // is written here only when the world is not shown.
            if (shown)
                SA_ShowShieldHit(shield, source, charge);
            else
                data->charge = charge;
            return;
        }
        const SATypeRecord* type = SA_ObjectType(shield);
        // The charge turned back into energy, rounded down. It must be worked out before the
        // charge is set to 0; a shield without energy absorbs nothing and lets the whole damage
        // through.
        const int64_t absorbed = type ? static_cast<int64_t>(type->shield.energyMax) * data->charge >> 16 : 0;
        data->charge = 0;
        amount = clamp32(amount - absorbed);
        if (shown)
            show_at_container(target, source, shield);
    }
}

// An object, its id and its container when the response began; the response goes on only while both of
// its objects are still there, because every script event may free or move them.
struct Side {
    SAObject* object;
    int32_t id;
    SAObject* container;

    // The id is looked up first and the pointers compared next, so object->container is read only
    // when the object still exists. A move into another container counts as gone, too.
    bool present() const { return SA_FindObject(id) == object && object->container == container; }
};

struct Contact {
    Side a, b;

    bool present() const { return a.present() && b.present(); }
};

void raise(int32_t eventObject, const char* name, int32_t handle, std::initializer_list<int32_t> values)
{
    SE_CallFunctionWithValues(
        kSALibrarySlot, handle, eventObject, name, 1, static_cast<int32_t>(values.size()), values.begin());
}

bool is_catchable(SAObject* object)
{
    switch (object->mainType) {
    case SAC_LASER:
    case SAC_SHIELD:
        return true;
    case SAC_MISSILE:
        // A missile that has a target cannot be caught and goes on to the weapon stages.
        return !SA_MissileData(object) || !SA_MissileData(object)->target;
    case SAC_SHIP:
        return (object->subType >= 64 && object->subType <= 67 && object->group == 9)
            || (object->subType == 50 && object != gObjectBase->playerShip);
    case SAC_BEACON:
        return object->subType == 3 || object->subType == 4;
    default:
        return object->mainType >= SAC_WARE_FIRST && object->mainType <= SAC_WARE_LAST;
    }
}

enum class Step { Go, End };

// The holder's script may take the caught object; its answer is read only when it came during the call.
Step catch_ware(Contact& contact)
{
    // The first pair that fits decides, with a tried as the holder before b. When two carriers
    // could each catch the other, only b is offered to a.
    for (auto [holder, caught] : {std::pair {contact.a, contact.b}, std::pair {contact.b, contact.a}}) {
        if (!SA_IsEquipmentCarrier(holder.object) || !is_catchable(caught.object))
            continue;
        SAObject* h = holder.object;
        if (!h->eventObject)
            return Step::Go;
        // Cleared before the call, so that an answer left from an earlier event cannot end this
        // contact.
        h->answerFlag = 0;
        h->answerValue = 0;
        raise(h->eventObject, "CatchWare", h->id, {caught.id});
        // present() has to be tested first, because the script may have freed the holder whose
        // answer fields are read next.
        if (!contact.present() || (h->answerFlag && h->answerValue != 0))
            return Step::End;
        return Step::Go;
    }
    return Step::Go;
}

// The caller drops the whole contact when this holds, so a weapon neither harms its shooter nor is
// used up by touching it on the way out.
bool own_fire(SAObject* weapon, SAObject* other)
{
    return (is_shot(weapon) || is_missile(weapon)) && shooter_of(weapon) == other;
}

// A laser shot or an armed missile deals its damage to what it touched.
Step weapon_hit(Contact& contact, const Side& weapon, const Side& target)
{
    SAObject* w = weapon.object;
    if (!is_shot(w) && !is_armed_missile(w))
        return Step::Go;
    // The weapon's own SA_GetShield value is the damage it deals.
    SA_DamageObject(target.object, w, SA_GetShield(w));
    SAObject* shooter = shooter_of(w);
    // Settled before the event: the script may free the shooter, and present() covers only the two
    // touching objects, not the shooter.
    const bool byPlayer = shooter && shooter == gObjectBase->playerShip;
    if (target.object->eventObject) {
        raise(target.object->eventObject, "AttackedBy", 0, {shooter ? shooter->id : 0});
        if (!contact.present())
            return Step::End;
    }
    if (byPlayer)
        ++(is_shot(w) ? gObjectBase->laserHits : gObjectBase->missileHits);
    return Step::Go;
}

// The glide of one side: 2 m_other / (m_a + m_b) times the other's velocity minus its own. Two sides
// without mass bounce as two of equal mass.
void bounce_glide(SAObject* self, const SAObject* other, int64_t massSum)
{
    // With mass 100 against 300 the factor is 1.5, so a velocity difference of 1000 gives a glide
    // of 1500; the heavier side gets 0.5 and 500 the other way. Only the glide is written, not the
    // velocity, so both sides can be computed one after the other from the same velocities.
    const int64_t factor = massSum == 0 ? 0x10000 : 2 * static_cast<int64_t>(other->mass) * 0x10000 / massSum;
    Fixed* glide[3] = {&self->glideX, &self->glideY, &self->glideZ};
    for (int k = 0; k < 3; ++k) {
        const int64_t difference = static_cast<int64_t>(other->inst->velocity[k]) - self->inst->velocity[k];
        *glide[k] = clamp32(factor * difference >> 16);
    }
}

// The glide of the player's ship along one of its axes, as a part of its maximum speed in -1.0 .. 1.0.
Fixed glide_along(const SAObject* player, const Fixed axis[3], Fixed maxSpeed)
{
    // The axis is a row of the rotation matrix in 16.16, so the shift brings the dot product back
    // to speed units. A glide of 500 along the axis at maximum speed 2000 gives 0x4000, or 0.25.
    const int64_t dot
        = (static_cast<int64_t>(player->glideX) * axis[0] + static_cast<int64_t>(player->glideY) * axis[1]
              + static_cast<int64_t>(player->glideZ) * axis[2])
        >> 16;
    if (maxSpeed == 0)
        return 0;
    return static_cast<Fixed>(std::clamp<int64_t>(dot * 0x10000 / maxSpeed, -0x10000, 0x10000));
}

// Must run after both bounce_glide calls, since the push on the controller is taken from the glide
// they have just set. The other object's script hears of the player's attack here, before the
// damage is dealt.
Step ram_player(Contact& contact)
{
    SAObject* player = gObjectBase->playerShip;
    const bool playerIsA = contact.a.object == player;
    if (!playerIsA && contact.b.object != player)
        return Step::Go;
    const Fixed maxSpeed = SA_GetMaxSpeed(player);
    const Fixed lateral = glide_along(player, &player->inst->rotation[0], maxSpeed);
    const Fixed forward = glide_along(player, &player->inst->rotation[6], maxSpeed);
    SA_PlayHitFeedback(kRammingFeedbackSlot, lateral, forward);
    SAObject* other = playerIsA ? contact.b.object : contact.a.object;
    if (other->eventObject) {
        raise(other->eventObject, "AttackedBy", 0, {player->id});
        if (!contact.present())
            return Step::End;
    }
    return Step::Go;
}

int32_t ram_damage(SAObject* object, int64_t harmonic, int64_t relativeSpeed)
{
    // With maximum shields of 4000 and 12000 the harmonic value is 3000. The floor is then 187,
    // and a relative speed of half the object's maximum gives 1500. The floor keeps slow contacts
    // from being free and serves alone for objects that cannot move.
    const int64_t floor = harmonic / 16;
    const Fixed maxSpeed = SA_GetMaxSpeed(object);
    if (maxSpeed == 0)
        return clamp32(floor);
    return clamp32(std::max(floor, harmonic * relativeSpeed / maxSpeed));
}

// Two bodies bounce off each other and damage each other by their relative speed.
Step bodies(Contact& contact)
{
    SAObject* a = contact.a.object;
    SAObject* b = contact.b.object;
    // Without instances there are no velocities to bounce by; the contact still goes on to
    // destruction.
    if (!a->inst || !b->inst)
        return Step::Go;
    const int64_t massSum = static_cast<int64_t>(a->mass) + b->mass;
    bounce_glide(a, b, massSum);
    bounce_glide(b, a, massSum);
    if (ram_player(contact) == Step::End)
        return Step::End;
    const int64_t v = SA_GetMaxShield(a);
    const int64_t g = SA_GetMaxShield(b);
    // Two objects without shields get 16, so that the floor in ram_damage comes to 1 rather than
    // to a division by zero here.
    const int64_t harmonic = v + g == 0 ? 16 : v * g / (v + g);
    const int64_t relativeSpeed = SA_MaxNormDistance(a->inst->velocity, b->inst->velocity);
    // The harmonic value and the relative speed were taken before either damage, so the first call
    // does not soften the second.
    SA_DamageObject(a, b, ram_damage(a, harmonic, relativeSpeed));
    SA_DamageObject(b, a, ram_damage(b, harmonic, relativeSpeed));
    for (auto [self, other] : {std::pair {contact.a, contact.b}, std::pair {contact.b, contact.a}}) {
        if (!self.object->eventObject)
            continue;
        raise(self.object->eventObject, "Collision", 0, {other.id, self.id});
        if (!contact.present())
            return Step::End;
    }
    return Step::Go;
}

bool has_strength(const SAObject* object)
{
    return object->mainType == SAC_SHIELD || object->mainType == SAC_BEACON || SA_IsEquipmentCarrier(object);
}

// Whether the contact destroys the object.
bool destroyed_by_contact(SAObject* object)
{
    // Shots and missiles are used up by any contact that gets this far, armed or not.
    if (is_shot(object) || is_missile(object))
        return true;
    const bool armoured
        = has_strength(object) || object->mainType == SAC_PLANET || object->mainType == SAC_STATIC;
    if (!armoured)
        return true;
    // This runs after the damage stages, so it sees what strength the contact has left.
    if (has_strength(object) && SA_GetShield(object) == 0)
        return true;
    return (object->flags & SAF_BAYDOOR) != 0;
}

Step destroy(Contact& contact, const Side& victim, const Side& other)
{
    SAObject* q = victim.object;
    if (!destroyed_by_contact(q))
        return Step::Go;
    SAObject* y = other.object;
    int32_t mode = kKillByContact;
    SAObject* killer = y;
    // For a weapon the kill is credited to its shooter, who may be null and is then reported as id
    // 0. An unarmed missile counts as a contact with itself as the killer.
    if (is_shot(y) || is_armed_missile(y)) {
        mode = is_shot(y) ? kKillByShot : kKillByMissile;
        killer = shooter_of(y);
    }
    // An object already marked dead is reported and not killed a second time.
    if (q->flags & SAF_DEAD) {
        SA_ScriptError();
        return Step::Go;
    }
    if (!q->eventObject) {
        SA_KillObject(q, mode, killer);
        return Step::Go;
    }
    // The script gets both the credited killer and the object that touched, which differ for
    // weapons. No kill is made here: the script decides.
    raise(q->eventObject, "KilledBy", 0, {mode, killer ? killer->id : 0, y->id});
    return contact.present() ? Step::Go : Step::End;
}
} // namespace

void SA_RespondToCollision(SAObject* a, SAObject* b)
{
    if (!a || !b || !gObjectBase)
        return;
    // Taken before the first script event, because present() compares against this state.
    Contact contact {{a, a->id, a->container}, {b, b->id, b->container}};
    if (catch_ware(contact) == Step::End || own_fire(a, b) || own_fire(b, a))
        return;
    // Run in both directions, as both sides may be weapons; each call does nothing when its first
    // side is not an active weapon.
    if (weapon_hit(contact, contact.a, contact.b) == Step::End
        || weapon_hit(contact, contact.b, contact.a) == Step::End)
        return;
    const bool weapons = is_shot(a) || is_missile(a) || is_shot(b) || is_missile(b);
    if (!weapons && bodies(contact) == Step::End)
        return;
    if (destroy(contact, contact.a, contact.b) == Step::Go)
        destroy(contact, contact.b, contact.a);
}

void SA_DamageObject(SAObject* target, SAObject* source, int32_t amount)
{
    if (!target || !source || !gObjectBase)
        return;
    if (target->mainType == SAC_SHIELD) {
        drain_shield(target, amount);
        return;
    }
    // Three kinds of target are told apart: a single shield is drained silently, a carrier passes
    // the damage to the shields it holds, and anything else has no charge to lose and only shows
    // the hit.
    if (SA_IsEquipmentCarrier(target)) {
        damage_shields(target, source, amount);
        return;
    }
    if (!gObjectBase->worldShown || seen_from_cockpit(target) || is_shot(target))
        return;
    if (near_camera(target))
        SA_ShowHitEffect(target, source, target);
    SA_PlayHitSound(target, source);
}

void SA_ShowShieldHit(SAObject* shield, SAObject* source, int32_t charge)
{
    SAShieldData* data = shield ? SA_ShieldData(shield) : nullptr;
    if (!data || !gObjectBase)
        return;
    // Stored before the container is looked at, so the charge also changes for a shield that lies
    // in no container.
    data->charge = charge;
    if (SAObject* container = shield->container)
        show_at_container(container, source, shield);
}

void SA_PlayHitSound(SAObject* hit, SAObject* source)
{
    const B3DInstance* inst = hit && source ? hit->inst : nullptr;
    if (!inst || !inst->scene || !inst->scene->camera || !source->inst)
        return;
    if (const int32_t sound = SA_HitSound(hit, source))
        SFX_PlayEffectAt(sound, source->inst, inst->scene->camera);
}

int32_t SA_HitSound(SAObject* hit, SAObject* source)
{
    if (!hit || !source || !hit->inst || !source->inst || is_missile(source))
        return 0;
    if (is_shot(source)) {
        const SATypeRecord* type = SA_ObjectType(source);
        return type ? type->shot.hitSound : 0;
    }
    const Fixed h = hit->inst->size;
    const Fixed s = source->inst->size;
    // Of two unequal bodies that damage each other, only the larger one's hit sounds; with equal
    // sizes both do.
    if (h < s)
        return 0;
    return s > kLargeHitSize || h > kLargeHitSize ? kLargeHitSound : kSmallHitSound;
}

int32_t SA_PlayHitFeedback(int32_t slot, int32_t direction, int32_t)
{
    // No force feedback is a success, not a failure; an empty or invalid slot further down answers
    // 0.
    if (!gInputBase || !(gInputBase->flags & INF_FORCE_FEEDBACK))
        return 1;
    if (slot < 0 || slot >= kEffectSlots || !gInputBase->effects[slot].effect)
        return 0;
    const FFEffectSlot& effect = gInputBase->effects[slot];
    if (effect.kind & FF_HIT) {
        // The lateral part -1.0 .. 1.0 turns the push from straight ahead to the left or right side.
        DIEffect parameters = {};
        parameters.type = DIEffectType::ConstantForce;
        parameters.flags = DIEFF_POLAR;
        parameters.axisCount = 2;
        parameters.axes[0] = DIAXIS_X;
        parameters.axes[1] = DIAXIS_Y;
        // A direction of -0x8000 gives -4500, which the added full turn below makes 31500, or 315
        // degrees; 0x10000 gives 9000.
        const int64_t angle
            = static_cast<int64_t>(std::clamp(direction, -0x10000, 0x10000)) * kQuarterTurn >> 16;
        parameters.direction[0] = static_cast<int32_t>((angle + kFullTurn) % kFullTurn);
        // Only the direction is sent, so the unset fields of the structure do not reach the
        // effect. If that fails, the effect is not started with its old direction.
        if (gDInput->setEffectParameters(effect.effect, &parameters, DIEP_DIRECTION) != DI_OK
            || gDInput->startEffect(effect.effect, 1) != DI_OK)
            return 0;
    }
    if ((effect.kind & FF_BUMP) && gDInput->startEffect(effect.effect, 1) != DI_OK)
        return 0;
    if ((effect.kind & FF_SHAKE) && gDInput->startEffect(effect.effect, 1) != DI_OK)
        return 0;
    return 1;
}

void SA_ShakeCockpitForHit()
{
    const SAObject* player = gObjectBase ? gObjectBase->playerShip : nullptr;
    if (!player || !player->inst)
        return;
    const int64_t s = player->inst->size;
    // 0xbb80000 is 3000 in 16.16, so h is 3000 / size, held at 1.0 for ships up to that size.
    const int64_t h = s >= 3000 ? 0xbb80000 / s : 0x10000;
    // Works out to 1000 times h: size 3000 or less gives 1000, size 6000 gives 500 and size 12000
    // gives 250.
    const int64_t delay = h <= 0 ? 0 : h > 0xffff ? 1000 : (2 * h - 0x10000) * 1000 / 0x20000 + 500;
    SA_SetHitRappelDelay(static_cast<int32_t>(delay));
}
