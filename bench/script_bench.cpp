// The script engine against Lua 5.4 on the same small programs: a counting loop with arithmetic,
// recursive fib(25) through script calls, an array fill-and-sum, a 10,000-character string grown one
// character at a time, and 1,000 tasks each woken once per frame for 100 frames against 1,000 Lua
// coroutines resumed the same way. Prints each ratio ours / Lua against its goal.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "bench/ratio_reporter.h"
#include "script/call_by_name.h"
#include "script/program.h"
#include "script/script_values.h"
#include "script/story_base.h"
#include "script/tasks.h"
#include "tools/scasm/assembler.h"

namespace {
// Assembles the script text to a program file, has the engine load it, and calls its functions by
// name; an answer comes back not as a return value but through record_answer into gAnswer. The
// same work written in Lua runs in one Lua state. Both sides are built on first use and kept until
// the process ends, so the check in main pays for the building, not a timed loop. The frame tasks
// take a second path: a waiting task leaves its slot and handle in gWaiting, and runTasks answers
// it in the next frame.
constexpr int32_t kLoopCount = 1000000;
constexpr int32_t kFib = 25;
constexpr int32_t kCells = 10000;
// Index into gStoryBase->slots. Calls are made in this slot's name, so their answers go to the
// record_answer that Engine puts there.
constexpr int32_t kRequesterSlot = 19;
constexpr int32_t kFrameLibrarySlot = 13;
constexpr int32_t kStringLength = 10000;
constexpr int32_t kTasks = 1000;
constexpr int32_t kFrames = 100;

// A store leaves its value on the stack, hence the drop after it; Arrays uses this to put one
// array in both lastArray and $a. In Strings $t is first the wanted length, i + 1, then the new
// string, and the old string is freed before $s takes the new one. The length stays on the stack
// through the last free, for the bare return to hand back. Count adds 7, 10, 13 and so on, at most
// 999 a pass, so a million passes stay within 32 bits.
constexpr const char* kProgram = R"(
.extern "B_NextFrame"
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

; The library has no appending, and its formatted texts stop at 5000 bytes: the string grows by taking
; one character more of a source text each pass, a new string of the longer length each time, as Lua's
; concatenation makes one.
.func Strings(n)
    reserve auto
    .locals i, s, t
    lib "SE_MakeString", ""
    store $s
    drop
grow:
    load $i
    load $n
    lt
    jz grown
    load $i
    push 1
    add
    store $t
    drop
    lib "SE_StringSub", SOURCE, 0, $t
    store $t
    drop
    lib "SE_FreeString", $s
    drop
    load $t
    store $s
    drop
    load $i
    push 1
    add
    store $i
    drop
    jmp grow
grown:
    lib "SE_StringLen", $s
    lib "SE_FreeString", $s
    drop
    return
.endf

; Waits for the next frame, frames times; answers the frames it saw.
.func Waker(frames)
    reserve auto
    .locals f
wait:
    load $f
    load $frames
    lt
    jz awake
    lib "B_NextFrame"
    drop
    load $f
    push 1
    add
    store $f
    drop
    jmp wait
awake:
    return $f
.endf
)";

// Must give the same answers as kProgram. Lua arrays start at 1, so cell i takes (i - 1) * 2,
// which gives the values 0 to 19998 that the script stores. In tasks the first resume runs a
// coroutine to its first yield; with 100 frames it yields 100 times, so the resume of the last
// frame lets its loop finish and the coroutine counts as dead.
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

function strings(n)
    local s = ""
    for i = 1, n do s = s .. "x" end
    return #s
end

function tasks(n, frames)
    local waker = function()
        for f = 1, frames do coroutine.yield() end
    end
    local cos = {}
    for i = 1, n do
        cos[i] = coroutine.create(waker)
        coroutine.resume(cos[i])
    end
    for f = 1, frames do
        for i = 1, n do coroutine.resume(cos[i]) end
    end
    local ended = 0
    for i = 1, n do
        if coroutine.status(cos[i]) == "dead" then ended = ended + 1 end
    end
    return ended
end
)";

int32_t gAnswer = 0;
// Answers recorded since runTasks last cleared it. Answers to run are counted here too, so the
// clearing is needed.
int32_t gAnswers = 0;
void record_answer(int32_t, int32_t value)
{
    gAnswer = value;
    ++gAnswers;
}

// The frame library: B_NextFrame keeps its caller until the next frame answers it.
std::vector<std::pair<int32_t, int32_t>> gWaiting;
int32_t frame_dispatch(int32_t slot, int32_t handle, int32_t, int32_t, int32_t*)
{
    // The pair is what runTasks later hands to SE_ReplyToCaller. The other parameters are ignored,
    // as the library has a single function and the script passes it nothing.
    gWaiting.emplace_back(slot, handle);
    return 1;
}
constexpr const char* const kFrameNames[] = {"B_NextFrame", nullptr};

// The program with the source text of Strings in place.
std::string program_text()
{
    std::string text = kProgram;
    // The 6 is the length of SOURCE. The first place found is replaced, so the word must not
    // appear earlier in kProgram, not even in one of its comments. The text is as long as the
    // largest piece Strings asks for, 10,000 characters.
    text.replace(text.find("SOURCE"), 6, "\"" + std::string(kStringLength, 'x') + "\"");
    return text;
}

// A StoryBase with the programs loaded from a temporary data root.
struct Engine {
    Engine()
    {
        // mkdtemp writes over the six X in place, so folder then names the real directory.
        folder = (std::filesystem::temp_directory_path() / "corvane-script-bench-XXXXXX").string();
        if (!mkdtemp(folder.data()))
            std::abort();
        std::filesystem::create_directories(folder + "/L");
        scasm::Assembly assembly = scasm::assemble(program_text());
        if (!assembly.ok()) {
            std::fputs(assembly.messages().c_str(), stderr);
            std::abort();
        }
        // The name goes with SE_LoadProgram(1) below. The file is closed before the load, so that
        // none of its bytes are still waiting in the stdio buffer.
        std::FILE* file = std::fopen((folder + "/L/001.obj").c_str(), "wb");
        std::fwrite(assembly.program.data(), 1, assembly.program.size(), file);
        std::fclose(file);
        // The program is found relative to the current directory, so the process moves to the data
        // root for the load and then back.
        std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        if (!SE_OpenStoryBase() || !SE_LoadProgram(1))
            std::abort();
        std::filesystem::current_path(previous);
        // gStoryBase may be used only once SE_OpenStoryBase has succeeded. One entry receives
        // answers and the other serves library calls, so each leaves the other's function null.
        gStoryBase->slots[kRequesterSlot] = {nullptr, record_answer, nullptr, nullptr};
        gStoryBase->slots[kFrameLibrarySlot] = {frame_dispatch, nullptr, nullptr, kFrameNames};
    }
    ~Engine()
    {
        // Undoes the constructor in reverse: the program, the base, then the files.
        SE_FreeProgram();
        SE_CloseStoryBase();
        std::filesystem::remove_all(folder);
    }
    int32_t run(const char* name, int32_t count, int32_t value)
    {
        // Without this, a call that gave no answer would return the one before. The answer is read
        // as soon as the call returns, so run suits functions that end without waiting for a
        // frame; Waker needs runTasks. With a count of 0, value is passed but not counted as an
        // argument.
        gAnswer = -1;
        SE_CallFunctionWithValues(kRequesterSlot, 0, 0, name, 1, count, &value);
        return gAnswer;
    }
    // Starts the tasks, then runs the frames, each answering every waiting task first; answers the
    // tasks that ended.
    int32_t runTasks(int32_t tasks, int32_t frames)
    {
        gAnswers = 0;
        // A task waits frames times and gets one answer a frame, so to end within the loop below
        // it must reach its first wait before the first frame. With 1,000 tasks and 100 frames
        // that makes 100,000 wakings.
        for (int32_t i = 0; i < tasks; ++i)
            SE_CallFunction(kRequesterSlot, 0, 0, "Waker", 1, 1, frames);
        std::vector<std::pair<int32_t, int32_t>> waiting;
        for (int32_t f = 0; f < frames; ++f) {
            // Takes this frame's batch out first: a woken task calls B_NextFrame again and appends
            // to gWaiting, which must not disturb the vector being walked. After the swap gWaiting
            // holds the previous batch, already answered, so it is cleared; its storage is used
            // again.
            waiting.swap(gWaiting);
            gWaiting.clear();
            for (auto [slot, handle] : waiting)
                SE_ReplyToCaller(slot, handle, 0);
            SE_RunReadyTasks();
        }
        return gAnswers;
    }
    std::string folder;
};

struct Lua {
    Lua()
        : state(luaL_newstate())
    {
        // Needed for the coroutine functions that tasks calls.
        luaL_openlibs(state);
        // Running the chunk only defines the global functions, which run and runTasks then look up
        // by name.
        if (luaL_dostring(state, kLuaProgram) != LUA_OK)
            std::abort();
    }
    ~Lua() { lua_close(state); }
    lua_Integer run(const char* name, lua_Integer value)
    {
        // The function goes on the stack before its argument. lua_call takes both off and leaves
        // one result, which the pop removes, so the stack keeps its height however many passes are
        // made.
        lua_getglobal(state, name);
        lua_pushinteger(state, value);
        lua_call(state, 1, 1);
        lua_Integer result = lua_tointeger(state, -1);
        lua_pop(state, 1);
        return result;
    }
    lua_Integer runTasks(lua_Integer tasks, lua_Integer frames)
    {
        lua_getglobal(state, "tasks");
        lua_pushinteger(state, tasks);
        lua_pushinteger(state, frames);
        lua_call(state, 2, 1);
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
        // Arrays leaves its array in lastArray, the program's first global, and the next pass
        // overwrites that, so the array is freed here while it can still be found. The free is
        // part of the measured time.
        SE_ArrayFree(gStoryBase->globals[0]);
    }
}

// kCells must equal the 10000 written out in the script's Arrays.
void BM_Lua_ArrayFillSum(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(lua().run("arrays", kCells));
}

void BM_Ours_StringGrow(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(engine().run("Strings", 1, kStringLength));
}

void BM_Lua_StringGrow(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(lua().run("strings", kStringLength));
}

void BM_Ours_TaskFrames(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(engine().runTasks(kTasks, kFrames));
}

void BM_Lua_TaskFrames(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(lua().runTasks(kTasks, kFrames));
}

// Each is repeated; the reporter compares the fastest repetitions, the least disturbed by the machine.
BENCHMARK(BM_Ours_CountingLoop)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_Lua_CountingLoop)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_Ours_Fib25)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_Lua_Fib25)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_Ours_ArrayFillSum)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_Lua_ArrayFillSum)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_Ours_StringGrow)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_Lua_StringGrow)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_Ours_TaskFrames)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_Lua_TaskFrames)->Unit(benchmark::kMillisecond)->Repetitions(5);
} // namespace

int main(int argc, char** argv)
{
    // The engine and Lua must agree before their times mean anything.
    struct Check {
        int64_t ours, theirs;
    };
    // Counting and recursion are checked on smaller inputs than the timed ones. The answers are
    // 499,500 for Count, as (3i + 7) % 1000 takes each value from 0 to 999 once, 6,765 for Fib,
    // 99,990,000 for Arrays, 10,000 for Strings and 1,000 ended tasks.
    const Check checks[] = {{engine().run("Count", 1, 1000), lua().run("count", 1000)},
        {engine().run("Fib", 1, 20), lua().run("fib", 20)},
        {engine().run("Arrays", 0, 0), lua().run("arrays", kCells)},
        {engine().run("Strings", 1, kStringLength), lua().run("strings", kStringLength)},
        {engine().runTasks(kTasks, kFrames), lua().runTasks(kTasks, kFrames)}};
    for (const Check& c : checks)
        if (c.ours != c.theirs) {
            std::fprintf(stderr, "the script engine answers %lld, Lua %lld\n", static_cast<long long>(c.ours),
                static_cast<long long>(c.theirs));
            return 1;
        }
    // The check of Arrays left an array in the global, which the first timed pass would overwrite.
    SE_ArrayFree(gStoryBase->globals[0]);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must be those of the benchmark functions registered above. A goal below 1, as for
    // Fib, asks the engine to be faster than Lua.
    reporter.printRatio("BM_Ours_CountingLoop", "BM_Lua_CountingLoop", 1.5);
    reporter.printRatio("BM_Ours_ArrayFillSum", "BM_Lua_ArrayFillSum", 1.5);
    reporter.printRatio("BM_Ours_Fib25", "BM_Lua_Fib25", 0.7);
    reporter.printRatio("BM_Ours_StringGrow", "BM_Lua_StringGrow", 1.5);
    reporter.printRatio("BM_Ours_TaskFrames", "BM_Lua_TaskFrames", 1.0);
    benchmark::Shutdown();
    return 0;
}
