#pragma once
// For the other SDL back ends: the SDL window behind a platform window.

#include <SDL.h>

#include "platform/os/os.h"

SDL_Window* PLAT_SdlWindow(PlatWindow window);
extern const PlatformOs kSdlOs;
