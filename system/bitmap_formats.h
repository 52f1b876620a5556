#pragma once
// The bitmap-creation words of the settings record that the renderer derives from the screen's base
// bitmap format. They live with the settings record, since its defaults and the screen's opening both
// derive them.

#include <cstdint>

// 1 while the screen is open double-buffered; the screen code keeps it in step with its record.
extern int32_t gDisplayDoubleBuffered;

// Derives the six bitmap-creation words of the settings record from its base bitmap-format word.
void R3D_SetDefaultFormats();
