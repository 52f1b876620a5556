#pragma once
// Script values that live in the engine and travel in cells by handle or id: strings, arrays, tables
// and the text table.

#include <cstdint>

// An array: its stored length is -n until the first write and +n from then on; the cells follow the
// header in the same block.
struct SEArray {
    int32_t length;
    int32_t* cells;
};

// The text of a static (0 < handle < string area size) or dynamic (handle <= 0) string; an invalid
// handle is a script error and gives " ". Never null.
const char* SE_GetStringText(int32_t handle);
// A new dynamic string holding a copy of the text; 0 when no memory or id was left.
int32_t SE_MakeString(const char* text);
void SE_FreeString(int32_t handle);

int32_t SE_ArrayAlloc(int32_t count);
int32_t SE_MakeArrayFromCells(int32_t count, const int32_t* cells);
int32_t SE_ArrayRead(int32_t id, int32_t index);
int32_t SE_ArrayWrite(int32_t id, int32_t index, int32_t value);
int32_t SE_ArraySize(int32_t id);
void SE_ArrayFree(int32_t id);

// A new table of its own filled with count / 2 pairs (key, value) taken in order from the cells; with
// an odd count the last key gets the value 0.
int32_t SE_MakeTableFromCells(int32_t count, const int32_t* cells);

// Frees every array, table, dynamic string and the text table of the loaded world.
void SE_FreeScriptValues();
