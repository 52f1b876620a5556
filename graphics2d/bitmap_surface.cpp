#include "graphics2d/bitmap_surface.h"

#include "graphics2d/bitmap.h"
#include "system/memory.h"

// First form: memory pixels only. The surface store (offscreen, system-memory and texture surfaces)
// comes with the display layer and replaces this.

int32_t RBM_CreatePixels(RBM* bitmap)
{
    if (bitmap->flags & RBMF_SURFACE)
        return 0;
    if (bitmap->pixels)
        return 1;
    uint64_t bytes = RBM_PixelBytes(bitmap);
    if (bytes == 0 || bytes > 0xffffffffu)
        return 0;
    bitmap->pixels = static_cast<uint8_t*>(SYS_AllocMem(static_cast<uint32_t>(bytes), MEMF_CLEAR));
    return bitmap->pixels ? 1 : 0;
}

int32_t RBM_ReleasePixels(RBM* bitmap)
{
    if (bitmap->flags & RBMF_SURFACE)
        return bitmap->surface ? 1 : 0;
    if (!bitmap->pixels || (bitmap->flags & RBMF_FILEBLOCK))
        return 1;
    SYS_FreeMem(bitmap->pixels, static_cast<uint32_t>(RBM_PixelBytes(bitmap)));
    bitmap->pixels = nullptr;
    return 1;
}

void RBM_FreeSurfaceRecord(RBM* bitmap)
{
    if (!bitmap->surface)
        return;
    RBM_ReleasePixels(bitmap);
    SYS_FreeMem(bitmap->surface, sizeof(RBMSurface));
    bitmap->surface = nullptr;
    bitmap->pixels = nullptr;
}
