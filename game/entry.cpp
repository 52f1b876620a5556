/*
 * Takes the program from its raw arguments to the outer loop of the front end. The arguments are
 * joined, split again and passed to the main function, which fills the settings record, opens the
 * bases one after another and then alternates between a front-end run and the action chosen there.
 * gSystemBase carries options and flags from step to step, so SYS_OpenSettings has to come before
 * SYS_OpenBases. Failed steps and the normal end both go through P_Leave with an exit code, and
 * the main function never returns.
 */
#include "game/entry.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "dialogs/services.h"
#include "engine3d/services.h"
#include "flight/services.h"
#include "game/hooks.h"
#include "graphics2d/services.h"
#include "input/services.h"
#include "location/services.h"
#include "platform/os/os.h"
#include "script/services.h"
#include "sound/services.h"
#include "system/services.h"
#include "world/services.h"

namespace {
constexpr int32_t kExitFileNotFound = 1; // "File not found."

// Masks of the ButtonMask bits the 22 actions answer to until the settings replace them; action 2 is
// left as the cleared record has it.
constexpr uint32_t kDefaultKeyMapping[kKeyMappingActions] = {
    0x20021,
    0x80,
    0,
    0x8040,
    0,
    0,
    0x2000,
    0x200,
    0,
    0x400,
    0,
    0,
    0,
    0x44002,
    0x1000,
    0x180110,
    0x10800,
    0,
    0,
    0,
    0,
    0,
};

constexpr uint32_t kWindowBit = VIDF_WINDOW;
constexpr uint32_t kCompatibilityBit = D3DF_COMPATIBILITY;
constexpr uint32_t kScreenRequest = 0xe0; // double-buffered, with the 3-D device on the screen surfaces
constexpr uint32_t kForceFeedbackOn = 0x200000; // input flag

bool has_option(int32_t count, char** vector, const char* slash, const char* dash)
{
    for (int32_t i = 1; i < count; ++i)
        if (SYS_StrCmpI(vector[i], slash) == 0 || SYS_StrCmpI(vector[i], dash) == 0)
            return true;
    return false;
}

void read_start_options(int32_t count, char** vector, bool* noAbout)
{
    // "/location" takes the entry after it as its number and is ignored when it is the last entry.
    // The number is not skipped, so the next round compares it as an option too. Text that is no
    // number gives location 0.
    for (int32_t i = 1; i < count; ++i) {
        const char* arg = vector[i];
        if (SYS_StrCmpI(arg, "/profi") == 0 || SYS_StrCmpI(arg, "-profi") == 0)
            gSystemBase->runFlags2 |= RUN2_PROFI;
        else if (SYS_StrCmpI(arg, "/noabout") == 0 || SYS_StrCmpI(arg, "-noabout") == 0)
            *noAbout = true;
        else if ((SYS_StrCmpI(arg, "/location") == 0 || SYS_StrCmpI(arg, "-location") == 0) && i + 1 < count)
            gStartLocation = static_cast<int16_t>(std::atoi(vector[i + 1]));
    }
}

} // namespace

void SYS_OpenSettings(int32_t count, char** vector)
{
    // Settled ahead of SYS_OpenSystemBase, so whatever that call does already sees the choice.
    if (has_option(count, vector, "/nofastmem", "-nofastmem"))
        gFastMemory = 0;
    if (!SYS_OpenSystemBase(count, vector, RUNF_CATALOGUES, &gSystemDescription))
        P_Leave(5);
    SystemBase* sys = gSystemBase;
    sys->bitmapFlags[BMW_PICTURE] |= RBMF_ROWTABLES;
    sys->bitmapFlags[BMW_SCREEN_BUFFER] |= RBMF_ROWTABLES;
    sys->inputFlags |= kForceFeedbackOn;
    for (int i = 0; i < kKeyMappingActions; ++i)
        if (i != 2)
            sys->keyMapping[i] = kDefaultKeyMapping[i];
    bool noAbout = false;
    read_start_options(count, vector, &noAbout);
    if (!noAbout && !DLG_RunStartupDialog()) {
        // SYS_Teardown saves the settings on code 0 only while this bit is clear, so leaving from
        // here does not overwrite the stored ones.
        sys->runFlags2 |= RUN2_SETTINGS_WRITTEN;
        P_Leave(0);
    }
    if (gOs->availableMemory() < kMinimumFreeMemory) {
        SYS_ShowWarning(
            "Your machine is low on virtual memory. Please free about 100MB space on your harddrive "
            "and start K again!");
        sys->runFlags2 |= RUN2_SETTINGS_WRITTEN;
        P_Leave(0);
    }
    if (!(sys->runFlags2 & RUN2_SKIP_REGISTRY)) {
        // The window and compatibility bits in force now outlast the load: they are set aside,
        // SYS_LoadSettings may change both flag words, and then just these two bits are put back.
        // A window bit that is set here stays set even if the stored flags have it clear.
        uint32_t window = sys->videoFlags & kWindowBit;
        uint32_t compatibility = sys->d3dFlags & kCompatibilityBit;
        bool found = SYS_LoadSettings() != 0;
        sys->runFlags2 = found ? (sys->runFlags2 | RUN2_KEY_FOUND) : (sys->runFlags2 & ~RUN2_KEY_FOUND);
        sys->videoFlags = (sys->videoFlags & ~kWindowBit) | window;
        sys->d3dFlags = (sys->d3dFlags & ~kCompatibilityBit) | compatibility;
    }
}

void SYS_OpenBases()
{
    SystemBase* sys = gSystemBase;
    gDisplay = GUI_OpenScreen(
        sys->videoMode.width, sys->videoMode.height, sys->videoMode.depth, sys->videoFlags | kScreenRequest);
    if (!gDisplay)
        P_Leave(kExitVideo);
    SYS_LoadDemoTable();
    SYS_LoadPixTable();
    if (!SE_OpenStoryBase())
        P_Leave(12);
    if (!B3D_OpenBase())
        P_Leave(30);
    if (!IN_Open(sys->inputFlags))
        P_Leave(kExitInput);
    // The flag goes into the record that IN_Open makes, so it cannot be set before that call has
    // succeeded.
    gInputBase->flags |= INF_NEWEST_KEY_ONLY;
    if (!SFX_OpenAudioDevice(sys->audioFlags))
        P_Leave(2);
    if (!SYS_OpenProgramBase())
        P_Leave(9);
    if (!SFX_OpenSoundEffectBase())
        P_Leave(20);
    if (!GUI_InitScreenResources()) {
        char folder[256] = "";
        if (!getcwd(folder, sizeof folder))
            folder[0] = '\0';
        std::fprintf(stderr,
            "The screen's fonts do not load: the folder F/ is missing or damaged (the game runs in the "
            "folder "
            "of its data, here %s)\n",
            folder);
        P_Leave(kExitFileNotFound);
    }
    if (!MOV_OpenLibrary(sys->movieFlags))
        P_Leave(34);
    GUI_InitPens();
    // The slots are cleared first, and the device is opened only if that worked; R3D_LoadTextures
    // below needs both done.
    if (!R3D_ClearTextureSlots() || !R3D_OpenDevice())
        P_Leave(kExitVideo);
    if (!R3D_LoadTextures())
        P_Leave(kExitVideo);
    RBM_BuildLogoTexture();
    B3D_SetScreenBitmap(gScreenBuffers[0]);
    // Cleared memory makes every scene pointer start as null. SYS_Teardown gives the record back
    // with the same size.
    gSceneSlots = static_cast<SceneSlots*>(SYS_AllocMem(sizeof(SceneSlots), MEMF_CLEAR));
    if (!gSceneSlots)
        P_Leave(kExitOutOfMemory); // the views use the record without a check
    if (!GS_OpenGalaxyBase())
        P_Leave(9);
    if (!SA_OpenObjectBase())
        P_Leave(9);
    GUI_RefreshScreen();
    gFrontEndReset = 0;
}

int32_t SYS_StrCmpI(const char* a, const char* b)
{
    return strcasecmp(a, b);
}

// An empty command line still answers 2, with an empty entry 1. Two blanks in a row leave an empty
// entry between them: "a  b" gives "WinCalled", "a", "" and "b". The entries point into
// commandLine, so the caller must keep that buffer alive and unchanged.
int32_t SYS_SplitCommandLine(char* commandLine, char* vector[kMaxArguments + 1])
{
    static char winCalled[] = "WinCalled";
    vector[0] = winCalled;
    vector[1] = commandLine;
    int32_t count = 2;
    // Cutting stops once 29 entries exist, so entry 28 keeps the rest of the line with its blanks,
    // and the closing null still fits at index 29.
    for (char* p = commandLine; *p && count < kMaxArguments; ++p) {
        if (*p == ' ') {
            *p = '\0';
            vector[count++] = p + 1;
        }
    }
    vector[count] = nullptr;
    return count;
}

int SYS_RunFromCommandLine(int argc, char** argv)
{
    // Static because the split entries point into this text. It must not grow or be reassigned
    // after the split, which could move the characters away from under them.
    static std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            commandLine += ' ';
        commandLine += argv[i];
    }
    static char* vector[kMaxArguments + 1];
    int32_t count = SYS_SplitCommandLine(commandLine.data(), vector);
    for (int32_t i = 0; i < count; ++i)
        if (SYS_StrCmpI(vector[i], "-lowpri") == 0)
            gOs->setLowPriority();
    SYS_Main(count, vector);
}

int32_t SYS_ActOnChoice(int16_t choice, int32_t page)
{
    int32_t flightPage = gSystemBase->language == kLanguageGerman ? kMainMenuPageGerman : kMainMenuPage;
    if (choice == 1 || (choice >= 10 && choice <= 20)) {
        GUI_InitPens();
        // Choice 1 becomes -1 and choice 20 becomes -2, while 10 to 19 become 0 to 9. The test for
        // 20 has to come before the subtraction, which would turn it into 10.
        int32_t start = choice == 1 ? -1 : choice == 20 ? -2 : choice - 10;
        FLY_RunFlight(start);
        return flightPage;
    }
    // Both viewers return to the page they were called from, unlike a flight, which leads to the
    // main menu page of the language.
    if (choice == 2 || choice == 4) {
        GUI_InitPens();
        choice == 2 ? FE_ViewBodies() : FE_ViewTakes();
        return page;
    }
    return -1;
}

void SYS_MainLoop()
{
    int32_t page = kFirstPage;
    for (;;) {
        IN_Poll();
        SYS_PumpMessages();
        if (IN_ReadKey())
            continue; // keys typed before the front end starts are dropped
        GUI_InitPens();
        GUI_InitPens();
        const FrontEndChoice choice = FE_RunFrontEnd(page);
        if (choice == kChoiceNone) {
            // The front end had a page without its cut: the game's data is missing or incomplete, which
            // ends the game as a missing file does, never as a normal quit.
            std::fprintf(stderr, "The front end cannot show page %d: %s\n", gFEPage, J3D_CutLoadFailure());
            P_Leave(kExitFileNotFound);
        }
        page = SYS_ActOnChoice(choice, page);
        if (page < 0)
            P_Leave(0);
    }
}

void SYS_Main(int32_t count, char** vector)
{
    SYS_InstallHooks();
    SYS_OpenSettings(count, vector);
    SYS_OpenBases();
    SYS_MainLoop();
}
