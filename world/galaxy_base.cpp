#include "world/galaxy_base.h"

#include <cstdio>

#include "script/services.h"
#include "system/services.h"

GalaxyBase* gGalaxyBase = nullptr;

GalaxyBase* GS_OpenGalaxyBase()
{
    auto* base = static_cast<GalaxyBase*>(SYS_AllocMem(sizeof(GalaxyBase), MEMF_CLEAR));
    if (!base) {
        std::fputs(ExitMessages[3], stdout);
        return nullptr;
    }
    if (gStoryBase)
        gStoryBase->slots[SLOT_GS] = {GS_Dispatch, GS_ScriptAnswer, GS_ScriptAnswer, kGSNames};
    gGalaxyBase = base;
    return base;
}

void GS_CloseGalaxyBase()
{
    if (!gGalaxyBase)
        return;
    SYS_FreeMem(gGalaxyBase, sizeof(GalaxyBase));
    gGalaxyBase = nullptr;
}

// First form of the GS_ library: every function answers 0; GS_ raises no script error for that.
int32_t GS_Dispatch(int32_t callerSlot, int32_t callerHandle, int32_t, int32_t, int32_t*)
{
    SE_ReplyToCaller(callerSlot, callerHandle, 0);
    return 1;
}

void GS_ScriptAnswer(int32_t, int32_t value)
{
    if (!gGalaxyBase)
        return;
    gGalaxyBase->answerFlag = 1;
    gGalaxyBase->answerValue = value;
}

namespace {
constexpr int32_t kNotifyScriptObject = 2100;
constexpr int32_t kWorldBuildScriptObject = 2000;

// Calls a world script function with its answer to the galaxy base's mailbox.
void call_world(int32_t objectId, const char* name)
{
    gGalaxyBase->answerFlag = 0;
    SE_CallFunction(SLOT_GS, 0, objectId, name, 1, 0);
}
} // namespace

void GS_StopWorld()
{
    if (gGalaxyBase)
        call_world(kNotifyScriptObject, "Stop");
}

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
    base->buildStaticDataAnswer = 0;
}
