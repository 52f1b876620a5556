// Whole flights of the program's bases on the scripted devices, each in a process of its own: the
// program opens every base as it starts, then flies a test location under keys held frame by frame on
// the scripted input device and an injected clock of 20 ms a frame, and tells what it saw on stderr.

#include "flight/flight_loop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "engine3d/services.h"
#include "flight/cockpit.h"
#include "flight/flight_input.h"
#include "flight/front_end.h"
#include "game/services.h"
#include "input/services.h"
#include "platform/dinput/scripted_dinput.h"
#include "platform/os/scripted_os.h"
#include "script/services.h"
#include "system/services.h"
#include "tests/support/screen_fonts.h"
#include "tests/support/temp_folder.h"
#include "tools/scasm/assembler.h"
#include "world/services.h"

namespace {
// The test location: "Build" makes a sector with a fighter, "Input" leaves on Esc and counts the
// other keys, "NotifyPause" pauses the world and counts both kinds.
constexpr const char* kLocation = R"(
.global ship = 0
.global inputs = 0
.global lastKey = 0
.global pauses = 0
.global resumes = 0
.global runs = 0
.global ended = 0
.global mode = 0
.global station = 0
.func _Init(location)
    reserve auto
    return 1
.endf
.object 2000
    .func BuildStaticData()
        reserve auto
        return 1
    .endf
    .func Build(mode)
        reserve auto
        load $mode
        store @mode
        drop
        lib "SA_AllocObject", 1, 0
        drop
        lib "SA_AllocObject", 7, 1
        store @ship
        drop
        lib "SA_StartObject", @ship
        drop
        lib "SA_AllocObject", 5, 0
        store @station
        drop
        lib "SA_StartObject", @station
        drop
        return 1
    .endf
    .func Destroy()
        reserve auto
        load @ended
        push 1
        add
        store @ended
        drop
        return 1
    .endf
    .func DestroyStaticData()
        reserve auto
        return 1
    .endf
.endobj
.object 2100 parent=2000
    .func Init2(text)
        reserve auto
        return 1
    .endf
    .func Run(start)
        reserve auto
        load @runs
        push 1
        add
        store @runs
        drop
        return 1
    .endf
    .func Stop()
        reserve auto
        return 1
    .endf
    .func Exit()
        reserve auto
        return 1
    .endf
    .func Input(key)
        reserve auto
        load $key
        store @lastKey
        drop
        load $key
        push 27
        eq
        jz stay
        push -1
        return
    stay:
        load @inputs
        push 1
        add
        store @inputs
        drop
        return 0
    .endf
    .func NotifyPause(on)
        reserve auto
        load $on
        jz resume
        lib "SA_SetPause"
        drop
        load @pauses
        push 1
        add
        store @pauses
        drop
        return 0
    resume:
        load @resumes
        push 1
        add
        store @resumes
        drop
        return 0
    .endf
.endobj
)";
enum Global { kShip, kInputs, kLastKey, kPauses, kResumes, kRuns, kEnded, kMode, kStation };

constexpr int kDikEsc = 1;
constexpr int kDikA = 30;
constexpr int kDikX = 45;
constexpr int kDikLeftCtrl = 29;
constexpr int kDikUp = 200;
constexpr int kDikPause = 197;
constexpr int kFrameLimit = 2000; // a runaway flight ends the child with a failure

// What a flight's frames do and what they saw.
struct Flight {
    int frame = 0;
    int pauseSteps = 0;
    bool pausing = false; // the pause loop runs
    std::function<void(Flight&)> script;
    std::string seen;
    int32_t global(Global g) const { return gStoryBase ? gStoryBase->globals[g] : -99; }
    SAObject* ship() const { return gObjectBase ? gObjectBase->playerShip : nullptr; }
    static void hold(int dik, bool down) { scripted_dinput_hold(dik, down); }
    void note(const std::string& text) { seen += text + ";"; }
};
Flight* flight = nullptr;
// The report tells whether a screenshot request is left over.
bool fly_and_report_screenshot = false;

void frame_start()
{
    scripted_os().clock += 20;
    flight->pausing = false;
    if (++flight->frame > kFrameLimit) {
        std::fprintf(stderr, "the flight ran away: %s\n", flight->seen.c_str());
        std::exit(2);
    }
    // The player's ship of the script's build, until the scripts can name it themselves.
    if (gObjectBase && !gObjectBase->playerShip)
        if (SAObject* ship = SA_FindObject(flight->global(kShip))) {
            gObjectBase->playerShip = ship;
            ship->flags = (ship->flags | SAF_PLAYER) & ~SAF_STEERING;
            ship->viewAngle = 0x4000;
        }
    flight->script(*flight);
}

void pause_step()
{
    scripted_os().clock += 20;
    flight->pausing = true;
    if (++flight->pauseSteps > kFrameLimit) {
        std::fprintf(stderr, "the pause never ended: %s\n", flight->seen.c_str());
        std::exit(3);
    }
    flight->script(*flight);
}

void open_program(const TempFolder& folder)
{
    WriteScreenFonts(folder);
    const scasm::Assembly assembly = scasm::assemble(kLocation);
    if (!assembly.ok()) {
        std::fprintf(stderr, "%s\n", assembly.messages().c_str());
        std::exit(4);
    }
    folder.write("L/001.obj", assembly.program);
    folder.write("L/001.pch", assembly.stackFile);
    scripted_os_reset();
    scripted_dinput_reset();
    scripted_dinput().available = true;
    static std::string line = "/noabout -window";
    static char* vector[kMaxArguments + 1];
    const int32_t count = SYS_SplitCommandLine(line.data(), vector);
    SYS_OpenSettings(count, vector);
    SYS_OpenBases();
    gAppActive = 1;
    gInputBase->flags |= INF_NEVER_BLOCK;
    // Any frame rate is within bounds, so the quality control keeps the detail level and both flights draw
    // (and hold) alike.
    gSystemBase->lowerFrameRate = 0.0;
    gSystemBase->upperFrameRate = 1e9;
}

// Flies the test location twice from a new game under the script and prints what the second flight
// saw, the blocks it left over and the state after its end; the child then ends normally.
[[noreturn]] void fly(const std::function<void(Flight&)>& script)
{
    TempFolder folder(true);
    open_program(folder);
    Flight state;
    gFlightFrameStart = frame_start;
    gFlightPauseStep = pause_step;
    flight = &state;
    auto run = [&] {
        state = Flight {};
        state.script = script;
        for (int dik = 0; dik < kDikCount; ++dik)
            scripted_dinput_hold(dik, false);
        FLY_RunFlight(-1);
    };
    // The first flight makes what lives as long as the bases (the flare check scene, the caches); the
    // second must give back every block it takes.
    run();
    SYS_FlushMemCaches();
    const uint64_t before = gAllocatedBytes;
    run();
    SYS_FlushMemCaches();
    int scenes = 0;
    for (B3DScene* scene : gSceneSlots->scenes)
        scenes += scene != nullptr;
    std::fprintf(stderr, "%s frames %d, leaked %lld, scenes %d, player %d, leave %d%s\n", state.seen.c_str(),
        state.frame, static_cast<long long>(gAllocatedBytes - before), scenes,
        gObjectBase->playerShip != nullptr, gLeaveFlight,
        fly_and_report_screenshot ? (gScreenshotRequest ? ", screenshot 1" : ", screenshot 0") : "");
    std::exit(0);
}
} // namespace

TEST(FlightLoopDeathTest, AFlightTurnsSpeedsUpPausesResumesAndLeavesOnEsc)
{
    EXPECT_EXIT(fly([](Flight& f) {
        if (f.pausing) { // inside the pause: the held key repeats, then another key ends it
            if (f.pauseSteps == 1)
                f.note("paused " + std::to_string(gObjectBase->baseFlags & SABF_PAUSED) + " after "
                    + std::to_string(f.global(kPauses)));
            if (f.pauseSteps == 4) {
                Flight::hold(kDikPause, false);
                Flight::hold(kDikX, true);
            }
            return;
        }
        switch (f.frame) {
        case 1:
            f.note("runs " + std::to_string(f.global(kRuns)) + " mode " + std::to_string(f.global(kMode)));
            Flight::hold(kDikUp, true);
            break;
        case 6:
            f.note(std::string("pitch ") + (f.ship() && f.ship()->pitchSpeed < 0 ? "down" : "level"));
            Flight::hold(kDikUp, false);
            Flight::hold(kDikA, true);
            break;
        case 11:
            f.note(std::string("speed ") + (f.ship() && f.ship()->desiredSpeed > 0 ? "up" : "none"));
            Flight::hold(kDikA, false);
            Flight::hold(kDikLeftCtrl, true);
            break;
        case 14:
            Flight::hold(kDikLeftCtrl, false);
            Flight::hold(kDikPause, true);
            break;
        case 20:
            f.note("resumed " + std::to_string(f.global(kResumes)) + " paused "
                + std::to_string(gObjectBase->baseFlags & SABF_PAUSED) + " last "
                + std::to_string(f.global(kLastKey)));
            Flight::hold(kDikX, false);
            Flight::hold(kDikEsc, true);
            break;
        }
    }),
        testing::ExitedWithCode(0),
        // The script's globals live on from the first flight.
        "^runs 2 mode -1;pitch down;speed up;paused 1 after 2;resumed 2 paused 0 last 120; frames 20, "
        "leaked 0, scenes 0, player 0, leave 1\n$");
}

namespace {
// The frame statistics: the passes and each phase's sum.
std::string statistics()
{
    const FlightFrameStatistics& s = gFlightFrameStatistics;
    return "frames " + std::to_string(s.frames) + " world " + std::to_string(s.worldStep) + " scripts "
        + std::to_string(s.scripts) + " rendering " + std::to_string(s.rendering) + " present "
        + std::to_string(s.present);
}
} // namespace

TEST(FlightLoopDeathTest, TheFrameStatisticsStartClearedAndSumEveryPhaseOfEveryPass)
{
    // Each reading of the measuring clock moves it on by 7 us, so a phase takes 7 us a pass. The first
    // flight leaves its sums behind; the second starts from none. The world step is not run, nor timed,
    // while the world is paused.
    EXPECT_EXIT(fly([](Flight& f) {
        scripted_os().microsecondStep = 7;
        if (f.pausing) { // the flight input pauses until a key comes
            Flight::hold(kDikX, true);
            return;
        }
        if (f.frame == 1 || f.frame == 2 || f.frame == 4 || f.frame == 6)
            f.note(statistics());
        if (f.frame == 4)
            gObjectBase->baseFlags |= SABF_PAUSED;
        if (f.frame == 5)
            Flight::hold(kDikX, false);
        if (f.frame == 6)
            Flight::hold(kDikEsc, true);
    }),
        testing::ExitedWithCode(0),
        "^frames 0 world 0 scripts 0 rendering 0 present 0;frames 1 world 7 scripts 7 rendering 7 present 7;"
        "frames 3 world 21 scripts 21 rendering 21 present 21;frames 5 world 28 scripts 35 rendering 35 "
        "present 35; frames 6, leaked 0");
}

namespace {
const char* view_name(FlightView view)
{
    switch (view) {
    case FlightView::Cut:
        return "cut";
    case FlightView::Outer:
        return "outer";
    case FlightView::Cockpit:
        return "cockpit";
    case FlightView::Docked:
        return "docked";
    case FlightView::Plain:
        return "plain";
    }
    return "?";
}

// The view drawn, with the player ship's invisible (2) and silent (1) flags afterwards.
std::string draw_and_tell(const SAObject* ship)
{
    const char* view = view_name(FLY_DrawView());
    return std::string(view) + " hidden "
        + std::to_string((ship->inst->flags & (B3DF_INVISIBLE | B3DF_SILENT)) >> 19);
}

// Draws the frame's view in every state of the choice, one after the other.
void try_the_views(Flight& f)
{
    SAObject* ship = f.ship();
    SAObject* sector = gObjectBase->sectors[0];
    f.note(draw_and_tell(ship));
    B3DScene* cut = gSceneSlots->scenes[SCENE_CUT];
    B3D_SceneEnable(cut);
    f.note(view_name(FLY_DrawView()));
    B3D_SceneDisable(cut);
    SAObject* camera = SA_AllocObject(SAC_CAMERA, 0);
    SA_StartObject(sector, camera);
    gObjectBase->cameraObject = camera;
    f.note(draw_and_tell(ship));
    gObjectBase->cameraObject = nullptr;
    SA_FreeObject(camera);
    SAObject* station = SA_FindObject(f.global(kStation));
    SA_MoveObjectIntoContainer(ship, station);
    ship->inst->flags |= B3DF_INVISIBLE | B3DF_SILENT;
    f.note(draw_and_tell(ship));
    SA_MoveObjectIntoContainer(ship, sector);
    gObjectBase->playerShip = nullptr;
    f.note(view_name(FLY_DrawView()));
    gObjectBase->playerShip = ship;
}

// The view angle reaches the scenes only when it changes.
void try_the_view_angle(Flight& f)
{
    SAObject* ship = f.ship();
    ship->viewAngle = 0x3000;
    FLY_DrawView();
    B3DScene* sector = gSceneSlots->scenes[SCENE_SECTOR];
    f.note("focus " + std::to_string(sector->focus) + " base " + std::to_string(gObjectBase->viewAngle));
    sector->focus = 1234;
    FLY_DrawView();
    f.note("again " + std::to_string(sector->focus));
    ship->viewAngle = 0x4000;
}
} // namespace

TEST(FlightLoopDeathTest, TheViewsAreTriedInTheirOrderAndTheAngleIsWrittenOnChange)
{
    EXPECT_EXIT(fly([](Flight& f) {
        if (f.frame == 2) {
            try_the_views(f);
            try_the_view_angle(f);
            Flight::hold(kDikEsc, true);
        }
    }),
        testing::ExitedWithCode(0),
        "^cockpit hidden 3;cut;outer hidden 0;docked hidden 1;plain;focus 12288 base 12288;again 1234; "
        "frames 2, leaked 0, scenes 0, player 0, leave 1\n$");
}

TEST(FlightLoopDeathTest, ALongFrameReachesTheWorldAsOneSecond)
{
    EXPECT_EXIT(fly([](Flight& f) {
        if (f.frame == 2)
            scripted_os().clock += 1480;
        if (f.frame == 3) {
            f.note("delay " + std::to_string(gFrameDelay));
            Flight::hold(kDikEsc, true);
        }
        if (f.frame == 2 || f.frame == 4)
            f.note("before " + std::to_string(gFrameDelay));
    }),
        testing::ExitedWithCode(0), "^before 20;delay 1000; frames 3, leaked 0");
}

TEST(FlightLoopDeathTest, LeavingFromTheMenuEndsThePassLeavingThroughInputSkipsIt)
{
    // The screenshot asked for in the last frame is served only when that frame is drawn.
    EXPECT_EXIT(fly([](Flight& f) {
        if (f.frame == 3) {
            gScreenshotRequest = 1;
            gLeaveFlight = 1;
        }
        if (f.frame == 4)
            f.note("a fourth frame");
    }),
        testing::ExitedWithCode(0), "^ frames 3, leaked 0, scenes 0, player 0, leave 1\n$");
    EXPECT_EXIT(
        {
            fly_and_report_screenshot = true;
            fly([](Flight& f) {
                if (f.frame == 3) {
                    gScreenshotRequest = 1;
                    Flight::hold(kDikEsc, true);
                }
            });
        },
        testing::ExitedWithCode(0), "^ frames 3, leaked 0, scenes 0, player 0, leave 1, screenshot 1\n$");
}

TEST(FlightLoopDeathTest, APendingReloadLoadsTheStartLocationWithFreshGlobals)
{
    // The old world goes with its location: the reloaded one starts in fresh scenes of an empty world.
    for (int pending : {255, 114}) {
        EXPECT_EXIT(fly([pending](Flight& f) {
            if (f.frame == 2) {
                f.note("runs " + std::to_string(f.global(kRuns)));
                gProgramBase->pendingLocation = static_cast<int16_t>(pending);
            }
            if (f.frame == 3) {
                f.note("runs " + std::to_string(f.global(kRuns)) + " pending "
                    + std::to_string(gProgramBase->pendingLocation) + " loaded "
                    + std::to_string(gStoryBase->loadedLocation) + " player "
                    + std::to_string(gObjectBase->playerShip != nullptr)
                    + (gSceneSlots->scenes[SCENE_SECTOR] ? " fresh scenes" : " no scenes"));
                Flight::hold(kDikEsc, true);
            }
        }),
            testing::ExitedWithCode(0),
            "^runs 1;runs 0 pending 0 loaded 1 player 0 fresh scenes; frames 3, leaked 0")
            << pending;
    }
}
