#include "game/debug_library.h"

#include <cstddef>
#include <iterator>

#include "graphics2d/services.h"
#include "script/services.h"
#include "sound/services.h"
#include "system/services.h"

namespace {

// The D_ functions by index, in the order of their names.
enum DebugFunction : int32_t {
    D_INIT_DEBUG_WINDOW,
    D_CLOSE_DEBUG_WINDOW,
    D_INIT_DEBUG,
    D_ALLOCATED_MEM,
    D_MAX_MEM,
    D_GET_DEBUG_MASK,
    D_SET_DEBUG_MASK,
    D_SAVE_TGA_SCREENSHOT,
    D_EXPORT_PRIVATE_INFO,
    kDebugFunctions
};
static_assert(static_cast<size_t>(kDebugFunctions) == std::size(kDNames) - 1);

// Scripts own the low half of the settings record's debug mask; the upper half is left alone.
constexpr uint32_t kScriptDebugMask = 0xffff;

// The kilobytes held, cut to a signed 16-bit number: past 32 MiB the answer turns negative.
int32_t allocated_kilobytes()
{
    return static_cast<int16_t>(static_cast<uint16_t>(gAllocatedBytes / 1024));
}

int32_t debug_mask()
{
    return gSystemBase ? static_cast<int32_t>(gSystemBase->debugMask & kScriptDebugMask) : 0;
}

void set_debug_mask(int32_t mask)
{
    if (gSystemBase)
        gSystemBase->debugMask
            = (gSystemBase->debugMask & ~kScriptDebugMask) | (static_cast<uint32_t>(mask) & kScriptDebugMask);
}

// The visible screen bitmap as the capture pattern names it with the script's number. 1 when written,
// and when there is no capture pattern to write by; 0 when the writing failed.
int32_t save_screenshot(int32_t number)
{
    if (!SYS_CapturePattern())
        return 1;
    char name[kScreenshotNameSize];
    if (!SYS_FormatScreenshotName(name, sizeof name, number))
        return 0;
    return D_SaveTGAScreenshot(RBM_ScreenBitmap(), name);
}

// 1 when the sound device exists with the given feature on and its switch-off bit clear.
int32_t sound_feature_on(uint32_t on, uint32_t off)
{
    return gAudioDevice && (gAudioDevice->flags & on) && !(gAudioDevice->flags & off) ? 1 : 0;
}

int32_t private_info(int32_t key)
{
    const RBM* screen = RBM_ScreenBitmap();
    const bool fullRecord = screen && !RBM_IsView(screen);
    switch (key & 0xffff) {
    case DPI_SCREEN_RESERVED22:
        return fullRecord ? screen->reserved22 : 0;
    case DPI_SCREEN_RESERVED23:
        return fullRecord ? screen->reserved23 : 0;
    case DPI_SOUND_EFFECTS_ON:
        return sound_feature_on(AUDF_EFFECTS, AUDF_EFFECTS_OFF);
    case DPI_MUSIC_ON:
        return sound_feature_on(AUDF_MUSIC, AUDF_MUSIC_OFF);
    default:
        return 0;
    }
}

} // namespace

// Every function answers at once. "D_InitDebugWindow" has no code behind it, like an index past the
// table: both answer 0 with a script error.
int32_t D_Dispatch(int32_t callerSlot, int32_t callerHandle, int32_t index, int32_t, int32_t* args)
{
    int32_t answer = 0;
    switch (index) {
    case D_CLOSE_DEBUG_WINDOW:
        answer = 0;
        break;
    case D_INIT_DEBUG:
        answer = 1;
        break;
    case D_ALLOCATED_MEM:
        answer = allocated_kilobytes();
        break;
    case D_MAX_MEM:
        answer = kDebugMaxMem;
        break;
    case D_GET_DEBUG_MASK:
        answer = debug_mask();
        break;
    case D_SET_DEBUG_MASK:
        set_debug_mask(SE_Arg(args, 1));
        answer = 1;
        break;
    case D_SAVE_TGA_SCREENSHOT:
        answer = save_screenshot(SE_Arg(args, 2));
        break;
    case D_EXPORT_PRIVATE_INFO:
        answer = private_info(SE_Arg(args, 1));
        break;
    default: // D_INIT_DEBUG_WINDOW and every index from kDebugFunctions on
        return SE_AnswerError(callerSlot, callerHandle);
    }
    SE_ReplyToCaller(callerSlot, callerHandle, answer);
    return 1;
}
