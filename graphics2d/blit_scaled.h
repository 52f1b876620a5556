#pragma once
// The scaled copy: a rectangle of one bitmap onto a rectangle of another of a different size, each
// destination pixel taking the nearest source pixel that incremental integer stepping reaches. Equal
// sizes take the plain rectangle copy, two surface bitmaps the device's stretch.
//
// Rectangles are given by their first and last pixel, both included; a corner pair that runs backwards
// walks that axis backwards, which mirrors the picture. Along an axis whose destination runs over the
// indices i = 0 .. n (n = |d1 - d0|) and whose source spans t = |s1 - s0|, index i takes source index
// (2 t i + n) / (2 n) from s0; a one-pixel destination (n = 0) takes s0.

#include <cstdint>

#include "platform/ddraw/ddraw.h"

struct RBM;

// Copies the source rectangle (sx0, sy0) .. (sx1, sy1) onto the destination rectangle (dx0, dy0) ..
// (dx1, dy1). Pairs 8 to 8 (an exact doubling by RBM_DoubleRect8), 8 to 16 and 8 to 24 (the pens through
// the source's pen table), 16 to 16 and 24 to 24 copy; the others copy nothing. Both bitmaps need row
// offset tables, or nothing is copied. Destination pixels outside the destination, or whose source pixel
// lies outside the source, are left as they are; the device's stretch refuses rectangles that leave
// either surface, and backward ones.
void RBM_BlitScaled(RBM* source, RBM* destination, int16_t sx0, int16_t sy0, int16_t sx1, int16_t sy1,
    int16_t dx0, int16_t dy0, int16_t dx1, int16_t dy1);
// The device's stretch between two surface bitmaps (the same corners); answers its result.
DDResult RBM_BlitScaledSurface(RBM* source, RBM* destination, int16_t sx0, int16_t sy0, int16_t sx1,
    int16_t sy1, int16_t dx0, int16_t dy0, int16_t dx1, int16_t dy1);

// One destination row of a scaled copy from one source row, on locked bitmaps: columns dx0 .. dx1 take
// their pixels from sx0 .. sx1. One byte, two bytes, three bytes, the 2-byte pen-table entry of the pen,
// and its 3-byte entry.
void RBM_ScaleSpan8(const RBM* source, RBM* destination, int16_t dx0, int16_t dx1, int16_t sx0, int16_t sx1,
    int16_t sourceRow, int16_t destinationRow);
void RBM_ScaleSpan16(const RBM* source, RBM* destination, int16_t dx0, int16_t dx1, int16_t sx0, int16_t sx1,
    int16_t sourceRow, int16_t destinationRow);
void RBM_ScaleSpan24(const RBM* source, RBM* destination, int16_t dx0, int16_t dx1, int16_t sx0, int16_t sx1,
    int16_t sourceRow, int16_t destinationRow);
void RBM_ScaleSpan8To16(const RBM* source, RBM* destination, int16_t dx0, int16_t dx1, int16_t sx0,
    int16_t sx1, int16_t sourceRow, int16_t destinationRow);
void RBM_ScaleSpan8To24(const RBM* source, RBM* destination, int16_t dx0, int16_t dx1, int16_t sx0,
    int16_t sx1, int16_t sourceRow, int16_t destinationRow);
// The exact doubling of 8-bit pixels, on locked bitmaps: each pixel of the source rectangle (sx0, sy0,
// width, height) becomes the 2 x 2 block at (dx0 + 2i, dy0 + 2j).
void RBM_DoubleRect8(const RBM* source, RBM* destination, int16_t sx0, int16_t sy0, int16_t dx0, int16_t dy0,
    int16_t width, int16_t height);
