// The soak run of tools/soak.sh, not part of the suite (a disabled test): the game on the sample data,
// headless, first with its front end left idle, then with the sample flight started again and again,
// each for the minutes CORVANE_SOAK_MINUTES gives ("front,flight", default "30,30"). Every minute it
// prints the allocator's pool counters and the process's resident memory, which must stay flat.

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "flight/services.h"
#include "game/services.h"
#include "system/services.h"
#include "tests/integration/headless_game.h"
#include "tests/support/temp_folder.h"

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto kReportEvery = std::chrono::minutes(1);
constexpr auto kFlightLength = std::chrono::seconds(20); // each flight, before the next new game

int frontEndMinutes = 30, flightMinutes = 30;
Clock::time_point phaseStart, phaseEnd, nextReport, flightEnd;
const char* phase = "front end";
int64_t frames = 0, framesAtReport = 0;
int flights = 0;

int64_t resident_kib()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atoll(line.c_str() + 6);
    return -1;
}

void report(Clock::time_point now)
{
    const PoolStats pool = SYS_GetPoolStats();
    uint32_t cached = 0;
    for (const SizeClassCache& cache : gSizeClassCaches)
        cached += cache.count;
    const auto minute = std::chrono::duration_cast<std::chrono::minutes>(now - phaseStart).count();
    const double seconds = std::chrono::duration<double>(kReportEvery).count();
    std::printf("%-9s min %3lld  rss %7lld KiB  pool chunks %u free blocks %u free bytes %llu largest %u"
                "  cached %u  fps %.1f  flights %d\n",
        phase, static_cast<long long>(minute), static_cast<long long>(resident_kib()), pool.chunks,
        pool.freeBlocks, static_cast<unsigned long long>(pool.freeBytes), pool.largestFree, cached,
        static_cast<double>(frames - framesAtReport) / seconds, flights);
    std::fflush(stdout);
    framesAtReport = frames;
}

// Counts the frame and reports when a minute is up; true once the phase is over.
bool tick()
{
    ++frames;
    const Clock::time_point now = Clock::now();
    if (now >= nextReport) {
        report(now);
        nextReport += kReportEvery;
    }
    return now >= phaseEnd;
}

void start_phase(const char* name, int minutes)
{
    phase = name;
    phaseStart = Clock::now();
    phaseEnd = phaseStart + std::chrono::minutes(minutes);
    nextReport = phaseStart + kReportEvery;
    frames = framesAtReport = 0;
    report(phaseStart);
}

void idle_front_end_frame(bool)
{
    if (tick())
        FE_Leave(kChoiceQuit);
}

void looped_flight_frame()
{
    if (tick() || Clock::now() >= flightEnd)
        gLeaveFlight = 1;
}

[[noreturn]] void soak(const std::string& user)
{
    open_headless_game(user, 2);
    gFrontEndFrameStart = idle_front_end_frame;
    start_phase("front end", frontEndMinutes);
    if (FE_RunFrontEnd(kFirstPage) != kChoiceQuit)
        _exit(3);
    gFrontEndFrameStart = nullptr;
    gFlightFrameStart = looped_flight_frame;
    start_phase("flight", flightMinutes);
    while (Clock::now() < phaseEnd) {
        flightEnd = Clock::now() + kFlightLength;
        gLeaveFlight = 0;
        FLY_RunFlight(-1);
        ++flights;
    }
    report(Clock::now());
    P_Leave(0);
}
} // namespace

TEST(Soak, DISABLED_TheIdleFrontEndAndTheLoopedFlightKeepTheirMemoryFlat)
{
    if (const char* minutes = std::getenv("CORVANE_SOAK_MINUTES"))
        std::sscanf(minutes, "%d,%d", &frontEndMinutes, &flightMinutes);
    GTEST_FLAG_SET(death_test_style, "fast");
    TempFolder user;
    EXPECT_EXIT(soak(user.path()), testing::ExitedWithCode(0), "");
}
