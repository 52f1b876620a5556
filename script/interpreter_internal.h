#pragma once
// What the interpreter's two loops share: the guard of a run, the argument area of a library call and
// the helpers of the opcode handlers in script/opcode_handlers.inc.

#include <cstdint>

#include "script/program.h"
#include "script/tasks.h"

// The argument area of the library call being dispatched and the end of its caller's block.
extern const int32_t* gArgArea;
extern const int32_t* gArgEnd;

// Keeps the task's record and cells alive while its run is on the C stack, and names it as the
// running task for error reports until the run ends.
struct TaskRun {
    SETask* task;
    SETask* previous;
    explicit TaskRun(SETask* t);
    ~TaskRun();
    TaskRun(const TaskRun&) = delete;
    TaskRun& operator=(const TaskRun&) = delete;
};

bool SE_IsSelfOrAncestor(const SEObject* object, const SEObject* self);
// The script error of a failing instruction; the report names its address.
void SE_ReportAt(SETask* task, uint32_t pc);
// The slot and index of the library call at pc, resolving a name (and rewriting the operand, in the
// code and its internal form, so that the search happens once). A name that no table holds gives
// SLOT_UNRESOLVED.
int32_t SE_ResolveLibraryOperand(uint32_t pc, bool wide, int32_t value);
// The interpreter's handlers of the internal form's entries, by kind.
const void* const* SE_FastHandlers();
// The run of the task on the code as it stands; see SE_RunTask.
int32_t SE_RunTaskReference(SETask* task);
