// The real executable with and without a sound device: the game runs either way.
#include <gtest/gtest.h>

#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace {
std::vector<std::pair<std::string, std::string>> headless(const TempFolder& user, const char* soundDrivers)
{
    return {{"SDL_VIDEODRIVER", "offscreen"}, {"ALSOFT_DRIVERS", soundDrivers},
        {"XDG_CONFIG_HOME", user.file("config")}, {"XDG_DATA_HOME", user.file("data")},
        {"XDG_RUNTIME_DIR", user.path()}, {"ASAN_OPTIONS", "detect_leaks=0"}};
}
} // namespace

TEST(SoundStartUp, TheGameRunsWithTheNullDriverAndWithNoSoundDeviceAtAll)
{
    // "null" mixes into nothing; a driver list naming no driver leaves OpenAL without any device.
    for (const char* drivers : {"null", "no-such-driver"}) {
        SCOPED_TRACE(drivers);
        TempFolder user;
        ProgramResult run = RunProgram(
            CORVANE_EXECUTABLE, {"/noabout", "-window"}, headless(user, drivers), CORVANE_DATA_ROOT);
        EXPECT_EQ(run.status, 0) << run.stderrText;
    }
}

TEST(SoundStartUp, TheOptionsThatSwitchSoundAndMusicOff)
{
    for (const char* option : {"-s", "-m"}) {
        SCOPED_TRACE(option);
        TempFolder user;
        ProgramResult run = RunProgram(
            CORVANE_EXECUTABLE, {"/noabout", "-window", option}, headless(user, "null"), CORVANE_DATA_ROOT);
        EXPECT_EQ(run.status, 0) << run.stderrText;
    }
}
