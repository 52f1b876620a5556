#pragma once
// Script values that live in the engine and travel in cells by handle or id: strings, arrays and
// tables. The text table, whose texts are dynamic strings, is in script/texts.h.

#include <cstdint>

// An array: its stored length is -n until the first write and +n from then on; the cells follow the
// header in the same block.
struct SEArray {
    int32_t length;
    int32_t* cells;
};

// Strings. A handle 0 < h < string area size names the static string h bytes into the string area; a
// handle h <= 0 names the dynamic string with id -h, a block of its length + 1 bytes.

// The text of a static or dynamic string; an invalid handle is a script error and gives " ". Never null.
const char* SE_GetStringText(int32_t handle);
// Writes the low byte of the value into the string's text at the index. A handle that names no string
// or an empty text is a script error and writes nothing; an index at or beyond the length (negative
// ones too) is a script error and writes at index 0.
void SE_StringWriteChar(int32_t handle, int32_t index, int32_t value);
// A new dynamic string holding a copy of the text (a null text is a script error and copies "NULL");
// 0 when no memory or id was left.
int32_t SE_MakeString(const char* text);
// A new dynamic string of the first `length` bytes of the text, which holds at least that many.
int32_t SE_MakeStringPart(const char* text, uint32_t length);
// Frees a dynamic string; nothing for 0, a positive handle or an id that names none.
void SE_FreeString(int32_t handle);
// Gives an existing dynamic string a copy of the text under the same handle; 1 when done, 0 when the
// handle names no dynamic string or no memory was left (the old text then stays).
int32_t SE_ReplaceStringText(int32_t handle, const char* text);

// Arrays. Ids that name no array, indices outside 0 .. size - 1 and sizes below 1 are script errors.
int32_t SE_ArrayAlloc(int32_t count);
int32_t SE_MakeArrayFromCells(int32_t count, const int32_t* cells);
int32_t SE_ArrayRead(int32_t id, int32_t index);
int32_t SE_ArrayWrite(int32_t id, int32_t index, int32_t value);
int32_t SE_ArraySize(int32_t id);
void SE_ArrayFree(int32_t id);
// The array with the id, or null (no script error). A small cache of ids checked by a stamp answers
// the common case without the id table's search; every removal of an array changes the stamp.
SEArray* SE_FindArray(int32_t id);
// Forgets every cached id: to be called whenever an array leaves the id table.
void SE_ForgetCachedArrays();
// The array's size, whether it was written or not.
inline int32_t SE_ArrayCount(const SEArray* array)
{
    return array->length < 0 ? -array->length : array->length;
}
inline bool SE_ArrayHasIndex(const SEArray* array, int32_t index)
{
    return index >= 0 && index < SE_ArrayCount(array);
}
// The cell as a script read sees it: 0 while the array was never written. The index must be valid.
inline int32_t SE_ArrayCell(const SEArray* array, int32_t index)
{
    return array->length < 0 ? 0 : array->cells[index];
}
// Writes a valid index and marks the array written.
inline void SE_ArraySetCell(SEArray* array, int32_t index, int32_t value)
{
    array->length = SE_ArrayCount(array);
    array->cells[index] = value;
}

// Tables. A fresh table shares the empty table until its first pair; ids that name no table and
// absent keys answer 0 without a script error.
int32_t SE_TableAlloc();
// Stores the value under a fresh key (handed out like ids) and answers the key; 0 when none is left.
int32_t SE_TableNew(int32_t id, int32_t value);
// 1 when the key was new, 0 when its value was replaced or the id names no table.
int32_t SE_TableAdd(int32_t id, int32_t key, int32_t value);
int32_t SE_TableFind(int32_t id, int32_t key);
int32_t SE_TableExists(int32_t id, int32_t key);
int32_t SE_TableSize(int32_t id);
// The value removed, or 0.
int32_t SE_TableRemove(int32_t id, int32_t key);
void SE_TableFree(int32_t id);
// The key after `key` in the table's bucket order; the first key for key 0; 0 after the last one.
int32_t SE_TableNext(int32_t id, int32_t key);
// A new table of its own filled with count / 2 pairs (key, value) taken in order from the cells; with
// an odd count the last key gets the value 0.
int32_t SE_MakeTableFromCells(int32_t count, const int32_t* cells);

// Sorts the cells first .. last of the item array by the texts that the same cells of the name array
// name, letter case ignored. Nothing happens for first >= last or an id that names no array; indices
// outside either array are a script error and sort nothing.
void SE_QSortByName(int32_t items, int32_t names, int32_t first, int32_t last);

// Frees every array, table, dynamic string and the text table of the loaded world.
void SE_FreeScriptValues();
