#include "script/story_base.h"

#include <cstdio>

#include "system/exit.h"
#include "system/memory.h"

// First form: the record and its registry; the engine itself comes with the interpreter.

StoryBase* gStoryBase = nullptr;
int32_t gScriptError = 0;

StoryBase* SE_OpenStoryBase()
{
    auto* base = static_cast<StoryBase*>(SYS_AllocMem(sizeof(StoryBase), MEMF_CLEAR));
    if (!base) {
        std::fputs(ExitMessages[3], stdout);
        return nullptr;
    }
    gStoryBase = base;
    return base;
}

void SE_CloseStoryBase()
{
    if (!gStoryBase)
        return;
    SYS_FreeMem(gStoryBase, sizeof(StoryBase));
    gStoryBase = nullptr;
}

void SE_ReplyToCaller(int32_t slot, int32_t handle, int32_t value)
{
    if (!gStoryBase || (gStoryBase->loadedLocation & 0xffff) == 0)
        return;
    if (slot < 0 || slot >= kLibrarySlotCount)
        return;
    if (SECompletion completion = gStoryBase->slots[slot].completion)
        completion(handle, value);
}

void SE_ReportScriptError() { gScriptError = 1; }
