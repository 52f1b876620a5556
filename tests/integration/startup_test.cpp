// The real executable on the sample data, headless.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace {
std::vector<std::pair<std::string, std::string>> headless(
    const TempFolder& user, const char* videoDriver = "offscreen")
{
    return {{"SDL_VIDEODRIVER", videoDriver}, {"ALSOFT_DRIVERS", "null"},
        {"XDG_CONFIG_HOME", user.file("config")}, {"XDG_DATA_HOME", user.file("data")},
        {"XDG_RUNTIME_DIR", user.path()}};
}
} // namespace

TEST(StartUp, RunsOnTheSampleDataAndQuitsNormally)
{
    TempFolder user;
    ProgramResult run
        = RunProgram(CORVANE_EXECUTABLE, {"/noabout", "-window"}, headless(user), CORVANE_DATA_ROOT);
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_EQ(run.stderrText, "");
}

TEST(StartUp, AScreenThatCannotOpenEndsWithTheVideoMessage)
{
    TempFolder user;
    ProgramResult run = RunProgram(
        CORVANE_EXECUTABLE, {"/noabout", "-window"}, headless(user, "no-such-driver"), CORVANE_DATA_ROOT);
    EXPECT_EQ(run.status, 7);
    EXPECT_NE(
        run.stderrText.find("CORVANE: Error opening video.\nCheck your display settings!"), std::string::npos)
        << run.stderrText;
}
