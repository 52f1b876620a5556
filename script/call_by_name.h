#pragma once
// Script functions started by the engine by name, the object lookup and the comparators of every name
// and id lookup of the engine.

#include <cstdint>

struct SEObject;
struct SEFunctionEntry;

// Starts the named function (a global one for object id 0, else one of the object and its ancestors)
// as a new task and runs it at once; its result reaches the completion callback of the answer slot
// when flags is 1. Answers 1 when the function was found and started, 0 when not.
int32_t SE_CallFunction(int32_t answerSlot, int32_t answerHandle, int32_t objectId, const char* name,
    int32_t flags, int32_t count, ...);
// The same with the values in an array; the first value becomes the first argument.
int32_t SE_CallFunctionWithValues(int32_t answerSlot, int32_t answerHandle, int32_t objectId,
    const char* name, int32_t flags, int32_t count, const int32_t* values);

// Static objects (id 0 or more) by binary search, dynamic ones (negative ids) in the dynamic object
// table under (-id) - 1. Null when none has the id.
SEObject* SE_FindObject(int32_t id);
// A global function by name, letter case ignored; null when missing.
const SEFunctionEntry* SE_FindGlobalFunction(const char* name);
// A function of the object or its nearest ancestor that has one of that name.
const SEFunctionEntry* SE_FindObjectFunction(const SEObject* object, const char* name);

// Texts compared without regard to case: A to Z folded to lower case, then bytes without sign.
int SE_CompareText(const char* a, const char* b);
// Two records by their first 32-bit word, signed: -1, 0 or 1.
int SE_CompareIntKey(const void* a, const void* b);
// A text against the name of an SEFunctionEntry.
int SE_CompareName(const char* text, const SEFunctionEntry* entry);
// Two SEFunctionEntry records by the texts of their names.
int SE_CompareEntryNames(const void* a, const void* b);
// Two records whose first word points to a text.
int SE_CompareRecordNames(const void* a, const void* b);
