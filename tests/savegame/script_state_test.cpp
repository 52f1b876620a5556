#include "savegame/save_script_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "savegame/save_stream.h"
#include "script/script_objects.h"
#include "script/services.h"
#include "tests/script/script_fixture.h"

namespace {

constexpr int32_t kStamp = 0x3a000000;

constexpr const char* kProgram = R"(
.stamp 0x3a000000
.global g1 = 5
.global g2 = 7
.object 100
.var a = 1
.var b = 2
.func Park()
    lib "T_Later"
    return
.endf
.endobj
.object 200 novars
.endobj
.object 300 stamp=0x3a000000
.var c = 3
.endobj
.func Park()
    lib "T_Later"
    return
.endf
)";

// The same program compiled later with one more object.
std::string later_program()
{
    std::string source = kProgram;
    source.replace(source.find("0x3a000000"), 10, "0x3b000000");
    return source + ".object 400 stamp=0x3b000000\n.var d = 4\n.endobj\n";
}

std::vector<uint8_t> written(const SaveScriptState& state)
{
    SaveWriter out;
    SAV_WriteScriptState(out, state);
    return out.bytes();
}

class ScriptStateGroup : public ScriptTest {
protected:
    // A running program with one of each case.
    void fillGame()
    {
        load(kProgram);
        gStoryBase->globals[0] = 50;
        SE_FindObject(100)->cells[1] = 22;
        call(0, "Park"); // a waiting task without a self object
        call(100, "Park"); // one with object 100
        staticClass_ = SE_NewObject(100);
        dynamicClass_ = SE_NewObject(staticClass_);
        SE_FindObject(dynamicClass_)->cells[0] = 99;
        SE_ArrayAlloc(3); // never written
        const int32_t cells[] = {8, 9};
        SE_MakeArrayFromCells(2, cells);
        SE_MakeString("hello");
        SE_TableAlloc(); // empty
        const int32_t pairs[] = {1, 10, 2, 20};
        SE_MakeTableFromCells(4, pairs);
    }
    void TearDown() override
    {
        while (!keptCallers.empty())
            answerLater(0);
        ScriptTest::TearDown();
    }

    int32_t staticClass_ = 0;
    int32_t dynamicClass_ = 0;
};

TEST_F(ScriptStateGroup, WhatIsWrittenParsesToTheSameBytes)
{
    fillGame();
    SaveScriptState state;
    SAV_CaptureScriptState(&state, 0);
    EXPECT_EQ(gStoryBase->saveFlags, SAVF_SAVED | SAVF_CHECKED) << "the first save";
    const std::vector<uint8_t> bytes = written(state);
    SaveReader in(bytes);
    SaveScriptState parsed;
    ASSERT_TRUE(SAV_ParseScriptState(in, *gStoryBase, &parsed));
    EXPECT_EQ(in.left(), 0u);
    EXPECT_TRUE(parsed.checksMatch);
    EXPECT_EQ(parsed.globals, (std::vector<int32_t> {50, 7}));
    EXPECT_EQ(parsed.tasks.size(), 2u);
    EXPECT_EQ(parsed.dynamicObjects.size(), 2u);
    EXPECT_EQ(parsed.dynamicObjects[0].id, staticClass_) << "the class comes first";
    EXPECT_EQ(parsed.objects.size(), 2u);
    parsed.stringArea = state.stringArea; // the reader skips it
    EXPECT_EQ(written(parsed), bytes);
}

TEST_F(ScriptStateGroup, ALoadedStateIsTheSavedOne)
{
    fillGame();
    SaveScriptState state;
    SAV_CaptureScriptState(&state, 0);
    const std::vector<uint8_t> bytes = written(state);
    SaveReader in(bytes);
    SaveScriptState parsed;
    ASSERT_TRUE(SAV_ParseScriptState(in, *gStoryBase, &parsed));
    keptCallers.clear();
    SE_FreeProgram();
    ASSERT_EQ(SE_LoadProgram(1), 1);
    ASSERT_TRUE(SAV_ApplyScriptState(parsed));

    EXPECT_EQ(SE_FindObject(dynamicClass_)->cells[0], 99);
    EXPECT_EQ(SE_FindObject(dynamicClass_)->classId, staticClass_);
    EXPECT_EQ(SE_FindObject(100)->cells[1], 22);
    EXPECT_EQ(waitCount(), 2u);
    SaveScriptState again;
    SAV_CaptureScriptState(&again, 0);
    const std::vector<uint8_t> second = written(again);
    ASSERT_EQ(second.size(), bytes.size());
    for (size_t k = 0; k < bytes.size(); ++k)
        ASSERT_EQ(second[k], bytes[k]) << "offset " << k;
    // The task waiting in object 100 answers its caller when its call is answered.
    answers.clear();
    SE_TaskReply(parsed.tasks[1].id, 5);
    SE_TaskReply(parsed.tasks[0].id, 6);
    frame();
    EXPECT_EQ(answers.size(), 2u);
}

TEST_F(ScriptStateGroup, AnObjectCompiledAfterTheSaveKeepsItsInitialValues)
{
    fillGame();
    SaveScriptState state;
    SAV_CaptureScriptState(&state, 0);
    const std::vector<uint8_t> bytes = written(state);
    keptCallers.clear();
    SE_FreeProgram();
    load(later_program());
    SaveReader in(bytes);
    SaveScriptState parsed;
    ASSERT_TRUE(SAV_ParseScriptState(in, *gStoryBase, &parsed));
    EXPECT_EQ(parsed.objects.size(), 2u);
    ASSERT_TRUE(SAV_ApplyScriptState(parsed));
    EXPECT_EQ(SE_FindObject(100)->cells[1], 22);
    EXPECT_EQ(SE_FindObject(400)->cells[0], 4);
    EXPECT_EQ(waitCount(), 2u);
}

TEST_F(ScriptStateGroup, AFileOfAProgramNeverSavedHasNoCheckWords)
{
    fillGame();
    SaveScriptState state;
    SAV_CaptureScriptState(&state, 0);
    const size_t withChecks = written(state).size();
    state.saveFlags = 0;
    const std::vector<uint8_t> bytes = written(state);
    // The globals, two static and two dynamic objects with variables: five blocks, each without its
    // check word.
    EXPECT_EQ(bytes.size(), withChecks - 5 * 4);
    SaveReader in(bytes);
    SaveScriptState parsed;
    ASSERT_TRUE(SAV_ParseScriptState(in, *gStoryBase, &parsed));
    EXPECT_EQ(in.left(), 0u);
    EXPECT_TRUE(parsed.checksMatch);
}

TEST_F(ScriptStateGroup, TheTaskThatSavesIsLeftOut)
{
    fillGame();
    SaveScriptState state;
    SAV_CaptureScriptState(&state, gStoryBase->tasks->lastId);
    const std::vector<uint8_t> bytes = written(state);
    EXPECT_EQ(state.tasks.size(), 2u);
    SaveReader in(bytes);
    SaveScriptState parsed;
    ASSERT_TRUE(SAV_ParseScriptState(in, *gStoryBase, &parsed));
    ASSERT_EQ(parsed.tasks.size(), 1u);
    EXPECT_NE(parsed.tasks[0].id, gStoryBase->tasks->lastId);
}

TEST_F(ScriptStateGroup, AnEditedCellLoadsAndClearsTheCheckedFlag)
{
    fillGame();
    SaveScriptState state;
    SAV_CaptureScriptState(&state, 0);
    std::vector<uint8_t> bytes = written(state);
    const size_t firstGlobal = 4 + 68 + 4;
    bytes[firstGlobal + 3] ^= 1;
    SaveReader in(bytes);
    SaveScriptState parsed;
    ASSERT_TRUE(SAV_ParseScriptState(in, *gStoryBase, &parsed));
    EXPECT_FALSE(parsed.checksMatch);
    keptCallers.clear();
    SE_FreeProgram();
    ASSERT_EQ(SE_LoadProgram(1), 1);
    ASSERT_TRUE(SAV_ApplyScriptState(parsed));
    EXPECT_EQ(gStoryBase->saveFlags, SAVF_SAVED);
    EXPECT_EQ(global(0), 51);
}

TEST_F(ScriptStateGroup, LastIdsAreFoldedIntoTheIdRangeAndStampsOutOfRangeCountAsZero)
{
    struct Case {
        uint32_t saved;
        int32_t folded;
    };
    const Case ids[] = {{0x7ffffffd, 0x7ffffffd}, {0x7ffffffe, 0x7ffffffe}, {0x7fffffff, 3}, {0x80000000, 4},
        {0xffffffff, 6}};
    load(kProgram);
    for (const Case& c : ids) {
        SaveScriptState state;
        SAV_CaptureScriptState(&state, 0);
        state.lastIds[SLI_ARRAY] = static_cast<int32_t>(c.saved);
        const std::vector<uint8_t> bytes = written(state);
        SaveReader in(bytes);
        SaveScriptState parsed;
        ASSERT_TRUE(SAV_ParseScriptState(in, *gStoryBase, &parsed)) << c.saved;
        EXPECT_EQ(parsed.lastIds[SLI_ARRAY], c.folded) << c.saved;
    }
    struct Stamp {
        int32_t saved;
        int32_t kept;
    };
    const Stamp stamps[] = {{SAV_PROGRAM_TIME_MIN - 1, 0}, {SAV_PROGRAM_TIME_MIN, SAV_PROGRAM_TIME_MIN},
        {SAV_PROGRAM_TIME_MAX, SAV_PROGRAM_TIME_MAX}, {SAV_PROGRAM_TIME_MAX + 1, 0}, {-1, 0}};
    for (const Stamp& c : stamps) {
        SaveScriptState state;
        SAV_CaptureScriptState(&state, 0);
        state.programTime = c.saved;
        state.objects.pop_back(); // object 300 is read only up to its stamp
        if (c.kept >= kStamp)
            state.objects.push_back({2, {3}});
        const std::vector<uint8_t> bytes = written(state);
        SaveReader in(bytes);
        SaveScriptState parsed;
        EXPECT_TRUE(SAV_ParseScriptState(in, *gStoryBase, &parsed)) << c.saved;
        EXPECT_EQ(parsed.programTime, c.kept) << c.saved;
    }
}

// Adds a never-written array that brings the never-written cells to `total`.
void add_unwritten_up_to(SaveScriptState* s, int64_t total)
{
    int64_t cells = 0;
    int32_t id = 1;
    for (const SaveArray& a : s->arrays) {
        if (a.length < 0)
            cells -= a.length;
        id = std::max(id, a.id + 1);
    }
    s->arrays.push_back({id, static_cast<int32_t>(-(total - cells)), {}});
}

TEST_F(ScriptStateGroup, FaultsAreRefused)
{
    fillGame();
    SaveScriptState good;
    SAV_CaptureScriptState(&good, 0);
    struct Case {
        const char* what;
        void (*change)(SaveScriptState*);
        bool ok;
    };
    const Case cases[] = {
        {"as saved", [](SaveScriptState*) {}, true},
        {"another global count",
            [](SaveScriptState* s) {
                s->globalCount = 3;
                s->globals.push_back(0);
            },
            false},
        {"a class that does not exist", [](SaveScriptState* s) { s->dynamicObjects[0].classId = 101; },
            false},
        {"a class read later",
            [](SaveScriptState* s) { std::swap(s->dynamicObjects[0], s->dynamicObjects[1]); }, false},
        {"a dynamic object id of 0", [](SaveScriptState* s) { s->dynamicObjects[1].id = 0; }, false},
        {"a dynamic object id of -1", [](SaveScriptState* s) { s->dynamicObjects[1].id = -1; }, false},
        {"two objects of one id",
            [](SaveScriptState* s) { s->dynamicObjects[1].id = s->dynamicObjects[0].id; }, false},
        {"two tasks of one id", [](SaveScriptState* s) { s->tasks[1].id = s->tasks[0].id; }, false},
        {"a pc at the code's end",
            [](SaveScriptState* s) { s->tasks[0].pc = static_cast<int32_t>(gStoryBase->codeLength); }, false},
        {"a pc before it",
            [](SaveScriptState* s) { s->tasks[0].pc = static_cast<int32_t>(gStoryBase->codeLength) - 1; },
            true},
        {"a negative pc", [](SaveScriptState* s) { s->tasks[0].pc = -1; }, false},
        {"a positive stack pointer", [](SaveScriptState* s) { s->tasks[0].sp = 1; }, false},
        {"a stack larger than its block",
            [](SaveScriptState* s) {
                s->tasks[0].stackSize = static_cast<int32_t>(s->tasks[0].cells.size()) - 1;
            },
            false},
        {"a stack as large as its block",
            [](SaveScriptState* s) {
                s->tasks[0].stackSize = static_cast<int32_t>(s->tasks[0].cells.size());
            },
            true},
        {"a block of 16,384 cells", [](SaveScriptState* s) { s->tasks[0].stackSize = 0x4000; }, true},
        {"a block of 16,385 cells", [](SaveScriptState* s) { s->tasks[0].stackSize = 0x4001; }, false},
        {"answer slot 20", [](SaveScriptState* s) { s->tasks[0].answerSlot = 20; }, true},
        {"answer slot 21", [](SaveScriptState* s) { s->tasks[0].answerSlot = 21; }, false},
        {"an array id of 0", [](SaveScriptState* s) { s->arrays[0].id = 0; }, false},
        {"an array of no cells",
            [](SaveScriptState* s) {
                s->arrays[0].length = 0;
                s->arrays[0].cells.clear();
            },
            false},
        // Arrays never written claim 2^24 cells at the most together; the file holds none of their cells.
        {"never-written arrays of 2^24 cells", [](SaveScriptState* s) { add_unwritten_up_to(s, 1 << 24); },
            true},
        {"never-written arrays of 2^24 + 1 cells",
            [](SaveScriptState* s) { add_unwritten_up_to(s, (1 << 24) + 1); }, false},
        {"a table key of 0",
            [](SaveScriptState* s) {
                s->tables.back().pairs.push_back({0, 1});
            },
            false},
        {"a string id past the range", [](SaveScriptState* s) { s->strings[0].id = 0x7fffffff; }, false},
        {"texts out of order",
            [](SaveScriptState* s) {
                s->texts = {{5, 0}, {4, 0}};
            },
            false},
        {"texts in order",
            [](SaveScriptState* s) {
                s->texts = {{4, 0}, {4, 0}, {5, 0}};
            },
            true},
    };
    for (const Case& c : cases) {
        SaveScriptState state = good;
        c.change(&state);
        const std::vector<uint8_t> bytes = written(state);
        SaveReader in(bytes);
        SaveScriptState parsed;
        EXPECT_EQ(SAV_ParseScriptState(in, *gStoryBase, &parsed), c.ok) << c.what;
    }
}

TEST_F(ScriptStateGroup, EveryTruncationAndAStringAreaLongerThanTheProgramsFail)
{
    fillGame();
    SaveScriptState state;
    SAV_CaptureScriptState(&state, 0);
    const std::vector<uint8_t> bytes = written(state);
    for (size_t size = 0; size < bytes.size(); ++size) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(size));
        SaveReader in(cut);
        SaveScriptState parsed;
        EXPECT_FALSE(SAV_ParseScriptState(in, *gStoryBase, &parsed)) << size;
    }
    struct Case {
        int32_t extra; // bytes of string area beyond the program's
        bool ok;
    };
    const Case cases[] = {{-2, true}, {-1, true}, {0, true}, {1, false}};
    for (const Case& c : cases) {
        SaveScriptState changed = state;
        changed.stringArea.resize(
            static_cast<size_t>(static_cast<int32_t>(state.stringArea.size()) + c.extra), 'x');
        const std::vector<uint8_t> b = written(changed);
        SaveReader in(b);
        SaveScriptState parsed;
        EXPECT_EQ(SAV_ParseScriptState(in, *gStoryBase, &parsed), c.ok) << c.extra;
    }
}

constexpr int32_t kOldStamp = 0x3a000000;
constexpr int32_t kNewStamp = 0x3b000000;

// A program of 400 code words at a new stamp with a patch record for the old one, and a stack file of
// depth 1 at every address.
class CodeAddresses : public ::testing::Test {
protected:
    void SetUp() override
    {
        program_.programTime = kNewStamp;
        program_.codeLength = 400;
        program_.patchLists = SYS_IdTableAlloc();
        record_.stamp = kOldStamp;
        record_.pairCount = 2;
        record_.pairs = pairs_;
        SYS_IdTableAdd(program_.patchLists, kOldStamp, reinterpret_cast<intptr_t>(&record_));
        stackFile_.assign(8 + 2 * 400, 0);
        std::memcpy(stackFile_.data(), "STCK", 4);
        auto* depth = reinterpret_cast<uint16_t*>(stackFile_.data() + 8);
        for (int k = 0; k < 400; ++k)
            depth[k] = 1;
        program_.stackFile = stackFile_.data();
        program_.stackFileSize = static_cast<uint32_t>(stackFile_.size());
    }
    void TearDown() override { SYS_IdTableFree(program_.patchLists); }

    // The group of one waiting task at the pc with the cells, parsed against the program.
    bool parseTask(int32_t pc, std::vector<int32_t> cells, int32_t stamp, SaveTask* out)
    {
        SaveScriptState state {};
        state.programTime = stamp;
        SaveTask task {};
        task.id = 5;
        task.pc = pc;
        task.selfId = -1;
        task.sp = -static_cast<int32_t>(cells.size());
        task.stackSize = 32;
        task.state = TASK_WAITING;
        task.cells = std::move(cells);
        state.tasks.push_back(task);
        SaveWriter writer;
        SAV_WriteScriptState(writer, state);
        SaveReader in(writer.bytes());
        SaveScriptState parsed;
        if (!SAV_ParseScriptState(in, program_, &parsed))
            return false;
        *out = parsed.tasks[0];
        return true;
    }

    StoryBase program_ {};
    SEPatchPair pairs_[2] = {{100, 120}, {200, 230}};
    SEPatchRecord record_ {};
    std::vector<uint8_t> stackFile_;
};

TEST_F(CodeAddresses, TheLastPairNotAboveTheAddressMovesIt)
{
    struct Case {
        int32_t address;
        int32_t moved;
    };
    const Case cases[] = {{50, 50}, {99, 99}, {100, 120}, {101, 121}, {150, 170}, {199, 219}, {200, 230},
        {201, 231}, {250, 280}};
    for (const Case& c : cases) {
        EXPECT_EQ(SAV_TranslateInProgram(program_, c.address, kOldStamp), c.moved) << c.address;
        EXPECT_EQ(SAV_TranslateInProgram(program_, c.address, kNewStamp), c.address) << "the loaded stamp";
        EXPECT_EQ(SAV_TranslateInProgram(program_, c.address, kOldStamp + 1), c.address) << "no record";
    }
    SYS_IdTableAdd(program_.patchLists, 1, reinterpret_cast<intptr_t>(&record_));
    EXPECT_EQ(SAV_TranslateInProgram(program_, 150, 0), 170) << "stamp 0 is looked up as 1";
    record_.pairCount = 0;
    EXPECT_EQ(SAV_TranslateInProgram(program_, 150, kOldStamp), 150) << "a record without pairs";
}

TEST_F(CodeAddresses, SETranslateCodeAddressUsesTheLoadedProgram)
{
    StoryBase* saved = gStoryBase;
    gStoryBase = &program_;
    EXPECT_EQ(SE_TranslateCodeAddress(150, kOldStamp), 170);
    EXPECT_EQ(SE_TranslateCodeAddress(150, kNewStamp), 150);
    gStoryBase = saved;
}

TEST_F(CodeAddresses, TheWalkMovesThePcAndEveryReturnAddress)
{
    // pc 150 -> 170; its frame: depth 1 above the stack pointer, then the return address 250 and the
    // next frame's skip 0; that frame returns to 0, the end of the walk.
    SaveTask task {};
    ASSERT_TRUE(parseTask(150, {11, 12, 250, 0, 13, 0}, kOldStamp, &task));
    EXPECT_EQ(task.pc, 170);
    EXPECT_EQ(task.cells, (std::vector<int32_t> {11, 12, 280, 0, 13, 0}));
    ASSERT_TRUE(parseTask(150, {11, 12, 250, 0, 13, 0}, kNewStamp, &task));
    EXPECT_EQ(task.pc, 150) << "a save of the loaded stamp stays as it is";
    EXPECT_EQ(task.cells[2], 250);
}

TEST_F(CodeAddresses, AMalformedWalkStopsInsideTheStack)
{
    struct Case {
        std::vector<int32_t> cells;
        std::vector<int32_t> after;
    };
    const Case cases[] = {
        {{11, 12, 250, 0x7fffffff, 13, 150}, {11, 12, 280, 0x7fffffff, 13, 150}}, // a skip past the stack
        {{11, 12, 250, -3, 13, 150}, {11, 12, 280, -3, 13, 150}}, // a frame that does not climb
        {{11, 12, 250, -2, 13, 150}, {11, 12, 280, -2, 13, 150}},
        {{11, 12, 250, 0, 13, 150}, {11, 12, 280, 0, 13, 170}}, // the stack's last cell
        {{11, 12, 5000, 0, 13, 150}, {11, 12, 5030, 0, 13, 150}}, // a return outside the code ends it
        {{11, 12}, {11, 12}}, // no frame inside the stack
    };
    for (const Case& c : cases) {
        SaveTask task {};
        ASSERT_TRUE(parseTask(150, c.cells, kOldStamp, &task));
        EXPECT_EQ(task.cells, c.after);
    }
    program_.stackFile = nullptr;
    SaveTask task {};
    ASSERT_TRUE(parseTask(150, {11, 12, 250, 0, 13, 0}, kOldStamp, &task));
    EXPECT_EQ(task.pc, 170) << "without a stack file only the pc moves";
    EXPECT_EQ(task.cells[2], 250);
}

} // namespace
