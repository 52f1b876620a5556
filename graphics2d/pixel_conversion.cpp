/*
 * Converts bitmap pixels between formats, from the file's channel layout into the display's, and
 * averages them down to half size. Rows are reached through RBM_Row, so source and target may
 * differ in row spacing. RBM_ConvertPixels and RBM_Convert565 lock the bitmaps themselves and
 * unlock them again; the halving functions take no lock and need pixel addresses that are already
 * valid. After pixels change, RBM_BuildMask is run on the written bitmap, except after a byte
 * reorder, which changes no pixel's set of byte values. The 8-bit halving is the odd one out: pens
 * cannot be averaged, so it goes through colours and back to the nearest pen.
 */
#include "graphics2d/pixel_conversion.h"

#include <cstring>

#include "graphics2d/bitmap.h"
#include "graphics2d/bitmap_mask.h"
#include "graphics2d/display.h"
#include "graphics2d/pen_tables.h"
#include "graphics2d/pixel_access.h"

namespace {

const uint8_t* pixel_at(const RBM* bitmap, int32_t x, int32_t y)
{
    // The product is widened to 64 bits before it is added to the row address.
    return RBM_Row(bitmap, y) + static_cast<int64_t>(x) * bitmap->bytesPerPixel;
}

// Copied bytewise, so the address needs no 2-byte alignment and the buffer is never read through a
// pointer of another type.
uint16_t load16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void store16(uint8_t* p, uint16_t v)
{
    std::memcpy(p, &v, 2);
}

// Every row of a bitmap into one of the same format and size, through both bitmaps' row offsets: the
// pixels of a chunky bitmap, each plane's rows of a planar one (the planes both have).
void copy_same_format(const RBM* source, RBM* target)
{
    if (RBM_IsChunky(source)) {
        // The width's bytes only: the target's rows may be shorter than the source's rowBytes.
        const size_t bytes = static_cast<size_t>(source->width) * static_cast<size_t>(source->bytesPerPixel);
        for (int32_t y = 0; y < source->height; ++y)
            std::memcpy(RBM_Row(target, y), RBM_Row(source, y), bytes);
        return;
    }
    // Only the planes and row bytes both bitmaps have are copied; further planes of a deeper
    // target keep their old content.
    const int32_t planes = source->depth < target->depth ? source->depth : target->depth;
    const size_t bytes
        = static_cast<size_t>(source->rowBytes < target->rowBytes ? source->rowBytes : target->rowBytes);
    for (int32_t k = 0; k < planes; ++k)
        for (int32_t y = 0; y < source->height; ++y)
            std::memcpy(RBM_Row(target, y) + static_cast<int64_t>(k) * target->planeOffset,
                RBM_Row(source, y) + static_cast<int64_t>(k) * source->planeOffset, bytes);
}

// Keeps the top 5, 6 and 5 bits of red, green and blue, without rounding. Blue 0xFF, green 0x80,
// red 0x40 gives 0x4000 | 0x0400 | 0x001F = 0x441F. The result is in the file layout, not yet the
// display's.
void bgr_to_565(const RBM* source, RBM* target)
{
    const int32_t width = source->width;
    for (int32_t y = 0; y < source->height; ++y) {
        const uint8_t* s = RBM_Row(source, y);
        uint8_t* d = RBM_Row(target, y);
        for (int32_t x = 0; x < width; ++x) {
            const uint16_t value
                = static_cast<uint16_t>((s[3 * x + 2] >> 3) << 11 | (s[3 * x + 1] >> 2) << 5 | s[3 * x] >> 3);
            store16(d + 2 * x, value);
        }
    }
}

// The fourth byte of each target pixel is left as it was.
void bgr_to_bgrx(const RBM* source, RBM* target)
{
    const int32_t width = source->width;
    for (int32_t y = 0; y < source->height; ++y) {
        const uint8_t* s = RBM_Row(source, y);
        uint8_t* d = RBM_Row(target, y);
        for (int32_t x = 0; x < width; ++x) {
            d[4 * x] = s[3 * x];
            d[4 * x + 1] = s[3 * x + 1];
            d[4 * x + 2] = s[3 * x + 2];
        }
    }
}

// Moves each 5-6-5 channel so that its top bit lands on the top bit of the display's channel, then
// masks off what does not belong. It works in place and is not repeatable: a second pass would
// shift pixels that are already converted.
void convert_16(RBM* bitmap, const ChannelLayout& layout)
{
    // One past the top bit of red, green and blue in 5-6-5.
    static constexpr int32_t kTop[3] = {16, 11, 5};
    int32_t distance[3];
    uint32_t mask[3];
    for (int c = 0; c < 3; ++c) {
        // Positive means left, otherwise right. For a 5-5-5 layout (shifts 10, 5, 0) the distances
        // are -1, -1 and 0, so 0xFFFF becomes 0x7C00 | 0x03E0 | 0x001F = 0x7FFF, and a lone lowest
        // green bit, 0x0020, becomes 0.
        distance[c] = layout.shift[c] + layout.width[c] - kTop[c];
        mask[c] = ((1u << layout.width[c]) - 1u) << layout.shift[c];
    }
    for (int32_t y = 0; y < bitmap->height; ++y) {
        uint8_t* p = RBM_Row(bitmap, y);
        for (int32_t x = 0; x < bitmap->width; ++x, p += 2) {
            const uint32_t pixel = load16(p);
            uint32_t value = 0;
            for (int c = 0; c < 3; ++c)
                value |= distance[c] > 0 ? RBM_ShiftLeftMask(pixel, distance[c], mask[c])
                                         : RBM_ShiftRightMask(pixel, -distance[c], mask[c]);
            store16(p, static_cast<uint16_t>(value));
        }
    }
}

// Serves 3- and 4-byte pixels alike, as only the step differs; a fourth byte is not touched.
void convert_bytes(RBM* bitmap, const ChannelLayout& layout)
{
    // Bit shifts become byte positions: 16 gives 2, 8 gives 1, 0 gives 0. The remainder keeps the
    // index within the three colour bytes.
    const int32_t red = (layout.shift[0] / 8) % 3, green = (layout.shift[1] / 8) % 3,
                  blue = (layout.shift[2] / 8) % 3;
    const int32_t bpp = bitmap->bytesPerPixel;
    for (int32_t y = 0; y < bitmap->height; ++y) {
        uint8_t* p = RBM_Row(bitmap, y);
        for (int32_t x = 0; x < bitmap->width; ++x, p += bpp) {
            // All three are read before any is written, because the target positions overlap the
            // source positions.
            const uint8_t b0 = p[0], b1 = p[1], b2 = p[2];
            p[red] = b2;
            p[green] = b1;
            p[blue] = b0;
        }
    }
}

// Source coordinates of a target pixel's 2 x 2 block, clamped to the source.
int32_t clamp_to(int32_t v, int32_t size)
{
    // With a source width of 5, target column 2 asks for columns 4 and 5 and gets 4 twice.
    return v < size ? v : size - 1;
}

// Empty sources are refused because clamp_to would turn a size of 0 into index -1. The target's
// size is not compared with the source's; clamping keeps the reads inside the source.
bool halving_fits(const RBM* source, const RBM* target)
{
    return source && target && source->pixels && target->pixels && source->width > 0 && source->height > 0;
}

// Averages each of the three colour bytes over the 2 x 2 block, rounding down. The channel order
// does not matter, since each byte position is averaged on its own.
void halve_bytes(const RBM* source, RBM* target)
{
    if (!halving_fits(source, target))
        return;
    for (int32_t j = 0; j < target->height; ++j) {
        const int32_t y0 = clamp_to(2 * j, source->height), y1 = clamp_to(2 * j + 1, source->height);
        uint8_t* out = RBM_Row(target, j);
        for (int32_t i = 0; i < target->width; ++i, out += target->bytesPerPixel) {
            const int32_t x0 = clamp_to(2 * i, source->width), x1 = clamp_to(2 * i + 1, source->width);
            const uint8_t* a = pixel_at(source, x0, y0);
            const uint8_t* b = pixel_at(source, x1, y0);
            const uint8_t* c = pixel_at(source, x0, y1);
            const uint8_t* d = pixel_at(source, x1, y1);
            // Four bytes add up to at most 1020, so the quotient fits a byte; 10, 11, 11, 11 gives
            // 43 >> 2 = 10.
            for (int k = 0; k < 3; ++k)
                out[k] = static_cast<uint8_t>((a[k] + b[k] + c[k] + d[k]) >> 2);
        }
    }
}

// The colour of a pen as red, green, blue bytes: from a 3-byte pen table (its bytes in the display's
// channel positions), else from a palette.
bool pen_colour(const RBM* tables, const RBMPalette* palette, uint32_t pen, int32_t rgb[3])
{
    // A view's own table is not used. The pen is not checked against the table's length, so the
    // table must cover every pen passed in.
    if (tables && !RBM_IsView(tables) && (tables->flags & RBMF_PENS24) && tables->penTable) {
        const ChannelLayout layout = RBM_DisplayChannels(24);
        const uint8_t* entry = tables->penTable + 3 * pen;
        for (int c = 0; c < 3; ++c)
            rgb[c] = entry[(layout.shift[c] / 8) % 3];
        return true;
    }
    if (palette && pen < RBM_PaletteCount256(palette)) {
        const uint32_t* entry = RBM_PaletteEntry(palette, pen);
        // Palette channels are 32 bits wide with the significant byte on top: 0x80000000 gives
        // 128.
        for (int c = 0; c < 3; ++c)
            rgb[c] = static_cast<int32_t>(entry[c] >> 24);
        return true;
    }
    // An unknown pen counts as black, so a caller that ignores the result still adds defined
    // values.
    rgb[0] = rgb[1] = rgb[2] = 0;
    return false;
}

} // namespace

// Both bitmaps must exist, as their sizes are read without a test. Unequal sizes or an unsupported
// pair of formats leave the target unchanged and return 0.
int32_t RBM_ConvertPixels(RBM* source, RBM* target)
{
    // A failed lock leaves nothing locked, so there is nothing to undo here.
    if (RBM_LockBitmaps(source, target) == 2)
        return 0;
    int32_t done = 0;
    if (source->width == target->width && source->height == target->height && source->pixels
        && target->pixels) {
        const int sourceFormat = RBM_FormatRow(source), targetFormat = RBM_FormatRow(target);
        done = 1;
        if (sourceFormat == targetFormat)
            copy_same_format(source, target);
        else if (sourceFormat == RBM_FORMAT24 && targetFormat == RBM_FORMAT16)
            bgr_to_565(source, target);
        else if (sourceFormat == RBM_FORMAT24 && targetFormat == RBM_FORMAT32)
            bgr_to_bgrx(source, target);
        else
            done = 0;
        if (done)
            RBM_BuildMask(target);
    }
    RBM_UnlockBitmaps(source, target);
    return done;
}

// Acts only when the bitmap's format suits the display depth: 16-bit pixels on a 16-bit display,
// 24- or 32-bit pixels on a 24- or 32-bit one. The second parameter is ignored. Call it once per
// loaded image, since the pixels do not record which layout they are in.
void RBM_Convert565(RBM* bitmap, int32_t)
{
    if (!bitmap || RBM_LockBitmaps(nullptr, bitmap) == 2)
        return;
    const int32_t displayDepth = RBM_DisplayDepth();
    const int format = RBM_FormatRow(bitmap);
    if (bitmap->pixels && displayDepth == 16 && format == RBM_FORMAT16) {
        const ChannelLayout layout = RBM_DisplayChannels(16);
        // When the display already uses the file layout the pixels stay as they are.
        if (std::memcmp(&layout, &kLayout565, sizeof layout) != 0) {
            convert_16(bitmap, layout);
            RBM_BuildMask(bitmap); // channels cut to fewer bits can leave a pixel 0
        }
    } else if (bitmap->pixels && (displayDepth == 24 || displayDepth == 32)
        && (format == RBM_FORMAT24 || format == RBM_FORMAT32)) {
        const ChannelLayout layout = RBM_DisplayChannels(24);
        if (std::memcmp(&layout, &kLayoutBgr, sizeof layout) != 0)
            convert_bytes(bitmap, layout);
    }
    RBM_UnlockBitmaps(nullptr, bitmap);
}

void RBM_HalveBitmap32(const RBM* source, RBM* target)
{
    halve_bytes(source, target);
    RBM_BuildMask(target);
}

void RBM_HalveBitmap24(const RBM* source, RBM* target)
{
    halve_bytes(source, target);
    RBM_BuildMask(target);
}

// Averages inside the packed pixel, channel by channel, using the display's 16-bit layout; the
// pixels must therefore already have been through RBM_Convert565.
void RBM_HalveBitmap16(const RBM* source, RBM* target)
{
    if (!halving_fits(source, target))
        return;
    const ChannelLayout layout = RBM_DisplayChannels(16);
    for (int32_t j = 0; j < target->height; ++j) {
        const int32_t y0 = clamp_to(2 * j, source->height), y1 = clamp_to(2 * j + 1, source->height);
        uint8_t* out = RBM_Row(target, j);
        for (int32_t i = 0; i < target->width; ++i, out += 2) {
            const int32_t x0 = clamp_to(2 * i, source->width), x1 = clamp_to(2 * i + 1, source->width);
            const uint32_t self = load16(pixel_at(source, x0, y0));
            const uint32_t below = load16(pixel_at(source, x0, y1));
            const uint32_t belowRight = load16(pixel_at(source, x1, y1));
            uint32_t value = 0;
            for (int c = 0; c < 3; ++c) {
                const uint32_t m = (1u << layout.width[c]) - 1u;
                const int32_t s = layout.shift[c];
                // The weights 1, 2 and 1 add up to 4, so the result never exceeds the channel's
                // mask and cannot spill into its neighbour. Channel values 10, 20 and 30 below,
                // self and below right give 80 >> 2 = 20.
                const uint32_t v
                    = (((below >> s) & m) + 2 * ((self >> s) & m) + ((belowRight >> s) & m)) >> 2;
                value |= v << s;
            }
            store16(out, static_cast<uint16_t>(value));
        }
    }
    RBM_BuildMask(target);
}

// Looks up the colours of the four pens, averages them and searches the palette for the nearest
// pen, once per target pixel.
void RBM_HalveBitmap8(const RBM* source, RBM* target)
{
    if (!halving_fits(source, target))
        return;
    const RBM* screen = RBM_ScreenBitmap();
    const bool own = !RBM_IsView(source);
    // The colour table and the palette are chosen separately, each from the source if it has its
    // own and otherwise from the screen. Views are passed over for both.
    const RBM* tables = own && source->penTable && (source->flags & RBMF_PENS24) ? source : screen;
    const RBMPalette* palette = own && source->palette ? source->palette : nullptr;
    if (!palette && screen && !RBM_IsView(screen))
        palette = screen->palette;
    const uint32_t count = palette ? RBM_PaletteCount256(palette) : 0;
    for (int32_t j = 0; j < target->height; ++j) {
        const int32_t y0 = clamp_to(2 * j, source->height), y1 = clamp_to(2 * j + 1, source->height);
        uint8_t* out = RBM_Row(target, j);
        for (int32_t i = 0; i < target->width; ++i) {
            const int32_t x0 = clamp_to(2 * i, source->width), x1 = clamp_to(2 * i + 1, source->width);
            const uint8_t pens[4] = {*pixel_at(source, x0, y0), *pixel_at(source, x1, y0),
                *pixel_at(source, x0, y1), *pixel_at(source, x1, y1)};
            int32_t sum[3] = {0, 0, 0};
            for (uint8_t pen : pens) {
                int32_t rgb[3];
                pen_colour(tables, palette, pen, rgb);
                for (int c = 0; c < 3; ++c)
                    sum[c] += rgb[c];
            }
            // Without a palette there is nothing to search, and the target is filled with pen 0.
            out[i] = count ? static_cast<uint8_t>(
                         RBM_NearestPen(palette, 0, count, sum[0] >> 2, sum[1] >> 2, sum[2] >> 2))
                           : 0;
        }
    }
    RBM_BuildMask(target);
}

void RBM_HalveBitmapByKind(const RBM* source, RBM* target)
{
    switch (RBM_GetBlitKind(source, target)) {
    case 0:
        RBM_HalveBitmap8(source, target);
        break;
    case 5:
        RBM_HalveBitmap16(source, target);
        break;
    case 10:
        RBM_HalveBitmap24(source, target);
        break;
    case 24:
        RBM_HalveBitmap32(source, target);
        break;
    default:
        break;
    }
}
