/*
 * Writes pictures as ILBM files, built in memory as strings of nested chunks. WriteIlbm collects
 * the header, the palette for up to 8 planes, an optional CAMG chunk and the body, then wraps them
 * in a FORM; WriteIlbmList joins finished FORMs into a LIST. The body goes row by row and, within
 * a row, plane by plane, with each plane row packed by PackByteRun1 when compression is on.
 */
#include "tools/images/ilbm_writer.h"

#include <stdexcept>

namespace images {

namespace {

void put_be16(std::string& out, uint32_t v)
{
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>(v & 0xFF);
}

void put_be32(std::string& out, uint32_t v)
{
    put_be16(out, v >> 16);
    put_be16(out, v & 0xFFFF);
}

// The stored size leaves out the pad byte, but the byte is part of the string, so the size of an
// enclosing chunk counts it.
void put_chunk(std::string& out, const char* tag, const std::string& data)
{
    out += tag;
    put_be32(out, static_cast<uint32_t>(data.size()));
    out += data;
    if (data.size() % 2)
        out += '\0';
}

// Bit x of the plane row of plane k for the picture row y.
bool plane_bit(const Picture& picture, int32_t planes, int32_t k, int32_t x, int32_t y)
{
    const size_t i = static_cast<size_t>(y) * picture.width + x;
    if (planes == 24) {
        const Rgb c = picture.pixels[i];
        // Planes 0 to 7 hold red, 8 to 15 green and 16 to 23 blue, each from the lowest bit up.
        const uint8_t channel = k < 8 ? c.r : (k < 16 ? c.g : c.b);
        return (channel >> (k % 8)) & 1;
    }
    return (picture.pens[i] >> k) & 1;
}

} // namespace

std::string PackByteRun1(const uint8_t* data, size_t size)
{
    std::string out;
    size_t i = 0;
    while (i < size) {
        size_t run = 1;
        while (i + run < size && run < 128 && data[i + run] == data[i])
            ++run;
        if (run >= 2) {
            // The count byte is 257 minus the run: 3 equal bytes give 254, and 128 give 129.
            // Literal counts end at 127, so a count byte of 128 cannot arise.
            out += static_cast<char>(257 - run);
            out += static_cast<char>(data[i]);
            i += run;
            continue;
        }
        // A literal stops before two equal bytes so that the next round packs them as a run. The
        // bytes 5 5 5 7 8 become 254 5 1 7 8.
        size_t literal = 1;
        while (i + literal < size && literal < 128
            && !(i + literal + 1 < size && data[i + literal] == data[i + literal + 1]))
            ++literal;
        out += static_cast<char>(literal - 1);
        out.append(reinterpret_cast<const char*>(data + i), literal);
        i += literal;
    }
    return out;
}

std::string WriteIlbm(const Picture& picture, int32_t planes, const IlbmOptions& options)
{
    if (!((planes >= 1 && planes <= 8) || planes == 24))
        throw std::runtime_error("planes must be 1..8 or 24");
    std::string bmhd;
    put_be16(bmhd, static_cast<uint32_t>(picture.width));
    put_be16(bmhd, static_cast<uint32_t>(picture.height));
    put_be16(bmhd, 0);
    put_be16(bmhd, 0);
    bmhd += static_cast<char>(planes);
    bmhd += static_cast<char>(options.masking);
    bmhd += static_cast<char>(options.compress ? 1 : 0);
    bmhd += '\0';
    put_be16(bmhd, 0);
    bmhd += '\x0a';
    bmhd += '\x0b';
    put_be16(bmhd, static_cast<uint32_t>(picture.width));
    put_be16(bmhd, static_cast<uint32_t>(picture.height));

    std::string form = "ILBM";
    put_chunk(form, "BMHD", bmhd);
    if (planes <= 8) {
        std::string cmap;
        for (const Rgb& c : picture.palette) {
            cmap += static_cast<char>(c.r);
            cmap += static_cast<char>(c.g);
            cmap += static_cast<char>(c.b);
        }
        put_chunk(form, "CMAP", cmap);
    }
    if (options.camg) {
        std::string camg;
        put_be32(camg, 0);
        put_chunk(form, "CAMG", camg);
    }
    // Plane rows are padded to whole 16-bit words: a width of 17 takes 4 bytes.
    const int32_t rowBytes = ((picture.width + 15) / 16) * 2;
    std::string body;
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    for (int32_t y = 0; y < picture.height; ++y) {
        // With masking 1 a mask row follows the colour planes, set where the pen is not 0, so the
        // pens must be filled even for 24 planes.
        const int32_t rows = planes + (options.masking == 1 ? 1 : 0);
        for (int32_t k = 0; k < rows; ++k) {
            std::fill(row.begin(), row.end(), 0);
            for (int32_t x = 0; x < picture.width; ++x) {
                const bool set = k < planes ? plane_bit(picture, planes, k, x, y)
                                            : picture.pens[static_cast<size_t>(y) * picture.width + x] != 0;
                // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
                if (set)
                    row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
            // Each plane row is packed by itself, so no run crosses from one row into the next.
            if (options.compress)
                body += PackByteRun1(row.data(), row.size());
            else
                body.append(reinterpret_cast<const char*>(row.data()), row.size());
        }
    }
    put_chunk(form, "BODY", body);
    std::string file;
    put_chunk(file, "FORM", form);
    return file;
}

std::string WriteIlbmList(const std::vector<std::string>& forms)
{
    // Each entry is appended as it stands, so it must be a whole FORM as WriteIlbm returns it,
    // already padded to an even length.
    std::string list = "ILBM";
    for (const std::string& form : forms)
        list += form;
    std::string file;
    put_chunk(file, "LIST", list);
    return file;
}

} // namespace images
