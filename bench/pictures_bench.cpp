// Picture loading against its peers in the same run: a 640 x 480 JPEG through RBM_LoadImage against the
// same file read and decoded straight by TurboJPEG; a packed 8-bit picture through RBM_ReadBitmapFile
// against reading and inflating the same pixels with zlib; and RBM_ConvertPixels from 24 to 16 and 32
// bits against plain loops written for the same conversions.

#include <benchmark/benchmark.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "graphics2d/bitmap.h"
#include "graphics2d/bitmap_alloc.h"
#include "graphics2d/ilbm_reader.h"
#include "graphics2d/image_loader.h"
#include "graphics2d/pixel_conversion.h"
#include "platform/jpeg/jpeg.h"
#include "tools/images/jpeg_writer.h"
#include "tools/images/picture.h"
#include "tools/images/stored_writer.h"

namespace {

constexpr int32_t kWidth = 640, kHeight = 480;

// Returns an empty string when the file cannot be opened or the read comes up short, so callers
// see a failure as empty data.
std::string read_whole(const char* name)
{
    std::FILE* in = std::fopen(name, "rb");
    std::string bytes;
    if (!in)
        return bytes;
    std::fseek(in, 0, SEEK_END);
    bytes.resize(static_cast<size_t>(std::ftell(in)));
    std::fseek(in, 0, SEEK_SET);
    if (std::fread(bytes.data(), 1, bytes.size(), in) != bytes.size())
        bytes.clear();
    std::fclose(in);
    return bytes;
}

// The stream's destructor flushes and closes the file on return, so it can be read straight
// afterwards.
void write_whole(const char* name, const std::string& bytes)
{
    std::ofstream out(name, std::ios::binary);
    out << bytes;
}

// A picture with gradients, hard edges and fine detail, like a loading screen.
images::Picture scene()
{
    images::Picture p
        = images::ParsePicture("size 640 480\n"
                               "colour k 000000\ncolour w ffffff\ncolour r c02020\ncolour b 2040c0\n"
                               "gradient 0 0 640 480 081020 4080c0 v\n");
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            images::Rgb& c = p.pixels[static_cast<size_t>(y) * kWidth + x];
            // Pen 2 fills every fourth 40 x 30 cell along diagonals and gives the hard edges; pen
            // 1 scatters single points as fine detail; pen 0 leaves the gradient showing.
            const int32_t pen = ((x / 40 + y / 30) % 4 == 0) ? 2 : ((x * x + y * 3) % 97 < 3 ? 1 : 0);
            // Turns the choice into one of the four palette colours: pen 0 becomes 0 or 1 in
            // stripes 80 pixels wide, pen 1 becomes 2 and pen 2 becomes 3. At x = 100, y = 0 the
            // pen is 0 and 100 / 80 is 1, so the index is 1 and the true-colour pixel keeps its
            // gradient.
            p.pens[static_cast<size_t>(y) * kWidth + x]
                = static_cast<uint8_t>(pen == 0 ? (x / 80) % 2 : pen + 1);
            // The sums fit a byte: red runs from 160 to 223 and blue from 0 to 127.
            if (pen == 2)
                c = {static_cast<uint8_t>(160 + x % 64), 32, static_cast<uint8_t>(y % 128)};
            else if (pen == 1)
                c = {255, 255, 255};
        }
    return p;
}

// Holds the input files and the 24-bit source that the benchmarks share. The files are opened by
// relative name, so the working directory must stay the one set here.
struct Fixture {
    std::string folder;
    std::string packedPixels; // the packed picture's pixels, height rows of rowBytes
    RBM* source24 = nullptr;

    Fixture()
    {
        char pattern[] = "/tmp/corvane-bench-XXXXXX";
        if (!mkdtemp(pattern) || chdir(pattern) != 0)
            std::abort();
        folder = pattern;
        // The game's loader decodes through this pointer, so both JPEG benchmarks rest on
        // TurboJPEG and their difference is the loader's own cost.
        gJpeg = &kTurboJpeg;
        const images::Picture picture = scene();
        write_whole("bench.jpg", images::WriteJpeg(picture));
        RBM* pens = images::MakePenBitmap(picture, false, 8);
        // Copies the rows with their padding as one run of rowBytes * height bytes, before the
        // bitmap is freed below. The zlib benchmark later uses the length of this copy as its
        // output size.
        packedPixels.assign(reinterpret_cast<const char*>(pens->pixels),
            static_cast<size_t>(pens->rowBytes) * static_cast<size_t>(pens->height));
        write_whole("bench.pck", images::WritePack(pens));
        RBM_FreeBitmap(pens);
        // Starts at the worst-case length for the buffer and is lowered by compress2 to the real
        // one, to which the string is then cut.
        uLongf size = compressBound(packedPixels.size());
        std::string deflated(size, '\0');
        compress2(reinterpret_cast<Bytef*>(deflated.data()), &size,
            reinterpret_cast<const Bytef*>(packedPixels.data()), packedPixels.size(), Z_BEST_COMPRESSION);
        deflated.resize(size);
        write_whole("bench.z", deflated);
        // Made once and only read by the conversion benchmarks, so each of them starts from the
        // same pixels.
        source24 = images::MakeTrueColourBitmap(picture, 24);
    }
    ~Fixture()
    {
        RBM_FreeBitmap(source24);
        // With an error code remove_all reports a failure instead of throwing, and an exception
        // leaving a destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

// The static is built on the first call, so the files are written once, ahead of the first timed
// loop.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_LoadJpeg(benchmark::State& state)
{
    fixture();
    for (auto _ : state) {
        // Each iteration covers reading the file, decoding, and allocating and freeing the bitmap;
        // the direct decode below does the same steps with malloc.
        RBM* bitmap = RBM_LoadImage("bench.jpg", RBMF_CHUNKY | RBMF_24BIT | RBMF_OWNPALETTE);
        if (!bitmap) {
            state.SkipWithError("the picture did not load");
            break;
        }
        benchmark::DoNotOptimize(bitmap->pixels);
        RBM_FreeBitmap(bitmap);
    }
}

void BM_TurboJpegDecode(benchmark::State& state)
{
    fixture();
    // One decompressor serves all iterations, so creating it is not timed.
    tjhandle handle = tjInitDecompress();
    for (auto _ : state) {
        // Read again in each iteration, because the loader it is compared with also goes to the
        // file each time.
        const std::string jpeg = read_whole("bench.jpg");
        int w = 0, h = 0, sub = 0, space = 0;
        const auto* data = reinterpret_cast<const unsigned char*>(jpeg.data());
        tjDecompressHeader3(handle, data, jpeg.size(), &w, &h, &sub, &space);
        // Rounds the width up to a multiple of 8 before taking three bytes per pixel: 640 gives
        // 1,920, and 641 would give 648 * 3 = 1,944.
        const int pitch = 3 * ((w + 7) & ~7);
        auto* pixels = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(pitch) * h));
        if (tjDecompress2(handle, data, jpeg.size(), pixels, w, pitch, h, TJPF_BGR, 0) != 0) {
            // The buffer is freed by hand before the break; the handle is destroyed after the loop
            // on both paths.
            state.SkipWithError("TurboJPEG failed");
            std::free(pixels);
            break;
        }
        benchmark::DoNotOptimize(pixels);
        std::free(pixels);
    }
    tjDestroy(handle);
}

void BM_ReadPack(benchmark::State& state)
{
    fixture();
    for (auto _ : state) {
        // A null result ends the run with an error, so a missing file does not count as a fast
        // load.
        RBM* bitmap = RBM_ReadBitmapFile("bench.pck", RBMF_CHUNKY | RBMF_OWNPALETTE);
        if (!bitmap) {
            state.SkipWithError("the packed picture did not load");
            break;
        }
        benchmark::DoNotOptimize(bitmap->pixels);
        RBM_FreeBitmap(bitmap);
    }
}

void BM_ZlibInflate(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        const std::string deflated = read_whole("bench.z");
        // The capacity offered to uncompress, which replaces it with the length written; the known
        // pixel count makes a size header in the file needless.
        uLongf size = f.packedPixels.size();
        auto* pixels = static_cast<Bytef*>(std::malloc(size));
        const int result
            = uncompress(pixels, &size, reinterpret_cast<const Bytef*>(deflated.data()), deflated.size());
        benchmark::DoNotOptimize(pixels);
        std::free(pixels);
        if (result != Z_OK) {
            state.SkipWithError("inflate failed");
            break;
        }
    }
}

// One function per target depth. The target is allocated outside the loop and overwritten in each
// iteration, so only the conversion is timed.
template<int16_t depth> void BM_ConvertPixels(benchmark::State& state)
{
    Fixture& f = fixture();
    RBM* target = RBM_AllocBitmap(kWidth, kHeight, depth, RBMF_CHUNKY);
    for (auto _ : state) {
        RBM_ConvertPixels(f.source24, target);
        benchmark::DoNotOptimize(target->pixels);
    }
    RBM_FreeBitmap(target);
}

// The same conversions as plain loops over the same bitmaps.
template<int16_t depth> void BM_PlainLoop(benchmark::State& state)
{
    Fixture& f = fixture();
    RBM* target = RBM_AllocBitmap(kWidth, kHeight, depth, RBMF_CHUNKY);
    const RBM* source = f.source24;
    for (auto _ : state) {
        for (int32_t y = 0; y < kHeight; ++y) {
            // Rows are found through each bitmap's own rowStep, since a row may be longer than its
            // visible pixels.
            const uint8_t* s = source->pixels + static_cast<size_t>(y) * source->rowStep;
            uint8_t* d = target->pixels + static_cast<size_t>(y) * target->rowStep;
            for (int32_t x = 0; x < kWidth; ++x) {
                // depth is a template constant, so the compiler can settle this test once instead
                // of for each pixel.
                if (depth == 16) {
                    // The source bytes lie in the order blue, green, red. Red 192, green 32, blue
                    // 32 become 24 << 11 | 8 << 5 | 4 = 0xc104; the low bits are cut off, not
                    // rounded.
                    const uint16_t v = static_cast<uint16_t>(
                        (s[3 * x + 2] >> 3) << 11 | (s[3 * x + 1] >> 2) << 5 | s[3 * x] >> 3);
                    // memcpy stores the two bytes without asking for an aligned address or
                    // breaking the aliasing rules.
                    std::memcpy(d + 2 * x, &v, 2);
                } else {
                    // Copies three bytes per pixel and leaves the fourth byte of the target as it
                    // was.
                    d[4 * x] = s[3 * x];
                    d[4 * x + 1] = s[3 * x + 1];
                    d[4 * x + 2] = s[3 * x + 2];
                }
            }
        }
        benchmark::DoNotOptimize(target->pixels);
    }
    RBM_FreeBitmap(target);
}

BENCHMARK(BM_LoadJpeg)->Unit(benchmark::kMicrosecond)->Repetitions(7);
BENCHMARK(BM_TurboJpegDecode)->Unit(benchmark::kMicrosecond)->Repetitions(7);
BENCHMARK(BM_ReadPack)->Unit(benchmark::kMicrosecond)->Repetitions(7);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMicrosecond)->Repetitions(7);
// Template benchmarks are registered with their argument in the name, as in BM_ConvertPixels<16>,
// and main must spell them the same way.
BENCHMARK_TEMPLATE(BM_ConvertPixels, 16)->Unit(benchmark::kMicrosecond)->Repetitions(7);
BENCHMARK_TEMPLATE(BM_PlainLoop, 16)->Unit(benchmark::kMicrosecond)->Repetitions(7);
BENCHMARK_TEMPLATE(BM_ConvertPixels, 32)->Unit(benchmark::kMicrosecond)->Repetitions(7);
BENCHMARK_TEMPLATE(BM_PlainLoop, 32)->Unit(benchmark::kMicrosecond)->Repetitions(7);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Only the JPEG pair is given a limit, 1.1; the other three ratios are reported without one.
    reporter.printRatio("BM_LoadJpeg", "BM_TurboJpegDecode", 1.1);
    reporter.reportRatio("BM_ReadPack", "BM_ZlibInflate");
    reporter.reportRatio("BM_ConvertPixels<16>", "BM_PlainLoop<16>");
    reporter.reportRatio("BM_ConvertPixels<32>", "BM_PlainLoop<32>");
    benchmark::Shutdown();
    return 0;
}
