#include "location/location.h"

#include <cstdio>

#include "dialogs/services.h"
#include "engine3d/services.h"
#include "input/services.h"
#include "script/services.h"
#include "sound/services.h"
#include "system/services.h"
#include "world/services.h"

int16_t gStartLocation = 1;

namespace {
constexpr int32_t kReplyWanted = 1;

// A location whose "_Init" asks for another location at once starts that one inside its own first
// logic step. Past this depth a change waits for the next logic step, so that a chain of such
// locations cannot exhaust the stack.
constexpr int kMaxNestedLocationChanges = 8;
int nested_location_changes = 0;

void apply_text_corrections()
{
    if (!gStoryBase)
        return;
    const int32_t language = gSoundEffectBase ? gSoundEffectBase->language : kLanguageEnglish;
    // A missing text, or one held by anything but a dynamic string, stays as it is.
    for (const TextCorrection* correction = SYS_TextCorrections(language); correction->textId != 0;
         ++correction)
        SE_ReplaceStringText(SE_ReadText(correction->textId), correction->text);
}

// A location change a script asked for takes effect here, at the end of a logic step, never inside a
// task walk.
void serve_pending_location()
{
    ProgramBase* base = gProgramBase;
    if (!base || base->pendingLocation == 0 || nested_location_changes >= kMaxNestedLocationChanges)
        return;
    int16_t location = base->pendingLocation;
    base->pendingLocation = 0;
    ++nested_location_changes;
    if (location == kReloadStartLocation || location == kReloadStartLocationToo) {
        SYS_UnloadLocation(1);
        if (!SYS_LoadLocation(gStartLocation))
            std::fputs(ExitMessages[1], stdout);
        SE_ResetGlobals();
        location = gStartLocation;
    } else {
        SYS_LoadLocation(location);
    }
    SYS_InitLocation(location);
    --nested_location_changes;
}

bool program_loaded()
{
    return gStoryBase && (gStoryBase->loadedLocation & 0xffff) != 0;
}

void clear_loading_flag()
{
    if (gProgramBase)
        gProgramBase->engineFlags &= ~PRGF_LOADING;
}
} // namespace

int32_t SYS_LoadLocation(int16_t n)
{
    SYS_UnloadLocation(0);
    if (gProgramBase)
        gProgramBase->engineFlags |= PRGF_LOADING;
    return SE_LoadProgram(n) ? 1 : 0;
}

int32_t SYS_InitLocation(int16_t n)
{
    if (n == 0)
        P_Leave(1);
    SE_CallFunction(SLOT_PROGRAM, 0, 0, "_Init", kReplyWanted, 1, static_cast<int32_t>(n));
    if (n != kFrontEndLocation)
        apply_text_corrections();
    SYS_LogicTick();
    clear_loading_flag();
    return 1;
}

void SYS_RunBuildScripts(int32_t build, int32_t init2, int32_t mode)
{
    GalaxyBase* galaxy = gGalaxyBase;
    if (!galaxy)
        return;
    galaxy->answerFlag = 0;
    SE_CallFunction(SLOT_GS, 0, kWorldScriptObject, "BuildStaticData", kReplyWanted, 0);
    galaxy->staticData = galaxy->answerValue;
    if (build) {
        galaxy->answerFlag = 0;
        SE_CallFunction(SLOT_GS, 0, kWorldScriptObject, "Build", kReplyWanted, 1, mode);
        galaxy->worldBuilt = 1;
    }
    if (init2) {
        galaxy->answerFlag = 0;
        SE_CallFunction(SLOT_GS, 0, kFlightScriptObject, "Init2", kReplyWanted, 1, SE_MakeString("Test"));
        if (galaxy->answerFlag == 1)
            galaxy->stateWord4 = galaxy->answerValue;
        galaxy->worldInitialised = 1;
    }
}

void SYS_UnloadLocation(int32_t freeAll)
{
    if (gProgramBase)
        SYS_CancelAllWaits();
    if (gStoryBase)
        SE_FreeProgram();
    if (gSoundEffectBase)
        SFX_FreeAllSamples(freeAll);
    if (gB3DBase)
        B3D_FreeWorld();
    MOV_FreeAllMovies();
}

int32_t SYS_LogicTick()
{
    IN_Poll();
    SYS_PumpMessages();
    if (gInputBase && (gInputBase->buttonMask & BUTTON_OPTIONS_MENU))
        DLG_OpenOptionsMenu();
    SFX_UpdateChannels();
    SE_RunReadyTasks();
    SYS_ProgramTick();
    serve_pending_location();
    return MOV_UpdateMovies();
}

int32_t SYS_RunRestartLoop(int16_t n)
{
    if (n == 0)
        P_Leave(1);
    if (gProgramBase)
        gProgramBase->answerFlags &= ~PRGA_ANSWERED;
    SE_CallFunction(SLOT_PROGRAM, 0, 0, "_Restart", kReplyWanted, 1, static_cast<int32_t>(n));
    SE_CallFunction(SLOT_PROGRAM, 0, kSoundScriptObject, "Restart", kReplyWanted, 0);
    // Without a loaded program every answer is dropped, so waiting for one would never end.
    while (gProgramBase && !(gProgramBase->answerFlags & PRGA_ANSWERED) && program_loaded())
        SYS_LogicTick();
    SYS_LogicTick();
    clear_loading_flag();
    return 1;
}
