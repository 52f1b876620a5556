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

// The game runs until its user ends it: once the front end's first screenshot is there, it gets SIGTERM,
// which it serves as its normal quit.
ProgramResult run_until_the_front_end(const TempFolder& user, const char* soundDrivers, const char* option)
{
    std::vector<std::string> args = {"/noabout", "-window"};
    if (option)
        args.emplace_back(option);
    return RunProgramUntilReady(CORVANE_EXECUTABLE, args, headless(user, soundDrivers), CORVANE_DATA_ROOT,
        user.file("data/talvane/corvane/kcaps/000001.tga"));
}
} // namespace

TEST(SoundStartUp, TheGameRunsWithTheNullDriverAndWithNoSoundDeviceAtAll)
{
    // "null" mixes into nothing; a driver list naming no driver leaves OpenAL without any device.
    for (const char* drivers : {"null", "no-such-driver"}) {
        SCOPED_TRACE(drivers);
        TempFolder user;
        ProgramResult run = run_until_the_front_end(user, drivers, nullptr);
        EXPECT_EQ(run.status, 0) << run.stderrText;
    }
}

TEST(SoundStartUp, TheOptionsThatSwitchSoundAndMusicOff)
{
    for (const char* option : {"-s", "-m"}) {
        SCOPED_TRACE(option);
        TempFolder user;
        ProgramResult run = run_until_the_front_end(user, "null", option);
        EXPECT_EQ(run.status, 0) << run.stderrText;
    }
}
