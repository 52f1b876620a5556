// The sample flight as the game flies it, headless (SDL's offscreen driver with software OpenGL, OpenAL's
// null output) on the sample data: the time of one pass of the flight loop against one frame of the front
// end's main menu in the same process, and the flight's frames per second with the mean time of each
// phase of its frames (world step, scripts, rendering, present) from the flight's frame statistics.
// Times are wall-clock, since the software rasteriser works on threads of its own. Each flight and each
// menu visit runs a few frames before it is timed, so that the first drawing's uploads stay out of it.

#include <stdlib.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <utility>

#include "bench/ratio_reporter.h"
#include "flight/services.h"
#include "game/services.h"
#include "platform/os/os.h"
#include "system/services.h"
#include "tests/integration/headless_game.h"

namespace {
constexpr int kWarmUpFrames = 20;
constexpr int kTimedFrames = 300;
constexpr int kRepetitions = 3;

benchmark::State* timed = nullptr;
int framesSeen = 0;

// Skips the warm-up frames, then counts one iteration a frame; answers false once the last one is done.
bool next_frame()
{
    if (++framesSeen <= kWarmUpFrames)
        return true;
    return timed->KeepRunning();
}

void BM_FrontEndMenuFrame(benchmark::State& state)
{
    timed = &state;
    framesSeen = 0;
    gFrontEndFrameStart = [](bool) {
        if (gFEPage == kMenuPage && !next_frame())
            FE_Leave(kChoiceQuit);
    };
    FE_RunFrontEnd(kMenuPage);
    gFrontEndFrameStart = nullptr;
}

// The timed passes of one flight: their number, the phases' sums and the whole time, all on the
// platform's measuring clock.
struct TimedFlight {
    FlightFrameStatistics sums = {};
    uint64_t whole = 0;
};
TimedFlight fastest;
FlightFrameStatistics atStart = {};
uint64_t startedAt = 0;
TimedFlight current;

FlightFrameStatistics difference(const FlightFrameStatistics& a, const FlightFrameStatistics& b)
{
    return {a.frames - b.frames, a.worldStep - b.worldStep, a.scripts - b.scripts, a.rendering - b.rendering,
        a.present - b.present};
}

void BM_SampleFlightFrame(benchmark::State& state)
{
    timed = &state;
    framesSeen = 0;
    current = {};
    gFlightFrameStart = [] {
        // The statistics hold the passes before this one.
        if (framesSeen == kWarmUpFrames) {
            atStart = gFlightFrameStatistics;
            startedAt = gOs->microseconds();
        }
        if (!next_frame()) {
            current.whole = gOs->microseconds() - startedAt;
            current.sums = difference(gFlightFrameStatistics, atStart);
            gLeaveFlight = 1;
        }
    };
    FLY_RunFlight(-1);
    gFlightFrameStart = nullptr;
    if (current.sums.frames == 0) {
        state.SkipWithError("the flight ended before its frames were timed");
        return;
    }
    if (fastest.whole == 0 || current.whole < fastest.whole)
        fastest = current;
}

BENCHMARK(BM_FrontEndMenuFrame)
    ->Iterations(kTimedFrames)
    ->Repetitions(kRepetitions)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampleFlightFrame)
    ->Iterations(kTimedFrames)
    ->Repetitions(kRepetitions)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The fastest flight's frames per second, and each phase's mean time a frame and share of the frame.
void print_phases()
{
    const FlightFrameStatistics& s = fastest.sums;
    if (s.frames == 0 || fastest.whole == 0)
        return;
    const double frames = static_cast<double>(s.frames);
    const double frame = static_cast<double>(fastest.whole) / frames; // us
    std::printf("sample flight: %.1f frames per second, %.3f ms a frame over %llu frames\n", 1e6 / frame,
        frame / 1e3, static_cast<unsigned long long>(s.frames));
    const std::pair<const char*, uint64_t> phases[] = {{"world step", s.worldStep}, {"scripts", s.scripts},
        {"rendering", s.rendering}, {"present", s.present}};
    double sum = 0;
    for (const auto& [name, micros] : phases) {
        const double mean = static_cast<double>(micros) / frames;
        sum += mean;
        std::printf("  %-10s %9.1f us a frame, %5.1f %% of the frame\n", name, mean, 100.0 * mean / frame);
    }
    std::printf("ratio phases / whole frame = %.3f (reported)\n", sum / frame);
}

// A user folder of the run's own under the temporary folder, gone at the end.
std::string make_user_folder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return {};
    return pattern;
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const std::string user = make_user_folder();
    if (user.empty()) {
        std::fputs("no temporary folder\n", stderr);
        return 1;
    }
    open_headless_game(user, 2);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.reportRatio("BM_SampleFlightFrame", "BM_FrontEndMenuFrame");
    print_phases();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(user, ignored);
    std::cout.flush();
    P_Leave(0);
}
