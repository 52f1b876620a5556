// Bitmap fonts: the input is a glyph sheet ".img" and its width table ".siz", both as files held in
// memory. Byte 0 and 1 give the cell width and height (1 to 40), byte 2 the options (1: a pre-rendered
// sheet, 2: glyphs copied narrower, 4: no width table, 8: the sheet asked for as 8-bit pens), bytes 3
// and 4 the length of the width table that follows (little-endian); the rest is the sheet.

#include <cstddef>
#include <cstdint>

#include "fuzz/picture_fuzz.h"
#include "graphics2d/fonts.h"
#include "system/bitmap_formats.h"
#include "system/system_base.h"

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
    read_picture(data + tableSize, size - tableSize, "fuzz.img",
        [&] { GUI_CloseFont(GUI_OpenFont("fuzz", cellWidth, cellHeight, loadFlags)); });
    gSystemBase = nullptr;
    return 0;
}
