#pragma once
// A bitmap face drawn in a text source: glyphs of one height and their own widths, one bit a pixel.
//
// Text source, one item a line (lines starting with ';' are comments, blank lines are skipped):
//   height H        the rows of every glyph (first)
//   glyph C         starts the glyph of character C: the character itself, or its code as 0xNN
//   #..#            then H rows of the glyph, '#' ink and '.' paper, all of one width

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fonts {

struct Glyph {
    int32_t width = 0;
    std::vector<uint8_t> ink; // width * height, 1 where the glyph has ink
};

struct Face {
    int32_t height = 0;
    std::map<uint8_t, Glyph> glyphs; // by character code
};

// Parses a text source; throws std::runtime_error with the line number on a bad line.
Face ParseFace(const std::string& text);

} // namespace fonts
