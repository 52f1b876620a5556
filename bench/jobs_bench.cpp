// The keyframe jobs' frame step with 100, 1,000 and 10,000 active jobs. Every iteration moves 10,000
// jobs one frame on (100 frames of 100 jobs, 10 of 1,000, one of 10,000), so the times of the three
// are the cost of 10,000 job steps each; the ratio of the largest to the smallest is the growth of the
// cost per job, which should stay at or below 1.3.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/ratio_reporter.h"
#include "engine3d/services.h"
#include "script/services.h"
#include "system/services.h"

namespace {
constexpr int32_t kStepsPerIteration = 10000;
constexpr int32_t kFrameMs = 16;

// A ring of four curved keys round the origin, a second each, turning as they go: the jobs never end.
constexpr const char* kRingCut = "VER:2;\n"
                                 "P 1; B 100;\n"
                                 "{ 0;  655360; 0;       0;  0;    0; 0;  1000; 1; }\n"
                                 "{ 0;       0; 0;  655360;  0.25; 0; 0;  1000; 2; }\n"
                                 "{ 0; -655360; 0;       0;  0.5;  0; 0;  1000; 3; }\n"
                                 "{ 0;       0; 0; -655360;  0.75; 0; 0;  1000; 0; }\n";

SystemBase gBenchSystem = {};

// The 3-D base with the ring cut loaded from a temporary data root.
struct World {
    World()
    {
        folder = (std::filesystem::temp_directory_path() / "corvane-jobs-bench-XXXXXX").string();
        if (!mkdtemp(folder.data()))
            std::abort();
        std::filesystem::create_directories(folder + "/cut");
        std::FILE* file = std::fopen((folder + "/cut/00001.bod").c_str(), "wb");
        std::fputs(kRingCut, file);
        std::fclose(file);
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        gSystemBase = &gBenchSystem;
        SYS_BuildTrigTables();
        if (!SE_OpenStoryBase() || !B3D_OpenBase() || !(cut = J3D_LoadCut(1)))
            std::abort();
    }
    ~World()
    {
        B3D_FreeWorld();
        B3D_CloseBase();
        SE_CloseStoryBase();
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
        gSystemBase = nullptr;
    }
    // Frees every record and starts `count` new ones on the ring, spread over its four seconds.
    void startJobs(int32_t count)
    {
        while (int32_t key = SYS_IdTableNextKey(gB3DBase->instances, 0))
            B3D_InstFree(B3D_FindInst(key));
        for (int32_t i = 0; i < count; ++i) {
            gBenchSystem.gameTime = static_cast<uint32_t>(i * 4000 / count);
            B3DInstance* record = B3D_InstAlloc();
            if (!record || !J3D_JobStart(record, cut, 0))
                std::abort();
        }
    }

    std::string folder;
    std::filesystem::path previous;
    J3DCut* cut = nullptr;
};

World* gWorld = nullptr;

void run_jobs(benchmark::State& state, int32_t jobs)
{
    gWorld->startJobs(jobs);
    const int32_t frames = kStepsPerIteration / jobs;
    uint32_t now = 4000;
    for (auto _ : state) {
        for (int32_t f = 0; f < frames; ++f) {
            now = static_cast<uint32_t>(SYS_ClockAdd(static_cast<int32_t>(now), kFrameMs));
            gBenchSystem.gameTime = now;
            J3D_RunJobs();
        }
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_job"]
        = benchmark::Counter(static_cast<double>(state.iterations()) * kStepsPerIteration,
            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Jobs100(benchmark::State& state)
{
    run_jobs(state, 100);
}
void Jobs1000(benchmark::State& state)
{
    run_jobs(state, 1000);
}
void Jobs10000(benchmark::State& state)
{
    run_jobs(state, 10000);
}
BENCHMARK(Jobs100)->Repetitions(5);
BENCHMARK(Jobs1000)->Repetitions(5);
BENCHMARK(Jobs10000)->Repetitions(5);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    World world;
    gWorld = &world;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    gWorld = nullptr;
    // Each iteration is 10,000 job steps, so the ratios of the iteration times are those of the
    // per-job times.
    reporter.reportRatio("Jobs1000", "Jobs100");
    if (!reporter.printRatio("Jobs10000", "Jobs100", 1.3))
        return 1;
    return 0;
}
