#pragma once
// The GUI palette of the screen (16 base colours, two colour ramps, shaded variants and a grey ramp),
// its shade tables, single pens, palette copies and the conversions between HSV and RGB.

#include <cstdint>

#include "system/services.h"

struct RBM;

constexpr int kShadeDarkRows = 30;
constexpr int kShadeLightRows = 31;
constexpr int kBasePens = 16;

// Row k holds, for each base pen, the pen nearest to it darkened (30 - k) thirtieths.
extern int16_t gPenShadesDark[kShadeDarkRows][kBasePens];
// Row 0 holds the base pens themselves, row k the pens nearest to them lightened k thirtieths.
extern int16_t gPenShadesLight[kShadeLightRows][kBasePens];

// Builds the GUI palette in the first screen buffer, copies it to the second one and to the visible
// screen bitmap, and builds the shade tables and the buffers' pen tables. Answers as RBM_CopyPalette.
int32_t GUI_InitPens();
// Sets one pen of the GUI palette from a 12-bit colour (0xRGB), brightened (factor > 0) or darkened
// (factor < 0) by the 16.16 factor.
void GUI_SetPen(int32_t pen, uint32_t colour, Fixed factor);
// Hue in degrees (16.16, a full turn 360 << 16), saturation and value 16.16 -> red, green, blue 16.16.
void GUI_HsvToRgb(const Fixed hsv[3], Fixed rgb[3]);
// Red, green, blue (16.16, 0 to 1.0) -> hue (degrees, 16.16, below 360), saturation and value (16.16). A
// grey has saturation 0 and the raw hue 1. The shade tables and the 3-D material search score with it.
void R3D_RgbToHsv(const Fixed rgb[3], Fixed hsv[3]);
// Copies `count` entries (-1: all that fit) from the source's entry `sourceStart` to the target's
// `targetStart`, growing the target's own palette when needed, and rebuilds the target's pen tables.
// 1 or 0.
int32_t RBM_CopyPalette(RBM* source, RBM* target, int32_t sourceStart, int32_t targetStart, int32_t count);
