#include "graphics2d/bitmap_mask.h"

#include <cstring>

namespace {

// One bit per pixel whose bytes are not all 0, leftmost pixel in bit 7. Pixels are read up to the width
// rounded up to 8, but never beyond the row.
void scan_chunky(RBM* bitmap)
{
    const int32_t bpp = bitmap->bytesPerPixel;
    const int32_t maskRow = RBM_MaskRowBytes(bitmap);
    int32_t columns = (bitmap->width + 7) & ~7;
    if (bpp > 0 && columns * bpp > bitmap->rowStep)
        columns = bitmap->rowStep / bpp;
    for (int32_t r = 0; r < bitmap->height; ++r) {
        const uint8_t* row = bitmap->pixels + static_cast<int64_t>(r) * bitmap->rowStep;
        uint8_t* out = bitmap->mask + static_cast<int64_t>(r) * maskRow;
        if (bpp == 1) {
            for (int32_t c = 0; c < columns; ++c)
                out[c / 8] |= static_cast<uint8_t>((row[c] != 0) << (7 - c % 8));
            continue;
        }
        for (int32_t c = 0; c < columns; ++c) {
            const uint8_t* pixel = row + static_cast<int64_t>(c) * bpp;
            bool set = false;
            for (int32_t b = 0; b < bpp; ++b)
                set = set || pixel[b] != 0;
            if (set)
                out[c / 8] |= static_cast<uint8_t>(0x80 >> (c % 8));
        }
    }
}

// Each mask byte is the OR of the same byte over all planes.
void scan_planar(RBM* bitmap)
{
    const int32_t maskRow = RBM_MaskRowBytes(bitmap);
    const int32_t rowBytes = bitmap->rowBytes < maskRow ? bitmap->rowBytes : maskRow;
    for (int32_t r = 0; r < bitmap->height; ++r) {
        uint8_t* out = bitmap->mask + static_cast<int64_t>(r) * maskRow;
        for (int32_t k = 0; k < bitmap->depth; ++k) {
            const uint8_t* plane = bitmap->pixels + static_cast<int64_t>(r) * bitmap->rowStep
                + static_cast<int64_t>(k) * bitmap->planeOffset;
            for (int32_t b = 0; b < rowBytes; ++b)
                out[b] |= plane[b];
        }
    }
}

} // namespace

void RBM_BuildMask(RBM* bitmap)
{
    if (!bitmap || !RBM_OwnMask(bitmap) || !bitmap->pixels || bitmap->planeSize <= 0)
        return;
    // The mask holds planeSize bytes; a record whose rows would not fit in them gets no bits.
    if (static_cast<int64_t>(RBM_MaskRowBytes(bitmap)) * bitmap->height > bitmap->planeSize)
        return;
    std::memset(bitmap->mask, 0, static_cast<size_t>(bitmap->planeSize));
    if (RBM_IsChunky(bitmap))
        scan_chunky(bitmap);
    else
        scan_planar(bitmap);
}
