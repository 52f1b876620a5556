#pragma once
// What the fuzz targets of the script engine share: a small library in slot 13 that answers at once,
// later, kills its caller, starts scripts by name and stops the walk (call it with @13:0 to @13:5), so
// that fuzzed code reaches every path of the call contract; the start of every function a program
// names; and the frames that answer the calls kept for later before running the ready tasks.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "script/call_by_name.h"
#include "script/interpreter.h"
#include "script/program.h"
#include "script/script_values.h"
#include "script/story_base.h"
#include "script/tasks.h"

namespace script_fuzz {

constexpr int32_t kLibrarySlot = 13;
constexpr int32_t kRequesterSlot = 19;
constexpr int kFrames = 4;
constexpr size_t kMaxStarts = 64;
constexpr int32_t kFileOpenIndex = 57; // SE_FOpen, answered 0: a fuzzed program must not create files
constexpr const char* const kNames[] = {"F_Now", "F_Later", "F_Kill", "F_Start", "F_Halt", "F_Far", nullptr};

// The calls answered later, as (slot, handle).
inline std::vector<std::pair<int32_t, int32_t>>& kept_calls()
{
    static std::vector<std::pair<int32_t, int32_t>> kept;
    return kept;
}

// Answers call `kind` (0 to 5) of the small library; scripts it starts answer the requester under
// `requesterHandle`.
inline int32_t answer_call(
    int32_t slot, int32_t handle, int32_t kind, int32_t count, int32_t* args, int32_t requesterHandle)
{
    switch (kind) {
    case 0:
        SE_ReplyToCaller(slot, handle, SE_Arg(args, 1) + count);
        return 1;
    case 1:
        kept_calls().emplace_back(slot, handle);
        return 1;
    case 2:
        if (SETask* task = SE_FindTask(handle))
            SE_KillTask(task);
        return 1;
    case 3:
        SE_CallFunction(kRequesterSlot, requesterHandle, SE_Arg(args, 2), SE_GetStringText(SE_Arg(args, 1)),
            1, 1, SE_Arg(args, 3));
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

// Starts every name the program's tables give: globals first, then the functions of each static object.
inline void start_functions(int32_t requesterHandle)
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
            SE_CallFunction(kRequesterSlot, requesterHandle, object, name.c_str(), 1, 3, 1, -2, 0x7fffffff);
}

// Runs the loaded program for its frames: each answers the kept calls with the frame's number, runs the
// ready tasks and then calls `after_frame`.
inline void run_frames(void (*after_frame)())
{
    for (int frame = 0; frame < kFrames && gStoryBase->loadedLocation; ++frame) {
        std::vector<std::pair<int32_t, int32_t>> kept;
        kept.swap(kept_calls());
        for (auto [slot, handle] : kept)
            SE_ReplyToCaller(slot, handle, frame);
        SE_RunReadyTasks();
        after_frame();
    }
}

} // namespace script_fuzz
