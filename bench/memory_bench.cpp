// The allocator against the C library's malloc/free on the same mixed pattern: a set of live slots, each
// step frees the slot's block when it holds one, else allocates a block of the step's size. Small blocks
// come from the size classes, pool blocks are past them. Prints the ratio of the two per pattern.

#include "bench/ratio_reporter.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "system/memory.h"

namespace {
// A slot changes between empty and full each time a step hits it, so after a warm-up about half of
// them hold a block.
constexpr size_t kSlots = 1024;
constexpr size_t kSteps = 1 << 16;

// The size matters only when the step finds its slot empty; on a full slot it goes unused.
struct Step {
    uint32_t slot;
    uint32_t size;
};

// The fixed seed makes the pattern the same in each run. Both bounds are inclusive and largest
// must not be below smallest. Each step draws the slot first and then the size, as a braced list
// is evaluated from left to right.
std::vector<Step> make_pattern(uint32_t smallest, uint32_t largest, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<Step> steps(kSteps);
    for (Step& step : steps)
        step = {static_cast<uint32_t>(random() % kSlots),
            smallest + static_cast<uint32_t>(random() % (largest - smallest + 1))};
    return steps;
}

// Built on the first call and then kept, so both heaps replay the very same steps.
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

// SYS_FreeMem needs the block's size back, which is why run_pattern keeps it beside the pointer.
struct CorvaneHeap {
    static void* allocate(uint32_t size) { return SYS_AllocMem(size, 0); }
    static void release(void* block, uint32_t size) { SYS_FreeMem(block, size); }
};

// Same interface as CorvaneHeap, so that run_pattern compiles for both; free needs no size.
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
        // The pattern repeats from its start while the slots keep their contents, so a step that
        // allocated in one pass may release in the next.
        at = (at + 1) % steps.size();
        Live& slot = live[step.slot];
        if (slot.block) {
            // Uses the size stored at allocation; step.size belongs to the present step and is
            // usually another number.
            Heap::release(slot.block, slot.size);
            slot.block = nullptr;
        } else {
            // The volatile write touches the new block and keeps the compiler from dropping the
            // allocation as unused.
            slot.block = Heap::allocate(step.size);
            slot.size = step.size;
            *static_cast<volatile char*>(slot.block) = 1;
        }
    }
    // Returns the blocks still live when the timing ends, then flushes the caches, so that one
    // run's leftovers do not carry over into the next.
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
    // The pool pattern is allowed a higher ratio to malloc, 1.5, than the small one with 1.0.
    reporter.printRatio("small_corvane", "small_malloc", 1.0);
    reporter.printRatio("pool_corvane", "pool_malloc", 1.5);
    benchmark::Shutdown();
    return 0;
}
