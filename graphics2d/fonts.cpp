#include "graphics2d/fonts.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "graphics2d/bitmap.h"
#include "graphics2d/bitmap_alloc.h"
#include "graphics2d/display.h"
#include "graphics2d/ilbm_reader.h"
#include "graphics2d/text.h"
#include "system/services.h"

GUIFont* gFontSmall = nullptr;
GUIFont* gFontHelv13 = nullptr;
GUIFont* gFontHelv18 = nullptr;
GUIFont* gFontOcr9_12 = nullptr;
GUIFont* gFontBz28 = nullptr;
GUIFont* gFontBz16 = nullptr;

const SystemFont kSystemFonts[kSystemFontCount] = {
    {&gFontSmall, "small", 16, 7, 0x21},
    {&gFontHelv13, "Helv13", 16, 13, 0x21},
    {&gFontHelv18, "Helv18", 16, 21, 0x21},
    {&gFontOcr9_12, "Ocr9_12", 16, 12, 0x21},
    {&gFontBz28, "bz28", 32, 28, 0x10021},
    {&gFontBz16, "bz16", 16, 16, 0x10021},
};

namespace {

constexpr size_t kPathLength = 260;

// "<path><suffix>"; false when it does not fit.
bool file_name(char (&out)[kPathLength], const char* path, const char* suffix)
{
    const int written = std::snprintf(out, sizeof out, "%s%s", path, suffix);
    return written > 0 && static_cast<size_t>(written) < sizeof out;
}

// What a pre-rendered sheet must not take over from the glyph sheet: how the sheet's pixels are stored.
constexpr uint32_t kStorageFlags = RBMF_CHAIN | RBMF_SURFACE | RBMF_FILEBLOCK | RBMF_SUBIMAGE;
constexpr int32_t kPrerenderedCellAlign = 16;

// Draws every glyph of the font, with the effects of its load-flag style, into a sheet of its own,
// in cells as wide as the widest glyph so drawn (rounded up to 16 pixels) and two pixels higher than the
// font's. Only a planar sheet is kept; without one the font goes on without pre-rendered glyphs.
void make_prerendered_sheet(GUIFont* font)
{
    const uint32_t style = font->loadFlags & ~GUIF_PRERENDERED;
    char one[2] = {0, 0};
    int32_t widest = 0;
    for (int32_t c = font->first; c < font->last; ++c) {
        one[0] = static_cast<char>(c);
        widest = std::max(widest, GUI_TextLength(font, one, font->loadFlags));
    }
    const int32_t cellWidth
        = (widest + kPrerenderedCellAlign - 1) / kPrerenderedCellAlign * kPrerenderedCellAlign;
    const int32_t cellHeight = font->cellHeight + 2;
    const int32_t width = font->glyphsPerRow * cellWidth;
    const int32_t height = font->sheet->height / font->cellHeight * cellHeight;
    font->flags &= ~GUIF_PRERENDERED;
    if (width < 1 || height < 1 || width > INT16_MAX || height > INT16_MAX)
        return;
    RBM* sheet = RBM_AllocBitmap(static_cast<int16_t>(width), static_cast<int16_t>(height),
        font->sheet->depth, font->sheet->flags & ~kStorageFlags);
    if (!sheet)
        return;
    if (sheet->flags & RBMF_CHUNKY) {
        RBM_FreeBitmap(sheet);
        return;
    }
    int32_t left = 0, top = 1;
    for (int32_t c = font->first; c < font->last; ++c) {
        one[0] = static_cast<char>(c);
        GUI_DrawText(font, sheet, one, static_cast<int16_t>(left), static_cast<int16_t>(top),
            static_cast<int16_t>(std::min<int32_t>(left + font->cellWidth + 2, INT16_MAX)), 1, style);
        left += cellWidth;
        if (left + cellWidth > width) {
            left = 0;
            top += cellHeight;
        }
    }
    font->prerendered = sheet;
    font->prerenderedStyle = static_cast<int16_t>(style & kStyleKeyMask);
    font->prerenderedCellWidth = static_cast<int16_t>(cellWidth);
    font->prerenderedCellHeight = static_cast<int16_t>(cellHeight);
    font->flags |= GUIF_PRERENDERED;
}

// The font record with nothing in it yet freed again.
void free_font_record(GUIFont* font)
{
    SYS_FreeMem(font, sizeof(GUIFont));
}

} // namespace

GUIFont* GUI_OpenFont(const char* path, int16_t cellWidth, int16_t cellHeight, uint32_t loadFlags)
{
    char name[kPathLength];
    if (!path || cellWidth < 1 || cellHeight < 1 || !file_name(name, path, ".img"))
        return nullptr;
    auto* font = static_cast<GUIFont*>(SYS_AllocMem(sizeof(GUIFont), MEMF_CLEAR));
    if (!font)
        return nullptr;
    font->flags = loadFlags & kFontFlagMask;
    font->loadFlags = loadFlags;

    const uint32_t request = gSystemBase ? gSystemBase->bitmapFlags[BMW_FONT] : 0;
    font->sheet = RBM_ReadBitmapFile(name, request);
    if (!font->sheet) {
        free_font_record(font);
        return nullptr;
    }

    if (file_name(name, path, ".siz")) {
        if (void* table = SYS_LoadFile(name, 0)) {
            font->widths = static_cast<uint8_t*>(table);
            font->widthsSize = static_cast<int32_t>(gLastFileSize);
            font->flags |= GUIS_PROPORTIONAL;
        }
    }
    if (font->sheet->depth > 1)
        font->flags |= GUIF_COLOURED;

    font->cellWidth = cellWidth;
    font->cellHeight = cellHeight;
    const int32_t perRow = (font->sheet->width + cellWidth - 1) / cellWidth;
    const int32_t rows = font->sheet->height / cellHeight;
    font->glyphsPerRow = static_cast<int16_t>(perRow);
    font->spacing = kFontSpacing;
    font->first = kFontFirstChar;
    const int64_t last = kFontFirstChar + static_cast<int64_t>(perRow) * rows;
    font->last = static_cast<int16_t>(last < kFontLastCharCap ? last : kFontLastCharCap);
    font->effectPen = 0;

    // A sheet without a whole row of cells has no glyphs, and a width table shorter than the sheet's
    // glyphs would be read past its end: such a font does not match its picture and opens as missing.
    const int32_t glyphs = font->last - font->first;
    if (rows < 1 || (font->widths && font->widthsSize < glyphs)) {
        GUI_CloseFont(font);
        return nullptr;
    }
    if (loadFlags & GUIF_PRERENDERED)
        make_prerendered_sheet(font);
    return font;
}

void GUI_CloseFont(GUIFont* font)
{
    if (!font)
        return;
    if (font->widths)
        SYS_FreeMem(font->widths, static_cast<uint32_t>(font->widthsSize));
    RBM_FreeBitmap(font->sheet);
    RBM_FreeBitmap(font->prerendered);
    free_font_record(font);
}

int32_t GUI_OpenSystemFonts()
{
    const char* pattern = gSystemBase && gSystemBase->description
        ? gSystemBase->description->patterns[PAT_FONT]
        : gSystemDescription.patterns[PAT_FONT];
    for (const SystemFont& entry : kSystemFonts) {
        char path[kPathLength];
        std::snprintf(path, sizeof path, pattern, entry.name);
        *entry.font = GUI_OpenFont(path, entry.cellWidth, entry.cellHeight, entry.loadFlags);
        if (!*entry.font)
            return 0;
    }
    if (gDisplay)
        gDisplay->defaultFont = gFontSmall;
    return 1;
}

void GUI_CloseSystemFonts()
{
    if (gDisplay && gDisplay->defaultFont == gFontSmall)
        gDisplay->defaultFont = nullptr;
    for (const SystemFont& entry : kSystemFonts) {
        GUI_CloseFont(*entry.font);
        *entry.font = nullptr;
    }
}
