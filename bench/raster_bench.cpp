// The rectangle fill of 16- and 32-bit bitmaps against std::fill of the same rows, and the exact doubling
// of an 8-bit picture by the scaled copy against a plain nearest-neighbour loop over the same bitmaps
// (16.16 steps along each row, one division per row). All on 640 x 480 memory bitmaps; each side's
// fastest of 15 repetitions, run interleaved with the others, is compared: the least disturbed by the
// rest of the machine.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "bench/ratio_reporter.h"
#include "graphics2d/bitmap.h"
#include "graphics2d/bitmap_alloc.h"
#include "graphics2d/blit_scaled.h"
#include "graphics2d/fills.h"
#include "graphics2d/pixel_access.h"

namespace {

constexpr int16_t kWidth = 640, kHeight = 480;
constexpr int16_t kPen = 7;

// One bitmap per depth, made once and filled by both sides, so that they write the very same rows; kept
// until the program ends.
RBM* make_screen_sized(int16_t depth)
{
    RBM* b = RBM_AllocBitmap(kWidth, kHeight, depth, RBMF_CHUNKY | RBMF_ROWTABLES);
    // Pen 7 with a colour of its own, so that the fill writes a pixel value that is not 0.
    b->palette[0] = (b->palette[0] & RBMP_KINDMASK) | (16u << 16);
    uint32_t* entry = RBM_PaletteEntry(b->palette, kPen);
    entry[0] = 0x80808080;
    entry[1] = 0x40404040;
    entry[2] = 0xC0C0C0C0;
    return b;
}

RBM* screen_sized(int16_t depth)
{
    static RBM* const b16 = make_screen_sized(16);
    static RBM* const b32 = make_screen_sized(32);
    return depth == 16 ? b16 : b32;
}

template<int16_t depth> void BM_RectFill(benchmark::State& state)
{
    RBM* b = screen_sized(depth);
    for (auto _ : state) {
        RBM_RectFill(b, 0, 0, kWidth, kHeight, kPen);
        benchmark::DoNotOptimize(b->pixels);
        benchmark::ClobberMemory();
    }
}

// The same rows filled with std::fill and the same pixel value (all four bytes of a 32-bit pixel).
template<int16_t depth> void BM_StdFillRows(benchmark::State& state)
{
    using Pixel = std::conditional_t<depth == 16, uint16_t, uint32_t>;
    RBM* b = screen_sized(depth);
    const Pixel value = depth == 16 ? static_cast<Pixel>(RBM_PenToPixel16(b, kPen))
                                    : static_cast<Pixel>(RBM_PenToPixel24(b, kPen));
    for (auto _ : state) {
        for (int32_t y = 0; y < kHeight; ++y) {
            auto* row = reinterpret_cast<Pixel*>(b->pixels + static_cast<size_t>(y) * b->rowStep);
            std::fill(row, row + kWidth, value);
        }
        benchmark::DoNotOptimize(b->pixels);
        benchmark::ClobberMemory();
    }
}

// The doubling's 320 x 240 source and 640 x 480 destination, made once for both sides like the fill
// bitmaps, and kept until the program ends.
struct Doubling {
    RBM* source;
    RBM* destination;
};

Doubling& doubling()
{
    static Doubling d = [] {
        Doubling made = {RBM_AllocBitmap(kWidth / 2, kHeight / 2, 8, RBMF_CHUNKY | RBMF_ROWTABLES),
            RBM_AllocBitmap(kWidth, kHeight, 8, RBMF_CHUNKY | RBMF_ROWTABLES)};
        for (uint64_t i = 0; i < RBM_PixelBytes(made.source); ++i)
            made.source->pixels[i] = static_cast<uint8_t>(i * 7 + 1);
        return made;
    }();
    return d;
}

void BM_BlitScaledDouble8(benchmark::State& state)
{
    Doubling& d = doubling();
    for (auto _ : state) {
        RBM_BlitScaled(
            d.source, d.destination, 0, 0, kWidth / 2 - 1, kHeight / 2 - 1, 0, 0, kWidth - 1, kHeight - 1);
        benchmark::DoNotOptimize(d.destination->pixels);
        benchmark::ClobberMemory();
    }
}

void BM_NearestNeighbourLoop8(benchmark::State& state)
{
    Doubling& d = doubling();
    const int32_t sourceWidth = d.source->width, sourceHeight = d.source->height;
    const uint32_t step = (static_cast<uint32_t>(sourceWidth) << 16) / kWidth;
    for (auto _ : state) {
        for (int32_t y = 0; y < kHeight; ++y) {
            const uint8_t* s
                = d.source->pixels + static_cast<size_t>(y * sourceHeight / kHeight) * d.source->rowStep;
            uint8_t* row = d.destination->pixels + static_cast<size_t>(y) * d.destination->rowStep;
            uint32_t u = 0;
            for (int32_t x = 0; x < kWidth; ++x, u += step)
                row[x] = s[u >> 16];
        }
        benchmark::DoNotOptimize(d.destination->pixels);
        benchmark::ClobberMemory();
    }
}

BENCHMARK_TEMPLATE(BM_RectFill, 16)->Unit(benchmark::kMicrosecond)->Repetitions(15);
BENCHMARK_TEMPLATE(BM_StdFillRows, 16)->Unit(benchmark::kMicrosecond)->Repetitions(15);
BENCHMARK_TEMPLATE(BM_RectFill, 32)->Unit(benchmark::kMicrosecond)->Repetitions(15);
BENCHMARK_TEMPLATE(BM_StdFillRows, 32)->Unit(benchmark::kMicrosecond)->Repetitions(15);
BENCHMARK(BM_BlitScaledDouble8)->Unit(benchmark::kMicrosecond)->Repetitions(15);
BENCHMARK(BM_NearestNeighbourLoop8)->Unit(benchmark::kMicrosecond)->Repetitions(15);

} // namespace

int main(int argc, char** argv)
{
    // The repetitions of all benchmarks run interleaved, so that a busy spell of the machine falls on
    // both sides of a ratio; a flag given on the command line comes later and wins.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_RectFill<16>", "BM_StdFillRows<16>", 1.1);
    reporter.printRatio("BM_RectFill<32>", "BM_StdFillRows<32>", 1.1);
    reporter.printRatio("BM_BlitScaledDouble8", "BM_NearestNeighbourLoop8", 1.1);
    benchmark::Shutdown();
    return 0;
}
