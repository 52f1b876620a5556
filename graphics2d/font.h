#pragma once
// The bitmap font record: a glyph sheet of equal cells with an optional table of advance widths, and the
// text style bits that drawing reads from it. Where a glyph lies on the sheet and how wide it is drawn
// are answered here; opening and closing a font is fonts.h's, drawing and measuring text text.h's.

#include <cstdint>

struct RBM;

// Text style bits (a style is also the load flags of a font). Effects draw extra offset copies of a glyph.
constexpr uint32_t GUIS_GLYPH = 0x1; // the glyph itself, in the text pen
constexpr uint32_t GUIS_OUTLINE = 0x2; // eight copies around the glyph, in the effect pen
constexpr uint32_t GUIS_BOLD = 0x4; // a second copy one pixel to the right, in the text pen
constexpr uint32_t GUIS_PROPORTIONAL = 0x20; // advance widths from the width table
constexpr uint32_t GUIS_SHADOW_UP = 0x40;
constexpr uint32_t GUIS_SHADOW_UPRIGHT = 0x80;
constexpr uint32_t GUIS_SHADOW_RIGHT = 0x100;
constexpr uint32_t GUIS_SHADOW_DOWNRIGHT = 0x200;
constexpr uint32_t GUIS_SHADOW_DOWN = 0x400;
constexpr uint32_t GUIS_SHADOW_DOWNLEFT = 0x800;
constexpr uint32_t GUIS_SHADOW_LEFT = 0x1000;
constexpr uint32_t GUIS_SHADOW_UPLEFT = 0x2000;
constexpr uint32_t GUIS_NARROW = 0x10000; // glyphs are copied one pixel narrower than the cell
// Font flags that are no effects.
// The font holds a pre-rendered sheet: every glyph drawn once more, with the effects of the load-flag
// style, into a planar sheet of its own with cells as wide as the widest glyph so drawn (rounded up to 16
// pixels) and two pixels higher than the font's. As a load flag: make one.
constexpr uint32_t GUIF_PRERENDERED = 0x10;
constexpr uint32_t GUIF_COLOURED = 0x8000; // the glyph sheet holds coloured glyphs, not a 1-bit mask

// The load flags that become font flags: 0x10, 0x20 and everything from 0x4000 up; never the effects.
constexpr uint32_t kFontFlagMask = 0xFFFFC030;
// The style bits that choose an effect list.
constexpr uint32_t kStyleKeyMask = 0x3FCF;

constexpr int16_t kFontSpacing = 1; // letter spacing of every font
constexpr int16_t kFontFirstChar = 32;
constexpr int16_t kFontLastCharCap = 255;

// A bitmap font, allocated cleared; owned by whoever opened it, freed with GUI_CloseFont.
struct GUIFont {
    RBM* sheet; // the glyph sheet of the ".img" file
    int16_t cellWidth;
    int16_t cellHeight;
    int16_t glyphsPerRow; // (sheet width + cell width - 1) / cell width
    uint32_t flags; // font flags: load flags & kFontFlagMask, plus GUIS_PROPORTIONAL and GUIF_COLOURED
    RBM* prerendered; // the pre-rendered sheet, while GUIF_PRERENDERED is set
    int16_t spacing; // added to every advance width
    int16_t first; // the first character with a glyph
    int16_t last; // characters from `first` up to, not including, `last` have glyphs
    uint8_t* widths; // the ".siz" file: one advance width per glyph from `first`, or null
    int32_t widthsSize; // its size in bytes
    int16_t effectPen; // the pen of outlines and shadows
    int16_t prerenderedStyle; // the style the pre-rendered sheet was drawn with (& kStyleKeyMask)
    int16_t prerenderedCellWidth;
    int16_t prerenderedCellHeight;
    uint32_t loadFlags; // as given to GUI_OpenFont; also the font's text style
};

// True when the font has a glyph for the character.
inline bool GUI_FontHasGlyph(const GUIFont* font, uint32_t character)
{
    return character >= static_cast<uint32_t>(font->first) && character < static_cast<uint32_t>(font->last);
}

// The advance width of a character the font has, under the effective style: the width-table entry with
// GUIS_PROPORTIONAL, else the cell width. A font without a table (or a table too short for the
// character) advances by the cell width, whatever the style asks.
inline int32_t GUI_AdvanceWidth(const GUIFont* font, uint32_t character, uint32_t style)
{
    const uint32_t glyph = character - static_cast<uint32_t>(font->first);
    if ((style & GUIS_PROPORTIONAL) && font->widths && glyph < static_cast<uint32_t>(font->widthsSize))
        return font->widths[glyph];
    return font->cellWidth;
}

// The width a glyph is copied with: the advance width, or the cell width - 1 under GUIS_NARROW.
inline int32_t GUI_CopyWidth(const GUIFont* font, int32_t advance, uint32_t style)
{
    return (style & GUIS_NARROW) ? font->cellWidth - 1 : advance;
}

// The top-left pixel of a character's glyph on the sheet: one pixel right of and below its cell's corner.
inline void GUI_GlyphOrigin(const GUIFont* font, uint32_t character, int32_t* x, int32_t* y)
{
    const int32_t glyph = static_cast<int32_t>(character) - font->first;
    *x = (glyph % font->glyphsPerRow) * font->cellWidth + 1;
    *y = (glyph / font->glyphsPerRow) * font->cellHeight + 1;
}
