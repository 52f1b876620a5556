#include "script/script_values.h"

#include <cstring>

#include "script/program.h"
#include "script/story_base.h"
#include "system/id_table.h"

// The values the engine itself needs: string texts, arrays and tables made from cells, and their
// release with the program. The SE_ library builds its functions on these.

namespace {
constexpr int32_t kMaxArrayCells = 0x3ffffff0; // keeps the block size inside 32 bits

uint32_t array_bytes(int32_t count)
{
    return static_cast<uint32_t>(sizeof(SEArray)) + 4u * static_cast<uint32_t>(count);
}

int32_t abs_length(const SEArray* array)
{
    return array->length < 0 ? -array->length : array->length;
}

SEArray* find_array(int32_t id)
{
    return gStoryBase ? SYS_IdTableFindRecord<SEArray>(gStoryBase->arrays, id) : nullptr;
}

// A cleared array block of count cells entered under a fresh id; 0 when none could be made.
int32_t new_array(int32_t count, SEArray** out)
{
    if (!gStoryBase || count <= 0 || count > kMaxArrayCells) {
        SE_ReportScriptError();
        return 0;
    }
    auto* array = static_cast<SEArray*>(SE_AllocMem(array_bytes(count), MEMF_CLEAR));
    if (!array)
        return 0;
    array->cells = reinterpret_cast<int32_t*>(array + 1);
    int32_t id = SYS_IdTableNewId(gStoryBase->arrays, reinterpret_cast<intptr_t>(array));
    if (!id) {
        SE_FreeMem(array, array_bytes(count));
        return 0;
    }
    *out = array;
    return id;
}

void release_array(intptr_t value)
{
    auto* array = reinterpret_cast<SEArray*>(value);
    SE_FreeMem(array, array_bytes(abs_length(array)));
}

void release_table(intptr_t value)
{
    auto* table = reinterpret_cast<IdTable*>(value);
    if (table != gEmptyScriptTable)
        SYS_IdTableFree(table);
}

void release_string(intptr_t value)
{
    char* text = reinterpret_cast<char*>(value);
    SE_FreeMem(text, static_cast<uint32_t>(std::strlen(text) + 1));
}
} // namespace

const char* SE_GetStringText(int32_t handle)
{
    if (handle > 0) {
        if (const char* text = SE_StaticString(handle))
            return text;
    } else if (gStoryBase && handle != INT32_MIN) {
        if (const char* text = SYS_IdTableFindRecord<const char>(gStoryBase->dynamicStrings, -handle))
            return text;
    }
    SE_ReportScriptError();
    return " ";
}

int32_t SE_MakeString(const char* text)
{
    if (!text) {
        SE_ReportScriptError();
        text = "NULL";
    }
    if (!gStoryBase)
        return 0;
    size_t length = std::strlen(text);
    if (length >= 0x7fffffff)
        return 0;
    auto size = static_cast<uint32_t>(length + 1);
    auto* copy = static_cast<char*>(SE_AllocMem(size, MEMF_CLEAR));
    if (!copy)
        return 0;
    std::memcpy(copy, text, size);
    int32_t id = SYS_IdTableNewId(gStoryBase->dynamicStrings, reinterpret_cast<intptr_t>(copy));
    if (!id) {
        SE_FreeMem(copy, size);
        return 0;
    }
    return -id;
}

void SE_FreeString(int32_t handle)
{
    if (!gStoryBase || handle >= 0 || handle == INT32_MIN)
        return;
    if (intptr_t text = SYS_IdTableRemove(gStoryBase->dynamicStrings, -handle))
        release_string(text);
}

int32_t SE_ArrayAlloc(int32_t count)
{
    SEArray* array = nullptr;
    int32_t id = new_array(count, &array);
    if (id)
        array->length = -count;
    return id;
}

int32_t SE_MakeArrayFromCells(int32_t count, const int32_t* cells)
{
    SEArray* array = nullptr;
    int32_t id = new_array(count, &array);
    if (id) {
        array->length = count;
        std::memcpy(array->cells, cells, 4u * static_cast<uint32_t>(count));
    }
    return id;
}

int32_t SE_ArrayRead(int32_t id, int32_t index)
{
    SEArray* array = find_array(id);
    if (!array || index < 0 || index >= abs_length(array)) {
        SE_ReportScriptError();
        return 0;
    }
    return array->length < 0 ? 0 : array->cells[index];
}

int32_t SE_ArrayWrite(int32_t id, int32_t index, int32_t value)
{
    SEArray* array = find_array(id);
    if (!array) {
        SE_ReportScriptError();
        return 0;
    }
    array->length = abs_length(array);
    if (index < 0 || index >= array->length) {
        SE_ReportScriptError();
        return 0;
    }
    array->cells[index] = value;
    return value;
}

int32_t SE_ArraySize(int32_t id)
{
    SEArray* array = find_array(id);
    if (!array) {
        SE_ReportScriptError();
        return 0;
    }
    return abs_length(array);
}

void SE_ArrayFree(int32_t id)
{
    intptr_t array = gStoryBase ? SYS_IdTableRemove(gStoryBase->arrays, id) : 0;
    if (!array) {
        SE_ReportScriptError();
        return;
    }
    release_array(array);
}

int32_t SE_MakeTableFromCells(int32_t count, const int32_t* cells)
{
    if (!gStoryBase || count < 0)
        return 0;
    IdTable* table = SYS_IdTableAlloc();
    if (!table)
        return 0;
    for (int32_t i = 0; i < count; i += 2)
        SYS_IdTableAdd(table, cells[i], i + 1 < count ? cells[i + 1] : 0);
    int32_t id = SYS_IdTableNewId(gStoryBase->tables, reinterpret_cast<intptr_t>(table));
    if (!id)
        SYS_IdTableFree(table);
    return id;
}

void SE_FreeScriptValues()
{
    StoryBase* base = gStoryBase;
    if (!base)
        return;
    if (base->texts)
        SE_FreeMem(base->texts, static_cast<uint32_t>(base->textCount) * sizeof(SETextEntry));
    base->texts = nullptr;
    base->textCount = 0;
    SE_DrainIdTable(base->arrays, release_array);
    base->objectIdArray = 0;
    SE_DrainIdTable(base->tables, release_table);
    SE_DrainIdTable(base->dynamicStrings, release_string);
}
