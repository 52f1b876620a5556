#include "dialogs/device_reopen.h"

#include "dialogs/logo_texture.h"
#include "engine3d/services.h"
#include "graphics2d/services.h"
#include "input/services.h"
#include "script/services.h"
#include "sound/services.h"
#include "system/services.h"
#include "world/services.h"

uint32_t gReopenRequest = 0;

namespace {

// The screen is asked for double-buffered with the 3-D device on its surfaces; the depth class comes
// from the video mode again.
constexpr uint32_t kScreenRequest = VIDEO_DOUBLE | VIDEO_ASKED40 | VIDEO_DIRECT3D;
constexpr uint32_t kDepthClasses = VIDEO_CLASS16 | VIDEO_CLASS24;

// The game texts of the message boxes: the screen did not open (message, caption), and the screen's
// resources, the 3-D device or the textures did not (message, caption).
constexpr int32_t kTextScreenFailed = 586;
constexpr int32_t kTextScreenFailedCaption = 587;
constexpr int32_t kTextResourcesFailed = 588;
constexpr int32_t kTextResourcesFailedCaption = 589;

// The box of a failed video re-open; the screen counts as released until the next re-open opens it.
void report_failure(int32_t text, int32_t caption)
{
    gOs->messageBox(SE_GetTextString(caption), SE_GetTextString(text), BoxKind::Warning);
    gTexturesReleased = 1;
}

// The screen could not be made again: what was made is closed again, and the box says so.
int32_t resources_failed()
{
    GUI_FreeScreenResources();
    GUI_CloseScreen(0);
    report_failure(kTextResourcesFailed, kTextResourcesFailedCaption);
    return 0;
}

int32_t reopen_video()
{
    SystemBase* sys = gSystemBase;
    R3D_ReleaseAllTextures();
    sys->videoFlags = (sys->videoFlags & ~kDepthClasses) | kScreenRequest;
    gTexturesReleased = 0;
    gDisplay
        = GUI_OpenScreen(sys->videoMode.width, sys->videoMode.height, sys->videoMode.depth, sys->videoFlags);
    if (!gDisplay) {
        report_failure(kTextScreenFailed, kTextScreenFailedCaption);
        return 0;
    }
    if (!GUI_InitScreenResources())
        return resources_failed();
    if (!R3D_ClearTextureSlots() || !R3D_OpenDevice())
        return resources_failed();
    if (!R3D_LoadTextures()) {
        R3D_FreeTextureFormats();
        R3D_CloseDevice();
        return resources_failed();
    }
    RBM_BuildLogoTexture();
    B3D_RestoreScenes();
    GUI_ClearScreen();
    gRedrawRequest = 1;
    return 1;
}

// An instance's sound is stopped when effects are not switched off and its sample is loaded.
bool stop_instance_sound(int32_t sound, int32_t channel)
{
    if ((gAudioDevice->flags & AUDF_EFFECTS_OFF) || !SFX_FindCachedSample(sound))
        return false;
    SFX_StopChannelSample(sound, channel);
    return true;
}

void reopen_sound()
{
    if (gAudioDevice && gB3DBase) {
        constexpr uint32_t wanted = B3DSF_ENABLED | B3DSF_SOUND;
        for (ListNode* node = SYS_FirstNode(&gB3DBase->sceneList); node; node = SYS_NextNode(node)) {
            auto* scene = reinterpret_cast<B3DScene*>(node);
            if ((scene->flags & wanted) == wanted && !(scene->flags & B3DSF_CUSTOM))
                B3D_DetachSceneSounds(scene, stop_instance_sound);
        }
    }
    SFX_FreeTableSamples();
    SFX_FreeAllSamples(0);
    SFX_CloseAudioDevice();
    const uint32_t flags = gSystemBase->audioFlags;
    // A device that does not open again leaves the game running with sound effects switched off (and,
    // when not even that opens, without an audio device), never a silent end of the program.
    if (!SFX_OpenAudioDevice(flags))
        SFX_OpenAudioDevice((flags & ~AUDF_EFFECTS) | AUDF_EFFECTS_OFF);
    gRedrawRequest = 1;
}

void reopen_input()
{
    if (gInputBase)
        IN_Close();
    if (!IN_Open(gSystemBase->inputFlags))
        P_Leave(kExitInput);
}

} // namespace

int32_t GUI_ReopenDevices(uint32_t which)
{
    if (gDialogOpen)
        return 1;
    gOs->showWindow(gMainWindow);
    if ((which & REOPEN_VIDEO) && !reopen_video())
        return 0;
    if (which & REOPEN_SOUND)
        reopen_sound();
    if (which & REOPEN_INPUT)
        reopen_input();
    gReopenRequest = 0;
    gAppActive = 1;
    GUI_RelinkAfterReopen();
    return 1;
}
