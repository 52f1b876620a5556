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
