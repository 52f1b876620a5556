// Loads a fuzzed program file, starts every function it names and runs its tasks for a few frames
// with a bounded number of jumps, calls and returns. A small library in slot 13 answers at once, later,
// kills its caller, starts scripts by name and stops the walk, so that fuzzed code reaches every path of
// the call contract (call it with @13:0 to @13:5). The SE_ library answers as it does in the game,
// except that it opens no files.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_common.h"
#include "script/call_by_name.h"
#include "script/interpreter.h"
#include "script/program.h"
#include "script/script_values.h"
#include "script/se_library.h"
#include "script/story_base.h"
#include "script/tasks.h"

namespace {
constexpr int32_t kLibrarySlot = 13;
constexpr int32_t kRequesterSlot = 19;
constexpr int kFrames = 4;
constexpr int64_t kTransfersPerInput = 20000;
constexpr size_t kMaxStarts = 64;

std::vector<std::pair<int32_t, int32_t>> gKept;

int32_t fuzz_dispatch(int32_t slot, int32_t handle, int32_t index, int32_t count, int32_t* args)
{
    switch (index) {
    case 0:
        SE_ReplyToCaller(slot, handle, SE_Arg(args, 1) + count);
        return 1;
    case 1:
        gKept.emplace_back(slot, handle);
        return 1;
    case 2:
        if (SETask* task = SE_FindTask(handle))
            SE_KillTask(task);
        return 1;
    case 3:
        SE_CallFunction(
            kRequesterSlot, 0, SE_Arg(args, 2), SE_GetStringText(SE_Arg(args, 1)), 1, 1, SE_Arg(args, 3));
        SE_ReplyToCaller(slot, handle, 0);
        return 1;
    case 4:
        SE_ReplyToCaller(slot, handle, 1);
        return 0;
    default:
        SE_ReplyToCaller(slot, handle, SE_Arg(args, 40));
        return 1;
    }
}

void ignore_answer(int32_t, int32_t) { }

// The SE_ library with SE_FOpen answered 0: a fuzzed program must not create files.
constexpr int32_t kFileOpenIndex = 57;
int32_t contained_se_dispatch(int32_t slot, int32_t handle, int32_t index, int32_t count, int32_t* args)
{
    if (index == kFileOpenIndex) {
        SE_ReplyToCaller(slot, handle, 0);
        return 1;
    }
    return SE_Dispatch(slot, handle, index, count, args);
}

constexpr const char* const kNames[] = {"F_Now", "F_Later", "F_Kill", "F_Start", "F_Halt", "F_Far", nullptr};

bool set_up()
{
    if (!SE_OpenStoryBase())
        std::abort();
    gStoryBase->slots[kLibrarySlot] = {fuzz_dispatch, nullptr, nullptr, kNames};
    gStoryBase->slots[kRequesterSlot] = {nullptr, ignore_answer, nullptr, nullptr};
    gStoryBase->slots[SLOT_SE].dispatcher = contained_se_dispatch;
    return true;
}

// Every name the program's tables give: globals first, then the functions of each static object.
void start_functions()
{
    std::vector<std::pair<int32_t, std::string>> starts;
    for (uint32_t i = 0; i < gStoryBase->functionCount && starts.size() < kMaxStarts; ++i)
        if (const char* name = SE_StaticString(gStoryBase->functions[i].name))
            starts.emplace_back(0, name);
    for (uint32_t o = 0; o < gStoryBase->objectCount; ++o) {
        const SEObject& object = gStoryBase->objects[o];
        for (int32_t i = 0; i < object.functionCount && starts.size() < kMaxStarts; ++i)
            if (const char* name = SE_StaticString(object.functionTable[i].name))
                starts.emplace_back(object.id, name);
    }
    for (const auto& [object, name] : starts)
        if (gStoryBase->loadedLocation)
            SE_CallFunction(kRequesterSlot, 0, object, name.c_str(), 1, 3, 1, -2, 0x7fffffff);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = set_up();
    (void)ready;
    set_fuzz_file("L/001.obj", data, size);
    gKept.clear();
    gScriptTransferBudget = kTransfersPerInput;
    if (SE_LoadProgram(1)) {
        start_functions();
        for (int frame = 0; frame < kFrames && gStoryBase->loadedLocation; ++frame) {
            std::vector<std::pair<int32_t, int32_t>> kept;
            kept.swap(gKept);
            for (auto [slot, handle] : kept)
                SE_ReplyToCaller(slot, handle, frame);
            SE_RunReadyTasks();
        }
    }
    SE_FreeProgram();
    gScriptTransferBudget = INT64_MAX;
    gScriptError = 0;
    return 0;
}
