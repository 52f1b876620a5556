#include "graphics2d/hooks.h"

GraphicsHooks gGraphicsHooks = {};

void GUI_MarkTextureCacheEmpty()
{
    if (gGraphicsHooks.markTextureCacheEmpty)
        gGraphicsHooks.markTextureCacheEmpty();
}
