#include "graphics2d/screen_resources.h"

// First form: no pictures or fonts are loaded yet.

RBM* gScreenBuffers[2] = {nullptr, nullptr};

int32_t GUI_InitScreenResources()
{
    return 1;
}

void GUI_FreeScreenResources() { }
