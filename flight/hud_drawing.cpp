/*
 * Draws lines and single pixels into bitmaps whose pixel format is known only at run time. A line
 * is first cut to the bitmap in wide arithmetic, and a part that survives is then drawn by format
 * under a lock. A pixel is checked against the bitmap's bounds before the lock, and the pixel
 * memory is tested only under it. Coordinates are narrowed to 16 bits after these checks, so
 * callers may pass positions far outside the bitmap.
 */
#include "flight/hud_drawing.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "graphics2d/services.h"

namespace {

// Bounds the loop in HUD_ClipLine: a pass either returns or moves one endpoint onto a border, so a
// handful is enough. Running out counts as nothing visible.
constexpr int32_t kClipRounds = 10;

// Outcode bits: above, below, right of, left of the bitmap.
constexpr uint32_t kAbove = 1, kBelow = 2, kRight = 4, kLeft = 8;

// Zero means inside. A point beyond a corner carries two bits: (-1, -1) gives kAbove | kLeft = 9.
uint32_t outcode(int64_t h, int64_t v, int64_t width, int64_t height)
{
    uint32_t code = 0;
    if (h < 0)
        code |= kLeft;
    if (h >= width)
        code |= kRight;
    if (v < 0)
        code |= kAbove;
    if (v >= height)
        code |= kBelow;
    return code;
}

// (a * b) / c truncated toward zero; the product may need more than 64 bits.
int64_t scaled(int64_t a, int64_t b, int64_t c)
{
    return static_cast<int64_t>(static_cast<__int128>(a) * b / c);
}

// Writes a clipped line by the bitmap's pixel format, locked, and marks its bounding rectangle.
void draw_line(RBM* bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t pen)
{
    if (RBM_LockBitmaps(nullptr, bitmap) == 2)
        return;
    const auto a = static_cast<int16_t>(x1), b = static_cast<int16_t>(y1);
    const auto c = static_cast<int16_t>(x2), d = static_cast<int16_t>(y2);
    switch (RBM_GetBlitKind(nullptr, bitmap)) {
    case 0:
        RBM_DrawLine8(bitmap, a, b, c, d, pen);
        break;
    case 5:
        RBM_DrawLine16(bitmap, a, b, c, d, pen);
        break;
    case 10:
        RBM_DrawLine24(bitmap, a, b, c, d, pen);
        break;
    case 24:
        RBM_DrawLine32(bitmap, a, b, c, d, pen);
        break;
    default: // bit planes take no lines
        break;
    }
    RBM_UnlockBitmaps(nullptr, bitmap);
    // Both ends are drawn, hence the + 1: columns 3 to 7 are 5 wide. The minimum and absolute
    // values are needed because the ends come in either order.
    RBM_MarkDirty(bitmap, std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1) + 1, std::abs(y2 - y1) + 1);
}

void write_pixel(RBM* bitmap, int32_t px, int32_t py, int32_t pen)
{
    uint8_t* row = RBM_Row(bitmap, py);
    switch (RBM_GetBlitKind(nullptr, bitmap)) {
    case 0:
        row[px] = static_cast<uint8_t>(pen);
        break;
    case 5: {
        const uint16_t value = RBM_PenToPixel16(bitmap, pen);
        std::memcpy(row + 2 * px, &value, 2);
        break;
    }
    case 10:
        RBM_WritePixel24(bitmap, static_cast<int16_t>(px), static_cast<int16_t>(py), pen);
        break;
    // A pixel takes four bytes here, but only the low three are stored; the fourth keeps its
    // value.
    case 24: {
        const uint32_t value = RBM_PenToPixel24(bitmap, pen);
        uint8_t* p = row + 4 * px;
        p[0] = static_cast<uint8_t>(value);
        p[1] = static_cast<uint8_t>(value >> 8);
        p[2] = static_cast<uint8_t>(value >> 16);
        break;
    }
    case 15: {
        // The leftmost pixel of a byte is its high bit: px = 10 selects byte 1, mask 0x20. Bit n
        // of the pen then sets or clears that mask in plane n, leaving the other seven pixels
        // alone.
        const uint8_t bit = static_cast<uint8_t>(0x80 >> (px % 8));
        uint8_t* byte = row + px / 8;
        for (int32_t plane = 0; plane < bitmap->depth; ++plane, byte += bitmap->planeOffset)
            *byte = static_cast<uint8_t>((pen >> plane) & 1 ? *byte | bit : *byte & ~bit);
        break;
    }
    default:
        break;
    }
}

} // namespace

int32_t HUD_ClipLine(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2, const RBM* bitmap)
{
    const int64_t width = bitmap->width, height = bitmap->height;
    int64_t ax = *x1, ay = *y1, bx = *x2, by = *y2;
    // g stays the outcode of the first point, which moves only by being swapped.
    uint32_t g = outcode(ax, ay, width, height);
    for (int32_t round = 0; round < kClipRounds; ++round) {
        uint32_t o = outcode(bx, by, width, height);
        // Both ends lie beyond the same border, so no part can be visible. Passing this test also
        // keeps the divisors below from being zero, as the ends are then on different sides of the
        // border being cut.
        if (o & g)
            return 0;
        if (!o) {
            if (!g) {
                *x1 = static_cast<int32_t>(ax);
                *y1 = static_cast<int32_t>(ay);
                *x2 = static_cast<int32_t>(bx);
                *y2 = static_cast<int32_t>(by);
                return 1;
            }
            // The second point is inside and the first is not, so they change places and the code
            // below handles one end only. The caller may therefore get the ends back in exchanged
            // order.
            std::swap(ax, bx);
            std::swap(ay, by);
            o = g;
            g = 0;
        }
        // The point outside (always the second) moves onto the border of its first outcode bit.
        if (o & kAbove) {
            // From (10, 10) to (20, -10), bx changes by 10 * -10 / 20 = -5, which gives (15, 0). A
            // vertical line keeps its column.
            if (ax != bx)
                bx += scaled(bx - ax, by, ay - by);
            by = 0;
        } else if (o & kBelow) {
            if (ax != bx)
                bx += scaled(ax - bx, by - height + 1, by - ay);
            by = height - 1;
        } else if (o & kRight) {
            if (ay != by)
                by += scaled(ay - by, bx - width + 1, bx - ax);
            bx = width - 1;
        } else {
            if (ay != by)
                by += scaled(by - ay, bx, ax - bx);
            bx = 0;
        }
    }
    return 0;
}

void HUD_DrawClippedLine(RBM* bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t pen)
{
    if (bitmap && HUD_ClipLine(&x1, &y1, &x2, &y2, bitmap))
        draw_line(bitmap, x1, y1, x2, y2, pen);
}

void SA_DrawLineToSymbol(
    RBM* bitmap, int32_t, int32_t, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t pen)
{
    HUD_DrawClippedLine(bitmap, x1, y1, x2, y2, pen);
}

void HUD_PlotPixel(RBM* bitmap, int32_t px, int32_t py, int32_t pen)
{
    HUD_PlotPixelClipped(bitmap, px, py, pen);
}

void HUD_PlotPixelClipped(RBM* bitmap, int32_t px, int32_t py, int32_t pen)
{
    if (!bitmap || px < 0 || py < 0 || px >= bitmap->width || py >= bitmap->height)
        return;
    if (RBM_LockBitmaps(nullptr, bitmap) == 2)
        return;
    if (bitmap->pixels)
        write_pixel(bitmap, px, py, pen);
    RBM_UnlockBitmaps(nullptr, bitmap);
    RBM_MarkDirty(bitmap, px, py, -42, pen);
}
