#include "engine3d/b3d_base.h"

#include <cstdio>

#include "graphics2d/services.h"
#include "script/services.h"
#include "system/services.h"

B3DBase* gB3DBase = nullptr;

B3DBase* B3D_OpenBase()
{
    auto* base = static_cast<B3DBase*>(SYS_AllocMem(sizeof(B3DBase), MEMF_CLEAR));
    if (!base) {
        std::fputs(ExitMessages[3], stdout);
        return nullptr;
    }
    SYS_InitList(&base->bodies);
    base->instances = SYS_IdTableAlloc();
    base->scenes = SYS_IdTableAlloc();
    base->bodyTable = SYS_IdTableAlloc();
    SYS_InitList(&base->unattached);
    SYS_InitList(&base->renderNodes[0]);
    SYS_InitList(&base->renderNodes[1]);
    SYS_InitList(&base->sceneList);
    base->cuts = SYS_IdTableAlloc();
    base->takes = SYS_IdTableAlloc();
    base->textures = SYS_IdTableAlloc();
    if (gStoryBase)
        gStoryBase->slots[SLOT_B3D] = {B3D_Dispatch, nullptr, nullptr, kB3DNames};
    base->detailScale = kFixedOne;
    gB3DBase = base;
    return base;
}

void B3D_CloseBase()
{
    B3DBase* base = gB3DBase;
    if (!base)
        return;
    SYS_IdTableFree(base->textures);
    SYS_IdTableFree(base->cuts);
    SYS_IdTableFree(base->takes);
    SYS_IdTableFree(base->bodyTable);
    SYS_IdTableFree(base->instances);
    SYS_IdTableFree(base->scenes);
    SYS_FreeMem(base, sizeof(B3DBase));
    gB3DBase = nullptr;
}

// First form: scripts cannot build a 3-D world before the B3D_ library exists, so it is always empty.
void B3D_FreeWorld() { }

void B3D_SetScreenBitmap(RBM* bitmap)
{
    B3DBase* base = gB3DBase;
    base->screenBitmap = bitmap;
    base->halfScreenWidth = bitmap ? bitmap->width / 2 : 0;
    base->projectionScale
        = static_cast<int32_t>((static_cast<int64_t>(base->halfScreenWidth) * 0x14000 + 0x8000) >> 16);
}

// First form of the B3D_ and J3D_ library: every function answers 0 with a script error.
int32_t B3D_Dispatch(int32_t callerSlot, int32_t callerHandle, int32_t, int32_t, int32_t*)
{
    return SE_AnswerError(callerSlot, callerHandle);
}
