/*
 * Connects the galaxy's gates and routes with the script engine in both directions. Script calls
 * come in through GS_Dispatch, which checks the sectors against the grid, runs the gate or route
 * function and replies. Calls out to the world scripts clear the answer flag in the shared base,
 * and GS_ScriptAnswer later stores the result there. The base and its route cache exist from
 * GS_OpenGalaxyBase to GS_CloseGalaxyBase; the cache slot functions don't check for it, so they
 * may be used only in between.
 */
#include "world/galaxy_base.h"

#include <cstdio>

#include "script/services.h"
#include "system/services.h"
#include "world/sa_call.h"

GalaxyBase* gGalaxyBase = nullptr;

namespace {
// The base and its route cache live in one block.
struct GalaxyBlock {
    // Must stay the first member: block_of casts a pointer to the base straight back to the whole
    // block.
    GalaxyBase base;
    GalaxyRouteEntry routes[kRouteCacheEntries];
};

constexpr int32_t kSoundScriptObject = 1;
constexpr int32_t kWorldBuildScriptObject = 2000;
constexpr int32_t kNotifyScriptObject = 2100;

GalaxyBlock* block_of(GalaxyBase* base)
{
    return reinterpret_cast<GalaxyBlock*>(base);
}

// Calls a world script function with its answer to the galaxy base's mailbox.
void call_world(int32_t objectId, const char* name)
{
    // Cleared before the call, so an answer that arrives during it is not wiped out. The caller
    // has made sure that the base exists.
    gGalaxyBase->answerFlag = 0;
    SE_CallFunction(SLOT_GS, 0, objectId, name, 1, 0);
}

// The sector of arguments k and k+1; outside the grid it raises the script error.
bool grid_args(const SACall& call, int32_t k, int32_t& c, int32_t& r)
{
    c = call.arg(k);
    r = call.arg(k + 1);
    if (GS_InGrid(c, r))
        return true;
    SA_ScriptError();
    return false;
}

void gate_change(SACall& call, bool (*change)(int32_t, int32_t, int32_t))
{
    int32_t c, r;
    const bool inGrid = grid_args(call, 1, c, r);
    const int32_t direction = call.arg(3);
    if (inGrid)
        change(c, r, direction);
    // The script gets 0 whether the gate was changed, refused or outside the grid.
    call.reply(0);
}

void route_query(SACall& call, int32_t (*query)(int32_t, int32_t, int32_t, int32_t))
{
    if (!gGalaxyBase) {
        call.reply(kRouteAnswerNoBase);
        return;
    }
    int32_t c1, r1, c2, r2;
    // Both sectors are checked before the results are combined, so two bad ones raise the script
    // error twice.
    const bool source = grid_args(call, 1, c1, r1);
    const bool destination = grid_args(call, 3, c2, r2);
    call.reply(source && destination ? query(c1, r1, c2, r2) : kRouteAnswerNone);
}
} // namespace

GalaxyBase* GS_OpenGalaxyBase()
{
    auto* block = static_cast<GalaxyBlock*>(SYS_AllocMem(sizeof(GalaxyBlock), MEMF_CLEAR));
    if (!block) {
        std::fputs(ExitMessages[3], stdout);
        return nullptr;
    }
    if (gStoryBase)
        gStoryBase->slots[SLOT_GS] = {GS_Dispatch, GS_ScriptAnswer, GS_ScriptAnswer, kGSNames};
    // Has to be set before the reset, which does nothing while the pointer is null.
    gGalaxyBase = &block->base;
    GS_ResetRouteCache();
    return gGalaxyBase;
}

void GS_CloseGalaxyBase()
{
    if (!gGalaxyBase)
        return;
    SYS_FreeMem(block_of(gGalaxyBase), sizeof(GalaxyBlock));
    gGalaxyBase = nullptr;
}

void GS_ResetRouteCache()
{
    if (!gGalaxyBase)
        return;
    for (GalaxyRouteEntry& entry : block_of(gGalaxyBase)->routes)
        entry = kRouteUnknown;
}

GalaxyRouteEntry& GS_RouteCacheSlot(int32_t c1, int32_t r1, int32_t c2, int32_t r2)
{
    // Each sector pair has its own entry as long as rows are 0 to 9 and c2 is 0 to 19: from (3, 4)
    // to (12, 7) is 6000 + 800 + 120 + 7 = 6927.
    return block_of(gGalaxyBase)->routes[c1 * 2000 + r1 * 200 + c2 * 10 + r2];
}

GalaxyRouteEntry GS_RouteCacheEntry(int32_t c1, int32_t r1, int32_t c2, int32_t r2)
{
    return GS_RouteCacheSlot(c1, r1, c2, r2);
}

// The functions 0 to 3 have no work and answer 0 without an error; every call is answered at once.
int32_t GS_Dispatch(int32_t callerSlot, int32_t callerHandle, int32_t index, int32_t count, int32_t* args)
{
    SACall call {callerSlot, callerHandle, count, args};
    switch (index) {
    case 0:
    case 1:
    case 2:
    case 3:
        call.reply(0);
        break;
    case 4:
        gate_change(call, GS_AddGate);
        break;
    case 5:
        gate_change(call, GS_RemoveGate);
        break;
    case 6:
        route_query(call, GS_Route);
        break;
    case 7:
        route_query(call, GS_RouteLen);
        break;
    case 8: {
        int32_t c, r;
        const bool inGrid = grid_args(call, 1, c, r);
        // A sector outside the grid answers 0, after the script error.
        call.reply(inGrid ? static_cast<int32_t>(GS_GetGates(c, r)) : 0);
        break;
    }
    default:
        call.reply(0);
        SA_ScriptError();
        break;
    }
    return 1;
}

void GS_ScriptAnswer(int32_t, int32_t value)
{
    // An answer that comes when no base is open is dropped.
    if (!gGalaxyBase)
        return;
    gGalaxyBase->answerFlag = 1;
    gGalaxyBase->answerValue = value;
}

void GS_StopWorld()
{
    if (gGalaxyBase)
        call_world(kNotifyScriptObject, "Stop");
}

// Tears down in order: exit, built world, static data. The flags keep the first two from running
// twice, while the static data call is made every time.
void GS_DestroyWorld()
{
    GalaxyBase* base = gGalaxyBase;
    if (!base)
        return;
    if (base->worldInitialised) {
        call_world(kNotifyScriptObject, "Exit");
        base->worldInitialised = 0;
    }
    if (base->worldBuilt) {
        call_world(kWorldBuildScriptObject, "Destroy");
        base->worldBuilt = 0;
    }
    call_world(kWorldBuildScriptObject, "DestroyStaticData");
    base->staticData = 0;
}

void GS_SignalEndEngage()
{
    if (gGalaxyBase)
        call_world(kSoundScriptObject, "SFX_EndEngage");
}
