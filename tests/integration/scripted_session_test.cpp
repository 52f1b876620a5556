// A session of the sample game as a player plays it, through the game's own outer loop on the real back
// ends, headless: the start-up dialog skipped by "/noabout", Esc skips the front end's intro, 's' on the
// menu starts a new game, the ship speeds up and flies, fires its laser, Esc leaves the flight, the front
// end comes back on the menu and 'q' quits. Keys reach the game as the keyboard device and SDL deliver
// them; each step writes what the game reports to stderr, which the test matches whole.

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "flight/services.h"
#include "game/services.h"
#include "input/services.h"
#include "script/services.h"
#include "system/services.h"
#include "tests/integration/headless_game.h"
#include "tests/support/temp_folder.h"
#include "world/services.h"

namespace {
constexpr int kFrameLimit = 30000; // frames of the flight, or of the front end, before the test gives up
constexpr uint32_t kFlyMs = 3000; // the world moves by the clock: time flown at speed before the check

void step(const char* text)
{
    std::fprintf(stderr, "%s;", text);
    std::fflush(stderr);
}

[[noreturn]] void give_up(const char* where)
{
    std::fprintf(stderr, "ran away in the %s\n", where);
    std::fflush(stderr);
    std::_Exit(2);
}

// A key as the keyboard device reads it: the scan code with its character.
void type_key(uint8_t scanCode, int16_t code)
{
    KeyEvent* key = IN_PushKey();
    key->scanCode = scanCode;
    key->code = code;
    key->isVirtualKey = 0;
}

void push_key(SDL_Scancode scancode, bool down)
{
    SDL_Event event = {};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    SDL_PushEvent(&event);
}

bool flown = false;
int frontEndFrames = 0;

void front_end_frame(bool firstOfPage)
{
    if (++frontEndFrames > kFrameLimit)
        give_up("front end");
    if (!firstOfPage)
        return;
    if (frontEndFrames == 1) {
        step(gFEPage == kFirstPage ? "intro" : "no intro");
        type_key(1, 27); // Esc
    } else if (gFEPage == kMenuPage) {
        step(flown ? "menu again" : "menu");
        if (flown)
            type_key(16, 'q');
        else
            type_key(31, 's');
    }
}

int frames = 0;

SAObject* player()
{
    return gObjectBase ? gObjectBase->playerShip : nullptr;
}

// Keys by frame: 'a' held speeds the ship up, it flies for a while, the left Ctrl fires, Esc leaves.
void flight_frame()
{
    if (++frames > kFrameLimit)
        give_up("flight");
    switch (frames) {
    case 2:
        flown = true;
        step(SA_IsInSector(player()) ? "ship in space" : "no ship");
        push_key(SDL_SCANCODE_A, true);
        break;
    case 12:
        push_key(SDL_SCANCODE_A, false);
        step(player() && player()->desiredSpeed > 0 ? "speed up" : "no speed");
        break;
    default:
        break;
    }
    // The world moves by the frames' times: the ship's speed is checked once it has flown for a while.
    static uint32_t flyStart = 0, fireFrame = 0;
    if (frames == 12)
        flyStart = SDL_GetTicks();
    if (frames > 12 && !fireFrame && SDL_GetTicks() - flyStart >= kFlyMs) {
        step(player() && player()->speed > 0 ? "moving" : "standing");
        push_key(SDL_SCANCODE_LCTRL, true);
        fireFrame = frames;
    }
    if (fireFrame && frames == static_cast<int>(fireFrame) + 6) {
        push_key(SDL_SCANCODE_LCTRL, false);
        step(gObjectBase && gObjectBase->lasersFired > 0 ? "fired" : "not fired");
        // Esc typed as the keyboard device delivers it: a key still held down as the flight ends would
        // be dropped by the game's loop frame after frame, until it is let go.
        type_key(1, 27);
    }
}

[[noreturn]] void play(const std::string& user)
{
    open_headless_game(user, 3);
    gFrontEndFrameStart = front_end_frame;
    gFlightFrameStart = flight_frame;
    SYS_MainLoop(); // 'q' ends it with the normal quit
    _exit(4);
}
} // namespace

TEST(ScriptedSession, IntroMenuNewGameFlyFireLeaveAndQuit)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    TempFolder user;
    EXPECT_EXIT(play(user.path()), testing::ExitedWithCode(0),
        "^intro;menu;ship in space;speed up;moving;fired;menu again;$");
}
