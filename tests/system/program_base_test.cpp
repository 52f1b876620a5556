/*
 * Drives a program base whose wait nodes move between a free list, a list of timed waits and a
 * list of start waits. Tests link waits directly, advance the scripted clock and run
 * SYS_ProgramTick, which answers through the completion callback of the node's slot; the callback
 * records handle and value for comparison. The fixture swaps in its own global system and story
 * bases and puts the old ones back. Many tests also count free nodes, since an answered wait must
 * return its node to the pool.
 */
#include "system/program_base.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "platform/os/scripted_os.h"
#include "script/story_base.h"
#include "system/clock.h"
#include "system/system_base.h"

namespace {
using Answer = std::pair<int32_t, int32_t>; // handle, value
using Answers = std::vector<Answer>;

// The callback receives only a handle and a value, so its records live at file level and SetUp
// clears them.
Answers answers;
// Optional hook that lets a test change the wait lists while a tick is still walking them.
std::function<void(int32_t handle)> on_answer;

void record_answer(int32_t handle, int32_t value)
{
    // Recorded before the hook runs, so an answer raised inside the hook lands after the one that
    // caused it.
    answers.emplace_back(handle, value);
    if (on_answer)
        on_answer(handle);
}

// Follows the links instead of trusting freeNodeCount, so a test can check one against the other.
size_t count_nodes(const ListHead* list)
{
    size_t count = 0;
    for (ListNode* node = SYS_FirstNode(list); node; node = SYS_NextNode(node))
        ++count;
    return count;
}

// A SystemBase, a StoryBase with a loaded program whose SE_ slot records answers, the scripted clock
// and an open program base.
class ProgramBaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scripted_os_reset();
        answers.clear();
        on_answer = nullptr;
        savedSystem_ = gSystemBase;
        savedStory_ = gStoryBase;
        gSystemBase = &system_;
        // Zero would mean that no program is loaded, and answers would then be dropped.
        story_.loadedLocation = 1;
        story_.slots[SLOT_PROGRAM].completion = SYS_ScriptAnswer;
        story_.slots[SLOT_SE].completion = record_answer;
        gStoryBase = &story_;
        // Set before opening because the first frame delay counts from here: a tick at 1040 has a
        // delay of 40.
        scripted_os().clock = 1000;
        base_ = SYS_OpenProgramBase();
        ASSERT_NE(base_, nullptr);
    }
    void TearDown() override
    {
        // The hook may hold the test object or a node pointer, so it goes before the nodes do.
        on_answer = nullptr;
        // Runs while the fixture's bases are still the global ones. Tests that have closed the
        // program base themselves can still come through here.
        SYS_CloseProgramBase();
        gSystemBase = savedSystem_;
        gStoryBase = savedStory_;
    }

    // Sets the game clock and lets one tick copy it, with a frame delay of 1 ms.
    void setNow(int16_t seconds, int16_t milliseconds)
    {
        system_.clockSeconds = seconds;
        // One millisecond early, because the tick adds its delay: setNow(100, 0) stores -1 and the
        // tick brings it to 0.
        system_.clockMilliseconds = static_cast<int16_t>(milliseconds - 1);
        tickAfter(1);
    }
    void tickAfter(uint32_t ms)
    {
        // The clock moves first, since the tick takes its delay from the difference.
        scripted_os().clock += ms;
        SYS_ProgramTick();
    }
    // Uses the unit of dueTime, milliseconds, so tests can add offsets to it.
    int32_t now() const { return base_->clockSeconds * 1000 + base_->clockMilliseconds; }

    // Appends without sorting, so the list keeps the order of the calls whatever the due times
    // are. The returned pointer is good only until the node is answered or given back.
    WaitNode* addTimed(int32_t handle, int32_t due, int16_t slot = SLOT_SE)
    {
        WaitNode* node = SYS_TakeWaitNode();
        node->slot = slot;
        node->handle = handle;
        node->dueTime = due;
        SYS_AddTail(&base_->timedWaits, &node->link);
        return node;
    }
    // A start wait needs no due time: it is answered by the next tick unless a location is
    // loading.
    WaitNode* addStart(int32_t handle)
    {
        WaitNode* node = SYS_TakeWaitNode();
        node->slot = SLOT_SE;
        node->handle = handle;
        SYS_AddTail(&base_->startWaits, &node->link);
        return node;
    }

    // Zeroed bases start the game clock at 0 and leave slots without a callback until SetUp fills
    // two of them.
    SystemBase system_ = {};
    StoryBase story_ = {};
    ProgramBase* base_ = nullptr;

private:
    SystemBase* savedSystem_ = nullptr;
    StoryBase* savedStory_ = nullptr;
};
} // namespace

TEST_F(ProgramBaseTest, OpensWithEveryPoolNodeFreeInArrayOrder)
{
    EXPECT_EQ(gProgramBase, base_);
    EXPECT_TRUE(SYS_IsListEmpty(&base_->timedWaits));
    EXPECT_TRUE(SYS_IsListEmpty(&base_->startWaits));
    EXPECT_EQ(base_->freeNodeCount, 3000u);
    EXPECT_EQ(count_nodes(&base_->freeNodes), 3000u);
    EXPECT_EQ(SYS_FirstNode(&base_->freeNodes), &base_->nodePool[0].link);
    // Together with the count of 3000, the first and last entries in their places pin down both
    // ends of the list.
    EXPECT_EQ(base_->freeNodes.tailPred, &base_->nodePool[2999].link);
    EXPECT_EQ(base_->clockSeconds, 0);
    EXPECT_EQ(base_->clockMilliseconds, 0);
    SYS_CloseProgramBase();
    EXPECT_EQ(gProgramBase, nullptr);
    SYS_CloseProgramBase(); // closing again does nothing
}

TEST_F(ProgramBaseTest, TakesPoolNodesFirstThenMemory)
{
    std::vector<WaitNode*> taken;
    for (int i = 0; i < 3000; ++i) {
        taken.push_back(SYS_TakeWaitNode());
        ASSERT_EQ(taken.back()->flags, WAITF_POOL);
    }
    EXPECT_EQ(base_->freeNodeCount, 0u);
    // With the pool used up, the node comes from memory and lacks WAITF_POOL, the mark that
    // separates nodes to be pooled from nodes to be freed.
    WaitNode* extra = SYS_TakeWaitNode();
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->flags, 0);
    EXPECT_TRUE(extra < base_->nodePool || extra >= base_->nodePool + kWaitNodePoolSize);
    SYS_GiveBackWaitNode(extra); // freed, not pooled
    EXPECT_EQ(base_->freeNodeCount, 0u);
    for (WaitNode* node : taken)
        SYS_GiveBackWaitNode(node);
    EXPECT_EQ(base_->freeNodeCount, 3000u);
    EXPECT_EQ(count_nodes(&base_->freeNodes), 3000u);
}

TEST_F(ProgramBaseTest, TakenNodesStartClear)
{
    WaitNode* node = SYS_TakeWaitNode();
    // Adds to the flags instead of replacing them: without WAITF_POOL the node would no longer
    // count as part of the pool when given back.
    node->flags |= WAITF_INTERRUPTIBLE;
    node->slot = 9;
    node->handle = 7;
    node->dueTime = 1234;
    node->object = 42;
    SYS_GiveBackWaitNode(node);
    // The node went to the end of the free list: take everything before it.
    std::vector<WaitNode*> others;
    for (int i = 0; i < 2999; ++i)
        others.push_back(SYS_TakeWaitNode());
    WaitNode* again = SYS_TakeWaitNode();
    ASSERT_EQ(again, node);
    EXPECT_EQ(again->flags, WAITF_POOL);
    EXPECT_EQ(again->slot, 0);
    EXPECT_EQ(again->handle, 0);
    EXPECT_EQ(again->dueTime, 0);
    EXPECT_EQ(again->object, 0);
    SYS_GiveBackWaitNode(again);
    for (WaitNode* other : others)
        SYS_GiveBackWaitNode(other);
}

TEST_F(ProgramBaseTest, TickCopiesTheClock)
{
    system_.clockSeconds = 5;
    system_.clockMilliseconds = 100;
    // The tick advances the game clock before copying it, so 100 becomes 140 in the base as well.
    tickAfter(40);
    EXPECT_EQ(base_->clockSeconds, 5);
    EXPECT_EQ(base_->clockMilliseconds, 140);
    EXPECT_EQ(base_->frameDelay, 40u);
}

TEST_F(ProgramBaseTest, TimedWaitsFireWhenDueInListOrder)
{
    setNow(100, 0);
    addTimed(1, now() + 100);
    addTimed(2, now() - 5);
    addTimed(3, now() + 1); // due after the next 1 ms tick
    addTimed(4, now());
    addTimed(5, now() - 1000);
    addTimed(6, now() + 5000);
    // Now is 100,001. Waits 2 to 5 are due at 99,995, 100,001, 100,000 and 99,000, so they fire in
    // list order although 5 was due first. Waits 1 and 6 stay, which leaves 2998 nodes free.
    tickAfter(1);
    EXPECT_EQ(answers, (Answers {{2, 0}, {3, 0}, {4, 0}, {5, 0}}));
    EXPECT_EQ(count_nodes(&base_->timedWaits), 2u);
    EXPECT_EQ(base_->freeNodeCount, 2998u);
    tickAfter(100);
    EXPECT_EQ(answers.back(), (Answer {1, 0}));
    EXPECT_EQ(count_nodes(&base_->timedWaits), 1u);
}

TEST_F(ProgramBaseTest, WaitDueBeforeTheWrapFiresAfterIt)
{
    setNow(32399, 950);
    // The clock restarts at 0 after 32,400,000 ms, nine hours. A plain comparison of 20 with this
    // due time would hold the wait for almost another nine hours.
    addTimed(1, 32399990);
    tickAfter(20); // 32,399,970: not yet
    EXPECT_TRUE(answers.empty());
    tickAfter(50); // the clock wraps to 20
    EXPECT_EQ(now(), 20);
    EXPECT_EQ(answers, (Answers {{1, 0}}));
}

TEST_F(ProgramBaseTest, StartWaitsStayPendingWhileALocationLoads)
{
    setNow(10, 0);
    addStart(1);
    addStart(2);
    addTimed(3, now());
    // Only start waits are held back, so 3 is answered a tick ahead of 1 and 2 although it was
    // added last.
    base_->engineFlags |= PRGF_LOADING;
    tickAfter(1);
    EXPECT_EQ(answers, (Answers {{3, 0}}));
    EXPECT_EQ(count_nodes(&base_->startWaits), 2u);
    base_->engineFlags &= ~PRGF_LOADING;
    tickAfter(1);
    EXPECT_EQ(answers, (Answers {{3, 0}, {1, 0}, {2, 0}}));
    EXPECT_TRUE(SYS_IsListEmpty(&base_->startWaits));
    EXPECT_EQ(base_->freeNodeCount, 3000u);
}

TEST_F(ProgramBaseTest, AnswersReachNobodyWithoutALoadedProgramOrCallback)
{
    setNow(10, 0);
    addTimed(1, now(), SLOT_D); // slot without a completion callback
    tickAfter(1);
    // Cleared only after the first tick, so the two reasons for a lost answer are tried
    // separately. In both the node still has to return to the pool.
    story_.loadedLocation = 0;
    addTimed(2, now());
    addStart(3);
    tickAfter(1);
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(SYS_IsListEmpty(&base_->timedWaits));
    EXPECT_TRUE(SYS_IsListEmpty(&base_->startWaits));
    EXPECT_EQ(base_->freeNodeCount, 3000u);
}

TEST_F(ProgramBaseTest, NodeAddedByAnAnswerWaitsForTheNextTick)
{
    setNow(10, 0);
    addTimed(1, now());
    addTimed(2, now());
    // The new node is due at once and goes to the tail of the list being walked. If the same tick
    // reached it, an answer that keeps adding waits could stop the tick from ending.
    on_answer = [this](int32_t handle) {
        if (handle == 1)
            addTimed(10, now());
    };
    tickAfter(1);
    EXPECT_EQ(answers, (Answers {{1, 0}, {2, 0}}));
    tickAfter(1);
    EXPECT_EQ(answers, (Answers {{1, 0}, {2, 0}, {10, 0}}));
}

TEST_F(ProgramBaseTest, AnswerMayEndAnotherWait)
{
    // Like an interrupt raised from inside an answer: the walk goes on undisturbed.
    setNow(10, 0);
    addTimed(1, now());
    WaitNode* pending = addTimed(2, now() + 5000);
    addTimed(3, now());
    // The ended wait is the direct neighbour of the one being answered, so a walk that had merely
    // remembered its next node would step onto one already back in the free list. Wait 3 must
    // still be reached.
    on_answer = [pending](int32_t handle) {
        if (handle == 1)
            SYS_AnswerWaitNode(pending, 77);
    };
    tickAfter(1);
    EXPECT_EQ(answers, (Answers {{1, 0}, {2, 77}, {3, 0}}));
    EXPECT_TRUE(SYS_IsListEmpty(&base_->timedWaits));
    EXPECT_EQ(base_->freeNodeCount, 3000u);
}

TEST_F(ProgramBaseTest, CancelAnswersStartWaitsThenTimedWaits)
{
    setNow(10, 0);
    addTimed(1, now() + 10000);
    addStart(2);
    addTimed(3, now() + 20000);
    addStart(4);
    base_->engineFlags |= PRGF_LOADING; // cancelling ignores it
    // Due times play no part: 1 and 3 still have 10 and 20 seconds to run, yet are answered at
    // once, each list in its own order.
    SYS_CancelAllWaits();
    EXPECT_EQ(answers, (Answers {{2, 0}, {4, 0}, {1, 0}, {3, 0}}));
    EXPECT_TRUE(SYS_IsListEmpty(&base_->timedWaits));
    EXPECT_TRUE(SYS_IsListEmpty(&base_->startWaits));
    EXPECT_EQ(base_->freeNodeCount, 3000u);
}

TEST_F(ProgramBaseTest, CloseGivesBackNodesWithoutAnswering)
{
    std::vector<WaitNode*> taken;
    for (int i = 0; i < 2999; ++i)
        taken.push_back(SYS_TakeWaitNode());
    addTimed(1, 5000); // the last pool node
    addTimed(2, 6000); // from memory
    addStart(3); // from memory
    // Only the three linked waits are still out when the base closes, one from the pool and two
    // from memory, so closing has to deal with both kinds.
    for (WaitNode* node : taken)
        SYS_GiveBackWaitNode(node);
    SYS_CloseProgramBase(); // the leak checker sees the memory nodes freed
    EXPECT_EQ(gProgramBase, nullptr);
    EXPECT_TRUE(answers.empty());
}

TEST_F(ProgramBaseTest, ScriptAnswerFillsTheMailbox)
{
    base_->answerFlags = 0;
    // The reply goes to the callback of SLOT_PROGRAM, which SetUp made SYS_ScriptAnswer; that one
    // writes to the base and not to the recorded answers.
    SE_ReplyToCaller(SLOT_PROGRAM, 0, 42);
    EXPECT_EQ(base_->answerFlags & PRGA_ANSWERED, PRGA_ANSWERED);
    EXPECT_EQ(base_->answerValue, 42);
}

TEST_F(ProgramBaseTest, TickWithoutProgramBaseOnlyAdvancesTheClock)
{
    // Leaves gProgramBase null, so the tick and the two calls at the end must cope without lists
    // or a mailbox.
    SYS_CloseProgramBase();
    system_.gameTime = 100;
    tickAfter(30);
    EXPECT_EQ(system_.gameTime, 130u);
    SYS_ScriptAnswer(0, 1); // nobody to tell
    SYS_CancelAllWaits();
}
