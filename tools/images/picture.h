#pragma once
// Pictures for the image writers: pens with a palette, or red, green, blue pixels; made in code or read
// from a small text source.
//
// Text source, one command a line ('#' starts a comment):
//   size W H                          the picture's size (first)
//   colour C RRGGBB                   defines the pen named by character C (pens count from 0)
//   fill C                            the whole picture
//   rect X Y W H C                    a rectangle
//   checker X Y W H S C1 C2           a checkerboard of S x S squares
//   row Y CHARS                       one row, a character per pixel, from column 0
//   gradient X Y W H RRGGBB RRGGBB h|v  a colour ramp (true-colour pictures only)

#include <cstdint>
#include <string>
#include <vector>

struct RBM;

namespace images {

struct Rgb {
    uint8_t r, g, b;
};

struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<Rgb> palette; // pens
    std::vector<uint8_t> pens; // width * height, valid while `trueColour` is false
    std::vector<Rgb> pixels; // width * height, the colours of every pixel
    bool trueColour = false; // a gradient made colours outside the palette
};

// Parses a text source; throws std::runtime_error with the line number on a bad line.
Picture ParsePicture(const std::string& text);

// Planes needed for the palette's pens (at least 1).
int32_t PlanesFor(const Picture& picture);

// A memory bitmap of the picture: 8-bit chunky pens with its own palette (or planar with `planes`
// planes when planar is asked), or 16-, 24-, 32-bit chunky pixels in the file layout (5-6-5; blue, green,
// red bytes). The caller frees it with RBM_FreeBitmap.
RBM* MakePenBitmap(const Picture& picture, bool planar, int32_t planes, uint32_t extraFlags = 0);
RBM* MakeTrueColourBitmap(const Picture& picture, int32_t bitsPerPixel, uint32_t extraFlags = 0);

} // namespace images
