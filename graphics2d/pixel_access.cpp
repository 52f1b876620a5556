/*
 * Gives the drawing code access to a bitmap's pixels and turns pens into pixel values for each
 * depth. A bitmap on a DirectDraw surface has its pixel pointer only between RBM_LockBitmaps and
 * RBM_UnlockBitmaps; that pointer doubles as the mark of a held lock, and the drawing methods do
 * nothing while it is null. The line methods settle the pixel value once and leave the geometry
 * and clipping to walk_line. In windowed mode the primary surface is locked through the window's
 * rectangle, and RBM_AdjustToWindow shifts and trims copy coordinates to match.
 */
#include "graphics2d/pixel_access.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "graphics2d/bitmap.h"
#include "graphics2d/display.h"

uint32_t gLockFlags = 0;

namespace {

// The window rectangle to lock on the primary surface of a window, else the whole surface.
const DDRect* lock_rect(const DDSurface* surface, DDRect* rect)
{
    // The result points into the caller's rect, which must outlive the call that uses it. Lock and
    // unlock both choose their area here, so that they name the same one.
    return surface == gPrimarySurface && RBM_GetWindowRect(rect) ? rect : nullptr;
}

bool lock_bitmap(RBM* bitmap)
{
    DDSurfaceDesc desc;
    bitmap->pixels = RBM_LockSurfaceRetry(RBM_SurfaceOf(bitmap), &desc);
    return bitmap->pixels != nullptr;
}

void unlock_bitmap(RBM* bitmap)
{
    DDSurface* surface = RBM_SurfaceOf(bitmap);
    // A bitmap in plain memory has no surface and must keep its pixel pointer.
    if (!surface)
        return;
    DDRect rect;
    gDDraw->unlock(surface, lock_rect(surface, &rect));
    bitmap->pixels = nullptr;
}

uint32_t palette_pixel(const RBMPalette* palette, int32_t pen, int32_t bitsPerPixel)
{
    if (!palette || pen < 0 || static_cast<uint32_t>(pen) >= RBM_PaletteCount256(palette))
        return 0;
    ChannelLayout layout = RBM_DisplayChannels(bitsPerPixel);
    const uint32_t* entry = RBM_PaletteEntry(palette, static_cast<uint32_t>(pen));
    uint32_t value = 0;
    for (int c = 0; c < 3; ++c) {
        int width = layout.width[c];
        // A channel of width 0 would shift a 32-bit value by 32, which C++ leaves undefined.
        if (width <= 0 || width > 32)
            continue;
        // Takes the top bits of each channel. In a 5-6-5 layout pure green is 0xFFFFFFFF >> 26 =
        // 63, shifted by 5 to 0x07E0.
        value += (entry[c] >> (32 - width)) << (layout.shift[c] & 31);
    }
    return value;
}

// The line walk shared by the chunky depths: Bresenham over the major axis, mirrored for lines that rise
// to the right, every point outside the bitmap skipped.
template<typename Plot>
void walk_line(const RBM* bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1, Plot plot)
{
    bool mirrored = false;
    int32_t dx = x1 - x0, dy = y1 - y0;
    // When x and y run in opposite directions, x is negated so that both grow together and the
    // loop needs only ++y. The line (0,3)-(6,0) becomes (-6,0)-(0,3), and its columns are negated
    // back when plotted.
    if (dx && dy && ((dx < 0) != (dy < 0))) {
        x0 = -x0;
        x1 = -x1;
        mirrored = true;
    }
    bool steep = std::abs(x1 - x0) < std::abs(y1 - y0);
    if (steep) {
        std::swap(x0, y0);
        std::swap(x1, y1);
    }
    if (x1 < x0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    int32_t major = x1 - x0, minor = std::abs(y1 - y0);
    // For that line major is 6, minor is 3 and the error starts at 0, so the rows come out as 0,
    // 0, 1, 1, 2, 2, 3. Both end points are drawn, and a line of no length draws one point.
    int32_t error = 2 * minor - major;
    int32_t y = y0;
    for (int32_t x = x0; x <= x1; ++x) {
        int32_t column = steep ? y : x, row = steep ? x : y;
        if (mirrored)
            column = -column;
        // Clipping each point, not the end points, keeps the slope of a line that is partly
        // outside.
        if (column >= 0 && column < bitmap->width && row >= 0 && row < bitmap->height)
            plot(bitmap->pixels + static_cast<int64_t>(row) * bitmap->rowStep, column);
        if (error > 0) {
            ++y;
            error += 2 * (minor - major);
        } else {
            error += 2 * minor;
        }
    }
}

} // namespace

uint8_t* RBM_LockSurfaceRetry(DDSurface* surface, DDSurfaceDesc* desc)
{
    if (!surface)
        return nullptr;
    DDRect rect;
    int32_t restores = 0;
    for (int32_t tries = 0; tries < kStillDrawingRetries; ++tries) {
        DDResult r = gDDraw->lock(surface, lock_rect(surface, &rect), desc, gLockFlags);
        if (r == DD_OK)
            return desc->bits;
        // A busy surface is tried again at once, without a pause; restores use up tries from the
        // same limit.
        if (r == DDERR_WASSTILLDRAWING)
            continue;
        // A lost surface is restored and locked again, a bounded number of times.
        if (r != DDERR_SURFACELOST || restores++ >= kMaxRestores || gDDraw->restore(surface) != DD_OK)
            return nullptr;
    }
    return nullptr;
}

int32_t RBM_LockBitmaps(RBM* source, RBM* destination)
{
    // Bitmaps that already have pixels are skipped, so one passed as both source and destination
    // is locked once.
    if (RBM_SurfaceOf(destination) && !destination->pixels && !lock_bitmap(destination))
        return 2;
    if (RBM_SurfaceOf(source) && !source->pixels && !lock_bitmap(source)) {
        if (RBM_SurfaceOf(destination))
            unlock_bitmap(destination);
        return 2;
    }
    // 1 means that every bitmap given is a surface. 0 does not mean that nothing was locked: a
    // surface paired with a memory bitmap is locked too and still needs RBM_UnlockBitmaps.
    bool allSurfaces = (!source || RBM_SurfaceOf(source)) && (!destination || RBM_SurfaceOf(destination));
    return allSurfaces && (source || destination) ? 1 : 0;
}

void RBM_UnlockBitmaps(RBM* source, RBM* destination)
{
    if (destination)
        unlock_bitmap(destination);
    if (source && source != destination)
        unlock_bitmap(source);
}

int32_t RBM_GetWindowRect(DDRect* rect)
{
    // In the other modes the answer is 0 and rect stays unset, so it must not be read.
    if (!gDisplay || !(gDisplay->flags & VIDEO_WINDOWED) || (gDisplay->flags & VIDEO_OVERLAY))
        return 0;
    // The client rectangle is exclusive and used as such: its last column and row belong to it.
    *rect = {gScreenRect.left < 0 ? 0 : gScreenRect.left, gScreenRect.top < 0 ? 0 : gScreenRect.top,
        gScreenRect.right, gScreenRect.bottom};
    return 1;
}

void RBM_AdjustToWindow(const DDSurface* source, const DDSurface* destination, int32_t* sx, int32_t* sy,
    int32_t* dx, int32_t* dy, int32_t* width, int32_t* height)
{
    DDRect window;
    if (!RBM_GetWindowRect(&window))
        return;
    auto adjust = [&](int32_t* x, int32_t* y) {
        *x += window.left;
        *y += window.top;
        // In a window from 100 to 740, x = 600 with width 100 moves to 700 and is trimmed to 40. A
        // start beyond the edge leaves a width of 0 or less. Source and destination share one
        // size, so a trim for either holds for both.
        if (*x + *width > window.right)
            *width = window.right - *x;
        if (*y + *height > window.bottom)
            *height = window.bottom - *y;
    };
    if (destination && destination == gPrimarySurface)
        adjust(dx, dy);
    if (source && source == gPrimarySurface)
        adjust(sx, sy);
}

uint16_t RBM_PenToPixel16(const RBM* bitmap, int32_t pen)
{
    // A view takes its colours from the screen bitmap's palette; without one the pixel is 0.
    if (RBM_IsView(bitmap)) {
        const RBM* screen = RBM_ScreenBitmap();
        return static_cast<uint16_t>(screen ? palette_pixel(screen->palette, pen, 16) : 0);
    }
    // Table entries from RBM_FillPenTable16 have the bits outside the channels set, while
    // palette_pixel leaves them 0: in a 5-5-5 layout white is 0xFFFF here and 0x7FFF below.
    if (bitmap->penTable && (bitmap->flags & RBMF_PENS16) && pen >= 0 && pen < 256)
        return RBM_PenEntry16(bitmap->penTable, static_cast<uint32_t>(pen));
    return static_cast<uint16_t>(palette_pixel(bitmap->palette, pen, 16));
}

uint32_t RBM_PenToPixel24(const RBM* bitmap, int32_t pen)
{
    const RBMPalette* palette = bitmap->palette;
    if (RBM_IsView(bitmap)) {
        const RBM* screen = RBM_ScreenBitmap();
        palette = screen ? screen->palette : nullptr;
    }
    return palette_pixel(palette, pen, 24) & 0xFFFFFF;
}

void RBM_WritePixel24(RBM* bitmap, int16_t x, int16_t y, int32_t pen)
{
    if (!bitmap->pixels || x < 0 || y < 0 || x >= bitmap->width || y >= bitmap->height)
        return;
    uint32_t v = RBM_PenToPixel24(bitmap, pen);
    // The step is the bitmap's own pixel size; with 4 bytes per pixel the fourth byte is left
    // alone.
    uint8_t* p = RBM_Row(bitmap, y) + x * bitmap->bytesPerPixel;
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
}

void RBM_DrawLine8(RBM* bitmap, int16_t x0, int16_t y0, int16_t x1, int16_t y1, int32_t pen)
{
    if (!bitmap->pixels)
        return;
    // At this depth the pen is the pixel, cut to its low 8 bits.
    auto value = static_cast<uint8_t>(pen);
    walk_line(bitmap, x0, y0, x1, y1, [&](uint8_t* row, int32_t c) { row[c] = value; });
}

void RBM_DrawLine16(RBM* bitmap, int16_t x0, int16_t y0, int16_t x1, int16_t y1, int32_t pen)
{
    if (!bitmap->pixels)
        return;
    uint16_t value = RBM_PenToPixel16(bitmap, pen);
    // memcpy writes the two bytes without requiring the row to be aligned for 16-bit access.
    walk_line(bitmap, x0, y0, x1, y1, [&](uint8_t* row, int32_t c) { std::memcpy(row + 2 * c, &value, 2); });
}

void RBM_DrawLine24(RBM* bitmap, int16_t x0, int16_t y0, int16_t x1, int16_t y1, int32_t pen)
{
    if (!bitmap->pixels)
        return;
    uint32_t value = RBM_PenToPixel24(bitmap, pen);
    walk_line(bitmap, x0, y0, x1, y1, [&](uint8_t* row, int32_t c) {
        // Pixels lie 3 bytes apart, so a 4-byte write would spill into the next one.
        uint8_t* p = row + 3 * c;
        p[0] = static_cast<uint8_t>(value);
        p[1] = static_cast<uint8_t>(value >> 8);
        p[2] = static_cast<uint8_t>(value >> 16);
    });
}

void RBM_DrawLine32(RBM* bitmap, int16_t x0, int16_t y0, int16_t x1, int16_t y1, int32_t pen)
{
    if (!bitmap->pixels)
        return;
    uint32_t value = RBM_PenToPixel24(bitmap, pen);
    walk_line(bitmap, x0, y0, x1, y1, [&](uint8_t* row, int32_t c) {
        // The fourth byte of each pixel keeps what it held.
        uint8_t* p = row + 4 * c;
        p[0] = static_cast<uint8_t>(value);
        p[1] = static_cast<uint8_t>(value >> 8);
        p[2] = static_cast<uint8_t>(value >> 16);
    });
}
