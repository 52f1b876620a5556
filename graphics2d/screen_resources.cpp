#include "graphics2d/screen_resources.h"

#include "graphics2d/screen.h"
#include "system/memory.h"

// First form: no pictures or fonts are loaded yet; the close frees the display record and the window.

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

void GUI_CloseScreen(int32_t all)
{
    if (!gDisplay)
        return;
    if (all && gMainWindow) {
        gOs->destroyWindow(gMainWindow);
        gMainWindow = 0;
    }
    SYS_FreeMem(gDisplay, sizeof(DisplayRecord));
    gDisplay = nullptr;
}
