/*
 * Writes a picture's colours as a PNG in memory and reads such files back. Writing puts a zero
 * filter byte before each row, deflates all rows together and wraps the result in chunks. Reading
 * walks the chunks, joins the image data in file order, inflates it to the exact size the header
 * implies, undoes the row filters and only then takes out the pixels. The header must have been
 * seen by the time the chunks end, because its channel count and size drive all the later steps.
 */
#include "tools/images/png.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace images {

namespace {

constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
// Given apart from the array, whose size also counts the literal's closing zero.
constexpr size_t kSignatureSize = 8;

void put_be32(std::string& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((v >> shift) & 0xFF);
}

// The caller makes sure that four bytes exist at the offset. The cast matters where char is
// signed: a byte above 0x7F would otherwise fill the upper bits with ones.
uint32_t get_be32(const std::string& in, size_t at)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v = v << 8 | static_cast<uint8_t>(in[at + i]);
    return v;
}

// The length counts the data alone, while the checksum covers tag and data, so the two are joined
// before crc32 runs. The tag must have four characters.
void put_chunk(std::string& out, const char* tag, const std::string& data)
{
    put_be32(out, static_cast<uint32_t>(data.size()));
    const std::string body = std::string(tag, 4) + data;
    out += body;
    put_be32(out,
        static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

std::string deflate_all(const std::string& data)
{
    // compressBound is the worst case, so the buffer cannot be too small. The size goes in as
    // capacity and comes back as the length used.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
            static_cast<uLong>(data.size()), 9)
        != Z_OK)
        throw std::runtime_error("png: deflate failed");
    out.resize(size);
    return out;
}

// The result must have exactly the expected length: longer data does not fit the buffer and fails
// in zlib, and shorter data fails the size comparison.
std::string inflate_all(const std::string& data, size_t expected)
{
    std::string out(expected, '\0');
    uLongf size = static_cast<uLongf>(expected);
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
            static_cast<uLong>(data.size()))
            != Z_OK
        || size != expected)
        throw std::runtime_error("png: the image data does not inflate to its rows");
    return out;
}

// Picks the neighbour closest to a + b - c. For 10, 20 and 12 the estimate is 18, the distances
// are 8, 2 and 6, and b wins. Ties go to a, then b, then c; the order is part of the format, and
// another one would restore wrong bytes.
uint8_t paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Undoes the row filters in place; `rows` holds a filter byte before each row of `stride` bytes.
void unfilter(std::string& rows, size_t height, size_t stride, size_t bytesPerPixel)
{
    // The row above the first one counts as zeros.
    std::string previous(stride, '\0');
    for (size_t y = 0; y < height; ++y) {
        uint8_t* row = reinterpret_cast<uint8_t*>(rows.data()) + y * (stride + 1);
        const uint8_t filter = row[0];
        uint8_t* line = row + 1;
        const auto* up = reinterpret_cast<const uint8_t*>(previous.data());
        // Runs left to right because left must be a byte that is already restored. It is the same
        // channel of the pixel before: with 3 bytes per pixel, byte 4 looks back to byte 1.
        for (size_t i = 0; i < stride; ++i) {
            const int left = i >= bytesPerPixel ? line[i - bytesPerPixel] : 0;
            const int upper = up[i];
            const int corner = i >= bytesPerPixel ? up[i - bytesPerPixel] : 0;
            int add = 0;
            switch (filter) {
            case 0:
                break;
            case 1:
                add = left;
                break;
            case 2:
                add = upper;
                break;
            case 3:
                // The sum is taken as int, so 255 and 255 average to 255 instead of wrapping
                // first.
                add = (left + upper) / 2;
                break;
            case 4:
                add = paeth(left, upper, corner);
                break;
            default:
                throw std::runtime_error("png: unknown row filter");
            }
            // The addition wraps at 256, as the filters expect: 200 + 100 gives 44.
            line[i] = static_cast<uint8_t>(line[i] + add);
        }
        previous.assign(reinterpret_cast<const char*>(line), stride);
    }
}

} // namespace

std::string WritePng(const Picture& picture)
{
    if (picture.width < 1 || picture.height < 1
        || picture.pixels.size() != static_cast<size_t>(picture.width) * picture.height)
        throw std::runtime_error("png: the picture has no pixels");
    std::string out(kSignature, kSignatureSize);
    std::string header;
    put_be32(header, static_cast<uint32_t>(picture.width));
    put_be32(header, static_cast<uint32_t>(picture.height));
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8 bits, red-green-blue, deflate, no filter, plain
    put_chunk(out, "IHDR", header);
    std::string rows;
    rows.reserve(static_cast<size_t>(picture.height) * (1 + 3 * static_cast<size_t>(picture.width)));
    for (int32_t y = 0; y < picture.height; ++y) {
        rows += '\0';
        for (int32_t x = 0; x < picture.width; ++x) {
            const Rgb& c = picture.pixels[static_cast<size_t>(y) * picture.width + x];
            rows += static_cast<char>(c.r);
            rows += static_cast<char>(c.g);
            rows += static_cast<char>(c.b);
        }
    }
    put_chunk(out, "IDAT", deflate_all(rows));
    put_chunk(out, "IEND", "");
    return out;
}

Picture ReadPng(const std::string& bytes)
{
    if (bytes.size() < kSignatureSize || bytes.compare(0, kSignatureSize, kSignature, kSignatureSize) != 0)
        throw std::runtime_error("png: no PNG signature");
    Picture picture;
    int channels = 0;
    std::string data;
    bool ended = false;
    for (size_t at = kSignatureSize; !ended;) {
        // Length, tag and checksum take 4 bytes each, so 12 is the smallest chunk. Passing this
        // test also keeps the subtraction below from going under zero.
        if (at + 12 > bytes.size())
            throw std::runtime_error("png: the file ends inside a chunk");
        const uint32_t length = get_be32(bytes, at);
        // Written as a subtraction so that a huge length cannot overflow a sum.
        if (length > bytes.size() - at - 12)
            throw std::runtime_error("png: a chunk runs past the file");
        const std::string tag = bytes.substr(at + 4, 4);
        const std::string body = bytes.substr(at + 8, length);
        if (tag == "IHDR") {
            if (length != 13)
                throw std::runtime_error("png: bad header");
            picture.width = static_cast<int32_t>(get_be32(body, 0));
            picture.height = static_cast<int32_t>(get_be32(body, 4));
            const uint8_t depth = static_cast<uint8_t>(body[8]), type = static_cast<uint8_t>(body[9]);
            // Grey has 1 channel, colour 3 and colour with alpha 4; other types, such as palette
            // pictures, give 0 and are refused.
            channels = type == 0 ? 1 : type == 2 ? 3 : type == 6 ? 4 : 0;
            if (depth != 8 || channels == 0 || body[10] != 0 || body[11] != 0 || body[12] != 0)
                throw std::runtime_error("png: only plain 8-bit grey, colour and colour with alpha are read");
            // A size of 2^31 or more turns negative in the cast and fails here as well.
            if (picture.width < 1 || picture.height < 1 || picture.width > 16384 || picture.height > 16384)
                throw std::runtime_error("png: bad size");
        } else if (tag == "IDAT") {
            // One deflate stream may be split between chunks at any byte, so the parts are joined
            // before inflating.
            data += body;
        } else if (tag == "IEND") {
            ended = true;
        }
        at += 12 + length;
    }
    if (channels == 0)
        throw std::runtime_error("png: no header");
    // Filter bytes are not part of the stride: 100 pixels with alpha give 400 bytes, and each
    // stored row takes 401.
    const size_t stride = static_cast<size_t>(picture.width) * channels;
    std::string rows = inflate_all(data, static_cast<size_t>(picture.height) * (stride + 1));
    unfilter(rows, static_cast<size_t>(picture.height), stride, static_cast<size_t>(channels));
    // Pens and palette stay empty, so the result can be used only through its colours.
    picture.trueColour = true;
    picture.pixels.reserve(static_cast<size_t>(picture.width) * picture.height);
    for (int32_t y = 0; y < picture.height; ++y) {
        const auto* line = reinterpret_cast<const uint8_t*>(rows.data()) + y * (stride + 1) + 1;
        for (int32_t x = 0; x < picture.width; ++x) {
            const uint8_t* p = line + static_cast<size_t>(x) * channels;
            picture.pixels.push_back(channels == 1 ? Rgb {p[0], p[0], p[0]} : Rgb {p[0], p[1], p[2]});
        }
    }
    return picture;
}

} // namespace images
