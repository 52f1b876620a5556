#include "graphics2d/screen_resources.h"

#include "graphics2d/screen.h"
#include "system/memory.h"

// First form: no pictures or fonts are loaded yet. The screen itself closes in screen.cpp.

RBM* gScreenBuffers[2] = {nullptr, nullptr};
uint32_t gReopenRequest = 0;
int32_t gDevicesReopened = 0;

int32_t GUI_InitScreenResources()
{
    return 1;
}

void GUI_FreeScreenResources() { }

void GUI_ReopenDevices(uint32_t)
{
    gReopenRequest = 0;
}
