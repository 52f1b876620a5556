#include "flight/flight_input.h"

#include "flight/front_end.h"
#include "flight/ship_control.h"
#include "input/services.h"
#include "location/services.h"
#include "script/services.h"
#include "system/services.h"
#include "world/services.h"

int16_t gLastFlightKey = 0;
int16_t gLastScreenshotKey = 0;
int32_t gSkipIdleInput = 0;
void (*gFlightPauseStep)() = nullptr;

namespace {
constexpr int32_t kReplyWanted = 1;
constexpr int32_t kLeaveFlight = -1;
constexpr int32_t kEngineHandlesAll = 0;
constexpr int32_t kNoPlayerInput = 2;

bool paused()
{
    return gObjectBase && (gObjectBase->baseFlags & SABF_PAUSED);
}

// No frames run while paused: only the input and the window stay alive until a new key comes, which
// ends the pause and is used up. The time spent paused never reaches the world as a frame delay.
void run_pause_loop(int16_t key)
{
    while (key == 0 || key == gLastFlightKey) {
        gLastFlightKey = key;
        if (gFlightPauseStep)
            gFlightPauseStep();
        IN_Poll();
        SYS_PumpMessages();
        key = IN_ReadKey();
    }
    if (gObjectBase)
        gObjectBase->baseFlags &= ~SABF_PAUSED;
    SYS_StampFrameTimer();
    FLY_NotifyFlightScript("NotifyPause", 0);
}
} // namespace

int32_t FLY_AskFlightScript(const char* name, int32_t value)
{
    GalaxyBase* galaxy = gGalaxyBase;
    if (!galaxy)
        return 0;
    // The value is cleared with the flag, so that a script that waits reads as 0 and never as an
    // earlier call's answer.
    galaxy->answerFlag = 0;
    galaxy->answerValue = 0;
    SE_CallFunction(SLOT_GS, 0, kFlightScriptObject, name, kReplyWanted, 1, value);
    return galaxy->answerValue;
}

void FLY_NotifyFlightScript(const char* name, int32_t value)
{
    SE_CallFunction(SLOT_SA, 0, kFlightScriptObject, name, kReplyWanted, 1, value);
}

int32_t FLY_ProcessInput()
{
    const int16_t key = IN_ReadKey();
    // The keyboard reports a held key at every poll: one picture a press, not one a frame.
    const bool screenshotKey = key == kKeyF9 || key == kKeyPrintScreen;
    if (screenshotKey && key != gLastScreenshotKey)
        gScreenshotRequest = 1;
    gLastScreenshotKey = screenshotKey ? key : 0;
    if (paused()) {
        run_pause_loop(key);
        return 1;
    }
    int32_t answer = kEngineHandlesAll;
    if (!(gSkipIdleInput && key == 0))
        answer = FLY_AskFlightScript("Input", key);
    gSkipIdleInput = 0;
    if (answer == kLeaveFlight)
        return 0;
    if (answer == kEngineHandlesAll) {
        FLY_CommandKeys(key);
        FLY_KeypadLook(key);
        FLY_ControlShip(key, 1);
        if (key != gLastFlightKey && (key == kKeyPause || key == kKeyPauseLetter))
            FLY_NotifyFlightScript("NotifyPause", 1);
        gLastFlightKey = key;
        return 1;
    }
    FLY_ControlShip(key, answer == kNoPlayerInput ? 0 : 1);
    return 1;
}
