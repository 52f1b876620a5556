#pragma once
// The shared material table of the 3-D device, and the colour conversion its search scores with.

#include "system/types.h"

// Converts red, green, blue (16.16, 0 to 1.0) into hue (degrees, 16.16, below 360), saturation and value
// (16.16). A grey has saturation 0 and the raw hue 1.
void R3D_RgbToHsv(const Fixed rgb[3], Fixed hsv[3]);
