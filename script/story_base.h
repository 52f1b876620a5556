#pragma once
// The script engine base and the registry of script-callable libraries.

#include <cstdint>

#include "system/services.h"

struct SEObject;
struct SEFunctionEntry;
struct SEVariableEntry;
struct SETask;
struct SEInsn;

// A library's dispatcher: (caller slot, caller handle, function index, argument count, argument area);
// answers 1 to go on, 0 to stop the interpreter at once. The argument area is the count cell on top of
// the calling task's stack; argument k (1 = the first in the script's source) is args[k], k cells deeper.
// Read arguments with SE_Arg, which answers 0 for cells outside the caller's stack.
using SEDispatcher
    = int32_t (*)(int32_t callerSlot, int32_t callerHandle, int32_t index, int32_t count, int32_t* args);
using SECompletion = void (*)(int32_t handle, int32_t value);

struct LibrarySlot {
    SEDispatcher dispatcher;
    SECompletion completion;
    SECompletion secondCallback; // kept for the registering base; the engine never calls it
    const char* const* names; // null-terminated; position = function index
};

constexpr int kLibrarySlotCount = 21;

// Slot numbers; the slot doubles as the requester kind in answers.
constexpr int32_t SLOT_PROGRAM = 1;
constexpr int32_t SLOT_SE = 4;
constexpr int32_t SLOT_D = 7;
constexpr int32_t SLOT_P_TIME = 9;
constexpr int32_t SLOT_P = 10;
constexpr int32_t SLOT_SFX = 12;
constexpr int32_t SLOT_B3D = 16;
constexpr int32_t SLOT_SA = 17;
constexpr int32_t SLOT_GS = 18;
constexpr int32_t SLOT_MOV = 20;
// A name that no library holds resolves to this slot, which has no dispatcher.
constexpr int32_t SLOT_UNRESOLVED = 21;

constexpr int kGlobalCells = 1000;

// One entry of the text table: a text id and the handle of the dynamic string holding its text.
struct SETextEntry {
    int32_t id;
    int32_t handle;
};

struct StoryBase {
    IdTable* tasks; // SETask by task id
    int32_t loadedLocation; // 0 while no program is loaded; only the low 16 bits are tested
    uint8_t* image; // the whole program file, owned
    uint32_t imageSize; // bytes of the file
    uint32_t imageBlockSize; // bytes of the block holding it
    uint16_t* code; // inside the image
    uint32_t codeLength; // code words
    SEInsn* fastCode; // the internal form the interpreter runs, codeLength + 1 entries; owned
    uint32_t fastCodeBytes;
    char* strings; // the string area, inside the image
    uint32_t stringSize; // valid static handles are 1 .. stringSize - 1
    uint32_t objectCount;
    SEObject* objects; // sorted by id, owned
    uint16_t functionCount;
    uint16_t globalCount;
    int32_t* globals; // kGlobalCells cells, owned; survive program loads
    SEFunctionEntry* functions; // the global function table, sorted by name
    SEVariableEntry* globalTable; // entry i holds the initial value of global i
    LibrarySlot slots[kLibrarySlotCount];
    IdTable* arrays; // SEArray by id
    int32_t objectIdArray; // array of the static objects' ids
    int32_t textCount;
    SETextEntry* texts; // sorted by text id, owned
    IdTable* dynamicStrings; // texts by id; a dynamic string's handle is minus its id
    IdTable* dynamicObjects; // SEObject by (-id) - 1
    IdTable* tables; // IdTable of a script table by id
    IdTable* files; // FileHandle of SE_FOpen by id
    ListHead readyList; // tasks in state 1
    ListHead waitList; // tasks in state 2
    uint32_t saveFlags;
    ListNode* walkCursor; // the node the per-frame walk stands at; may be the ready list's head
    int32_t programTime; // compile stamp of the loaded program
    IdTable* patchLists; // SEPatchRecord by compile stamp
    uint8_t* stackFile; // the program's stack file, owned; the engine reads it once at load
    uint32_t stackFileSize;
    // Counts program loads and frees. A run that called out (a library, a fork child) compares it
    // afterwards: a changed program means every pointer it holds into the old one is stale.
    uint32_t generation;
};

extern StoryBase* gStoryBase;
extern int32_t gScriptError;
// Told the position text of every script error when set (tools and tests that follow a run).
extern void (*gScriptErrorObserver)(const char* position);
// The table every freshly allocated script table shares until its first pair.
extern IdTable* gEmptyScriptTable;

StoryBase* SE_OpenStoryBase();
void SE_CloseStoryBase();
void* SE_AllocMem(uint32_t size, uint32_t flags);
void SE_FreeMem(void* block, uint32_t size);
// The one way to answer a library call or a started script function.
void SE_ReplyToCaller(int32_t slot, int32_t handle, int32_t value);
// Every global cell below the global count gets the initial value of its table entry.
void SE_ResetGlobals();
// Sets the script error flag and forms the position text.
void SE_ReportScriptError();
// The answer of a function number without code or of a bad handle: raises the script error flag and
// answers the caller 0. Returns 1, the dispatcher's answer to go on.
int32_t SE_AnswerError(int32_t callerSlot, int32_t callerHandle);
// The running task's position: object, function, code address and name. Empty without a task.
const char* SE_GetDebugAddress();
// Argument k of the library call being dispatched, read from the caller's stack; 0 when the cell lies
// outside the caller's cell block (the dispatcher may read past the count, never past the block).
int32_t SE_Arg(const int32_t* args, int32_t k);
// Takes every key out of an id table, handing each value to `release` first.
void SE_DrainIdTable(IdTable* table, void (*release)(intptr_t value));
// Resolves a library function name to 0x8000 | slot << 8 | index, searching slots 0 to 20 in order;
// -1 when no table holds it.
int32_t SE_ResolveLibraryName(const char* name);
