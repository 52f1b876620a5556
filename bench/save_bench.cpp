// Saved games: saving a world of 1,000 objects with their instances (capture, the big-endian writer and
// one fwrite of the block, without the sync) against one fwrite of the same number of bytes; and
// loading it (one fread, the checked parse and the read into emptied bases) against one fread of the
// file; the parse alone is reported beside it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/one_triangle_body.h"
#include "bench/ratio_reporter.h"
#include "engine3d/services.h"
#include "savegame/save_stream.h"
#include "savegame/services.h"
#include "script/services.h"
#include "sound/services.h"
#include "system/services.h"
#include "tools/scasm/assembler.h"
#include "world/services.h"

namespace {
constexpr int kObjects = 1000;
constexpr int16_t kWareClass = 11;

// The smallest story the benchmarks need: one global and one function. It is assembled at start-up
// and written out as program 1.
constexpr const char* kProgram = R"(
.global g = 1
.func F()
    return 0
.endf
)";

// Sets up the folder, the script program, the bases and the objects once for all benchmarks. A
// step that fails its check aborts the process, so nothing is timed on a half-built world.
struct World {
    World()
    {
        // mkdtemp replaces the X's in place with a unique ending, so folder holds the real name
        // afterwards.
        folder = (std::filesystem::temp_directory_path() / "corvane-save-bench-XXXXXX").string();
        if (!mkdtemp(folder.data()))
            std::abort();
        std::filesystem::create_directories(folder + "/L");
        const scasm::Assembly assembly = scasm::assemble(kProgram);
        if (!assembly.ok())
            std::abort();
        std::FILE* file = std::fopen((folder + "/L/001.obj").c_str(), "wb");
        std::fwrite(assembly.program.data(), 1, assembly.program.size(), file);
        std::fclose(file);
        // Changes the working folder of the whole process, and nothing here sets it back.
        std::filesystem::current_path(folder);
        SYS_BuildTrigTables();
        // The chain stops at the first opening that fails. The script base comes before the
        // program loaded into it.
        if (!SE_OpenStoryBase() || !SE_LoadProgram(1) || !B3D_OpenBase() || !SA_OpenObjectBase()
            || !SYS_OpenProgramBase() || !GS_OpenGalaxyBase() || !MOV_OpenLibrary(0))
            std::abort();
        add_one_triangle_body(kWareBody);
        build();
        path = folder + "/save.bin";
    }
    // A sector holding 1,000 wares, each with its instance.
    static void build()
    {
        SAObject* sector = SA_AllocObject(SAC_SECTOR, 0);
        for (int i = 0; i < kObjects; ++i)
            SA_MoveObjectIntoContainer(SA_AllocObject(kWareClass, 0), sector);
    }
    std::string folder;
    std::string path;
};

// One world for all benchmarks, built on the first call. BM_Ours_Load empties it and reads it
// back, so benchmarks that run after it save the loaded world.
World& world()
{
    static World instance;
    return instance;
}

// Captures the live world into a SaveGame, then serialises that copy; the file is left to the
// caller.
std::vector<uint8_t> save_bytes()
{
    auto game = std::make_unique<SaveGame>();
    SAV_CaptureGame(game.get(), 1, 0);
    SaveWriter out;
    SAV_WriteGame(out, *game);
    return out.bytes();
}

// Replaces the file on every call. Closing flushes the stdio buffer, so the time includes handing
// the bytes to the system, but not their reaching the disk.
void write_file(const std::string& path, const void* data, size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(data, 1, size, file);
    std::fclose(file);
}

// Asks for at most size bytes and shrinks the result to what came: a 10-byte file read with size
// 16 gives 10 bytes.
std::vector<uint8_t> read_file(const std::string& path, size_t size)
{
    std::vector<uint8_t> bytes(size);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    bytes.resize(std::fread(bytes.data(), 1, size, file));
    std::fclose(file);
    return bytes;
}

void BM_Ours_Save(benchmark::State& state)
{
    World& w = world();
    for (auto _ : state) {
        const std::vector<uint8_t> bytes = save_bytes();
        write_file(w.path, bytes.data(), bytes.size());
    }
}

// The bytes are made once ahead of the loop, so only opening, writing and closing are timed.
void BM_Peer_FwriteSameBytes(benchmark::State& state)
{
    World& w = world();
    const std::vector<uint8_t> bytes = save_bytes();
    for (auto _ : state)
        write_file(w.path, bytes.data(), bytes.size());
}

void BM_Ours_Load(benchmark::State& state)
{
    World& w = world();
    const std::vector<uint8_t> saved = save_bytes();
    write_file(w.path, saved.data(), saved.size());
    for (auto _ : state) {
        // The load needs empty bases, so the previous pass's world is cleared off the clock. The
        // body and the script program are put back, since the clearing removes them and the parse
        // below is given the story base.
        state.PauseTiming();
        SA_FreeAllObjects();
        B3D_FreeWorld();
        add_one_triangle_body(kWareBody);
        SE_FreeProgram();
        SE_LoadProgram(1);
        state.ResumeTiming();
        const std::vector<uint8_t> bytes = read_file(w.path, saved.size());
        auto game = std::make_unique<SaveGame>();
        std::vector<SaveReply> replies;
        // Parsing comes first and fills the SaveGame; the three parts are then applied in turn.
        // The first failure aborts, so a partial load never counts as a fast one.
        if (!SAV_ParseGame(bytes, *gStoryBase, game.get()) || !SAV_ApplyScriptState(game->script)
            || !SAV_ApplyB3D(game->b3d) || !SAV_ApplyWorld(game->world))
            std::abort();
    }
}

// The checked parse alone, without the read into the bases, for the share of the load it takes.
void BM_Ours_ParseOnly(benchmark::State& state)
{
    // Nothing is applied, so the live world stays as it is and no pass needs clearing.
    World& w = world();
    const std::vector<uint8_t> saved = save_bytes();
    write_file(w.path, saved.data(), saved.size());
    for (auto _ : state) {
        const std::vector<uint8_t> bytes = read_file(w.path, saved.size());
        auto game = std::make_unique<SaveGame>();
        if (!SAV_ParseGame(bytes, *gStoryBase, game.get()))
            std::abort();
    }
}

void BM_Peer_FreadFile(benchmark::State& state)
{
    World& w = world();
    const std::vector<uint8_t> saved = save_bytes();
    write_file(w.path, saved.data(), saved.size());
    // Consumes the returned bytes, so the compiler cannot drop the read's result as unused.
    for (auto _ : state)
        benchmark::DoNotOptimize(read_file(w.path, saved.size()));
}

BENCHMARK(BM_Ours_Save)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_Peer_FwriteSameBytes)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_Ours_Load)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_Ours_ParseOnly)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_Peer_FreadFile)->Unit(benchmark::kMicrosecond)->Repetitions(5);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_Ours_Save", "BM_Peer_FwriteSameBytes", 3.0);
    // A goal of 3.0 lets the load take up to three times the bare read: 250 us against 100 us
    // gives 2.500 and is met.
    reporter.printRatio("BM_Ours_Load", "BM_Peer_FreadFile", 3.0);
    reporter.reportRatio("BM_Ours_ParseOnly", "BM_Peer_FreadFile");
    // Runs after the last benchmark, as they all write in this folder. If a filter selected none
    // of them, world() first builds the world here.
    std::filesystem::remove_all(world().folder);
    benchmark::Shutdown();
    return 0;
}
