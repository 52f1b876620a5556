#pragma once
// 3-D text: a text laid out in lines with a 3-D font of one body per character becomes an invisible
// parent instance with one child instance per character. The front end, the model viewer and the game
// world's text instances use it.
//
// A 3-D font is a table of 512 int32: entries 0..255 the body number of each character code, entries
// 256..511 its advance, half the width the character takes on its line (16.16, in the parent's size
// units). The blank, the line end and '#' break lines: "\n" and '#' always, a blank where the next word
// does not fit.

#include <array>
#include <cstdint>

#include "system/services.h"

struct B3DInstance;

constexpr int kB3DFontCodes = 256;
constexpr int kB3DFontEntries = 2 * kB3DFontCodes;
constexpr int kMaxTextLines = 100; // text after the hundredth line is dropped

// The built-in font: every advance 0.5; codes 32..126 are bodies 600..694, the German letters of the
// Latin-1 code page bodies 696..702, every other code body 695.
extern const std::array<int32_t, kB3DFontEntries> gB3DFont;
// The line width the front end and the model viewer pass with it: 100.0.
constexpr Fixed kB3DFontLineWidth = 100 * kFixedOne;

// Layout flags.
constexpr uint32_t B3DTF_CENTRE = 0x2; // each line centred horizontally
constexpr uint32_t B3DTF_RIGHT = 0x4; // each line right-aligned (before B3DTF_CENTRE)
constexpr uint32_t B3DTF_MIDDLE = 0x20; // the block centred vertically
constexpr uint32_t B3DTF_BOTTOM = 0x40; // the block's lower edge on the origin (before B3DTF_MIDDLE)

// One line of a laid-out text: its characters text[start .. start + length) and its measure, the sum of
// twice their advances (a 32-bit sum).
struct B3DTextLine {
    int32_t start;
    int32_t length;
    Fixed measure;
};

// Splits the text into at most kMaxTextLines lines, greedily: a line ends at '\n' or '#' (cut out), or,
// when the text up to the next break character measures the width or more, at its last blank (cut out),
// the word that did not fit starting the next line. A word that alone measures the width or more gets a
// line of its own. Answers the number of lines.
int32_t B3D_SplitTextLines(
    const char* text, const int32_t* font, Fixed width, B3DTextLine lines[kMaxTextLines]);
// The text instance: a parent showing the font's body for '!' (so its size is that body's size), named
// after the text and invisible with the children its body gave it, and one child per character of
// every line, showing the character's body at its place in parent-size units (flag 0x40). Without
// layout flags each line starts at 0 and the lines run downwards from 0, 2.0 apart. Null when the parent
// cannot be allocated.
B3DInstance* B3D_CreateTextInst(const char* text, const int32_t* font, uint32_t flags, Fixed width);
