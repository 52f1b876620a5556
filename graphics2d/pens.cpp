/*
 * Fills the first screen buffer's palette with the GUI colours, derives the shade tables from it
 * and converts colours between RGB and HSV on the way. GUI_InitPens drives the work: base colours
 * and ramps go in unshaded through set_colour, shaded pens through GUI_SetPen, and both end in
 * store_pen, which drops pens the palette block cannot hold. The shade tables and pen tables are
 * computed from the finished entries, so they come after the last pen is set. RBM_CopyPalette
 * carries the result to the second buffer and to the visible bitmap.
 */
#include "graphics2d/pens.h"

#include <cstring>

#include "graphics2d/bitmap.h"
#include "graphics2d/display.h"
#include "graphics2d/pen_tables.h"
#include "graphics2d/screen_resources.h"
#include "system/services.h"

int16_t gPenShadesDark[kShadeDarkRows][kBasePens];
int16_t gPenShadesLight[kShadeLightRows][kBasePens];

namespace {

// The base colours, 12-bit RGB.
constexpr uint16_t kBaseColours[kBasePens] = {0x000, 0x0F0, 0xFFF, 0xFF0, 0xF00, 0x00F, 0xDDD, 0xBBB, 0xAAA,
    0x999, 0x777, 0x666, 0x444, 0x333, 0x111, 0x00F};
// The colours whose brighter and darker shades follow the ramps: green, yellow, red, blue.
constexpr uint16_t kShadeColours[4] = {0x0F0, 0xFF0, 0xF00, 0x00F};
constexpr uint32_t kWhite = 0xFFF;

// Entries a palette block can hold.
uint32_t palette_capacity(const RBM* bitmap)
{
    if (RBM_IsView(bitmap) || !bitmap->palette)
        return 0;
    // Sixteen bytes of the block are not counted as entries and each entry takes 12, so 3088 bytes
    // hold (3088 - 16) / 12 = 256 pens. With a size of 16 or less the header word decides instead.
    if (bitmap->paletteSize > 16)
        return static_cast<uint32_t>(bitmap->paletteSize - 16) / 12;
    if (bitmap->palette[0] & RBMP_TRUECOLOUR)
        return 256;
    return RBM_PaletteCount(bitmap->palette);
}

// A 16-bit channel stored left-justified: the value in both halves of the word.
uint32_t stored_channel(Fixed channel)
{
    if (channel < 0)
        channel = 0;
    // 1.0 is 0x10000, one more than 16 bits hold; it is cut to 0xFFFF and so stored as 0xFFFFFFFF.
    // A half, 0x8000, is stored as 0x80008000.
    if (channel > 0xFFFF)
        channel = 0xFFFF;
    return static_cast<uint32_t>(channel) * 0x10001u;
}

void store_pen(RBM* bitmap, int32_t pen, const Fixed rgb[3])
{
    // Where the block's size is known, the bound is its room and not the count in its header, so a
    // pen can be stored before the header counts it.
    if (!bitmap || pen < 0 || static_cast<uint32_t>(pen) >= palette_capacity(bitmap))
        return;
    uint32_t* entry = RBM_PaletteEntry(bitmap->palette, static_cast<uint32_t>(pen));
    for (int c = 0; c < 3; ++c)
        entry[c] = stored_channel(rgb[c]);
}

void colour_to_rgb(uint32_t colour, Fixed rgb[3])
{
    // Multiplying by 0x1111 repeats the 4-bit digit over 16 bits: 0xD becomes 0xDDDD, and 0xF
    // becomes 0xFFFF, the full channel.
    rgb[0] = static_cast<Fixed>(((colour >> 8) & 0xF) * 0x1111);
    rgb[1] = static_cast<Fixed>(((colour >> 4) & 0xF) * 0x1111);
    rgb[2] = static_cast<Fixed>((colour & 0xF) * 0x1111);
}

void set_colour(int32_t pen, uint32_t colour)
{
    Fixed rgb[3];
    colour_to_rgb(colour, rgb);
    store_pen(gScreenBuffers[0], pen, rgb);
}

Fixed factor_of(int32_t numerator, int32_t denominator)
{
    // The quotient is cut, not rounded: 1/7 gives 65536 / 7 = 9362. The denominator must not be 0;
    // set_shade_pens passes d + 1, d + 2 or g, and g is at least 3 there.
    return static_cast<Fixed>((static_cast<int64_t>(numerator) << 16) / denominator);
}

// The 8-bit value of a 16.16 channel.
int32_t channel_byte(Fixed channel)
{
    int32_t value = channel >> 8;
    return value < 0 ? 0 : (value > 255 ? 255 : value);
}

int16_t nearest_pen(const RBM* bitmap, const Fixed hsv[3])
{
    Fixed rgb[3];
    GUI_HsvToRgb(hsv, rgb);
    // The search covers the pens the header counts, but stops at the end of the block if the
    // header counts more.
    uint32_t count = RBM_PaletteCount(bitmap->palette);
    if (count > palette_capacity(bitmap))
        count = palette_capacity(bitmap);
    return static_cast<int16_t>(RBM_NearestPen(
        bitmap->palette, 0, count, channel_byte(rgb[0]), channel_byte(rgb[1]), channel_byte(rgb[2])));
}

void build_shade_tables(const RBM* bitmap)
{
    // Cleared first, so a palette with room for fewer than 16 pens leaves pen 0 in every cell.
    std::memset(gPenShadesDark, 0, sizeof gPenShadesDark);
    std::memset(gPenShadesLight, 0, sizeof gPenShadesLight);
    if (palette_capacity(bitmap) < kBasePens)
        return;
    for (int p = 0; p < kBasePens; ++p) {
        const uint32_t* entry = RBM_PaletteEntry(bitmap->palette, static_cast<uint32_t>(p));
        const Fixed rgb[3] = {static_cast<Fixed>(entry[0] >> 16), static_cast<Fixed>(entry[1] >> 16),
            static_cast<Fixed>(entry[2] >> 16)};
        Fixed hsv[3];
        R3D_RgbToHsv(rgb, hsv);
        const Fixed hue = hsv[0], saturation = hsv[1], value = hsv[2];
        for (int k = 0; k < kShadeDarkRows; ++k) {
            // Row 0 is the darkest. For value 65535 a step is 2184: row 29 gives 63351, and row 0
            // gives 65535 - 30 * 2184 = 15, the remainder of the division. Smaller results are
            // held at 1.
            Fixed v = value - (kShadeDarkRows - k) * (value / 30);
            Fixed s = saturation - (kShadeDarkRows - k) * (saturation / 30);
            const Fixed shade[3] = {hue, s < 1 ? 1 : s, v < 1 ? 1 : v};
            gPenShadesDark[k][p] = nearest_pen(bitmap, shade);
        }
        // No search here: pens 5 and 15 are both blue, and as the first match wins, a search would
        // answer 5 for pen 15.
        gPenShadesLight[0][p] = static_cast<int16_t>(p);
        for (int k = 1; k < kShadeLightRows; ++k) {
            Fixed v = value + k * ((kFixedOne - value) / 30);
            Fixed s = saturation - k * (saturation / 30);
            const Fixed shade[3] = {hue, s < 1 ? 1 : s, v > 0xFFFF ? 0xFFFF : v};
            gPenShadesLight[k][p] = nearest_pen(bitmap, shade);
        }
    }
}

// The shaded pens from pen 48 on, for a palette of `n` pens: brighter and darker levels of the four shade
// colours, then a grey ramp from white.
void set_shade_pens(int32_t n)
{
    // Pens 0 to 47 are the base colours and the two ramps. With 32 pens nothing is left over and
    // no shade is set.
    const int32_t o = n - 48;
    if (o < 4)
        return;
    // For n = 256: o = 208, g = 156, r = 52 and d = 6. The brighter levels take 6 * 4 pens (48 to
    // 71), the darker ones 7 * 4 (72 to 99), and the greys 155 pens (100 to 254).
    const int32_t g = (o / 4) * 3;
    const int32_t r = o - g;
    const int32_t d = (r / 4) / 2;
    int32_t pen = 48;
    for (int32_t v = 1; v <= d; ++v)
        for (uint16_t colour : kShadeColours)
            GUI_SetPen(pen++, colour, factor_of(v, d + 1));
    for (int32_t v = 1; v <= d + 1; ++v)
        for (uint16_t colour : kShadeColours)
            GUI_SetPen(pen++, colour, -factor_of(v, d + 2));
    for (int32_t j = 1; j <= g - 1; ++j)
        GUI_SetPen(48 + r + j - 1, kWhite, -factor_of(j, g));
}

} // namespace

void GUI_HsvToRgb(const Fixed hsv[3], Fixed rgb[3])
{
    // Both inputs are read before any output is written.
    const Fixed saturation = hsv[1], value = hsv[2];
    if (saturation == 0) {
        rgb[0] = rgb[1] = rgb[2] = value;
        return;
    }
    int64_t hue = hsv[0];
    const int64_t fullTurn = 360 * static_cast<int64_t>(kFixedOne);
    // Just one turn is taken off, so the hue must stay below two turns; the limit on the sector
    // below keeps the table index valid beyond that.
    if (hue >= fullTurn)
        hue -= fullTurn;
    if (hue < 0)
        hue = 0;
    // The whole part of hue / 60 is the sector and the rest the position within it. Hue 120 gives
    // sector 2 and f = 0; at full saturation p and t are then 0, and the row {p, value, t} is pure
    // green.
    const int64_t h = hue / 60;
    int32_t sector = static_cast<int32_t>(h >> 16);
    if (sector > 5)
        sector = 5;
    const Fixed f = static_cast<Fixed>(h & 0xFFFF);
    const Fixed p = SYS_FixMul(value, kFixedOne - saturation);
    const Fixed q = SYS_FixMul(value, kFixedOne - SYS_FixMul(saturation, f));
    const Fixed t = SYS_FixMul(value, kFixedOne - SYS_FixMul(saturation, kFixedOne - f));
    const Fixed table[6][3] = {
        {value, t, p},
        {q, value, p},
        {p, value, t},
        {p, q, value},
        {t, p, value},
        {value, p, q},
    };
    for (int c = 0; c < 3; ++c)
        rgb[c] = table[sector][c];
}

void R3D_RgbToHsv(const Fixed rgb[3], Fixed hsv[3])
{
    const Fixed red = rgb[0], green = rgb[1], blue = rgb[2];
    Fixed max = red > green ? red : green;
    max = max > blue ? max : blue;
    Fixed min = red < green ? red : green;
    min = min < blue ? min : blue;
    hsv[2] = max;
    const Fixed range = max - min;
    // Black has max 0 and must not reach the division.
    hsv[1] = max > 0 ? SYS_FixDiv(range, max) : 0;
    // A grey has range 0, so leaving here also keeps the divisions by range below from dividing by
    // 0.
    if (hsv[1] == 0) {
        hsv[0] = 1;
        return;
    }
    int64_t h;
    if (red == max)
        h = SYS_FixDiv(green - blue, range);
    else if (green == max)
        h = SYS_FixDiv(blue - red, range) + 2 * static_cast<int64_t>(kFixedOne);
    else
        h = SYS_FixDiv(red - green, range) + 4 * static_cast<int64_t>(kFixedOne);
    h *= 60;
    // Negative when red is largest and blue exceeds green: red and blue full with no green gives
    // -1, so -60 degrees, which becomes 300.
    if (h < 0)
        h += 360 * static_cast<int64_t>(kFixedOne);
    hsv[0] = static_cast<Fixed>(h);
}

void GUI_SetPen(int32_t pen, uint32_t colour, Fixed factor)
{
    Fixed rgb[3], hsv[3];
    colour_to_rgb(colour, rgb);
    R3D_RgbToHsv(rgb, hsv);
    Fixed& saturation = hsv[1];
    Fixed& value = hsv[2];
    // Brightening closes the given part of the gap to 1.0, darkening takes that part of the value
    // away, and both wash out the saturation by the same part. A factor of 0 leaves the colour as
    // it is.
    if (factor > 0) {
        value += SYS_FixMul(kFixedOne - value, factor);
        saturation -= SYS_FixMul(saturation, factor);
    } else if (factor < 0) {
        value -= SYS_FixMul(value, -factor);
        saturation -= SYS_FixMul(saturation, -factor);
    }
    value = value <= 1 ? 1 : (value > kFixedOne ? kFixedOne : value);
    // A grey arrives with saturation 0 and leaves with 1, so GUI_HsvToRgb computes it through a
    // sector, not through its shortcut for greys.
    saturation = saturation <= 0 ? 1 : (saturation > kFixedOne ? kFixedOne : saturation);
    GUI_HsvToRgb(hsv, rgb);
    store_pen(gScreenBuffers[0], pen, rgb);
    RBM_TouchPalette(gScreenBuffers[0]);
}

int32_t GUI_InitPens()
{
    RBM* first = gScreenBuffers[0];
    if (!first || RBM_IsView(first) || !first->palette)
        return 0;
    const int buffers = (gDisplay && (gDisplay->flags & VIDF_3) && gScreenBuffers[1]) ? 2 : 1;

    for (int p = 0; p < kBasePens; ++p)
        set_colour(p, kBaseColours[p]);
    for (uint32_t i = 0; i < 16; ++i) {
        // The first ramp runs from green (0x0F0) to red (0xF00), with 0x5A0 at i = 5; the second,
        // from pen 32, runs from blue to red.
        set_colour(static_cast<int32_t>(16 + i), i << 8 | (15 - i) << 4);
        set_colour(static_cast<int32_t>(32 + i), i << 8 | (15 - i));
    }

    const RBM* screen = gDisplay ? gDisplay->visible : nullptr;
    int32_t depth = screen ? screen->depth : first->depth;
    // Deeper screens count as 8 bits, so a 16-bit or 24-bit screen gets a palette of 256 pens.
    depth = depth > 8 ? 8 : depth;
    const int32_t n = 1 << (depth < 1 ? 1 : depth);
    // The header must count the new pens before build_shade_tables runs, because nearest_pen
    // searches no further than that count.
    if (depth >= 5) {
        // The kind bits of a true-colour block stay.
        first->palette[0] = static_cast<uint32_t>(n) << 16 | (first->palette[0] & RBMP_KINDMASK);
        set_shade_pens(n);
    }
    RBM_TouchPalette(first);
    if (buffers == 2)
        RBM_CopyPalette(first, gScreenBuffers[1], 0, 0, -1);

    build_shade_tables(first);
    for (int b = 0; b < buffers; ++b)
        RBM_RebuildPenTables(gScreenBuffers[b]);
    // The answer is 0 without a visible bitmap, even though the buffers' palettes and tables are
    // complete by now.
    if (!gDisplay || !gDisplay->visible)
        return 0;
    return RBM_CopyPalette(first, gDisplay->visible, 0, 0, n);
}

int32_t RBM_CopyPalette(RBM* source, RBM* target, int32_t sourceStart, int32_t targetStart, int32_t count)
{
    if (!source || !target)
        return 0;
    if (source == target)
        return 1;
    if (RBM_IsView(target) || RBM_IsView(source))
        return 0;
    if (!source->palette || !(target->flags & RBMF_OWNPALETTE)
        || (target->palette && target->paletteSize == 0))
        return 0;
    if (sourceStart < 0 || targetStart < 0 || targetStart > 255)
        return 0;
    const int32_t sourceCount = static_cast<int32_t>(RBM_PaletteCount(source->palette));
    // For -1 the room is what the target already counts, or 256 for a true-colour block: 256
    // source entries into a target of 16 from entry 4 on make 12.
    if (count == -1) {
        count = sourceCount - sourceStart;
        const int32_t room = (target->palette && (target->palette[0] & RBMP_TRUECOLOUR))
            ? 256 - targetStart
            : (target->palette ? static_cast<int32_t>(RBM_PaletteCount(target->palette)) : 0) - targetStart;
        if (count > room)
            count = room;
    }
    // Never more than the source holds.
    if (count > sourceCount - sourceStart)
        count = sourceCount - sourceStart;
    // A start past the source's end copies nothing but still succeeds.
    if (count < 0)
        count = 0;

    const int64_t needed = RBM_PaletteBytes(static_cast<uint32_t>(targetStart + count));
    if (needed > target->paletteSize) {
        // With this flag the block is not replaced, so a copy that needs more room fails, while
        // one that fits goes on.
        if (target->flags & RBMF_FILEBLOCK)
            return 0;
        // The cleared memory leaves zero entries in any gap between the old end and targetStart.
        // The old block is freed after its contents are copied, and a failed allocation leaves the
        // target unchanged.
        auto* grown = static_cast<RBMPalette*>(SYS_AllocMem(static_cast<uint32_t>(needed), MEMF_CLEAR));
        if (!grown)
            return 0;
        if (target->palette)
            std::memcpy(grown, target->palette, static_cast<size_t>(target->paletteSize));
        if (target->paletteSize != 0)
            SYS_FreeMem(target->palette, static_cast<uint32_t>(target->paletteSize));
        target->palette = grown;
        target->paletteSize = static_cast<int32_t>(needed);
    }
    std::memmove(RBM_PaletteEntry(target->palette, static_cast<uint32_t>(targetStart)),
        RBM_PaletteEntry(source->palette, static_cast<uint32_t>(sourceStart)),
        static_cast<size_t>(count) * 12);
    const uint32_t end = static_cast<uint32_t>(targetStart + count);
    // The count is raised but never lowered, and the kind bits stay.
    if (RBM_PaletteCount(target->palette) < end)
        target->palette[0] = end << 16 | (target->palette[0] & RBMP_KINDMASK);

    const bool eightBit = RBM_IsChunky(target) && !RBM_HasDepthFlag(target);
    const bool screen = gDisplay && gDisplay->visible == target;
    if (eightBit || screen)
        RBM_RebuildPenTables(target);
    RBM_TouchPalette(target);
    return 1;
}
