#pragma once
// The real display and 3-D back ends (SDL2 window, OpenGL 3.3 core), and what integration tests need
// to look at the window.

#include <cstdint>
#include <vector>

#include "platform/d3d/d3d.h"
#include "platform/ddraw/ddraw.h"

extern const PlatformDDraw kSdlDDraw;
extern const PlatformD3D kGlD3D;

// Draws the display's primary surface into its window again and reads the window's pixels back
// (0xRRGGBB, rows top-down). False without a window.
bool PLAT_ReadWindowPixels(
    DDDisplay* display, int32_t* width, int32_t* height, std::vector<uint32_t>* pixels);
