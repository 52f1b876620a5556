#include "graphics2d/screen_resources.h"

#include "graphics2d/fonts.h"

// First form of the rest: the loading picture, the border and the buffer bitmaps are not made yet.

RBM* gScreenBuffers[2] = {nullptr, nullptr};

int32_t GUI_InitScreenResources()
{
    return GUI_OpenSystemFonts();
}

void GUI_FreeScreenResources()
{
    GUI_CloseSystemFonts();
}
