// The script engine against Lua 5.4 on the same three small programs: a counting loop with arithmetic,
// recursive fib(25) through script calls, and an array fill-and-sum. Prints each ratio ours / Lua.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "script/call_by_name.h"
#include "script/program.h"
#include "script/script_values.h"
#include "script/story_base.h"
#include "tools/scasm/assembler.h"

namespace {
constexpr int32_t kLoopCount = 1000000;
constexpr int32_t kFib = 25;
constexpr int32_t kCells = 10000;
constexpr int32_t kRequesterSlot = 19;

constexpr const char* kProgram = R"(
.global lastArray = 0

.func Count(n)
    reserve auto
    .locals i, s
loop:
    load $i
    load $n
    lt
    jz done
    load $s
    load $i
    push 3
    mul
    push 7
    add
    push 1000
    mod
    add
    store $s
    drop
    load $i
    push 1
    add
    store $i
    drop
    jmp loop
done:
    return $s
.endf

.func Fib(n)
    reserve auto
    load $n
    push 2
    lt
    jz recurse
    return $n
recurse:
    load $n
    push 1
    sub
    push 1
    calla &Fib, "Fib"
    load $n
    push 2
    sub
    push 1
    calla &Fib, "Fib"
    add
    return
.endf

; An array of 10000 cleared cells (the cells adj reserves are 0), filled with 2i, then summed.
.func Arrays()
    reserve auto
    .locals i, s, a
    adj -10000
    push 10000
    mkarr
    store @lastArray
    store $a
    drop
fill:
    load $i
    push 10000
    lt
    jz filled
    load $i
    push 2
    mul
    load $i
    load $a
    aset
    drop
    load $i
    push 1
    add
    store $i
    drop
    jmp fill
filled:
    push 0
    store $i
    drop
sum:
    load $i
    push 10000
    lt
    jz done
    load $s
    load $i
    load $a
    aget
    add
    store $s
    drop
    load $i
    push 1
    add
    store $i
    drop
    jmp sum
done:
    return $s
.endf
)";

constexpr const char* kLuaProgram = R"(
function count(n)
    local s = 0
    for i = 0, n - 1 do
        s = s + (i * 3 + 7) % 1000
    end
    return s
end

function fib(n)
    if n < 2 then return n end
    return fib(n - 1) + fib(n - 2)
end

function arrays(n)
    local a = {}
    for i = 1, n do a[i] = (i - 1) * 2 end
    local s = 0
    for i = 1, n do s = s + a[i] end
    return s
end
)";

int32_t gAnswer = 0;
void record_answer(int32_t, int32_t value)
{
    gAnswer = value;
}

// A StoryBase with the three programs loaded from a temporary data root.
struct Engine {
    Engine()
    {
        folder = (std::filesystem::temp_directory_path() / "corvane-script-bench-XXXXXX").string();
        if (!mkdtemp(folder.data()))
            std::abort();
        std::filesystem::create_directories(folder + "/L");
        scasm::Assembly assembly = scasm::assemble(kProgram);
        if (!assembly.ok()) {
            std::fputs(assembly.messages().c_str(), stderr);
            std::abort();
        }
        std::FILE* file = std::fopen((folder + "/L/001.obj").c_str(), "wb");
        std::fwrite(assembly.program.data(), 1, assembly.program.size(), file);
        std::fclose(file);
        std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        if (!SE_OpenStoryBase() || !SE_LoadProgram(1))
            std::abort();
        std::filesystem::current_path(previous);
        gStoryBase->slots[kRequesterSlot] = {nullptr, record_answer, nullptr, nullptr};
    }
    ~Engine()
    {
        SE_FreeProgram();
        SE_CloseStoryBase();
        std::filesystem::remove_all(folder);
    }
    int32_t run(const char* name, int32_t count, int32_t value)
    {
        gAnswer = -1;
        SE_CallFunctionWithValues(kRequesterSlot, 0, 0, name, 1, count, &value);
        return gAnswer;
    }
    std::string folder;
};

struct Lua {
    Lua()
        : state(luaL_newstate())
    {
        luaL_openlibs(state);
        if (luaL_dostring(state, kLuaProgram) != LUA_OK)
            std::abort();
    }
    ~Lua() { lua_close(state); }
    lua_Integer run(const char* name, lua_Integer value)
    {
        lua_getglobal(state, name);
        lua_pushinteger(state, value);
        lua_call(state, 1, 1);
        lua_Integer result = lua_tointeger(state, -1);
        lua_pop(state, 1);
        return result;
    }
    lua_State* state;
};

Engine& engine()
{
    static Engine instance;
    return instance;
}

Lua& lua()
{
    static Lua instance;
    return instance;
}

void BM_Ours_CountingLoop(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(engine().run("Count", 1, kLoopCount));
}

void BM_Lua_CountingLoop(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(lua().run("count", kLoopCount));
}

void BM_Ours_Fib25(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(engine().run("Fib", 1, kFib));
}

void BM_Lua_Fib25(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(lua().run("fib", kFib));
}

void BM_Ours_ArrayFillSum(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine().run("Arrays", 0, 0));
        SE_ArrayFree(gStoryBase->globals[0]);
    }
}

void BM_Lua_ArrayFillSum(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(lua().run("arrays", kCells));
}

// Each is repeated and compared by its median, so that a busy machine moves both sides alike.
BENCHMARK(BM_Ours_CountingLoop)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Lua_CountingLoop)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Ours_Fib25)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Lua_Fib25)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Ours_ArrayFillSum)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Lua_ArrayFillSum)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps each benchmark's median CPU time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                times[run.run_name.function_name] = run.GetAdjustedCPUTime();
    }
    std::map<std::string, double> times;
};

void print_ratio(const RatioReporter& reporter, const char* ours, const char* peer)
{
    auto o = reporter.times.find(ours), p = reporter.times.find(peer);
    if (o == reporter.times.end() || p == reporter.times.end() || p->second <= 0)
        return;
    std::printf("ratio %s / %s: %.2f\n", ours, peer, o->second / p->second);
}
} // namespace

int main(int argc, char** argv)
{
    // The engine and Lua must agree before their times mean anything.
    struct Check {
        int64_t ours, theirs;
    };
    const Check checks[] = {{engine().run("Count", 1, 1000), lua().run("count", 1000)},
        {engine().run("Fib", 1, 20), lua().run("fib", 20)},
        {engine().run("Arrays", 0, 0), lua().run("arrays", kCells)}};
    for (const Check& c : checks)
        if (c.ours != c.theirs) {
            std::fprintf(stderr, "the script engine answers %lld, Lua %lld\n", static_cast<long long>(c.ours),
                static_cast<long long>(c.theirs));
            return 1;
        }
    SE_ArrayFree(gStoryBase->globals[0]);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_ratio(reporter, "BM_Ours_CountingLoop", "BM_Lua_CountingLoop");
    print_ratio(reporter, "BM_Ours_Fib25", "BM_Lua_Fib25");
    print_ratio(reporter, "BM_Ours_ArrayFillSum", "BM_Lua_ArrayFillSum");
    benchmark::Shutdown();
    return 0;
}
