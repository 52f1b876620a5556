#include "game/entry.h"

#include <gtest/gtest.h>

#include "flight/flight_loop.h"
#include "graphics2d/screen.h"
#include "graphics2d/screen_resources.h"
#include "input/key_queue.h"
#include "location/location.h"
#include "platform/os/scripted_os.h"
#include "script/library_names.h"
#include "script/story_base.h"
#include "system/exit.h"
#include "system/memory.h"
#include "system/system_base.h"
#include "tests/support/screen_fonts.h"
#include "tests/support/temp_folder.h"
#include "tests/support/windowed_screen.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {
std::vector<std::string> split(const std::string& line)
{
    std::string text = line;
    char* vector[kMaxArguments + 1];
    int32_t count = SYS_SplitCommandLine(text.data(), vector);
    std::vector<std::string> args(vector, vector + count);
    EXPECT_EQ(vector[count], nullptr);
    return args;
}
} // namespace

TEST(CommandLine, SplitsAtEveryBlank)
{
    struct Case {
        std::string line;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"", {"WinCalled", ""}},
        {"a  b", {"WinCalled", "a", "", "b"}},
        {"/noabout -window", {"WinCalled", "/noabout", "-window"}},
        {"x ", {"WinCalled", "x", ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(split(c.line), c.args) << "line: \"" << c.line << '"';
}

TEST(CommandLine, StopsAfterTwentyNineEntries)
{
    std::string line(30, ' ');
    std::vector<std::string> args = split(line);
    ASSERT_EQ(args.size(), 29u);
    EXPECT_EQ(args[28], std::string(3, ' ')); // 27 blanks cut, the rest stays in the last entry
}

namespace {
using OuterLoop = WindowedScreenTest;
} // namespace

TEST_F(OuterLoop, ChoicesRunTheFlightOrAViewerOrQuit)
{
    struct Case {
        int16_t choice;
        int32_t page;
    };
    // Each flight is left in its first frame, as the options menu's leave command would; a flight moves
    // the front end to the main-menu page. The viewers run their location's logic steps, so the window is
    // active (the message pump does not wait), and an Esc typed beforehand ends them.
    const Case cases[] = {{1, 2126}, {10, 2126}, {19, 2126}, {20, 2126}, {2, 898}, {4, 898}, {3, -1}, {0, -1},
        {-1, -1}, {5, -1}, {9, -1}, {21, -1}};
    gFlightFrameStart = [] { gLeaveFlight = 1; };
    gAppActive = 1;
    testing::internal::CaptureStdout(); // the viewers' location is not in the test folder
    for (const Case& c : cases) {
        if (c.choice == 2 || c.choice == 4)
            IN_QueueKey(27, 0);
        EXPECT_EQ(SYS_ActOnChoice(c.choice, 898), c.page) << "choice " << c.choice;
    }
    gSystemBase->language = kLanguageGerman;
    EXPECT_EQ(SYS_ActOnChoice(1, 898), 2221);
    testing::internal::GetCapturedStdout();
    gAppActive = 0;
    gFlightFrameStart = nullptr;
}

TEST(StartUpDeathTest, RunsToTheFrontEndWhichEndsWithFileNotFoundWithoutItsPages)
{
    // With the scripted back end the window comes up active; the folder holds the screen's fonts but no
    // page of the front end, which ends the game as a missing file does, naming the page.
    TempFolder folder(true);
    WriteScreenFonts(folder);
    char line[] = "/noabout -window";
    EXPECT_EXIT(
        {
            char* vector[kMaxArguments + 1];
            int32_t count = SYS_SplitCommandLine(line, vector);
            SYS_Main(count, vector);
        },
        testing::ExitedWithCode(1),
        "^The front end cannot show page 898: cut/00898.bod cannot be read.*File not found.");
}

TEST(StartUpDeathTest, LowMemoryWarnsAndQuits)
{
    char line[] = "/noabout";
    scripted_os_reset();
    scripted_os().availableMemory = 0x4000000 - 1;
    EXPECT_EXIT(
        {
            char* vector[kMaxArguments + 1];
            int32_t count = SYS_SplitCommandLine(line, vector);
            SYS_Main(count, vector);
        },
        testing::ExitedWithCode(0), "Your machine is low on virtual memory");
    scripted_os_reset();
}

namespace {
// Opens the settings from a command line (kept alive for the SystemBase's argument vector).
void open_settings_from(const char* line)
{
    static std::string text;
    static char* vector[kMaxArguments + 1];
    text = line;
    int32_t count = SYS_SplitCommandLine(text.data(), vector);
    SYS_OpenSettings(count, vector);
}
} // namespace

TEST(StartUpOptions, ReadTheProgramOptions)
{
    struct Case {
        const char* line;
        int16_t location;
        bool profi;
    };
    const Case cases[] = {
        {"/noabout", 1, false},
        {"/noabout /location 7", 7, false},
        {"-NOABOUT -Location 12 /PROFI", 12, true},
        {"/noabout /location", 1, false},
        {"/noabout /location x", 0, false},
    };
    for (const Case& c : cases) {
        TempFolder folder(true); // no settings file: the defaults stand
        gStartLocation = 1;
        scripted_os_reset();
        open_settings_from(c.line);
        EXPECT_EQ(gStartLocation, c.location) << c.line;
        EXPECT_EQ((gSystemBase->runFlags2 & RUN2_PROFI) != 0, c.profi) << c.line;
        EXPECT_EQ(gSystemBase->keyMapping[0], 0x20021u);
        EXPECT_EQ(gSystemBase->keyMapping[15], 0x180110u);
        EXPECT_EQ(gSystemBase->inputFlags & 0x200000u, 0x200000u);
        SYS_CloseSystemBase(1);
    }
}

TEST(StartUpDeathTest, NoFastMemoryOptionTurnsThePoolOff)
{
    // In a process of its own: the switch must come before the first block.
    EXPECT_EXIT(
        {
            open_settings_from("/noabout -NoFastMem");
            std::fputs(gFastMemory ? "pool\n" : "heap\n", stderr);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "heap");
}

namespace {
void report_low_priority()
{
    std::fputs("low priority\n", stderr);
}
[[noreturn]] void run_with(std::vector<std::string> args)
{
    static PlatformOs os = kScriptedOs;
    os.setLowPriority = report_low_priority;
    gOs = &os;
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    SYS_RunFromCommandLine(static_cast<int>(argv.size()), argv.data());
}
} // namespace

TEST(StartUpDeathTest, LowPriorityOptionIsMatchedWithoutRegardToCase)
{
    TempFolder folder(true);
    WriteScreenFonts(folder);
    // The folder has no front-end pages: the run goes on from the option to the front end, which ends it.
    EXPECT_EXIT(run_with({"corvane", "/noabout", "-LOWPRI"}), testing::ExitedWithCode(1),
        "^low priority\nThe front end cannot show page 898");
    EXPECT_EXIT(
        run_with({"corvane", "/noabout"}), testing::ExitedWithCode(1), "^The front end cannot show page 898");
}

namespace {
[[noreturn]] void open_everything_and_check_slots()
{
    open_settings_from("/noabout -window");
    SYS_OpenBases();
    int filled = 0;
    for (int slot = 0; slot < kLibrarySlotCount; ++slot) {
        const LibrarySlot& entry = gStoryBase->slots[slot];
        if (entry.names != kLibraryNameTables[slot]) {
            std::fprintf(stderr, "slot %d has the wrong name table\n", slot);
            std::exit(1);
        }
        if (entry.names && !entry.dispatcher) {
            std::fprintf(stderr, "slot %d has names but no dispatcher\n", slot);
            std::exit(1);
        }
        filled += entry.names != nullptr;
    }
    std::fprintf(stderr, "%d library slots filled\n", filled);
    std::exit(0);
}
} // namespace

TEST(StartUpDeathTest, AFontThatDoesNotOpenEndsTheStartUpWithFileNotFound)
{
    // A missing sheet, and a width table shorter than the sheet's glyphs, which opens as missing.
    for (const char* broken : {"missing", "short table"}) {
        TempFolder folder(true);
        WriteScreenFonts(folder);
        if (std::string(broken) == "missing")
            std::remove(folder.file("F/bz16.img").c_str());
        else
            folder.write("F/Helv13.siz", std::string(222, '\x04'));
        char line[] = "/noabout -window";
        EXPECT_EXIT(
            {
                char* vector[kMaxArguments + 1];
                int32_t count = SYS_SplitCommandLine(line, vector);
                SYS_Main(count, vector);
            },
            testing::ExitedWithCode(1), "File not found")
            << broken;
    }
}

TEST(StartUpDeathTest, EveryBaseRegistersItsLibrary)
{
    TempFolder folder(true);
    WriteScreenFonts(folder);
    EXPECT_EXIT(open_everything_and_check_slots(), testing::ExitedWithCode(0), "^9 library slots filled");
}
