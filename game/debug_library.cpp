#include "game/debug_library.h"

#include "script/services.h"

// First form: every function answers 0 with a script error until the library is built.
int32_t D_Dispatch(int32_t callerSlot, int32_t callerHandle, int32_t, int32_t, int32_t*)
{
    return SE_AnswerError(callerSlot, callerHandle);
}
