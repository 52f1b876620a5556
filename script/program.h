#pragma once
// Compiled script programs: the file "L/%03d.obj" of a location, its optional stack file "L/%03d.pch",
// and the records built from them.

#include <cstdint>

// One function of a function table: its entry address, its name and a word the engine does not read
// (our assembler stores the declared parameter count there).
struct SEFunctionEntry {
    int32_t address; // code word index
    int32_t name; // static string handle
    int32_t spare;
};

// One variable of a variable table: two words the engine does not read (our assembler stores the
// name handle and 0), then the initial value.
struct SEVariableEntry {
    int32_t name;
    int32_t spare;
    int32_t initial;
};

// A script object: static from the program file, or dynamic (negative id) made by a script.
struct SEObject {
    int32_t id;
    int32_t variableCount; // own plus inherited
    int32_t functionCount; // own functions only
    int32_t* cells; // one per variable, inherited ones first; owned
    SEVariableEntry* variableTable; // its own variables
    SEFunctionEntry* functionTable; // its own functions, sorted by name
    int32_t parentId; // -1 for none
    SEObject* parent; // null when none or not found
    int32_t firstOwnVariable; // index of its first own variable (the parent's variable count)
    int32_t classId; // for a dynamic object the id of the object it was made from
    int32_t stamp; // the further word of an "OBJ3" entry
};

struct SEPatchPair {
    int32_t oldAddress;
    int32_t newAddress;
};

// The address pairs that map the code addresses of an older compilation into the loaded one.
struct SEPatchRecord {
    int32_t stamp;
    int32_t pairCount;
    SEPatchPair* pairs; // ascending by old address
};

constexpr const char* kStackFilePattern = "L/%03d.pch";

// Loads the program of the location into the StoryBase; 1 when loaded. The previous program must have
// been freed.
int32_t SE_LoadProgram(int32_t location);
// Releases the program and every task, object and script value that belongs to it.
void SE_FreeProgram();
// The text of a static string handle, or null when the handle names none.
const char* SE_StaticString(int32_t handle);
