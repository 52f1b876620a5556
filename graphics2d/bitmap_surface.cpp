#include "graphics2d/bitmap_surface.h"

#include <algorithm>
#include <cstring>

#include "graphics2d/bitmap.h"
#include "graphics2d/blit_rect.h"
#include "graphics2d/display.h"
#include "graphics2d/pixel_access.h"
#include "graphics2d/pixel_conversion.h"
#include "system/services.h"

// Surface bitmaps keep their record: the surface is bound to the same record, a file block stays with its
// chain, and the device has no palette formats, so no surface needs a palette.

uint32_t gSystemMemorySurfaceBytes = 0;
int32_t gTextureSurfaceFormat = -1;

namespace {

uint32_t surface_bytes(const DDSurface* s)
{
    return static_cast<uint32_t>(s->desc.width) * s->desc.height * s->desc.format.bitCount / 8;
}

bool in_system_memory(const DDSurface* s)
{
    return s->desc.caps & DDSCAPS_SYSTEMMEMORY;
}

// The pixel format of texture surfaces: the chosen 3-D device's format, null without one.
const DDPixelFormat* texture_format(const D3DDeviceRecord** device)
{
    if (!gDisplay || gDisplayDeviceIndex < 0 || gDisplayDeviceIndex >= gDisplay->deviceCount)
        return nullptr;
    const DisplayDevice& d = gDisplay->devices[gDisplayDeviceIndex];
    if (gD3DDriverIndex < 0 || gD3DDriverIndex >= d.d3dCount)
        return nullptr;
    *device = d.d3d[gD3DDriverIndex].record;
    if (gTextureSurfaceFormat < 0 || gTextureSurfaceFormat >= (*device)->textureFormatCount)
        return nullptr;
    return &(*device)->textureFormats[gTextureSurfaceFormat];
}

void release_surface(DDSurface* s)
{
    if (!s)
        return;
    if (in_system_memory(s))
        gSystemMemorySurfaceBytes -= std::min(gSystemMemorySurfaceBytes, surface_bytes(s));
    gDDraw->releaseSurface(s);
}

// The old pixels of the record (a memory block) copied into its new surface.
void copy_old_pixels(RBM* bitmap, const RBM& old)
{
    RBM source = old;
    source.flags &= ~RBMF_SURFACE;
    source.surface = nullptr;
    source.rowOffsets = nullptr;
    if (RBM_LockBitmaps(nullptr, bitmap) == 2)
        return;
    RBM_BlitRect(&source, bitmap, 0, 0, 0, 0, old.width, old.height);
    RBM_UnlockBitmaps(nullptr, bitmap);
}

// A bitmap record bound to one level of a mip chain while that level is read or filled.
struct LevelBitmap {
    RBM bitmap;
    RBMSurface record;
};

bool bind_level(LevelBitmap* level, DDSurface* surface)
{
    level->bitmap = {};
    level->record = {};
    level->bitmap.flags = RBMF_NOMASK | RBMF_NOSURFACEREC;
    level->bitmap.surface = &level->record;
    return RBM_AttachSurface(&level->bitmap, surface);
}

} // namespace

int32_t RBM_AttachSurface(RBM* bitmap, DDSurface* surface)
{
    DDSurfaceDesc desc;
    // The lock proves the surface can be reached; the pixel address is only valid while locked.
    if (RBM_LockSurfaceRetry(surface, &desc)) {
        DDRect rect;
        gDDraw->unlock(surface, surface == gPrimarySurface && RBM_GetWindowRect(&rect) ? &rect : nullptr);
    }
    bitmap->pixels = nullptr;
    if (gDDraw->getSurfaceDesc(surface, &desc) != DD_OK)
        return 0;
    const DDPixelFormat& f = desc.format;
    bitmap->width = static_cast<int16_t>(desc.width);
    bitmap->height = static_cast<int16_t>(desc.height);
    bitmap->rowStep = static_cast<int16_t>(desc.pitch);
    bitmap->flags |= RBMF_SURFACE | RBMF_OWNPALETTE;
    bitmap->flags &= ~(RBMF_DEPTHFLAGS | RBMF_CHUNKY);
    if (f.flags & DDPF_PALETTEINDEXED4) {
        bitmap->depth = 4;
        bitmap->penCount = 16;
        bitmap->bytesPerPixel = 0;
    } else if (f.flags & DDPF_PALETTEINDEXED8) {
        bitmap->depth = 8;
        bitmap->penCount = 256;
        bitmap->bytesPerPixel = 1;
        bitmap->flags |= RBMF_CHUNKY;
    } else if (f.flags & DDPF_RGB) {
        bitmap->depth = static_cast<int16_t>(f.bitCount);
        bitmap->bytesPerPixel = static_cast<int16_t>(f.bitCount / 8);
        bitmap->flags |= RBMF_CHUNKY;
        if (f.bitCount == 16)
            bitmap->flags |= RBMF_16BIT;
        else if (f.bitCount == 24)
            bitmap->flags |= RBMF_24BIT;
        else if (f.bitCount == 32)
            bitmap->flags |= RBMF_32BIT;
    } else {
        return 0;
    }
    int32_t groups = (bitmap->width + 15) >> 4;
    bitmap->rowBytes
        = static_cast<int16_t>(2 * groups * (RBM_IsChunky(bitmap) ? 8 * bitmap->bytesPerPixel : 1));
    int32_t bits = RBM_BitsPerPixel(bitmap);
    bitmap->planeSize = 0;
    if (bits)
        bitmap->planeSize = static_cast<int32_t>(static_cast<int64_t>(desc.pitch) * desc.height / bits);
    bitmap->planeOffset = bitmap->rowBytes;
    bitmap->surface->surface = surface;
    return 1;
}

void RBM_FillMipLevels(RBM* bitmap)
{
    DDSurface* top = RBM_SurfaceOf(bitmap);
    if (!top || !gDDraw)
        return;
    LevelBitmap levels[2];
    int32_t upper = 0;
    if (!bind_level(&levels[upper], top))
        return;
    // The walk follows the attached levels until there is none; the level just read is let go and the
    // new one is read next.
    for (DDSurface* surface = top;;) {
        DDSurface* smaller = nullptr;
        if (gDDraw->getAttachedSurface(surface, DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, &smaller) != DD_OK
            || !smaller)
            return;
        RBM* source = &levels[upper].bitmap;
        RBM* target = &levels[1 - upper].bitmap;
        if (!bind_level(&levels[1 - upper], smaller) || RBM_LockBitmaps(source, target) == 2)
            return;
        RBM_HalveBitmapByKind(source, target);
        RBM_UnlockBitmaps(source, target);
        RBM_MarkDirty(target, 0, 0, target->width, target->height);
        surface = smaller;
        upper = 1 - upper;
    }
}

int32_t RBM_CreatePixels(RBM* bitmap)
{
    if (!(bitmap->flags & RBMF_SURFACE)) {
        if (bitmap->pixels)
            return 1;
        uint64_t bytes = RBM_PixelBytes(bitmap);
        if (bytes == 0 || bytes > 0xffffffffu)
            return 0;
        bitmap->pixels = static_cast<uint8_t*>(SYS_AllocMem(static_cast<uint32_t>(bytes), MEMF_CLEAR));
        return bitmap->pixels ? 1 : 0;
    }
    if (!gDirectDraw)
        return 0;
    if (bitmap->surface && bitmap->surface->surface)
        return 1; // the surface exists already
    DDSurfaceDesc desc = {};
    desc.width = bitmap->width;
    desc.height = bitmap->height;
    bool texture = bitmap->flags & RBMF_TEXTURE;
    const D3DDeviceRecord* device = nullptr;
    if (texture) {
        const DDPixelFormat* format = texture_format(&device);
        if (!format)
            return 0;
        desc.caps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
        if (bitmap->flags & RBMF_MIPMAP)
            desc.caps |= DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
        desc.format = *format;
        desc.hasFormat = true;
    } else {
        desc.caps = DDSCAPS_OFFSCREENPLAIN | ((bitmap->flags & RBMF_SYSMEM) ? DDSCAPS_SYSTEMMEMORY : 0);
    }
    DDSurface* surface = nullptr;
    if (gDDraw->createSurface(gDirectDraw, &desc, &surface) != DD_OK)
        return 0;
    bool ownRecord = !bitmap->surface;
    if (ownRecord) {
        bitmap->surface = static_cast<RBMSurface*>(SYS_AllocMem(sizeof(RBMSurface), MEMF_CLEAR));
        if (!bitmap->surface) {
            gDDraw->releaseSurface(surface);
            return 0;
        }
    }
    if (in_system_memory(surface))
        gSystemMemorySurfaceBytes += surface_bytes(surface);
    // A view's record ends at its surface field; only that much of it may be read.
    RBM old {};
    std::memcpy(&old, bitmap, RBM_IsView(bitmap) ? kViewRecordSize : kFullRecordSize);
    if (!RBM_AttachSurface(bitmap, surface)) {
        release_surface(surface);
        bitmap->surface->surface = nullptr;
        return 0;
    }
    bitmap->penCount = old.penCount;
    if (old.pixels) {
        copy_old_pixels(bitmap, old);
        // A file block stays with the bitmap's chain and is freed with it; a memory block goes now.
        if (!(old.flags & RBMF_FILEBLOCK))
            SYS_FreeMem(old.pixels, static_cast<uint32_t>(RBM_PixelBytes(&old)));
    }
    if (texture && (bitmap->flags & RBMF_MIPMAP))
        RBM_FillMipLevels(bitmap);
    if (!texture || (bitmap->flags & RBMF_SYSMEM)) {
        bitmap->surface->texture = texture ? surface : nullptr;
        return 1;
    }
    // The texture proper: a copy loaded from the system-memory surface, in video memory on a hardware device.
    DDSurfaceDesc second = surface->desc;
    second.caps = DDSCAPS_TEXTURE | DDSCAPS_ALLOCONLOAD
        | (device->hardware.colorModel ? DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM : DDSCAPS_SYSTEMMEMORY);
    if (bitmap->flags & RBMF_MIPMAP)
        second.caps |= DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
    second.hasFormat = true;
    DDSurface* loaded = nullptr;
    if (gDDraw->createSurface(gDirectDraw, &second, &loaded) != DD_OK
        || gD3D->textureLoad(loaded, surface) != DD_OK) {
        gDDraw->releaseSurface(loaded);
        RBM_ReleasePixels(bitmap);
        return 0;
    }
    release_surface(surface);
    if (in_system_memory(loaded))
        gSystemMemorySurfaceBytes += surface_bytes(loaded);
    bitmap->surface->surface = loaded;
    bitmap->surface->texture = loaded;
    if (device->hardware.colorModel && in_system_memory(loaded)) {
        RBM_ReleasePixels(bitmap);
        return 0;
    }
    return 1;
}

int32_t RBM_ReleasePixels(RBM* bitmap)
{
    if (bitmap->flags & RBMF_SURFACE) {
        // Surfaces die with the device: after it is released there is nothing to give back.
        if (!gDirectDraw || !bitmap->surface)
            return 0;
        RBMSurface* record = bitmap->surface;
        auto* surface = static_cast<DDSurface*>(record->surface);
        // The screen's own surfaces belong to the device and go with it.
        if (surface && surface != gPrimarySurface && surface != gBackSurface)
            release_surface(surface);
        *record = {};
        bitmap->pixels = nullptr;
        return 1;
    }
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
