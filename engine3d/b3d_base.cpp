#include "engine3d/b3d_base.h"

#include <cstdio>

#include "engine3d/b3d_library.h"
#include "engine3d/bodies.h"
#include "engine3d/cut_files.h"
#include "engine3d/instances.h"
#include "engine3d/scene.h"
#include "engine3d/scene_slots.h"
#include "engine3d/takes.h"
#include "engine3d/texture_slots.h"
#include "graphics2d/services.h"
#include "script/services.h"
#include "system/services.h"

B3DBase* gB3DBase = nullptr;

namespace {

void free_render_nodes(ListHead* list)
{
    while (ListNode* node = SYS_FirstNode(list)) {
        SYS_Remove(node);
        SYS_FreeMem(node, sizeof(RenderNode));
    }
}

void free_tables(B3DBase* base)
{
    for (IdTable* table :
        {base->textures, base->cuts, base->takes, base->bodyTable, base->instances, base->scenes})
        SYS_IdTableFree(table);
}

} // namespace

B3DBase* B3D_OpenBase()
{
    auto* base = static_cast<B3DBase*>(SYS_AllocMem(sizeof(B3DBase), MEMF_CLEAR));
    if (!base) {
        std::fputs(ExitMessages[kExitOutOfMemory], stdout);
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
    // Every table is used without a check later on, so a base that lacks one is no base.
    if (!base->instances || !base->scenes || !base->bodyTable || !base->cuts || !base->takes
        || !base->textures) {
        free_tables(base);
        SYS_FreeMem(base, sizeof(B3DBase));
        return nullptr;
    }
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
    R3D_FreeTextureFormats();
    SYS_IdTableFree(base->textures);
    base->textures = nullptr;
    SYS_IdTableFree(base->cuts);
    base->cuts = nullptr;
    SYS_IdTableFree(base->takes);
    base->takes = nullptr;
    while (ListNode* node = SYS_FirstNode(&base->bodies))
        B3D_FreeBody(reinterpret_cast<B3DBody*>(node));
    free_render_nodes(&base->renderNodes[1]);
    free_render_nodes(&base->renderNodes[0]);
    SYS_IdTableFree(base->bodyTable);
    SYS_IdTableFree(base->instances);
    SYS_IdTableFree(base->scenes);
    SYS_FreeMem(base, sizeof(B3DBase));
    // Cleared, although nothing uses it afterwards: a later open starts from a clean slate.
    gB3DBase = nullptr;
}

void B3D_FreeWorld()
{
    B3DBase* base = gB3DBase;
    if (!base)
        return;
    // A take or job still playing a cut is stopped before the cut goes, and its waiting caller answered:
    // nothing is left to read the freed keys.
    J3D_FreeAllTakes();
    J3D_ReleaseAllCuts(); // cut 0 too, which a walk of the table's keys would pass over
    // The views' current take and its cut are among those just freed.
    if (gSceneSlots) {
        gSceneSlots->take = nullptr;
        gSceneSlots->cutDefinition = nullptr;
    }
    free_render_nodes(&base->renderNodes[0]);
    free_render_nodes(&base->renderNodes[1]);
    // The flare-check scene goes last: the lights of the other scenes free their flares in it first.
    ListNode* node = SYS_FirstNode(&base->sceneList);
    while (node) {
        ListNode* next = SYS_NextNode(node);
        if (B3D_SceneOf(node) != base->flareCheckScene)
            B3D_SceneFree(B3D_SceneOf(node));
        node = next;
    }
    if (base->flareCheckScene)
        B3D_SceneFree(base->flareCheckScene);
    base->flareCheckScene = nullptr;
    while (ListNode* first = SYS_FirstNode(&base->unattached))
        B3D_InstFree(B3D_InstOf(first));
    base->flareProbe = nullptr;
    base->flareLights = nullptr;
    while (ListNode* first = SYS_FirstNode(&base->bodies))
        B3D_FreeBody(reinterpret_cast<B3DBody*>(first));
}

void B3D_SetScreenBitmap(RBM* bitmap)
{
    B3DBase* base = gB3DBase;
    if (!base)
        return;
    base->screenBitmap = bitmap;
    base->halfScreenWidth = bitmap ? bitmap->width / 2 : 0;
    base->projectionScale
        = static_cast<int32_t>((static_cast<int64_t>(base->halfScreenWidth) * 0x14000 + 0x8000) >> 16);
}

void* B3D_AllocMem(uint32_t size, uint32_t flags)
{
    return SYS_AllocMem(size, flags);
}

void* B3D_AllocBodyMem(uint32_t size, uint32_t flags)
{
    return SYS_AllocMem(size, flags);
}

void* B3D_AllocCutMem(uint32_t size, uint32_t flags)
{
    return SYS_AllocMem(size, flags);
}

B3DInstance* B3D_FindInst(int32_t id)
{
    return gB3DBase ? SYS_IdTableFindRecord<B3DInstance>(gB3DBase->instances, id) : nullptr;
}

B3DScene* B3D_FindScene(int32_t id)
{
    return gB3DBase ? SYS_IdTableFindRecord<B3DScene>(gB3DBase->scenes, id) : nullptr;
}
