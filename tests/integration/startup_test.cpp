// The real executable on the sample data, headless.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>

#include "system/scramble.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace {
std::vector<std::pair<std::string, std::string>> headless(
    const TempFolder& user, const char* videoDriver = "offscreen")
{
    return {{"SDL_VIDEODRIVER", videoDriver}, {"ALSOFT_DRIVERS", "null"},
        {"XDG_CONFIG_HOME", user.file("config")}, {"XDG_DATA_HOME", user.file("data")},
        {"XDG_RUNTIME_DIR", user.path()},
        // The window system's libraries leak in a sanitizer build; the unit tests check our own blocks.
        {"ASAN_OPTIONS", "detect_leaks=0"}};
}

// The game runs until its user ends it. The front end's location takes screenshot 1 as it starts (the
// capture pattern defaults to the kcaps folder), so once that file is there the front end is up and the
// game is ended as a user's system ends it: SIGTERM, which it serves as its normal quit. A screenshot
// left by an earlier run is removed first, so only this run's own one counts.
ProgramResult run_until_the_front_end(const TempFolder& user)
{
    const std::string screenshot = user.file("data/talvane/corvane/kcaps/000001.tga");
    std::filesystem::remove(screenshot);
    return RunProgramUntilReady(
        CORVANE_EXECUTABLE, {"/noabout", "-window"}, headless(user), CORVANE_DATA_ROOT, screenshot);
}
} // namespace

TEST(StartUp, RunsOnTheSampleDataAndQuitsNormally)
{
    TempFolder user;
    ProgramResult run = run_until_the_front_end(user);
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_EQ(run.stderrText, "");
    // The normal quit wrote the settings: the first run has no owner name to fall back on, so three
    // of the 31 values are left out.
    std::string settings = user.read("config/talvane/corvane/settings.reg");
    ASSERT_FALSE(settings.empty());
    EXPECT_EQ(settings.rfind("#corvane-settings 1\n", 0), 0u) << settings;
    EXPECT_EQ(std::count(settings.begin(), settings.end(), '\n'), 1 + 28) << settings;
    EXPECT_NE(settings.find("SYSVIDEOFLAGS"), std::string::npos);
    EXPECT_NE(settings.find("KEYMAPPING"), std::string::npos);
}

TEST(StartUp, ASecondRunReadsTheSettingsItWrote)
{
    TempFolder user;
    ASSERT_EQ(run_until_the_front_end(user).status, 0);
    std::string first = user.read("config/talvane/corvane/settings.reg");
    ProgramResult again = run_until_the_front_end(user);
    EXPECT_EQ(again.status, 0) << again.stderrText;
    EXPECT_FALSE(user.read("config/talvane/corvane/settings.reg").empty());
    EXPECT_NE(first.find("MODVOLUME"), std::string::npos);
}

TEST(StartUp, TheFrontEndsScreenshotLandsInTheUserDataFolder)
{
    // The front end's location asks for screenshot 1 through the D_ library; the capture pattern is
    // the stored default.
    TempFolder user;
    user.write("config/talvane/corvane/settings.reg",
        "#corvane-settings 1\nCAPTUREFOLDER sz \"c:\\\\kcaps\\\\%06d.tga\"\n");
    ProgramResult run = run_until_the_front_end(user);
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_EQ(run.stderrText, "");
    const std::string shot = user.read("data/talvane/corvane/kcaps/000001.tga");
    // 640 x 480 in 16 bits, true colour, first row at the top, the pixels as 5-5-5 words.
    ASSERT_EQ(shot.size(), 18u + 640 * 480 * 2);
    EXPECT_EQ(shot.substr(0, 18), std::string("\0\0\2\0\0\0\0\x18\0\0\0\0\x80\x02\xe0\x01\x10\x20", 18));
    EXPECT_FALSE(std::filesystem::exists(user.file("data/talvane/corvane/kcaps/000002.tga")));
    // The data root is left as it was.
    EXPECT_FALSE(std::filesystem::exists(std::string(CORVANE_DATA_ROOT) + "/kcaps"));
}

TEST(StartUp, TheStartUpShowsTheLoadingPictureOverTheWholeScreen)
{
    // The front end's screenshot is taken while the loading picture, 80 x 60 stretched over 640 x 480,
    // is still on the screen: its planet (e0a040, at 52..63 x 8..19) and its bar (2060c0, at 8..71 x
    // 46..51).
    TempFolder user;
    user.write("config/talvane/corvane/settings.reg",
        "#corvane-settings 1\nCAPTUREFOLDER sz \"c:\\\\kcaps\\\\%06d.tga\"\n");
    ProgramResult run = run_until_the_front_end(user);
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const std::string shot = user.read("data/talvane/corvane/kcaps/000001.tga");
    ASSERT_EQ(shot.size(), 18u + 640 * 480 * 2);
    // A 5-5-5 pixel widened to 8 bits a channel.
    auto pixel = [&](int x, int y) {
        const size_t at = 18 + (static_cast<size_t>(y) * 640 + x) * 2;
        const unsigned v = static_cast<uint8_t>(shot[at]) | static_cast<uint8_t>(shot[at + 1]) << 8;
        return std::array<int, 3> {static_cast<int>((v >> 10 & 31) << 3),
            static_cast<int>((v >> 5 & 31) << 3), static_cast<int>((v & 31) << 3)};
    };
    struct Case {
        int x, y;
        std::array<int, 3> rgb;
    };
    const Case cases[] = {{464, 112, {0xe0, 0xa0, 0x40}}, {320, 392, {0x20, 0x60, 0xc0}}};
    for (const Case& c : cases) {
        const std::array<int, 3> got = pixel(c.x, c.y);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(got[i], c.rgb[i], 24) << c.x << "," << c.y << " channel " << i;
    }
}

TEST(StartUp, AStoredModeTheScreenCannotOpenGivesWayToTheDefault)
{
    const char* modes[] = {
        "SYSVIDEOMODE hex 00 00 e0 01 10 00 00 00 00 00 00 00\n", // 0 x 480
        "SYSVIDEOMODE hex 01 20 e0 01 10 00 00 00 00 00 00 00\n", // 8193 x 480
        "SYSVIDEOMODE hex 80 02 e0 01 07 00 00 00 00 00 00 00\n", // 7 bits
    };
    for (const char* mode : modes) {
        TempFolder user;
        user.write("config/talvane/corvane/settings.reg", std::string("#corvane-settings 1\n") + mode);
        ProgramResult run = run_until_the_front_end(user);
        EXPECT_EQ(run.status, 0) << mode << run.stderrText;
        EXPECT_EQ(run.stderrText, "") << mode;
        // The mode the game ran with is saved in place of the one it could not use.
        EXPECT_NE(user.read("config/talvane/corvane/settings.reg")
                      .find("SYSVIDEOMODE hex 80 02 e0 01 10 00 00 00 00 00 00 00\n"),
            std::string::npos)
            << mode;
    }
}

TEST(StartUp, ADamagedSettingsFileIsMovedAsideAndTheGameRuns)
{
    TempFolder user;
    user.write("config/talvane/corvane/settings.reg", "SYSVIDEOMODE hex 00 04 00 03 10 00\n");
    ProgramResult run = run_until_the_front_end(user);
    EXPECT_EQ(run.status, 0) << run.stderrText;
    const std::string path = user.file("config/talvane/corvane/settings.reg");
    EXPECT_EQ(run.stderrText,
        "settings: " + path + " is damaged (it has no header line); moved it aside to " + path
            + ".damaged\n");
    EXPECT_EQ(
        user.read("config/talvane/corvane/settings.reg.damaged"), "SYSVIDEOMODE hex 00 04 00 03 10 00\n");
    EXPECT_EQ(user.read("config/talvane/corvane/settings.reg").rfind("#corvane-settings 1\n", 0), 0u);
}

TEST(StartUp, ACatalogueThatCannotLoadIsNamedBeforeTheSystemBaseMessage)
{
    TempFolder user;
    TempFolder root;
    std::string index = "title\nA one\n";
    SYS_ScrambleBytes(index.data(), index.size(), kIndexScrambleKey);
    root.write("01.cat", index);
    root.write("01.dat", "a");
    ProgramResult run = RunProgram(CORVANE_EXECUTABLE, {"/noabout", "-window"}, headless(user), root.path());
    EXPECT_EQ(run.status, 5);
    EXPECT_EQ(run.stderrText.rfind("The catalogue 01.cat does not load: line 2 is malformed.\n", 0), 0u)
        << run.stderrText;
    EXPECT_NE(run.stderrText.find("Error opening SystemBase."), std::string::npos) << run.stderrText;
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

TEST(StartUp, AFolderWithoutTheGameDataEndsWithFileNotFound)
{
    // Started where its data is not: the screen's fonts are the first files it cannot go on without.
    TempFolder user;
    TempFolder root;
    ProgramResult run = RunProgram(CORVANE_EXECUTABLE, {"/noabout", "-window"}, headless(user), root.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(
        run.stderrText.find("The screen's fonts do not load: the folder F/ is missing or damaged (the game "
                            "runs in the folder of its data, here "
            + root.path() + ")\n"),
        std::string::npos)
        << run.stderrText;
    EXPECT_NE(run.stderrText.find("CORVANE: File not found.\n"), std::string::npos) << run.stderrText;
}
