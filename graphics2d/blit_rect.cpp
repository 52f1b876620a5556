/*
 * Copies a rectangle of pixels from one bitmap to another, cut to both, and holds the clipping,
 * pen table lookup and device copy that other copies share. RBM_BlitRect clips first, then chooses
 * a path: two surface bitmaps go to the device, everything else is locked and copied by the CPU
 * loop of the pair's blit kind. Equal depths move whole rows, while 8-bit pens are expanded
 * through a pen table. Pixel addresses are used only between lock and unlock, and the destination
 * is marked dirty afterwards.
 */
#include "graphics2d/blit_rect.h"

#include <algorithm>
#include <cstring>

#include "graphics2d/bitmap.h"
#include "graphics2d/display.h"
#include "graphics2d/pixel_access.h"

namespace {

// The rows of a rectangle of `bytes`-byte pixels, by row step; moved rather than copied, so that a
// rectangle may be copied within one bitmap.
void copy_rect_rows(const RBM* source, RBM* destination, int32_t sx, int32_t sy, int32_t dx, int32_t dy,
    int32_t width, int32_t height, int32_t bytes)
{
    // `bytes` must agree with RBM_BlitPixelBytes of both bitmaps: that places the row start, this
    // sets the length. Ten 3-byte pixels move 30 bytes.
    size_t rowBytes = static_cast<size_t>(width) * bytes;
    for (int32_t r = 0; r < height; ++r)
        std::memmove(RBM_BlitAddress(destination, dx, dy + r), RBM_BlitAddress(source, sx, sy + r), rowBytes);
}

// Each source byte picks a 3-byte entry, so pen 5 reads table bytes 15 to 17. `step` is the
// destination pixel size; with 4, the last byte of each pixel keeps its old value.
void copy_pens(const PenTable* table, const RBM* source, RBM* destination, int32_t sx, int32_t sy, int32_t dx,
    int32_t dy, int32_t width, int32_t height, int32_t step)
{
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* s = RBM_BlitAddress(source, sx, sy + r);
        uint8_t* d = RBM_BlitAddress(destination, dx, dy + r);
        for (int32_t c = 0; c < width; ++c, d += step)
            std::memcpy(d, table + 3 * s[c], 3);
    }
}

} // namespace

bool RBM_ClipCopy(const RBM* source, const RBM* destination, int32_t* sx, int32_t* sy, int32_t* dx,
    int32_t* dy, int32_t* width, int32_t* height)
{
    // Both starts move by the larger overhang, so source and destination pixels stay paired. With
    // a = -3, b = 2, size 10 and limits 100 and 8, the starts become 0 and 5, the size 7, then 3
    // because b has only three pixels left.
    auto clip_span = [](int32_t* a, int32_t* b, int32_t* size, int32_t limitA, int32_t limitB) {
        int32_t under = std::max(-*a, -*b);
        if (under > 0) {
            *a += under;
            *b += under;
            *size -= under;
        }
        *size = std::min({*size, limitA - *a, limitB - *b});
    };
    clip_span(sx, dx, width, source->width, destination->width);
    clip_span(sy, dy, height, source->height, destination->height);
    // A start beyond a limit leaves a negative size, so the outputs are usable only when this is
    // true.
    return *width > 0 && *height > 0;
}

bool RBM_ClipRect(const RBM* bitmap, int32_t* x, int32_t* y, int32_t* width, int32_t* height)
{
    int32_t sx = *x, sy = *y;
    return RBM_ClipCopy(bitmap, bitmap, &sx, &sy, x, y, width, height);
}

const PenTable* RBM_SourcePenTable(const RBM* source, uint32_t entryFlag)
{
    // The entry flag is tested on the owner of the table, so a view's own flags play no part.
    const RBM* owner = RBM_IsView(source) ? RBM_ScreenBitmap() : source;
    return owner && owner->penTable && (owner->flags & entryFlag) ? owner->penTable : nullptr;
}

DDResult RBM_SurfaceBltFast(RBM* source, RBM* destination, int32_t sx, int32_t sy, int32_t dx, int32_t dy,
    int32_t width, int32_t height)
{
    DDSurface* src = RBM_SurfaceOf(source);
    DDSurface* dst = RBM_SurfaceOf(destination);
    if (!src || !dst)
        return DDERR_INVALIDPARAMS;
    // Taken before the window adjustment, which receives the coordinates by address and may change
    // them.
    DDRect rect = {sx, sy, sx + width, sy + height};
    RBM_AdjustToWindow(nullptr, dst, &sx, &sy, &dx, &dy, &width, &height);
    return gDDraw->bltFast(dst, dx, dy, src, &rect);
}

void RBM_CopyPens8To24(const RBM* source, RBM* destination, int32_t sx, int32_t sy, int32_t dx, int32_t dy,
    int32_t width, int32_t height)
{
    if (const PenTable* table = RBM_SourcePenTable(source, RBMF_PENS24))
        copy_pens(table, source, destination, sx, sy, dx, dy, width, height, 3);
}

void RBM_CopyPens8To32(const RBM* source, RBM* destination, int32_t sx, int32_t sy, int32_t dx, int32_t dy,
    int32_t width, int32_t height)
{
    if (const PenTable* table = RBM_SourcePenTable(source, RBMF_PENS24))
        copy_pens(table, source, destination, sx, sy, dx, dy, width, height, 4);
}

void RBM_BlitRect(RBM* source, RBM* destination, int16_t sx16, int16_t sy16, int16_t dx16, int16_t dy16,
    int16_t width16, int16_t height16)
{
    int32_t sx = sx16, sy = sy16, dx = dx16, dy = dy16, width = width16, height = height16;
    // The 16-bit arguments stay unclipped for RBM_MarkDirty.
    bool inside = RBM_ClipCopy(source, destination, &sx, &sy, &dx, &dy, &width, &height);
    if ((source->flags & RBMF_SURFACE) && (destination->flags & RBMF_SURFACE)) {
        if (inside)
            RBM_SurfaceBltFast(source, destination, sx, sy, dx, dy, width, height);
        RBM_MarkDirty(destination, dx16, dy16, width16, height16);
        return;
    }
    int32_t locked = RBM_LockBitmaps(source, destination);
    if (locked == 2)
        return;
    // The locks must go before the device copy, since DirectDraw refuses to blit a locked surface.
    if (locked == 1) {
        RBM_UnlockBitmaps(source, destination);
        if (inside)
            RBM_SurfaceBltFast(source, destination, sx, sy, dx, dy, width, height);
        RBM_MarkDirty(destination, dx16, dy16, width16, height16);
        return;
    }
    // Tested after locking because a surface bitmap has no pixel address until then.
    if (inside && source->pixels && destination->pixels) {
        switch (RBM_GetBlitKind(source, destination)) {
        case 0:
            copy_rect_rows(source, destination, sx, sy, dx, dy, width, height, 1);
            break;
        case 5:
            copy_rect_rows(source, destination, sx, sy, dx, dy, width, height, 2);
            break;
        case 10:
            copy_rect_rows(source, destination, sx, sy, dx, dy, width, height, 3);
            break;
        case 24:
            copy_rect_rows(source, destination, sx, sy, dx, dy, width, height, 4);
            break;
        case 1:
            if (const PenTable* table = RBM_SourcePenTable(source, RBMF_PENS16)) {
                for (int32_t r = 0; r < height; ++r) {
                    const uint8_t* s = RBM_BlitAddress(source, sx, sy + r);
                    uint8_t* d = RBM_BlitAddress(destination, dx, dy + r);
                    for (int32_t c = 0; c < width; ++c)
                        std::memcpy(d + 2 * c, table + 2 * s[c], 2);
                }
            }
            break;
        case 2:
            RBM_CopyPens8To24(source, destination, sx, sy, dx, dy, width, height);
            break;
        case 4:
            RBM_CopyPens8To32(source, destination, sx, sy, dx, dy, width, height);
            break;
        default:
            break; // no loop for this pair
        }
    }
    RBM_UnlockBitmaps(source, destination);
    RBM_MarkDirty(destination, dx16, dy16, width16, height16);
}
