/*
 * Starts script functions by name from engine code and holds the lookups this needs. A call
 * resolves its object id, searches the sorted function table of that object and then of its
 * parents, or the global table, and builds an entry frame in a fresh task, which runs before the
 * call returns. A failure on the way goes through one helper, so a requester that wants a result
 * still gets a 0. The binary searches rely on tables sorted in the same order as the comparators
 * here.
 */
#include "script/call_by_name.h"

#include <cstdarg>

#include "script/interpreter.h"
#include "script/program.h"
#include "script/story_base.h"
#include "script/tasks.h"
#include "system/services.h"

namespace {
// Most values the engine passes: the entry frame must fit whatever block the new task can get.
constexpr int32_t kMaxCallValues = kMaxTaskCells - 3;
constexpr int32_t kFrameCells = 3; // count, return address, saved object id

unsigned char fold(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

const char* entry_name(const SEFunctionEntry* entry)
{
    // A nameless entry counts as a single space, both here and in SE_CompareEntryNames, so that
    // sorting and searching agree on its place.
    const char* text = SE_StaticString(entry->name);
    return text ? text : " ";
}

// The table must ascend by folded name. Among entries whose names differ only in case, whichever
// the halving meets first is returned.
const SEFunctionEntry* search_table(const SEFunctionEntry* table, int32_t count, const char* name)
{
    int32_t low = 0;
    int32_t high = count - 1;
    while (low <= high) {
        int32_t mid = low + (high - low) / 2;
        int order = SE_CompareName(name, &table[mid]);
        if (order == 0)
            return &table[mid];
        if (order < 0)
            high = mid - 1;
        else
            low = mid + 1;
    }
    return nullptr;
}

// Answers the requester at once when it wants a result, and reports the function as not started.
int32_t missing(int32_t answerSlot, int32_t answerHandle, int32_t flags)
{
    if (flags == 1)
        SE_ReplyToCaller(answerSlot, answerHandle, 0);
    return 0;
}

// Doubles the size until the frame fits, so 64 cells become 128 for a frame of 100. The cap still
// leaves room, because the caller has limited the count to kMaxCallValues.
int32_t grow_for(SETask* task, int32_t cells)
{
    int32_t size = task->cellCount;
    while (size < cells)
        size *= 2;
    return size == task->cellCount || SE_ResizeTaskBlock(task, size < kMaxTaskCells ? size : kMaxTaskCells);
}
} // namespace

int SE_CompareText(const char* a, const char* b)
{
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    for (;; ++x, ++y) {
        unsigned char cx = fold(*x);
        unsigned char cy = fold(*y);
        // The terminating zero takes part, so "abc" sorts before "abcd".
        if (cx != cy)
            return cx < cy ? -1 : 1;
        if (!cx)
            return 0;
    }
}

int SE_CompareIntKey(const void* a, const void* b)
{
    int32_t x = *static_cast<const int32_t*>(a);
    int32_t y = *static_cast<const int32_t*>(b);
    // Two comparisons instead of x - y, which would overflow for keys far apart, such as
    // 2147483647 and -1.
    return (x > y) - (x < y);
}

int SE_CompareName(const char* text, const SEFunctionEntry* entry)
{
    return SE_CompareText(text, entry_name(entry));
}

int SE_CompareEntryNames(const void* a, const void* b)
{
    return SE_CompareText(entry_name(static_cast<const SEFunctionEntry*>(a)),
        entry_name(static_cast<const SEFunctionEntry*>(b)));
}

int SE_CompareRecordNames(const void* a, const void* b)
{
    return SE_CompareText(*static_cast<const char* const*>(a), *static_cast<const char* const*>(b));
}

SEObject* SE_FindObject(int32_t id)
{
    StoryBase* base = gStoryBase;
    if (!base)
        return nullptr;
    // Id -1 becomes key 0 and id -5 becomes key 4.
    if (id < 0)
        return SYS_IdTableFindRecord<SEObject>(base->dynamicObjects, -(id + 1));
    // Needs the static objects in ascending order of id.
    int32_t low = 0;
    int32_t high = static_cast<int32_t>(base->objectCount) - 1;
    while (low <= high) {
        int32_t mid = low + (high - low) / 2;
        int32_t key = base->objects[mid].id;
        if (key == id)
            return &base->objects[mid];
        if (key > id)
            high = mid - 1;
        else
            low = mid + 1;
    }
    return nullptr;
}

const SEFunctionEntry* SE_FindGlobalFunction(const char* name)
{
    StoryBase* base = gStoryBase;
    if (!base || base->functionCount == 0)
        return nullptr;
    return search_table(base->functions, base->functionCount, name);
}

const SEFunctionEntry* SE_FindObjectFunction(const SEObject* object, const char* name)
{
    // The object's own table comes first, so its function hides one of the same name in a parent.
    for (; object; object = object->parent)
        if (object->functionCount > 0)
            if (const SEFunctionEntry* entry
                = search_table(object->functionTable, object->functionCount, name))
                return entry;
    return nullptr;
}

int32_t SE_CallFunctionWithValues(int32_t answerSlot, int32_t answerHandle, int32_t objectId,
    const char* name, int32_t flags, int32_t count, const int32_t* values)
{
    StoryBase* base = gStoryBase;
    if (!base || !name || count < 0 || count > kMaxCallValues || gNestedRuns >= kMaxNestedRuns)
        return missing(answerSlot, answerHandle, flags);
    SEObject* object = nullptr;
    const SEFunctionEntry* function = nullptr;
    // Id 0 selects the global table here, although SE_FindObject would also look up a static
    // object 0. An unknown object leaves the function null and fails below.
    if (objectId == 0) {
        function = SE_FindGlobalFunction(name);
    } else if ((object = SE_FindObject(objectId))) {
        function = SE_FindObjectFunction(object, name);
    }
    if (!function)
        return missing(answerSlot, answerHandle, flags);
    SETask* task = SE_AllocTask();
    if (!task)
        return missing(answerSlot, answerHandle, flags);
    // The block grows before the frame is written, because the cells are addressed from its end.
    if (!grow_for(task, count + kFrameCells)) {
        SE_KillTask(task);
        return missing(answerSlot, answerHandle, flags);
    }
    task->replyWanted = static_cast<int16_t>(flags);
    task->self = object;
    task->requesterSlot = answerSlot;
    task->requesterHandle = answerHandle;
    // The entry frame, top first: saved object id -1, return address 0 (the end of the task), the
    // count, then the values with the first one nearest the count.
    int32_t* cell = task->blockEnd;
    // Values 7 and 9 are pushed as 9, 7, then the count 2, 0 and -1, which leaves sp at -5,
    // counted from the block's end.
    for (int32_t i = count - 1; i >= 0; --i)
        *--cell = values[i];
    *--cell = count;
    *--cell = 0;
    *--cell = -1;
    task->sp = static_cast<int32_t>(cell - task->blockEnd);
    task->pc = function->address;
    SE_AddReadyTask(task);
    base->walkCursor = &task->node;
    SE_RunTask(task);
    // Says only that the function was started; the task is not touched after its run, since it may
    // have ended by then.
    return 1;
}

int32_t SE_CallFunction(int32_t answerSlot, int32_t answerHandle, int32_t objectId, const char* name,
    int32_t flags, int32_t count, ...)
{
    int32_t values[64];
    if (count < 0 || count > 64)
        return missing(answerSlot, answerHandle, flags);
    va_list list;
    va_start(list, count);
    // Each extra argument must be a 32-bit integer; va_arg cannot detect another type.
    for (int32_t i = 0; i < count; ++i)
        values[i] = va_arg(list, int32_t);
    va_end(list);
    return SE_CallFunctionWithValues(answerSlot, answerHandle, objectId, name, flags, count, values);
}
