#pragma once
// The six fonts of the screen resources, written into a folder by the fonts tool from a face of one
// glyph, for tests that run the start-up where the sample data is not. Binaries that include it link
// corvane_tools.

#include <string>

#include "graphics2d/fonts.h"
#include "tests/support/temp_folder.h"
#include "tools/fonts/face.h"
#include "tools/fonts/font_writer.h"

inline void WriteScreenFonts(const TempFolder& folder)
{
    const fonts::Face face = fonts::ParseFace("height 1\nglyph A\n#\n");
    for (const SystemFont& entry : kSystemFonts) {
        const fonts::FontSheet sheet = fonts::RenderFont(face, entry.cellWidth, entry.cellHeight);
        const std::string path = std::string("F/") + entry.name;
        folder.write(path + ".img", fonts::WriteSheet(sheet, fonts::SheetFormat::Ilbm));
        folder.write(path + ".siz", fonts::WriteWidthTable(sheet));
    }
}
