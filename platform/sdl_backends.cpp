#include "platform/os/sdl_window.h"
#include "platform/real_backends.h"

void PLAT_UseRealBackEnds()
{
    gOs = &kSdlOs;
}
