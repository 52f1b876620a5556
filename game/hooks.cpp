/*
 * Connects the lower layers to the higher ones at run time. SYS_InstallHooks stores function
 * pointers in the hook tables of the system, script, graphics, 3-D engine, input, world, dialog
 * and save-game layers, which can then call upward through them. Functions that fit a hook are
 * stored directly; the small adapters in the unnamed namespace serve the rest by narrowing a slot
 * number, testing a base pointer or packing words into a record. The adapters keep no state and
 * read the globals afresh on each call.
 */
#include "game/hooks.h"

#include "dialogs/services.h"
#include "engine3d/services.h"
#include "flight/services.h"
#include "game/debug_library.h"
#include "game/exit_routine.h"
#include "game/window_proc.h"
#include "graphics2d/services.h"
#include "input/services.h"
#include "location/services.h"
#include "savegame/services.h"
#include "script/services.h"
#include "sound/services.h"
#include "system/services.h"
#include "world/services.h"

namespace {
// The positional sound of an instance stops only while sound effects play.
void stop_instance_sound(int32_t sample, int32_t channel)
{
    // Without an audio device there are no flags to read, so the null test has to come first.
    if (gAudioDevice && !(gAudioDevice->flags & AUDF_EFFECTS_OFF))
        SFX_StopChannelSample(sample, channel);
}

void leave_flight()
{
    gLeaveFlight = 1;
}

// The cockpit's HUD elements as the world's scripts reach them.
int32_t hud_element_shown(int32_t slot)
{
    // The hook passes 32-bit slots and the HUD takes 16-bit ones, so a slot must fit in 16 bits:
    // 65537 would arrive as 1. The next three adapters narrow in the same way.
    return HUD_IsElementShown(static_cast<int16_t>(slot));
}

B3DInstance* hud_element_instance(int32_t slot)
{
    return HUD_ElementInstance(static_cast<int16_t>(slot));
}

void show_hud_element(int32_t slot, int32_t body, const char* name)
{
    HUD_ShowElement(static_cast<int16_t>(slot), body, name);
}

void hide_hud_element(int32_t slot)
{
    HUD_HideElement(static_cast<int16_t>(slot));
}

int32_t second_sectors_filled()
{
    // Both sector entries 1 and 2 must be set; entry 0 is not looked at. Without an object base
    // the answer is 0.
    return gObjectBase && gObjectBase->sectors[1] && gObjectBase->sectors[2] ? 1 : 0;
}

// Positional sounds are given relative to the camera, so the listener sits at the origin looking along +z.
int32_t place_listener()
{
    const int32_t front[3] = {0, 0, 0x10000}, top[3] = {0, 0x10000, 0};
    // The && chain stops at the first setting that fails, so the later ones are then not sent and
    // the answer is 0.
    return SFX_SetListenerOrientation(front, top, 1) && SFX_SetListenerPosition(0, 0, 0, 1)
            && SFX_SetListenerVelocity(0, 0, 0, 1)
        ? 1
        : 0;
}

int32_t play_texture_movie(const int32_t (&words)[7], int32_t slot)
{
    // The seven words fill the record in field order, so the caller's order must match
    // MOVTextureMovie. The record lives on the stack and ends with this call.
    const MOVTextureMovie record {words[0], words[1], words[2], words[3], words[4], words[5], words[6]};
    return MOV_PlayTextureMovie(&record, slot);
}
} // namespace

// These are plain assignments, so a second call just stores the same values again. A new hook
// needs its own line here.
void SYS_InstallHooks()
{
    gSystemHooks.closeProgram = SYS_Teardown;
    gSystemHooks.replyToCaller = SE_ReplyToCaller;
    gSystemHooks.shipSpeechOff = SFX_ShipSpeechOff;
    gScriptHooks.programLibrary = P_Dispatch;
    gScriptHooks.debugLibrary = D_Dispatch;
    gGraphicsHooks.choose3DDevice = R3D_ChooseDevice;
    gEngine3DHooks.stopInstanceSound = stop_instance_sound;
    gEngine3DHooks.secondSectorsFilled = second_sectors_filled;
    gEngine3DHooks.placeListener = place_listener;
    gEngine3DHooks.commitListener = SFX_CommitListener;
    gEngine3DHooks.updateInstanceSound = SFX_UpdateInstanceSound;
    gEngine3DHooks.playTextureMovie = play_texture_movie;
    gGraphicsHooks.markTextureCacheEmpty = R3D_MarkTextureCacheEmpty;
    gGraphicsHooks.forEachSceneViewport = B3D_ForEachSceneViewport;
    gGraphicsHooks.lockTexture = R3D_LockTexture;
    gInputHooks.windowProcedure = SYS_WindowProc;
    gWorldHooks.closeCockpitScene = HUD_CloseCockpitScene;
    gWorldHooks.setHitShakeEnd = HUD_SetHitShakeEnd;
    gWorldHooks.slideCockpitOut = HUD_SlideCockpitOut;
    gWorldHooks.setWarning = HUD_SetWarning;
    gWorldHooks.trackedTarget = HUD_TrackedTarget;
    gWorldHooks.setTargetLock = HUD_SetTargetLock;
    gWorldHooks.unloadLocation = SYS_UnloadLocation;
    gWorldHooks.hudElementShown = hud_element_shown;
    gWorldHooks.hudElementInstance = hud_element_instance;
    gWorldHooks.showHudElement = show_hud_element;
    gWorldHooks.hideHudElement = hide_hud_element;
    gWorldHooks.drawTextBlock = GUI_DrawTextBlock;
    gWorldHooks.drawObjectSymbol = SA_DrawObjectSymbol;
    gWorldHooks.drawLineToSymbol = SA_DrawLineToSymbol;
    gWorldHooks.drawObjectSymbol3D = SA_DrawObjectSymbol3D;
    gDialogHooks.leaveFlight = leave_flight;
    gSaveGameHooks.viewPictureFullscreen = P_ViewRBMFullscreen;
    gSaveGameHooks.resetFlightState = FLY_ResetFlightState;
}
