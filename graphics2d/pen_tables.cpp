#include "graphics2d/pen_tables.h"

#include <cstdint>
#include <cstring>

#include "graphics2d/bitmap_mask.h"
#include "graphics2d/display.h"

uint32_t gPenRemapComputed = 0;

namespace {

// The remapping table and the two palettes it was computed from: the picture's entries 1..n-1 and the
// target palette's entries 1..c-1. Both must match for the table to be kept.
struct PenRemap {
    uint8_t table[256];
    uint32_t sourceCount;
    uint32_t source[256 * 3];
    uint32_t targetCount;
    uint32_t target[256 * 3];
    bool valid;
};
PenRemap gPenRemap = {};

uint32_t top_byte(uint32_t fraction)
{
    return fraction >> 24;
}

bool remap_is_current(const RBMPalette* own, uint32_t n, const RBMPalette* target, uint32_t c)
{
    return gPenRemap.valid && gPenRemap.sourceCount == n && gPenRemap.targetCount == c
        && std::memcmp(gPenRemap.source, RBM_PaletteEntry(own, 0), n * 12) == 0
        && std::memcmp(gPenRemap.target, RBM_PaletteEntry(target, 0), c * 12) == 0;
}

void compute_remap(const RBMPalette* own, uint32_t n, const RBMPalette* target, uint32_t c)
{
    const int32_t penShift = RBM_DisplayPenShift();
    std::memset(gPenRemap.table, 0, sizeof gPenRemap.table);
    for (uint32_t j = 1; j < n; ++j) {
        const uint32_t* entry = RBM_PaletteEntry(own, j);
        uint32_t pen = c > 1
            ? RBM_NearestPen(target, 1, c, top_byte(entry[0]), top_byte(entry[1]), top_byte(entry[2]))
            : 0;
        gPenRemap.table[j] = static_cast<uint8_t>(pen << (penShift & 7));
    }
    gPenRemap.sourceCount = n;
    std::memcpy(gPenRemap.source, RBM_PaletteEntry(own, 0), n * 12);
    gPenRemap.targetCount = c;
    std::memcpy(gPenRemap.target, RBM_PaletteEntry(target, 0), c * 12);
    gPenRemap.valid = true;
    ++gPenRemapComputed;
}

void remap_pixels(RBM* bitmap)
{
    // Remapping rewrites bytes and so serves 8-bit chunky bitmaps; planar ones keep their pixels.
    if (!bitmap->pixels || !RBM_IsChunky(bitmap) || bitmap->bytesPerPixel != 1 || bitmap->rowStep <= 0)
        return;
    uint64_t bytes = static_cast<uint64_t>(bitmap->rowStep) * static_cast<uint64_t>(bitmap->height);
    if (bytes > RBM_PixelBytes(bitmap))
        bytes = RBM_PixelBytes(bitmap);
    for (uint64_t i = 0; i < bytes; ++i)
        bitmap->pixels[i] = gPenRemap.table[bitmap->pixels[i]];
}

// The square of the difference of two 8-bit values, from the display's table of squares once the screen
// has one.
int64_t square(int32_t difference, const uint32_t* squares)
{
    const int64_t d = difference < 0 ? -static_cast<int64_t>(difference) : difference;
    return squares && d < kSquaresEntries ? squares[d] : d * d;
}

} // namespace

uint32_t RBM_NearestPen(
    const RBMPalette* palette, uint32_t first, uint32_t end, int32_t red, int32_t green, int32_t blue)
{
    const uint32_t* squares = gDisplay ? gDisplay->squares : nullptr;
    uint32_t best = first;
    int64_t bestDistance = INT64_MAX;
    for (uint32_t pen = first; pen < end; ++pen) {
        const uint32_t* entry = RBM_PaletteEntry(palette, pen);
        const int64_t distance = square(static_cast<int32_t>(top_byte(entry[0])) - red, squares)
            + square(static_cast<int32_t>(top_byte(entry[1])) - green, squares)
            + square(static_cast<int32_t>(top_byte(entry[2])) - blue, squares);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = pen;
            if (distance == 0)
                break;
        }
    }
    return best;
}

void RBM_FillPenTable16(RBM* bitmap)
{
    // Only a table of its own and of this kind: a borrowed one belongs to the bitmap that lent it.
    if (RBM_IsView(bitmap) || !bitmap->penTable || !bitmap->palette
        || bitmap->penTableSize != kPenTable16Size)
        return;
    const ChannelLayout layout = RBM_DisplayChannels(16);
    uint32_t channelBits = 0;
    for (int c = 0; c < 3; ++c)
        channelBits |= ((1u << layout.width[c]) - 1u) << layout.shift[c];
    const uint32_t outside = ~channelBits & 0xffffu;
    const uint32_t count = RBM_PaletteCount256(bitmap->palette);
    for (uint32_t pen = 0; pen < count; ++pen) {
        const uint32_t* entry = RBM_PaletteEntry(bitmap->palette, pen);
        uint32_t value = outside;
        for (int c = 0; c < 3; ++c)
            value |= (entry[c] >> (32 - layout.width[c])) << layout.shift[c];
        RBM_SetPenEntry16(bitmap->penTable, pen, static_cast<uint16_t>(value));
    }
}

void RBM_FillPenTable24(RBM* bitmap)
{
    if (RBM_IsView(bitmap) || !bitmap->penTable || !bitmap->palette
        || bitmap->penTableSize != kPenTable24Size)
        return;
    const ChannelLayout layout = RBM_DisplayChannels(24);
    const uint32_t count = RBM_PaletteCount256(bitmap->palette);
    for (uint32_t pen = 0; pen < count; ++pen) {
        const uint32_t* entry = RBM_PaletteEntry(bitmap->palette, pen);
        uint8_t* out = bitmap->penTable + 3 * pen;
        for (int c = 0; c < 3; ++c)
            out[(layout.shift[c] / 8) % 3] = static_cast<uint8_t>(top_byte(entry[c]));
    }
}

void RBM_RebuildPenTables(RBM* bitmap)
{
    if (!bitmap || RBM_IsView(bitmap) || !bitmap->penTable || !bitmap->palette)
        return;
    // Each fill leaves a table of the other kind's size alone, so at most one of them writes.
    if (bitmap->flags & RBMF_PENS24)
        RBM_FillPenTable24(bitmap);
    if (bitmap->flags & RBMF_PENS16)
        RBM_FillPenTable16(bitmap);
}

void RBM_BuildPenTable(RBM* bitmap, RBMPalette* palette)
{
    if (!bitmap || !palette)
        return;
    if (palette[0] & (RBMP_16BIT | RBMP_24BIT)) {
        RBM_RebuildPenTables(bitmap);
        return;
    }
    if (RBM_IsView(bitmap))
        return;
    const uint32_t c = RBM_PaletteCount256(palette);
    for (RBM* b = bitmap; b; b = b->next) {
        if (RBM_IsView(b))
            break;
        // Pens without a colour of their own (and every pen of a palette of one entry) map to pen 0.
        const uint32_t n = b->palette ? RBM_PaletteCount256(b->palette) : 0;
        if (n <= 1) {
            std::memset(gPenRemap.table, 0, sizeof gPenRemap.table);
            gPenRemap.valid = false;
        } else if (!remap_is_current(b->palette, n, palette, c)) {
            compute_remap(b->palette, n, palette, c);
        }
        remap_pixels(b);
        RBM_BuildMask(b); // pens without a colour became pen 0
        RBM_RebuildPenTables(b);
        RBM_TouchPalette(b);
    }
}
