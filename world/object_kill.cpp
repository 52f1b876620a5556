/*
 * Killing runs the visible and audible effects first, then sets the dead flag and clears
 * references, while the record itself stays allocated. The sound is chosen from the missile's type
 * or the instance's size and is played only if the instance is in a scene with a camera.
 */
#include "world/object_kill.h"

#include "engine3d/services.h"
#include "sound/services.h"
#include "world/explosions.h"
#include "world/object_base.h"
#include "world/object_classes.h"
#include "world/object_removal.h"
#include "world/sa_call.h"

namespace {
constexpr int32_t kSmallExplosionSound = 918;
constexpr int32_t kMiddleExplosionSound = 919;
constexpr int32_t kLargeExplosionSound = 920;
constexpr Fixed kSmallExplosionSize = 20000;
constexpr Fixed kLargeExplosionSize = 100000;
} // namespace

void SA_KillObject(SAObject* object, int32_t mode, SAObject*)
{
    if (!object)
        return;
    if (object->flags & SAF_DEAD) {
        SA_ScriptError();
        return;
    }
    // Only the low 16 bits count, so 65553 (65536 + 17) is also a silent kill.
    const int16_t kind = static_cast<int16_t>(mode);
    if (object->mainType != SAC_SHOT && kind != kKillSilent && kind != kKillSilent2) {
        SA_ExplodeObject(object);
        SA_PlayExplosionSound(object);
        SA_ExplodeScene(object);
    }
    // The flag makes a second kill stop at the check above, so effects do not repeat.
    object->flags |= SAF_DEAD;
    SA_ClearAllReferences(object);
}

void SA_PlayExplosionSound(SAObject* object)
{
    const B3DInstance* inst = object ? object->inst : nullptr;
    if (!inst || !inst->scene || !inst->scene->camera)
        return;
    if (const int32_t sound = SA_ExplosionSound(object))
        SFX_PlayEffectAt(sound, inst, inst->scene->camera);
}

int32_t SA_ExplosionSound(SAObject* object)
{
    const B3DInstance* inst = object ? object->inst : nullptr;
    if (!inst)
        return 0;
    if (object->mainType == SAC_MISSILE) {
        const SATypeRecord* type = SA_ObjectType(object);
        return type ? type->missile.explosionSound : 0;
    }
    if (inst->size > kLargeExplosionSize)
        return kLargeExplosionSound;
    return inst->size <= kSmallExplosionSize ? kSmallExplosionSound : kMiddleExplosionSound;
}
