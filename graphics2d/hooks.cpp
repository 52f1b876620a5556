#include "graphics2d/hooks.h"

GraphicsHooks gGraphicsHooks = {};
