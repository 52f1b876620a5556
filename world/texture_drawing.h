#pragma once
// Scripts' own displays: drawing into the bitmaps of texture slots, measuring and breaking text in the
// display's fonts, and 3-D text made of one glyph body per character.

#include <array>
#include <cstdint>

#include "system/services.h"

struct B3DInstance;
struct GUIFont;
struct RBM;

// The glyph of a character code: its body and half its width.
struct SAGlyph {
    int16_t body;
    Fixed halfWidth;
};
constexpr int kGlyphCodes = 256;
// Codes 32..127 show bodies 600..695, every other code body 695; every glyph advances 1.0.
extern const std::array<SAGlyph, kGlyphCodes> SA_GlyphTable;
// The body of the text instance's root: the glyph of '!'.
constexpr uint8_t kTextRootCode = 33;

// Layout flags of a text instance.
constexpr uint32_t SATF_RIGHT_A = 0x2; // the text ends at the origin (either bit)
constexpr uint32_t SATF_RIGHT_B = 0x4;
constexpr uint32_t SATF_MIDDLE = 0x20; // its middle on the origin's height
constexpr uint32_t SATF_ABOVE = 0x40; // above the origin (before SATF_MIDDLE); else below it

// The font of a script's font number 0..5, or null.
const GUIFont* SA_ScriptFont(int32_t number);
// The texture slot's bitmap to draw into, or null (slot numbers arrive as 16-bit values).
RBM* SA_MatBitmap(int32_t slot);

// The lines of the text as the script draws them into a bitmap `limit` pixels wide: a new script array of
// string handles (0 for a line whose string could not be made). 0 when no array could be made.
int32_t SA_MatTextArray(const char* text, const GUIFont* font, int32_t limit, uint32_t style);
// A new root instance holding the text as glyph children in one line; null when the root cannot be
// made. The caller places it and puts it into a scene.
B3DInstance* SA_AllocTextInst(const char* text, uint32_t flags);
