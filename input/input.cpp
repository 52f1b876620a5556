#include "input/input.h"

#include "graphics2d/services.h"
#include "system/services.h"

// First form: the window messages feed keyboard and mouse; the device poll comes with the input code.

InputBase* gInputBase = nullptr;
int32_t gRedrawRequest = 0;

InputBase* IN_Open(uint32_t inputFlags)
{
    if (!gDisplay)
        return nullptr;
    auto* base = static_cast<InputBase*>(SYS_AllocMem(sizeof(InputBase), MEMF_CLEAR));
    if (!base)
        return nullptr;
    base->flags = inputFlags;
    gInputBase = base;
    return base;
}

void IN_Close()
{
    if (!gInputBase)
        return;
    SYS_FreeMem(gInputBase, sizeof(InputBase));
    gInputBase = nullptr;
}

void IN_Poll()
{
    if (gRedrawRequest) {
        GUI_ClearScreen();
        gRedrawRequest = 0;
    }
}

void IN_AcquireDevices(int32_t) { }
void IN_SetCooperativeWindow(uintptr_t) { }
