/*
 * Turns the text source of a bitmap face into a Face, line by line, and stops at the first bad
 * line with an exception that gives its number. The height has to be known before a glyph starts,
 * and each glyph line opens an entry that the row lines after it fill. Whether a glyph has enough
 * rows is checked when the next one starts and, for the last glyph, at the end of the text.
 */
#include "tools/fonts/face.h"

#include <sstream>
#include <stdexcept>

namespace fonts {

namespace {

[[noreturn]] void fail(int32_t line, const std::string& what)
{
    throw std::runtime_error("line " + std::to_string(line) + ": " + what);
}

// A character named by itself, or by its code as 0xNN.
uint8_t parse_character(const std::string& token, int32_t line)
{
    if (token.size() == 1)
        return static_cast<uint8_t>(token[0]);
    // "0x41" gives 65. A lone "0" was taken above as the character itself, and a space has to be
    // written 0x20 because the words of a line are split at blanks.
    if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
        size_t used = 0;
        unsigned long code = 0;
        try {
            code = std::stoul(token.substr(2), &used, 16);
        } catch (const std::exception&) {
            fail(line, "bad character code " + token);
        }
        // stoul stops at the first character that is no hex digit, so comparing the count it used
        // refuses a tail as in 0x4G.
        if (used == token.size() - 2 && code <= 0xFF)
            return static_cast<uint8_t>(code);
    }
    fail(line, "bad character " + token);
}

} // namespace

Face ParseFace(const std::string& text)
{
    Face face;
    std::istringstream in(text);
    std::string line;
    int32_t number = 0;
    // Points into face.glyphs; map entries stay in place while others are added.
    Glyph* glyph = nullptr;
    int32_t rows = 0; // rows of the current glyph read so far
    int32_t glyphLine = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == ';')
            continue;
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "height") {
            if (face.height != 0 || !(words >> face.height) || face.height < 1 || face.height > 64)
                fail(number, "height must come once, first, from 1 to 64");
            continue;
        }
        if (command == "glyph") {
            if (face.height == 0)
                fail(number, "height must come first");
            // A glyph with too few rows shows up only here, so the error names the line where that
            // glyph began, not the current one.
            if (glyph && rows != face.height)
                fail(glyphLine, "glyph has " + std::to_string(rows) + " rows");
            std::string name;
            if (!(words >> name))
                fail(number, "glyph needs a character");
            const uint8_t code = parse_character(name, number);
            if (face.glyphs.count(code))
                fail(number, "glyph " + name + " comes twice");
            glyph = &face.glyphs[code];
            rows = 0;
            glyphLine = number;
            continue;
        }
        if (!glyph)
            fail(number, "row outside a glyph");
        if (rows == face.height)
            fail(number, "glyph has more than " + std::to_string(face.height) + " rows");
        if (line.find_first_not_of("#.") != std::string::npos)
            fail(number, "a row holds '#' and '.' only");
        // The first row sets the width, at least 1 because empty lines were skipped. Equal rows
        // keep pixel x of row y at ink[y * width + x].
        if (rows == 0)
            glyph->width = static_cast<int32_t>(line.size());
        else if (static_cast<int32_t>(line.size()) != glyph->width)
            fail(number, "rows of a glyph must be equally wide");
        for (char c : line)
            glyph->ink.push_back(c == '#' ? 1 : 0);
        ++rows;
    }
    if (face.height == 0)
        fail(number, "no height");
    if (glyph && rows != face.height)
        fail(glyphLine, "glyph has " + std::to_string(rows) + " rows");
    return face;
}

} // namespace fonts
