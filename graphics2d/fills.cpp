#include "graphics2d/fills.h"

#include <bit>
#include <cstring>

#include "graphics2d/bitmap.h"
#include "graphics2d/blit_rect.h"
#include "graphics2d/display.h"
#include "graphics2d/hooks.h"
#include "graphics2d/pixel_access.h"
#include "script/services.h"

namespace {

// A rectangle copy between two bitmaps (for a fill, both are the same bitmap).
struct CopyRect {
    int32_t sx, sy, dx, dy, width, height;
};

// Cuts the copy to both bitmaps; false when nothing is left or either bitmap has no pixel address.
bool clip_copy(const RBM* source, const RBM* destination, CopyRect* c)
{
    return source->pixels && destination->pixels
        && RBM_ClipCopy(source, destination, &c->sx, &c->sy, &c->dx, &c->dy, &c->width, &c->height);
}

// The bit of template pixel x in a row of bits.
bool bit_set(const uint8_t* bits, int32_t x)
{
    return bits[x >> 3] & (0x80 >> (x & 7));
}

// ---- Fills

// The byte of a 32-bit pixel that fills and keyed copies leave alone, as a mask of the pixel's word.
constexpr uint32_t kFourthByte = std::endian::native == std::endian::little ? 0xFF000000u : 0x000000FFu;

// The low, middle and high byte of a 24-bit value as the first three bytes of a pixel word.
uint32_t first_three_bytes(uint32_t value)
{
    const uint8_t bytes[4] = {
        static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16), 0};
    uint32_t word;
    std::memcpy(&word, bytes, 4);
    return word;
}

// Four pixels per store, the last 0..3 singly.
void fill8(RBM* bitmap, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t value)
{
    const uint32_t word = value * 0x01010101u;
    for (int32_t r = 0; r < height; ++r) {
        uint8_t* p = RBM_BlitAddress(bitmap, x, y + r);
        int32_t c = 0;
        for (; c + 4 <= width; c += 4)
            std::memcpy(p + c, &word, 4);
        for (; c < width; ++c)
            p[c] = value;
    }
}

// The row fills below work in blocks of a fixed number of pixels, which the compiler turns into vector
// stores, and finish the row one pixel at a time.
constexpr int32_t kFillBlock = 16;

void fill16(RBM* bitmap, int32_t x, int32_t y, int32_t width, int32_t height, uint16_t value)
{
    for (int32_t r = 0; r < height; ++r) {
        uint8_t* p = RBM_BlitAddress(bitmap, x, y + r);
        int32_t c = 0;
        for (; c + kFillBlock <= width; c += kFillBlock)
            for (int32_t k = 0; k < kFillBlock; ++k)
                std::memcpy(p + 2 * (c + k), &value, 2);
        for (; c < width; ++c)
            std::memcpy(p + 2 * c, &value, 2);
    }
}

// Four pixels at a time as three words holding the bytes low, middle, high four times over.
void fill24(RBM* bitmap, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t value)
{
    const uint8_t low = static_cast<uint8_t>(value), middle = static_cast<uint8_t>(value >> 8),
                  high = static_cast<uint8_t>(value >> 16);
    const uint8_t four[12] = {low, middle, high, low, middle, high, low, middle, high, low, middle, high};
    for (int32_t r = 0; r < height; ++r) {
        uint8_t* p = RBM_BlitAddress(bitmap, x, y + r);
        int32_t c = 0;
        for (; c + 4 <= width; c += 4, p += 12)
            std::memcpy(p, four, 12);
        for (; c < width; ++c, p += 3) {
            p[0] = low;
            p[1] = middle;
            p[2] = high;
        }
    }
}

// The first three bytes of each pixel; the fourth keeps what it held.
void fill32(RBM* bitmap, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t value)
{
    const uint32_t word = first_three_bytes(value);
    const auto put = [word](uint8_t* pixel) {
        uint32_t v;
        std::memcpy(&v, pixel, 4);
        v = (v & kFourthByte) | word;
        std::memcpy(pixel, &v, 4);
    };
    for (int32_t r = 0; r < height; ++r) {
        uint8_t* p = RBM_BlitAddress(bitmap, x, y + r);
        int32_t c = 0;
        for (; c + kFillBlock <= width; c += kFillBlock)
            for (int32_t k = 0; k < kFillBlock; ++k)
                put(p + 4 * (c + k));
        for (; c < width; ++c)
            put(p + 4 * c);
    }
}

// The device's raw fill value of a pen for a surface bitmap of the bitmap's depth.
uint32_t surface_fill_value(const RBM* bitmap, int16_t pen)
{
    if (bitmap->depth <= 8)
        return static_cast<uint8_t>(pen);
    if (bitmap->depth <= 16)
        return RBM_PenToPixel16(bitmap, pen);
    return RBM_PenToPixel24(bitmap, pen);
}

// The device's colour fill of a surface bitmap's rectangle, moved onto the client area when the bitmap is
// the primary surface of a window. Every failure raises the script error flag; a lost surface is restored
// with every other one, the texture cache emptied, and the fill made again, a bounded number of times.
void fill_surface(RBM* bitmap, int32_t x, int32_t y, int32_t width, int32_t height, int16_t pen)
{
    DDSurface* surface = RBM_SurfaceOf(bitmap);
    if (!surface || !RBM_ClipRect(bitmap, &x, &y, &width, &height))
        return;
    int32_t sx = 0, sy = 0;
    RBM_AdjustToWindow(nullptr, surface, &sx, &sy, &x, &y, &width, &height);
    if (width <= 0 || height <= 0)
        return;
    const DDRect rect = {x, y, x + width, y + height};
    const uint32_t value = surface_fill_value(bitmap, pen);
    for (int32_t restores = 0;; ++restores) {
        const DDResult r = gDDraw->colorFill(surface, &rect, value);
        if (r == DD_OK)
            return;
        SE_ReportScriptError();
        if (r != DDERR_SURFACELOST || restores >= kMaxRestores || !gDirectDraw
            || gDDraw->restoreAll(gDirectDraw) != DD_OK)
            return;
        GUI_MarkTextureCacheEmpty();
    }
}

void fill_memory(RBM* bitmap, int32_t x, int32_t y, int32_t width, int32_t height, int16_t pen)
{
    if (!bitmap->pixels || !RBM_ClipRect(bitmap, &x, &y, &width, &height))
        return;
    switch (RBM_GetBlitKind(bitmap, nullptr)) {
    case 0:
        fill8(bitmap, x, y, width, height, static_cast<uint8_t>(pen));
        break;
    case 5:
        fill16(bitmap, x, y, width, height, RBM_PenToPixel16(bitmap, pen));
        break;
    case 10:
        fill24(bitmap, x, y, width, height, RBM_PenToPixel24(bitmap, pen));
        break;
    case 24:
        fill32(bitmap, x, y, width, height, RBM_PenToPixel24(bitmap, pen));
        break;
    default:
        break; // planar bitmaps are not filled
    }
}

// ---- Keyed copies

// Offers every source pixel of the copy to `copy`, which copies it when its value is not 0. The value
// decides, not the source's mask plane: a bitmap drawn into after it was made keeps the mask of its
// blank pixels.
template<typename Copy> void keyed_rows(const RBM* source, RBM* destination, const CopyRect& c, Copy copy)
{
    const int32_t sourceBytes = RBM_BlitPixelBytes(source),
                  destinationBytes = RBM_BlitPixelBytes(destination);
    for (int32_t r = 0; r < c.height; ++r) {
        const uint8_t* s = RBM_BlitAddress(source, c.sx, c.sy + r);
        uint8_t* d = RBM_BlitAddress(destination, c.dx, c.dy + r);
        for (int32_t i = 0; i < c.width; ++i)
            copy(d + i * destinationBytes, s + i * sourceBytes);
    }
}

uint16_t load16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

bool three_bytes_zero(const uint8_t* p)
{
    return (p[0] | p[1] | p[2]) == 0;
}

void keyed8(const RBM* source, RBM* destination, CopyRect c)
{
    if (!clip_copy(source, destination, &c))
        return;
    keyed_rows(source, destination, c, [](uint8_t* d, const uint8_t* s) {
        if (*s)
            *d = *s;
    });
}

void keyed_pens8_to16(const RBM* source, RBM* destination, CopyRect c)
{
    const PenTable* table = RBM_SourcePenTable(source, RBMF_PENS16);
    if (!table || !clip_copy(source, destination, &c))
        return;
    keyed_rows(source, destination, c, [table](uint8_t* d, const uint8_t* s) {
        if (*s)
            std::memcpy(d, table + 2 * *s, 2);
    });
}

void keyed16(const RBM* source, RBM* destination, CopyRect c)
{
    if (!clip_copy(source, destination, &c))
        return;
    keyed_rows(source, destination, c, [](uint8_t* d, const uint8_t* s) {
        if (load16(s))
            std::memcpy(d, s, 2);
    });
}

CopyRect copy_rect(int16_t sx, int16_t sy, int16_t dx, int16_t dy, int16_t width, int16_t height)
{
    return {sx, sy, dx, dy, width, height};
}

// ---- Template copies

// Offers each destination pixel under a set template bit to `paint` (the destination row and the
// column). The template's rows of bits are rowStep bytes apart; columns past its row are not read.
template<typename Paint> void template_rows(const RBM* templ, RBM* destination, CopyRect c, Paint paint)
{
    if (!clip_copy(templ, destination, &c))
        return;
    if (templ->rowStep <= 0)
        return;
    const int32_t bitsPerRow = templ->rowStep * 8;
    if (c.sx + c.width > bitsPerRow)
        c.width = bitsPerRow - c.sx;
    for (int32_t r = 0; r < c.height; ++r) {
        const uint8_t* bits = templ->pixels + static_cast<int64_t>(c.sy + r) * templ->rowStep;
        uint8_t* row = destination->pixels + static_cast<int64_t>(c.dy + r) * destination->rowStep;
        for (int32_t i = 0; i < c.width; ++i)
            if (bit_set(bits, c.sx + i))
                paint(row, c.dx + i);
    }
}

void template8(const RBM* templ, RBM* destination, const CopyRect& c, int16_t pen)
{
    const auto value = static_cast<uint8_t>(pen);
    template_rows(templ, destination, c, [value](uint8_t* row, int32_t x) { row[x] = value; });
}

} // namespace

void RBM_RectFill(RBM* bitmap, int16_t x, int16_t y, int16_t width, int16_t height, int16_t pen)
{
    if (!bitmap)
        return;
    if (bitmap->flags & RBMF_SURFACE) {
        fill_surface(bitmap, x, y, width, height, pen);
    } else {
        const int32_t locked = RBM_LockBitmaps(nullptr, bitmap);
        if (locked == 2)
            return;
        if (locked == 1) {
            RBM_UnlockBitmaps(nullptr, bitmap);
            fill_surface(bitmap, x, y, width, height, pen);
        } else {
            fill_memory(bitmap, x, y, width, height, pen);
            RBM_UnlockBitmaps(nullptr, bitmap);
        }
    }
    RBM_MarkDirty(bitmap, x, y, width, height);
}

void RBM_BlitKeyed24(const RBM* source, RBM* destination, int16_t sx, int16_t sy, int16_t dx, int16_t dy,
    int16_t width, int16_t height)
{
    CopyRect c = copy_rect(sx, sy, dx, dy, width, height);
    if (!clip_copy(source, destination, &c))
        return;
    keyed_rows(source, destination, c, [](uint8_t* d, const uint8_t* s) {
        if (!three_bytes_zero(s))
            std::memcpy(d, s, 3);
    });
}

void RBM_BlitKeyed32(const RBM* source, RBM* destination, int16_t sx, int16_t sy, int16_t dx, int16_t dy,
    int16_t width, int16_t height)
{
    CopyRect c = copy_rect(sx, sy, dx, dy, width, height);
    if (!clip_copy(source, destination, &c))
        return;
    keyed_rows(source, destination, c, [](uint8_t* d, const uint8_t* s) {
        if (!three_bytes_zero(s))
            std::memcpy(d, s, 3);
    });
}

void RBM_BlitKeyedPens8To24(const RBM* source, RBM* destination, int16_t sx, int16_t sy, int16_t dx,
    int16_t dy, int16_t width, int16_t height)
{
    CopyRect c = copy_rect(sx, sy, dx, dy, width, height);
    const PenTable* table = RBM_SourcePenTable(source, RBMF_PENS24);
    if (!table || !clip_copy(source, destination, &c))
        return;
    keyed_rows(source, destination, c, [table](uint8_t* d, const uint8_t* s) {
        if (*s)
            std::memcpy(d, table + 3 * *s, 3);
    });
}

void RBM_BlitKeyed(RBM* source, RBM* destination, int16_t sx, int16_t sy, int16_t dx, int16_t dy,
    int16_t width, int16_t height)
{
    if (!source || !destination || RBM_LockBitmaps(source, destination) == 2)
        return;
    const CopyRect c = copy_rect(sx, sy, dx, dy, width, height);
    switch (RBM_GetBlitKind(source, destination)) {
    case 0:
        keyed8(source, destination, c);
        break;
    case 1:
        keyed_pens8_to16(source, destination, c);
        break;
    case 2:
        RBM_BlitKeyedPens8To24(source, destination, sx, sy, dx, dy, width, height);
        break;
    case 5:
        keyed16(source, destination, c);
        break;
    case 10:
        RBM_BlitKeyed24(source, destination, sx, sy, dx, dy, width, height);
        break;
    case 24:
        RBM_BlitKeyed32(source, destination, sx, sy, dx, dy, width, height);
        break;
    default:
        break; // no keyed loop for this pair, 8 to 32 among them
    }
    RBM_UnlockBitmaps(source, destination);
    RBM_MarkDirty(destination, dx, dy, width, height);
}

void RBM_BltTemplate16(const RBM* templ, RBM* destination, int16_t tx, int16_t ty, int16_t dx, int16_t dy,
    int16_t width, int16_t height, int16_t pen)
{
    const uint16_t value = RBM_PenToPixel16(destination, pen);
    template_rows(templ, destination, copy_rect(tx, ty, dx, dy, width, height),
        [value](uint8_t* row, int32_t x) { std::memcpy(row + 2 * x, &value, 2); });
}

void RBM_BltTemplate24(const RBM* templ, RBM* destination, int16_t tx, int16_t ty, int16_t dx, int16_t dy,
    int16_t width, int16_t height, int16_t pen)
{
    const uint32_t value = first_three_bytes(RBM_PenToPixel24(destination, pen));
    template_rows(templ, destination, copy_rect(tx, ty, dx, dy, width, height),
        [value](uint8_t* row, int32_t x) { std::memcpy(row + 3 * x, &value, 3); });
}

void RBM_BltTemplate32(const RBM* templ, RBM* destination, int16_t tx, int16_t ty, int16_t dx, int16_t dy,
    int16_t width, int16_t height, int16_t pen)
{
    const uint32_t value = first_three_bytes(RBM_PenToPixel24(destination, pen));
    template_rows(templ, destination, copy_rect(tx, ty, dx, dy, width, height),
        [value](uint8_t* row, int32_t x) { std::memcpy(row + 4 * x, &value, 3); });
}

void RBM_BltTemplatePlanar(const RBM* templ, RBM* destination, int16_t tx, int16_t ty, int16_t dx, int16_t dy,
    int16_t width, int16_t height, int16_t pen)
{
    const auto bits = static_cast<uint16_t>(pen);
    const int32_t planes = destination->depth;
    const int64_t planeOffset = destination->planeOffset;
    template_rows(templ, destination, copy_rect(tx, ty, dx, dy, width, height), [&](uint8_t* row, int32_t x) {
        const auto bit = static_cast<uint8_t>(0x80 >> (x & 7));
        uint8_t* p = row + (x >> 3);
        for (int32_t k = 0; k < planes; ++k, p += planeOffset) {
            if (k < 16 && ((bits >> k) & 1))
                *p |= bit;
            else
                *p &= static_cast<uint8_t>(~bit);
        }
    });
}

void RBM_BltTemplate(const RBM* templ, RBM* destination, int16_t tx, int16_t ty, int16_t dx, int16_t dy,
    int16_t width, int16_t height, int16_t pen)
{
    if (!templ || !destination)
        return;
    const bool lockHere = !destination->pixels;
    if (lockHere && RBM_LockBitmaps(nullptr, destination) == 2)
        return;
    if (templ->pixels && destination->pixels) {
        switch (RBM_GetBlitKind(destination, nullptr)) {
        case 0:
            template8(templ, destination, copy_rect(tx, ty, dx, dy, width, height), pen);
            break;
        case 5:
            RBM_BltTemplate16(templ, destination, tx, ty, dx, dy, width, height, pen);
            break;
        case 10:
            RBM_BltTemplate24(templ, destination, tx, ty, dx, dy, width, height, pen);
            break;
        case 24:
            RBM_BltTemplate32(templ, destination, tx, ty, dx, dy, width, height, pen);
            break;
        case 15:
            RBM_BltTemplatePlanar(templ, destination, tx, ty, dx, dy, width, height, pen);
            break;
        default:
            break;
        }
    }
    if (lockHere)
        RBM_UnlockBitmaps(nullptr, destination);
    RBM_MarkDirty(destination, dx, dy, width, height);
}
