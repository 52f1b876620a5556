/*
 * Tests how a library call in script code reaches a C++ dispatcher through the slots of the story
 * base, and how the answer gets back. A call site first holds the handle of a name; its first run
 * searches the slots' name tables and overwrites the operand with 0x8000 | slot << 8 | index,
 * which later runs use directly. The tests load small scripts, run them, and then look at the
 * answer, the error flag and the rewritten code words. The rest covers replies to requesters,
 * arguments, debug addresses and the reset of globals.
 */
#include "script/story_base.h"

#include <gtest/gtest.h>

#include <cstring>

#include "game/debug_library.h"
#include "savegame/p_library.h"
#include "script/library_names.h"
#include "script/opcodes.h"
#include "script/p_time_library.h"
#include "script/program.h"
#include "script/se_library.h"
#include "system/program_base.h"
#include "tests/script/script_fixture.h"

namespace {
// The code word at the call site of the only library call in the function at the address.
uint16_t operand_after(int32_t address, uint16_t opcode)
{
    // Looks at every word without decoding instructions, so an earlier operand equal to the opcode
    // would be taken for it. The scripts that use this are short enough to avoid that. The answer
    // 0 is neither a name handle nor a resolved call, so a failed search fails the expectations.
    for (uint32_t pc = static_cast<uint32_t>(address); pc < gStoryBase->codeLength; ++pc)
        if (gStoryBase->code[pc] == opcode)
            return gStoryBase->code[pc + 1];
    return 0;
}

int32_t address_of(const char* name)
{
    for (int i = 0; i < gStoryBase->functionCount; ++i)
        if (std::strcmp(SE_StaticString(gStoryBase->functions[i].name), name) == 0)
            return gStoryBase->functions[i].address;
    return -1;
}

// This dispatcher and the next answer different values, so the result of a script tells which slot
// was called. Returning 1 lets the calling task go on at once.
int32_t slot_1_dispatch(int32_t slot, int32_t handle, int32_t, int32_t, int32_t*)
{
    SE_ReplyToCaller(slot, handle, 111);
    return 1;
}

int32_t slot_3_dispatch(int32_t slot, int32_t handle, int32_t, int32_t, int32_t*)
{
    SE_ReplyToCaller(slot, handle, 333);
    return 1;
}

// A name table ends with a null pointer, and a name's position in it is the function's index.
constexpr const char* const kSharedName[] = {"T_Shared", nullptr};

using StoryBaseTest = ScriptTest;
} // namespace

TEST_F(StoryBaseTest, OpensWithTheEnginesOwnSlots)
{
    const LibrarySlot* slots = gStoryBase->slots;
    EXPECT_EQ(slots[SLOT_SE].dispatcher, SE_Dispatch);
    EXPECT_EQ(slots[SLOT_SE].completion, SE_TaskReply);
    EXPECT_EQ(slots[SLOT_SE].names, kSENames);
    EXPECT_EQ(slots[SLOT_P].dispatcher, P_Dispatch);
    EXPECT_EQ(slots[SLOT_P].names, kPNames);
    EXPECT_EQ(slots[SLOT_P_TIME].dispatcher, P_TimeDispatch);
    EXPECT_EQ(slots[SLOT_P_TIME].names, kPTimeNames);
    EXPECT_EQ(slots[SLOT_D].dispatcher, D_Dispatch);
    EXPECT_EQ(slots[SLOT_D].names, kDNames);
    // This slot calls scripts but offers them no functions, so it has callbacks and no dispatcher.
    // Both callbacks are the same function.
    EXPECT_EQ(slots[SLOT_PROGRAM].dispatcher, nullptr);
    EXPECT_EQ(slots[SLOT_PROGRAM].completion, SYS_ScriptAnswer);
    EXPECT_EQ(slots[SLOT_PROGRAM].secondCallback, SYS_ScriptAnswer);
    for (int slot : {0, 2, 3, 5, 6, 8, 11, 14, 15})
        EXPECT_EQ(slots[slot].dispatcher, nullptr) << slot;
    EXPECT_NE(gStoryBase->globals, nullptr);
    EXPECT_NE(gEmptyScriptTable, nullptr);
    // No task exists yet; the first one will get id 2.
    EXPECT_EQ(gStoryBase->tasks->lastId, 1);
}

TEST_F(StoryBaseTest, NameTablesHoldTheirLibrariesInIndexOrder)
{
    // The position of a name becomes the low byte of a resolved call, so a name lost or added in
    // the middle would shift the ones after it. Checking entries near the end catches that. The
    // empty name at 157 holds a place, so that the names behind it keep their numbers.
    EXPECT_STREQ(kSENames[0], "SE_PutS");
    EXPECT_STREQ(kSENames[64], "SE_QSortByName");
    EXPECT_STREQ(kPTimeNames[18], "P_GetTimeWarpFactorDisplay");
    EXPECT_STREQ(kPNames[17], "P_ViewRBMFullscreen");
    EXPECT_STREQ(kDNames[8], "D_ExportPrivateInfo");
    EXPECT_STREQ(kSFXNames[22], "CD_Stop");
    EXPECT_STREQ(kB3DNames[44], "J3D_TakeFree");
    EXPECT_STREQ(kSANames[156], "SA_StopTake");
    EXPECT_STREQ(kSANames[157], "");
    EXPECT_STREQ(kSANames[199], "SA_GlidePos");
    EXPECT_STREQ(kGSNames[8], "GS_GetGates");
    EXPECT_STREQ(kMOVNames[7], "MOV_SetVolumeMovie");
}

TEST_F(StoryBaseTest, ResolvesANameOnceAndRewritesTheCallSite)
{
    load(".func F()\nlib \"T_Now\", 2, 3\nret\n.endf\n");
    int32_t address = address_of("F");
    // Before the first call the operand is a name's handle, positive and below 0x8000. The top bit
    // is what tells a resolved call from an unresolved one.
    EXPECT_GT(operand_after(address, OP_LIBCALL), 0);
    EXPECT_LT(operand_after(address, OP_LIBCALL), 0x8000);
    EXPECT_EQ(call(0, "F"), 5);
    EXPECT_EQ(operand_after(address, OP_LIBCALL), 0x8000 | kTestLibrarySlot << 8 | 0);
    // This run finds the operand already rewritten and must give the same 2 + 3 without a search.
    EXPECT_EQ(call(0, "F"), 5);
    EXPECT_EQ(gScriptError, 0);
}

TEST_F(StoryBaseTest, ResolvesTheWideFormToTwoWords)
{
    load(".func F()\nk1\nk1\nlibcall.d \"T_Count\"\nret\n.endf\n");
    int32_t address = address_of("F");
    EXPECT_EQ(call(0, "F"), 1);
    for (uint32_t pc = static_cast<uint32_t>(address); pc < gStoryBase->codeLength; ++pc)
        if (gStoryBase->code[pc] == OP_LIBCALL_D) {
            // The resolved 16-bit value has its top bit set, so widened to 32 bits it is negative
            // and the high word becomes 0xffff. The low word is what the short form would hold,
            // here with index 7.
            EXPECT_EQ(gStoryBase->code[pc + 1], 0xffff);
            EXPECT_EQ(gStoryBase->code[pc + 2], 0x8000 | kTestLibrarySlot << 8 | 7);
        }
}

TEST_F(StoryBaseTest, ANameInTwoSlotsGoesToTheLowerOne)
{
    gStoryBase->slots[3] = {slot_3_dispatch, nullptr, nullptr, kSharedName};
    gStoryBase->slots[1].dispatcher = slot_1_dispatch; // slot 1 has no names: it is passed over
    // The test library now offers the same name from a higher slot, and both tables have it at
    // index 0, so only the slot number can decide.
    gStoryBase->slots[kTestLibrarySlot].names = kSharedName;
    load(".extern \"T_Shared\"\n.func F()\nlib \"T_Shared\"\nret\n.endf\n");
    EXPECT_EQ(call(0, "F"), 333);
    EXPECT_EQ(SE_ResolveLibraryName("T_Shared"), 0x8000 | 3 << 8);
    EXPECT_EQ(SE_ResolveLibraryName("SE_GetPID"), 0x8000 | SLOT_SE << 8 | 12);
    // Library names are matched with case, unlike the names of script functions.
    EXPECT_EQ(SE_ResolveLibraryName("se_getpid"), -1);
    // Tables can contain empty names as place holders, so an empty name must not resolve to one of
    // them.
    EXPECT_EQ(SE_ResolveLibraryName(""), -1);
}

TEST_F(StoryBaseTest, AnUnknownNameAnswersZeroAndIsSearchedAgain)
{
    load(".string missing \"T_Missing\"\n.func F()\nk0\nlibcall =missing\nk7\nadd\nret\n.endf\n");
    int32_t address = address_of("F");
    uint16_t before = operand_after(address, OP_LIBCALL);
    // The failed call still leaves a 0 on the stack, so the script goes on and adds 7. If nothing
    // were pushed, the add would take its second value from elsewhere.
    EXPECT_EQ(call(0, "F"), 7);
    EXPECT_EQ(gScriptError, 1);
    EXPECT_EQ(operand_after(address, OP_LIBCALL), before);
    // Once a library holds the name, the same call site finds it.
    static constexpr const char* const kLate[] = {"T_Missing", nullptr};
    gStoryBase->slots[2] = {slot_3_dispatch, nullptr, nullptr, kLate};
    // Slot 2 now answers 333, and 333 + 7 is 340. This works only because the failed search left
    // the operand alone.
    EXPECT_EQ(call(0, "F"), 340);
    EXPECT_EQ(operand_after(address, OP_LIBCALL), 0x8000 | 2 << 8);
}

TEST_F(StoryBaseTest, AResolvedSlotWithoutADispatcherAnswersZero)
{
    struct Case {
        const char* operand;
        const char* name;
    };
    // The form @slot:index writes an operand that is already resolved, so no name search can turn
    // the call away and the dispatcher check is tested alone. Slot 127 is the largest that fits
    // between the top bit and the index byte.
    const Case cases[]
        = {{"@21:0", "slot 21"}, {"@127:3", "slot 127"}, {"@5:0", "an empty slot"}, {"@1:0", "slot 1"}};
    for (const Case& c : cases) {
        gScriptError = 0;
        load(std::string(".func F()\nk0\nlibcall ") + c.operand + "\nk9\nadd\nret\n.endf\n");
        // The call answers 0 and the script goes on to 0 + 9.
        EXPECT_EQ(call(0, "F"), 9) << c.name;
        EXPECT_EQ(gScriptError, 1) << c.name;
        SE_FreeProgram();
    }
}

TEST_F(StoryBaseTest, ReplyNeedsALoadedProgramAndASlotWithACallback)
{
    SE_ReplyToCaller(kTestRequesterSlot, 4, 1);
    EXPECT_TRUE(answers.empty()) << "no program loaded";
    load(".func F()\nk1\nret\n.endf\n");
    // Each reply carries a different value, so the single answer recorded at the end shows which
    // of them got through.
    SE_ReplyToCaller(kTestRequesterSlot, 4, 2);
    SE_ReplyToCaller(21, 4, 3);
    SE_ReplyToCaller(-1, 4, 4);
    SE_ReplyToCaller(kTestLibrarySlot, 4, 5); // no completion callback
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], (Answer {4, 2}));
    gStoryBase->loadedLocation = 0x10000; // only the low 16 bits count
    // With 0x10000 the low 16 bits are 0, which counts as no program loaded, so this reply is
    // dropped.
    SE_ReplyToCaller(kTestRequesterSlot, 4, 6);
    EXPECT_EQ(answers.size(), 1u);
    gStoryBase->loadedLocation = 1;
}

TEST_F(StoryBaseTest, DispatchersReadTheirArgumentsInsideTheCallersStack)
{
    // The first argument of T_Arg names the argument to answer: in F number 2 is 55, in G number
    // 40 does not exist.
    load(".func F(a)\nlib \"T_Arg\", 2, 55\nreturn\n.endf\n.func G()\nlib \"T_Arg\", 40\nreturn\n.endf\n");
    EXPECT_EQ(call(0, "F", {1}), 55) << "argument 2";
    // Cell 40 below the count lies outside the task's 32 cells.
    EXPECT_EQ(call(0, "G"), 0);
    EXPECT_EQ(SE_Arg(nullptr, 1), 0);
}

TEST_F(StoryBaseTest, TheDebugAddressNamesTheRunningFunction)
{
    std::string text;
    // The address has to be taken while the script is inside the library call, since only then is
    // a task running. Assigning to a std::string keeps a copy for the checks after the call.
    hook = [&] { text = SE_GetDebugAddress(); };
    load(R"(
.func Global()
    lib "T_Hook"
    ret
.endf
.object 42
    .func Method()
        lib "T_Hook"
        ret
    .endf
.endobj
)");
    EXPECT_STREQ(SE_GetDebugAddress(), "");
    call(0, "Global");
    char expected[64];
    // A lib call without arguments takes three words: the count, the opcode and the operand. It is
    // the first thing in the function, so the pc stands at the start plus 3.
    std::snprintf(
        expected, sizeof(expected), "[%06x]Global", address_of("Global") + 3); // the address after the call
    EXPECT_EQ(text, expected);
    call(42, "Method");
    EXPECT_EQ(text.substr(0, 3), "#42");
    EXPECT_NE(text.find("42.Method"), std::string::npos) << text;
    EXPECT_STREQ(SE_GetDebugAddress(), "") << "no task runs after the call";
}

TEST_F(StoryBaseTest, ResetsGlobalsToTheirInitialValues)
{
    load(".global a = 3\n.global b = -4\n");
    gStoryBase->globals[0] = 100;
    gStoryBase->globals[1] = 200;
    // The program declares two globals, so this third cell is outside the reset and has to keep
    // its 300.
    gStoryBase->globals[2] = 300;
    SE_ResetGlobals();
    EXPECT_EQ(global(0), 3);
    EXPECT_EQ(global(1), -4);
    EXPECT_EQ(global(2), 300);
}

TEST_F(StoryBaseTest, TheFirstFormLibrariesAnswerZeroWithAnError)
{
    // Four calls and three adds: the sum is 0 only if each call leaves exactly one value and the
    // values are 0.
    load(".func F()\nlib \"SE_PutS\"\nlib \"P_Delay\", 10\nadd\nlib \"D_InitDebugWindow\"\nadd\nlib "
         "\"P_GetSysFlags\"\nadd\nret\n.endf\n");
    EXPECT_EQ(call(0, "F"), 0);
    EXPECT_EQ(gScriptError, 1);
}

TEST_F(StoryBaseTest, AnEndingTaskHasNoDebugAddress)
{
    // Starts with a text the function would not give, so the empty result proves that the hook
    // ran.
    std::string text = "unset";
    hook = [&] {
        // The task is killed from inside its own library call. The interpreter is still working on
        // it, yet it no longer counts as running.
        SE_KillTask(gCurrentTask);
        text = SE_GetDebugAddress();
    };
    load(".object 3\n.func F()\nlib \"T_Hook\"\nret\n.endf\n.endobj\n");
    call(3, "F");
    EXPECT_EQ(text, "");
    EXPECT_EQ(taskCount(), 0u);
}
