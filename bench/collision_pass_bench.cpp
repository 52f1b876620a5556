// The collision pass over one sector of 100, 500 and 2,000 ships on a grid, each size doing the same
// number of objects per iteration, so that the times compare per object: the growth of the per-object
// cost from 100 to 2,000 objects.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "bench/ratio_reporter.h"
#include "engine3d/services.h"
#include "script/services.h"
#include "system/services.h"
#include "world/collision_pass.h"
#include "world/services.h"

namespace {
constexpr int kObjectsPerIteration = 2000;
constexpr Fixed kSpacing = 200000;

// A one-triangle body, so that creating an instance reads no file.
void add_body(int32_t number)
{
    auto* body = static_cast<B3DBody*>(B3D_AllocBodyMem(sizeof(B3DBody), MEMF_CLEAR));
    body->number = number;
    body->groupCount = 1;
    body->groups = static_cast<B3DDetailGroup**>(B3D_AllocBodyMem(sizeof(B3DDetailGroup*), MEMF_CLEAR));
    auto* group = static_cast<B3DDetailGroup*>(B3D_AllocBodyMem(sizeof(B3DDetailGroup), MEMF_CLEAR));
    group->vertexCount = 3;
    group->vertices = static_cast<Fixed(*)[3]>(B3D_AllocBodyMem(3 * sizeof(Fixed[3]), MEMF_CLEAR));
    group->vertices[1][0] = kFixedOne;
    group->vertices[2][1] = kFixedOne;
    group->size = kFixedOne;
    group->useCount = 1;
    body->groups[0] = group;
    B3D_AddBody(body);
}

// The object base with a sector of n ships on a square grid, none new.
struct Sector {
    explicit Sector(int n)
    {
        SYS_BuildTrigTables();
        if (!SE_OpenStoryBase() || !B3D_OpenBase() || !SA_OpenObjectBase())
            std::abort();
        add_body(kFighterBody);
        sector = SA_AllocObject(SAC_SECTOR, 0);
        int side = 1;
        while (side * side < n)
            ++side;
        for (int i = 0; i < n; ++i) {
            SAObject* ship = SA_AllocObject(SAC_SHIP, 1);
            SA_MoveObjectIntoContainer(ship, sector);
            B3D_InstSetPos(ship->inst, (i % side) * kSpacing, 0, (i / side) * kSpacing);
            ship->flags &= ~SAF_NEW;
        }
    }
    ~Sector()
    {
        SA_CloseObjectBase();
        B3D_FreeWorld();
        B3D_CloseBase();
        SE_CloseStoryBase();
    }
    SAObject* sector;
};

void detect(benchmark::State& state, int n)
{
    Sector world(n);
    for (auto _ : state)
        for (int round = 0; round < kObjectsPerIteration / n; ++round)
            SA_DetectCollisions(world.sector);
    state.SetItemsProcessed(state.iterations() * kObjectsPerIteration);
}

void BM_Detect100(benchmark::State& state)
{
    detect(state, 100);
}

void BM_Detect500(benchmark::State& state)
{
    detect(state, 500);
}

void BM_Detect2000(benchmark::State& state)
{
    detect(state, 2000);
}

BENCHMARK(BM_Detect100)->Unit(benchmark::kMicrosecond)->Repetitions(3);
BENCHMARK(BM_Detect500)->Unit(benchmark::kMicrosecond)->Repetitions(3);
BENCHMARK(BM_Detect2000)->Unit(benchmark::kMicrosecond)->Repetitions(3);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_Detect500", "BM_Detect100", 2.0);
    reporter.printRatio("BM_Detect2000", "BM_Detect100", 2.0);
    benchmark::Shutdown();
    return 0;
}
