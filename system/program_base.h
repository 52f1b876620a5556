#pragma once
// The program's own record in the script world: the wait lists of the script tasks with a pool of
// preallocated wait nodes, the copies of the game clock that scripts read, the pending location change,
// the engine flags, and the mailbox of registry slot 1 (answers of script functions the program started).

#include <cstdint>

#include "system/types.h"

// Wait node flags.
constexpr uint16_t WAITF_POOL = 0x2; // taken from the program base's pool
constexpr uint16_t WAITF_INTERRUPTIBLE = 0x4; // P_Interrupt may end the wait early

// Engine flags.
constexpr uint32_t PRGF_LOADING = 0x1; // a location is being loaded: start waits stay pending
// Answer flags.
constexpr uint32_t PRGA_ANSWERED = 0x1; // a script function started by the program has answered

constexpr int kWaitNodePoolSize = 3000;

// One waiting script call. The link comes first so the node sits in the lists of the list form.
struct WaitNode {
    ListNode link; // next, previous
    int16_t slot; // library slot of the requester
    uint16_t flags; // WAITF_*
    int32_t handle; // the requester's caller handle
    int32_t dueTime; // milliseconds on the game clock's circle
    int32_t object; // the object waited on
};

struct ProgramBase {
    ListHead timedWaits; // P_Delay and P_WaitForInterrupt, answered when due
    ListHead startWaits; // P_WaitForStart, answered by the next tick while no location loads
    int16_t clockSeconds;
    int16_t clockMilliseconds;
    uint32_t frameDelay;
    int16_t pendingLocation; // 0: none
    uint32_t engineFlags; // PRGF_*; the other bits belong to the scripts
    uint32_t answerFlags; // PRGA_*
    int32_t answerValue;
    WaitNode nodePool[kWaitNodePoolSize];
    ListHead freeNodes;
    uint32_t freeNodeCount;
};

extern ProgramBase* gProgramBase;

// The new record (also in gProgramBase), with every pool node free; null when memory was refused.
ProgramBase* SYS_OpenProgramBase();
// Gives back the nodes left in both lists without answering them and frees the record.
void SYS_CloseProgramBase();
// One logic step of time: advances the game clock, copies it into the program base, answers every start
// wait unless a location is loading, then every timed wait that has come due.
void SYS_ProgramTick();
// Answers every start wait, then every timed wait, with 0 (the location is going away).
void SYS_CancelAllWaits();
// The completion callback of registry slot 1: records the answer in the program base's mailbox.
void SYS_ScriptAnswer(int32_t handle, int32_t value);

// A node from the pool while it has one, else from memory; its fields are cleared apart from the pool
// flag. Null when the pool is empty and memory was refused.
WaitNode* SYS_TakeWaitNode();
// Returns an unlinked node where it came from.
void SYS_GiveBackWaitNode(WaitNode* node);
// Unlinks the node, answers its requester through its slot (the script registry's reply, reached by the
// replyToCaller hook: only while a program is loaded and the slot has a completion callback) and gives
// the node back.
void SYS_AnswerWaitNode(WaitNode* node, int32_t value);
