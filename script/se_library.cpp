/*
 * Answers the calls that scripts make to the built-in library by number. SE_Dispatch packs the
 * caller and its argument cells into a Call, answer picks the function by index, and the result
 * goes back through SE_ReplyToCaller. The functions take their parameters from argument 1 on.
 * Strings, arrays, tables and files travel as handles or ids whose storage hangs on gStoryBase,
 * which SE_Dispatch tests once so that the functions behind it can use it without a test of their
 * own.
 */
#include "script/se_library.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "script/call_by_name.h"
#include "script/program.h"
#include "script/script_values.h"
#include "script/se_numbers.h"
#include "script/story_base.h"
#include "script/tasks.h"
#include "script/text_formatter.h"
#include "script/texts.h"
#include "system/services.h"

// Every function answers at once. Arguments are read through SE_Arg, so a function that reads more
// cells than the call gave reads the caller's stack below them, and 0 past the caller's cell block.

namespace {
constexpr int32_t kFilePrintfValues = 9;
constexpr uint32_t kSaveFlagSaving = 2; // saved-game state flags of the StoryBase
constexpr uint32_t kSaveFlagRestored = 4;

// One scratch text per family of formatting functions.
char gOutputText[kFormatBufferSize]; // SE_DMprintf, SE_Dprintf, SE_Printf
char gStringText[kFormatBufferSize]; // SE_SPrintf, SE_StringSPrintf
char gArrayText[kFormatBufferSize]; // SE_VSPrintf, SE_StringVSPrintf
char gFileText[kFormatBufferSize]; // SE_FPrintf

// The library call being answered.
struct Call {
    // Where the call came from; the handle is looked up as a task only when the slot is SLOT_SE.
    int32_t slot;
    int32_t handle;
    // The number of arguments given. SE_Arg is not told it, so a function with optional arguments
    // has to test it first.
    int32_t count;
    int32_t* args;

    int32_t arg(int32_t k) const { return SE_Arg(args, k); }
    const char* text(int32_t k) const { return SE_GetStringText(arg(k)); }
};

// The values from argument `first` on: the caller's cells up to the end of its block.
SEFormatValues cell_values(const Call& call, int32_t first)
{
    // An empty set, returned as it is when the caller is no task or its arguments lie outside the
    // task's block.
    SEFormatValues values {SEValueSource::Cells, nullptr, 0, 0, true};
    const SETask* task = call.slot == SLOT_SE ? SE_FindTask(call.handle) : nullptr;
    if (!task || !call.args)
        return values;
    // blockEnd points just past the last cell, so the block begins cellCount cells before it.
    const int32_t* start = task->blockEnd - task->cellCount;
    // The subtraction has a meaning only once args is known to lie in the block. With args 6 cells
    // before blockEnd, a first of 3 gives 3 values and a first of 6 gives none.
    if (call.args < start || call.args >= task->blockEnd || first >= task->blockEnd - call.args)
        return values;
    values.cells = call.args + first;
    values.cellCount = static_cast<int32_t>(task->blockEnd - values.cells);
    return values;
}

// The answer is a dynamic string with its own copy, because the next call of the same family
// overwrites the buffer.
int32_t format_into_string(char* buffer, const char* format, const SEFormatValues& values)
{
    SE_FormatText(buffer, format, values);
    return SE_MakeString(buffer);
}

int32_t object_function_exists(int32_t objectId, const char* name)
{
    const SEObject* object = SE_FindObject(objectId);
    // The count is the object's own, so an object with an empty function table answers 0 without a
    // search.
    if (!object || object->functionCount == 0)
        return 0;
    return SE_FindObjectFunction(object, name) ? 1 : 0;
}

int32_t export_private_info(int32_t code)
{
    const StoryBase* base = gStoryBase;
    // A code without a case answers 0 and is no script error.
    switch (code) {
    case 401:
        return static_cast<int32_t>(base->tasks->count);
    case 402:
        return 3000;
    case 403:
        return static_cast<int32_t>(base->dynamicObjects->count + base->objectCount);
    case 405:
        return static_cast<int32_t>(base->arrays->count);
    default:
        return 0;
    }
}

// An index at or beyond the text's end (negative ones too) falls back to index 0 with a script error.
uint32_t checked_index(int32_t index, size_t length)
{
    // The cast makes negative indices huge. In an empty text no index passes, so string_read_char
    // falls back to the terminator and answers 0.
    if (static_cast<uint32_t>(index) < length)
        return static_cast<uint32_t>(index);
    SE_ReportScriptError();
    return 0;
}

int32_t string_read_char(const Call& call)
{
    const char* text = call.text(1);
    int32_t index = call.count == 1 ? 0 : call.arg(2);
    // Reading the byte as unsigned keeps it in 0 to 255: 0xe4 gives 228, not -28.
    return static_cast<uint8_t>(text[checked_index(index, std::strlen(text))]);
}

int32_t string_write_char(const Call& call)
{
    // Two arguments are string and value, written at index 0; otherwise they are string, index and
    // value.
    if (call.count == 2)
        SE_StringWriteChar(call.arg(1), 0, call.arg(2));
    else
        SE_StringWriteChar(call.arg(1), call.arg(2), call.arg(3));
    return 0;
}

// The length without escape sequences: an ESC byte and the byte after it do not count.
int32_t filtered_string_length(const char* text)
{
    int32_t length = 0;
    for (const char* p = text; *p; ++p) {
        if (*p == 27) {
            // An ESC at the very end stops the count, since skipping one more byte would step over
            // the terminator. The bytes ESC, b, H, i count as 2.
            if (!p[1])
                break;
            ++p;
        } else {
            ++length;
        }
    }
    return length;
}

int32_t string_find(const char* text, const char* part)
{
    const char* found = std::strstr(text, part);
    // Offset 0 is a real position, also given for an empty part, so -1 has to stand for not found.
    return found ? static_cast<int32_t>(found - text) : -1;
}

int32_t string_sub(const Call& call)
{
    const char* text = call.text(1);
    size_t length = std::strlen(text);
    auto start = static_cast<uint32_t>(call.arg(2));
    // A negative start is huge as an unsigned number and gives an empty string without a script
    // error, unlike a negative count below.
    if (start >= length)
        return SE_MakeString("");
    size_t rest = length - start;
    // Two arguments take the rest of the text. In "abcdef", start 2 and count 3 give "cde", while
    // count 9 is cut to the 4 bytes left.
    if (call.count != 2) {
        int32_t count = call.arg(3);
        if (count < 0) {
            SE_ReportScriptError();
            return SE_MakeString("");
        }
        if (static_cast<size_t>(count) < rest)
            rest = static_cast<size_t>(count);
    }
    return SE_MakeStringPart(text + start, static_cast<uint32_t>(rest));
}

int32_t this_object(const Call& call)
{
    const SETask* task = call.slot == SLOT_SE ? SE_FindTask(call.handle) : nullptr;
    if (!task)
        return 0;
    // -1 means a task running without an object; it cannot be confused with a dynamic object,
    // whose ids begin at -2.
    return task->self ? task->self->id : -1;
}

int32_t greatest_common_divisor(const Call& call, int32_t count)
{
    // Negating as unsigned is defined even for INT32_MIN, whose magnitude 2147483648 does not fit
    // in int32_t.
    auto magnitude
        = [](int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); };
    uint32_t g = magnitude(call.arg(1));
    // Each result feeds the next step, so the order is argument 1 with 2, then that result with 3,
    // and so on up to count.
    for (int32_t k = 2; k <= count; ++k)
        g = SE_GGT(g, magnitude(call.arg(k)));
    return static_cast<int32_t>(g);
}

int32_t least_common_multiple(const Call& call)
{
    // Callers pass at least two values; with fewer the second is read all the same.
    auto g = static_cast<uint32_t>(greatest_common_divisor(call, call.count < 2 ? 2 : call.count));
    if (g == 0) {
        SE_ReportScriptError();
        return 0;
    }
    // In 32 bits the unsigned g would turn a negative argument into a large positive one; 64 bits
    // keep its sign. Only the low 32 bits of the product are returned.
    int64_t product = static_cast<int64_t>(call.arg(1)) / g * call.arg(2);
    return static_cast<int32_t>(static_cast<uint32_t>(product));
}

int32_t cubic_poly(const Call& call)
{
    int32_t a[7];
    // Seven arguments are read whatever the count says; SE_Arg gives 0 for those past the caller's
    // block.
    for (int32_t k = 0; k < 7; ++k)
        a[k] = call.arg(k + 1);
    return SE_CubicPoly(a);
}

// The standard file modes: r, w or a, then at most one 'b' and at most one '+' in either order.
bool is_standard_mode(const char* mode)
{
    // An empty mode fails here, so the loop can start at mode + 1 without passing the terminator.
    if (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a')
        return false;
    bool binary = false;
    bool update = false;
    // "rb+" and "r+b" pass, while "rbb" and "rt" fail.
    for (const char* p = mode + 1; *p; ++p) {
        if (*p == 'b' && !binary)
            binary = true;
        else if (*p == '+' && !update)
            update = true;
        else
            return false;
    }
    return true;
}

int32_t file_open(const char* name, const char* mode)
{
    if (!is_standard_mode(mode)) {
        SE_ReportScriptError();
        return 0;
    }
    FileHandle* file = SYS_OpenFile(name, mode);
    if (!file)
        return 0;
    int32_t id = SYS_IdTableNewId(gStoryBase->files, reinterpret_cast<intptr_t>(file));
    // Without an id no script could close the file, so it is closed at once.
    if (!id)
        SYS_CloseFile(file);
    return id;
}

void file_close(int32_t id)
{
    // The entry leaves the table before the file is closed, so a second close of the same id finds
    // nothing.
    if (intptr_t file = SYS_IdTableRemove(gStoryBase->files, id))
        SYS_CloseFile(reinterpret_cast<FileHandle*>(file));
}

int32_t file_printf(const Call& call)
{
    int32_t values[kFilePrintfValues];
    // The values are arguments 3 to 11, and those not given become 0 instead of being read from
    // the caller's stack. A count of 5 reads arguments 3 to 5 and adds six zeros.
    for (int32_t i = 0; i < kFilePrintfValues; ++i)
        values[i] = i + 3 <= call.count ? call.arg(i + 3) : 0;
    // The text is formed before the file is looked up, so a bad format handle is reported even
    // when the id names no file.
    int32_t length
        = SE_FormatText(gFileText, call.text(2), {SEValueSource::Cells, values, kFilePrintfValues, 0, false});
    auto* file = SYS_IdTableFindRecord<FileHandle>(gStoryBase->files, call.arg(1));
    // A file flagged FILEF_MEMBER is refused like an unknown id, with 0 and no script error.
    if (!file || (file->flags & FILEF_MEMBER))
        return 0;
    return static_cast<int32_t>(std::fwrite(gFileText, 1, static_cast<size_t>(length), file->stream));
}

struct RunningFunction {
    const SEFunctionEntry* entry;
    int32_t owner; // the id of the object whose table holds it; -1 for the global table
};

// Keeps the entry with the highest address not above pc; of equal addresses the later one.
void consider_table(
    const SEFunctionEntry* table, int32_t count, int32_t pc, int32_t owner, RunningFunction* best)
{
    // The best entry carries over from earlier tables, so several tables compete for one pc. With
    // addresses 100, 200 and 300 and a pc of 250, the entry at 200 wins.
    for (int32_t i = 0; i < count; ++i)
        if (table[i].address <= pc && (!best->entry || table[i].address >= best->entry->address))
            *best = {&table[i], owner};
}

RunningFunction running_function(const SETask* task)
{
    RunningFunction best {nullptr, -1};
    if (!task->self) {
        consider_table(gStoryBase->functions, gStoryBase->functionCount, task->pc, -1, &best);
        return best;
    }
    // The function may be inherited, so the whole parent chain is searched. A dynamic object
    // shares the function table of its template, whose id is therefore reported as the owner.
    for (const SEObject* object = task->self; object; object = object->parent)
        consider_table(object->functionTable, object->functionCount, task->pc,
            object->id < 0 ? object->classId : object->id, &best);
    return best;
}

int32_t task_list()
{
    // Row r of the three columns describes one task. The size comes from the task table but the
    // rows from two lists, and SE_ArrayWrite turns a row beyond the size into a script error. The
    // script receives four arrays to free, the columns and the list that holds their ids.
    auto count = static_cast<int32_t>(gStoryBase->tasks->count);
    int32_t objects = SE_ArrayAlloc(count);
    int32_t owners = SE_ArrayAlloc(count);
    int32_t names = SE_ArrayAlloc(count);
    int32_t list = SE_ArrayAlloc(3);
    int32_t row = 0;
    for (const ListHead* tasks : {&gStoryBase->readyList, &gStoryBase->waitList}) {
        for (ListNode* node = SYS_FirstNode(tasks); node; node = SYS_NextNode(node), ++row) {
            // The list node must stay at the very start of SETask for this cast to hold.
            const auto* task = reinterpret_cast<const SETask*>(node);
            SE_ArrayWrite(objects, row, task->self ? task->self->id : -1);
            RunningFunction function = running_function(task);
            SE_ArrayWrite(owners, row, function.owner);
            // 0 stands for a task with no function starting at or below its pc.
            SE_ArrayWrite(names, row, function.entry ? function.entry->name : 0);
        }
    }
    SE_ArrayWrite(list, 0, objects);
    SE_ArrayWrite(list, 1, owners);
    SE_ArrayWrite(list, 2, names);
    return list;
}

int32_t string_compare(const char* a, const char* b)
{
    int order = std::strcmp(a, b);
    // strcmp promises only the sign, so the result is reduced to -1, 0 or 1. Letter case counts
    // here, unlike in SE_QSortByName.
    return (order > 0) - (order < 0);
}

int32_t not_implemented()
{
    SE_ReportScriptError();
    return 0;
}

// The answer of one function; every index has one.
int32_t answer(const Call& call, int32_t index)
{
    StoryBase* base = gStoryBase;
    switch (index) {
    case 2:
        // The format is argument 2 here, one later than in the next two cases, so the values start
        // at 3.
        SE_FormatText(gOutputText, call.text(2), cell_values(call, 3));
        return 0;
    case 3:
    case 4:
        SE_FormatText(gOutputText, call.text(1), cell_values(call, 2));
        return 0;
    case 5:
        return SE_ArrayAlloc(call.arg(1));
    case 6:
        SE_ArrayFree(call.arg(1));
        return 0;
    case 7:
        return SE_ArrayRead(call.arg(1), call.arg(2));
    case 8:
        SE_ArrayWrite(call.arg(1), call.arg(2), call.arg(3));
        return 0;
    case 9:
        return SE_ArraySize(call.arg(1));
    case 11:
        return base->objectIdArray;
    case 12:
        return call.handle;
    case 13:
        // An id that names no task is ignored without a script error.
        if (SETask* task = SE_FindTask(call.arg(1)))
            SE_KillTask(task);
        return 0;
    case 14:
        return SE_LoadText(call.arg(1));
    case 15:
    case 16:
        return SE_ReadText(call.arg(1));
    case 17:
        return object_function_exists(call.arg(1), call.text(2));
    case 18:
        // Only the low 16 bits choose the code.
        return export_private_info(call.arg(1) & 0xffff);
    case 19:
        return string_read_char(call);
    case 20:
        return string_write_char(call);
    case 21:
        return static_cast<int32_t>(std::strlen(call.text(1)));
    case 22:
        return filtered_string_length(call.text(1));
    case 23:
        return string_find(call.text(1), call.text(2));
    case 24:
        return string_sub(call);
    case 25:
        return this_object(call);
    case 26:
        return SE_LogFunc(call.arg(1), call.arg(2), call.arg(3), call.arg(4), call.arg(5));
    case 27:
        return SE_LinFunc(call.arg(1), call.arg(2), call.arg(3), call.arg(4), call.arg(5));
    case 28:
        return SE_LinFuncSum(call.arg(1), call.arg(2), call.arg(3), call.arg(4), call.arg(5), call.arg(6));
    case 29:
        return cubic_poly(call);
    case 30:
        // A single value comes back with its sign, where greatest_common_divisor would give its
        // magnitude.
        return call.count <= 1 ? call.arg(1) : greatest_common_divisor(call, call.count);
    case 31:
        return least_common_multiple(call);
    case 32:
        return SE_Distance3(call.arg(1), call.arg(2), call.arg(3));
    case 33:
        return SE_MulFix(call.arg(1), call.arg(2));
    case 34:
        return SE_DivFix(call.arg(1), call.arg(2));
    case 35:
        return SE_MulDivFix(call.arg(1), call.arg(2), call.arg(3));
    case 36:
        return SE_Sqrt(call.arg(1));
    case 37:
        return SE_TableAlloc();
    case 38:
        SE_TableFree(call.arg(1));
        return 0;
    case 39:
        return SE_TableNew(call.arg(1), call.arg(2));
    case 40:
        // With a table and a key alone, the key is stored as its own value.
        return SE_TableAdd(call.arg(1), call.arg(2), call.count == 2 ? call.arg(2) : call.arg(3));
    case 41:
        return SE_TableFind(call.arg(1), call.arg(2));
    case 42:
        return SE_TableExists(call.arg(1), call.arg(2));
    case 43:
        return SE_TableSize(call.arg(1));
    case 44:
        return SE_TableNext(call.arg(1), call.count == 1 ? 0 : call.arg(2));
    // A missing key counts as 0, which asks for the first key.
    case 45:
        return SE_TableRemove(call.arg(1), call.arg(2));
    case 46:
    case 47:
        return format_into_string(gStringText, call.text(1), cell_values(call, 2));
    case 48:
    case 49:
        // An unknown array is reported but does not stop the formatting, which still yields a
        // string.
        if (!SE_FindArray(call.arg(2)))
            SE_ReportScriptError();
        return format_into_string(
            gArrayText, call.text(1), {SEValueSource::Array, nullptr, 0, call.arg(2), true});
    case 50:
        // Even a static text gets a dynamic copy, which the script can then free.
        return SE_MakeString(call.text(1));
    case 51:
        SE_FreeString(call.arg(1));
        return 0;
    case 10: // SE_SysStructureRead, SE_Trace, SE_Assert and SE_SetProfiling do nothing
    case 52:
    case 53:
    case 54:
        return 0;
    case 55:
        return SE_FindObject(call.arg(1)) ? 1 : 0;
    case 56: {
        const SETask* task = SE_FindTask(call.arg(1));
        return task ? task->pc : 0;
    }
    case 57:
        return file_open(call.text(1), call.text(2));
    case 58:
        file_close(call.arg(1));
        return 0;
    case 59:
        return file_printf(call);
    case 60:
        return task_list();
    case 61:
        return string_compare(call.text(1), call.text(2));
    case 62:
        call.text(1);
        SE_ReportScriptError(); // forms the position text
        return 0;
    case 63:
        // Answers 0 while the saving flag is set without the restored flag; flags of 0, 4 or 6
        // give 1.
        return (base->saveFlags & kSaveFlagSaving) && !(base->saveFlags & kSaveFlagRestored) ? 0 : 1;
    case 64:
        SE_QSortByName(call.arg(1), call.arg(2), call.arg(3), call.arg(4));
        return 0;
    default: // SE_PutS, SE_PutI and indices past the table have no code
        return not_implemented();
    }
}
} // namespace

int32_t SE_Dispatch(int32_t callerSlot, int32_t callerHandle, int32_t index, int32_t count, int32_t* args)
{
    // Without a story base each index is a script error with the value 0, but the caller still
    // gets its reply below.
    int32_t value = gStoryBase ? answer({callerSlot, callerHandle, count, args}, index) : not_implemented();
    SE_ReplyToCaller(callerSlot, callerHandle, value);
    return 1;
}

// Closes the files that scripts left open. It has to run while gStoryBase still holds the file
// table, since nothing is closed without it.
void SE_CloseScriptFiles()
{
    if (gStoryBase)
        SE_DrainIdTable(
            gStoryBase->files, [](intptr_t value) { SYS_CloseFile(reinterpret_cast<FileHandle*>(value)); });
}
