#pragma once
// Text drawn with bitmap fonts: styles that add outline, shadow and bold copies of each glyph, colour
// codes inside the text, a right limit that cuts at a whole glyph, measuring, and word wrap into blocks
// of centred lines.
//
// Characters are bytes 0..255 (Windows-1252). The character 27 (ESC) and the one after it take no room
// and draw nothing; while drawing, the second one chooses the text pen (colour codes, kTextColours).

#include <cstdint>

struct GUIFont;
struct RBM;

constexpr uint8_t kTextEscape = 27;
constexpr int kTextEffectsMax = 26; // offsets of every effect of the style table together
constexpr int kWrapLinesMax = 100;

struct TextOffset {
    int8_t dx, dy;
};

// The effect list of a style: the offsets of its effects in table order, the ones drawn in the effect
// pen (outline and shadows) before the `split` index, the glyph and its bold copy after it. One list is
// kept for the whole program and made again when a style with another key comes.
struct TextEffects {
    uint32_t key; // the style bits (& kStyleKeyMask) of the rows the list was made from
    int16_t count;
    int16_t split;
    int16_t minDx, maxDx, minDy, maxDy; // extents over the list, each starting from 0
    TextOffset offsets[kTextEffectsMax];
};
extern TextEffects gTextEffects;

// A colour code and the colour whose nearest pen it selects.
struct TextColour {
    char code;
    uint8_t red, green, blue;
};
constexpr char kTextCallerPenCode = 'X'; // back to the pen the caller passed
constexpr TextColour kTextColours[] = {
    {'0', 0, 0, 0},
    {'B', 85, 85, 255},
    {'C', 0, 255, 255},
    {'G', 85, 255, 85},
    {'M', 255, 0, 255},
    {'R', 255, 85, 85},
    {'W', 255, 255, 255},
    {'Y', 255, 255, 0},
};

// One line of a wrapped text: `length` characters from `start`.
struct TextLine {
    int32_t start;
    int32_t length;
};

// Draws the text with its top-left corner, effects included, at (x, y); the style is or'ed with the
// font's flags. A glyph that would end past the right limit is not drawn, nor anything after it; glyphs
// are clipped to the bitmap. Answers the x at which the next character would start.
int32_t GUI_DrawText(const GUIFont* font, RBM* bitmap, const char* text, int16_t x, int16_t y,
    int16_t rightLimit, int16_t pen, uint32_t style);
// The width of the text: letter spacing plus advance width for every character the font has, plus the
// style's extent from its smallest to its largest dx.
int32_t GUI_TextLength(const GUIFont* font, const char* text, uint32_t style);
// Makes the style's effect list current; answers the line height: cell height plus the dy extent.
int32_t GUI_SetTextStyle(const GUIFont* font, uint32_t style);
// The height of the text wrapped at the width: (line height + line gap) times its lines.
int32_t GUI_WrapText(const GUIFont* font, const char* text, int16_t width, uint32_t style, int16_t lineGap);
// Wraps the text at the width and draws each line centred on centre x, one line height plus the gap
// below the one before, with the right limit at centre x + width / 2. Answers the number of lines.
int32_t GUI_DrawTextBlockCentred(const GUIFont* font, RBM* bitmap, const char* text, int16_t centreX,
    int16_t y, int16_t width, int16_t pen, uint32_t style, int16_t lineGap);

// Wraps the text between left and right and draws its lines left-aligned from top down, one line height
// apart, leaving out lines that would reach below the bitmap. Answers the number of lines laid out
// (those left out included); 0 when the work copy cannot be made.
int32_t GUI_DrawTextBlock(const GUIFont* font, RBM* bitmap, const char* text, int16_t left, int16_t top,
    int16_t right, int16_t pen, uint32_t style);
// The word wrap of all three: breaks `length` characters of the text into at most kWrapLinesMax lines that
// are narrower than `width` where they can be, and answers how many. Words are separated by ' ', '\n'
// and '#'; the last two force a break. A word wider than the line gets lines of its own, and every line
// keeps at least one character, so that nothing is lost however narrow the width.
int32_t GUI_BreakLines(const GUIFont* font, const char* text, int32_t length, int32_t width, uint32_t style,
    TextLine lines[kWrapLinesMax]);
