#include "world/laser_fire.h"

#include <algorithm>
#include <cstdlib>

#include "engine3d/services.h"
#include "input/services.h"
#include "sound/services.h"
#include "world/object_base.h"
#include "world/object_classes.h"
#include "world/object_creation.h"
#include "world/object_removal.h"
#include "world/placement.h"
#include "world/relations.h"
#include "world/sa_library.h"
#include "world/steering.h"

uint32_t gNearShotCount = 0;

namespace {
constexpr int32_t kStaleRefire = 10000;
constexpr int32_t kSpread = 6553; // about 0.1 of the size
constexpr int32_t kHalfSpread = 3276;
constexpr Fixed kNoseDrop = -19661; // -0.3
constexpr Fixed kHalf = 0x8000;
constexpr int32_t kLightBox = 100000;
constexpr int32_t kShotLightRange = 50000;
constexpr int kFeedbackSlot = 3;

struct Muzzle {
    bool mounted; // the laser sits on one of the body's mounts
    Fixed offset[3]; // in world units along the ship's axes, before the shot's size is added
    const B3DLaserMount* mount;
};

bool ready(const SALaserData* laser)
{
    const int32_t d = P_CmpTime(SA_Now(), laser->nextFireTime);
    return !(d > -kStaleRefire && d < 0);
}

Muzzle muzzle_of(const SAObject* ship, const SALaserData* laser)
{
    Muzzle muzzle {};
    const B3DInstance* inst = ship->inst;
    const B3DBody* body = inst->bodyNumber != kNoBody ? B3D_FindLoadedBody(inst->bodyNumber) : nullptr;
    const Fixed size = ship->inst->size;
    if (body && body->laserMounts && laser->mount > 0 && laser->mount <= body->laserMountCount) {
        muzzle.mounted = true;
        muzzle.mount = &body->laserMounts[laser->mount - 1];
        const Fixed s1 = SA_RandomScaled(kSpread) - kHalfSpread;
        const Fixed s2 = SA_RandomScaled(kSpread) - kHalfSpread;
        const Fixed* p = muzzle.mount->position;
        muzzle.offset[0] = SYS_FixMul(p[0] + s1, size);
        muzzle.offset[1] = SYS_FixMul(p[1] + s2, size);
        muzzle.offset[2] = SYS_FixMul(p[2], size);
        return muzzle;
    }
    muzzle.offset[0] = laser->mount == 0 ? 0 : SYS_FixMul(size, laser->mount == 1 ? -kHalf : kHalf);
    muzzle.offset[1] = SYS_FixMul(size, kNoseDrop);
    muzzle.offset[2] = size;
    return muzzle;
}

// The offset along the ship's axes turned into the world.
void turned(const SAObject* ship, const Fixed offset[3], Fixed out[3])
{
    SA_VecMulMatRows(offset[0], offset[1], offset[2], &out[0], &out[1], &out[2], ship->inst->rotation);
}

// A mount that fires only forward refuses a target behind it.
bool faces(const SAObject* ship, const Muzzle& muzzle, const SAObject* target)
{
    if (!target || !target->inst || !muzzle.mounted || !(muzzle.mount->flags & B3DLMF_DIRECTION))
        return true;
    Fixed world[3], v[3], direction[3];
    turned(ship, muzzle.offset, world);
    for (int i = 0; i < 3; ++i)
        v[i] = static_cast<Fixed>(static_cast<uint32_t>(target->inst->position[i])
            - static_cast<uint32_t>(ship->inst->position[i]) - static_cast<uint32_t>(world[i]));
    SA_VecNormalize(v);
    turned(ship, muzzle.mount->direction, direction);
    int64_t dot = 0;
    for (int i = 0; i < 3; ++i)
        dot += SYS_FixMul(v[i], direction[i]);
    return dot >= 0;
}

// The player's laser jolts the stick through the fourth effect slot; without working force feedback
// the cockpit shakes instead.
void player_recoil(int32_t shotEnergy)
{
    const bool feedback = gInputBase && (gInputBase->flags & INF_FORCE_FEEDBACK);
    if (feedback) {
        const FFEffectSlot& slot = gInputBase->effects[kFeedbackSlot];
        if (slot.effect) {
            if (slot.kind == FF_HIT) {
                DIEffect effect {};
                effect.flags = DIEFF_POLAR;
                effect.axisCount = 2;
                gDInput->setEffectParameters(slot.effect, &effect, DIEP_DIRECTION);
            }
            if (slot.kind == FF_HIT || slot.kind == FF_SHAKE || slot.kind == FF_BUMP)
                gDInput->startEffect(slot.effect, 1);
        }
    }
    if (!(feedback && gInputBase->joystickDevice))
        SA_SetHitRappelDelay(shotEnergy);
}

// (1000 times the distance the shot covers on its way out) / its speed; no time without a speed.
int32_t travel_ms(const SAObject* ship, const SAObject* target, Fixed maxSpeed)
{
    if (maxSpeed == 0)
        return 0;
    const int64_t sizes
        = 3 * int64_t {ship->inst->size} + (target && target->inst ? 3 * int64_t {target->inst->size} : 0);
    return static_cast<int32_t>(
        std::clamp<int64_t>(sizes * 1000 / maxSpeed, -kClockHalfCircleMs, kClockHalfCircleMs));
}

// The shot's angles: toward the target's place when the shot arrives, or the ship's own.
void aim(SAObject* shot, const SAObject* ship, const SAObject* target, Fixed maxSpeed)
{
    if (!target || !target->inst) {
        shot->rotAlpha = ship->rotAlpha;
        shot->rotBeta = ship->rotBeta;
        shot->rotGamma = ship->rotGamma;
        return;
    }
    const int32_t d = SA_ScaledDistance(ship->inst->position, target->inst->position);
    int64_t delta[3];
    for (int i = 0; i < 3; ++i) {
        const int64_t lead = maxSpeed ? int64_t {target->inst->velocity[i]} * d / maxSpeed : 0;
        delta[i] = target->inst->position[i] + lead - shot->inst->position[i];
    }
    // Halving keeps the direction of a difference beyond 32 bits.
    while (std::max({std::abs(delta[0]), std::abs(delta[1]), std::abs(delta[2])}) > INT32_MAX)
        for (int64_t& c : delta)
            c /= 2;
    Fixed v[3] = {static_cast<Fixed>(delta[0]), static_cast<Fixed>(delta[1]), static_cast<Fixed>(delta[2])};
    B3D_VecToAngles(v, &shot->rotAlpha, &shot->rotBeta);
    shot->rotGamma = 0;
}

bool near_player(const SAObject* shot)
{
    const SAObject* player = gObjectBase->playerShip;
    if (!player || !player->inst)
        return false;
    for (int i = 0; i < 3; ++i)
        if (std::abs(int64_t {shot->inst->position[i]} - player->inst->position[i]) > kLightBox)
            return false;
    return true;
}

// Near the player one shot in (100 - detail) / 10 + 1 carries a light of its type's colour.
void light_shot(SAObject* shot, const SATypeRecord* type)
{
    if (!near_player(shot))
        return;
    const int32_t detail = std::clamp(gSystemBase ? gSystemBase->detailLevel : 0, 0, 100);
    const uint32_t every = static_cast<uint32_t>((100 - detail) / 10 + 1);
    const bool lit = gNearShotCount % every == 0;
    ++gNearShotCount;
    const SAShotType& colour = type->shot;
    if (!lit || (!colour.lightRed && !colour.lightGreen && !colour.lightBlue))
        return;
    SA_ShotData(shot)->light = SA_MakePointLight(
        colour.lightRed, colour.lightGreen, colour.lightBlue, kShotLightRange, "Bullet Light");
}

// One shot of the laser; false when the laser is not ready, lacks energy, faces away or no shot could be
// made.
bool fire_laser(SAObject* ship, SAObject* laserObject, SAObject* target)
{
    SALaserData* laser = SA_LaserData(laserObject);
    const SATypeRecord* laserType = SA_ObjectType(laserObject);
    if (!laser || !laserType || !ready(laser))
        return false;
    const SALaserType& kind = laserType->laser;
    const SATypeRecord* shotType = SA_TypeRecord(SAC_SHOT, kind.shotType);
    if (!shotType || SYS_FixMul(laser->charge, kind.energyMax) < shotType->shot.shotEnergy)
        return false;
    const Muzzle muzzle = muzzle_of(ship, laser);
    if (!faces(ship, muzzle, target))
        return false;
    SAObject* shot = SA_AllocObject(SAC_SHOT, static_cast<int16_t>(kind.shotType));
    if (!shot)
        return false;
    if (!shot->inst) {
        SA_FreeObject(shot);
        return false;
    }
    const int32_t shotEnergy = shotType->shot.shotEnergy;
    if (kind.energyMax)
        laser->charge -= static_cast<Fixed>(int64_t {shotEnergy} * kFixedOne / kind.energyMax);
    if (ship == gObjectBase->playerShip) {
        player_recoil(shotEnergy);
        ++gObjectBase->lasersFired;
    }

    const int32_t now = SA_Now();
    const Fixed maxSpeed = shotType->shot.maxSpeed;
    shot->speed = 0;
    shot->desiredSpeed = ship->speed;
    SAShotData* data = SA_ShotData(shot);
    data->expiryTime
        = SYS_ClockAdd(now, SYS_ClockAdd(travel_ms(ship, target, maxSpeed), shotType->shot.lifetime));
    data->shooter = ship;
    shot->glideX = ship->glideX;
    shot->glideY = ship->glideY;
    shot->glideZ = ship->glideZ;
    Fixed offset[3] = {muzzle.offset[0], muzzle.offset[1], muzzle.offset[2] + shot->inst->size};
    Fixed world[3];
    turned(ship, offset, world);
    for (int i = 0; i < 3; ++i)
        shot->inst->position[i] = static_cast<Fixed>(
            static_cast<uint32_t>(ship->inst->position[i]) + static_cast<uint32_t>(world[i]));
    aim(shot, ship, target, maxSpeed);
    SYS_FixMatrixFromAngles(shot->inst->rotation, shot->rotAlpha, shot->rotBeta, shot->rotGamma);
    laser->nextFireTime = SYS_ClockAdd(now, kind.refireDelay);
    light_shot(shot, shotType);

    SA_StartObject(ship->container, shot);
    if (gObjectBase->worldShown && ship->inst->scene && ship->inst->scene->camera)
        SFX_PlayEffectAt(kind.fireSound, shot->inst, ship->inst->scene->camera);
    return true;
}
} // namespace

void SA_FireOnObject(SAObject* ship, SAObject* target)
{
    ListHead* contents = ship ? SA_Contents(ship) : nullptr;
    // A shot of a ship outside any container would belong to no sector and never expire.
    if (!contents || !ship->inst || !ship->container)
        return;
    SAObject* last = nullptr;
    // Nothing of a shot's making takes a laser out of the ship, so the walk goes down the list once.
    for (ListNode* node = SYS_FirstNode(contents); node; node = SYS_NextNode(node)) {
        SAObject* laser = SA_ObjectOf(node);
        if (laser->mainType == SAC_LASER && fire_laser(ship, laser, target))
            last = laser;
    }
    if (last)
        SA_RelinkIntoContainer(last, ship);
}
