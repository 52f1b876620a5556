/*
 * Exercises the P_ library functions as a script reaches them: wrappers written in script call
 * them by name, and the tests check the answer, gScriptError and the files left in the test
 * folder. A slot's file has a primary name, K and the slot number, and a fallback name in another
 * folder. The fixture opens the program base on top of the script fixture and closes it before
 * that one is torn down. Tests that pick the newest save set the file times themselves, so the
 * result does not hang on when the files were written.
 */
#include "savegame/p_library.h"

#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <sys/stat.h>
#include <utime.h>

#include <string>
#include <vector>

#include "platform/os/atomic_file.h"
#include "savegame/hooks.h"
#include "savegame/save_slots.h"
#include "script/script_values.h"
#include "system/exit.h"
#include "system/program_base.h"
#include "system/system_base.h"
#include "tests/script/script_fixture.h"
#include "tests/support/test_system_base.h"
#include "tools/mkcat/mkcat.h"

namespace {
// Relative to the test folder; the files in it are named imp and the slot number, so slot 3 is
// imp3.sav.
constexpr const char* kFallbackFolder = ".user-data/talvane/corvane/tal/";

constexpr const char* kScripts = R"(
.func Tool(k)
    lib "P_AddTool"
    return
.endf
.func DeleteTool()
    lib "P_DeleteTool"
    return
.endf
.func ReplaceTool()
    lib "P_ReplaceTool"
    return
.endf
.func LoadGame()
    lib "P_LoadGame"
    return
.endf
.func SaveGame()
    lib "P_SaveGame"
    return
.endf
.func Leave(code)
    lib "P_Leave", $code, 1, 2, 3, 4
    return
.endf
.func Check(slot)
    lib "P_CheckGame", $slot
    return
.endf
.func SaveNames(text, length)
    lib "P_SaveSaveNames", $text, $length
    return
.endf
.func LoadNames(array)
    lib "P_LoadSaveNames", $array
    return
.endf
.func SetFlags(mask)
    lib "P_SetEngineFlags", $mask
    return
.endf
.func ClearFlags(mask)
    lib "P_ClearEngineFlags", $mask
    return
.endf
.func SysFlags()
    lib "P_GetSysFlags"
    return
.endf
.func Prepare()
    lib "P_PrepareInterruption"
    return
.endf
.func View(name, seconds)
    lib "P_ViewRBMFullscreen", $name, $seconds
    return
.endf
)";

// A save file's first 36 bytes: the tag and eight header words.
std::string save_head(const char* tag, int32_t location, int32_t time, int32_t sector, int32_t age)
{
    std::string s(tag, 4);
    // Words go out highest byte first, so 0x00030004 becomes the bytes 0, 3, 0, 4. Eight words
    // after the tag give 4 + 32 = 36 bytes.
    for (int32_t word : {location, time, sector, age, 0, 0, 0, 0})
        for (int shift = 24; shift >= 0; shift -= 8)
            s += static_cast<char>(static_cast<uint32_t>(word) >> shift);
    return s;
}

class PLibrary : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        system_.base().description = &gSystemDescription;
        load(kScripts);
        program_ = SYS_OpenProgramBase();
        ASSERT_NE(program_, nullptr);
    }
    void TearDown() override
    {
        SYS_CloseProgramBase();
        // The hooks are global, so the viewer installed by one test would otherwise answer in the
        // next.
        gSaveGameHooks = {};
        system_.loadCatalogues({}); // gives the catalogues' memory back before the check
        ScriptTest::TearDown();
    }
    // Sets both the access and the modification time, in whole seconds. The file has to exist, or
    // utime fails.
    void setTime(const std::string& name, time_t when)
    {
        utimbuf times {when, when};
        ASSERT_EQ(utime(folder_.file(name).c_str(), &times), 0) << name;
    }
    // A four-cell element array for each slot and the slot array holding their ids.
    int32_t slotArray(int32_t slots, int32_t elementCells = 4)
    {
        // Kept in the fixture so that cells can read the elements by slot later; a new call
        // forgets the earlier set.
        elements_.clear();
        for (int32_t i = 0; i < slots; ++i)
            elements_.push_back(SE_ArrayAlloc(elementCells));
        return SE_MakeArrayFromCells(slots, elements_.data());
    }
    std::vector<int32_t> cells(int32_t slot, int32_t count = 4)
    {
        std::vector<int32_t> out;
        for (int32_t k = 0; k < count; ++k)
            out.push_back(SE_ArrayRead(elements_[static_cast<size_t>(slot)], k));
        return out;
    }

    TestSystemBase system_;
    ProgramBase* program_ = nullptr;
    std::vector<int32_t> elements_;
};

TEST_F(PLibrary, TheFunctionsWithoutAnEffectAnswerZeroWithAScriptError)
{
    for (const char* name : {"Tool", "DeleteTool", "ReplaceTool", "LoadGame", "SaveGame"}) {
        gScriptError = 0;
        EXPECT_EQ(call(0, name), 0) << name;
        EXPECT_EQ(gScriptError, 1) << name;
    }
}

TEST_F(PLibrary, IndicesPastTheTableAnswerZeroWithAScriptError)
{
    struct Case {
        int32_t index;
        int32_t error;
    };
    const Case cases[] = {{16, 0}, {18, 1}, {19, 1}, {1000, 1}};
    for (const Case& c : cases) {
        gScriptError = 0;
        int32_t args[1] = {0};
        // The dispatcher returns 1 even for an index it does not know. The function's own answer,
        // 0, is read from answers, paired with the 7 passed in here.
        EXPECT_EQ(P_Dispatch(kTestRequesterSlot, 7, c.index, 0, args), 1) << c.index;
        EXPECT_EQ(gScriptError, c.error) << c.index;
        ASSERT_FALSE(answers.empty()) << c.index;
        EXPECT_EQ(answers.back(), (Answer {7, 0})) << c.index;
    }
}

TEST_F(PLibrary, EngineFlagsAreSixteenBitsAndAnswerTheNewWord)
{
    program_->engineFlags = 0x0101;
    EXPECT_EQ(call(0, "SetFlags", {0}), 0x0101) << "mask 0 changes nothing";
    // 0x0101 with bit 15 added is 0x8101, or 33025; read as a signed 16-bit number it is -32511.
    EXPECT_EQ(call(0, "SetFlags", {0x8000}), 0x8101 - 0x10000) << "bit 15 answers sign-extended";
    EXPECT_EQ(call(0, "SetFlags", {0x10000}), 0x8101 - 0x10000) << "bits above 15 are not kept";
    EXPECT_EQ(program_->engineFlags, 0x8101u);
    EXPECT_EQ(call(0, "ClearFlags", {0x8001}), 0x0100);
    EXPECT_EQ(call(0, "ClearFlags", {0}), 0x0100);
    EXPECT_EQ(gScriptError, 0);
}

TEST_F(PLibrary, SysFlagsAreTheRunFlagsSignExtendedFromSixteenBits)
{
    struct Case {
        uint32_t runFlags;
        int32_t answer;
    };
    // 0x18021 keeps only 0x8021 and answers -32735, while 0x10020 loses its high bit and answers
    // 0x20: bits above 15 count for nothing, even for the sign.
    const Case cases[] = {
        {0x7fff, 0x7fff}, {0x8000, -32768}, {0x8001, -32767}, {0x18021, 0x8021 - 0x10000}, {0x10020, 0x20}};
    for (const Case& c : cases) {
        system_.base().runFlags = c.runFlags;
        EXPECT_EQ(call(0, "SysFlags"), c.answer) << c.runFlags;
    }
}

TEST_F(PLibrary, CheckGameAnswersWhetherThePrimaryOrTheFallbackFileOpens)
{
    EXPECT_EQ(call(0, "Check", {3}), 0);
    folder_.write(std::string(kFallbackFolder) + "imp3.sav", "x");
    EXPECT_EQ(call(0, "Check", {3}), 1) << "the fallback name";
    folder_.write("K4.sav", "");
    EXPECT_EQ(call(0, "Check", {4}), 1) << "an empty file opens";
    EXPECT_EQ(call(0, "Check", {5}), 0);
    // 0x10004 cut to 16 bits is 4, so this finds the K4.sav written above.
    EXPECT_EQ(call(0, "Check", {0x10004}), 1) << "the slot is 16 bits";
}

TEST_F(PLibrary, SaveNamesWriteTheTextUpToItsZeroAtMost)
{
    struct Case {
        int32_t length;
        std::string file;
    };
    const int32_t text = SE_MakeString("names");
    // The closing zero counts as a character to write: names has five letters, so 6 includes the
    // zero and larger lengths stop there. A length of 0 or less still succeeds and leaves an empty
    // file. The explicit size of 6 keeps the zero in the expected text.
    const Case cases[] = {{-1, ""}, {0, ""}, {1, "n"}, {5, "names"}, {6, std::string("names\0", 6)},
        {7, std::string("names\0", 6)}, {1000, std::string("names\0", 6)}};
    for (const Case& c : cases) {
        EXPECT_EQ(call(0, "SaveNames", {text, c.length}), 1) << c.length;
        EXPECT_EQ(folder_.read("K99.sav"), c.file) << c.length;
    }
}

TEST_F(PLibrary, AFailedSaveNameWriteAnswersZeroAndKeepsTheOldFile)
{
    const int32_t text = SE_MakeString("new");
    folder_.write("K99.sav", "old");
    // Makes the write fail at its sync step. The switch is global and is set back before the
    // checks, so it cannot reach later tests.
    gAtomicWriteFault = AtomicWriteFault::Sync;
    testing::internal::CaptureStderr();
    const auto answer = call(0, "SaveNames", {text, 4});
    testing::internal::GetCapturedStderr();
    gAtomicWriteFault = AtomicWriteFault::None;
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(folder_.read("K99.sav"), "old");
}

TEST_F(PLibrary, ASaveNameFileThatACatalogueHoldsIsWrittenUnderTheFallbackName)
{
    // An empty result means the catalogue was written. Its member is spelled K99.SAV and still
    // counts as holding K99.sav, so the case of the name does not matter.
    ASSERT_EQ(mkcat::write_catalogue("01.cat", {{"K99.SAV", "member"}}), "");
    ASSERT_TRUE(system_.loadCatalogues({"01.cat"}));
    const int32_t text = SE_MakeString("names");
    EXPECT_EQ(call(0, "SaveNames", {text, 5}), 1);
    EXPECT_FALSE(folder_.exists("K99.sav"));
    EXPECT_EQ(folder_.read(std::string(kFallbackFolder) + "imp99.sav"), "names");
}

TEST_F(PLibrary, LoadSaveNamesWithoutFilesAnswersMinusOneAndFillsMinusOne)
{
    const int32_t slots = slotArray(10);
    EXPECT_EQ(call(0, "LoadNames", {slots}), -1);
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_EQ(cells(i), (std::vector<int32_t> {-1, -1, -1, -1})) << i;
    EXPECT_EQ(gScriptError, 0);
}

TEST_F(PLibrary, LoadSaveNamesDescribesEachSlotAndAnswersTheNewest)
{
    folder_.write("K0.sav", save_head("KSA2", 5, 0x3a000000, 0x00030004, 77) + "rest");
    folder_.write("K1.sav", save_head("KSAV", 5, 1, 2, 3));
    folder_.write("K2.sav", save_head("KSA2", 5, 9, static_cast<int32_t>(0xfffe8001), 12).substr(0, 35));
    folder_.write(std::string(kFallbackFolder) + "imp3.sav",
        save_head("KSA2", 6, 10, static_cast<int32_t>(0x8000ffff), -4));
    // The two files that do not qualify get the latest time, 5000, so slot 3 at 2000 can win over
    // slot 0 at 1000 only if they are passed over.
    setTime("K0.sav", 1000);
    setTime("K1.sav", 5000);
    setTime("K2.sav", 5000);
    setTime(std::string(kFallbackFolder) + "imp3.sav", 2000);
    const int32_t slots = slotArray(5);
    EXPECT_EQ(call(0, "LoadNames", {slots}), 3) << "the old form and a short file are no candidates";
    // Cells come from the header as sector high half, sector low half, age and time; the location
    // is not among them. For sector 0x00030004 the halves are 3 and 4.
    EXPECT_EQ(cells(0), (std::vector<int32_t> {3, 4, 77, 0x3a000000}));
    EXPECT_EQ(cells(1), (std::vector<int32_t> {-1, -1, -1, -1})) << "an old file";
    EXPECT_EQ(cells(2), (std::vector<int32_t> {-1, -1, -1, -1})) << "35 bytes";
    // 0x8000ffff splits into a signed high half, -32768, and an unsigned low half, 65535.
    EXPECT_EQ(cells(3), (std::vector<int32_t> {-32768, 0xffff, -4, 10}));
    EXPECT_EQ(cells(4), (std::vector<int32_t> {-1, -1, -1, -1}));
}

TEST_F(PLibrary, LoadSaveNamesKeepsTheLowerSlotOnEqualTimes)
{
    for (const char* name : {"K0.sav", "K1.sav", "K2.sav"})
        folder_.write(name, save_head("KSA2", 1, 2, 3, 4));
    setTime("K0.sav", 3000);
    setTime("K1.sav", 4000);
    setTime("K2.sav", 4000);
    // Slots 1 and 2 tie at 4000 and the lower wins, so a later slot has to be strictly newer to
    // replace it.
    EXPECT_EQ(call(0, "LoadNames", {slotArray(3)}), 1);
    setTime("K0.sav", 4001);
    EXPECT_EQ(call(0, "LoadNames", {slotArray(3)}), 0);
    EXPECT_EQ(call(0, "LoadNames", {slotArray(1)}), 0) << "only the slots the array has";
}

TEST_F(PLibrary, ShortElementArraysGetOnlyTheCellsTheyHave)
{
    folder_.write("K0.sav", save_head("KSA2", 1, 2, 0x00050006, 4));
    setTime("K0.sav", 3000);
    // With two cells there is room for the sector halves only, 5 and 6; age and time are dropped
    // without a script error.
    const int32_t slots = slotArray(1, 2);
    EXPECT_EQ(call(0, "LoadNames", {slots}), 0);
    EXPECT_EQ(cells(0, 2), (std::vector<int32_t> {5, 6}));
    EXPECT_EQ(gScriptError, 0);
}

TEST_F(PLibrary, LeaveEndsTheProgramWithTheSixteenBitCode)
{
    // The exit routine closes the bases it finds; the test's own settings record is none of its. The
    // routine closes the story base without the loaded program, whose blocks the ending process leaves.
    auto leave = [this](int32_t code) {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_do_leak_check(); // now, while every block is held; none at the end
#endif
        gSystemBase = nullptr;
        call(0, "Leave", {code});
    };
    // EXPECT_EXIT runs the statement in a child process, so neither the exit nor the cleared
    // gSystemBase reaches this one. 0x10005 cut to 16 bits is 5.
    EXPECT_EXIT(leave(0x10005), testing::ExitedWithCode(5), "");
    EXPECT_EXIT(leave(0), testing::ExitedWithCode(0), "");
}

TEST_F(PLibrary, PrepareInterruptionAnswersZero)
{
    EXPECT_EQ(call(0, "Prepare"), 0);
    EXPECT_EQ(gScriptError, 0);
}

TEST_F(PLibrary, ViewPictureAnswersTheViewersAnswer)
{
    const int32_t name = SE_MakeString("pic");
    EXPECT_EQ(call(0, "View", {name, 2}), 0) << "without a viewer";
    // Static, so the lambda below can write to them without a capture.
    static std::string shownName;
    static int32_t shownSeconds = 0;
    gSaveGameHooks.viewPictureFullscreen = [](const char* text, int32_t seconds) {
        shownName = text;
        shownSeconds = seconds;
        return 1;
    };
    EXPECT_EQ(call(0, "View", {name, 3}), 1);
    EXPECT_EQ(shownName, "pic");
    EXPECT_EQ(shownSeconds, 3);
}

} // namespace
