/*
 * Builds a missile from its type record, gives it the heading, speed and drift of its shooter, and
 * starts it in the shooter's container. The launch does not decide the direction itself: the
 * caller passes it in, and SA_LaunchesBackwards can supply it. Scripts are called only after the
 * missile has been started, and from then on the objects are checked by ids taken beforehand.
 */
#include "world/missile_launch.h"

#include "engine3d/services.h"
#include "script/services.h"
#include "sound/services.h"
#include "world/hooks.h"
#include "world/object_base.h"
#include "world/object_classes.h"
#include "world/object_creation.h"
#include "world/object_removal.h"
#include "world/placement.h"
#include "world/steering.h"


namespace {
constexpr int32_t kSALibrarySlot = 17;
constexpr int32_t kProgramSlot = 1;
constexpr int32_t kNotifyScriptObject = 2100;
constexpr int32_t kDefaultFlightTime = 10000;
constexpr int32_t kClearance = 200;
constexpr uint32_t kMissileFlag40 = 0x40;
constexpr int32_t kMissileWarningBit = 2;
constexpr int32_t kAlertSound = 0;

// Whether the object of the id is still there (a script may have freed it).
bool exists(const SAObject* object, int32_t id)
{
    // Both the id and the address must match. The pointer is only compared, not read through, so
    // it may already be stale.
    return object && SA_FindObject(id) == object;
}

int32_t id_of(const SAObject* object)
{
    return object ? object->id : 0;
}

// Just outside the shooter, half its size below its centre line, ahead of it or behind it.
void place(SAObject* missile, const SAObject* shooter, bool backwards)
{
    const B3DInstance* from = shooter->inst;
    // With sizes 1000 and 50 the missile starts 1000 + 50 + 200 = 1250 units ahead of or behind
    // the shooter's centre, and 500 below it.
    const Fixed k = from->size + missile->inst->size + kClearance;
    for (int i = 0; i < 3; ++i) {
        const Fixed ahead = SYS_FixMul(from->rotation[6 + i], k);
        const Fixed drop = SYS_FixMul(from->rotation[3 + i], from->size / 2);
        // Unsigned arithmetic lets a coordinate wrap around, where signed overflow would be
        // undefined.
        missile->inst->position[i] = static_cast<Fixed>(static_cast<uint32_t>(from->position[i])
            + (backwards ? -static_cast<uint32_t>(ahead) : static_cast<uint32_t>(ahead))
            - static_cast<uint32_t>(drop));
    }
}

void play_at(int32_t sound, const B3DInstance* at, const B3DInstance* listener)
{
    if (at && listener)
        SFX_PlayEffectAt(sound, at, listener);
}
} // namespace

bool SA_LaunchesBackwards(const SAObject* shooter, const SAObject* target)
{
    if (!(shooter->flags & SAF_REARLAUNCH) || !shooter->inst || !target->inst)
        return false;
    const B3DInstance* p = shooter->inst;
    // Only the sign of the sum matters. Half of the 64-bit difference fits a Fixed again, and the
    // quartered axis keeps each product small. A target exactly abeam gives 0 and counts as ahead.
    int64_t dot = 0;
    for (int i = 0; i < 3; ++i) {
        const auto half = static_cast<Fixed>((int64_t {target->inst->position[i]} - p->position[i]) / 2);
        dot += SYS_FixMul(p->rotation[6 + i] / 4, half);
    }
    return dot < 0;
}

SAObject* SA_ShootMissileOnObject(
    SAObject* shooter, SAObject* target, bool backwards, int16_t missileType, bool* launched)
{
    // Cleared before the first return, so the caller reads a definite answer on every path.
    if (launched)
        *launched = false;
    // A missile of a shooter outside any container would belong to no sector and never end its flight.
    if (!shooter || !shooter->inst || !shooter->container)
        return nullptr;
    const SATypeRecord* type = SA_TypeRecord(SAC_MISSILE, missileType);
    SAObject* missile = type ? SA_AllocObject(SAC_MISSILE, missileType) : nullptr;
    if (!missile || !missile->inst) {
        if (missile)
            SA_FreeObject(missile);
        return nullptr;
    }
    const SAMissileType& kind = type->missile;
    const int32_t now = SA_Now();
    SAMissileData* data = SA_MissileData(missile);
    data->count = 1;
    data->shooter = shooter;
    data->target = target;
    // A type with flight time 0 gets the default of 10000 ms instead of expiring at once.
    data->expiryTime = SYS_ClockAdd(now, kind.flightTime ? kind.flightTime : kDefaultFlightTime);

    // Angles run over 16 bits for a full circle. A backward launch adds half a turn, so 0x9000
    // becomes 0x1000, and negates the second angle, so 0x0100 becomes 0xff00.
    missile->rotAlpha = backwards ? (shooter->rotAlpha + 0x8000) & 0xffff : shooter->rotAlpha;
    missile->rotBeta = backwards ? -shooter->rotBeta & 0xffff : shooter->rotBeta;
    missile->rotGamma = shooter->rotGamma;
    SYS_FixMatrixFromAngles(missile->inst->rotation, missile->rotAlpha, missile->rotBeta, missile->rotGamma);
    const Fixed maxSpeed = SA_GetMaxSpeed(missile);
    // Speed counts along the missile's own nose, so the shooter's speed is subtracted when it
    // faces the other way. With a maximum of 5000 and a shooter at 300 it starts at 800 forwards
    // or 200 backwards.
    missile->speed = backwards ? maxSpeed / 10 - shooter->speed : shooter->speed + maxSpeed / 10;
    missile->yawSpeed = missile->pitchSpeed = missile->rollSpeed = 0;
    missile->glideX = shooter->glideX;
    missile->glideY = shooter->glideY;
    missile->glideZ = shooter->glideZ;
    // SA_MoveObjects homes and expires only armed missiles; without this flag the missile would
    // neither turn nor end its flight there.
    missile->flags = (missile->flags & ~kMissileFlag40) | SAF_ARMED;
    B3D_InstSetBody(missile->inst, type->body);
    B3D_BuildCollisionModel(missile->inst, 0);
    missile->desiredSpeed = shooter->speed + maxSpeed;
    place(missile, shooter, backwards);
    if (const B3DScene* scene = shooter->inst->scene)
        play_at(kind.launchSound, missile->inst, scene->camera);
    SA_StartObject(shooter->container, missile);
    if (launched)
        *launched = true;

    // The scripts run inside these calls and may free any of the three; each is looked up again.
    const bool byPlayer = shooter == gObjectBase->playerShip;
    // Read now, while all three pointers are still valid; after the first script call even reading
    // an id could touch a freed object.
    const int32_t missileId = missile->id, shooterId = shooter->id, targetId = id_of(target);
    if (shooter->eventObject)
        SE_CallFunction(kSALibrarySlot, 0, shooter->eventObject, "MissileLaunched", 1, 1, missile->subType);
    if (target && exists(target, targetId) && target->eventObject && exists(missile, missileId))
        SE_CallFunction(kSALibrarySlot, 0, target->eventObject, "MissileAlert", 1, 2, missileId, shooterId);
    if (exists(missile, missileId))
        SA_NotifyMissileAlert(missile);
    if (byPlayer)
        ++gObjectBase->missilesFired;
    return exists(missile, missileId) ? missile : nullptr;
}

void SA_NotifyMissileAlert(SAObject* missile)
{
    const SAObject* player = gObjectBase ? gObjectBase->playerShip : nullptr;
    const SAMissileData* data = SA_MissileData(missile);
    if (!player || !data)
        return;
    // The sound plays whoever the target is; only the warning and the script call below depend on
    // the player being the target.
    if (data->shooter)
        play_at(kAlertSound, data->shooter->inst, player->inst);
    if (data->target == player) {
        // SA_MoveObjects later sets or clears this same bit, depending on whether a missile is
        // still homing on the player.
        SA_SetWarning(kMissileWarningBit, 1, 0);
        SE_CallFunction(kProgramSlot, 0, kNotifyScriptObject, "NotifyMissileAlert", 1, 0);
    }
}

void SA_SetCurrentMissile(int16_t type, int32_t value)
{
    gMissileType = type;
    gMissileCount = value;
}
