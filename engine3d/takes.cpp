#include "engine3d/takes.h"

#include "engine3d/b3d_base.h"
#include "engine3d/scene_slots.h"

namespace {
template<typename F> void each_take(F f)
{
    if (!gB3DBase)
        return;
    IdTable* table = gB3DBase->takes;
    for (int32_t key = SYS_IdTableNextKey(table, 0); key; key = SYS_IdTableNextKey(table, key))
        if (auto* take = SYS_IdTableFindRecord<J3DTake>(table, key))
            f(take);
}
} // namespace

void J3D_ForgetInstance(B3DInstance* record)
{
    each_take([record](J3DTake* take) {
        for (int32_t i = 0; i < take->actorCount; ++i)
            if (take->actors[i] == record)
                take->actors[i] = nullptr;
        if (take->camera == record)
            take->camera = nullptr;
    });
}

void J3D_ForgetScene(B3DScene* scene)
{
    each_take([scene](J3DTake* take) {
        if (take->scene == scene)
            take->scene = nullptr;
    });
}

// First form: stops the current take, frees it with its actors and clears its entry; no take is started
// yet, so there is only the entry to clear.
void J3D_FreeCurrentTake()
{
    if (gSceneSlots)
        gSceneSlots->take = nullptr;
}
