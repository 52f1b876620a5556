/*
 * Draws a face into a sheet of 14 rows of 16 cells and turns the sheet into the bytes of its two
 * files. RenderFont settles one scale for all glyphs, then fills pens, pixels and advance widths
 * together; WriteSheet and WriteWidthTable read that result and leave it unchanged.
 */
#include "tools/fonts/font_writer.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "graphics2d/bitmap.h"
#include "graphics2d/bitmap_alloc.h"
#include "tools/images/ilbm_writer.h"
#include "tools/images/stored_writer.h"

namespace fonts {

namespace {

constexpr int32_t kSheetRows = (kSheetChars + kSheetGlyphsPerRow - 1) / kSheetGlyphsPerRow;

struct Freer {
    void operator()(RBM* bitmap) const { RBM_FreeBitmap(bitmap); }
};

} // namespace

FontSheet RenderFont(const Face& face, int32_t cellWidth, int32_t cellHeight)
{
    // The lower limit leaves at least one column and row for ink beside the blank ones; the upper
    // keeps an advance, at most cellWidth - 1, within the byte that stores it.
    if (cellWidth < 2 || cellHeight < 2 || cellWidth > 256 || cellHeight > 256)
        throw std::runtime_error("cells must be 2 to 256 pixels wide and high");
    // Starting at 1 keeps the division below from dividing by zero when the face has no character
    // from 32 up.
    int32_t widest = 1;
    for (const auto& [code, glyph] : face.glyphs)
        if (code >= kSheetFirstChar)
            widest = std::max(widest, glyph.width);
    // A glyph has the cell less its first column and row.
    const int32_t room = cellWidth - 1, rows = cellHeight - 1;
    // Both divisions round down: a face 6 wide and 7 high in cells of 16 by 16 gives min(15 / 6,
    // 15 / 7) = 2. The face height must not be 0, which ParseFace ensures.
    const int32_t scale = std::min(room / widest, rows / face.height);
    if (scale < 1)
        throw std::runtime_error("the face (" + std::to_string(widest) + " by " + std::to_string(face.height)
            + ") does not fit cells of " + std::to_string(cellWidth) + " by " + std::to_string(cellHeight));

    FontSheet sheet;
    sheet.cellWidth = cellWidth;
    sheet.cellHeight = cellHeight;
    sheet.scale = scale;
    images::Picture& picture = sheet.picture;
    picture.width = kSheetGlyphsPerRow * cellWidth;
    picture.height = kSheetRows * cellHeight;
    picture.palette = {{0, 0, 0}, {255, 255, 255}};
    picture.pens.assign(static_cast<size_t>(picture.width) * picture.height, 0);
    picture.pixels.assign(picture.pens.size(), picture.palette[0]);
    sheet.widths.assign(kSheetChars, 0);

    const int32_t top = (rows - face.height * scale) / 2;
    for (const auto& [code, glyph] : face.glyphs) {
        if (code < kSheetFirstChar)
            continue;
        // For 'A', code 65, g is 33: column 1 of cell row 2, counted from 0.
        const int32_t g = code - kSheetFirstChar;
        const int32_t left = (g % kSheetGlyphsPerRow) * cellWidth + 1;
        const int32_t upper = (g / kSheetGlyphsPerRow) * cellHeight + 1 + top;
        for (int32_t y = 0; y < face.height * scale; ++y)
            for (int32_t x = 0; x < glyph.width * scale; ++x) {
                // Dividing by the scale maps a block of scale by scale sheet pixels to one face
                // pixel.
                if (!glyph.ink[static_cast<size_t>(y / scale) * glyph.width + x / scale])
                    continue;
                const size_t at = static_cast<size_t>(upper + y) * picture.width + left + x;
                picture.pens[at] = 1;
                picture.pixels[at] = picture.palette[1];
            }
        // At scale 2 a glyph 6 wide advances by 13 if the cell has room; at scale 1 no gap is
        // added.
        sheet.widths[g] = static_cast<uint8_t>(std::min(room, glyph.width * scale + scale - 1));
    }
    return sheet;
}

SheetFormat ParseSheetFormat(const std::string& name)
{
    if (name == "ilbm")
        return SheetFormat::Ilbm;
    if (name == "pack")
        return SheetFormat::Pack;
    if (name == "raw")
        return SheetFormat::Raw;
    throw std::runtime_error("unknown sheet format " + name + " (ilbm, pack or raw)");
}

std::string WriteSheet(const FontSheet& sheet, SheetFormat format)
{
    if (format == SheetFormat::Ilbm)
        return images::WriteIlbm(sheet.picture, 1);
    // The pointer frees the bitmap once the writer has made its string, and also if the writer
    // throws.
    std::unique_ptr<RBM, Freer> bitmap(images::MakePenBitmap(sheet.picture, true, 1));
    return format == SheetFormat::Pack ? images::WritePack(bitmap.get())
                                       : images::WriteRawBitmap(bitmap.get());
}

std::string WriteWidthTable(const FontSheet& sheet)
{
    return std::string(sheet.widths.begin(), sheet.widths.end());
}

} // namespace fonts
