#include "savegame/p_library.h"

#include <string_view>

#include "savegame/hooks.h"
#include "savegame/save_game.h"
#include "savegame/save_slots.h"
#include "savegame/video_config.h"
#include "script/services.h"
#include "sound/services.h"
#include "system/services.h"

namespace {
static_assert(std::string_view(kPNames[PL_LEAVE]) == "P_Leave");
static_assert(std::string_view(kPNames[PL_SAVE_CONFIG]) == "P_SaveConfig");
static_assert(std::string_view(kPNames[PL_VIEW_RBM_FULLSCREEN]) == "P_ViewRBMFullscreen");

int32_t sign16(uint32_t value)
{
    return static_cast<int16_t>(value);
}

// The program base's 16-bit engine flags after the change.
int32_t change_engine_flags(uint32_t set, uint32_t clear)
{
    if (!gProgramBase)
        return 0;
    gProgramBase->engineFlags = static_cast<uint16_t>((gProgramBase->engineFlags | set) & ~clear);
    return sign16(gProgramBase->engineFlags);
}

int32_t answer(int32_t callerSlot, int32_t callerHandle, int32_t value)
{
    SE_ReplyToCaller(callerSlot, callerHandle, value);
    return 1;
}
} // namespace

int32_t P_Dispatch(int32_t callerSlot, int32_t callerHandle, int32_t index, int32_t, int32_t* args)
{
    const int32_t a1 = SE_Arg(args, 1);
    switch (index) {
    case PL_LOAD_LOCATION:
        // The change takes effect at the end of the logic step. The walk stops here, so that no other
        // task runs on in the location that is about to go.
        if (gProgramBase)
            gProgramBase->pendingLocation = static_cast<int16_t>(a1);
        SE_ReplyToCaller(callerSlot, callerHandle, 1);
        return 0;
    case PL_LEAVE:
        // The four further cells carried a message for the exit box; the exit routine shows the
        // code's own message.
        P_Leave(SYS_ExitCode(a1));
    case PL_CHECK_GAME:
        return answer(callerSlot, callerHandle, P_CheckGame(static_cast<int16_t>(a1)));
    case PL_SAVE_SAVE_NAMES:
        return answer(callerSlot, callerHandle,
            P_SaveSaveNames(SE_GetStringText(a1), static_cast<int16_t>(SE_Arg(args, 2))));
    case PL_LOAD_SAVE_NAMES:
        return answer(callerSlot, callerHandle, P_LoadSaveNames(a1));
    case PL_SET_ENGINE_FLAGS:
        return answer(callerSlot, callerHandle, change_engine_flags(static_cast<uint32_t>(a1), 0));
    case PL_CLEAR_ENGINE_FLAGS:
        return answer(callerSlot, callerHandle, change_engine_flags(0, static_cast<uint32_t>(a1)));
    case PL_GET_SYS_FLAGS:
        return answer(callerSlot, callerHandle, gSystemBase ? sign16(gSystemBase->runFlags) : 0);
    case PL_SAVE_CONFIG:
        return answer(callerSlot, callerHandle, P_SaveConfig());
    case PL_LOAD:
        // A loaded game goes on from its own tasks: the caller is gone and never answered.
        if (P_Load(callerSlot, callerHandle, static_cast<int16_t>(a1)))
            return 0;
        return answer(callerSlot, callerHandle, 0);
    case PL_SAVE:
        return answer(callerSlot, callerHandle,
            P_Save(
                callerSlot, callerHandle, static_cast<int16_t>(a1), static_cast<int16_t>(SE_Arg(args, 2))));
    case PL_PREPARE_INTERRUPTION:
        P_PrepareInterruption();
        return answer(callerSlot, callerHandle, 0);
    case PL_VIEW_RBM_FULLSCREEN: {
        const char* name = SE_GetStringText(a1);
        const int32_t shown = gSaveGameHooks.viewPictureFullscreen
            ? gSaveGameHooks.viewPictureFullscreen(name, SE_Arg(args, 2))
            : 0;
        return answer(callerSlot, callerHandle, shown);
    }
    default:
        // The tool functions, the old game functions and indices past the table answer 0 with a script
        // error.
        return SE_AnswerError(callerSlot, callerHandle);
    }
}
