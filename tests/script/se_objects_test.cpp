// The SE_ library's functions on objects, tasks, texts and the engine's state, called from scripts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/call_by_name.h"
#include "script/program.h"
#include "script/script_objects.h"
#include "script/script_values.h"
#include "script/story_base.h"
#include "script/tasks.h"
#include "tests/script/se_fixture.h"

namespace {
// Object 100 with F and G, its child 200 with a function of its own, and the grandchild 300 without.
// Each object function reports the current object; Park waits in the test library until answered.
constexpr const char* kObjects = R"(
.object 100
    .func F()
        lib "SE_ThisObject"
        return
    .endf
    .func G()
        return 1
    .endf
    .func Park()
        lib "T_Later"
        return
    .endf
.endobj
.object 200 parent=100
    .func Own()
        return 2
    .endf
.endobj
.object 300 parent=200
.endobj
.func Park()
    lib "T_Later"
    return
.endf
.func KillSelf(pid)
    lib "SE_GetPID"
    store $pid
    drop
    lib "SE_KillTask", $pid
    push 5
    return
.endf
)";

// Each test starts from the kObjects library and a clear error flag. Calls reach the library two
// ways: se makes the library call from a script function, while call runs a function of kObjects
// directly on an object, with object 0 standing for the global functions.
class SEObjectTest : public SELibraryTest {
protected:
    void SetUp() override
    {
        SELibraryTest::SetUp();
        loadLibrary(kObjects);
        // Cleared after loading, so the tests that end by expecting 0 see only errors raised by
        // their own calls.
        gScriptError = 0;
    }

    // Starts the parked function and answers the id of the task waiting in it.
    int32_t park(int32_t objectId)
    {
        // Park makes its T_Later call and stays in the wait list, so there is no answer yet. The
        // newest id is the parked task's only because no other task is created before the next
        // line reads it.
        EXPECT_FALSE(call(objectId, "Park").has_value());
        return gStoryBase->tasks->lastId;
    }

    // Copies a script array into a vector, so that a whole array can be compared in one
    // expectation.
    std::vector<int32_t> cells(int32_t array)
    {
        std::vector<int32_t> values;
        for (int32_t i = 0; i < SE_ArraySize(array); ++i)
            values.push_back(SE_ArrayRead(array, i));
        return values;
    }
};
} // namespace

TEST_F(SEObjectTest, FindsObjectsAndTheirFunctions)
{
    // Dynamic objects get negative ids, which keeps them apart from the positive ids written in
    // the script.
    int32_t dynamic = SE_NewObject(200);
    ASSERT_LT(dynamic, 0);
    struct Case {
        int32_t object;
        const char* name;
        int32_t answer;
    };
    // Names match without regard to case, so "g" finds G. Inherited functions count: 200 and the
    // dynamic object made from it both find F in the table of 100. The search never goes down to
    // children, so 100 does not have Own. The last case shows that a global function does not
    // belong to object 0.
    const Case cases[] = {
        {100, "F", 1},
        {100, "g", 1},
        {100, "Own", 0},
        {200, "Own", 1},
        {200, "F", 1},
        {300, "Own", 0}, // an object without functions of its own answers 0, whatever its ancestors hold
        {dynamic, "F", 1},
        {999, "F", 0},
        {0, "Park", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(se("SE_ObjectFunctionExists", {c.object, str(c.name)}), c.answer) << c.object << c.name;
    EXPECT_EQ(se("SE_ObjectExists", {300}), 1);
    EXPECT_EQ(se("SE_ObjectExists", {dynamic}), 1);
    EXPECT_EQ(se("SE_ObjectExists", {301}), 0);
    // One below the only dynamic id has not been handed out, so a negative number alone is not
    // enough to exist.
    EXPECT_EQ(se("SE_ObjectExists", {dynamic - 1}), 0);
    EXPECT_EQ(se("SE_ExportPrivateInfo", {403}), 4) << "three static objects and one dynamic one";
    // The answer is the handle the story base already keeps, not a fresh array. It lists static
    // objects only: the dynamic one exists here but is absent from the expected ids.
    int32_t ids = se("SE_Objects");
    EXPECT_EQ(ids, gStoryBase->objectIdArray);
    EXPECT_EQ(cells(ids), (std::vector<int32_t> {100, 200, 300}));
    EXPECT_EQ(gScriptError, 0);
}

TEST_F(SEObjectTest, TellsTheCurrentObjectAndTheCallersTask)
{
    EXPECT_EQ(call(100, "F"), 100);
    EXPECT_EQ(call(300, "F"), 300) << "an inherited function runs on the object it was called on";
    EXPECT_EQ(se("SE_ThisObject"), -1) << "a global function has no current object";
    // The calling task has ended by the time its answer is compared, but lastId keeps the last id
    // handed out, so both still agree. The counter opens at 1, so the first task gets 2.
    int32_t pid = se("SE_GetPID");
    EXPECT_EQ(pid, gStoryBase->tasks->lastId) << "the id of the calling task";
    EXPECT_GT(pid, 1);
}

TEST_F(SEObjectTest, KillsTasksByIdAndAnswersTheirRequesters)
{
    int32_t parked = park(100);
    EXPECT_EQ(taskCount(), 1u);
    // Drops whatever was recorded so far, so that the indexes below count from the kill.
    answers.clear();
    EXPECT_EQ(se("SE_KillTask", {parked}), 0);
    EXPECT_EQ(taskCount(), 0u);
    // One answer belongs to the killed task and one to the se call itself. The kill answers first
    // because it happens while the calling task is still running.
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], (Answer {1, 0})) << "the killed task's requester gets 0";
    EXPECT_EQ(se("SE_KillTask", {parked}), 0) << "no task has the id any more";
    EXPECT_EQ(gScriptError, 0);
}

TEST_F(SEObjectTest, ATaskThatKillsItselfEndsWithoutItsAnswer)
{
    // The 0 passed in only fills the parameter cell, which the script overwrites with its own task
    // id before the kill. Had the code gone on after the kill, the answer would be 5.
    std::optional<int32_t> answer = call(0, "KillSelf", {0});
    EXPECT_EQ(answer, 0) << "the kill answers 0 to the requester; the code after the call never runs";
    EXPECT_EQ(taskCount(), 0u);
    EXPECT_EQ(gScriptError, 0);
}

TEST_F(SEObjectTest, ReportsTheCodeAddressesOfTasks)
{
    int32_t parked = park(0);
    const SETask* task = SE_FindTask(parked);
    ASSERT_NE(task, nullptr);
    // The parked task does not move while the se call runs in a task of its own, so its pc can be
    // compared afterwards.
    int32_t pc = se("SE_GetTaskPC", {parked});
    EXPECT_EQ(pc, task->pc);
    // From here on the local name hides the fixture's park method.
    const SEFunctionEntry* park = SE_FindGlobalFunction("Park");
    EXPECT_GT(pc, park->address) << "it waits inside Park";
    EXPECT_EQ(se("SE_GetTaskPC", {parked + 100}), 0);
    // Answers the call that Park left open, which takes it off the kept callers.
    answerLater(0);
}

TEST_F(SEObjectTest, ListsEveryTaskWithItsObjectAndFunction)
{
    // Made from 300, which has no functions, so Park is found two levels up, in the table of 100.
    int32_t dynamic = SE_NewObject(300);
    park(0);
    park(200);
    ASSERT_FALSE(call(dynamic, "Park").has_value());
    // The answer is an array of three parallel arrays: objects, owners and function names. The
    // same index in each describes the same task.
    int32_t list = se("SE_TaskList");
    ASSERT_NE(list, 0);
    EXPECT_EQ(SE_ArraySize(list), 3);
    std::vector<int32_t> objects = cells(SE_ArrayRead(list, 0));
    std::vector<int32_t> owners = cells(SE_ArrayRead(list, 1));
    std::vector<int32_t> names = cells(SE_ArrayRead(list, 2));
    // The caller is the only ready task; the waiting ones follow in the order they began to wait.
    ASSERT_EQ(objects.size(), 4u);
    // Global functions show -1 for both object and owner. The task on the dynamic object shows its
    // own negative id here, but 100 as owner.
    EXPECT_EQ(objects, (std::vector<int32_t> {-1, -1, 200, dynamic}));
    EXPECT_EQ(owners, (std::vector<int32_t> {-1, -1, 100, 100}))
        << "a function is owned by the object whose table holds it";
    EXPECT_EQ(TextOf(names[0]), "C60_0");
    EXPECT_EQ(TextOf(names[1]), "Park");
    EXPECT_EQ(TextOf(names[2]), "Park");
    EXPECT_EQ(TextOf(names[3]), "Park");
    EXPECT_EQ(gScriptError, 0);
    for (int i = 0; i < 3; ++i)
        answerLater(0);
}

TEST_F(SEObjectTest, TellsWhetherASavedGameIsBeingRestored)
{
    struct Case {
        uint32_t flags;
        int32_t answer;
    };
    // The answer is 0 only for 2 and 3, where bit 1 is set and bit 2 is clear. With 6 both are set
    // and bit 2 wins; bit 0 makes no difference between 2 and 3.
    const Case cases[] = {{0, 1}, {2, 0}, {4, 1}, {6, 1}, {3, 0}};
    for (const Case& c : cases) {
        gStoryBase->saveFlags = c.flags;
        EXPECT_EQ(se("SE_GetNum"), c.answer) << c.flags;
    }
    gStoryBase->saveFlags = 0;
}

TEST_F(SEObjectTest, LoadsAndReadsTexts)
{
    folder_.write("T/3.txt", "100 \"first\"\n200 \"second\"\n");
    EXPECT_EQ(se("SE_LoadText", {3}), 1);
    EXPECT_EQ(se("SE_LoadText", {4}), 0);
    int32_t handle = se("SE_ReadText", {200});
    EXPECT_EQ(TextOf(handle), "second");
    // The answer is the text's handle, not a plain 1, so a script can use it directly.
    EXPECT_EQ(se("SE_ExistsText", {200}), handle);
    // Id 150 lies between the two loaded ids, so a lookup that settled for a neighbour would show
    // here. A missing text answers 0 and raises no script error.
    EXPECT_EQ(se("SE_ReadText", {150}), 0);
    EXPECT_EQ(se("SE_ExistsText", {150}), 0);
    EXPECT_EQ(gScriptError, 0);
}
