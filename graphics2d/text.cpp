#include "graphics2d/text.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "graphics2d/bitmap.h"
#include "graphics2d/blit_rect.h"
#include "graphics2d/display.h"
#include "graphics2d/fills.h"
#include "graphics2d/font.h"
#include "graphics2d/pen_tables.h"
#include "graphics2d/pixel_access.h"
#include "system/services.h"

TextEffects gTextEffects = {};

namespace {

// The style table in its order: outline, the eight shadows, then the glyph and its bold copy.
struct EffectRow {
    uint32_t bit;
    int8_t count;
    TextOffset offsets[8];
};
constexpr EffectRow kEffectRows[] = {
    {GUIS_OUTLINE, 8, {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}}},
    {GUIS_SHADOW_UP, 1, {{0, -2}}},
    {GUIS_SHADOW_UPRIGHT, 3, {{2, -2}, {1, -2}, {2, -1}}},
    {GUIS_SHADOW_RIGHT, 1, {{2, 0}}},
    {GUIS_SHADOW_DOWNRIGHT, 3, {{2, 2}, {1, 2}, {2, 1}}},
    {GUIS_SHADOW_DOWN, 1, {{0, 2}}},
    {GUIS_SHADOW_DOWNLEFT, 3, {{-2, 2}, {-1, 2}, {-2, 1}}},
    {GUIS_SHADOW_LEFT, 1, {{-2, 0}}},
    {GUIS_SHADOW_UPLEFT, 3, {{-2, -2}, {-1, -2}, {-2, -1}}},
    {GUIS_GLYPH, 1, {{0, 0}}},
    {GUIS_BOLD, 1, {{1, 0}}},
};
// The rows drawn in the effect pen come first.
constexpr int kEffectPenRows = 9;

void build_effects(uint32_t key)
{
    TextEffects& list = gTextEffects;
    list = {};
    for (int row = 0; row < static_cast<int>(std::size(kEffectRows)); ++row) {
        const EffectRow& effect = kEffectRows[row];
        if (!(key & effect.bit))
            continue;
        list.key |= effect.bit;
        for (int i = 0; i < effect.count; ++i)
            list.offsets[list.count++] = effect.offsets[i];
        if (row < kEffectPenRows)
            list.split = list.count;
    }
    for (int i = 0; i < list.count; ++i) {
        list.minDx = std::min<int16_t>(list.minDx, list.offsets[i].dx);
        list.maxDx = std::max<int16_t>(list.maxDx, list.offsets[i].dx);
        list.minDy = std::min<int16_t>(list.minDy, list.offsets[i].dy);
        list.maxDy = std::max<int16_t>(list.maxDy, list.offsets[i].dy);
    }
}

// The width of `length` characters (ESC pairs and characters the font lacks take no room), plus the
// style's dx extent.
int32_t text_length(const GUIFont* font, const uint8_t* text, int32_t length, uint32_t style)
{
    const uint32_t effective = style | font->flags;
    int32_t width = 0;
    for (int32_t i = 0; i < length; ++i) {
        const uint8_t c = text[i];
        if (c == kTextEscape) {
            ++i;
            continue;
        }
        if (GUI_FontHasGlyph(font, c))
            width += font->spacing + GUI_AdvanceWidth(font, c, effective);
    }
    GUI_SetTextStyle(font, style);
    return width + gTextEffects.maxDx - gTextEffects.minDx;
}

// The pen a colour code selects in the bitmap: nearest to its colour in the bitmap's palette, or in the
// screen's when the bitmap has none (a view, or no entries). Other codes keep the current pen.
int16_t colour_code_pen(const RBM* bitmap, uint8_t code, int16_t current, int16_t callerPen)
{
    if (code == kTextCallerPenCode)
        return callerPen;
    for (const TextColour& colour : kTextColours) {
        if (static_cast<uint8_t>(colour.code) != code)
            continue;
        const RBMPalette* palette = !RBM_IsView(bitmap) ? bitmap->palette : nullptr;
        if (!palette || RBM_PaletteCount256(palette) == 0) {
            const RBM* screen = RBM_ScreenBitmap();
            palette = screen && !RBM_IsView(screen) ? screen->palette : nullptr;
        }
        if (!palette || RBM_PaletteCount256(palette) == 0)
            return current;
        return static_cast<int16_t>(
            RBM_NearestPen(palette, 0, RBM_PaletteCount256(palette), colour.red, colour.green, colour.blue));
    }
    return current;
}

// Where each character's glyph lies on the sheet, worked out once for the cell layout last drawn with,
// so that drawing divides nothing per glyph.
struct GlyphOrigins {
    int16_t glyphsPerRow, cellWidth, cellHeight, first;
    int32_t x[256], y[256];
};

const GlyphOrigins& glyph_origins(const GUIFont* font)
{
    static GlyphOrigins origins = {};
    if (origins.glyphsPerRow != font->glyphsPerRow || origins.cellWidth != font->cellWidth
        || origins.cellHeight != font->cellHeight || origins.first != font->first) {
        origins.glyphsPerRow = font->glyphsPerRow;
        origins.cellWidth = font->cellWidth;
        origins.cellHeight = font->cellHeight;
        origins.first = font->first;
        for (int32_t c = 0; c < 256; ++c)
            if (c >= font->first && font->glyphsPerRow > 0)
                GUI_GlyphOrigin(font, static_cast<uint32_t>(c), &origins.x[c], &origins.y[c]);
    }
    return origins;
}

// Cuts a glyph's copy to the sheet and the bitmap, so that no glyph reads past the sheet or writes
// outside the bitmap, and the pen position (which may run past 16 bits) reaches the copies only inside
// the bitmap. Most glyphs lie inside both and are answered at once.
inline bool clip_glyph(const RBM* sheet, const RBM* bitmap, int32_t* sx, int32_t* sy, int32_t* dx,
    int32_t* dy, int32_t* w, int32_t* h)
{
    if (*dx >= 0 && *dy >= 0 && *dx + *w <= bitmap->width && *dy + *h <= bitmap->height
        && *sx + *w <= sheet->width && *sy + *h <= sheet->height && *w > 0 && *h > 0)
        return true;
    return RBM_ClipCopy(sheet, bitmap, sx, sy, dx, dy, w, h);
}

// One glyph at (px, py) for the offsets [from, to) of the effect list, in the pen; a coloured sheet is
// copied once with its own colours, whatever the offsets.
void draw_glyph(const GUIFont* font, const GlyphOrigins& origins, RBM* bitmap, uint8_t c, int32_t copyWidth,
    int32_t px, int32_t py, int from, int to, int16_t pen)
{
    const int32_t gx = origins.x[c], gy = origins.y[c];
    RBM* sheet = font->sheet;
    if (font->flags & GUIF_COLOURED) {
        int32_t sx = gx, sy = gy, dx = px, dy = py, w = copyWidth, h = font->cellHeight - 1;
        if (clip_glyph(sheet, bitmap, &sx, &sy, &dx, &dy, &w, &h))
            RBM_BlitKeyed(sheet, bitmap, static_cast<int16_t>(sx), static_cast<int16_t>(sy),
                static_cast<int16_t>(dx), static_cast<int16_t>(dy), static_cast<int16_t>(w),
                static_cast<int16_t>(h));
        return;
    }
    for (int i = from; i < to; ++i) {
        const TextOffset offset = gTextEffects.offsets[i];
        int32_t sx = gx, sy = gy, dx = px + offset.dx, dy = py + offset.dy, w = copyWidth,
                h = font->cellHeight - 1;
        if (clip_glyph(sheet, bitmap, &sx, &sy, &dx, &dy, &w, &h))
            RBM_BltTemplate(sheet, bitmap, static_cast<int16_t>(sx), static_cast<int16_t>(sy),
                static_cast<int16_t>(dx), static_cast<int16_t>(dy), static_cast<int16_t>(w),
                static_cast<int16_t>(h), pen);
    }
}

// One walk over the text, drawing the offsets [from, to) of each glyph at (x0, y0) onwards. In the text
// pass colour codes choose the pen. Answers the pen position after the last glyph drawn.
int32_t draw_pass(const GUIFont* font, RBM* bitmap, const uint8_t* text, int32_t length, int32_t x0,
    int32_t y0, int32_t rightLimit, uint32_t style, int from, int to, int16_t pen, bool textPass)
{
    const int16_t callerPen = pen;
    const GlyphOrigins& origins = glyph_origins(font);
    int32_t px = x0;
    for (int32_t i = 0; i < length; ++i) {
        const uint8_t c = text[i];
        if (c == kTextEscape) {
            if (++i < length && textPass)
                pen = colour_code_pen(bitmap, text[i], pen, callerPen);
            continue;
        }
        if (!GUI_FontHasGlyph(font, c))
            continue;
        const int32_t advance = GUI_AdvanceWidth(font, c, style);
        if (advance == 0)
            continue;
        if (px + font->spacing + advance > rightLimit)
            break;
        draw_glyph(font, origins, bitmap, c, GUI_CopyWidth(font, advance, style), px, y0, from, to, pen);
        px += font->spacing + advance;
    }
    return px;
}

int32_t draw_text(const GUIFont* font, RBM* bitmap, const uint8_t* text, int32_t length, int32_t x, int32_t y,
    int32_t rightLimit, int16_t pen, uint32_t style)
{
    const uint32_t effective = style | font->flags;
    RBM_LockBitmaps(nullptr, bitmap);
    GUI_SetTextStyle(font, effective);
    const TextEffects& list = gTextEffects;
    const int32_t x0 = x - list.minDx, y0 = y - list.minDy;
    int32_t px = x0;
    if (list.split > 0)
        px = draw_pass(
            font, bitmap, text, length, x0, y0, rightLimit, effective, 0, list.split, font->effectPen, false);
    if (list.split < list.count)
        px = draw_pass(
            font, bitmap, text, length, x0, y0, rightLimit, effective, list.split, list.count, pen, true);
    RBM_UnlockBitmaps(nullptr, bitmap);
    if (px > x0)
        RBM_MarkDirty(
            bitmap, x, y, px - x0 + list.maxDx - list.minDx, font->cellHeight + list.maxDy - list.minDy);
    return px;
}

bool is_separator(uint8_t c)
{
    return c == ' ' || c == '\n' || c == '#';
}

bool forces_break(uint8_t c)
{
    return c == '\n' || c == '#';
}

// The most characters of the line, at least one, that are narrower than the limit.
int32_t longest_fitting(
    const GUIFont* font, const uint8_t* line, int32_t length, int32_t limit, uint32_t style)
{
    int32_t fit = 1;
    for (int32_t n = 2; n <= length; ++n) {
        if (text_length(font, line, n, style) >= limit)
            break;
        fit = n;
    }
    return fit;
}

// The text in a work buffer of the memory layer; null when it cannot be had.
uint8_t* work_copy(const char* text, int32_t* length)
{
    *length = static_cast<int32_t>(std::strlen(text));
    auto* copy = static_cast<uint8_t*>(SYS_AllocMem(static_cast<uint32_t>(*length) + 1, 0));
    if (copy)
        std::memcpy(copy, text, static_cast<size_t>(*length) + 1);
    return copy;
}

} // namespace

int32_t GUI_SetTextStyle(const GUIFont* font, uint32_t style)
{
    const uint32_t key = style & kStyleKeyMask;
    if (key != gTextEffects.key)
        build_effects(key);
    return font->cellHeight + gTextEffects.maxDy - gTextEffects.minDy;
}

int32_t GUI_TextLength(const GUIFont* font, const char* text, uint32_t style)
{
    return text_length(
        font, reinterpret_cast<const uint8_t*>(text), static_cast<int32_t>(std::strlen(text)), style);
}

int32_t GUI_DrawText(const GUIFont* font, RBM* bitmap, const char* text, int16_t x, int16_t y,
    int16_t rightLimit, int16_t pen, uint32_t style)
{
    return draw_text(font, bitmap, reinterpret_cast<const uint8_t*>(text),
        static_cast<int32_t>(std::strlen(text)), x, y, rightLimit, pen, style);
}

int32_t GUI_BreakLines(const GUIFont* font, const char* chars, int32_t length, int32_t width, uint32_t style,
    TextLine lines[kWrapLinesMax])
{
    const auto* text = reinterpret_cast<const uint8_t*>(chars);
    int32_t count = 0;
    int32_t lineStart = 0, scan = 0, lastBlank = -1;
    while (count < kWrapLinesMax) {
        int32_t cut = scan;
        while (cut < length && !is_separator(text[cut]))
            ++cut;
        const int32_t lineLength = cut - lineStart;
        // Every line keeps at least one character: a line of one character (or none) fits whatever its
        // width, so that a width below one character still moves on.
        const bool fits = lineLength <= 1 || text_length(font, text + lineStart, lineLength, style) < width;
        if (fits) {
            if (cut == length) {
                lines[count++] = {lineStart, lineLength};
                break;
            }
            if (forces_break(text[cut])) {
                lines[count++] = {lineStart, lineLength};
                lineStart = scan = cut + 1;
                lastBlank = -1;
            } else {
                lastBlank = cut;
                scan = cut + 1;
            }
        } else if (lastBlank >= 0) {
            lines[count++] = {lineStart, lastBlank - lineStart};
            lineStart = scan = lastBlank + 1;
            lastBlank = -1;
        } else {
            // One word wider than the line: as much of it as fits (one character at least), the rest on
            // the next line.
            const int32_t fit = longest_fitting(font, text + lineStart, lineLength, width, style);
            lines[count++] = {lineStart, fit};
            lineStart = scan = lineStart + fit;
        }
    }
    return count;
}

int32_t GUI_WrapText(const GUIFont* font, const char* text, int16_t width, uint32_t style, int16_t lineGap)
{
    int32_t length;
    uint8_t* work = work_copy(text, &length);
    if (!work)
        return 0;
    TextLine lines[kWrapLinesMax];
    const int32_t count
        = GUI_BreakLines(font, reinterpret_cast<const char*>(work), length, width, style, lines);
    SYS_FreeMem(work, static_cast<uint32_t>(length) + 1);
    return (GUI_SetTextStyle(font, style) + lineGap) * count;
}

int32_t GUI_DrawTextBlockCentred(const GUIFont* font, RBM* bitmap, const char* text, int16_t centreX,
    int16_t y, int16_t width, int16_t pen, uint32_t style, int16_t lineGap)
{
    const int32_t rightLimit = centreX + width / 2;
    const int32_t lineHeight = GUI_SetTextStyle(font, style) + lineGap;
    int32_t length;
    uint8_t* work = work_copy(text, &length);
    if (!work)
        return 0;
    TextLine lines[kWrapLinesMax];
    const int32_t count
        = GUI_BreakLines(font, reinterpret_cast<const char*>(work), length, width, style, lines);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* line = work + lines[i].start;
        const int32_t lineWidth = text_length(font, line, lines[i].length, style);
        draw_text(font, bitmap, line, lines[i].length, centreX - lineWidth / 2, y + i * lineHeight,
            rightLimit, pen, style);
    }
    SYS_FreeMem(work, static_cast<uint32_t>(length) + 1);
    return count;
}

int32_t GUI_DrawTextBlock(const GUIFont* font, RBM* bitmap, const char* text, int16_t left, int16_t top,
    int16_t right, int16_t pen, uint32_t style)
{
    int32_t length;
    uint8_t* work = work_copy(text, &length);
    if (!work)
        return 0;
    TextLine lines[kWrapLinesMax];
    const int32_t count = GUI_BreakLines(
        font, reinterpret_cast<const char*>(work), length, static_cast<int16_t>(right - left), style, lines);
    const int32_t lineHeight = GUI_SetTextStyle(font, style);
    for (int32_t j = 0; j < count; ++j) {
        if (top + lineHeight * (j + 1) > bitmap->height)
            break;
        draw_text(font, bitmap, work + lines[j].start, lines[j].length, left, top + lineHeight * j, right,
            pen, style);
    }
    SYS_FreeMem(work, static_cast<uint32_t>(length) + 1);
    return count;
}
