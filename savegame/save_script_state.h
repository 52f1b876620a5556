#pragma once
// The script engine's group of a save file, "STOR" to "/STO": the global cells, the cells of the
// static objects, the dynamic objects, every task with its stack, the arrays, the string area, the
// dynamic strings, the tables and the text table, with the id counters of the engine's tables. The
// program itself is not saved: the group is parsed against the program it will be read into, and the
// code addresses of its tasks are moved into that program when it was compiled at another stamp.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "script/services.h"

class SaveReader;
class SaveWriter;

// Saved compile stamps outside this range (signed) count as 0.
constexpr int32_t SAV_PROGRAM_TIME_MIN = 0x3786C026;
constexpr int32_t SAV_PROGRAM_TIME_MAX = 0x50000000;
// Saves of programs compiled up to this stamp get the old-state clean-up.
constexpr int32_t SAV_FIXUP_TIME = 0x3A3A8B81;

// saveFlags bits.
constexpr uint32_t SAVF_SAVED = 0x2; // saved at least once: check words follow the cell blocks
constexpr uint32_t SAVF_CHECKED = 0x4; // every check word matched since the first save

// The task stacks a save carries fit the 64 KiB scratch block of the original reader.
constexpr int32_t kMaxSavedStackCells = 0x4000;

enum SaveLastId { SLI_OBJECT, SLI_ARRAY, SLI_TABLE, SLI_TASK, SLI_STRING, kSaveLastIds };

struct SaveStaticCells {
    uint32_t objectIndex; // in program order
    std::vector<int32_t> cells;
    bool operator==(const SaveStaticCells&) const = default;
};

struct SaveDynamicObject {
    int32_t id; // negative
    int32_t classId; // the object it was made from
    std::vector<int32_t> cells;
    bool operator==(const SaveDynamicObject&) const = default;
};

struct SaveTask {
    int32_t id; // 0 for the task that made the save
    int32_t pc;
    int32_t answerSlot;
    int32_t answerHandle;
    int32_t replyValue;
    int32_t selfId; // -1 for none
    int32_t sp;
    int32_t stackSize;
    int16_t spare;
    int16_t replyFlag;
    int16_t callerWaits;
    int16_t state;
    std::vector<int32_t> cells; // from the stack pointer up, lowest index first
    bool operator==(const SaveTask&) const = default;
};

struct SaveArray {
    int32_t id;
    int32_t length; // negative while never written
    std::vector<int32_t> cells; // only when written
    bool operator==(const SaveArray&) const = default;
};

struct SaveString {
    int32_t id;
    std::string text;
    bool operator==(const SaveString&) const = default;
};

struct SaveTable {
    int32_t id;
    std::vector<std::pair<int32_t, int32_t>> pairs;
    bool operator==(const SaveTable&) const = default;
};

struct SaveScriptState {
    int32_t location;
    int32_t globalCount;
    int32_t programTime; // the saved program's stamp (0 when out of range)
    int32_t lastIds[kSaveLastIds];
    uint32_t saveFlags;
    bool checksMatch; // every check word read matched
    std::vector<int32_t> globals;
    std::vector<SaveStaticCells> objects;
    std::vector<SaveDynamicObject> dynamicObjects; // each class before its instances
    std::vector<SaveTask> tasks;
    std::vector<SaveArray> arrays;
    std::vector<uint8_t> stringArea; // written only; a reader skips it
    std::vector<SaveString> strings;
    std::vector<SaveTable> tables;
    std::vector<SETextEntry> texts;
};

// The state of the loaded program. The first save of a program sets SAVF_CHECKED, every save sets
// SAVF_SAVED; the new flags stay in the StoryBase. The task whose id is the caller's handle is saved
// with id 0.
void SAV_CaptureScriptState(SaveScriptState* state, int32_t callerHandle);
void SAV_WriteScriptState(SaveWriter& out, const SaveScriptState& state);
// Parses the group for the program `program` has loaded (counts, object classes, stack pointers,
// code addresses and every id checked), moving the tasks' code addresses into that program when the
// saved stamp differs. False on any fault.
bool SAV_ParseScriptState(SaveReader& in, const StoryBase& program, SaveScriptState* state);
// Reads the parsed state into the loaded program, which holds no script values or tasks yet. False
// when memory ran out.
bool SAV_ApplyScriptState(const SaveScriptState& state);

// A code address of a program compiled at `stamp` in the loaded program, through the loaded program's
// patch records: unchanged for the loaded stamp, without a record (stamp 0 is looked up as 1) or
// without pairs; else moved by the last pair whose old address is not above it.
int32_t SE_TranslateCodeAddress(int32_t address, int32_t stamp);
inline int32_t SAV_RemapCodeAddress(int32_t address, int32_t stamp)
{
    return SE_TranslateCodeAddress(address, stamp);
}
// The same against a given program.
int32_t SAV_TranslateInProgram(const StoryBase& program, int32_t address, int32_t stamp);
