// The allocator against the C library's malloc/free on the same mixed pattern: a set of live slots, each
// step frees the slot's block when it holds one, else allocates a block of the step's size. Small blocks
// come from the size classes, pool blocks are past them. Prints the ratio of the two per pattern.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "system/memory.h"

namespace {
constexpr size_t kSlots = 1024;
constexpr size_t kSteps = 1 << 16;

struct Step {
    uint32_t slot;
    uint32_t size;
};

std::vector<Step> make_pattern(uint32_t smallest, uint32_t largest, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<Step> steps(kSteps);
    for (Step& step : steps)
        step = {static_cast<uint32_t>(random() % kSlots),
            smallest + static_cast<uint32_t>(random() % (largest - smallest + 1))};
    return steps;
}

const std::vector<Step>& small_pattern()
{
    static const std::vector<Step> steps = make_pattern(1, kLargestCachedSize, 1);
    return steps;
}

const std::vector<Step>& pool_pattern()
{
    static const std::vector<Step> steps = make_pattern(kLargestCachedSize + 1, 4096, 2);
    return steps;
}

struct CorvaneHeap {
    static void* allocate(uint32_t size) { return SYS_AllocMem(size, 0); }
    static void release(void* block, uint32_t size) { SYS_FreeMem(block, size); }
};

struct CHeap {
    static void* allocate(uint32_t size) { return std::malloc(size); }
    static void release(void* block, uint32_t) { std::free(block); }
};

template<typename Heap> void run_pattern(benchmark::State& state, const std::vector<Step>& steps)
{
    struct Live {
        void* block;
        uint32_t size;
    };
    std::vector<Live> live(kSlots, Live {nullptr, 0});
    size_t at = 0;
    for (auto _ : state) {
        const Step& step = steps[at];
        at = (at + 1) % steps.size();
        Live& slot = live[step.slot];
        if (slot.block) {
            Heap::release(slot.block, slot.size);
            slot.block = nullptr;
        } else {
            slot.block = Heap::allocate(step.size);
            slot.size = step.size;
            *static_cast<volatile char*>(slot.block) = 1;
        }
    }
    for (Live& slot : live)
        if (slot.block)
            Heap::release(slot.block, slot.size);
    SYS_FlushMemCaches();
}

void small_corvane(benchmark::State& state)
{
    run_pattern<CorvaneHeap>(state, small_pattern());
}
void small_malloc(benchmark::State& state)
{
    run_pattern<CHeap>(state, small_pattern());
}
void pool_corvane(benchmark::State& state)
{
    run_pattern<CorvaneHeap>(state, pool_pattern());
}
void pool_malloc(benchmark::State& state)
{
    run_pattern<CHeap>(state, pool_pattern());
}

// Keeps the time per step of every benchmark run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                times_[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
    void print_ratio(const char* pattern, const std::string& ours, const std::string& peer) const
    {
        auto a = times_.find(ours);
        auto b = times_.find(peer);
        if (a == times_.end() || b == times_.end() || b->second <= 0)
            return;
        std::printf("%-14s SYS_AllocMem/SYS_FreeMem %.2f ns, malloc/free %.2f ns, ratio %.2f\n", pattern,
            a->second, b->second, a->second / b->second);
    }

private:
    std::map<std::string, double> times_;
};
} // namespace

BENCHMARK(small_corvane);
BENCHMARK(small_malloc);
BENCHMARK(pool_corvane);
BENCHMARK(pool_malloc);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("small classes:", "small_corvane", "small_malloc");
    reporter.print_ratio("pool blocks:", "pool_corvane", "pool_malloc");
    benchmark::Shutdown();
    return 0;
}
