// The SA_ rows of combat: killing objects, their shield values and explosions placed by scripts.

#include "engine3d/services.h"
#include "world/explosions.h"
#include "world/object_base.h"
#include "world/object_kill.h"
#include "world/sa_call.h"
#include "world/strength.h"

namespace {
void kill_object(SACall& c)
{
    SAObject* object = c.object(1);
    const int16_t mode = c.s16(2);
    SAObject* killer = c.arg(3) ? c.object(3) : nullptr;
    if (object)
        SA_KillObject(object, mode, killer);
    c.reply(0);
}

// An explosion at an offset from the object in units of its size, turned with it.
void show_relative_explosion(SACall& c)
{
    SAObject* object = c.object(1);
    const Fixed offset[3] = {c.arg(3), c.arg(4), c.arg(5)};
    B3DInstance* inst = object ? object->inst : nullptr;
    if (inst && inst->scene) {
        Fixed turned[3];
        SYS_FixVecMulMat(offset, inst->rotation, turned);
        Fixed at[3];
        for (int k = 0; k < 3; ++k)
            at[k] = static_cast<Fixed>(static_cast<uint32_t>(inst->position[k])
                + static_cast<uint32_t>(SYS_FixMul(inst->size, turned[k])));
        SA_PlaceExplosionEffect(inst->scene, c.arg(2), at, c.arg(6));
    }
    c.reply(0);
}
} // namespace

void SA_AddCombatRows(SARow rows[])
{
    rows[92] = kill_object;
    rows[148] = show_relative_explosion;
}
