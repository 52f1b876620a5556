/*
 * Forwards two display calls through one global table of hooks, falling back to nothing or null.
 */
#include "graphics2d/hooks.h"

GraphicsHooks gGraphicsHooks = {};

void GUI_MarkTextureCacheEmpty()
{
    if (gGraphicsHooks.markTextureCacheEmpty)
        gGraphicsHooks.markTextureCacheEmpty();
}

RBM* GUI_LockTexture(int32_t slot, int32_t mode)
{
    return gGraphicsHooks.lockTexture ? gGraphicsHooks.lockTexture(slot, mode) : nullptr;
}
