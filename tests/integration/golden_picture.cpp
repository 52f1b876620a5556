/*
 * Compares a picture drawn by a test with a stored PNG, and reads the back buffer into such
 * pictures. Both readers lock gBackSurface read-only, widen each 5-6-5 pixel to 8 bits a channel
 * and unlock it; one takes the size it is given, the other averages square blocks.
 * expect_golden_picture either rewrites the PNG or compares with it, leaving two pictures behind
 * when pixels differ.
 */
#include "tests/integration/golden_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "graphics2d/services.h"
#include "tools/images/png.h"

namespace {
// A file that cannot be opened gives an empty string, which expect_golden_picture takes as a
// missing golden picture.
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
} // namespace

images::Picture picture_of(const std::vector<uint32_t>& pixels, int32_t w, int32_t h, bool trueColour)
{
    images::Picture p;
    p.width = w;
    p.height = h;
    p.trueColour = trueColour;
    for (uint32_t v : pixels)
        p.pixels.push_back(
            {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
    return p;
}

void expect_golden_picture(const images::Picture& drawn, const std::string& name, int tolerance,
    const std::filesystem::path& outputFolder)
{
    const std::string golden = std::string(CORVANE_SOURCE_DIR) + "/tests/integration/golden/" + name + ".png";
    const char* update = std::getenv("CORVANE_UPDATE_GOLDEN");
    // Only the exact text 1 rewrites the golden picture, and the return skips the whole
    // comparison.
    if (update && std::string(update) == "1") {
        write_file(golden, images::WritePng(drawn));
        return;
    }
    const std::string bytes = read_file(golden);
    ASSERT_FALSE(bytes.empty()) << golden << " is missing; run with CORVANE_UPDATE_GOLDEN=1";
    const images::Picture expected = images::ReadPng(bytes);
    ASSERT_EQ(expected.width, drawn.width);
    ASSERT_EQ(expected.height, drawn.height);
    // The loop below indexes both pictures with one counter, so the pixel counts must match first.
    ASSERT_EQ(expected.pixels.size(), drawn.pixels.size());
    size_t differing = 0;
    images::Picture difference = drawn;
    for (size_t i = 0; i < drawn.pixels.size(); ++i) {
        const images::Rgb a = drawn.pixels[i], b = expected.pixels[i];
        // The largest channel distance decides, not the sum: distances 2, 0 and 3 give 3, which a
        // tolerance of 3 still accepts.
        const int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
        difference.pixels[i] = d > tolerance ? images::Rgb {255, 0, 255} : images::Rgb {0, 0, 0};
        differing += d > tolerance ? 1 : 0;
    }
    if (differing > 0) {
        write_file((outputFolder / (name + ".actual.png")).string(), images::WritePng(drawn));
        write_file((outputFolder / (name + ".difference.png")).string(), images::WritePng(difference));
        ADD_FAILURE() << differing << " pixels differ from " << golden << "; see " << name
                      << ".actual.png and .difference.png in " << outputFolder;
    }
}

images::Picture back_buffer_picture(int32_t w, int32_t h)
{
    std::vector<uint32_t> pixels;
    DDSurfaceDesc d;
    EXPECT_EQ(gDDraw->lock(gBackSurface, nullptr, &d, DDLOCK_READONLY), DD_OK);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint16_t v;
            std::memcpy(&v, d.bits + y * d.pitch + x * 2, 2);
            const uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
            // The top bits are repeated at the bottom so that full intensity stays full: red 31
            // gives 248 | 7 = 255, red 16 gives 128 | 4 = 132.
            pixels.push_back((r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2));
        }
    gDDraw->unlock(gBackSurface, nullptr);
    return picture_of(pixels, w, h, true);
}

images::Picture shrunk_back_buffer(int32_t shrink)
{
    images::Picture p;
    p.trueColour = true;
    DDSurfaceDesc d;
    // Testing shrink first keeps zero out of the divisions below and leaves no lock to release on
    // that path.
    if (shrink < 1 || gDDraw->lock(gBackSurface, nullptr, &d, DDLOCK_READONLY) != DD_OK)
        return p;
    // Pixels past the last whole block are left out: a width of 640 with shrink 3 gives 213 and
    // drops one column.
    p.width = static_cast<int32_t>(d.width) / shrink;
    p.height = static_cast<int32_t>(d.height) / shrink;
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x) {
            uint32_t sum[3] = {};
            for (int32_t dy = 0; dy < shrink; ++dy)
                for (int32_t dx = 0; dx < shrink; ++dx) {
                    uint16_t v;
                    std::memcpy(&v, d.bits + (y * shrink + dy) * d.pitch + (x * shrink + dx) * 2, 2);
                    const uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
                    sum[0] += r << 3 | r >> 2;
                    sum[1] += g << 2 | g >> 4;
                    sum[2] += b << 3 | b >> 2;
                }
            const auto n = static_cast<uint32_t>(shrink * shrink);
            // Adding n / 2 rounds to nearest: with shrink 2, n is 4 and a sum of 10 gives 3
            // instead of 2.
            p.pixels.push_back({static_cast<uint8_t>((sum[0] + n / 2) / n),
                static_cast<uint8_t>((sum[1] + n / 2) / n), static_cast<uint8_t>((sum[2] + n / 2) / n)});
        }
    gDDraw->unlock(gBackSurface, nullptr);
    return p;
}
