// fonts: writes a font's glyph sheet and width table from a face.
//   fonts FACE CELL_WIDTH CELL_HEIGHT OUTPUT [FORMAT]   writes OUTPUT.img and OUTPUT.siz; FORMAT is the
//                                                       sheet's picture format: ilbm (default), pack, raw
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tools/fonts/face.h"
#include "tools/fonts/font_writer.h"

namespace {

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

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

} // namespace

int main(int argc, char** argv)
{
    try {
        if (argc != 5 && argc != 6) {
            std::cerr << "usage: fonts FACE CELL_WIDTH CELL_HEIGHT OUTPUT [ilbm|pack|raw]\n";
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
