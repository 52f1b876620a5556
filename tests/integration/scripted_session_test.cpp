// A session of the sample game as a player plays it, through the game's own outer loop on the real back
// ends, headless: the start-up dialog skipped by "/noabout", Esc skips the front end's intro, 's' on the
// menu starts a new game, the ship turns on an attacker and fires, flies through the gate into the second
// sector, F2 saves the game into slot 1, Esc leaves for the menu, 'l' loads slot 1, F3 loads it again in
// flight, and 'q' quits. Keys reach the game as the keyboard device and SDL deliver them; the harness
// steers by what it reads of the world, as a player steers by what he sees. The clock runs 20 ms a frame,
// so that every run plays the same session. Each step writes what the game reports to stderr, which the
// test matches whole; the sample scripts' flight log, the saved slot and pictures of fixed frames are
// compared afterwards.

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine3d/services.h"
#include "flight/services.h"
#include "game/services.h"
#include "input/services.h"
#include "platform/os/os.h"
#include "script/services.h"
#include "system/services.h"
#include "tests/integration/golden_picture.h"
#include "tests/integration/headless_game.h"
#include "tests/support/temp_folder.h"
#include "tools/images/png.h"
#include "world/services.h"

namespace {
constexpr int kFrameLimit = 20000; // frames of one stage before the test gives up
constexpr uint32_t kFrameMs = 20;
constexpr int kMenuFrame = 40; // the frame of the menu page on which a key chooses
constexpr int kShrink = 4; // the pictures are the back buffer shrunk four times
constexpr int kJumpsGlobal = 12; // the globals of the sample's location 1 by their order
constexpr int kSavesGlobal = 14;
constexpr int kLoadsGlobal = 15;

std::string gUserFolder;
bool gTrace = false;

// The game's clock: 20 ms a frame of the front end or of the flight.
uint32_t clock_ms = 1000;
uint32_t fixed_milliseconds()
{
    return clock_ms;
}
PlatformOs fixed_clock_os;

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

// A key held down from one frame on, let go when the harness no longer asks for it.
struct HeldKey {
    SDL_Scancode scancode;
    bool down = false;

    void hold(bool wanted)
    {
        if (wanted != down)
            push_key(scancode, wanted);
        down = wanted;
    }
};

HeldKey gUp {SDL_SCANCODE_UP}, gDown {SDL_SCANCODE_DOWN}, gLeft {SDL_SCANCODE_LEFT},
    gRight {SDL_SCANCODE_RIGHT};
HeldKey gFire {SDL_SCANCODE_LCTRL};

void let_go_of_all()
{
    for (HeldKey* key : {&gUp, &gDown, &gLeft, &gRight, &gFire})
        key->hold(false);
}

// The back buffer shrunk by averaging, written as a PNG into the user folder.
void write_picture(const char* name)
{
    std::ofstream out(gUserFolder + "/" + name + ".png", std::ios::binary);
    out << images::WritePng(shrunk_back_buffer(kShrink));
}

int32_t global(int index)
{
    return gStoryBase ? gStoryBase->globals[index] : -1;
}

SAObject* player()
{
    return gObjectBase ? gObjectBase->playerShip : nullptr;
}

// The point in the ship's own axes: right, up and ahead, in world units.
struct Bearing {
    double right, up, ahead;

    double distance() const { return std::sqrt(right * right + up * up + ahead * ahead); }
    // The angle off the nose, in radians.
    double off() const { return std::atan2(std::sqrt(right * right + up * up), ahead); }
};

Bearing bearing_of(const SAObject* ship, const Fixed point[3])
{
    const Fixed* r = ship->inst->rotation;
    double d[3];
    for (int k = 0; k < 3; ++k)
        d[k] = (static_cast<double>(point[k]) - ship->inst->position[k]) / kFixedOne;
    auto along = [&](int row) {
        return d[0] * r[row] / kFixedOne + d[1] * r[row + 1] / kFixedOne + d[2] * r[row + 2] / kFixedOne;
    };
    return {along(0), along(3), along(6)};
}

// One axis of the turn: the key towards the point is held while the nose turns slower than the angle
// asks for, the other one while it turns faster, so that the turn slows down before it gets there.
struct TurnAxis {
    HeldKey* towards; // the key that turns the nose towards a positive angle
    HeldKey* away;
    double last = 0;
    bool started = false;

    void follow(double angle)
    {
        const double rate = started ? (angle - last) * 1000.0 / kFrameMs : 0; // radians a second
        last = angle;
        started = true;
        const double wanted = std::clamp(4.0 * angle, -1.5, 1.5); // the rate that closes the angle
        const double push = -(wanted + rate); // the angle shrinks while the nose turns towards it
        towards->hold(push < -0.01);
        away->hold(push > 0.01);
    }
};

TurnAxis gYaw {&gRight, &gLeft};
TurnAxis gPitch {&gDown, &gUp}; // the stick's way: down lifts the nose

// Turns the nose towards the point with the cursor keys: true once it points there within `within`.
bool steer_towards(const SAObject* ship, const Fixed point[3], double within)
{
    const Bearing b = bearing_of(ship, point);
    const double yaw = std::atan2(b.right, b.ahead);
    const double pitch = std::atan2(b.up, std::sqrt(b.right * b.right + b.ahead * b.ahead));
    gYaw.follow(yaw);
    gPitch.follow(pitch);
    static int traced = 0;
    if (gTrace && ++traced % 25 == 0)
        std::fprintf(stderr, "[yaw %.3f pitch %.3f dist %.0f speed %d/%d fired %d hits %d]\n", yaw, pitch,
            b.distance(), ship->speed, ship->desiredSpeed, gObjectBase->lasersFired, gObjectBase->laserHits);
    return b.off() < within;
}

// The throttle moved towards the share of the ship's top speed with 'a' and 'z', a key every third frame.
void hold_speed(SAObject* ship, double share)
{
    static int frame = 0;
    if (++frame % 3)
        return;
    const double top = SA_GetMaxSpeed(ship);
    const double wanted = share * top, step = top / 20;
    if (ship->desiredSpeed < wanted - step / 2)
        type_key(30, 'a');
    else if (ship->desiredSpeed > wanted + step / 2)
        type_key(44, 'z');
}

// The front end: the intro is skipped, the menu starts a new game, then loads the saved one, then quits.
int menuVisits = 0;
int frontEndFrames = 0;
bool inFrontEnd = true;

void front_end_frame(bool firstOfPage)
{
    clock_ms += kFrameMs;
    inFrontEnd = true;
    if (++frontEndFrames > kFrameLimit)
        give_up("front end");
    static int menuFrames = 0;
    if (firstOfPage && frontEndFrames == 1) {
        step(gFEPage == kFirstPage ? "intro" : "no intro");
        type_key(1, 27); // Esc
        return;
    }
    if (gFEPage != kMenuPage)
        return;
    if (firstOfPage)
        menuFrames = 0;
    // The menu is chosen from once it has faded in.
    if (++menuFrames != kMenuFrame)
        return;
    switch (menuVisits++) {
    case 0:
        step("menu");
        write_picture("menu");
        type_key(31, 's');
        break;
    case 1:
        step("menu again");
        type_key(38, 'l');
        break;
    default:
        step("menu at the end");
        type_key(16, 'q');
        break;
    }
}

// The flight, stage by stage; each stage runs a frame and answers true when it is done.
using Stage = bool (*)(int frame);
int stageIndex = 0;
int stageFrames = 0;
int flights = 0;

SAObject* nearest_attacker(const SAObject* ship)
{
    SAObject* best = nullptr;
    double bestDistance = 0;
    for (SAObject* q = SA_FindObjectType(SAC_SHIP, nullptr); q; q = SA_FindObjectType(SAC_SHIP, q)) {
        if (q == ship || q->group != 2 || !q->inst || !SA_IsInSector(q))
            continue;
        const double d = bearing_of(ship, q->inst->position).distance();
        if (!best || d < bestDistance) {
            best = q;
            bestDistance = d;
        }
    }
    return best;
}

bool in_space(int frame)
{
    if (frame < 2)
        return false;
    step(SA_IsInSector(player()) ? "ship in space" : "no ship");
    write_picture("flight");
    if (gTrace)
        for (ListNode* n = SYS_FirstNode(SA_Contents(gObjectBase->sectors[0])); n; n = SYS_NextNode(n)) {
            SAObject* o = SA_ObjectOf(n);
            std::fprintf(stderr, "[object %d type %d size %d at %d %d %d speed %d max %d]\n", o->id,
                o->mainType, o->inst ? o->inst->size : -1, o->inst ? o->inst->position[0] : 0,
                o->inst ? o->inst->position[1] : 0, o->inst ? o->inst->position[2] : 0, o->speed,
                SA_GetMaxSpeed(o));
        }
    return true;
}

// Turns on the nearest attacker and fires the laser at it once it is ahead.
bool fire_at_attacker(int)
{
    SAObject* ship = player();
    if (!ship)
        give_up("fight without a ship");
    SAObject* enemy = nearest_attacker(ship);
    if (!enemy)
        give_up("fight without an attacker");
    if (gObjectBase->lasersFired > 0) {
        let_go_of_all();
        step("fired at an attacker");
        return true;
    }
    gFire.hold(steer_towards(ship, enemy->inst->position, 0.05));
    return false;
}

bool jumped(int)
{
    SAObject* ship = player();
    if (global(kJumpsGlobal) >= 1 && ship && SA_IsInSector(ship)) {
        let_go_of_all();
        step("through the gate");
        return true;
    }
    SAObject* gate = SA_FindObjectType(SAC_GATE, nullptr);
    if (!ship || !gate)
        give_up("way to the gate");
    if (!SA_IsInSector(ship))
        return false;
    steer_towards(ship, gate->inst->position, 0.05);
    hold_speed(ship, 1.0);
    return false;
}

bool saved(int frame)
{
    if (frame == 1) {
        type_key(60, 0); // F2
        return false;
    }
    if (global(kSavesGlobal) < 1)
        return false;
    step("saved");
    type_key(1, 27); // Esc leaves the flight
    return true;
}

bool loaded(int frame)
{
    if (frame < 2)
        return false;
    if (global(kLoadsGlobal) < 1)
        return false;
    SAObject* ship = player();
    step(ship && SA_IsInSector(ship) && global(kJumpsGlobal) == 1 ? "loaded behind the gate"
                                                                  : "loaded elsewhere");
    write_picture("loaded");
    return true;
}

int log_lines()
{
    std::ifstream in(gUserFolder + "/data/talvane/corvane/tal/flight.log");
    int lines = 0;
    for (std::string line; std::getline(in, line);)
        ++lines;
    return lines;
}

// F3 loads slot 1 once more, in flight.
bool loaded_again(int frame)
{
    static int linesBefore = 0;
    if (frame == 1) {
        linesBefore = log_lines();
        type_key(61, 0); // F3
        return false;
    }
    if (log_lines() == linesBefore)
        return false;
    step(SA_IsInSector(player()) ? "loaded again" : "loaded again without a ship");
    type_key(1, 27);
    return true;
}

constexpr Stage kFirstFlight[] = {in_space, fire_at_attacker, jumped, saved};
constexpr Stage kSecondFlight[] = {loaded, loaded_again};

void flight_frame()
{
    clock_ms += kFrameMs;
    if (inFrontEnd) { // each flight starts its stages afresh
        inFrontEnd = false;
        ++flights;
        stageIndex = 0;
        stageFrames = 0;
    }
    const Stage* stages = flights == 1 ? kFirstFlight : kSecondFlight;
    const int count = flights == 1 ? std::size(kFirstFlight) : std::size(kSecondFlight);
    if (stageIndex >= count)
        return;
    if (++stageFrames > kFrameLimit)
        give_up("flight");
    if (stages[stageIndex](stageFrames)) {
        ++stageIndex;
        stageFrames = 0;
    }
}

[[noreturn]] void play(const std::string& user)
{
    gUserFolder = user;
    gTrace = std::getenv("CORVANE_SESSION_TRACE") != nullptr;
    open_headless_game(user, 3);
    fixed_clock_os = *gOs;
    fixed_clock_os.milliseconds = fixed_milliseconds;
    gOs = &fixed_clock_os;
    gSystemBase->lowerFrameRate = 0.0;
    gSystemBase->upperFrameRate = 1e9;
    SYS_SeedRandom(1);
    gFrontEndFrameStart = front_end_frame;
    gFlightFrameStart = flight_frame;
    SYS_MainLoop(); // 'q' ends it with the normal quit
    _exit(4);
}

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

TEST(ScriptedSession, NewGameFireJumpSaveLoadAndQuit)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    TempFolder user;
    EXPECT_EXIT(play(user.path()), testing::ExitedWithCode(0),
        "^intro;menu;ship in space;fired at an attacker;through the gate;saved;menu again;loaded behind the "
        "gate;loaded again;menu at the end;$");

    // The sample scripts' log of the session: the saved game holds the counts of the save, and the load
    // counts on from them.
    EXPECT_EQ(read_file(user.path() + "/data/talvane/corvane/tal/flight.log"),
        "new game place=1 kills=0 docks=0 launches=0 jumps=0 saves=0 loads=0\n"
        "jumped place=2 kills=0 docks=0 launches=0 jumps=1 saves=0 loads=0\n"
        "saved place=2 kills=0 docks=0 launches=0 jumps=1 saves=1 loads=0\n"
        "loaded place=2 kills=0 docks=0 launches=0 jumps=1 saves=1 loads=1\n"
        "loaded place=2 kills=0 docks=0 launches=0 jumps=1 saves=1 loads=1\n");
    const std::string save = read_file(user.path() + "/root/K1.sav");
    EXPECT_GT(save.size(), 1000u) << "slot 1 is saved in the working folder";
    for (const char* name : {"menu", "flight", "loaded"}) {
        const images::Picture drawn = images::ReadPng(read_file(user.path() + "/" + name + ".png"));
        expect_golden_picture(drawn, std::string("session_") + name, 24, user.path());
    }
}
