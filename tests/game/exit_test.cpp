/*
 * Checks how the program ends: the message box and exit status for each code, the order of the
 * teardown, the memory given back, and the benchmark report. Tests that call P_Leave run it in a
 * child process, because it ends the process, and they judge it by the status and by what reaches
 * stderr, where the scripted back end prints its boxes. Some of them put their own message box
 * into a copy of the platform table to look at the state at that moment. The teardown and report
 * tests run in the test process itself and use its globals.
 */
#include "game/exit_routine.h"

#include <gtest/gtest.h>

#include <string>

#include "engine3d/services.h"
#include "graphics2d/screen.h"
#include "input/input.h"
#include "platform/os/scripted_os.h"
#include "script/story_base.h"
#include "sound/audio_device.h"
#include "system/exit.h"
#include "system/fixed_math.h"
#include "system/memory.h"
#include "system/system_base.h"
#include "tests/support/temp_folder.h"

namespace {
// The message box line the scripted back end prints to stderr, up to the text's first line end.
std::string box_line(const char* caption, const char* text)
{
    // A text "b\nc" under the caption "A" gives "A: b". Without a line end, as in the text for
    // code 34, find returns npos and the whole line is kept.
    std::string line = std::string(caption) + ": " + text;
    return line.substr(0, line.find('\n'));
}

// The death tests match stderr against a regular expression, in which the full stop of "File not
// found." would stand for any character. A backslash before each special character makes the text
// match literally.
std::string regex_escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
            out += '\\';
        out += c;
    }
    return out;
}
} // namespace

TEST(ExitRoutineDeathTest, ShowsEachCodesMessageAndEndsWithItsStatus)
{
    // In this style each child starts the test program anew and runs up to the statement, instead
    // of going on from a fork of the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        int32_t code;
        const char* text;
        int status;
    };
    // The box and the status do not always follow the same number. Code 35 shows its text but ends
    // with 0. Code 256 would reach the system as 0, its low byte, so it ends with 1. Code 65541 is
    // 0x10005, which cut to 16 bits is 5, and both text and status follow that.
    const Case cases[] = {
        {1, "File not found.\n", 1},
        {7, "Error opening video.\n", 7},
        {12, "Error opening StoryBase.\n", 12},
        {34, "Error initialiting Movie replay", 34},
        {35, "Deleting registry settings.\n", 0},
        {99, "Fatal error.\n", 99},
        // A script's code: its low 8 bits are 0, and it still fails; a code cut to 16 bits shows its text.
        {256, "Fatal error.\n", 1},
        {65541, "Error opening SystemBase.\n", 5},
    };
    for (const Case& c : cases) {
        // Without a SystemBase the caption is the maker's name.
        EXPECT_EXIT(
            P_Leave(c.code), testing::ExitedWithCode(c.status), regex_escape(box_line("TALVANE", c.text)))
            << "code " << c.code;
    }
}

TEST(ExitRoutineDeathTest, CodeZeroShowsNoBox)
{
    // The pattern matches empty output only, so even a box without text would fail here.
    EXPECT_EXIT({ P_Leave(0); }, testing::ExitedWithCode(0), "^$");
}

namespace {
// Meant for the child process of a death test, since it does not return. The argument vector is
// static and ends with a null entry, with a count of 1.
[[noreturn]] void leave_with_system_base(int32_t code)
{
    static char arg0[] = "WinCalled";
    static char* args[] = {arg0, nullptr};
    SYS_OpenSystemBase(1, args, 0, &gSystemDescription);
    P_Leave(code);
}
} // namespace

TEST(ExitRoutineDeathTest, CaptionIsTheProductNameWhileTheSystemBaseExists)
{
    EXPECT_EXIT(leave_with_system_base(6), testing::ExitedWithCode(6),
        regex_escape(box_line("CORVANE", "Error opening IO device.\n")));
}

namespace {
int boxesShown = 0;
// Shows the box and then calls P_Leave again from inside it, so the first call is still in
// progress when the second one starts.
BoxAnswer box_that_fails_again(const char* caption, const char* text, BoxKind kind)
{
    ++boxesShown;
    kScriptedOs.messageBox(caption, text, kind);
    P_Leave(5); // a fatal error inside the teardown
}
} // namespace

TEST(ExitRoutineDeathTest, SecondCallEndsAtOnceWithTheFirstStatus)
{
    // The first call has code 7 and the nested one code 5. Status 7 shows that the second call
    // ended the process without replacing the first status; were it handled like a first call, it
    // would show another box and start over. The platform table is static because gOs keeps
    // pointing at it.
    EXPECT_EXIT(
        {
            static PlatformOs os = kScriptedOs;
            os.messageBox = box_that_fails_again;
            gOs = &os;
            P_Leave(7);
        },
        testing::ExitedWithCode(7), "Error opening video");
}

namespace {
bool devicesWereClosed = false;
// Looks at the four globals at the moment the box is shown. The line on stderr is how the child
// tells the parent that they were all null.
BoxAnswer box_checking_devices(const char* caption, const char* text, BoxKind kind)
{
    devicesWereClosed = !gDisplay && !gAudioDevice && !gInputBase && !gStoryBase;
    if (devicesWereClosed)
        std::fputs("devices closed before the box\n", stderr);
    return kScriptedOs.messageBox(caption, text, kind);
}
} // namespace

TEST(ExitRoutineDeathTest, BoxComesAfterEveryDeviceIsClosed)
{
    // All four are opened first, so that their null pointers in the box come from the teardown and
    // not from their never having been opened.
    EXPECT_EXIT(
        {
            static PlatformOs os = kScriptedOs;
            os.messageBox = box_checking_devices;
            gOs = &os;
            gDisplay = GUI_OpenScreen(640, 480, 16, VIDF_WINDOW);
            SE_OpenStoryBase();
            IN_Open(0);
            SFX_OpenAudioDevice(0);
            P_Leave(13);
        },
        testing::ExitedWithCode(13), "devices closed before the box");
}

TEST(ExitRoutine, FreesTheScenesOfTheSceneSlotsAndThe3DBase)
{
    SYS_BuildTrigTables();
    // The caches are flushed before both readings of the counter, so that blocks merely kept for
    // reuse do not look like a leak.
    SYS_FlushMemCaches();
    uint64_t before = gAllocatedBytes;
    ASSERT_NE(SE_OpenStoryBase(), nullptr);
    ASSERT_NE(B3D_OpenBase(), nullptr);
    gSceneSlots = static_cast<SceneSlots*>(SYS_AllocMem(sizeof(SceneSlots), MEMF_CLEAR));
    ASSERT_NE(gSceneSlots, nullptr);
    gSceneSlots->scenes[SCENE_GALAXY] = B3D_AllocGalaxyScene();
    gSceneSlots->scenes[SCENE_DUST] = B3D_AllocDustScene();
    // The sector gets a ship with a light on it, so freeing the scene has to reach nested
    // instances too. The flare's light and the last scene hang in no slot, and the teardown of the
    // 3-D base has to find them.
    B3DScene* sector = B3D_SceneAlloc();
    gSceneSlots->scenes[SCENE_SECTOR] = sector;
    B3DInstance* ship = B3D_InstAlloc();
    B3D_InstAddToScene(ship, sector);
    B3D_InstAddToInst(B3D_LightAlloc(), ship);
    B3D_AddLensFlare(B3D_LightAlloc());
    B3D_SceneAlloc(); // a scene of the location, in no slot
    SYS_Teardown(0);
    EXPECT_EQ(gB3DBase, nullptr);
    EXPECT_EQ(gSceneSlots, nullptr);
    EXPECT_EQ(gStoryBase, nullptr);
    SYS_FlushMemCaches();
    EXPECT_EQ(gAllocatedBytes, before) << "a block of the 3-D world was not given back";
}

TEST(BenchmarkReport, EmptyTableGivesTheHeaderAndAZeroAverage)
{
    std::string report = SYS_BuildBenchmarkReport(640, 480);
    // The comparison stops where the compile time begins, as that text changes from build to
    // build.
    std::string expectedStart = "K benchmark output.\r\n\r\nExecutable compiled: ";
    EXPECT_EQ(report.compare(0, expectedStart.size(), expectedStart), 0);
    EXPECT_NE(report.find("\tScreen resolution: 640*480\r\n\tNo Transparency at all *YUK*\r\n"
                          "\tEdgeantialiasing OFF (not supported by most cards anyway)\r\n\tFiltering OFF\r\n"
                          "\tDithering OFF\r\nOther performance relevant settings:\r\n"
                          "\tSome K optimizations were not turned ON during test!\r\n"
                          "\t3D Soundeffects were turned off (smooth running)\r\n\r\n"),
        std::string::npos);
    EXPECT_EQ(report.find("Scene\t"), std::string::npos);
    // With no scene measured there is nothing to divide by, and the average must still print as
    // 0.000.
    const std::string ending = "\r\n\r\n\r\nOverall average framerate: 0.000fps\r\n";
    EXPECT_EQ(report.substr(report.size() - ending.size()), ending);
}

TEST(BenchmarkReport, ListsEachSceneAndTheAverage)
{
    BenchmarkFrameRates[0] = 20.0;
    BenchmarkFrameRates[1] = 30.5;
    BenchmarkFrameRates[2] = 0.0;
    std::string report = SYS_BuildBenchmarkReport(800, 600);
    BenchmarkFrameRates[0] = 0.0;
    EXPECT_NE(report.find("Scene\t 00\t 20.000\t fps\r\nScene\t 01\t 30.500\t fps\r\n"), std::string::npos);
    // (20 + 30.5) / 2 = 25.25: the entry of 0 does not count as a scene, or the average would be
    // 16.833.
    EXPECT_NE(report.find("Overall average framerate: 25.250fps"), std::string::npos);
}

TEST(ExitRoutineDeathTest, BenchmarkCodeWritesTheReportIntoTheUserFolder)
{
    TempFolder folder(true);
    EXPECT_EXIT(
        {
            gDisplay = GUI_OpenScreen(640, 480, 16, VIDF_WINDOW);
            P_Leave(36);
        },
        testing::ExitedWithCode(0), "K-3D benchmark completed.*kperf.txt");
    // The report was written by the child process, so the file is the way its contents reach this
    // one.
    std::string report = folder.read(".user-data/talvane/corvane/kperf.txt");
    EXPECT_NE(report.find("Screen resolution: 640*480"), std::string::npos);
}
