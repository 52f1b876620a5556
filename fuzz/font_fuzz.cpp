// Bitmap fonts: the input is a glyph sheet ".img" and its width table ".siz", both as files held in
// memory. Byte 0 and 1 give the cell width and height (1 to 40), byte 2 the options (1: a pre-rendered
// sheet, 2: glyphs copied narrower, 4: no width table, 8: the sheet asked for as 8-bit pens), bytes 3
// and 4 the length of the width table that follows (little-endian); the rest is the sheet. A font that
// opens draws every character, with effects and colour codes, across the edges of small bitmaps of each
// format, and is measured and wrapped.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/picture_fuzz.h"
#include "graphics2d/fonts.h"
#include "graphics2d/text.h"
#include "system/bitmap_formats.h"
#include "system/system_base.h"

namespace {

// Every character from 1 to 255, blanks and forced breaks among them, and a colour code.
const std::string& all_characters()
{
    static const std::string text = [] {
        std::string t = "\x1bR";
        for (int c = 1; c < 256; ++c)
            t += static_cast<char>(c);
        return t + "\x1b";
    }();
    return text;
}

void draw_everywhere(const GUIFont* font)
{
    const std::string& text = all_characters();
    const std::string slice = text.substr(60, 40);
    const uint32_t style = GUIS_GLYPH | GUIS_OUTLINE | GUIS_SHADOW_DOWNLEFT | GUIS_BOLD;
    const uint32_t formats[] = {RBMF_CHUNKY | RBMF_OWNPALETTE, RBMF_CHUNKY | RBMF_32BIT, RBMF_OWNPALETTE};
    for (uint32_t flags : formats) {
        RBM* bitmap = RBM_AllocBitmap(23, 9, 2, flags);
        if (!bitmap)
            continue;
        GUI_DrawText(font, bitmap, text.c_str(), -5, -3, 20, 3, GUIS_GLYPH);
        GUI_DrawText(font, bitmap, text.c_str(), 17, 6, 32000, 1, style);
        GUI_DrawTextBlockCentred(font, bitmap, slice.c_str(), 11, -2, 9, 2, style, 1);
        RBM_FreeBitmap(bitmap);
    }
    GUI_TextLength(font, text.c_str(), style);
    GUI_WrapText(font, slice.c_str(), 0, style, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    const int16_t cellWidth = static_cast<int16_t>(data[0] % 40 + 1);
    const int16_t cellHeight = static_cast<int16_t>(data[1] % 40 + 1);
    const uint8_t options = data[2];
    size_t tableSize = static_cast<size_t>(data[3] | data[4] << 8);
    data += 5;
    size -= 5;
    if (tableSize > size)
        tableSize = size;
    uint32_t loadFlags = GUIS_GLYPH | GUIS_PROPORTIONAL;
    if (options & 1)
        loadFlags |= GUIF_PRERENDERED | GUIS_OUTLINE;
    if (options & 2)
        loadFlags |= GUIS_NARROW;

    static SystemBase base;
    base = SystemBase {};
    base.description = &gSystemDescription;
    gSystemBase = &base;
    R3D_SetDefaultFormats();
    if (options & 8)
        base.bitmapFlags[BMW_FONT] |= RBMF_CHUNKY;

    PLAT_RemoveMemoryFiles();
    if (!(options & 4))
        set_fuzz_file("fuzz.siz", data, tableSize);
    read_picture(data + tableSize, size - tableSize, "fuzz.img", [&] {
        GUIFont* font = GUI_OpenFont("fuzz", cellWidth, cellHeight, loadFlags);
        if (font)
            draw_everywhere(font);
        GUI_CloseFont(font);
    });
    gSystemBase = nullptr;
    return 0;
}
