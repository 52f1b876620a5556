#pragma once
// Script tasks: cooperative threads of the script machine, each with its own cell stack, and the
// per-frame walk over the ready ones.

#include <cstdint>

#include "system/services.h"

struct SEObject;

constexpr int32_t kNewTaskCells = 32;
constexpr int32_t kMaxTaskCells = 0x4000; // a block never grows beyond this many cells

constexpr int16_t TASK_READY = 1;
constexpr int16_t TASK_WAITING = 2;

struct SETask {
    ListNode node; // link in the ready list or the wait list
    int32_t id; // key in the task table; the handle libraries answer
    int16_t spare; // a word the engine does not read; saved games carry it
    int32_t cellCount; // size of the cell block
    int32_t* blockEnd; // the stack grows downwards from here
    int32_t sp; // 0 or a negative number of cells from the block end
    int32_t pc; // code word index
    int16_t replyFlag; // set when the pending library call has been answered
    int16_t callArgCount; // argument count of the last library call
    int32_t* callArgs; // the count cell of the last library call
    int32_t replyValue; // the answer of the last library call
    int32_t requesterSlot; // registry slot answered when the task ends; 0: nobody
    int32_t requesterHandle;
    int16_t replyWanted; // 1 when the requester waits for the result
    int16_t state; // TASK_READY or TASK_WAITING
    SEObject* self; // the object whose function runs, or null
    // Runs and library dispatches of this task still on the C stack. A task that ends meanwhile leaves
    // the lists and the task table at once, but its record and cells stay until the last one unwinds.
    int16_t activeFrames;
    int16_t dying; // set once the task ends or is killed, so that it never ends twice
};

// The task the interpreter is running; null outside a run.
extern SETask* gCurrentTask;

// A new task with a fresh id entered in the task table and a block of 32 cleared cells; not linked
// into a list. Null when no record, block or id could be had.
SETask* SE_AllocTask();
// The live task with the id, or null (also for a task that is ending).
SETask* SE_FindTask(int32_t id);
// Completion callback of registry slot 4: delivers a library answer to a task.
void SE_TaskReply(int32_t id, int32_t value);
// The task returned from its first function: answers its requester with the top cell and frees it.
void SE_EndTask(SETask* task);
// The same, answering 0.
void SE_KillTask(SETask* task);
// Kills every task, ready or waiting, whose current object is the object.
void SE_KillObjectTasks(const SEObject* object);
// Steps every ready task once.
void SE_RunReadyTasks();
// Moves a running task to the tail of the wait list after a library call that was not answered.
void SE_PutTaskToWait(SETask* task);
// Appends a new task to the tail of the ready list.
void SE_AddReadyTask(SETask* task);
// Frees every task without answering anybody (the program is being released).
void SE_FreeAllTasks();
// Called when a run or dispatch frame of the task unwinds; frees a task that ended meanwhile.
void SE_LeaveTaskFrame(SETask* task);
// Replaces a block by one of newCells cells, keeping the used cells at its end; 1 when done.
int32_t SE_ResizeTaskBlock(SETask* task, int32_t newCells);
