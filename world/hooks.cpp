/*
 * Passes calls from the game world to the cockpit through the shared table gWorldHooks. Each
 * wrapper tests its own pointer on every call, so a hook may be set or cleared between calls.
 * Table members without a wrapper here need that null test at the place of the call.
 */
#include "world/hooks.h"

// Zero-initialised, so every hook is null until it is assigned.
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

bool SA_HudElementShown(int32_t slot)
{
    return gWorldHooks.hudElementShown && gWorldHooks.hudElementShown(slot);
}

B3DInstance* SA_HudElementInstance(int32_t slot)
{
    return gWorldHooks.hudElementInstance ? gWorldHooks.hudElementInstance(slot) : nullptr;
}

void SA_ShowHudElement(int32_t slot, int32_t body, const char* name)
{
    if (gWorldHooks.showHudElement)
        gWorldHooks.showHudElement(slot, body, name);
}

void SA_HideHudElement(int32_t slot)
{
    if (gWorldHooks.hideHudElement)
        gWorldHooks.hideHudElement(slot);
}

int32_t SA_DrawTextBlock(const GUIFont* font, RBM* bitmap, const char* text, int16_t left, int16_t top,
    int16_t right, int16_t pen, uint32_t style)
{
    return gWorldHooks.drawTextBlock
        ? gWorldHooks.drawTextBlock(font, bitmap, text, left, top, right, pen, style)
        : 0;
}
