#pragma once
// The script engine base and the registry of script-callable libraries.

#include <cstdint>

// A library's dispatcher: (caller slot, caller handle, function index, argument count, argument area);
// answers 1 to go on, 0 to stop the interpreter at once. Argument k is args[-k].
using SEDispatcher = int32_t (*)(int32_t callerSlot, int32_t callerHandle, int32_t index, int32_t count,
                                 int32_t* args);
using SECompletion = void (*)(int32_t handle, int32_t value);

struct LibrarySlot {
    SEDispatcher dispatcher;
    SECompletion completion;
    SECompletion secondCallback;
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

struct StoryBase {
    int32_t loadedLocation; // 0 while no program is loaded
    LibrarySlot slots[kLibrarySlotCount];
};

extern StoryBase* gStoryBase;
extern int32_t gScriptError;

StoryBase* SE_OpenStoryBase();
void SE_CloseStoryBase();
// The one way to answer a library call or a started script function.
void SE_ReplyToCaller(int32_t slot, int32_t handle, int32_t value);
// Sets the script error flag and forms the position text.
void SE_ReportScriptError();
