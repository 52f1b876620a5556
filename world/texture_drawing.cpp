/*
 * Gives scripts their fonts, texture bitmaps, wrapped text and 3-D text. Wrapped text goes through
 * the line breaker into a script array of string handles, while 3-D text becomes a root instance
 * with a child per character, placed by the widths in the glyph table. That table is a constant,
 * so the measuring pass and the placing pass agree.
 */
#include "world/texture_drawing.h"

#include <cstring>

#include "engine3d/services.h"
#include "graphics2d/services.h"
#include "script/services.h"

namespace {
constexpr int16_t kFirstGlyphBody = 600;
constexpr int16_t kOtherGlyphBody = 695;
constexpr uint8_t kFirstGlyphCode = 32;
constexpr uint8_t kLastGlyphCode = 127;
constexpr Fixed kGlyphHalfWidth = 0x8000;
constexpr uint32_t kInstNotDrawn = 0x100000;

// Code 65 gets body 600 + 65 - 32 = 633. Code 127 reaches 695, the body that codes outside the
// range share.
constexpr std::array<SAGlyph, kGlyphCodes> build_glyphs()
{
    std::array<SAGlyph, kGlyphCodes> glyphs {};
    for (int code = 0; code < kGlyphCodes; ++code) {
        const bool drawn = code >= kFirstGlyphCode && code <= kLastGlyphCode;
        glyphs[static_cast<size_t>(code)]
            = {static_cast<int16_t>(drawn ? kFirstGlyphBody + code - kFirstGlyphCode : kOtherGlyphBody),
                kGlyphHalfWidth};
    }
    return glyphs;
}
} // namespace

const std::array<SAGlyph, kGlyphCodes> SA_GlyphTable = build_glyphs();

const GUIFont* SA_ScriptFont(int32_t number)
{
    // Built on each call, so it holds the font pointers as they are now.
    GUIFont* const fonts[] = {gFontSmall, gFontHelv13, gFontHelv18, gFontOcr9_12, gFontBz28, gFontBz16};
    return number >= 0 && number < static_cast<int32_t>(std::size(fonts)) ? fonts[number] : nullptr;
}

RBM* SA_MatBitmap(int32_t slot)
{
    return R3D_LockTexture(static_cast<int16_t>(slot), 1);
}

int32_t SA_MatTextArray(const char* text, const GUIFont* font, int32_t limit, uint32_t style)
{
    TextLine lines[kWrapLinesMax];
    const int32_t length = static_cast<int32_t>(std::strlen(text));
    int32_t count = GUI_BreakLines(font, text, length, limit, style, lines);
    if (count < 1) {
        // An empty text is one empty line.
        lines[0] = {0, 0};
        count = 1;
    }
    // The count is at least 1 here, so even an empty text gives the script an array with one
    // element.
    const int32_t array = SE_ArrayAlloc(count);
    if (!array)
        return 0;
    for (int32_t i = 0; i < count; ++i)
        SE_ArrayWrite(
            array, i, SE_MakeStringPart(text + lines[i].start, static_cast<uint32_t>(lines[i].length)));
    return array;
}

B3DInstance* SA_AllocTextInst(const char* text, uint32_t flags)
{
    const size_t length = std::strlen(text);
    Fixed width = 0;
    // Right alignment needs the full width before the first glyph is placed. The cast keeps bytes
    // above 127 from becoming negative indices where char is signed.
    for (size_t i = 0; i < length; ++i)
        width += 2 * SA_GlyphTable[static_cast<uint8_t>(text[i])].halfWidth;
    B3DInstance* root = B3D_InstAlloc();
    if (!root)
        return nullptr;
    B3D_InstSetBody(root, SA_GlyphTable[kTextRootCode].body);
    B3D_InstSetName(root, text); // after the body, which names the record after itself
    B3D_InstSetRot(root, 0, 0, 0);
    root->flags |= kInstNotDrawn;
    // This runs before the glyphs are added, so it hides only the children that came with the
    // root's body; later it would hide the text as well.
    for (ListNode* node = SYS_FirstNode(&root->children); node; node = SYS_NextNode(node))
        B3D_InstOf(node)->flags |= kInstNotDrawn;
    const bool rightAligned = (flags & (SATF_RIGHT_A | SATF_RIGHT_B)) != 0;
    const Fixed py = (flags & SATF_ABOVE) ? kFixedOne : (flags & SATF_MIDDLE) ? 0 : -kFixedOne;
    Fixed advance = 0;
    for (size_t i = 0; i < length; ++i) {
        const SAGlyph& glyph = SA_GlyphTable[static_cast<uint8_t>(text[i])];
        if (B3DInstance* g = B3D_InstAlloc()) {
            B3D_InstSetBody(g, glyph.body);
            // Glyphs are placed by their centres: "AB" lies at 0.5 and 1.5, or right-aligned at
            // -1.5 and -0.5, so that it ends at 0.
            const Fixed px = advance + glyph.halfWidth - (rightAligned ? width : 0);
            B3D_InstSetPos(g, px, py, 0);
            B3D_InstAddToInst(g, root);
            g->flags |= B3DF_BODY_CHILD;
        }
        // Moves on even when no instance could be made, which leaves a gap and keeps the later
        // glyphs in place.
        advance += 2 * glyph.halfWidth;
    }
    return root;
}
