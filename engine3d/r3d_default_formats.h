#pragma once
// The bitmap-creation words that the renderer derives from the screen's base bitmap format.

#include <cstdint>

// 1 while the screen is open double-buffered; the screen code keeps it in step with its record.
extern int32_t gDisplayDoubleBuffered;

// Derives the six bitmap-creation words of the settings record from its base bitmap-format word.
void R3D_SetDefaultFormats();
