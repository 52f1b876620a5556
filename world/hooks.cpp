#include "world/hooks.h"

WorldHooks gWorldHooks = {};

SAObject* SA_TrackedTarget()
{
    return gWorldHooks.trackedTarget ? gWorldHooks.trackedTarget() : nullptr;
}

void SA_SetTargetLock(int32_t state, SAObject* target)
{
    if (gWorldHooks.setTargetLock)
        gWorldHooks.setTargetLock(state, target);
}

void SA_SetWarning(int32_t bit, int32_t on, int32_t mode)
{
    if (gWorldHooks.setWarning)
        gWorldHooks.setWarning(bit, on, mode);
}
