#pragma once
// The mask plane of a bitmap: one bit per pixel whose value is not 0, in the planar bit order (leftmost
// pixel in bit 7), rows of the width rounded up to 16 pixels, planeSize bytes: the transparency of a
// picture. Allocation builds it from the pixels there are; every operation that rewrites a whole
// bitmap's pixels afterwards (conversion, halving, remapping) builds it again from the pixels it leaves,
// so a loaded picture's mask shows the picture as it is. Drawing does not touch the mask: a bitmap drawn
// into after it was made keeps the mask of its blank pixels until RBM_BuildMask runs, which is why the
// keyed copy keys on pixel values instead.

#include <cstdint>

#include "graphics2d/bitmap.h"

// Bytes of one mask row: ((width + 15) / 16) * 2.
inline int32_t RBM_MaskRowBytes(const RBM* bitmap)
{
    return ((bitmap->width + 15) / 16) * 2;
}

// The bitmap's mask plane of its own, or null: no mask, or a one-plane bitmap whose mask is its pixel
// plane.
inline const uint8_t* RBM_OwnMask(const RBM* bitmap)
{
    return bitmap->mask && bitmap->mask != bitmap->pixels ? bitmap->mask : nullptr;
}

// Sets the bits of the bitmap's own mask plane from its pixels as they are now; nothing when the bitmap
// keeps no mask of its own or has no pixel address (a surface bitmap must be locked).
void RBM_BuildMask(RBM* bitmap);
