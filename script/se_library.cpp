#include "script/se_library.h"

#include "script/story_base.h"
#include "system/file.h"

// First form: every function answers 0 with a script error until the library is built.
int32_t SE_Dispatch(int32_t callerSlot, int32_t callerHandle, int32_t, int32_t, int32_t*)
{
    SE_ReportScriptError();
    SE_ReplyToCaller(callerSlot, callerHandle, 0);
    return 1;
}

void SE_CloseScriptFiles()
{
    if (gStoryBase)
        SE_DrainIdTable(
            gStoryBase->files, [](intptr_t value) { SYS_CloseFile(reinterpret_cast<FileHandle*>(value)); });
}
