#pragma once
// The plain rectangle copy between two bitmaps: by the device when both are surfaces, else by the loop of
// the pair's blit kind.

#include <cstdint>

#include "platform/ddraw/ddraw.h"

struct RBM;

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
