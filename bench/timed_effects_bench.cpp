// Timed effects: one step of 1,000 running effects that move and grow (the time per effect is the
// counter "per_effect"), against the same arithmetic over a plain array of records, which is what the
// step would cost without its list and instance records.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bench/ratio_reporter.h"
#include "engine3d/services.h"
#include "system/services.h"

namespace {

constexpr int kEffects = 1000;

// gSystemBase points into this object, so it must outlive each update that reads the clock. The
// function-local static in world() ensures that.
struct World {
    SystemBase base {};

    World()
    {
        base.description = &gSystemDescription;
        base.gameTime = 1000;
        base.frameDelay = 20;
        gSystemBase = &base;
        SYS_BuildTrigTables();
        if (!B3D_OpenBase())
            std::abort();
        for (int k = 0; k < kEffects; ++k) {
            B3DInstance* inst = B3D_InstAlloc();
            auto* node = static_cast<TimedEffect*>(SYS_AllocMem(sizeof(TimedEffect), MEMF_CLEAR));
            if (!inst || !node)
                std::abort();
            inst->size = kFixedOne;
            // Each effect gets its own velocity: k = 999 moves at 99900, -49950 and 7000.
            inst->velocity[0] = k * 100;
            inst->velocity[1] = -k * 50;
            inst->velocity[2] = 7000;
            *node = {{}, 0, 1000000, inst, kTimedEffectRunning, TEF_SIZE_CHANGES, kFixedOne, 4 * kFixedOne};
            SYS_AddTail(&gTimedEffects, &node->node);
        }
    }
};

World& world()
{
    // Built on the first call, so a run filtered down to PlainArrayStep, which never calls
    // world(), does not open the engine.
    static World w;
    return w;
}

void per_effect(benchmark::State& state)
{
    // kIsRate divides the count by the elapsed seconds and kInvert turns the result over, giving
    // seconds per effect: 10,000 iterations in 0.05 s are 10,000,000 effects, shown as 5 ns.
    state.counters["per_effect"] = benchmark::Counter(static_cast<double>(state.iterations()) * kEffects,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void UpdateTimedEffects(benchmark::State& state)
{
    // Called ahead of the loop so that building the effects is not timed.
    world();
    for (auto _ : state)
        B3D_UpdateTimedEffects(nullptr);
    per_effect(state);
}

// The same moves and sizes over plain records.
struct PlainEffect {
    Fixed position[3];
    Fixed velocity[3];
    Fixed size;
    int32_t startTime, endTime;
    Fixed startSize, endSize;
};

void PlainArrayStep(benchmark::State& state)
{
    std::vector<PlainEffect> effects(kEffects);
    for (int k = 0; k < kEffects; ++k)
        effects[k] = {{0, 0, 0}, {k * 100, -k * 50, 7000}, kFixedOne, 0, 1000000, kFixedOne, 4 * kFixedOne};
    const int32_t now = 1000;
    const int64_t delay = 20;
    for (auto _ : state) {
        for (PlainEffect& e : effects) {
            // With now at 1000 and every end at 1000000 this never skips a record; it is here so
            // that the loop pays for the test.
            if (P_CmpTime(now, e.endTime) >= 0)
                continue;
            // The product is taken in 64 bits and divided by 1000 because the delay is in
            // milliseconds: 7000 * 20 / 1000 adds 140 per step. The positions grow for as long as
            // the benchmark runs, and the cast through uint32_t keeps the low 32 bits of the sum.
            for (int i = 0; i < 3; ++i)
                e.position[i] = static_cast<Fixed>(static_cast<uint32_t>(
                    e.position[i] + static_cast<int64_t>(e.velocity[i]) * delay / 1000));
            const int64_t span = P_CmpTime(e.endTime, e.startTime);
            // Linear growth from startSize to endSize: 1000 of 1000000 elapsed gives 1.003 times
            // kFixedOne. The clock stands still, so each step computes the same size.
            e.size = static_cast<Fixed>(e.startSize
                + (static_cast<int64_t>(e.endSize) - e.startSize) * P_CmpTime(now, e.startTime) / span);
        }
        // Makes the records count as used, so the compiler cannot drop the loop's writes.
        benchmark::DoNotOptimize(effects.data());
    }
    per_effect(state);
}

BENCHMARK(UpdateTimedEffects)->Repetitions(5);
BENCHMARK(PlainArrayStep)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.reportRatio("UpdateTimedEffects", "PlainArrayStep");
    benchmark::Shutdown();
    return 0;
}
