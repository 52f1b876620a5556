#pragma once
// Font files from a face: the glyph sheet (".img", a one-plane picture in one of the system's own picture
// formats) with one glyph a cell, and its width table (".siz", one advance width a glyph).
//
// The sheet holds the characters 32 to 255, 16 a row. A glyph's pixels start one pixel right of and
// below its cell's corner, where drawing copies them from; the face is scaled by the largest whole
// factor that keeps every glyph inside the cell less that pixel, and stands centred in the rows.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/fonts/face.h"
#include "tools/images/picture.h"

namespace fonts {

constexpr int32_t kSheetGlyphsPerRow = 16;
constexpr int32_t kSheetFirstChar = 32;
constexpr int32_t kSheetChars = 256 - kSheetFirstChar;

struct FontSheet {
    int32_t cellWidth = 0;
    int32_t cellHeight = 0;
    int32_t scale = 0; // face pixels to sheet pixels
    images::Picture picture; // pen 0 paper, pen 1 ink
    std::vector<uint8_t> widths; // kSheetChars advance widths; 0 for a character the face lacks
};

// Draws the face into a sheet of the given cell size. A glyph advances by its width times the scale
// plus a gap of scale - 1 pixels (at most the cell width - 1). Throws std::runtime_error when the face
// does not fit the cell.
FontSheet RenderFont(const Face& face, int32_t cellWidth, int32_t cellHeight);

enum class SheetFormat { Ilbm, Pack, Raw };

// "ilbm", "pack" or "raw"; throws std::runtime_error for another name.
SheetFormat ParseSheetFormat(const std::string& name);
// The ".img" file of the sheet.
std::string WriteSheet(const FontSheet& sheet, SheetFormat format);
// The ".siz" file of the sheet.
std::string WriteWidthTable(const FontSheet& sheet);

} // namespace fonts
