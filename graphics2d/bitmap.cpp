/*
 * Works on the bitmap record alone: its layout numbers, palette block, palette key and name.
 * RBM_SetLayout checks a whole layout before it stores anything, so a refused size leaves the
 * record as it was. RBM_AllocPalette ends by giving the bitmap a new key from the counter that all
 * bitmaps share.
 */
#include "graphics2d/bitmap.h"

#include <cstring>

#include "system/services.h"

namespace {

uint16_t gPaletteGeneration = 0;

} // namespace

int32_t RBM_SetLayout(RBM* bitmap, int32_t width, int32_t height, int32_t depth)
{
    if (width < 1 || height < 1 || depth < 1 || depth > 32)
        return 0;
    const int64_t words = (width + 15) / 16;
    const int64_t bytesPerPixel = (depth + 7) / 8;
    const int64_t planeSize = words * 2 * height;
    int64_t rowBytes, rowStep, planeOffset, bitsPerPixel;
    // Example for width 100: 7 words, so a planar row takes 14 bytes and a chunky 16-bit row 7 *
    // 16 * 2 = 224. A chunky depth of 15 is stored as 16.
    if (bitmap->flags & RBMF_CHUNKY) {
        rowBytes = words * 16 * bytesPerPixel;
        rowStep = rowBytes;
        planeOffset = rowBytes;
        bitsPerPixel = 8 * bytesPerPixel;
        depth = static_cast<int32_t>(bitsPerPixel);
    } else {
        rowBytes = words * 2;
        rowStep = (bitmap->flags & RBMF_INTERLEAVED) ? depth * rowBytes : rowBytes;
        planeOffset = (bitmap->flags & RBMF_INTERLEAVED) ? rowBytes : planeSize;
        bitsPerPixel = depth;
    }
    // The sums are 64-bit, so oversized values are caught here before the casts cut them.
    if (rowStep > 0x7fff || bitsPerPixel * planeSize > 0x7fffffff)
        return 0;
    bitmap->width = static_cast<int16_t>(width);
    bitmap->height = static_cast<int16_t>(height);
    bitmap->depth = static_cast<int16_t>(depth);
    bitmap->bytesPerPixel = static_cast<int16_t>(bytesPerPixel);
    bitmap->rowBytes = static_cast<int16_t>(rowBytes);
    bitmap->rowStep = static_cast<int16_t>(rowStep);
    bitmap->planeSize = static_cast<int32_t>(planeSize);
    bitmap->planeOffset = static_cast<int32_t>(planeOffset);
    return 1;
}

void RBM_TouchPalette(RBM* bitmap)
{
    if (!bitmap || RBM_IsView(bitmap))
        return;
    // After 65535 the counter wraps to 0 and moves on to 1.
    if (++gPaletteGeneration == 0)
        gPaletteGeneration = 1;
    bitmap->paletteKey = gPaletteGeneration;
}

int32_t RBM_AllocPalette(RBM* bitmap, uint32_t count, uint32_t kindBits)
{
    // The bitmap must not own a palette yet, because its pointer is overwritten.
    if (kindBits)
        count = 256;
    const uint32_t bytes = RBM_PaletteBytes(count);
    auto* palette = static_cast<RBMPalette*>(SYS_AllocMem(bytes, MEMF_CLEAR));
    if (!palette)
        return 0;
    palette[0] = kindBits ? kindBits : count << 16;
    bitmap->palette = palette;
    bitmap->paletteSize = static_cast<int32_t>(bytes);
    RBM_TouchPalette(bitmap);
    return 1;
}

char* RBM_SetName(RBM* bitmap, const char* text)
{
    // The old name goes first, so `text` must not point into it.
    SYS_FreeText(&bitmap->name);
    if (text)
        bitmap->name = SYS_CopyText(text);
    return bitmap->name;
}
