/*
 * Undoes the start-up when the program ends and, for exit code 36, turns the measured frame rates
 * into a report file and a closing message. SYS_Teardown tests the global pointer of each base
 * before closing it, so a start-up that stopped halfway passes over the bases it never opened.
 * Settings are saved before anything is closed, messages appear after the screen is closed, and
 * the system base goes last. The benchmark functions share BenchmarkFrameRates, where a rate of
 * 0.0 ends the list.
 */
#include "game/exit_routine.h"

#include <cstdio>
#include <string>

#include "engine3d/services.h"
#include "flight/services.h"
#include "graphics2d/services.h"
#include "input/services.h"
#include "location/services.h"
#include "platform/os/os.h"
#include "script/services.h"
#include "sound/services.h"
#include "system/services.h"
#include "world/services.h"

// The element beyond the last scene stays 0.0 as an end mark. SYS_BenchmarkAverage reads a rate
// before it compares the count, so with every scene filled it does read this element.
double BenchmarkFrameRates[kBenchmarkScenes + 1] = {0.0};
const char* const kBenchmarkReportName = "c:/kperf.txt";

namespace {
constexpr size_t kReportSceneLimit = 3840;

// The first matching bit decides: 0x40000 and 0x80000 set together still give the "BEST" text.
const char* transparency_text(uint32_t d3d)
{
    if (d3d & 0x40000)
        return "Transparency through ONE ONE blending! *BEST*";
    if (d3d & 0x80000)
        return "Transparency through alpha blending *second best*";
    if (d3d & 0x100000)
        return "Transparency through stipple effect *BAD*";
    return "No Transparency at all *YUK*";
}

// The first snprintf only measures; the second writes the text, with its closing zero landing on
// the string's own. A failed measurement gives an empty text. The arguments go through C varargs,
// so strings must be passed as char pointers.
std::string format(const char* pattern, auto... args)
{
    int length = std::snprintf(nullptr, 0, pattern, args...);
    std::string text(static_cast<size_t>(length > 0 ? length : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, pattern, args...);
    return text;
}

// The four wanted bits make 0x2054. 0x2054 passes, 0x2050 lacks a bit, and 0x6054 fails because
// 0x4000 is set.
bool all_optimisations_on(uint32_t d3d)
{
    constexpr uint32_t wanted = 0x10 | 0x40 | 0x4 | 0x2000;
    return (d3d & wanted) == wanted && !(d3d & 0x4000);
}

// Uses gSceneSlots unchecked, so the caller tests it. Only the scenes go here; SYS_Teardown keeps
// the record itself until the bases are closed.
void free_scene_slots()
{
    SA_FreeWorldScenes();
    HUD_CloseCockpitScene();
    gSceneSlots->scenes[SCENE_COCKPIT] = nullptr;
    SYS_UnloadLocation(1);
}

void close_3d_base()
{
    R3D_ReleaseBodyMaterials();
    R3D_FreeTextures();
    R3D_FreeTextureFormats();
    R3D_CloseDevice();
    B3D_CloseBase();
}
} // namespace

// Rates of 30, 50 and 0 average to 40. If the first rate is 0.0, the answer is 0.0 instead of a
// division by zero.
double SYS_BenchmarkAverage()
{
    double sum = 0.0;
    int count = 0;
    for (; BenchmarkFrameRates[count] != 0.0 && count < kBenchmarkScenes; ++count)
        sum += BenchmarkFrameRates[count];
    return count ? sum / count : 0.0;
}

std::string SYS_BuildBenchmarkReport(int32_t width, int32_t height)
{
    uint32_t d3d = gSystemBase ? gSystemBase->d3dFlags : 0;
    bool sound3d
        = gAudioDevice && gSystemBase && gSystemBase->num3DSounds != 0 && (gAudioDevice->flags & AUDF_3D);
    std::string report = format(
        "K benchmark output.\r\n\r\nExecutable compiled: %s\r\n\r\nVisual Quality settings during test:\r\n"
        "\tScreen resolution: %d*%d\r\n\t%s\r\n\t%s\r\n\t%s\r\n\t%s\r\nOther performance relevant "
        "settings:\r\n\t%s\r\n\t%s\r\n\r\n",
        __DATE__ " " __TIME__, width, height, transparency_text(d3d),
        (d3d & 1) ? "Edgeantialiasing ON (not supported by most cards anyway)"
                  : "Edgeantialiasing OFF (not supported by most cards anyway)",
        (d3d & 2) ? "Filtering ON" : "Filtering OFF", (d3d & 0x80) ? "Dithering ON" : "Dithering OFF",
        all_optimisations_on(d3d) ? "All optimizations of K turned ON"
                                  : "Some K optimizations were not turned ON during test!",
        sound3d ? "3D Soundeffects were turned on (can considerably slow down execution)"
                : "3D Soundeffects were turned off (smooth running)");
    report += "CORVANE engine benchmark.\r\nTalvane.\r\n\r\n";
    int count = 0;
    for (; count < kBenchmarkScenes && BenchmarkFrameRates[count] != 0.0; ++count) {
        report += format("Scene\t %02d\t %02.3f\t fps\r\n", count, BenchmarkFrameRates[count]);
        // Tested after a line is added, so the text can pass the limit by part of one line. The
        // average below still covers every measured scene.
        if (report.size() > kReportSceneLimit)
            break;
    }
    report += format("\r\nOverall average framerate: %03.3ffps\r\n", SYS_BenchmarkAverage());
    return report;
}

std::string SYS_BenchmarkBoxText()
{
    return format("K-3D benchmark completed.\n\nResults saved in %s.\nOverall average framerate: %03.3ffps.",
        PLAT_MapPath(kBenchmarkReportName).c_str(), SYS_BenchmarkAverage());
}

void SYS_Teardown(int32_t code)
{
    if (code == 0 && gDisplay && gSystemBase && !(gSystemBase->runFlags2 & RUN2_SETTINGS_WRITTEN)) {
        SYS_SaveSettings();
        gSystemBase->runFlags2 |= RUN2_SETTINGS_WRITTEN;
    }
    if (gB3DBase)
        B3D_StopInstanceSounds();
    GUI_FreeMessageLines();
    B3D_EmptyTimedLists();
    if (gObjectBase)
        SA_FreeAllObjects();
    if (gSceneSlots)
        free_scene_slots();
    GUI_FreeScreenResources();
    if (gObjectBase)
        SA_CloseObjectBase();
    if (gGalaxyBase)
        GS_CloseGalaxyBase();
    if (gB3DBase)
        close_3d_base();
    if (gSoundEffectBase)
        SFX_CloseSoundEffectBase();
    if (gStoryBase)
        SE_CloseStoryBase();
    if (gProgramBase)
        SYS_CloseProgramBase();
    if (gMovieList)
        MOV_CloseLibrary();
    if (gSceneSlots) {
        SYS_FreeMem(gSceneSlots, sizeof(SceneSlots));
        gSceneSlots = nullptr;
    }
    // The report needs the size of the open display, so both texts are made before
    // GUI_CloseScreen, and the box text waits here until the screen is gone.
    std::string benchmarkBox;
    if (code == 36) {
        if (gDisplay) {
            std::string report = SYS_BuildBenchmarkReport(gDisplay->width, gDisplay->height);
            SYS_SaveFile(report.data(), static_cast<uint32_t>(report.size()), kBenchmarkReportName);
        }
        benchmarkBox = SYS_BenchmarkBoxText();
    }
    if (gAudioDevice)
        SFX_CloseAudioDevice();
    if (gInputBase)
        IN_Close();
    if (gDisplay)
        GUI_CloseScreen(1);
    if (code == 36)
        SYS_ShowWarning(benchmarkBox.c_str());
    else if (code != 0)
        SYS_ShowWarning(SYS_ExitMessage(code));
    // The window has outlived every close of the screen; the platform's end takes it with it.
    if (gSystemBase)
        SYS_CloseSystemBase(code);
    gMainWindow = 0;
}
