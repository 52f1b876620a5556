#pragma once
// The bytecode interpreter: runs one task's code until the task waits, ends or is killed.

#include <cstdint>

struct SETask;

// Runs nested inside one another (forks, scripts started during a library call) stop here: a fork
// beyond it fails and a start by name finds nothing, so that no script can exhaust the C stack.
constexpr int32_t kMaxNestedRuns = 64;

// Jumps, calls and returns the interpreter may still take; when it runs out, the running task is
// killed with a script error. A watchdog for tools that run untrusted programs; unlimited by default.
extern int64_t gScriptTransferBudget;
// Runs of SE_RunTask now on the C stack.
extern int32_t gNestedRuns;
// When set, tasks run on the code as it stands, one instruction at a time, instead of on its internal
// form (script/fast_code.h): the reference the internal form is tested against.
extern bool gScriptReferenceForm;

// Answers 1 after the task waited, ended or was killed, and 0 when the program must not be stepped
// further this frame (a dispatcher answered 0, the task vanished during a library call, or the
// program was replaced).
int32_t SE_RunTask(SETask* task);
// Enlarges the task's block to at least cellsNeeded cells (doubling, never beyond 16384 cells); the
// stack pointer keeps its distance from the block end. 1 when the block is large enough.
int32_t SE_GrowTaskStack(SETask* task, int32_t sp, int32_t cellsNeeded);
