// Bodies: the geometry derivation of 1,000, 10,000 and 100,000 polygons, each run over 100,000 polygons
// in all, so that the times compare the cost per polygon (it may grow by at most 1.3 times); and loading
// a packed body file against inflating the same member with zlib and parsing the text from memory.

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "engine3d/body_geometry.h"
#include "engine3d/services.h"
#include "system/services.h"
#include "tools/bodies/body_writer.h"
#include "tools/mkpack/mkpack.h"

namespace {
// Both halves build their input from one vertex grid and prepare it before the timed loops start.
// The geometry runs fill a Sheet in memory and derive its values again and again. The loading runs
// share one BodyFile, which writes the packed file and keeps a zlib stream of the same text, so
// both routes start from equal content. They also lean on process-wide state: creating the
// BodyFile sets gSystemBase and changes the working directory.
constexpr int32_t kGridColumns = 99; // a grid of 99 by 101 vertices: 9,999, a detail group's most
constexpr int32_t kGridRows = 101;
constexpr int32_t kPolygonsPerPart = 1000;
constexpr int32_t kPolygonsInAll = 100000;

// The vertex of a grid cell's corner on a gently curved sheet, scaled into the unit cube.
void grid_vertex(int32_t column, int32_t row, Fixed out[3])
{
    // Centring gives x from -49 to 49 and y from -50 to 50. Both are divided by kGridRows, which
    // keeps the cells square: x = 49 becomes 49 * 65536 / 101 = 31794, just under a half. At a
    // corner the height is 4901 * 16384 / 10201 = 7871, about 0.12, and no product on the way
    // leaves 32 bits.
    const int32_t x = column - kGridColumns / 2, y = row - kGridRows / 2;
    out[0] = x * kFixedOne / kGridRows;
    out[1] = y * kFixedOne / kGridRows;
    out[2] = (x * x + y * y) * (kFixedOne / 4) / (kGridRows * kGridRows);
}

// N quads over the grid's cells (taken again from the first when N passes their number), in parts of
// 1,000, as the loader holds them before it derives their geometry.
struct Sheet {
    // The records below point into these vectors: the group into vertexStore, polygons into
    // indices and corners, parts into polygons. The constructor gives each vector its final size
    // first; growing one later, or copying a Sheet, would leave pointers to the wrong storage.
    std::vector<Fixed> vertexStore = std::vector<Fixed>(3 * kGridColumns * kGridRows);
    B3DDetailGroup group {};
    std::vector<int16_t> indices;
    std::vector<B3DCorner> corners;
    std::vector<B3DPolygon> polygons;
    std::vector<B3DPart> parts;

    explicit Sheet(int32_t n)
        : indices(4 * static_cast<size_t>(n))
        , corners(4 * static_cast<size_t>(n))
        , polygons(static_cast<size_t>(n))
        , parts(static_cast<size_t>((n + kPolygonsPerPart - 1) / kPolygonsPerPart))
    {
        auto* vertices = reinterpret_cast<Fixed(*)[3]>(vertexStore.data());
        for (int32_t row = 0; row < kGridRows; ++row)
            for (int32_t column = 0; column < kGridColumns; ++column)
                grid_vertex(column, row, vertices[row * kGridColumns + column]);
        group.vertices = vertices;
        group.vertexCount = kGridColumns * kGridRows;
        // There is one cell fewer than vertices each way, so 98 * 100 = 9,800. Cell 98 is column 0
        // of row 1: a = 99, and the quad 99, 198, 199, 100 follows its outline. The highest index
        // used is 9,998, which fits int16_t.
        const int32_t cells = (kGridColumns - 1) * (kGridRows - 1);
        for (int32_t k = 0; k < n; ++k) {
            const int32_t cell = k % cells;
            const int32_t column = cell % (kGridColumns - 1), row = cell / (kGridColumns - 1);
            const int32_t a = row * kGridColumns + column;
            int16_t* q = &indices[4 * static_cast<size_t>(k)];
            q[0] = static_cast<int16_t>(a);
            q[1] = static_cast<int16_t>(a + kGridColumns);
            q[2] = static_cast<int16_t>(a + kGridColumns + 1);
            q[3] = static_cast<int16_t>(a + 1);
            polygons[k] = {q, &corners[4 * static_cast<size_t>(k)], 0, {0, 0, 0}, 4, 1, 0};
        }
        for (size_t p = 0; p < parts.size(); ++p) {
            parts[p].polygons = &polygons[p * kPolygonsPerPart];
            // The last part takes what is left: 2,500 polygons would give parts of 1,000, 1,000
            // and 500.
            parts[p].polygonCount = static_cast<int32_t>(
                std::min<size_t>(kPolygonsPerPart, polygons.size() - p * kPolygonsPerPart));
        }
    }

    // What the loader derives for every polygon and part.
    void derive()
    {
        for (B3DPolygon& polygon : polygons) {
            B3D_SetCornerAngles(&polygon, group.vertices);
            B3D_SetPolygonNormal(&polygon, group.vertices);
            B3D_SetPlanarTexCoords(&polygon, &group);
        }
        for (B3DPart& part : parts) {
            B3D_SetPartCentre(&part, group.vertices, -1);
            B3D_SetPartBox(&part, group.vertices);
        }
    }
};

void derive(benchmark::State& state, int32_t n)
{
    SYS_BuildTrigTables();
    Sheet sheet(n);
    // This gives 100, 10 or 1 rounds, so an iteration handles 100,000 polygons at each size and
    // the times compare directly. n must divide kPolygonsInAll, or the item count set below would
    // be too high.
    const int32_t rounds = kPolygonsInAll / n;
    for (auto _ : state) {
        for (int32_t r = 0; r < rounds; ++r)
            sheet.derive();
        // Using a derived value keeps the compiler from dropping the work as unused.
        benchmark::DoNotOptimize(sheet.polygons.back().normal[2]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPolygonsInAll);
}

void DeriveGeometry1k(benchmark::State& state)
{
    derive(state, 1000);
}
void DeriveGeometry10k(benchmark::State& state)
{
    derive(state, 10000);
}
void DeriveGeometry100k(benchmark::State& state)
{
    derive(state, 100000);
}

// A body file of 5 parts of 1,500 quads over the grid, written by our writer, in a folder of its own.
struct BodyFile {
    SystemBase base {};
    std::string folder;
    std::string text;
    std::string member; // the zlib stream of the same text

    BodyFile()
    {
        base.description = &gSystemDescription;
        base.runFlags = RUNF_PACKED;
        // The global keeps the address of a member, so this object must not move while the engine
        // is in use; body_file() holds it as a static.
        gSystemBase = &base;
        SYS_BuildTrigTables();
        if (!B3D_OpenBase())
            std::abort();
        bodies::Body body;
        body.name = "Benchmark sheet";
        bodies::Group group;
        for (int32_t row = 0; row < kGridRows; ++row)
            for (int32_t column = 0; column < kGridColumns; ++column) {
                Fixed v[3];
                grid_vertex(column, row, v);
                group.vertices.push_back({v[0], v[1], v[2], {}});
            }
        for (int32_t p = 0; p < 5; ++p) {
            bodies::Part part;
            for (int32_t k = 0; k < 1500; ++k) {
                // Cells run on from part to part up to 7,499, below the grid's 9,800, so no quad
                // occurs twice.
                const int32_t cell = p * 1500 + k;
                const int32_t a = (cell / (kGridColumns - 1)) * kGridColumns + cell % (kGridColumns - 1);
                part.polygons.push_back({1, {a, a + kGridColumns, a + kGridColumns + 1, a + 1}, 0, 0, {}});
            }
            group.parts.push_back(part);
        }
        body.groups = {group};
        text = bodies::write_text(body);
        char pattern[] = "/tmp/corvane-bench-XXXXXX";
        // mkdtemp writes the real name into pattern. Changing into that folder makes the relative
        // file name used below land there, and V is made first because fopen creates no folders.
        if (!mkdtemp(pattern) || chdir(pattern) != 0 || mkdir("V", 0700) != 0)
            std::abort();
        folder = pattern;
        std::string packed;
        if (!mkpack::pack(text, &packed))
            std::abort();
        std::FILE* out = std::fopen(bodies::file_name(1, true).c_str(), "wb");
        std::fwrite(packed.data(), 1, packed.size(), out);
        std::fclose(out);
        // compressBound gives the worst case for the buffer. compress2 then overwrites size with
        // the true length, and the second resize cuts off the spare bytes.
        uLongf size = compressBound(text.size());
        member.resize(size);
        compress2(reinterpret_cast<Bytef*>(member.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
            text.size(), 9);
        member.resize(size);
    }
    ~BodyFile()
    {
        // The base is closed while gSystemBase is still set. rmdir takes only empty folders, so
        // the file goes first, then V, then the folder around it.
        B3D_CloseBase();
        std::remove(bodies::file_name(1, true).c_str());
        rmdir("V");
        rmdir(folder.c_str());
        gSystemBase = nullptr;
    }
};

BodyFile& body_file()
{
    // Built at the first call, so a run filtered to the geometry benchmarks writes no files;
    // destroyed at normal program exit.
    static BodyFile file;
    return file;
}

void LoadPackedBody(benchmark::State& state)
{
    // Called for its effects alone, so that writing the file stays outside the timed loop.
    body_file();
    for (auto _ : state) {
        B3DBody* body = B3D_TryLoadBody(1);
        if (!body) {
            state.SkipWithError(B3D_BodyLoadFailure());
            break;
        }
        // Freeing is timed here and in the zlib benchmark alike, so it weighs on both sides of the
        // ratio.
        B3D_FreeBody(body);
    }
}

void InflateAndParseBody(benchmark::State& state)
{
    BodyFile& file = body_file();
    std::vector<char> text(file.text.size());
    for (auto _ : state) {
        // uncompress reads size as the room available and overwrites it with the length produced,
        // so it is set again for each round.
        uLongf size = text.size();
        if (uncompress(reinterpret_cast<Bytef*>(text.data()), &size,
                reinterpret_cast<const Bytef*>(file.member.data()), file.member.size())
            != Z_OK) {
            state.SkipWithError("uncompress failed");
            break;
        }
        text.back() = '\0'; // as the loader drops the last byte
        B3DBody* body = B3D_ReadBodyText(text.data(), 1);
        if (!body) {
            state.SkipWithError(B3D_BodyLoadFailure());
            break;
        }
        B3D_FreeBody(body);
    }
}

BENCHMARK(DeriveGeometry1k)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(DeriveGeometry10k)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(DeriveGeometry100k)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(LoadPackedBody)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(InflateAndParseBody)->Unit(benchmark::kMillisecond)->Repetitions(5);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The strings are the function names as BENCHMARK registers them, so a renamed function must
    // be renamed here too. The loading ratio is given no limit.
    reporter.printRatio("DeriveGeometry10k", "DeriveGeometry1k", 1.3);
    reporter.printRatio("DeriveGeometry100k", "DeriveGeometry1k", 1.3);
    reporter.reportRatio("LoadPackedBody", "InflateAndParseBody");
    benchmark::Shutdown();
    return 0;
}
