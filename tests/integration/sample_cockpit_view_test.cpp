// One frame of the sample location flown headless in the cockpit view, as the player sees it: the
// flight runs in a process of its own on the real back ends, which writes the back buffer of an early
// frame on a clock of fixed frame times, shrunk four times by averaging, into a file; the test compares it
// with its golden picture (CORVANE_UPDATE_GOLDEN=1 writes it anew).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "flight/services.h"
#include "game/services.h"
#include "graphics2d/services.h"
#include "platform/os/os.h"
#include "platform/real_backends.h"
#include "script/services.h"
#include "system/services.h"
#include "tests/integration/golden_picture.h"
#include "tests/support/temp_folder.h"
#include "tools/images/png.h"
#include "world/services.h"

namespace {
constexpr int kPlayerGlobal = 8;
// The frame whose start reads the back buffer: the frames before it are drawn and presented.
constexpr int kPictureFrame = 4;
constexpr int kShrink = 4;

int frames = 0;
std::string picture_file;

// The flight's clock: 20 ms a frame, so that every run draws the same picture.
uint32_t clock_ms = 1000;
uint32_t fixed_milliseconds()
{
    return clock_ms;
}
PlatformOs fixed_clock_os;

void frame_start()
{
    ++frames;
    clock_ms += 20;
    // The player's ship of the sample's build, until the scripts' own choice of it is built.
    if (gObjectBase && !gObjectBase->playerShip)
        if (SAObject* ship = SA_FindObject(gStoryBase->globals[kPlayerGlobal])) {
            gObjectBase->playerShip = ship;
            ship->flags = (ship->flags | SAF_PLAYER) & ~SAF_STEERING;
            ship->viewAngle = 0x4000;
        }
    if (frames < kPictureFrame)
        return;
    const images::Picture p = shrunk_back_buffer(kShrink);
    // The frames before were drawn in the cockpit view when the ship is in space, no outer camera is, and
    // the cockpit body shows.
    SAObject* ship = gObjectBase ? gObjectBase->playerShip : nullptr;
    SAObject* camera = gObjectBase ? gObjectBase->cameraObject : nullptr;
    const bool cockpit = ship && SA_IsInSector(ship) && !(camera && camera->inst && SA_IsInSector(camera))
        && gHUDElements[HUD_COCKPIT].shown;
    {
        std::ofstream out(picture_file, std::ios::binary);
        out << images::WritePng(p);
    }
    std::fprintf(stderr, "view %s, %dx%d\n", cockpit ? "cockpit" : "other", p.width, p.height);
    std::fflush(stderr);
    std::_Exit(0); // the window system's libraries leak; the unit tests check our own blocks
}

[[noreturn]] void fly_to_the_picture(const std::string& user)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    setenv("XDG_CONFIG_HOME", (user + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (user + "/data").c_str(), 1);
    picture_file = user + "/frame.png";
    std::filesystem::current_path(CORVANE_DATA_ROOT);
    PLAT_UseRealBackEnds();
    fixed_clock_os = *gOs;
    fixed_clock_os.milliseconds = fixed_milliseconds;
    gOs = &fixed_clock_os;
    static std::string line = "/noabout -window";
    static char* vector[kMaxArguments + 1];
    const int32_t count = SYS_SplitCommandLine(line.data(), vector);
    SYS_OpenSettings(count, vector);
    SYS_OpenBases();
    // Any frame rate is within bounds, so the detail level stays where the settings put it; the random
    // numbers start from a fixed seed.
    gSystemBase->lowerFrameRate = 0.0;
    gSystemBase->upperFrameRate = 1e9;
    SYS_SeedRandom(1);
    gFlightFrameStart = frame_start;
    FLY_RunFlight(-1);
    std::fprintf(stderr, "the flight ended before its picture\n");
    std::fflush(stderr);
    std::_Exit(1);
}
} // namespace

TEST(SampleCockpitViewDeathTest, AnEarlyFrameOfTheSampleFlightInTheCockpitViewMatchesItsPicture)
{
    TempFolder user;
    EXPECT_EXIT(fly_to_the_picture(user.path()), testing::ExitedWithCode(0), "view cockpit, 160x120\n$");
    std::ifstream in(user.file("frame.png"), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    ASSERT_FALSE(bytes.str().empty());
    expect_golden_picture(images::ReadPng(bytes.str()), "sample_cockpit_view", 8, user.path());
}
