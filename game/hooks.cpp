#include "game/hooks.h"

#include "engine3d/r3d_device.h"
#include "game/debug_library.h"
#include "game/exit_routine.h"
#include "game/window_proc.h"
#include "graphics2d/hooks.h"
#include "input/hooks.h"
#include "savegame/p_library.h"
#include "script/hooks.h"
#include "script/story_base.h"
#include "sound/sound_effect_base.h"
#include "system/hooks.h"

void SYS_InstallHooks()
{
    gSystemHooks.closeProgram = SYS_Teardown;
    gSystemHooks.replyToCaller = SE_ReplyToCaller;
    gSystemHooks.shipSpeechOff = SFX_ShipSpeechOff;
    gScriptHooks.programLibrary = P_Dispatch;
    gScriptHooks.debugLibrary = D_Dispatch;
    gGraphicsHooks.choose3DDevice = R3D_ChooseDevice;
    gInputHooks.windowProcedure = SYS_WindowProc;
}
