/*
 * Checks that script functions can be called by name: the search from an object up through its
 * parents, the result sent back to the requester, and the comparators for names and integer keys.
 * Most tests load a small program and start functions with the fixture's call or with
 * SE_CallFunction directly. SE_CallFunction returns whether a function was started, while the
 * function's result arrives separately as an Answer carrying the number the requester passed. A
 * function that waits for a library reply needs answerLater and then frame before its answer is
 * there.
 */
#include "script/call_by_name.h"

#include <gtest/gtest.h>

#include <string>

#include "script/program.h"
#include "system/program_base.h"
#include "tests/script/script_fixture.h"

namespace {
using CallByNameTest = ScriptTest;

// Object 20 has no functions of its own, so a search from 30 for Deep must pass through it to
// reach 10.
constexpr const char* kProgram = R"(
.func Double(x)
    load $x
    load $x
    add
    return
.endf
.func Later()
    lib "T_Later"
    drop
    return 7
.endf
.object 0
    .func OnlyHere()
        return 3
    .endf
.endobj
.object 10
    .func Deep()
        return self
    .endf
.endobj
.object 20 parent=10
.endobj
.object 30 parent=20
    .func Own()
        return 30
    .endf
.endobj
)";
} // namespace

TEST_F(CallByNameTest, FindsGlobalFunctionsWithoutRegardToCase)
{
    load(kProgram);
    EXPECT_EQ(call(0, "double", {21}), 42);
    EXPECT_EQ(call(0, "DOUBLE", {-4}), -8);
}

TEST_F(CallByNameTest, AGrandparentsFunctionRunsWithTheGrandchildCurrent)
{
    load(kProgram);
    EXPECT_EQ(call(30, "deep"), 30);
    EXPECT_EQ(call(30, "Own"), 30);
    EXPECT_EQ(call(10, "Own"), 0) << "a parent does not see its children's functions";
}

TEST_F(CallByNameTest, ObjectIdZeroAlwaysMeansAGlobalFunction)
{
    load(kProgram);
    EXPECT_NE(SE_FindObject(0), nullptr);
    // OnlyHere exists in object 0, yet id 0 looks among the global functions: nothing starts, and
    // the wanted answer comes back as 0.
    EXPECT_EQ(SE_CallFunction(kTestRequesterSlot, 1, 0, "OnlyHere", 1, 0), 0);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], (Answer {1, 0}));
}

TEST_F(CallByNameTest, AMissingFunctionAnswersZeroAtOnceWithoutAnError)
{
    load(kProgram);
    struct Case {
        int32_t object;
        const char* name;
    };
    // A missing global, a missing name in a real object, an unknown object and a negative id must
    // all end alike.
    const Case cases[] = {{0, "Absent"}, {10, "Absent"}, {999, "Deep"}, {-5, "Deep"}};
    for (const Case& c : cases) {
        answers.clear();
        EXPECT_EQ(SE_CallFunction(kTestRequesterSlot, 1, c.object, c.name, 1, 0), 0) << c.name;
        ASSERT_EQ(answers.size(), 1u) << c.name;
        EXPECT_EQ(answers[0].value, 0);
        answers.clear();
        EXPECT_EQ(SE_CallFunction(kTestRequesterSlot, 1, c.object, c.name, 0, 0), 0) << c.name;
        EXPECT_TRUE(answers.empty()) << "no answer is wanted";
    }
    EXPECT_EQ(gScriptError, 0);
    EXPECT_EQ(taskCount(), 0u);
}

TEST_F(CallByNameTest, AResultComesAtOnceOrWhenTheFunctionReturns)
{
    load(kProgram);
    EXPECT_EQ(SE_CallFunction(kTestRequesterSlot, 5, 0, "Double", 1, 1, 8), 1);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], (Answer {5, 16}));
    EXPECT_EQ(SE_CallFunction(kTestRequesterSlot, 6, 0, "Later", 1, 0), 1);
    EXPECT_EQ(answers.size(), 1u);
    // answerLater supplies the library's reply but does not run the task; that waits for frame,
    // where Later drops the reply and returns 7.
    answerLater(0);
    EXPECT_EQ(answers.size(), 1u);
    frame();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1], (Answer {6, 7}));
}

TEST_F(CallByNameTest, ManyValuesGrowTheNewTasksStack)
{
    std::string params;
    for (int i = 1; i <= 30; ++i)
        params += (i > 1 ? ", p" : "p") + std::to_string(i);
    load(".func Last(" + params + ")\nload $p30\nreturn\n.endf\n.func First(" + params
        + ")\nreturn $p1\n.endf\n");
    std::vector<int32_t> values;
    for (int i = 1; i <= 30; ++i)
        values.push_back(i * 100);
    // Reading p30 and p1 checks both ends of the copied values: 30 * 100 = 3000 and 1 * 100 = 100.
    EXPECT_EQ(call(0, "Last", values), 3000);
    EXPECT_EQ(call(0, "First", values), 100);
    std::vector<int32_t> tooMany(16382, 1);
    EXPECT_EQ(call(0, "First", tooMany), 0) << "more than the largest block holds: treated as missing";
    EXPECT_EQ(taskCount(), 0u);
}

TEST_F(CallByNameTest, AnswersReachTheProgramBasesMailbox)
{
    ProgramBase* programBase = SYS_OpenProgramBase();
    ASSERT_NE(programBase, nullptr);
    load(kProgram);
    programBase->answerFlags = 0;
    EXPECT_EQ(SE_CallFunction(SLOT_PROGRAM, 0, 0, "Double", 1, 1, 50), 1);
    EXPECT_EQ(programBase->answerFlags & PRGA_ANSWERED, PRGA_ANSWERED);
    EXPECT_EQ(programBase->answerValue, 100);
    SE_FreeProgram();
    SYS_CloseProgramBase();
}

TEST_F(CallByNameTest, ComparatorsFoldOnlyLetters)
{
    EXPECT_EQ(SE_CompareText("Alpha", "aLPHA"), 0);
    EXPECT_LT(SE_CompareText("a", "B"), 0);
    EXPECT_LT(SE_CompareText("_", "A"), 0) << "letters fold to lower case: '_' sorts before 'a'";
    EXPECT_LT(SE_CompareText("abc", "abcd"), 0);
    EXPECT_GT(SE_CompareText("\xe9", "z"), 0) << "bytes compare without sign";
    int32_t a[] = {-5}, b[] = {3};
    EXPECT_EQ(SE_CompareIntKey(a, b), -1);
    EXPECT_EQ(SE_CompareIntKey(b, a), 1);
    EXPECT_EQ(SE_CompareIntKey(a, a), 0);
    // Records are compared through a pointer to their name pointer, so &x serves as a whole record
    // here.
    const char* x = "b";
    const char* y = "A";
    EXPECT_GT(SE_CompareRecordNames(&x, &y), 0);
}
