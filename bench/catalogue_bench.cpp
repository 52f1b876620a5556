// A member lookup in a catalogue of 10,000 members against a std::unordered_map of the same names.

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/ratio_reporter.h"
#include "system/catalogue.h"
#include "system/system_base.h"
#include "tools/mkcat/mkcat.h"

namespace {
// The same 10,000 names go into a catalogue, written to disk and loaded back, and into a hash map.
// One shared Fixture does this once, before any timing, and fixes the order of the lookups. Both
// benchmarks then walk that order with the same index arithmetic, so their difference lies in the
// search itself.
constexpr int kMembers = 10000;

// Names as the game formats them: bodies, cuts, programs, textures, text pages.
std::string member_name(int i)
{
    // The remainder picks the pattern and i itself is the number, so no two names are equal: 7
    // gives L/007.obj. The widths are minimums, so 9997 gives L/9997.obj.
    static const char* const kPatterns[]
        = {"V/%05d.bod", "cut/%05d.pbd", "L/%03d.obj", "Tex/tex%d.jpg", "T/%d.txt"};
    char name[64];
    std::snprintf(name, sizeof name, kPatterns[i % 5], i);
    return name;
}

struct Fixture {
    std::vector<std::string> names; // in lookup order, as callers write them
    std::vector<std::string> shuffled;
    SystemBase base {};
    Catalogue* array[1] = {nullptr};
    std::unordered_map<std::string, uint32_t> map;

    Fixture()
    {
        char pattern[] = "/tmp/corvane-bench-XXXXXX";
        if (!mkdtemp(pattern) || chdir(pattern) != 0)
            std::abort();
        std::vector<mkcat::Member> members;
        for (int i = 0; i < kMembers; ++i) {
            members.push_back({member_name(i), ""});
            map.emplace(member_name(i), static_cast<uint32_t>(i));
        }
        if (!mkcat::write_catalogue("01.cat", members).empty())
            std::abort();
        // Loading fills slot 0 of this array, which the lookups read later; gSystemBase keeps
        // pointing into the fixture, so it lives as a static.
        base.catalogues = array;
        base.catalogueCount = 1;
        base.runFlags = RUNF_CATALOGUES;
        gSystemBase = &base;
        if (SYS_LoadCatalogue(0, "01.cat", 1) != 1)
            std::abort();
        // The fixed seed repeats the same order in every run. The unsigned product wraps by
        // design; the first step gives 1025555898, so member 5898. Names may recur, and each one
        // exists, so only successful lookups are timed.
        uint32_t seed = 7;
        for (int i = 0; i < kMembers; ++i) {
            seed = seed * 1664525 + 1013904223;
            names.push_back(member_name(static_cast<int>(seed % kMembers)));
        }
        // The files must go before the folder, as rmdir takes only an empty one.
        std::remove("01.cat");
        std::remove("01.dat");
        rmdir(pattern);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void CatalogueLookup(benchmark::State& state)
{
    Fixture& f = fixture();
    size_t i = 0;
    for (auto _ : state) {
        CatalogueEntry* entry = SYS_FindCatalogueEntry(f.array[0], f.names[i].c_str());
        benchmark::DoNotOptimize(entry);
        i = (i + 1) % f.names.size();
    }
}

void UnorderedMapLookup(benchmark::State& state)
{
    Fixture& f = fixture();
    size_t i = 0;
    for (auto _ : state) {
        auto it = f.map.find(f.names[i]);
        benchmark::DoNotOptimize(it);
        i = (i + 1) % f.names.size();
    }
}

BENCHMARK(CatalogueLookup)->Repetitions(7);
BENCHMARK(UnorderedMapLookup)->Repetitions(7);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("CatalogueLookup", "UnorderedMapLookup", 2.0);
    benchmark::Shutdown();
    return 0;
}
