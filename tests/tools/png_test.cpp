/*
 * Tests the PNG writer and reader against each other and the reader against files assembled here
 * by hand. The hand-made files are needed for forms that a round trip does not choose, such as a
 * given row filter, grey or alpha pixels, and broken headers. They are built from the inside out:
 * filtered rows are compressed, wrapped in chunks with length and checksum, and put after the
 * signature. Unreadable input must end in a std::runtime_error.
 */
#include "tools/images/png.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <stdexcept>
#include <string>

namespace {

// Pixels are added row by row, so pixel x, y is at y * width + x. The three channels follow
// different rules, so swapped channels or a shifted row would show. Values wrap at 256: red at x 7
// is 280 - 256 = 24.
images::Picture coloured(int32_t width, int32_t height)
{
    images::Picture picture;
    picture.width = width;
    picture.height = height;
    picture.trueColour = true;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            picture.pixels.push_back({static_cast<uint8_t>(x * 40), static_cast<uint8_t>(y * 70),
                static_cast<uint8_t>((x * 13 + y * 29) & 0xFF)});
    return picture;
}

// Sends the highest byte first by shifting 24, 16, 8 and then 0 bits.
void put_be32(std::string& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((v >> shift) & 0xFF);
}

// The length counts the data alone, but the checksum covers the tag as well, so tag and data are
// joined before the crc is taken.
void chunk(std::string& out, const std::string& tag, const std::string& data)
{
    put_be32(out, static_cast<uint32_t>(data.size()));
    const std::string body = tag + data;
    out += body;
    put_be32(out,
        static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// A PNG file of the given header fields and filtered rows (each with its filter byte).
std::string png_file(uint32_t width, uint32_t height, uint8_t type, const std::string& rows)
{
    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    put_be32(header, width);
    put_be32(header, height);
    // Eight bits a channel are fixed here. The three zero bytes further down are the compression,
    // filter and interlace methods.
    header += static_cast<char>(8);
    header += static_cast<char>(type);
    header += std::string(3, '\0');
    chunk(out, "IHDR", header);
    // compressBound gives the most that the packed data can need. compress then replaces size with
    // the real length, and the string must be cut to it or the chunk would carry stray bytes.
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(rows.data()),
        static_cast<uLong>(rows.size()));
    packed.resize(size);
    // Split over two data chunks, which the reader joins.
    chunk(out, "IDAT", packed.substr(0, packed.size() / 2));
    chunk(out, "IDAT", packed.substr(packed.size() / 2));
    chunk(out, "IEND", "");
    return out;
}

// Lets rows be written as plain numbers; a value above 127 keeps its bit pattern in the char.
std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

} // namespace

TEST(Png, WrittenPicturesReadBackTheSame)
{
    // The sizes include a single pixel, which has no neighbour to filter against, and a width at
    // which the colours wrap.
    for (auto [width, height] : {std::pair {1, 1}, std::pair {7, 3}, std::pair {64, 9}}) {
        const images::Picture picture = coloured(width, height);
        const std::string file = images::WritePng(picture);
        EXPECT_EQ(file.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        const images::Picture back = images::ReadPng(file);
        ASSERT_EQ(back.width, width);
        ASSERT_EQ(back.height, height);
        ASSERT_EQ(back.pixels.size(), picture.pixels.size());
        for (size_t i = 0; i < picture.pixels.size(); ++i) {
            EXPECT_EQ(back.pixels[i].r, picture.pixels[i].r) << i;
            EXPECT_EQ(back.pixels[i].g, picture.pixels[i].g) << i;
            EXPECT_EQ(back.pixels[i].b, picture.pixels[i].b) << i;
        }
    }
}

TEST(Png, EveryRowFilterIsUndone)
{
    // Two grey pixels a row, three rows: the second and third rows are filtered against the rows above;
    // every filter must give the pixels 10 20 / 30 50 / 40 90.
    struct Case {
        const char* filter;
        std::string rows;
    };
    // The first byte of each three is the filter. For "left", row 1 stores 30 and then 50 - 30 =
    // 20. For "paeth", the last pixel has left 40, up 50 and corner 30; the estimate is 60, up is
    // nearest, and 90 - 50 = 40 is stored.
    const Case cases[] = {
        {"none", bytes({0, 10, 20, 0, 30, 50, 0, 40, 90})},
        {"left", bytes({1, 10, 10, 1, 30, 20, 1, 40, 50})},
        {"up", bytes({2, 10, 20, 2, 20, 30, 2, 10, 40})},
        // average: left and upper halved, rounded down
        {"average", bytes({3, 10, 15, 3, 25, 50 - (30 + 20) / 2, 3, 40 - 30 / 2, 90 - (40 + 50) / 2})},
        // paeth: the neighbour nearest left + up - corner: up then left in row 1, up twice in row 2
        {"paeth", bytes({4, 10, 10, 4, 20, 20, 4, 10, 40})},
    };
    for (const Case& c : cases) {
        const images::Picture picture = images::ReadPng(png_file(2, 3, 0, c.rows));
        std::string grey;
        // Grey has to fill the three channels alike. A pixel that does not is marked with "!",
        // which spoils the comparison.
        for (const images::Rgb& p : picture.pixels)
            grey += std::to_string(p.r) + (p.r == p.g && p.g == p.b ? " " : "! ");
        EXPECT_EQ(grey, "10 20 30 50 40 90 ") << c.filter;
    }
}

TEST(Png, ColourWithAlphaDropsTheAlpha)
{
    // Colour type 6 has four bytes a pixel; the leading 0 is the row's filter and the 4 is the
    // alpha.
    const images::Picture picture = images::ReadPng(png_file(1, 1, 6, bytes({0, 1, 2, 3, 4})));
    ASSERT_EQ(picture.pixels.size(), 1u);
    EXPECT_EQ(picture.pixels[0].r, 1);
    EXPECT_EQ(picture.pixels[0].g, 2);
    EXPECT_EQ(picture.pixels[0].b, 3);
}

TEST(Png, FilesItCannotReadThrow)
{
    const std::string good = images::WritePng(coloured(4, 2));
    struct Case {
        const char* what;
        std::string file;
    };
    // Each file has one thing wrong. The cut at 30 falls inside the header chunk's checksum, which
    // runs from byte 29 to 32. Two rows of two grey pixels need 2 * (1 + 2) = 6 bytes, and the
    // short case has four. Filters run from 0 to 4, so 5 is the first unknown one.
    const Case cases[] = {
        {"empty", ""},
        {"no signature", "GIF89a" + good.substr(6)},
        {"cut inside a chunk", good.substr(0, 30)},
        {"palette type", png_file(1, 1, 3, bytes({0, 0}))},
        {"rows too short", png_file(2, 2, 0, bytes({0, 1, 2, 0}))},
        {"unknown filter", png_file(1, 1, 0, bytes({5, 1}))},
        {"zero width", png_file(0, 1, 0, bytes({0}))},
    };
    for (const Case& c : cases)
        EXPECT_THROW(images::ReadPng(c.file), std::runtime_error) << c.what;
    // A picture with nothing set has no pixels to write, and the writer refuses it with the same
    // kind of exception.
    images::Picture empty;
    EXPECT_THROW(images::WritePng(empty), std::runtime_error);
}
