/*
 * Turns a named picture file into one bitmap of the requested format. RBM_LoadImage picks a reader
 * by the name's ending, compares the flags of the bitmap it gets with the requested ones, and
 * moves the pixels into a second bitmap when the depth flags or the surface wish differ. The 565
 * step and the mip levels come last, so that they work on the bitmap that is handed out. A failed
 * read, allocation or conversion frees what was made so far and gives null.
 */
#include "graphics2d/image_loader.h"

#include <strings.h>

#include <cstring>

#include "graphics2d/bitmap.h"
#include "graphics2d/bitmap_alloc.h"
#include "graphics2d/bitmap_surface.h"
#include "graphics2d/ilbm_reader.h"
#include "graphics2d/pixel_access.h"
#include "graphics2d/pixel_conversion.h"
#include "graphics2d/stored_bitmap.h"
#include "platform/jpeg/jpeg.h"
#include "system/services.h"

namespace {

constexpr int32_t kMaxSide = 4096;
constexpr uint32_t kJpegFlags = RBMF_CHUNKY | RBMF_NOMASK | RBMF_24BIT;

bool is_jpeg_name(const char* name)
{
    const size_t length = std::strlen(name);
    // The length test keeps the pointer from starting before the name. Case is ignored, so "A.JPG"
    // matches, while "a.jpeg" does not.
    return length >= 4 && strcasecmp(name + length - 4, ".jpg") == 0;
}

// Fills the columns from `width` to the rounded width with the last real column.
void repeat_last_column(uint8_t* pixels, int32_t width, int32_t roundedWidth, int32_t pitch, int32_t height)
{
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = pixels + static_cast<int64_t>(y) * pitch;
        // Width 5 rounded to 8: pixel 4 starts at byte 12 and is copied to bytes 15 to 23. The
        // width must be at least 1.
        const uint8_t* last = row + static_cast<int64_t>(width - 1) * 3;
        for (int32_t x = width; x < roundedWidth; ++x)
            std::memcpy(row + static_cast<int64_t>(x) * 3, last, 3);
    }
}

// Halves each level of a mipmapped bitmap into the next one that hangs at `next`.
void fill_mip_levels(RBM* top)
{
    if (top->flags & RBMF_SURFACE) {
        RBM_FillMipLevels(top); // a texture surface carries its levels as attached surfaces
        return;
    }
    // Each level is made from the one before it, so the walk must go from the largest down.
    for (RBM* level = top; level->next; level = level->next) {
        RBM* smaller = level->next;
        // A lock result of 2 ends the work; the remaining levels stay as they were.
        if (RBM_LockBitmaps(level, smaller) == 2)
            return;
        RBM_HalveBitmapByKind(level, smaller);
        RBM_UnlockBitmaps(level, smaller);
        RBM_MarkDirty(smaller, 0, 0, smaller->width, smaller->height);
    }
}

} // namespace

RBM* RBM_ReadJpegFile(const char* name)
{
    auto* data = static_cast<uint8_t*>(SYS_LoadFile(name, 0));
    if (!data)
        return nullptr;
    const uint32_t size = gLastFileSize;
    JpegInfo info = {};
    // The side limit also keeps the row fields in range: 4096 pixels give 12288 bytes, which fits
    // 16 bits.
    if (!gJpeg->readHeader(data, size, &info) || info.width < 1 || info.width > kMaxSide || info.height < 1
        || info.height > kMaxSide) {
        SYS_FreeMem(data, size);
        return nullptr;
    }
    // Width 100 becomes 104, with rows of 312 bytes.
    const int32_t rounded = (info.width + 7) & ~7;
    const int32_t pitch = 3 * rounded;
    const uint32_t pixelBytes = static_cast<uint32_t>(pitch) * static_cast<uint32_t>(info.height);
    auto* pixels = static_cast<uint8_t*>(SYS_AllocMem(pixelBytes, 0));
    if (!pixels) {
        SYS_FreeMem(data, size);
        return nullptr;
    }
    const bool decoded = gJpeg->decodeBgr(data, size, pixels, info.width, pitch, info.height);
    // The file data is released before the result is tested, so no later exit has to free it.
    SYS_FreeMem(data, size);
    if (!decoded) {
        SYS_FreeMem(pixels, pixelBytes);
        return nullptr;
    }
    repeat_last_column(pixels, info.width, rounded, pitch, info.height);

    auto* bitmap = static_cast<RBM*>(SYS_AllocMem(kFullRecordSize, MEMF_CLEAR));
    if (!bitmap) {
        SYS_FreeMem(pixels, pixelBytes);
        return nullptr;
    }
    bitmap->pixels = pixels;
    bitmap->width = static_cast<int16_t>(rounded);
    bitmap->height = static_cast<int16_t>(info.height);
    bitmap->depth = 24;
    bitmap->bytesPerPixel = 3;
    bitmap->rowBytes = bitmap->rowStep = static_cast<int16_t>(pitch);
    // The size of one bit plane: 104 by 50 pixels are 15600 bytes, and 15600 / 24 = 650, or 13
    // bytes for each of 50 rows.
    bitmap->planeSize = static_cast<int32_t>(pixelBytes / 24);
    bitmap->flags = kJpegFlags;
    RBM_TouchPalette(bitmap);
    if (!RBM_InitBuffers(bitmap)) {
        RBM_FreeBitmap(bitmap);
        return nullptr;
    }
    return bitmap;
}

RBM* RBM_LoadImage(const char* name, uint32_t flags)
{
    if (!name)
        return nullptr;
    if (flags & RBMF_DEPTHFLAGS)
        flags |= RBMF_KEEPLAYOUT;
    gLoadedBitmapFlags = -1;
    RBM* bitmap;
    if (is_jpeg_name(name)) {
        // With the top bit cleared the value cannot be -1, so a JPEG picture always passes the
        // conversion test below.
        gLoadedBitmapFlags = static_cast<int32_t>(flags & 0x7fffffff);
        bitmap = RBM_ReadJpegFile(name);
    } else {
        bitmap = RBM_ReadBitmapFile(name, flags);
    }
    if (!bitmap)
        return nullptr;

    const bool formatDiffers = (bitmap->flags & RBMF_DEPTHFLAGS) != (flags & RBMF_DEPTHFLAGS);
    const bool wantsSurface = (flags & RBMF_SURFACE) && !(bitmap->flags & RBMF_SURFACE);
    if (formatDiffers || wantsSurface) {
        // Still -1 means that no format was reported for the file, so its pixels cannot be
        // converted.
        if (gLoadedBitmapFlags == -1) {
            RBM_FreeBitmap(bitmap);
            return nullptr;
        }
        RBM* target = RBM_AllocBitmap(bitmap->width, bitmap->height, bitmap->depth, flags);
        if (!target) {
            RBM_FreeBitmap(bitmap);
            return nullptr;
        }
        if (!RBM_ConvertPixels(bitmap, target)) {
            RBM_FreeBitmap(bitmap);
            RBM_FreeBitmap(target);
            return nullptr;
        }
        RBM_FreeBitmap(bitmap);
        bitmap = target;
    }
    // Done before the mip levels, which are halved from these pixels.
    if (RBM_HasDepthFlag(bitmap))
        RBM_Convert565(bitmap, 0);
    if (bitmap->flags & RBMF_MIPMAP)
        fill_mip_levels(bitmap);
    return bitmap;
}
