#include "savegame/p_library.h"

#include <string_view>

#include "savegame/video_config.h"
#include "script/services.h"
#include "system/services.h"

namespace {
constexpr int32_t kLoadLocation = 0;
constexpr int32_t kSaveConfig = 13;
static_assert(std::string_view(kPNames[kSaveConfig]) == "P_SaveConfig");
} // namespace

int32_t P_Dispatch(int32_t callerSlot, int32_t callerHandle, int32_t index, int32_t, int32_t* args)
{
    if (index == kLoadLocation) {
        // The change takes effect at the end of the logic step. The walk stops here, so that no other
        // task runs on in the location that is about to go.
        if (gProgramBase)
            gProgramBase->pendingLocation = static_cast<int16_t>(SE_Arg(args, 1));
        SE_ReplyToCaller(callerSlot, callerHandle, 1);
        return 0;
    }
    if (index == kSaveConfig) {
        SE_ReplyToCaller(callerSlot, callerHandle, P_SaveConfig());
        return 1;
    }
    // First form of the other functions: each answers 0 with a script error until the library is built.
    return SE_AnswerError(callerSlot, callerHandle);
}
