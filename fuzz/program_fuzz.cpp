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
#include "fuzz/script_library.h"
#include "script/call_by_name.h"
#include "script/interpreter.h"
#include "script/program.h"
#include "script/script_values.h"
#include "script/se_library.h"
#include "script/story_base.h"
#include "script/tasks.h"

namespace {
using namespace script_fuzz;

constexpr int64_t kTransfersPerInput = 20000;

int32_t fuzz_dispatch(int32_t slot, int32_t handle, int32_t index, int32_t count, int32_t* args)
{
    return answer_call(slot, handle, index, count, args, 0);
}

void ignore_answer(int32_t, int32_t) { }

// The SE_ library with SE_FOpen answered 0.
int32_t contained_se_dispatch(int32_t slot, int32_t handle, int32_t index, int32_t count, int32_t* args)
{
    if (index == kFileOpenIndex) {
        SE_ReplyToCaller(slot, handle, 0);
        return 1;
    }
    return SE_Dispatch(slot, handle, index, count, args);
}

bool set_up()
{
    if (!SE_OpenStoryBase())
        std::abort();
    gStoryBase->slots[kLibrarySlot] = {fuzz_dispatch, nullptr, nullptr, kNames};
    gStoryBase->slots[kRequesterSlot] = {nullptr, ignore_answer, nullptr, nullptr};
    gStoryBase->slots[SLOT_SE].dispatcher = contained_se_dispatch;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = set_up();
    (void)ready;
    set_fuzz_file("L/001.obj", data, size);
    kept_calls().clear();
    gScriptTransferBudget = kTransfersPerInput;
    if (SE_LoadProgram(1)) {
        start_functions(0);
        run_frames([] {});
    }
    SE_FreeProgram();
    gScriptTransferBudget = INT64_MAX;
    gScriptError = 0;
    return 0;
}
