// Loading a packed data file of a few MB against zlib's own uncompress of the same data.

#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "system/file.h"
#include "system/memory.h"
#include "system/packed_file.h"
#include "tools/mkpack/mkpack.h"

namespace {
// Text like a body file: lines of numeric fields with a name now and then.
std::string body_like_text(size_t size)
{
    std::string text;
    uint32_t seed = 2024;
    // Stops after the first line that reaches the size, so the text ends on a whole line and can
    // be a little longer than asked.
    while (text.size() < size) {
        // Unsigned arithmetic wraps at 32 bits, and the fixed start value gives the same text in
        // each run.
        seed = seed * 1664525 + 1013904223;
        // The top 12 bits less 2,048 give -2,048 to 2,047; y has the same range and z runs from 0
        // to 1,023.
        int x = static_cast<int>(seed >> 20) - 2048;
        int y = static_cast<int>((seed >> 8) & 0xfff) - 2048;
        int z = static_cast<int>(seed & 0x3ff);
        text += std::to_string(x) + "; " + std::to_string(y) + "; " + std::to_string(z) + ";";
        // Tests three bits, which are all zero for about one value in eight, so roughly every
        // eighth line carries a part name.
        text += (seed & 0x70000) ? " 0; 1;\r\n" : " /part " + std::to_string(seed % 97) + "\r\n";
    }
    return text;
}

struct Fixture {
    // 4 << 20 is 4,194,304 characters. The initialiser runs before the constructor's body, which
    // packs this text in both formats.
    std::string text = body_like_text(4 << 20);
    std::string zlibData;
    std::string folder;

    Fixture()
    {
        char pattern[] = "/tmp/corvane-bench-XXXXXX";
        if (!mkdtemp(pattern) || chdir(pattern) != 0)
            std::abort();
        folder = pattern;
        std::string packed;
        if (!mkpack::pack(text, &packed))
            std::abort();
        std::FILE* out = std::fopen("bench.pdb", "wb");
        std::fwrite(packed.data(), 1, packed.size(), out);
        std::fclose(out);
        // compressBound gives the worst case to allocate; compress2 then sets size to the length
        // really written, and the string is cut to it.
        uLongf size = compressBound(text.size());
        zlibData.resize(size);
        compress2(reinterpret_cast<Bytef*>(zlibData.data()), &size,
            reinterpret_cast<const Bytef*>(text.data()), text.size(), 9);
        zlibData.resize(size);
    }
    // The file has to go first, because rmdir removes only an empty directory.
    ~Fixture()
    {
        std::remove("bench.pdb");
        rmdir(folder.c_str());
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void LoadPackedFile(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        void* block = SYS_LoadPackedFile("bench.pdb");
        // Comparing the unpacked size with the source text catches a short load; the same global
        // then supplies the size that SYS_FreeMem needs.
        if (!block || gLastFileSize != f.text.size()) {
            state.SkipWithError("the packed file did not load");
            break;
        }
        benchmark::DoNotOptimize(block);
        SYS_FreeMem(block, gLastFileSize);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.text.size()));
}

void ZlibUncompress(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        // Goes in as the buffer's capacity and comes back as the unpacked length, so it is set
        // anew in each iteration.
        uLongf size = f.text.size();
        // Allocated and freed inside the loop, to match the block that the packed loader hands out
        // each time.
        auto* block = static_cast<Bytef*>(std::malloc(size));
        int result
            = uncompress(block, &size, reinterpret_cast<const Bytef*>(f.zlibData.data()), f.zlibData.size());
        benchmark::DoNotOptimize(block);
        std::free(block);
        // Checked after the free, so leaving the loop on an error leaks no block.
        if (result != Z_OK) {
            state.SkipWithError("uncompress failed");
            break;
        }
    }
    // Both benchmarks count unpacked bytes, which makes their throughput figures comparable.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.text.size()));
}

BENCHMARK(LoadPackedFile)->Unit(benchmark::kMillisecond)->Repetitions(7);
BENCHMARK(ZlibUncompress)->Unit(benchmark::kMillisecond)->Repetitions(7);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The loader may take up to 1.15 times as long as zlib alone; its time also includes getting
    // the data from the file.
    reporter.printRatio("LoadPackedFile", "ZlibUncompress", 1.15);
    benchmark::Shutdown();
    return 0;
}
