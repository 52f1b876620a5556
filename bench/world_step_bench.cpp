// The world step: the cost per object of stepping one sector slot of 100, 1,000 and 10,000 moving
// objects (spinning by their type, flying and gliding), each size run as often as makes 10,000 object
// steps per iteration, so that the times compare per object.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "bench/one_triangle_body.h"
#include "bench/ratio_reporter.h"
#include "engine3d/services.h"
#include "script/services.h"
#include "system/services.h"
#include "world/services.h"

namespace {
constexpr int kObjectStepsPerIteration = 10000;
constexpr int16_t kMovingClass = 11;

struct World {
    World()
    {
        gSystemBase = &system;
        system.frameDelay = 20;
        SYS_BuildTrigTables();
        if (!SE_OpenStoryBase() || !B3D_OpenBase() || !SA_OpenObjectBase())
            std::abort();
        add_one_triangle_body(kWareBody);
        gObjectBase->worldRunning = 1;
    }
    ~World()
    {
        SA_CloseObjectBase();
        B3D_FreeWorld();
        B3D_CloseBase();
        SE_CloseStoryBase();
        gSystemBase = nullptr;
    }
    SystemBase system {};
};

World& world()
{
    static World instance;
    return instance;
}

// Slot 0 with n moving objects, freed again at the end.
void step_sector(benchmark::State& state, int n)
{
    world();
    SAObject* sector = SA_AllocObject(SAC_SECTOR, 0);
    for (int i = 0; i < n; ++i) {
        SAObject* object = SA_AllocObject(kMovingClass, 0);
        SA_MoveObjectIntoContainer(object, sector);
        B3D_InstSetPos(object->inst, i * 1000, -i * 700, i * 300);
        object->speed = 1000 + i;
        object->glideX = 500;
    }
    for (auto _ : state)
        for (int round = 0; round < kObjectStepsPerIteration / n; ++round)
            SA_WorldStep();
    state.SetItemsProcessed(state.iterations() * kObjectStepsPerIteration);
    SA_FreeObject(sector);
}

void BM_WorldStep100(benchmark::State& state)
{
    step_sector(state, 100);
}

void BM_WorldStep1000(benchmark::State& state)
{
    step_sector(state, 1000);
}

void BM_WorldStep10000(benchmark::State& state)
{
    step_sector(state, 10000);
}

BENCHMARK(BM_WorldStep100)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_WorldStep1000)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_WorldStep10000)->Unit(benchmark::kMicrosecond)->Repetitions(5);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.reportRatio("BM_WorldStep1000", "BM_WorldStep100");
    reporter.printRatio("BM_WorldStep10000", "BM_WorldStep100", 1.3);
    benchmark::Shutdown();
    return 0;
}
