#include "script/p_time_library.h"

#include "script/story_base.h"

// First form: every function answers 0 with a script error until the library is built.
int32_t P_TimeDispatch(int32_t callerSlot, int32_t callerHandle, int32_t, int32_t, int32_t*)
{
    SE_ReportScriptError();
    SE_ReplyToCaller(callerSlot, callerHandle, 0);
    return 1;
}
