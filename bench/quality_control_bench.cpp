// Quality control: one control step per frame at a steady frame time inside the band (the usual case:
// smoothing every frame, a decision every fourth), against the same smoothing and comparisons written
// inline over local values, which is what the step would cost without its settings and module state.

#include <cstdint>

#include "bench/ratio_reporter.h"
#include "engine3d/services.h"
#include "system/services.h"

namespace {

struct Settings {
    SystemBase base {};

    Settings()
    {
        base.description = &gSystemDescription;
        base.frameDelay = 66; // 15.2 fps, between 13 and 17
        base.lowerFrameRate = 13.0;
        base.upperFrameRate = 17.0;
        base.detailLevel = 50;
        gSystemBase = &base;
    }
};

void UpdateAQC(benchmark::State& state)
{
    static Settings settings;
    for (auto _ : state) {
        B3D_UpdateAQC();
        benchmark::DoNotOptimize(gAQC);
    }
}

void PlainSmoothing(benchmark::State& state)
{
    static Settings settings;
    int counter = 0, up = 0, down = 0;
    double smoothed = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(settings.base.frameDelay);
        const double t = settings.base.frameDelay;
        smoothed = counter == 0 ? t : (t + smoothed) * 0.5;
        if (counter < 3) {
            ++counter;
        } else {
            counter = 0;
            const double fps = 1000.0 / smoothed;
            if (fps > settings.base.upperFrameRate)
                ++up;
            else if (fps < settings.base.lowerFrameRate)
                ++down;
        }
        benchmark::DoNotOptimize(smoothed);
        benchmark::DoNotOptimize(up);
        benchmark::DoNotOptimize(down);
    }
}

BENCHMARK(UpdateAQC)->Repetitions(5);
BENCHMARK(PlainSmoothing)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.reportRatio("UpdateAQC", "PlainSmoothing");
    benchmark::Shutdown();
    return 0;
}
