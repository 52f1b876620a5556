#pragma once
// Screen resources: the loading picture, the border, the fonts and the buffer bitmaps.

#include <cstdint>

struct RBM;

// The pair of off-screen buffer bitmaps handed to the 3-D engine.
extern RBM* gScreenBuffers[2];

int32_t GUI_InitScreenResources();
void GUI_FreeScreenResources();
