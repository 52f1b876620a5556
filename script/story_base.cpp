/*
 * Creates and destroys the one engine base that the other script code reaches through gStoryBase,
 * and carries answers and errors across it. Opening builds the id tables, the global cells and the
 * library slots; from then on a library name resolves to a slot and index, and an answer travels
 * back through the completion function of the caller's slot. Script errors set a flag and describe
 * the position of gCurrentTask in one shared text buffer. Closing undoes the opening and needs the
 * loaded program's tasks to be released first, because SE_FreeAllTasks does nothing without a
 * base.
 */
#include "script/story_base.h"

#include <cstdio>
#include <cstring>

#include "script/call_by_name.h"
#include "script/hooks.h"
#include "script/library_names.h"
#include "script/p_time_library.h"
#include "script/program.h"
#include "script/script_values.h"
#include "script/se_library.h"
#include "script/tasks.h"
#include "system/services.h"

StoryBase* gStoryBase = nullptr;
int32_t gScriptError = 0;
void (*gScriptErrorObserver)(const char* position) = nullptr;
IdTable* gEmptyScriptTable = nullptr;

namespace {
constexpr uint32_t kGlobalBytes = kGlobalCells * sizeof(int32_t);
constexpr size_t kDebugTextSize = 256;

char gDebugText[kDebugTextSize];

IdTable** id_tables_of(StoryBase* base, int index)
{
    // The id tables in the order they are created; the table-value table comes last.
    IdTable** tables[] = {&base->tasks, &base->arrays, &base->tables, &base->dynamicObjects,
        &base->dynamicStrings, &base->files, &base->patchLists, &gEmptyScriptTable};
    return tables[index];
}
// Must equal the length of the array in id_tables_of; opening and freeing both walk it by index.
constexpr int kIdTableCount = 8;

void free_id_tables(StoryBase* base)
{
    for (int i = 0; i < kIdTableCount; ++i) {
        IdTable** table = id_tables_of(base, i);
        SYS_IdTableFree(*table);
        *table = nullptr;
    }
}

void fail_open(StoryBase* base)
{
    std::fputs(ExitMessages[3], stdout);
    free_id_tables(base);
    SYS_FreeMem(base, sizeof(StoryBase));
}

// The function whose entry address is the highest one not above the address, in the table.
const SEFunctionEntry* containing_function(
    const SEFunctionEntry* table, int32_t count, int32_t address, const SEFunctionEntry* best)
{
    // Scans the whole table because it need not be in address order. Passing the earlier best back
    // in carries the search across tables, and on equal addresses the earlier entry stays.
    for (int32_t i = 0; i < count; ++i) {
        const SEFunctionEntry* entry = &table[i];
        if (entry->address <= address && (!best || entry->address > best->address))
            best = entry;
    }
    return best;
}

// Appends formatted text to the debug text, cutting it at the buffer's end.
void append_debug(size_t* used, const char* format, int32_t a, const char* text = nullptr)
{
    if (*used >= kDebugTextSize - 1)
        return;
    int written = text ? std::snprintf(gDebugText + *used, kDebugTextSize - *used, format, text)
                       : std::snprintf(gDebugText + *used, kDebugTextSize - *used, format, a);
    // snprintf returns the length it wanted, not what it stored. With 250 bytes used and 20 more
    // wanted, used becomes 255, the terminator's position, and later appends do nothing.
    if (written > 0)
        *used += static_cast<size_t>(written) < kDebugTextSize - *used ? static_cast<size_t>(written)
                                                                       : kDebugTextSize - 1 - *used;
}
} // namespace

StoryBase* SE_OpenStoryBase()
{
    auto* base = static_cast<StoryBase*>(SYS_AllocMem(sizeof(StoryBase), MEMF_CLEAR));
    if (!base) {
        std::fputs(ExitMessages[3], stdout);
        return nullptr;
    }
    SYS_InitList(&base->readyList);
    SYS_InitList(&base->waitList);
    for (int i = 0; i < kIdTableCount; ++i) {
        IdTable** table = id_tables_of(base, i);
        *table = SYS_IdTableAlloc();
        if (!*table) {
            fail_open(base);
            return nullptr;
        }
    }
    base->globals = static_cast<int32_t*>(SE_AllocMem(kGlobalBytes, MEMF_CLEAR));
    if (!base->globals) {
        fail_open(base);
        return nullptr;
    }
    // Slots not set here stay zero from MEMF_CLEAR. The hook dispatchers are copied now, so
    // gScriptHooks must be filled in before the base is opened.
    base->slots[SLOT_SE] = {SE_Dispatch, SE_TaskReply, nullptr, kSENames};
    base->slots[SLOT_P] = {gScriptHooks.programLibrary, nullptr, nullptr, kPNames};
    base->slots[SLOT_P_TIME] = {P_TimeDispatch, nullptr, nullptr, kPTimeNames};
    base->slots[SLOT_PROGRAM] = {nullptr, SYS_ScriptAnswer, SYS_ScriptAnswer, nullptr};
    base->slots[SLOT_D] = {gScriptHooks.debugLibrary, nullptr, nullptr, kDNames};
    SE_ForgetCachedArrays(); // the ids of a new base name other arrays
    // Published only once everything has succeeded, so a failed open leaves gStoryBase as it was.
    gStoryBase = base;
    return base;
}

void SE_CloseStoryBase()
{
    StoryBase* base = gStoryBase;
    if (!base)
        return;
    SE_FreeMem(base->globals, kGlobalBytes);
    base->globals = nullptr;
    base->globalCount = 0;
    SE_FreeMem(base->stackFile, base->stackFileSize);
    free_id_tables(base);
    SYS_FreeMem(base, sizeof(StoryBase));
    gStoryBase = nullptr;
}

void* SE_AllocMem(uint32_t size, uint32_t flags)
{
    return SYS_AllocMem(size, flags);
}

void SE_FreeMem(void* block, uint32_t size)
{
    SYS_FreeMem(block, size);
}

void SE_ReplyToCaller(int32_t slot, int32_t handle, int32_t value)
{
    // Without a loaded program the answer is dropped. Only the low 16 bits count, so a location of
    // 0x10000 also means none.
    if (!gStoryBase || (gStoryBase->loadedLocation & 0xffff) == 0)
        return;
    if (slot < 0 || slot >= kLibrarySlotCount)
        return;
    if (SECompletion completion = gStoryBase->slots[slot].completion)
        completion(handle, value);
}

void SE_ResetGlobals()
{
    StoryBase* base = gStoryBase;
    if (!base || !base->globalTable)
        return;
    // The count is 16 bits wide and may exceed the cell block, hence the second bound. Cells past
    // the count keep their values.
    for (int32_t i = 0; i < base->globalCount && i < kGlobalCells; ++i)
        base->globals[i] = base->globalTable[i].initial;
}

void SE_ReportScriptError()
{
    gScriptError = 1;
    // The text lives in a static buffer that the next call overwrites, so an observer that keeps
    // it must copy it.
    const char* position = SE_GetDebugAddress();
    if (gScriptErrorObserver)
        gScriptErrorObserver(position);
}

int32_t SE_AnswerError(int32_t callerSlot, int32_t callerHandle)
{
    SE_ReportScriptError();
    // The answer goes out even on an error, because SE_TaskReply is what moves a waiting task back
    // to the ready list.
    SE_ReplyToCaller(callerSlot, callerHandle, 0);
    return 1;
}

const char* SE_GetDebugAddress()
{
    gDebugText[0] = 0;
    StoryBase* base = gStoryBase;
    const SETask* task = gCurrentTask;
    // A task that is ending may name an object its program has already freed.
    if (!base || !task || task->dying)
        return gDebugText;
    size_t used = 0;
    if (const SEObject* self = task->self) {
        append_debug(&used, "#%d", self->id);
        if (self->id < 0)
            append_debug(&used, "(%d)", self->classId);
    }
    // The global table is searched first and an object replaces its result only with a higher
    // entry address. A function at 0x40 in object 7 thus beats a global one at 0x20 for pc 0x50,
    // and the text ends in "[000050]7." and the name.
    const SEFunctionEntry* best
        = containing_function(base->functions, base->functionCount, task->pc, nullptr);
    const SEObject* owner = nullptr;
    for (uint32_t i = 0; i < base->objectCount; ++i) {
        const SEObject* object = &base->objects[i];
        const SEFunctionEntry* found
            = containing_function(object->functionTable, object->functionCount, task->pc, best);
        if (found != best) {
            best = found;
            owner = object;
        }
    }
    append_debug(&used, "[%06x]", task->pc);
    if (!best)
        return gDebugText;
    if (owner)
        append_debug(&used, "%d.", owner->id);
    const char* name = SE_StaticString(best->name);
    append_debug(&used, "%s", 0, name ? name : "**invalid string in SE_GetDebugAddress**");
    return gDebugText;
}

void SE_DrainIdTable(IdTable* table, void (*release)(intptr_t value))
{
    if (!table || !table->buckets)
        return;
    for (uint32_t b = 0; b < table->size; ++b) {
        while (IdTableNode* node = table->buckets[b]) {
            // The value is read before its node is removed, and release runs with the key already
            // out of the table. The loop then reads the bucket's head afresh.
            intptr_t value = node->value;
            SYS_IdTableRemove(table, node->key);
            release(value);
        }
    }
}

int32_t SE_ResolveLibraryName(const char* name)
{
    if (!gStoryBase || !name[0])
        return -1;
    for (int32_t slot = 0; slot < kLibrarySlotCount; ++slot) {
        const char* const* names = gStoryBase->slots[slot].names;
        if (!names)
            continue;
        // The index fills the low eight bits, hence the limit of 256: slot 9, index 3 gives
        // 0x8903. When two libraries share a name, the lower slot wins.
        for (int32_t index = 0; index < 256 && names[index]; ++index)
            if (std::strcmp(names[index], name) == 0)
                return 0x8000 | slot << 8 | index;
    }
    return -1;
}
