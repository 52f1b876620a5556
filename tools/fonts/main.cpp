// fonts: writes a font's glyph sheet and width table from a face, and opens fonts to check them.
//   fonts FACE CELL_WIDTH CELL_HEIGHT OUTPUT [FORMAT]   writes OUTPUT.img and OUTPUT.siz; FORMAT is the
//                                                       sheet's picture format: ilbm (default), pack, raw
//   fonts info PATH CELL_WIDTH CELL_HEIGHT [FLAGS]      opens the font PATH (the files PATH.img and
//                                                       PATH.siz, named as the game names its files in
//                                                       the working folder) as the game opens it (FLAGS
//                                                       in hex, default 0x21) and prints what it holds
//   fonts preview FACE CELL_WIDTH CELL_HEIGHT OUTPUT.png  the sheet as a PNG picture, to look at
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include "graphics2d/bitmap.h"
#include "graphics2d/fonts.h"
#include "system/services.h"
#include "tools/fonts/face.h"
#include "tools/fonts/font_writer.h"
#include "tools/images/png.h"
#include "tools/tool_kit/tool_kit.h"

namespace {

using tool_kit::read_file;

void write_file(const std::string& path, const std::string& bytes)
{
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent);
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

int16_t cell_size(const char* text)
{
    const int value = std::stoi(text);
    if (value < 1 || value > 256)
        throw std::runtime_error(std::string("bad cell size ") + text);
    return static_cast<int16_t>(value);
}

int info(const char* path, int16_t cellWidth, int16_t cellHeight, uint32_t flags)
{
    static SystemBase base {};
    base.description = &gSystemDescription;
    gSystemBase = &base;
    R3D_SetDefaultFormats();
    GUIFont* font = GUI_OpenFont(path, cellWidth, cellHeight, flags);
    if (!font) {
        std::cerr << "fonts: cannot open " << path << "\n";
        return 1;
    }
    std::printf("%s: sheet %d x %d, %d plane(s), cells %d x %d, %d a row, characters %d to %d, "
                "%d widths, flags 0x%x\n",
        path, font->sheet->width, font->sheet->height, font->sheet->depth, font->cellWidth, font->cellHeight,
        font->glyphsPerRow, font->first, font->last - 1, font->widthsSize, font->flags);
    const int status = font->sheet->depth == 1 && !(font->flags & GUIF_COLOURED) ? 0 : 1;
    GUI_CloseFont(font);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        if (argc >= 5 && std::string(argv[1]) == "info")
            return info(argv[2], cell_size(argv[3]), cell_size(argv[4]),
                argc >= 6 ? static_cast<uint32_t>(std::stoul(argv[5], nullptr, 16)) : 0x21u);
        if (argc == 6 && std::string(argv[1]) == "preview") {
            const fonts::Face face = fonts::ParseFace(read_file(argv[2]));
            write_file(argv[5],
                images::WritePng(fonts::RenderFont(face, cell_size(argv[3]), cell_size(argv[4])).picture));
            return 0;
        }
        if (argc != 5 && argc != 6) {
            std::cerr << "usage: fonts FACE CELL_WIDTH CELL_HEIGHT OUTPUT [ilbm|pack|raw]\n"
                         "       fonts info PATH CELL_WIDTH CELL_HEIGHT [FLAGS]\n"
                         "       fonts preview FACE CELL_WIDTH CELL_HEIGHT OUTPUT.png\n";
            return 2;
        }
        const fonts::Face face = fonts::ParseFace(read_file(argv[1]));
        const fonts::FontSheet sheet = fonts::RenderFont(face, cell_size(argv[2]), cell_size(argv[3]));
        const fonts::SheetFormat format = fonts::ParseSheetFormat(argc == 6 ? argv[5] : "ilbm");
        const std::string output = argv[4];
        write_file(output + ".img", fonts::WriteSheet(sheet, format));
        write_file(output + ".siz", fonts::WriteWidthTable(sheet));
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "fonts: " << e.what() << "\n";
        return 1;
    }
}
