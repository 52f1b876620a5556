#include "graphics2d/screen.h"

#include "system/memory.h"
#include "system/system_base.h"

// First form: the window and the record; the surfaces and screen bitmaps come with the display layer.

DisplayRecord* gDisplay = nullptr;
PlatWindow gMainWindow = 0;

DisplayRecord* GUI_OpenScreen(int16_t width, int16_t height, int16_t depth, uint32_t videoFlags)
{
    auto* display = static_cast<DisplayRecord*>(SYS_AllocMem(sizeof(DisplayRecord), MEMF_CLEAR));
    if (!display)
        return nullptr;
    const char* title = gSystemBase ? gSystemBase->description->productName : "CORVANE";
    gMainWindow = gOs->createWindow(title, width, height, !(videoFlags & VIDF_WINDOW));
    if (!gMainWindow) {
        SYS_FreeMem(display, sizeof(DisplayRecord));
        return nullptr;
    }
    display->flags = videoFlags;
    display->width = width;
    display->height = height;
    display->depth = depth;
    return display;
}

void GUI_ClearScreen() { }
