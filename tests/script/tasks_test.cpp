/*
 * Tests the scheduler: which tasks run in a frame, in what order, and what happens when tasks are
 * woken, started or killed during the walk over the ready list. A task that calls T_Later moves to
 * the wait list, and its caller is kept until answerLater moves it to the head of the ready list;
 * frame then walks that list once. The scripts record their order in global 0 as decimal digits,
 * so 321 means that 3 ran first and 1 last. Other tests check the answers that requesters get and
 * that no task is left over.
 */
#include "script/tasks.h"

#include <gtest/gtest.h>

#include "script/call_by_name.h"
#include "script/interpreter.h"
#include "script/program.h"
#include "tests/script/script_fixture.h"

namespace {
// Step(tag): every time it wakes, appends its tag to the global trace (trace * 10 + tag) and waits again.
constexpr const char* kSteps = R"(
.global trace = 0
.func Step(tag)
loop:
    lib "T_Later"
    drop
    load @trace
    push 10
    mul
    load $tag
    add
    store @trace
    drop
    jmp loop
.endf
.func Wait()
    lib "T_Later"
    return 1
.endf
)";

class TaskTest : public ScriptTest {
protected:
    // Starts Step for each tag; all wait in the wait list.
    void startSteps(std::initializer_list<int32_t> tags)
    {
        for (int32_t tag : tags)
            call(0, "Step", {tag});
    }
    // Wakes the kept callers in order; each woken task goes to the head of the ready list.
    void wakeAll()
    {
        // Ends because each answerLater takes the oldest kept caller away.
        while (!keptCallers.empty())
            answerLater(0);
    }
    // The cast works because a task begins with its list node, so both have the same address. With
    // an empty list the result is null.
    SETask* firstWaiting() { return reinterpret_cast<SETask*>(SYS_FirstNode(&gStoryBase->waitList)); }
};
} // namespace

TEST_F(TaskTest, AnEmptyWalkOnlyClearsTheCurrentTask)
{
    load(kSteps);
    // This task is in no list. The frame may only clear the pointer to it, never run it.
    SETask dummy {};
    gCurrentTask = &dummy;
    frame();
    EXPECT_EQ(gCurrentTask, nullptr);
}

TEST_F(TaskTest, EveryReadyTaskRunsOnceInListOrder)
{
    load(kSteps);
    startSteps({1, 2, 3});
    EXPECT_EQ(waitCount(), 3u);
    wakeAll(); // 1, then 2, then 3 go to the head: the ready list reads 3, 2, 1
    EXPECT_EQ(readyCount(), 3u);
    frame();
    // The trace goes 0, 3, 32, 321.
    EXPECT_EQ(global(0), 321);
    EXPECT_EQ(waitCount(), 3u) << "each waited again; the next one still ran";
    frame();
    EXPECT_EQ(global(0), 321) << "nobody was answered";
}

TEST_F(TaskTest, ATaskAnsweredDuringTheWalkResumesInTheNextFrame)
{
    load(std::string(kSteps) + R"(
.func Answerer()
loop:
    lib "T_Later"
    drop
    lib "T_Hook"
    drop
    load @trace
    push 10
    mul
    push 2
    add
    store @trace
    drop
    jmp loop
.endf
)");
    // The answerer starts first and so is woken first, which puts it behind the step in the ready
    // list. The step must already be waiting again when the hook answers it.
    call(0, "Answerer");
    startSteps({1});
    wakeAll(); // ready: Step 1, Answerer
    hook = [this] { answerLater(0); }; // the answerer wakes the step, which waited in this walk
    frame();
    // The step adds 1 and waits, then the answerer wakes it and adds 2. The woken step goes to the
    // head of the list, which the walk has already passed, so it does not run again in this frame.
    EXPECT_EQ(global(0), 12);
    EXPECT_EQ(readyCount(), 1u);
    hook = nullptr;
    frame();
    // Only the step is ready now: 12 * 10 + 1.
    EXPECT_EQ(global(0), 121);
}

TEST_F(TaskTest, KillingAWaitingTaskAnswersItsRequesterWithZero)
{
    load(kSteps);
    EXPECT_EQ(call(0, "Wait"), std::nullopt);
    SETask* task = firstWaiting();
    ASSERT_NE(task, nullptr);
    // Copied before the kill, since the task must not be read afterwards.
    int32_t id = task->id;
    SE_KillTask(task);
    EXPECT_EQ(answers.back(), (Answer {1, 0}));
    EXPECT_EQ(SE_FindTask(id), nullptr);
    answerLater(5); // the late answer is dropped
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_EQ(taskCount(), 0u);
}

TEST_F(TaskTest, ATaskWithoutRequesterAnswersNobody)
{
    load(kSteps);
    // Slot 0 has no completion callback, so the result of Wait has nowhere to go. The next call
    // has a requester but passes 0 for wanting a result; both tasks must still end normally.
    SE_CallFunction(0, 0, 0, "Wait", 1, 0);
    SE_CallFunction(kTestRequesterSlot, 9, 0, "Wait", 0, 0); // a requester that wants no result
    wakeAll();
    frame();
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(taskCount(), 0u);
}

TEST_F(TaskTest, AScriptStartedDuringTheWalkMakesTheWalkSkipToTheTail)
{
    load(std::string(kSteps) + R"(
.func Starter(tag)
loop:
    lib "T_Later"
    drop
    lib "T_Start", "Wait", 0
    drop
    load @trace
    push 10
    mul
    load $tag
    add
    store @trace
    drop
    jmp loop
.endf
)");
    startSteps({2, 3, 4, 5});
    // Started last and therefore woken last, so it stands at the head of the ready list.
    call(0, "Starter", {1});
    wakeAll(); // ready: 1, 5, 4, 3, 2
    frame();
    // Starting Wait runs the new task inside the current walk, and the outer walk then goes on
    // from the end of the list. Tasks 5, 4, 3 and 2 are skipped, not lost.
    EXPECT_EQ(global(0), 1) << "the tasks between the starter and the new task wait for the next frame";
    frame();
    // The starter is waiting now, and the skipped tasks run in their old order: 1, 15, 154, 1543,
    // 15432.
    EXPECT_EQ(global(0), 15432);
}

TEST_F(TaskTest, TaskIdsWrapAndSkipIdsInUse)
{
    load(kSteps);
    SETask* two = SE_AllocTask();
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->id, 2);
    // Moves the counter close to its end; the next id is the last one before the wrap. The task
    // with id 2 stays alive so that the wrapped counter runs into it.
    gStoryBase->tasks->lastId = 0x7ffffffd;
    SETask* last = SE_AllocTask();
    SETask* wrapped = SE_AllocTask();
    SETask* skipped = SE_AllocTask();
    EXPECT_EQ(last->id, 0x7ffffffe);
    // After 0x7ffffffe comes 1, so neither 0 nor a negative id is handed out.
    EXPECT_EQ(wrapped->id, 1);
    EXPECT_EQ(skipped->id, 3) << "2 is in use";
    EXPECT_EQ(SE_FindTask(3), skipped);
    for (SETask* task : {two, last, wrapped, skipped})
        SE_KillTask(task);
    EXPECT_EQ(taskCount(), 0u);
}

TEST_F(TaskTest, ADispatcherAnsweringZeroStopsTheWalkAndKeepsTheTasksPlace)
{
    load(std::string(kSteps) + R"(
.func Halter()
    lib "T_Later"
    drop
    lib "T_Halt", 6
    store @trace
    drop
    lib "T_HaltLater"
    store @trace
    drop
    return 1
.endf
)");
    startSteps({7});
    call(0, "Halter");
    wakeAll(); // ready: Halter, Step 7
    frame();
    // T_Halt has already put its 6 on the halter's stack, but the store comes after the call. The
    // halter stays at the head of the ready list and goes on from there in the next frame.
    EXPECT_EQ(global(0), 0) << "the walk stopped before the halter stored its answer, Step 7 did not run";
    frame();
    EXPECT_EQ(global(0), 6) << "the halter went on with its answer, then stopped the walk again waiting";
    // The halter now waits in T_HaltLater, so only Step 7 is ready. It runs in the next frame and
    // makes 6 * 10 + 7.
    EXPECT_EQ(readyCount(), 1u);
    frame();
    EXPECT_EQ(global(0), 67);
    // The halter began to wait one frame before Step 7 did, so it is the oldest kept caller and
    // gets the 9.
    answerLater(9); // the halter
    frame();
    EXPECT_EQ(global(0), 9);
    EXPECT_EQ(answers.back(), (Answer {1, 1}));
}

TEST_F(TaskTest, ADispatcherThatKillsItsCallerStopsTheWalk)
{
    load(std::string(kSteps) + R"(
.func Victim()
    lib "T_Later"
    drop
    lib "T_KillCaller"
    return 1
.endf
)");
    startSteps({4});
    call(0, "Victim");
    wakeAll(); // ready: Victim, Step 4
    // The walk cannot go on from a task that no longer exists, so it ends here. Step 4 keeps its
    // place and runs in the next frame.
    frame();
    EXPECT_EQ(answers.back(), (Answer {1, 0}));
    EXPECT_EQ(global(0), 0) << "the walk ended with the vanished task";
    frame();
    EXPECT_EQ(global(0), 4);
}

TEST_F(TaskTest, ReplacingTheProgramInANestedRunStopsTheOuterOne)
{
    // The second program is written first, because T_Reload loads it from inside the running
    // script.
    writeProgram(".func _Init()\nreturn 5\n.endf\n", 2);
    load(R"(
.global after = 0
.func F()
    fork
    jnz parent
    lib "T_Reload", 2
    return 0
parent:
    push 1
    store @after
    return
.endf
)");
    EXPECT_EQ(call(0, "F"), std::nullopt) << "the old program's tasks went with it, unanswered";
    EXPECT_EQ(gStoryBase->loadedLocation, 2);
    // The forked child reloads while the parent is still suspended in the outer run. Going on with
    // the parent would store 1 in a global of the new program.
    EXPECT_EQ(global(0), 0) << "the parent did not go on in the new program";
    EXPECT_EQ(taskCount(), 0u);
    EXPECT_EQ(call(0, "_Init"), 5);
}

TEST_F(TaskTest, AnEndingTaskIsNotKilledTwiceByItsRequester)
{
    load(kSteps);
    // Static, because a lambda used as a plain callback cannot capture anything.
    static SETask* victim = nullptr;
    gStoryBase->slots[kTestRequesterSlot].completion = [](int32_t handle, int32_t value) {
        answers.push_back({handle, value});
        // The callback runs in the middle of the kill: the task can still be read through the
        // pointer, but it is already hidden from the search by id.
        EXPECT_EQ(SE_FindTask(victim->id), nullptr) << "an ending task is no longer found";
        SE_KillTask(victim); // already ending: nothing happens
    };
    call(0, "Wait");
    victim = firstWaiting();
    SE_KillTask(victim);
    victim = nullptr;
    // A second kill that took effect would have answered the requester again.
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_EQ(taskCount(), 0u);
}

TEST_F(TaskTest, AWaitingTaskWithAnAlteredStackDiesOnItsAnswer)
{
    load(kSteps);
    call(0, "Wait");
    SETask* task = firstWaiting();
    // The top cell holds the argument count that the answer uses to clear the stack. A count of
    // 500 would move the stack pointer out of the task's block, so the task is killed instead.
    task->blockEnd[task->sp] = 500; // a count the stack does not hold
    answerLater(3);
    EXPECT_EQ(taskCount(), 0u);
    EXPECT_EQ(gScriptError, 1);
    // The 0 comes from the kill; a Wait that had gone on would have answered 1.
    EXPECT_EQ(answers.back(), (Answer {1, 0}));
}

TEST_F(TaskTest, FreeingTheProgramFreesEveryTaskUnanswered)
{
    load(kSteps);
    startSteps({1, 2});
    call(0, "Wait");
    wakeAll();
    // Started after the others were woken, so that one task waits and three are ready when the
    // program goes.
    call(0, "Wait");
    EXPECT_EQ(taskCount(), 4u);
    SE_FreeProgram();
    EXPECT_EQ(taskCount(), 0u);
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(readyCount(), 0u);
    EXPECT_EQ(waitCount(), 0u);
}
