/*
 * Reads the text picture language into pens, palette and colours, and copies a finished picture
 * into a memory bitmap. The parser goes line by line, and its drawing commands pass through a
 * canvas that clips to the picture; flat shapes write pen and colour together, while gradients
 * write the colour alone and mark the picture as true colour. The size has to come first because
 * it sets up both arrays, and a colour must be defined before something is drawn with it. The
 * bitmap makers read either the pens or the colours, fill the rows, then call RBM_InitBuffers.
 */
#include "tools/images/picture.h"

#include <map>
#include <sstream>
#include <stdexcept>

#include "graphics2d/bitmap.h"
#include "graphics2d/bitmap_alloc.h"

namespace images {

namespace {

// Reads the six digits as one number and cuts it into bytes: FF8000 gives red 255, green 128, blue
// 0. Text that stoul cannot read throws too, and ParsePicture reports it with its line.
Rgb parse_rgb(const std::string& hex)
{
    if (hex.size() != 6)
        throw std::runtime_error("colour must be RRGGBB: " + hex);
    const unsigned long value = std::stoul(hex, nullptr, 16);
    return {static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

// Holds references to the parser's own picture and pen map, so it must not outlive them.
struct Canvas {
    Picture& picture;
    std::map<char, uint8_t>& pens;

    uint8_t pen(char name) const
    {
        auto it = pens.find(name);
        if (it == pens.end())
            throw std::runtime_error(std::string("no colour named ") + name);
        return it->second;
    }

    // Writes both arrays so that the pen and its colour agree. Points outside the picture are
    // dropped, which lets shapes hang over an edge. The pen must be an index into the palette.
    void set(int32_t x, int32_t y, uint8_t pen)
    {
        if (x < 0 || y < 0 || x >= picture.width || y >= picture.height)
            return;
        const size_t i = static_cast<size_t>(y) * picture.width + x;
        picture.pens[i] = pen;
        picture.pixels[i] = picture.palette[pen];
    }

    // The pen at this point keeps its old value, so the flag tells users of the picture that the
    // pens no longer describe it. A point that is clipped away does not set the flag.
    void set_colour(int32_t x, int32_t y, Rgb colour)
    {
        if (x < 0 || y < 0 || x >= picture.width || y >= picture.height)
            return;
        picture.pixels[static_cast<size_t>(y) * picture.width + x] = colour;
        picture.trueColour = true;
    }
};

// Step i of n from a to b, with both ends exact: 0 to 255 in 5 steps gives 0, 63, 127, 191, 255. A
// ramp of one step returns a, which also avoids dividing by zero.
uint8_t mix(uint8_t a, uint8_t b, int32_t i, int32_t n)
{
    return n <= 1 ? a : static_cast<uint8_t>(a + (static_cast<int32_t>(b) - a) * i / (n - 1));
}

} // namespace

Picture ParsePicture(const std::string& text)
{
    Picture picture;
    std::map<char, uint8_t> pens;
    Canvas canvas {picture, pens};
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        // The cut is made at the first '#' wherever it stands, so '#' cannot serve as a pen's
        // name.
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string command;
        if (!(words >> command))
            continue;
        try {
            if (command == "size") {
                words >> picture.width >> picture.height;
                if (picture.width < 1 || picture.height < 1 || picture.width > 4096 || picture.height > 4096)
                    throw std::runtime_error("size must be 1..4096");
                picture.pens.assign(static_cast<size_t>(picture.width) * picture.height, 0);
                picture.pixels.assign(picture.pens.size(), Rgb {0, 0, 0});
                continue;
            }
            if (picture.width == 0)
                throw std::runtime_error("size must come first");
            if (command == "colour") {
                char name;
                std::string hex;
                words >> name >> hex;
                if (pens.size() >= 256)
                    throw std::runtime_error("at most 256 colours");
                // The palette's length before the push is the new pen's number, so the first
                // colour is pen 0 and the second pen 1.
                pens[name] = static_cast<uint8_t>(picture.palette.size());
                picture.palette.push_back(parse_rgb(hex));
            } else if (command == "fill") {
                char name;
                words >> name;
                const uint8_t pen = canvas.pen(name);
                for (int32_t y = 0; y < picture.height; ++y)
                    for (int32_t x = 0; x < picture.width; ++x)
                        canvas.set(x, y, pen);
            } else if (command == "rect" || command == "checker") {
                int32_t x0, y0, w, h, square = 1;
                char a, b = 0;
                words >> x0 >> y0 >> w >> h;
                if (command == "checker")
                    words >> square >> a >> b;
                else
                    words >> a;
                // Tested before drawing because the numbers are used at once and square is a
                // divisor.
                if (!words || square < 1)
                    throw std::runtime_error("bad " + command);
                const uint8_t penA = canvas.pen(a);
                // A rect is drawn as a checker whose two pens are the same.
                const uint8_t penB = command == "checker" ? canvas.pen(b) : penA;
                // Whole squares are counted in both directions and an odd sum takes the second
                // pen. With squares of 4, the point (5, 2) gives 1 + 0 and takes penB, while (5,
                // 6) gives 1 + 1 and takes penA.
                for (int32_t y = 0; y < h; ++y)
                    for (int32_t x = 0; x < w; ++x)
                        canvas.set(x0 + x, y0 + y, ((x / square + y / square) % 2) ? penB : penA);
            } else if (command == "row") {
                int32_t y;
                std::string chars;
                words >> y >> chars;
                // Characters past the right edge are clipped, but they must still name a pen,
                // because the lookup runs before the clipping.
                for (size_t x = 0; x < chars.size(); ++x)
                    canvas.set(static_cast<int32_t>(x), y, canvas.pen(chars[x]));
            } else if (command == "gradient") {
                int32_t x0, y0, w, h;
                std::string from, to, direction;
                words >> x0 >> y0 >> w >> h >> from >> to >> direction;
                // A missing or malformed number makes the later reads fail and leaves these
                // strings empty, so parse_rgb throws before the loops use the numbers.
                const Rgb a = parse_rgb(from), b = parse_rgb(to);
                const bool across = direction == "h";
                for (int32_t y = 0; y < h; ++y)
                    for (int32_t x = 0; x < w; ++x) {
                        const int32_t i = across ? x : y, n = across ? w : h;
                        canvas.set_colour(
                            x0 + x, y0 + y, {mix(a.r, b.r, i, n), mix(a.g, b.g, i, n), mix(a.b, b.b, i, n)});
                    }
            } else {
                throw std::runtime_error("unknown command " + command);
            }
            // Reaching the end of the line on the last value is no failure; only a value that
            // could not be read is. A colour line is left out because parse_rgb already refuses an
            // absent value.
            if (!words && command != "colour")
                throw std::runtime_error("missing values");
        } catch (const std::exception& e) {
            throw std::runtime_error("line " + std::to_string(number) + ": " + e.what());
        }
    }
    if (picture.width == 0)
        throw std::runtime_error("no size");
    // A source with only gradients defines no colour, yet its pens are all 0, so pen 0 gets an
    // entry.
    if (picture.palette.empty())
        picture.palette.push_back({0, 0, 0});
    return picture;
}

// Finds the smallest power of two that holds the palette: 2 colours need 1 plane, 5 need 3, 256
// need 8.
int32_t PlanesFor(const Picture& picture)
{
    int32_t planes = 1;
    while ((1u << planes) < picture.palette.size())
        ++planes;
    return planes;
}

RBM* MakePenBitmap(const Picture& picture, bool planar, int32_t planes, uint32_t extraFlags)
{
    const uint32_t flags = (planar ? 0 : RBMF_CHUNKY) | RBMF_OWNPALETTE | extraFlags;
    RBM* bitmap = RBM_AllocBitmap(static_cast<int16_t>(picture.width), static_cast<int16_t>(picture.height),
        static_cast<int16_t>(planar ? planes : 8), flags);
    if (!bitmap)
        throw std::runtime_error("picture does not fit a bitmap");
    const size_t pens = picture.palette.size() < 256 ? picture.palette.size() : 256;
    // The count sits in the upper half of the first palette word, so 5 colours are stored as
    // 0x00050000.
    if (pens <= static_cast<size_t>(bitmap->penCount)) {
        // The palette holds exactly the picture's colours.
        bitmap->palette[0] = static_cast<uint32_t>(pens) << 16;
        bitmap->penCount = static_cast<int16_t>(pens);
    }
    for (size_t p = 0; p < pens && p < RBM_PaletteCount(bitmap->palette); ++p) {
        uint32_t* entry = RBM_PaletteEntry(bitmap->palette, static_cast<uint32_t>(p));
        // The multiplication repeats the byte through the whole word: 0x80 becomes 0x80808080.
        entry[0] = picture.palette[p].r * 0x01010101u;
        entry[1] = picture.palette[p].g * 0x01010101u;
        entry[2] = picture.palette[p].b * 0x01010101u;
    }
    for (int32_t y = 0; y < picture.height; ++y) {
        for (int32_t x = 0; x < picture.width; ++x) {
            const uint8_t pen = picture.pens[static_cast<size_t>(y) * picture.width + x];
            if (!planar) {
                RBM_Row(bitmap, y)[x] = pen;
                continue;
            }
            // Bits are only ORed in, so the rows must start out as zero. Pen 5 at x = 10 sets bit
            // 0x20 of byte 1 in planes 0 and 2.
            for (int32_t k = 0; k < planes; ++k)
                if (pen & (1u << k))
                    RBM_Row(bitmap, y)[k * bitmap->planeOffset + x / 8]
                        |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
    RBM_InitBuffers(bitmap);
    return bitmap;
}

RBM* MakeTrueColourBitmap(const Picture& picture, int32_t bitsPerPixel, uint32_t extraFlags)
{
    RBM* bitmap = RBM_AllocBitmap(static_cast<int16_t>(picture.width), static_cast<int16_t>(picture.height),
        static_cast<int16_t>(bitsPerPixel), RBMF_CHUNKY | extraFlags);
    if (!bitmap)
        throw std::runtime_error("picture does not fit a bitmap");
    for (int32_t y = 0; y < picture.height; ++y) {
        uint8_t* row = RBM_Row(bitmap, y);
        for (int32_t x = 0; x < picture.width; ++x) {
            const Rgb c = picture.pixels[static_cast<size_t>(y) * picture.width + x];
            if (bitsPerPixel == 16) {
                // Low bits are cut off to fit 5-6-5, and the low byte is stored first: FF8000
                // becomes 0xFC00, stored as 00 FC.
                const uint16_t v = static_cast<uint16_t>((c.r >> 3) << 11 | (c.g >> 2) << 5 | (c.b >> 3));
                row[2 * x] = static_cast<uint8_t>(v & 0xFF);
                row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
            } else {
                // Three bytes are written whatever the pixel size, so the fourth byte of a 32-bit
                // pixel keeps its value from the allocation.
                uint8_t* p = row + static_cast<size_t>(x) * bitmap->bytesPerPixel;
                p[0] = c.b;
                p[1] = c.g;
                p[2] = c.r;
            }
        }
    }
    RBM_InitBuffers(bitmap);
    return bitmap;
}

} // namespace images
