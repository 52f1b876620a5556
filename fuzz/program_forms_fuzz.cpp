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
#include "fuzz/script_library.h"
#include "script/call_by_name.h"
#include "script/interpreter.h"
#include "script/program.h"
#include "script/script_objects.h"
#include "script/script_values.h"
#include "script/se_library.h"
#include "script/story_base.h"
#include "script/tasks.h"

namespace {
using namespace script_fuzz;

constexpr int64_t kTransfersPerRun = 10000;
constexpr int32_t kLargestArray = 100000;
constexpr int32_t kArrayAllocIndex = 5;

uint64_t gHash = 0;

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
    return answer_call(slot, handle, index % 6, count, args, 7);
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

uint64_t run(bool reference)
{
    gHash = 1469598103934665603ull;
    kept_calls().clear();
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
        start_functions(1);
        run_frames(mix_state);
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
