/*
 * Keeps the waits of script calls and answers them as game time passes. A node is taken from a
 * pool inside the program record, or from memory once the pool is empty, and sits in one of the
 * two wait lists until a tick or a cancel answers it and gives it back. Closing the record gives
 * back the waiting nodes without answering. The functions share gProgramBase, and ticks, cancels
 * and script answers do nothing to the record while it is null.
 */
#include "system/program_base.h"

#include "system/clock.h"
#include "system/hooks.h"
#include "system/memory.h"
#include "system/system_base.h"

ProgramBase* gProgramBase = nullptr;

namespace {
WaitNode* as_wait_node(ListNode* node)
{
    // The cast holds only because link is the first member of WaitNode.
    return reinterpret_cast<WaitNode*>(node);
}

// Moves the nodes of `from` that `take` selects to the tail of `to`, keeping their order.
template<typename Predicate> void move_nodes(ListHead* from, ListHead* to, Predicate take)
{
    ListNode* next = nullptr;
    for (ListNode* node = SYS_FirstNode(from); node; node = next) {
        // The successor is read before the node moves, since joining the other list rewrites its
        // links.
        next = SYS_NextNode(node);
        if (take(as_wait_node(node))) {
            SYS_Remove(node);
            SYS_AddTail(to, node);
        }
    }
}

// Answers every node of the list with the value. The nodes are first moved to a list of their own, so
// that a requester's callback cannot disturb the walk, and a node added meanwhile waits for the next one.
template<typename Predicate> void answer_nodes(ListHead* list, int32_t value, Predicate take)
{
    ListHead answering;
    SYS_InitList(&answering);
    move_nodes(list, &answering, take);
    // Restarting from the head ends the loop, because SYS_AnswerWaitNode unlinks the node it
    // answers.
    while (ListNode* node = SYS_FirstNode(&answering))
        SYS_AnswerWaitNode(as_wait_node(node), value);
}

void answer_all(ListHead* list, int32_t value)
{
    answer_nodes(list, value, [](const WaitNode*) { return true; });
}

void give_back_all(ListHead* list)
{
    while (ListNode* node = SYS_FirstNode(list)) {
        SYS_Remove(node);
        SYS_GiveBackWaitNode(as_wait_node(node));
    }
}
} // namespace

ProgramBase* SYS_OpenProgramBase()
{
    auto* base = static_cast<ProgramBase*>(SYS_AllocMem(sizeof(ProgramBase), MEMF_CLEAR));
    if (!base)
        return nullptr;
    SYS_InitMilliClock();
    base->clockSeconds = 0;
    base->clockMilliseconds = 0;
    SYS_InitList(&base->timedWaits);
    SYS_InitList(&base->startWaits);
    SYS_InitList(&base->freeNodes);
    for (WaitNode& node : base->nodePool)
        SYS_AddTail(&base->freeNodes, &node.link);
    base->freeNodeCount = kWaitNodePoolSize;
    gProgramBase = base;
    return base;
}

void SYS_CloseProgramBase()
{
    ProgramBase* base = gProgramBase;
    if (!base)
        return;
    // Both lists are emptied while the record exists: their heads lie inside it, and nodes that
    // came from memory would be lost with it.
    give_back_all(&base->timedWaits);
    give_back_all(&base->startWaits);
    gProgramBase = nullptr;
    SYS_FreeMem(base, sizeof(ProgramBase));
}

WaitNode* SYS_TakeWaitNode()
{
    ProgramBase* base = gProgramBase;
    WaitNode* node = nullptr;
    uint16_t flags = 0;
    // freeNodeCount must match the length of freeNodes, as the first node is used here without a
    // null check.
    if (base && base->freeNodeCount > 0) {
        node = as_wait_node(SYS_FirstNode(&base->freeNodes));
        SYS_Remove(&node->link);
        --base->freeNodeCount;
        flags = WAITF_POOL;
    } else {
        node = static_cast<WaitNode*>(SYS_AllocMem(sizeof(WaitNode), 0));
        if (!node)
            return nullptr;
    }
    // Every field is set, since a pool node still holds its last wait and a new block is not
    // zero-filled.
    node->link = {nullptr, nullptr};
    node->slot = 0;
    node->flags = flags;
    node->handle = 0;
    node->dueTime = 0;
    node->object = 0;
    return node;
}

void SYS_GiveBackWaitNode(WaitNode* node)
{
    if (!(node->flags & WAITF_POOL)) {
        SYS_FreeMem(node, sizeof(WaitNode));
        return;
    }
    // Pool nodes live inside the record: once it is gone there is nothing to return them to.
    if (ProgramBase* base = gProgramBase) {
        SYS_AddTail(&base->freeNodes, &node->link);
        ++base->freeNodeCount;
    }
}

void SYS_AnswerWaitNode(WaitNode* node, int32_t value)
{
    SYS_Remove(&node->link);
    // The node is given back only after the reply, so a callback that takes a node cannot receive
    // this one.
    if (gSystemHooks.replyToCaller)
        gSystemHooks.replyToCaller(node->slot, node->handle, value);
    SYS_GiveBackWaitNode(node);
}

void SYS_ProgramTick()
{
    SYS_ClockAdvance();
    ProgramBase* base = gProgramBase;
    if (!base || !gSystemBase)
        return;
    base->frameDelay = gSystemBase->frameDelay;
    base->clockMilliseconds = gSystemBase->clockMilliseconds;
    base->clockSeconds = gSystemBase->clockSeconds;
    if (!(base->engineFlags & PRGF_LOADING))
        answer_all(&base->startWaits, 0);
    // 12 s and 345 ms give 12345; a node due at exactly that time is answered in this tick.
    const int32_t now = base->clockSeconds * 1000 + base->clockMilliseconds;
    answer_nodes(
        &base->timedWaits, 0, [now](const WaitNode* node) { return P_CmpTime(node->dueTime, now) <= 0; });
}

void SYS_CancelAllWaits()
{
    ProgramBase* base = gProgramBase;
    if (!base)
        return;
    answer_all(&base->startWaits, 0);
    answer_all(&base->timedWaits, 0);
}

void SYS_ScriptAnswer(int32_t, int32_t value)
{
    ProgramBase* base = gProgramBase;
    if (!base)
        return;
    // The mailbox holds one answer: a second one replaces the value, and the handle is ignored.
    base->answerFlags |= PRGA_ANSWERED;
    base->answerValue = value;
}
