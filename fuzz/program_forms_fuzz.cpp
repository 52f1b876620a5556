// Runs each fuzzed program twice, in a fresh StoryBase each time: once on the interpreter's reference
// loop, which runs the code as it stands, and once on its internal form. Everything a run shows outside
// (every library call with the caller's address, position and stack, every script error's position,
// every answer, and after each frame every task, global, array and object cell) goes into a hash; the
// two hashes must agree. The libraries answer alike in both runs: a small one in slot 13 (and in every
// other slot but the SE_ library's) answers at once, later, kills, starts by name and stops the walk.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_common.h"
#include "script/call_by_name.h"
#include "script/interpreter.h"
#include "script/program.h"
#include "script/script_objects.h"
#include "script/script_values.h"
#include "script/se_library.h"
#include "script/story_base.h"
#include "script/tasks.h"

namespace {
constexpr int32_t kLibrarySlot = 13;
constexpr int32_t kRequesterSlot = 19;
constexpr int kFrames = 4;
constexpr int64_t kTransfersPerRun = 10000;
constexpr size_t kMaxStarts = 64;
constexpr int32_t kLargestArray = 100000;
constexpr int32_t kArrayAllocIndex = 5;
constexpr int32_t kFileOpenIndex = 57;

uint64_t gHash = 0;
std::vector<std::pair<int32_t, int32_t>> gKept;

void mix(uint64_t value)
{
    gHash = (gHash ^ value) * 1099511628211ull;
}

void mix_text(const char* text)
{
    for (; *text; ++text)
        mix(static_cast<uint8_t>(*text));
    mix(0x100);
}

void mix_cells(const int32_t* from, const int32_t* to)
{
    mix(static_cast<uint64_t>(to - from));
    for (const int32_t* p = from; p < to; ++p)
        mix(static_cast<uint32_t>(*p));
}

void mix_task(const SETask* task)
{
    for (int64_t v : {int64_t {task->id}, int64_t {task->state}, int64_t {task->pc}, int64_t {task->sp},
             int64_t {task->self ? task->self->id : 0}, int64_t {task->cellCount}})
        mix(static_cast<uint64_t>(v));
    mix_cells(task->blockEnd + task->sp, task->blockEnd);
}

int32_t fuzz_dispatch(int32_t slot, int32_t handle, int32_t index, int32_t count, int32_t* args)
{
    mix(0xca11);
    mix(static_cast<uint32_t>(index));
    mix(static_cast<uint32_t>(count));
    mix_text(SE_GetDebugAddress());
    if (const SETask* task = SE_FindTask(handle))
        mix_task(task);
    switch (index % 6) {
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
            kRequesterSlot, 7, SE_Arg(args, 2), SE_GetStringText(SE_Arg(args, 1)), 1, 1, SE_Arg(args, 3));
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

// The SE_ library, kept from files and from huge arrays.
int32_t contained_se_dispatch(int32_t slot, int32_t handle, int32_t index, int32_t count, int32_t* args)
{
    if (index == kFileOpenIndex || (index == kArrayAllocIndex && SE_Arg(args, 1) > kLargestArray)) {
        SE_ReplyToCaller(slot, handle, 0);
        return 1;
    }
    return SE_Dispatch(slot, handle, index, count, args);
}

void record_answer(int32_t handle, int32_t value)
{
    mix(0xa115);
    mix(static_cast<uint32_t>(handle));
    mix(static_cast<uint32_t>(value));
    if (gCurrentTask)
        mix(static_cast<uint32_t>(gCurrentTask->pc));
}

void record_error(const char* position)
{
    mix(0xe7707);
    mix_text(position);
}

constexpr const char* const kNames[] = {"F_Now", "F_Later", "F_Kill", "F_Start", "F_Halt", "F_Far", nullptr};

void mix_state()
{
    const StoryBase* base = gStoryBase;
    mix(static_cast<uint32_t>(base->loadedLocation));
    mix(static_cast<uint32_t>(gScriptError));
    mix(static_cast<uint64_t>(gScriptTransferBudget));
    gScriptError = 0;
    if (!base->loadedLocation)
        return;
    for (const ListHead* list : {&base->readyList, &base->waitList}) {
        mix(0x1157);
        for (ListNode* node = SYS_FirstNode(list); node; node = SYS_NextNode(node))
            mix_task(reinterpret_cast<const SETask*>(node));
    }
    mix_cells(base->globals, base->globals + kGlobalCells);
    for (int32_t id = SYS_IdTableNextKey(base->arrays, 0); id; id = SYS_IdTableNextKey(base->arrays, id)) {
        const SEArray* array = SE_FindArray(id);
        mix(static_cast<uint32_t>(id));
        mix(static_cast<uint32_t>(array->length));
        mix_cells(array->cells, array->cells + SE_ArrayCount(array));
    }
    for (uint32_t i = 0; i < base->objectCount; ++i)
        if (const int32_t* cells = base->objects[i].cells)
            mix_cells(cells, cells + base->objects[i].variableCount);
    mix(base->dynamicObjects->count);
    mix(base->tables->count);
    mix(base->dynamicStrings->count);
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
            SE_CallFunction(kRequesterSlot, 1, object, name.c_str(), 1, 3, 1, -2, 0x7fffffff);
}

uint64_t run(bool reference)
{
    gHash = 1469598103934665603ull;
    gKept.clear();
    gScriptReferenceForm = reference;
    gScriptErrorObserver = record_error;
    if (!SE_OpenStoryBase())
        std::abort();
    for (LibrarySlot& slot : gStoryBase->slots)
        if (slot.dispatcher)
            slot.dispatcher = fuzz_dispatch; // the engine's other libraries hold state across runs
    gStoryBase->slots[SLOT_SE].dispatcher = contained_se_dispatch;
    gStoryBase->slots[kLibrarySlot] = {fuzz_dispatch, nullptr, nullptr, kNames};
    gStoryBase->slots[kRequesterSlot] = {nullptr, record_answer, nullptr, nullptr};
    gScriptTransferBudget = kTransfersPerRun;
    if (SE_LoadProgram(1)) {
        start_functions();
        for (int frame = 0; frame < kFrames && gStoryBase->loadedLocation; ++frame) {
            std::vector<std::pair<int32_t, int32_t>> kept;
            kept.swap(gKept);
            for (auto [slot, handle] : kept)
                SE_ReplyToCaller(slot, handle, frame);
            SE_RunReadyTasks();
            mix_state();
        }
    }
    SE_FreeProgram();
    SE_CloseStoryBase();
    gScriptTransferBudget = INT64_MAX;
    gScriptReferenceForm = false;
    gScriptErrorObserver = nullptr;
    gScriptError = 0;
    return gHash;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    set_fuzz_file("L/001.obj", data, size);
    uint64_t reference = run(true);
    uint64_t fast = run(false);
    if (reference != fast) {
        std::fputs("the internal form and the reference loop ran the program differently\n", stderr);
        std::abort();
    }
    return 0;
}
