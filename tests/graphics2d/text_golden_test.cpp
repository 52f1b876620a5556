// A line of text drawn with the sample face, compared with its golden picture in golden/. Set
// CORVANE_UPDATE_GOLDEN=1 to write the picture anew from what is drawn (then look at it before committing
// it); a picture that does not match is written beside the temporary folder for a look.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "graphics2d/bitmap.h"
#include "graphics2d/bitmap_alloc.h"
#include "graphics2d/fonts.h"
#include "graphics2d/text.h"
#include "system/services.h"
#include "tests/graphics2d/test_screen.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_system_base.h"
#include "tools/fonts/face.h"
#include "tools/fonts/font_writer.h"
#include "tools/images/png.h"

namespace {

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The colours of an 8-bit bitmap's pens.
images::Picture picture_of(const RBM* bitmap)
{
    images::Picture picture;
    picture.width = bitmap->width;
    picture.height = bitmap->height;
    picture.trueColour = true;
    for (int32_t y = 0; y < bitmap->height; ++y)
        for (int32_t x = 0; x < bitmap->width; ++x) {
            const uint32_t* entry = RBM_PaletteEntry(bitmap->palette, RBM_Row(bitmap, y)[x]);
            picture.pixels.push_back({static_cast<uint8_t>(entry[0] >> 24),
                static_cast<uint8_t>(entry[1] >> 24), static_cast<uint8_t>(entry[2] >> 24)});
        }
    return picture;
}

// Pixels whose channels differ by more than `tolerance` somewhere; every pixel when the sizes differ.
size_t differing_pixels(const images::Picture& a, const images::Picture& b, int tolerance)
{
    if (a.width != b.width || a.height != b.height)
        return a.pixels.size() > b.pixels.size() ? a.pixels.size() : b.pixels.size();
    size_t count = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const images::Rgb p = a.pixels[i], q = b.pixels[i];
        if (std::abs(p.r - q.r) > tolerance || std::abs(p.g - q.g) > tolerance
            || std::abs(p.b - q.b) > tolerance)
            ++count;
    }
    return count;
}

void set_pen(RBM* bitmap, int pen, uint8_t r, uint8_t g, uint8_t b)
{
    uint32_t* entry = RBM_PaletteEntry(bitmap->palette, static_cast<uint32_t>(pen));
    entry[0] = r * 0x01010101u;
    entry[1] = g * 0x01010101u;
    entry[2] = b * 0x01010101u;
}

} // namespace

TEST(TextGolden, ALineOfTheSampleFaceMatchesItsPicture)
{
    TempFolder folder(true);
    TestSystemBase system;
    R3D_SetDefaultFormats();
    // The sample face as the game's "Helv13" (16 by 13 cells, proportional widths).
    const fonts::FontSheet sheet = fonts::RenderFont(
        fonts::ParseFace(read_file(std::string(CORVANE_SOURCE_DIR) + "/sampledata/fonts/face.txt")), 16, 13);
    folder.write("F/Helv13.img", fonts::WriteSheet(sheet, fonts::SheetFormat::Pack));
    folder.write("F/Helv13.siz", fonts::WriteWidthTable(sheet));
    GUIFont* font = GUI_OpenFont("F/Helv13", 16, 13, 0x21);
    ASSERT_NE(font, nullptr);

    // A dark blue field; the text in yellow with a black drop shadow, a colour code turning it red-pink.
    BitmapPtr bitmap(RBM_AllocBitmap(200, 20, 8, RBMF_CHUNKY | RBMF_OWNPALETTE));
    set_pen(bitmap.get(), 0, 16, 24, 72);
    set_pen(bitmap.get(), 1, 255, 230, 60);
    set_pen(bitmap.get(), 2, 0, 0, 0);
    set_pen(bitmap.get(), 3, 255, 85, 85);
    for (int pen = 4; pen < 256; ++pen)
        set_pen(bitmap.get(), pen, 128, 128, 128);
    font->effectPen = 2;
    const std::string text = "Gr\xfc\xdf"
                             "e aus \x1bRCORVANE!";
    const int32_t end
        = GUI_DrawText(font, bitmap.get(), text.c_str(), 4, 2, 196, 1, GUIS_GLYPH | GUIS_SHADOW_DOWNRIGHT);
    EXPECT_GT(end, 100);
    EXPECT_LE(end, 196);
    GUI_CloseFont(font);

    const images::Picture drawn = picture_of(bitmap.get());
    const std::string golden = std::string(CORVANE_SOURCE_DIR) + "/tests/graphics2d/golden/text_line.png";
    const char* update = std::getenv("CORVANE_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        write_file(golden, images::WritePng(drawn));
        GTEST_SKIP() << "wrote " << golden;
    }
    const std::string bytes = read_file(golden);
    ASSERT_FALSE(bytes.empty()) << golden << " is missing; run with CORVANE_UPDATE_GOLDEN=1";
    const images::Picture expected = images::ReadPng(bytes);
    // A few pixels may move by a shade; none may change colour.
    const size_t differing = differing_pixels(drawn, expected, 8);
    if (differing > 0) {
        const std::string actual
            = (std::filesystem::path(folder.path()).parent_path() / "corvane-text_line.actual.png").string();
        write_file(actual, images::WritePng(drawn));
        ADD_FAILURE() << differing << " pixels differ from " << golden << "; what was drawn is in " << actual;
    }
}
