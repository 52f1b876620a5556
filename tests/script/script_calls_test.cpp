// Script calls inside the machine: by name, by address, on objects and their ancestors; dynamic objects;
// forks.

#include <gtest/gtest.h>

#include "script/call_by_name.h"
#include "script/interpreter.h"
#include "script/program.h"
#include "script/script_objects.h"
#include "tests/script/script_fixture.h"

namespace {
using ScriptCallTest = ScriptTest;

// A base object 100 with a child 200 and a grandchild 300; each function answers the id of the object
// current while it runs.
constexpr const char* kFamily = R"(
.object 100
    .var base = 1
    .func WhoAmI()
        return self
    .endf
    .func Base()
        return 100
    .endf
.endobj
.object 200 parent=100
    .func ViaNameOnAncestor()
        send self, "WhoAmI"
        return
    .endf
    .func ViaAddressOnAncestor()
        send 100, &100.WhoAmI
        return
    .endf
    .func ViaNameOnOther()
        send 300, "WhoAmI"
        return
    .endf
.endobj
.object 300 parent=200
.endobj
.object 400
    .func Probe()
        send 100, "WhoAmI"
        return
    .endf
.endobj
)";
} // namespace

// Add subtracts, so the order of the arguments shows: 10 - 3 = 7 and 10 - 4 = 6. In Missing and
// ZeroAddress the failed call leaves 0 on the stack, and the caller adds 5 or 6 to it, which
// proves that it went on.
TEST_F(ScriptCallTest, CallsGlobalFunctionsByNameAndByAddress)
{
    load(R"(
.func Add(a, b)
    load $a
    load $b
    sub
    return
.endf
.func ByName()
    call "add", 10, 3
    return
.endf
.func ByAddress()
    call &Add, 10, 4
    return
.endf
.func Missing()
    call "Nowhere", 1, 2
    push 5
    add
    return
.endf
.func ZeroAddress()
    k1
    k1
    calla 0, "ZeroAddress"
    push 6
    add
    return
.endf
)");
    EXPECT_EQ(call(0, "ByName"), 7) << "names are found without regard to case";
    EXPECT_EQ(call(0, "ByAddress"), 6);
    EXPECT_EQ(gScriptError, 0);
    EXPECT_EQ(call(0, "Missing"), 5) << "a missing function answers 0 and the caller goes on";
    EXPECT_EQ(gScriptError, 1);
    // The flag stays set until someone clears it; without this the next check would see the error
    // of Missing.
    gScriptError = 0;
    EXPECT_EQ(call(0, "ZeroAddress"), 6);
    EXPECT_EQ(gScriptError, 1);
}

// WhoAmI is defined on 100 alone and answers self, so the result tells which object was current.
// Object 300 has no functions of its own: it finds ViaNameOnAncestor on 200 and WhoAmI on 100, and
// self stays 300. For 200, the object 300 is a descendant, so the call switches to it.
TEST_F(ScriptCallTest, AncestorsCalledByNameKeepTheDerivedObject)
{
    load(kFamily);
    EXPECT_EQ(call(200, "ViaNameOnAncestor"), 200);
    EXPECT_EQ(call(300, "ViaNameOnAncestor"), 300)
        << "the grandchild inherits the function and stays current";
    EXPECT_EQ(call(300, "WhoAmI"), 300);
    EXPECT_EQ(call(200, "ViaAddressOnAncestor"), 100) << "by address the called object becomes current";
    EXPECT_EQ(call(200, "ViaNameOnOther"), 300) << "an object that is no ancestor becomes current";
    EXPECT_EQ(call(400, "Probe"), 100);
    EXPECT_EQ(gScriptError, 0);
}

// The three failures are a missing object by name, a missing function on a present object, and a
// missing object with a valid address. Each send leaves 0, to which 3, 4 or 5 is added.
TEST_F(ScriptCallTest, CallsOnMissingObjectsOrFunctionsAnswerZero)
{
    load(R"(
.object 1
    .func F()
        k0
        lit.w 999
        sendn "F"
        push 3
        add
        return
    .endf
    .func G()
        k0
        self
        sendn "Absent"
        push 4
        add
        return
    .endf
    .func H()
        k0
        lit.w 999
        senda &1.F, "F"
        push 5
        add
        return
    .endf
.endobj
)");
    EXPECT_EQ(call(1, "F"), 3);
    EXPECT_EQ(call(1, "G"), 4);
    EXPECT_EQ(call(1, "H"), 5);
    EXPECT_EQ(gScriptError, 1);
}

// Keys start at 2, so the first object gets -2 - 1 = -3 and the second -4. A missing template and
// a delete of something already gone or static answer 0 without raising the error flag.
TEST_F(ScriptCallTest, MakesAndDeletesDynamicObjects)
{
    load(R"(
.object 10
    .var hits = 3
    .func Hits()
        load self.hits
        return
    .endf
.endobj
.func Make()
    new 10
    return
.endf
.func Missing()
    new 11
    return
.endf
.func Delete(id)
    del $id
    return
.endf
)");
    int32_t id = call(0, "Make").value();
    EXPECT_EQ(id, -3) << "the first key is 2, the id is -(key) - 1";
    SEObject* made = SE_FindObject(id);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->classId, 10);
    EXPECT_EQ(made->cells[0], 3);
    EXPECT_EQ(call(id, "Hits"), 3) << "functions come from the template";
    int32_t second = call(0, "Make").value();
    EXPECT_EQ(second, -4);
    EXPECT_EQ(call(0, "Missing"), 0);
    EXPECT_EQ(call(0, "Delete", {id}), 0);
    EXPECT_EQ(SE_FindObject(id), nullptr);
    EXPECT_EQ(call(0, "Delete", {id}), 0);
    EXPECT_EQ(call(0, "Delete", {10}), 0) << "static objects cannot be deleted";
    EXPECT_NE(SE_FindObject(10), nullptr);
    EXPECT_EQ(gScriptError, 0);
    // A dynamic object can be the template of another.
    EXPECT_EQ(SE_FindObject(SE_NewObject(second))->classId, second);
}

// Wait stays unanswered in T_Later while Suicide deletes the object both run on. Suicide never
// reaches its return 1. Each killed task still answers its requester, so with the answer of Make
// there are three.
TEST_F(ScriptCallTest, DeletingItsOwnObjectKillsTheTaskAndTheObjectsOtherTasks)
{
    load(R"(
.object 10
    .func Wait()
        lib "T_Later"
        return 1
    .endf
    .func Suicide()
        self
        del
        drop
        return 1
    .endf
.endobj
.func Make()
    new 10
    return
.endf
)");
    int32_t id = call(0, "Make").value();
    EXPECT_EQ(call(id, "Wait"), std::nullopt);
    EXPECT_EQ(taskCount(), 1u);
    EXPECT_EQ(call(id, "Suicide"), 0) << "the task dies at once";
    EXPECT_EQ(taskCount(), 0u) << "the waiting task of the same object died too";
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[1], (Answer {1, 0}));
    EXPECT_EQ(gScriptError, 0);
}

// Outer waits inside the global Inner, so deleting the object does not touch the task yet. It dies
// when Inner returns into Outer: the answer is 0, not 7 + 50, and no error is raised.
TEST_F(ScriptCallTest, ReturningIntoADeletedObjectKillsQuietly)
{
    load(R"(
.object 10
    .func Outer()
        call "Inner"
        push 50
        add
        return
    .endf
.endobj
.func Inner()
    lib "T_Later"
    return 7
.endf
.func Make()
    new 10
    return
.endf
.func Delete(id)
    del $id
    return
.endf
)");
    int32_t id = call(0, "Make").value();
    EXPECT_EQ(call(id, "Outer"), std::nullopt);
    call(0, "Delete", {id});
    EXPECT_EQ(taskCount(), 1u) << "the task runs a global function: its current object is none";
    answerLater(0);
    frame();
    EXPECT_EQ(taskCount(), 0u);
    EXPECT_EQ(answers.back(), (Answer {1, 0}));
    EXPECT_EQ(gScriptError, 0);
}

// fork gives the parent the child's id and the child 0, and jz separates them. childResult starts
// at -1 so that a stored 0 can be told from no store.
TEST_F(ScriptCallTest, ForkRunsTheChildAtOnce)
{
    load(R"(
.global childRan = 0
.global childResult = -1
.func F()
    fork
    dup
    jz child
    return
child:
    store @childResult
    drop
    push 1
    store @childRan
    drop
    return 0
.endf
)");
    int32_t childId = call(0, "F").value();
    EXPECT_NE(childId, 0) << "the parent gets the child's id although the child has ended";
    EXPECT_EQ(global(0), 1);
    EXPECT_EQ(global(1), 0) << "the child gets 0";
    EXPECT_EQ(taskCount(), 0u);
    EXPECT_EQ(answers.size(), 1u) << "the child has no requester";
}

// The parent has already returned when the child wakes, so the child must own its copy of the
// stack: x 2 + y 40 + self 5 = 47.
TEST_F(ScriptCallTest, AForkedChildKeepsTheParentsStackAndObject)
{
    load(R"(
.object 5
    .func F(x)
        .locals y
        push 40
        store $y
        drop
        fork
        jnz parent
        lib "T_Later"
        drop
        load $x
        load $y
        add
        self
        add
        store @result
        drop
        return 0
    parent:
        return 1
    .endf
.endobj
.global result = 0
)");
    EXPECT_EQ(call(5, "F", {2}), 1);
    EXPECT_EQ(waitCount(), 1u);
    answerLater(0);
    frame();
    EXPECT_EQ(global(0), 47);
}

// Each run adds 1 to deepest before it forks, and the child, getting 0, jumps back to do the same.
// The first run counts too, so deepest ends at kMaxNestedRuns; the last run's fork gets -1 and
// sets failed.
TEST_F(ScriptCallTest, ForksNestOnlySoDeep)
{
    // Every child forks again at once: the chain stops at the nesting limit, where the fork answers -1.
    load(R"(
.global deepest = 0
.global failed = 0
.func F()
    .locals r
again:
    load @deepest
    push 1
    add
    store @deepest
    drop
    fork
    store $r
    drop
    load $r
    jz again
    load $r
    push -1
    eq
    jz done
    push 1
    store @failed
    drop
done:
    return 0
.endf
)");
    EXPECT_EQ(call(0, "F"), 0);
    EXPECT_EQ(global(0), kMaxNestedRuns);
    EXPECT_EQ(global(1), 1);
    EXPECT_EQ(gScriptError, 1);
    EXPECT_EQ(taskCount(), 0u);
}

TEST_F(ScriptCallTest, AnExhaustedTransferBudgetKillsTheRunningTask)
{
    load(".func Spin()\nloop:\njmp loop\n.endf\n.func Quick()\nreturn 4\n.endf\n");
    // Jumps use up this budget. Spin does nothing else and is killed with the answer 0.
    gScriptTransferBudget = 1000;
    EXPECT_EQ(call(0, "Spin"), 0);
    EXPECT_EQ(gScriptError, 1);
    EXPECT_EQ(taskCount(), 0u);
    EXPECT_EQ(call(0, "Quick"), 4) << "a task that takes no jump runs on";
    // The budget is a global that the fixture does not reset, so the test puts it back for the
    // tests after it.
    gScriptTransferBudget = INT64_MAX;
}
