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
