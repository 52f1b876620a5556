// The sample location flown by the program's libraries on the real back ends, headless (the offscreen
// video driver, OpenAL's null output), in a process of its own: the program opens every base as it
// starts, then the flight runs as the outer loop would start a new game, under keys pushed as SDL key
// events frame by frame, until the Esc key the sample script maps ends it.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine3d/services.h"
#include "flight/services.h"
#include "game/services.h"
#include "input/services.h"
#include "platform/real_backends.h"
#include "savegame/services.h"
#include "script/services.h"
#include "system/services.h"
#include "tests/integration/headless_game.h"
#include "tests/support/temp_folder.h"
#include "world/services.h"

namespace {
// The sample location's globals the test reads.
constexpr int kPlayerGlobal = 8;
constexpr int kFrameLimit = 3000;

int frames = 0;
std::string seen;

SAObject* player()
{
    return gObjectBase ? gObjectBase->playerShip : nullptr;
}

void note(const std::string& text)
{
    seen += text + ";";
}

// Keys by frame: the cursor up turns the ship, 'a' speeds it up, the left Ctrl fires, the Pause key
// asks the script for a pause and another key ends it, and Esc leaves.
void frame_start()
{
    if (++frames > kFrameLimit) {
        std::fprintf(stderr, "the flight ran away: %s\n", seen.c_str());
        std::fflush(stderr);
        std::_Exit(2);
    }
    // The player's ship of the sample's build, until the scripts' own choice of it is built.
    if (gObjectBase && !gObjectBase->playerShip)
        if (SAObject* ship = SA_FindObject(gStoryBase->globals[kPlayerGlobal])) {
            gObjectBase->playerShip = ship;
            ship->flags = (ship->flags | SAF_PLAYER) & ~SAF_STEERING;
            ship->viewAngle = 0x4000;
        }
    switch (frames) {
    case 1:
        note(std::string("ship ") + (SA_IsInSector(player()) ? "in space" : "missing"));
        push_key(SDL_SCANCODE_UP, true);
        break;
    case 11:
        note(std::string("pitch ") + (player() && player()->pitchSpeed < 0 ? "down" : "level"));
        push_key(SDL_SCANCODE_UP, false);
        push_key(SDL_SCANCODE_A, true);
        break;
    case 21:
        note(std::string("speed ") + (player() && player()->desiredSpeed > 0 ? "up" : "none"));
        push_key(SDL_SCANCODE_A, false);
        push_key(SDL_SCANCODE_LCTRL, true);
        break;
    case 26:
        note(std::string("fired ") + (gObjectBase->lasersFired > 0 ? "yes" : "no"));
        push_key(SDL_SCANCODE_LCTRL, false);
        push_key(SDL_SCANCODE_PAUSE, true);
        break;
    case 40:
        note(std::string("paused ") + ((gObjectBase->baseFlags & SABF_PAUSED) ? "yes" : "no"));
        push_key(SDL_SCANCODE_X, false);
        push_key(SDL_SCANCODE_ESCAPE, true);
        break;
    }
}

int pause_steps = 0;
void pause_step()
{
    if (++pause_steps == 3) {
        note("pause held");
        push_key(SDL_SCANCODE_PAUSE, false);
        push_key(SDL_SCANCODE_X, true);
    }
    if (pause_steps > kFrameLimit) {
        std::fprintf(stderr, "the pause never ended: %s\n", seen.c_str());
        std::fflush(stderr);
        std::_Exit(3);
    }
    SDL_Delay(1);
}

// Keys and saves by frame: the ship speeds up, the game is saved in flight and loaded back two frames
// later, and Esc leaves the loaded flight.
constexpr int16_t kSaveSlot = 42;
int32_t savedPlayer = 0;
int32_t savedLasers = 0;

void save_and_load_frame()
{
    if (++frames > kFrameLimit) {
        std::fprintf(stderr, "the flight ran away: %s\n", seen.c_str());
        std::fflush(stderr);
        std::_Exit(2);
    }
    if (gObjectBase && !gObjectBase->playerShip)
        if (SAObject* ship = SA_FindObject(gStoryBase->globals[kPlayerGlobal])) {
            gObjectBase->playerShip = ship;
            ship->flags = (ship->flags | SAF_PLAYER) & ~SAF_STEERING;
            ship->viewAngle = 0x4000;
        }
    switch (frames) {
    case 1:
        push_key(SDL_SCANCODE_A, true);
        push_key(SDL_SCANCODE_LCTRL, true);
        break;
    case 11:
        push_key(SDL_SCANCODE_A, false);
        push_key(SDL_SCANCODE_LCTRL, false);
        break;
    case 21:
        savedPlayer = player() ? player()->id : 0;
        savedLasers = gObjectBase->lasersFired;
        note(std::string("saved ") + std::to_string(P_Save(0, 0, kSaveSlot, 0)));
        note(std::string("cockpit ")
            + (gCockpitCamera && gHUDElements[HUD_COCKPIT].instance ? "open" : "closed"));
        break;
    case 23:
        note(std::string("loaded ") + std::to_string(P_Load(0, 0, kSaveSlot)));
        note(std::string("player ") + (player() && player()->id == savedPlayer ? "back" : "lost"));
        note(std::string("lasers ")
            + (gObjectBase->lasersFired == savedLasers && savedLasers > 0 ? "kept" : "changed"));
        note(std::string("cockpit ")
            + (gCockpitCamera && B3D_FindInst(gCockpitCamera->id) == gCockpitCamera
                        && gHUDElements[HUD_COCKPIT].instance
                    ? "back"
                    : "lost"));
        break;
    case 30:
        push_key(SDL_SCANCODE_ESCAPE, true);
        break;
    }
}

[[noreturn]] void fly_the_sample(const std::string& user, void (*frameStart)() = frame_start)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    setenv("XDG_CONFIG_HOME", (user + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (user + "/data").c_str(), 1);
    std::filesystem::current_path(CORVANE_DATA_ROOT);
    PLAT_UseRealBackEnds();
    static std::string line = "/noabout -window";
    static char* vector[kMaxArguments + 1];
    const int32_t count = SYS_SplitCommandLine(line.data(), vector);
    SYS_OpenSettings(count, vector);
    SYS_OpenBases();
    gFlightFrameStart = frameStart;
    gFlightPauseStep = pause_step;
    FLY_RunFlight(-1);
    std::fprintf(stderr, "%s frames %d, leave %d, player %d\n", seen.c_str(), frames, gLeaveFlight,
        gObjectBase->playerShip != nullptr);
    std::fflush(stderr);
    char slotFile[256];
    if (SAV_SlotFileName(kSaveSlot, false, slotFile, sizeof slotFile))
        std::filesystem::remove(slotFile);
    std::_Exit(0); // the window system's libraries leak; the unit tests check our own blocks
}
} // namespace

TEST(SampleFlightDeathTest, TheSampleLocationFliesHeadlessUnderScriptedKeysAndEndsOnEsc)
{
    TempFolder user;
    EXPECT_EXIT(fly_the_sample(user.path()), testing::ExitedWithCode(0),
        "ship in space;pitch down;speed up;fired yes;pause held;paused no; frames 40, leave 1, player 0\n$");
}

TEST(SampleFlightDeathTest, TheSampleFlightSavedInFlightLoadsBackAndFliesOn)
{
    TempFolder user;
    EXPECT_EXIT(fly_the_sample(user.path(), save_and_load_frame), testing::ExitedWithCode(0),
        "saved 1;cockpit open;loaded 1;player back;lasers kept;cockpit back; frames 30, leave 1, player "
        "0\n$");
}
