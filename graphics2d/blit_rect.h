#pragma once
// The plain rectangle copy between two bitmaps: by the device when both are surfaces, else by the loop of
// the pair's blit kind.

#include <cstdint>

#include "graphics2d/bitmap.h"
#include "platform/ddraw/ddraw.h"

// Copies (sx, sy, width, height) of the source to (dx, dy) of the destination. The rectangle is cut to
// both bitmaps; pairs without a loop copy nothing. The destination is marked dirty unless a lock failed.
void RBM_BlitRect(RBM* source, RBM* destination, int16_t sx, int16_t sy, int16_t dx, int16_t dy,
    int16_t width, int16_t height);
// The device copy between two surface bitmaps; answers its result.
DDResult RBM_SurfaceBltFast(RBM* source, RBM* destination, int32_t sx, int32_t sy, int32_t dx, int32_t dy,
    int32_t width, int32_t height);
// Pens through the 3-byte pen table into 24- and 32-bit pixels (the fourth byte is not written).
void RBM_CopyPens8To24(const RBM* source, RBM* destination, int32_t sx, int32_t sy, int32_t dx, int32_t dy,
    int32_t width, int32_t height);
void RBM_CopyPens8To32(const RBM* source, RBM* destination, int32_t sx, int32_t sy, int32_t dx, int32_t dy,
    int32_t width, int32_t height);

// What every copy between two bitmaps shares.
// Cuts a copy of (width, height) from (sx, sy) of the source to (dx, dy) of the destination so that both
// rectangles lie inside their bitmaps; false when nothing is left. A rectangle that lies inside already
// is left as it is.
bool RBM_ClipCopy(const RBM* source, const RBM* destination, int32_t* sx, int32_t* sy, int32_t* dx,
    int32_t* dy, int32_t* width, int32_t* height);
// Cuts a rectangle of one bitmap to the bitmap; false when nothing is left.
bool RBM_ClipRect(const RBM* bitmap, int32_t* x, int32_t* y, int32_t* width, int32_t* height);
// The bytes a copy steps per pixel: bytesPerPixel 1, 2 or 3, and 4 for anything else.
inline int32_t RBM_BlitPixelBytes(const RBM* bitmap)
{
    return bitmap->bytesPerPixel >= 1 && bitmap->bytesPerPixel <= 3 ? bitmap->bytesPerPixel : 4;
}
// Pixel (x, y) as the copies address it: y * rowStep + x * RBM_BlitPixelBytes.
inline uint8_t* RBM_BlitAddress(const RBM* bitmap, int32_t x, int32_t y)
{
    return bitmap->pixels + static_cast<int64_t>(y) * bitmap->rowStep
        + static_cast<int64_t>(x) * RBM_BlitPixelBytes(bitmap);
}
// The pen table an 8-bit source's pens go through: its own, or the visible screen's for a view. Null
// when the table is missing or its entries are not of the kind asked for (RBMF_PENS16: 2-byte entries,
// RBMF_PENS24: 3-byte entries).
const PenTable* RBM_SourcePenTable(const RBM* source, uint32_t entryFlag);
