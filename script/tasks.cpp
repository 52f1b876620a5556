#include "script/tasks.h"

#include <cstring>

#include "script/interpreter.h"
#include "script/story_base.h"
#include "system/services.h"

SETask* gCurrentTask = nullptr;

namespace {
uint32_t block_bytes(int32_t cells)
{
    return static_cast<uint32_t>(cells) * sizeof(int32_t);
}

int32_t* block_start(const SETask* task)
{
    return task->blockEnd - task->cellCount;
}

SETask* task_of(ListNode* node)
{
    return reinterpret_cast<SETask*>(node);
}

void free_task(SETask* task)
{
    if (gCurrentTask == task)
        gCurrentTask = nullptr;
    SE_FreeMem(block_start(task), block_bytes(task->cellCount));
    SE_FreeMem(task, sizeof(SETask));
}

// Unlinks the task from its list. When the walk stands at it, the walk steps back to its predecessor,
// so that reading the cursor's successor afterwards finds the task that followed it.
void unlink_task(SETask* task)
{
    if (gStoryBase->walkCursor == &task->node)
        gStoryBase->walkCursor = task->node.prev;
    SYS_Remove(&task->node);
    task->node.next = task->node.prev = &task->node;
}

// Takes the task out of its list and the task table, if it is still there.
void detach_task(SETask* task)
{
    if (!gStoryBase)
        return;
    if (task->node.next != &task->node)
        unlink_task(task);
    if (SYS_IdTableFindRecord<SETask>(gStoryBase->tasks, task->id) == task)
        SYS_IdTableRemove(gStoryBase->tasks, task->id);
}

void finish_task(SETask* task, int32_t value)
{
    if (task->dying)
        return;
    task->dying = 1;
    ++task->activeFrames; // the answer may run code that frees the program's tasks
    // The answer comes first, so that the requester may start new work before the task is gone.
    if (task->requesterSlot != 0 && task->replyWanted == 1)
        SE_ReplyToCaller(task->requesterSlot, task->requesterHandle, value);
    detach_task(task);
    SE_LeaveTaskFrame(task);
}

// The first live task of the list whose current object is the object.
SETask* first_task_of(const ListHead* list, const SEObject* object)
{
    for (ListNode* node = SYS_FirstNode(list); node; node = SYS_NextNode(node)) {
        SETask* task = task_of(node);
        if (task->self == object && !task->dying)
            return task;
    }
    return nullptr;
}

void drop_task(SETask* task)
{
    detach_task(task);
    task->dying = 1;
    if (task->activeFrames == 0)
        free_task(task);
}

void drop_list(ListHead* list)
{
    while (ListNode* node = SYS_FirstNode(list))
        drop_task(task_of(node));
}
} // namespace

SETask* SE_AllocTask()
{
    if (!gStoryBase)
        return nullptr;
    auto* task = static_cast<SETask*>(SE_AllocMem(sizeof(SETask), MEMF_CLEAR));
    if (!task)
        return nullptr;
    auto* cells = static_cast<int32_t*>(SE_AllocMem(block_bytes(kNewTaskCells), MEMF_CLEAR));
    if (!cells) {
        SE_FreeMem(task, sizeof(SETask));
        return nullptr;
    }
    task->id = SYS_IdTableNewId(gStoryBase->tasks, reinterpret_cast<intptr_t>(task));
    if (!task->id) {
        SE_FreeMem(cells, block_bytes(kNewTaskCells));
        SE_FreeMem(task, sizeof(SETask));
        return nullptr;
    }
    task->cellCount = kNewTaskCells;
    task->blockEnd = cells + kNewTaskCells;
    task->sp = 0;
    task->node.next = task->node.prev = &task->node; // linked nowhere yet
    return task;
}

SETask* SE_FindTask(int32_t id)
{
    if (!gStoryBase)
        return nullptr;
    SETask* task = SYS_IdTableFindRecord<SETask>(gStoryBase->tasks, id);
    return task && !task->dying ? task : nullptr;
}

void SE_TaskReply(int32_t id, int32_t value)
{
    SETask* task = SE_FindTask(id);
    if (!task)
        return;
    task->replyValue = value;
    task->replyFlag = 1;
    if (task->state != TASK_WAITING)
        return; // answered during the call: the interpreter takes the value itself
    int32_t used = -task->sp;
    int32_t count = used > 0 ? (task->blockEnd[task->sp] & 0xffff) : -1;
    if (count < 0 || count + 1 > used) {
        // The stack no longer holds the call it waited for.
        SE_ReportScriptError();
        SE_KillTask(task);
        return;
    }
    task->sp += count;
    task->blockEnd[task->sp] = value;
    task->state = TASK_READY;
    unlink_task(task);
    SYS_AddHead(&gStoryBase->readyList, &task->node);
}

void SE_EndTask(SETask* task)
{
    int32_t value = task->sp < 0 ? task->blockEnd[task->sp] : 0;
    finish_task(task, value);
}

void SE_KillTask(SETask* task)
{
    finish_task(task, 0);
}

void SE_KillObjectTasks(const SEObject* object)
{
    if (!gStoryBase || !object)
        return;
    // Each kill may answer code that changes the lists, so the search starts afresh after each one.
    for (;;) {
        SETask* task = first_task_of(&gStoryBase->readyList, object);
        if (!task)
            task = first_task_of(&gStoryBase->waitList, object);
        if (!task)
            return;
        SE_KillTask(task);
    }
}

void SE_RunReadyTasks()
{
    StoryBase* base = gStoryBase;
    if (!base)
        return;
    base->walkCursor = base->readyList.head;
    for (;;) {
        ListNode* cursor = base->walkCursor;
        if (!cursor || !cursor->next)
            break;
        if (!SE_RunTask(task_of(cursor)))
            break;
        // Read anew: a task that left the ready list has moved the cursor back to its predecessor.
        if (base->walkCursor)
            base->walkCursor = base->walkCursor->next;
    }
    gCurrentTask = nullptr;
}

void SE_PutTaskToWait(SETask* task)
{
    task->state = TASK_WAITING;
    unlink_task(task);
    SYS_AddTail(&gStoryBase->waitList, &task->node);
}

void SE_AddReadyTask(SETask* task)
{
    task->state = TASK_READY;
    SYS_AddTail(&gStoryBase->readyList, &task->node);
}

void SE_FreeAllTasks()
{
    if (!gStoryBase)
        return;
    drop_list(&gStoryBase->readyList);
    drop_list(&gStoryBase->waitList);
    // Tasks made but never linked (none normally) still sit in the table.
    while (int32_t id = SYS_IdTableNextKey(gStoryBase->tasks, 0))
        drop_task(SYS_IdTableFindRecord<SETask>(gStoryBase->tasks, id));
    gStoryBase->walkCursor = nullptr;
    gCurrentTask = nullptr;
}

void SE_LeaveTaskFrame(SETask* task)
{
    if (--task->activeFrames == 0 && task->dying)
        free_task(task);
}

int32_t SE_ResizeTaskBlock(SETask* task, int32_t newCells)
{
    int32_t used = -task->sp;
    if (newCells < used || newCells > kMaxTaskCells)
        return 0;
    auto* cells = static_cast<int32_t*>(SE_AllocMem(block_bytes(newCells), MEMF_CLEAR));
    if (!cells)
        return 0;
    int32_t* end = cells + newCells;
    std::memcpy(end - used, task->blockEnd - used, block_bytes(used));
    if (task->callArgs && task->callArgs >= block_start(task) && task->callArgs < task->blockEnd)
        task->callArgs = end - (task->blockEnd - task->callArgs);
    else
        task->callArgs = nullptr;
    SE_FreeMem(block_start(task), block_bytes(task->cellCount));
    task->blockEnd = end;
    task->cellCount = newCells;
    return 1;
}
