// A session of the sample game as a player plays it, through the game's own outer loop on the real back
// ends, headless: the start-up dialog skipped by "/noabout", Esc skips the front end's intro, 's' on the
// menu starts a new game, the ship shoots both attackers down, docks at the station and is launched again,
// flies through the gate into the second sector, F2 saves the game into slot 1, Esc leaves for the menu, 'l'
// loads slot 1, F3 loads it again in flight, and 'q' quits. Keys reach the game as the keyboard device and
// SDL deliver them; the harness steers by what it reads of the world, as a player steers by what he sees. The
// clock runs 20 ms a frame, so that every run plays the same session. Each step writes what the game reports
// to stderr, which the test matches whole; the sample scripts' flight log, the saved slot and pictures of
// fixed frames are compared afterwards.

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
constexpr double kFiringRange = 3; // units: the laser's shots fly about five
constexpr int kKillsGlobal = 9; // the globals of the sample's location 1 by their order
constexpr int kDocksGlobal = 10;
constexpr int kLaunchesGlobal = 11;
constexpr int kJumpsGlobal = 12;
constexpr int kSavesGlobal = 14;
constexpr int kLoadsGlobal = 15;

std::string gUserFolder;
bool gTrace = false; // CORVANE_SESSION_TRACE=1: the steering, the objects and each stage's frames on stderr

// The game's clock: 20 ms a frame of the front end or of the flight.
uint32_t clock_ms = 1000;
uint32_t fixed_milliseconds()
{
    return clock_ms;
}
PlatformOs fixed_clock_os;

int stageFrames = 0;

void step(const char* text)
{
    if (gTrace)
        std::fprintf(stderr, "[%d frames, %u ms]", stageFrames, SDL_GetTicks());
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
        std::fprintf(stderr, "[yaw %.3f pitch %.3f dist %.0f speed %d/%d fired %d hits %d shield %d]\n", yaw,
            pitch, b.distance(), ship->speed, ship->desiredSpeed, gObjectBase->lasersFired,
            gObjectBase->laserHits, SA_GetShield(const_cast<SAObject*>(ship)));
    return b.off() < within;
}

// The throttle moved towards the share of the ship's top speed with 'a' and 'z', a key every third frame;
// true on a frame it types one. Typed keys wait while no cursor key is held, since held keys fill the key
// queue.
bool hold_speed(SAObject* ship, double share)
{
    static int frame = 0;
    if (++frame % 3)
        return false;
    const double top = SA_GetMaxSpeed(ship);
    const double wanted = share * top, step = top / 18;
    const bool faster = ship->desiredSpeed < wanted - step / 2;
    const bool slower = ship->desiredSpeed > wanted + step / 2;
    if (!faster && !slower)
        return false;
    let_go_of_all();
    type_key(faster ? 30 : 44, faster ? 'a' : 'z');
    return true;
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

// The point to turn the nose to so that the laser's shot, which leaves from its mount and flies straight
// ahead, passes through the target: the target less the mount's offset across the nose.
void shot_aim_point(const SAObject* ship, const SAObject* target, Fixed out[3])
{
    const B3DBody* body = B3D_FindLoadedBody(ship->inst->bodyNumber);
    Fixed across[2] = {0, 0};
    if (body && body->laserMountCount > 0 && body->laserMounts)
        for (int k = 0; k < 2; ++k)
            across[k] = SYS_FixMul(body->laserMounts[0].position[k], ship->inst->size);
    const Fixed* r = ship->inst->rotation;
    for (int i = 0; i < 3; ++i)
        out[i] = target->inst->position[i] - SYS_FixMul(across[0], r[i]) - SYS_FixMul(across[1], r[3 + i]);
}

// Closes in on the nearest attacker, stops within the laser's short reach and fires while the shot's
// line passes through it, until both are down.
bool shoot_them_down(int)
{
    SAObject* ship = player();
    if (!ship)
        give_up("fight without a ship");
    static int kills = 0;
    if (global(kKillsGlobal) > kills) {
        kills = global(kKillsGlobal);
        step(kills == 1 ? "shot one down" : "shot the other down");
    }
    if (kills == 2) { // the other one would shoot the ship down
        let_go_of_all();
        return true;
    }
    SAObject* enemy = nearest_attacker(ship);
    if (!enemy)
        give_up("fight without an attacker");
    const double distance = bearing_of(ship, enemy->inst->position).distance();
    if (distance < kFiringRange && ship->desiredSpeed > 0) {
        let_go_of_all();
        type_key(14, 8); // Backspace stops
        return false;
    }
    if (distance >= kFiringRange && hold_speed(ship, distance > 10 ? 1.0 : 0.5))
        return false;
    Fixed aimPoint[3];
    shot_aim_point(ship, enemy, aimPoint);
    const bool onLine = steer_towards(ship, aimPoint, 0.004);
    gFire.hold(onLine && distance < kFiringRange);
    return false;
}

// The station's point in units of its size, in the world (the sample's station is not turned).
void station_point(const SAObject* station, const Fixed local[3], Fixed out[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = station->inst->position[i] + SYS_FixMul(station->inst->size, local[i]);
}

// Flies to the station's approach point, then slowly at its docking point until it lands.
bool docked(int)
{
    static bool approached = false;
    SAObject* ship = player();
    if (global(kDocksGlobal) >= 1) {
        let_go_of_all();
        step(ship && ship->container && ship->container->mainType == SAC_STATION ? "docked"
                                                                                 : "landed elsewhere");
        write_picture("docked");
        return true;
    }
    SAObject* station = SA_FindObjectType(SAC_STATION, nullptr);
    const SABayData* bay = station ? SA_BayData(station) : nullptr;
    if (!ship || !bay || !SA_IsInSector(ship))
        give_up("approach");
    Fixed approach[3], dock[3];
    station_point(station, bay->approachPoint, approach);
    station_point(station, bay->dockPoint, dock);
    if (!approached && bearing_of(ship, approach).distance() < 1)
        approached = true;
    // Slow enough to land once near the docking point.
    const double share = approached ? std::clamp(bearing_of(ship, dock).distance() / 8, 0.2, 1.0) : 1.0;
    if (!hold_speed(ship, share))
        steer_towards(ship, approached ? dock : approach, 0.05);
    return false;
}

// The station launches the ship three seconds after it docked.
bool launched(int frame)
{
    if (frame == 60) // a second in the bay
        write_picture("docked");
    if (global(kLaunchesGlobal) < 1)
        return false;
    step(SA_IsInSector(player()) ? "launched" : "launched nowhere");
    return true;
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
    if (SA_IsInSector(ship) && !hold_speed(ship, 1.0))
        steer_towards(ship, gate->inst->position, 0.05);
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

constexpr Stage kFirstFlight[] = {in_space, shoot_them_down, docked, launched, jumped, saved};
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

TEST(ScriptedSession, NewGameFightDockLaunchJumpSaveLoadAndQuit)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    TempFolder user;
    EXPECT_EXIT(play(user.path()), testing::ExitedWithCode(0),
        "^intro;menu;ship in space;shot one down;shot the other down;docked;launched;through the "
        "gate;saved;menu again;loaded behind the "
        "gate;loaded again;menu at the end;$");

    // The sample scripts' log of the session: the saved game holds the counts of the save, and the load
    // counts on from them.
    EXPECT_EQ(read_file(user.path() + "/data/talvane/corvane/tal/flight.log"),
        "new game place=1 kills=0 docks=0 launches=0 jumps=0 saves=0 loads=0\n"
        "killed place=1 kills=1 docks=0 launches=0 jumps=0 saves=0 loads=0\n"
        "killed place=1 kills=2 docks=0 launches=0 jumps=0 saves=0 loads=0\n"
        "docked place=1 kills=2 docks=1 launches=0 jumps=0 saves=0 loads=0\n"
        "launched place=1 kills=2 docks=1 launches=1 jumps=0 saves=0 loads=0\n"
        "jumped place=2 kills=2 docks=1 launches=1 jumps=1 saves=0 loads=0\n"
        "saved place=2 kills=2 docks=1 launches=1 jumps=1 saves=1 loads=0\n"
        "loaded place=2 kills=2 docks=1 launches=1 jumps=1 saves=1 loads=1\n"
        "loaded place=2 kills=2 docks=1 launches=1 jumps=1 saves=1 loads=1\n");
    const std::string save = read_file(user.path() + "/root/K1.sav");
    EXPECT_GT(save.size(), 1000u) << "slot 1 is saved in the working folder";
    for (const char* name : {"menu", "flight", "docked", "loaded"}) {
        const images::Picture drawn = images::ReadPng(read_file(user.path() + "/" + name + ".png"));
        expect_golden_picture(drawn, std::string("session_") + name, 24, user.path());
    }
}
