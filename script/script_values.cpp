/*
 * Keeps the strings, arrays and tables of scripts in id tables of gStoryBase, whose entries point
 * to the blocks they own, apart from one empty table that fresh script tables share. Makers
 * allocate a block, enter it under a new id and give it back when no id is left. Freeing needs the
 * block's size, which is worked out again from an array's length or a string's terminator, so code
 * that changes either must keep block and content in step. Arrays are looked up through a small
 * cache, which has to be forgotten whenever one is removed.
 */
#include "script/script_values.h"

#include <algorithm>
#include <cstring>

#include "script/call_by_name.h"
#include "script/program.h"
#include "script/story_base.h"
#include "system/services.h"

namespace {
// Four times this is 0xffffffc0, which leaves 63 bytes for the header.
constexpr int32_t kMaxArrayCells = 0x3ffffff0; // keeps the block size inside 32 bits
constexpr size_t kMaxStringLength = 0x7ffffffe;

uint32_t array_bytes(int32_t count)
{
    return static_cast<uint32_t>(sizeof(SEArray)) + 4u * static_cast<uint32_t>(count);
}

int32_t abs_length(const SEArray* array)
{
    return SE_ArrayCount(array);
}

// The array cache: slot id % 64 remembers the last array found under an id, valid while its stamp is
// the current one.
struct CachedArray {
    int32_t id;
    uint32_t stamp;
    SEArray* array;
};
constexpr uint32_t kCachedArrays = 64;
CachedArray gArrayCache[kCachedArrays];
// Starts at 1 and skips 0 when it wraps, so a zeroed slot does not pass for a current one, not
// even for id 0.
uint32_t gArrayStamp = 1;

// A cleared array block of count cells entered under a fresh id; 0 when none could be made.
int32_t new_array(int32_t count, SEArray** out)
{
    // The count is checked before array_bytes uses it, so the size cannot wrap. A bad count is a
    // script error, while a lack of memory or ids just gives 0.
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
        // The length is still 0 here, so release_array would work out too small a size; the count
        // gives the right one.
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
    // Tables that have not taken a pair share the empty table, which has to outlive each of them.
    auto* table = reinterpret_cast<IdTable*>(value);
    if (table != gEmptyScriptTable)
        SYS_IdTableFree(table);
}

uint32_t string_bytes(const char* text)
{
    return static_cast<uint32_t>(std::strlen(text) + 1);
}

// A cleared block of length + 1 bytes holding the text's first `length` bytes; null when none.
char* copy_text(const char* text, size_t length)
{
    if (length > kMaxStringLength)
        return nullptr;
    auto* copy = static_cast<char*>(SE_AllocMem(static_cast<uint32_t>(length + 1), MEMF_CLEAR));
    if (copy)
        std::memcpy(copy, text, length);
    return copy;
}

// A dynamic string's block is its length + 1 bytes; the text always ends at the block's last byte.
void release_string(intptr_t value)
{
    char* text = reinterpret_cast<char*>(value);
    SE_FreeMem(text, string_bytes(text));
}

// INT32_MIN is refused because the lookups negate the handle and its negation does not fit in 32
// bits. Handle 0 passes as id 0, so functions that free or replace a string test for it
// themselves.
bool is_dynamic_handle(int32_t handle)
{
    return gStoryBase && handle <= 0 && handle != INT32_MIN;
}

// The table of the id, or null; never null for a table still sharing the empty one.
IdTable* find_table(int32_t id)
{
    return gStoryBase ? SYS_IdTableFindRecord<IdTable>(gStoryBase->tables, id) : nullptr;
}

// The table of the id ready to take a pair: one still sharing the empty table gets one of its own.
IdTable* own_table(int32_t id)
{
    IdTable* table = find_table(id);
    // An unknown id comes back as null here, even when gEmptyScriptTable is null itself, so it
    // does not gain a table.
    if (table != gEmptyScriptTable || !table)
        return table;
    table = SYS_IdTableAlloc();
    if (!table)
        return nullptr;
    // Adding under an existing id replaces the pointer, so the script's id now leads to the new
    // table while other ids keep the shared one.
    if (SYS_IdTableAdd(gStoryBase->tables, id, reinterpret_cast<intptr_t>(table)) < 0) {
        SYS_IdTableFree(table);
        return nullptr;
    }
    return table;
}

// Sorting moves a text and its item together. The text is borrowed from its string, not copied.
struct NamedItem {
    const char* name;
    int32_t item;
};

int32_t cell_of(const SEArray* array, int32_t index)
{
    return SE_ArrayCell(array, index);
}
} // namespace

// The pointer leads into the string's own memory, so it must not be used after a dynamic string is
// freed, replaced or shortened.
const char* SE_GetStringText(int32_t handle)
{
    if (handle > 0) {
        if (const char* text = SE_StaticString(handle))
            return text;
    } else if (is_dynamic_handle(handle)) {
        if (const char* text = SYS_IdTableFindRecord<const char>(gStoryBase->dynamicStrings, -handle))
            return text;
    }
    SE_ReportScriptError();
    return " ";
}

void SE_StringWriteChar(int32_t handle, int32_t index, int32_t value)
{
    char* text = nullptr;
    IdTableNode* node = nullptr;
    if (handle > 0) {
        text = const_cast<char*>(SE_StaticString(handle)); // the string area belongs to the image
    } else if (is_dynamic_handle(handle)
        && (node = SYS_IdTableFindNode(gStoryBase->dynamicStrings, -handle))) {
        text = reinterpret_cast<char*>(node->value);
    }
    size_t length = text ? std::strlen(text) : 0;
    if (length == 0) {
        SE_ReportScriptError(); // no string, or no byte to write
        return;
    }
    // As an unsigned number -1 becomes 4294967295, so one comparison catches negative indices too.
    uint32_t at = static_cast<uint32_t>(index);
    if (at >= length) {
        SE_ReportScriptError();
        at = 0;
    }
    auto byte = static_cast<char>(value & 0xff);
    // A static string has no node and takes even a zero byte in place, since no block size depends
    // on its length.
    if (byte != 0 || !node) {
        text[at] = byte;
        return;
    }
    // A zero byte shortens the text: a dynamic string moves to a block of its new length, so that its
    // block is still freed with the size it was allocated with.
    char* shorter = copy_text(text, at);
    if (!shorter)
        return;
    // A zero at index 2 of "hello" leaves "he" in a block of 3 bytes. The old block of 6 bytes
    // goes only after the copy is made, and the handle stays the same.
    release_string(node->value);
    node->value = reinterpret_cast<intptr_t>(shorter);
}

int32_t SE_MakeString(const char* text)
{
    if (!text) {
        SE_ReportScriptError();
        text = "NULL";
    }
    // The clamp stops the cast from wrapping for huge texts; copy_text then refuses the clamped
    // length and the answer is 0.
    return SE_MakeStringPart(text, static_cast<uint32_t>(std::min<size_t>(std::strlen(text), UINT32_MAX)));
}

// The length must not reach past a zero byte in the text: release_string measures the block with
// strlen, and an earlier zero would give a smaller size than was allocated.
int32_t SE_MakeStringPart(const char* text, uint32_t length)
{
    if (!gStoryBase)
        return 0;
    char* copy = copy_text(text, length);
    if (!copy)
        return 0;
    int32_t id = SYS_IdTableNewId(gStoryBase->dynamicStrings, reinterpret_cast<intptr_t>(copy));
    if (!id) {
        release_string(reinterpret_cast<intptr_t>(copy));
        return 0;
    }
    // Id 7 travels as handle -7, so it cannot be mistaken for an offset into the string area.
    return -id;
}

void SE_FreeString(int32_t handle)
{
    if (handle == 0 || !is_dynamic_handle(handle))
        return;
    if (intptr_t text = SYS_IdTableRemove(gStoryBase->dynamicStrings, -handle))
        release_string(text);
}

int32_t SE_ReplaceStringText(int32_t handle, const char* text)
{
    if (handle == 0 || !text || !is_dynamic_handle(handle))
        return 0;
    IdTableNode* node = SYS_IdTableFindNode(gStoryBase->dynamicStrings, -handle);
    if (!node)
        return 0;
    // Copying before the release keeps the old text when memory runs out, and lets the new text
    // point into the very string being replaced.
    char* copy = copy_text(text, std::strlen(text));
    if (!copy)
        return 0;
    release_string(node->value);
    node->value = reinterpret_cast<intptr_t>(copy);
    return 1;
}

SEArray* SE_FindArray(int32_t id)
{
    // Ids 1 and 65 share slot 1, where the later lookup replaces the earlier one. The unsigned
    // cast keeps the slot in range for negative ids.
    CachedArray& slot = gArrayCache[static_cast<uint32_t>(id) % kCachedArrays];
    if (slot.id == id && slot.stamp == gArrayStamp)
        return slot.array;
    SEArray* array = gStoryBase ? SYS_IdTableFindRecord<SEArray>(gStoryBase->arrays, id) : nullptr;
    // A miss is not remembered, so an array made later under this id will be found.
    if (array)
        slot = {id, gArrayStamp, array};
    return array;
}

void SE_ForgetCachedArrays()
{
    if (++gArrayStamp == 0) {
        // After the stamp wrapped, an entry of a long-gone stamp could look current again.
        for (CachedArray& slot : gArrayCache)
            slot = {};
        gArrayStamp = 1;
    }
}

int32_t SE_ArrayAlloc(int32_t count)
{
    SEArray* array = nullptr;
    int32_t id = new_array(count, &array);
    // new_array leaves the length at 0, so its callers must set it before the array is used or
    // released.
    if (id)
        array->length = -count;
    return id;
}

int32_t SE_MakeArrayFromCells(int32_t count, const int32_t* cells)
{
    SEArray* array = nullptr;
    int32_t id = new_array(count, &array);
    if (id) {
        // The positive length marks the array as written from the start; otherwise the copied
        // cells would read as 0.
        array->length = count;
        std::memcpy(array->cells, cells, 4u * static_cast<uint32_t>(count));
    }
    return id;
}

int32_t SE_ArrayRead(int32_t id, int32_t index)
{
    SEArray* array = SE_FindArray(id);
    if (!array || index < 0 || index >= abs_length(array)) {
        SE_ReportScriptError();
        return 0;
    }
    return cell_of(array, index);
}

int32_t SE_ArrayWrite(int32_t id, int32_t index, int32_t value)
{
    SEArray* array = SE_FindArray(id);
    if (!array) {
        SE_ReportScriptError();
        return 0;
    }
    // A write marks the array written even when its index proves invalid.
    array->length = abs_length(array);
    if (index < 0 || index >= array->length) {
        SE_ReportScriptError();
        return 0;
    }
    // Cells not written yet still read 0 after the change of sign, because the block was cleared
    // when it was allocated.
    array->cells[index] = value;
    return value;
}

int32_t SE_ArraySize(int32_t id)
{
    SEArray* array = SE_FindArray(id);
    if (!array) {
        SE_ReportScriptError();
        return 0;
    }
    return abs_length(array);
}

void SE_ArrayFree(int32_t id)
{
    intptr_t array = gStoryBase ? SYS_IdTableRemove(gStoryBase->arrays, id) : 0;
    // Has to come before the block is released, or SE_FindArray could hand out a pointer to freed
    // memory.
    SE_ForgetCachedArrays();
    if (!array) {
        SE_ReportScriptError();
        return;
    }
    release_array(array);
}

int32_t SE_TableAlloc()
{
    if (!gStoryBase || !gEmptyScriptTable)
        return 0;
    // Many ids may lead to the one empty table; own_table gives an id its own table at the first
    // pair.
    return SYS_IdTableNewId(gStoryBase->tables, reinterpret_cast<intptr_t>(gEmptyScriptTable));
}

int32_t SE_TableNew(int32_t id, int32_t value)
{
    IdTable* table = own_table(id);
    return table ? SYS_IdTableNewId(table, value) : 0;
}

int32_t SE_TableAdd(int32_t id, int32_t key, int32_t value)
{
    IdTable* table = own_table(id);
    // Only 1 tells something definite: a replaced value, an unknown id and a failed insertion all
    // give 0.
    return table && SYS_IdTableAdd(table, key, value) == 1 ? 1 : 0;
}

int32_t SE_TableFind(int32_t id, int32_t key)
{
    IdTable* table = find_table(id);
    // A stored 0 looks like an absent key here; SE_TableExists tells them apart.
    return table ? static_cast<int32_t>(SYS_IdTableFind(table, key)) : 0;
}

int32_t SE_TableExists(int32_t id, int32_t key)
{
    IdTable* table = find_table(id);
    return table && SYS_IdTableFindNode(table, key) ? 1 : 0;
}

int32_t SE_TableSize(int32_t id)
{
    IdTable* table = find_table(id);
    return table ? static_cast<int32_t>(table->count) : 0;
}

int32_t SE_TableRemove(int32_t id, int32_t key)
{
    IdTable* table = find_table(id);
    // The empty table has nothing to remove and serves other ids as well, so it is left untouched.
    if (!table || table == gEmptyScriptTable)
        return 0;
    return static_cast<int32_t>(SYS_IdTableRemove(table, key));
}

void SE_TableFree(int32_t id)
{
    // The lookup keeps a 0 from SYS_IdTableRemove from reaching release_table, which would take it
    // for a table.
    if (!gStoryBase || !find_table(id))
        return;
    release_table(SYS_IdTableRemove(gStoryBase->tables, id));
}

int32_t SE_TableNext(int32_t id, int32_t key)
{
    IdTable* table = find_table(id);
    if (!table || table == gEmptyScriptTable)
        return 0;
    return SYS_IdTableNextKey(table, key);
}

int32_t SE_MakeTableFromCells(int32_t count, const int32_t* cells)
{
    if (!gStoryBase || count < 0)
        return 0;
    IdTable* table = SYS_IdTableAlloc();
    if (!table)
        return 0;
    // Cells 5, 50, 6 give the pairs 5 to 50 and 6 to 0. A key that comes twice keeps its later
    // value.
    for (int32_t i = 0; i < count; i += 2)
        SYS_IdTableAdd(table, cells[i], i + 1 < count ? cells[i + 1] : 0);
    int32_t id = SYS_IdTableNewId(gStoryBase->tables, reinterpret_cast<intptr_t>(table));
    if (!id)
        SYS_IdTableFree(table);
    return id;
}

void SE_QSortByName(int32_t items, int32_t names, int32_t first, int32_t last)
{
    if (first >= last)
        return;
    SEArray* itemArray = SE_FindArray(items);
    SEArray* nameArray = SE_FindArray(names);
    if (!itemArray || !nameArray)
        return;
    // Since first is below last here, testing first against 0 and last against both sizes covers
    // the whole range.
    if (first < 0 || last >= abs_length(itemArray) || last >= abs_length(nameArray)) {
        SE_ReportScriptError();
        return;
    }
    // Both ends are included: first 2 and last 5 give 4 pairs.
    uint64_t count = static_cast<uint64_t>(last - first) + 1;
    uint64_t bytes = count * sizeof(NamedItem);
    if (bytes > UINT32_MAX) {
        SE_ReportScriptError();
        return;
    }
    auto* pairs = static_cast<NamedItem*>(SE_AllocMem(static_cast<uint32_t>(bytes), 0));
    if (!pairs)
        return;
    for (uint64_t i = 0; i < count; ++i) {
        auto index = static_cast<int32_t>(first + static_cast<int64_t>(i));
        // A name cell that names no string reports a script error and sorts as " ", so the
        // comparison does not meet a null text.
        pairs[i] = {SE_GetStringText(cell_of(nameArray, index)), cell_of(itemArray, index)};
    }
    // std::sort promises no order among equal texts, so items whose names differ only in letter
    // case may come out either way round.
    std::sort(pairs, pairs + count,
        [](const NamedItem& a, const NamedItem& b) { return SE_CompareText(a.name, b.name) < 0; });
    itemArray->length = abs_length(itemArray);
    // Only the items are moved. The name array keeps its order, so afterwards the two no longer
    // match cell by cell.
    for (uint64_t i = 0; i < count; ++i)
        itemArray->cells[first + static_cast<int64_t>(i)] = pairs[i].item;
    SE_FreeMem(pairs, static_cast<uint32_t>(bytes));
}

void SE_FreeScriptValues()
{
    StoryBase* base = gStoryBase;
    if (!base)
        return;
    // Just the block of entries goes here; the texts are dynamic strings and go with the last
    // drain.
    if (base->texts)
        SE_FreeMem(base->texts, static_cast<uint32_t>(base->textCount) * sizeof(SETextEntry));
    base->texts = nullptr;
    base->textCount = 0;
    SE_DrainIdTable(base->arrays, release_array);
    SE_ForgetCachedArrays();
    // A kept id would name an array that no longer exists.
    base->objectIdArray = 0;
    SE_DrainIdTable(base->tables, release_table);
    SE_DrainIdTable(base->dynamicStrings, release_string);
}
