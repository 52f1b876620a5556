// The game objects: a search through the SA_ library over 10,000 objects of sector slot 0 against a
// plain loop over a std::vector of the same records doing the same test, and the cost per object of
// creating and freeing 100 against 10,000 objects.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/one_triangle_body.h"
#include "bench/ratio_reporter.h"
#include "engine3d/services.h"
#include "script/services.h"
#include "system/services.h"
#include "tools/scasm/assembler.h"
#include "world/services.h"

namespace {
constexpr int32_t kRequesterSlot = 19;
constexpr int kSearchObjects = 10000;
constexpr int16_t kFillerClass = 11;
constexpr int16_t kSoughtClass = 12;

int32_t gAnswer = 0;

constexpr const char* kProgram = R"(
.func Find(c)
    lib "SA_FindObjectType", $c
    return
.endf
)";

struct World {
    World()
    {
        folder = (std::filesystem::temp_directory_path() / "corvane-world-bench-XXXXXX").string();
        if (!mkdtemp(folder.data()))
            std::abort();
        std::filesystem::create_directories(folder + "/L");
        const scasm::Assembly assembly = scasm::assemble(kProgram);
        if (!assembly.ok()) {
            std::fputs(assembly.messages().c_str(), stderr);
            std::abort();
        }
        std::FILE* file = std::fopen((folder + "/L/001.obj").c_str(), "wb");
        std::fwrite(assembly.program.data(), 1, assembly.program.size(), file);
        std::fclose(file);
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        SYS_BuildTrigTables();
        if (!SE_OpenStoryBase() || !SE_LoadProgram(1) || !B3D_OpenBase() || !SA_OpenObjectBase())
            std::abort();
        std::filesystem::current_path(previous);
        gStoryBase->slots[kRequesterSlot]
            = {nullptr, [](int32_t, int32_t value) { gAnswer = value; }, nullptr, nullptr};
        for (int32_t body : {kWareBody, kFighterBody, kLaserBody})
            add_one_triangle_body(body);
    }
    ~World()
    {
        SA_CloseObjectBase();
        SE_FreeProgram();
        B3D_FreeWorld();
        B3D_CloseBase();
        SE_CloseStoryBase();
        std::filesystem::remove_all(folder);
    }
    std::string folder;
};

World& world()
{
    static World instance;
    return instance;
}

// Sector slot 0 with 9,999 wares of one class and, last, one of the class sought.
struct SearchSector {
    SearchSector()
    {
        world();
        sector = SA_AllocObject(SAC_SECTOR, 0);
        for (int i = 0; i < kSearchObjects; ++i) {
            SAObject* object = SA_AllocObject(i + 1 < kSearchObjects ? kFillerClass : kSoughtClass, 0);
            SA_MoveObjectIntoContainer(object, sector);
            records.push_back(*object);
        }
    }
    SAObject* sector;
    std::vector<SAObject> records; // copies of the same records, for the peer
};

SearchSector& search_sector()
{
    static SearchSector instance;
    return instance;
}

void BM_Ours_SearchThroughLibrary(benchmark::State& state)
{
    search_sector();
    int32_t value = kSoughtClass;
    for (auto _ : state) {
        SE_CallFunctionWithValues(kRequesterSlot, 0, 0, "Find", 1, 1, &value);
        benchmark::DoNotOptimize(gAnswer);
    }
}

void BM_Peer_SearchVector(benchmark::State& state)
{
    const std::vector<SAObject>& records = search_sector().records;
    for (auto _ : state) {
        int32_t found = 0;
        for (const SAObject& record : records)
            if (record.mainType == kSoughtClass) {
                found = record.id;
                break;
            }
        benchmark::DoNotOptimize(found);
    }
}

constexpr int kCreatedPerIteration = 10000;

// Creates n ships, each with a laser, and frees them, as often as makes 10,000 ships in all, so that both
// sizes do the same work per iteration and their times compare per object.
void create_and_free(benchmark::State& state, int n)
{
    world();
    std::vector<SAObject*> ships(static_cast<size_t>(n));
    for (auto _ : state) {
        for (int round = 0; round < kCreatedPerIteration / n; ++round) {
            for (SAObject*& ship : ships) {
                ship = SA_AllocObject(SAC_SHIP, 1);
                SA_MoveObjectIntoContainer(SA_AllocObject(SAC_LASER, 0), ship);
            }
            for (SAObject* ship : ships)
                SA_FreeObject(ship);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCreatedPerIteration);
}

void BM_CreateAndFree100(benchmark::State& state)
{
    create_and_free(state, 100);
}

void BM_CreateAndFree10000(benchmark::State& state)
{
    create_and_free(state, 10000);
}

BENCHMARK(BM_Ours_SearchThroughLibrary)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_Peer_SearchVector)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_CreateAndFree100)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_CreateAndFree10000)->Unit(benchmark::kMicrosecond)->Repetitions(5);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_Ours_SearchThroughLibrary", "BM_Peer_SearchVector", 1.5);
    reporter.printRatio("BM_CreateAndFree10000", "BM_CreateAndFree100", 1.3);
    benchmark::Shutdown();
    return 0;
}
