#pragma once
// Drawing into instrument bitmaps: lines clipped to the bitmap, plain lines and single pixels, each by the
// bitmap's pixel format, with the bitmap locked around the write and marked dirty after it.

#include <cstdint>

struct RBM;

// Clips the line (x1, y1)-(x2, y2) to the bitmap's columns 0..width-1 and rows 0..height-1: 1 when a
// visible part remains (the four values then hold it), 0 when nothing of the line is visible. The
// arithmetic is 64-bit, so lines of any length and far endpoints clip exactly.
int32_t HUD_ClipLine(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2, const RBM* bitmap);
// A one-pen line clipped to the bitmap.
void HUD_DrawClippedLine(RBM* bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t pen);
// The line a script draws into a texture bitmap; clipped like HUD_DrawClippedLine.
void SA_DrawLineToSymbol(
    RBM* bitmap, int32_t, int32_t, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t pen);
// One pixel; nothing outside the bitmap.
void HUD_PlotPixel(RBM* bitmap, int32_t px, int32_t py, int32_t pen);
void HUD_PlotPixelClipped(RBM* bitmap, int32_t px, int32_t py, int32_t pen);
