/*
 * Runs script programs inside a real StoryBase and gives the tests a way to start functions and
 * see their answers. load assembles source text, writes it to the temporary folder and loads it;
 * call starts a function for the requester slot, whose callback record_answer collects the
 * answers. Scripts reach test_dispatch through the library slot, where a call can be answered at
 * once, kept for answerLater, or left unanswered.
 */
#include "tests/script/script_fixture.h"

#include "script/call_by_name.h"
#include "script/program.h"
#include "script/script_values.h"
#include "tools/scasm/assembler.h"

// Static because the slot callbacks are plain functions with no fixture object at hand.
std::vector<Answer> ScriptTest::answers;
std::vector<std::pair<int32_t, int32_t>> ScriptTest::keptCallers;
std::function<void()> ScriptTest::hook;

namespace {
void record_answer(int32_t handle, int32_t value)
{
    ScriptTest::answers.push_back({handle, value});
}

// The result steers the frame's walk: 1 lets it go on, 0 stops it. Arguments are counted from 1.
int32_t test_dispatch(int32_t slot, int32_t handle, int32_t index, int32_t count, int32_t* args)
{
    switch (index) {
    case 0: {
        int32_t sum = 0;
        for (int32_t k = 1; k <= count; ++k)
            sum += SE_Arg(args, k);
        SE_ReplyToCaller(slot, handle, sum);
        return 1;
    }
    case 1:
        ScriptTest::keptCallers.emplace_back(slot, handle);
        return 1;
    case 2:
        if (SETask* task = SE_FindTask(handle))
            SE_KillTask(task);
        return 1;
    case 3: {
        int32_t value = SE_Arg(args, 2);
        // Handle 2 keeps this answer apart from those of call, which looks for handle 1.
        SE_CallFunction(kTestRequesterSlot, 2, 0, SE_GetStringText(SE_Arg(args, 1)), 1, 1, value);
        SE_ReplyToCaller(slot, handle, 0);
        return 1;
    }
    case 4:
        SE_ReplyToCaller(slot, handle, SE_Arg(args, 1));
        return 0;
    case 5:
        ScriptTest::keptCallers.emplace_back(slot, handle);
        return 0;
    case 6:
        SE_ReplyToCaller(slot, handle, SE_Arg(args, SE_Arg(args, 1)));
        return 1;
    case 7:
        SE_ReplyToCaller(slot, handle, count);
        return 1;
    case 8: {
        int32_t location = SE_Arg(args, 1);
        SE_FreeProgram();
        SE_LoadProgram(location);
        return 0;
    }
    case 9:
        if (ScriptTest::hook)
            ScriptTest::hook();
        SE_ReplyToCaller(slot, handle, 0);
        return 1;
    default:
        SE_ReportScriptError();
        SE_ReplyToCaller(slot, handle, 0);
        return 1;
    }
}

size_t list_length(const ListHead* list)
{
    size_t n = 0;
    for (ListNode* node = SYS_FirstNode(list); node; node = SYS_NextNode(node))
        ++n;
    return n;
}
} // namespace

void ScriptTest::SetUp()
{
    // The static members outlast a test, so each one starts by emptying them.
    answers.clear();
    keptCallers.clear();
    hook = nullptr;
    gScriptError = 0;
    SYS_FlushMemCaches(); // cached blocks count as held: only an empty cache makes the count exact
    bytesBefore_ = gAllocatedBytes;
    ASSERT_NE(SE_OpenStoryBase(), nullptr);
    gStoryBase->slots[kTestLibrarySlot] = {test_dispatch, nullptr, nullptr, kTestNames};
    gStoryBase->slots[kTestRequesterSlot] = {nullptr, record_answer, nullptr, nullptr};
}

void ScriptTest::TearDown()
{
    // The hook may hold references to locals of the test body, which has ended by now.
    hook = nullptr;
    SE_FreeProgram();
    SE_CloseStoryBase();
    SYS_FlushMemCaches();
    EXPECT_EQ(gAllocatedBytes, bytesBefore_) << "the engine did not give back every block";
}

void ScriptTest::writeProgram(const std::string& source, int32_t location)
{
    scasm::Assembly assembly = scasm::assemble(std::string(kTestExtern) + source);
    ASSERT_TRUE(assembly.ok()) << assembly.messages();
    char name[32];
    std::snprintf(name, sizeof(name), "L/%03d.obj", location);
    folder_.write(name, assembly.program);
    std::snprintf(name, sizeof(name), "L/%03d.pch", location);
    if (!assembly.stackFile.empty())
        folder_.write(name, assembly.stackFile);
}

void ScriptTest::load(const std::string& source, int32_t location)
{
    writeProgram(source, location);
    // A failed ASSERT in writeProgram returns from that method alone, so it has to be checked
    // here.
    if (HasFatalFailure())
        return;
    ASSERT_EQ(SE_LoadProgram(location), 1);
}

std::optional<int32_t> ScriptTest::call(
    int32_t objectId, const std::string& name, const std::vector<int32_t>& args)
{
    // Answers from before this call are skipped. A function that is still waiting gives nullopt;
    // its later answer is found in answers.
    size_t before = answers.size();
    SE_CallFunctionWithValues(
        kTestRequesterSlot, 1, objectId, name.c_str(), 1, static_cast<int32_t>(args.size()), args.data());
    for (size_t i = before; i < answers.size(); ++i)
        if (answers[i].handle == 1)
            return answers[i].value;
    return std::nullopt;
}

void ScriptTest::answerLater(int32_t value)
{
    ASSERT_FALSE(keptCallers.empty());
    auto [slot, handle] = keptCallers.front();
    keptCallers.erase(keptCallers.begin());
    SE_ReplyToCaller(slot, handle, value);
}

size_t ScriptTest::readyCount() const
{
    return list_length(&gStoryBase->readyList);
}
size_t ScriptTest::waitCount() const
{
    return list_length(&gStoryBase->waitList);
}
