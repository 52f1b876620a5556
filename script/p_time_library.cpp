#include "script/p_time_library.h"

#include "script/story_base.h"
#include "system/services.h"

namespace {
constexpr int32_t kHalfCircleSeconds = kClockCircleSeconds / 2;
constexpr int32_t kSpreadLimit = 4096; // delays from here on get the full spread
constexpr int16_t kFullSpread = 256; // a delay grows by at most 255 ms
constexpr int kRandomDraws = 21;

// The game time of the program base's clock copies.
int32_t copied_now()
{
    const ProgramBase* base = gProgramBase;
    return base ? base->clockSeconds * 1000 + base->clockMilliseconds : 0;
}

// A 32-bit product or sum as the script machine forms it: wrapped, never undefined.
int32_t wrap(int64_t value)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// Queues a timed wait of seconds * 1000 + ms, lengthened by a random spread of up to a sixteenth of
// itself (at most 255 ms) so that scripts started together drift apart. Without a node the caller is
// answered 0 at once.
void start_delay(
    int32_t slot, int32_t handle, int32_t seconds, int32_t ms, bool interruptible, int32_t object)
{
    const int32_t total = wrap(static_cast<int64_t>(seconds) * 1000 + ms);
    const auto spread = total < kSpreadLimit ? static_cast<int16_t>(total / 16 + 1) : kFullSpread;
    const int32_t extra = SYS_RandomBelow(spread);
    ProgramBase* base = gProgramBase;
    WaitNode* node = base ? SYS_TakeWaitNode() : nullptr;
    if (!node) {
        SE_ReplyToCaller(slot, handle, 0);
        return;
    }
    node->slot = static_cast<int16_t>(slot);
    node->handle = handle;
    // Reduced onto the circle whatever the length, so that the tick always finds the node due.
    node->dueTime = SYS_ClockAdd(SYS_ClockAdd(copied_now(), total), extra);
    if (interruptible) {
        node->object = object;
        node->flags |= WAITF_INTERRUPTIBLE;
    }
    SYS_AddTail(&base->timedWaits, &node->link);
}

void wait_for_start(int32_t slot, int32_t handle)
{
    ProgramBase* base = gProgramBase;
    WaitNode* node = base ? SYS_TakeWaitNode() : nullptr;
    if (!node) {
        SE_ReplyToCaller(slot, handle, 0);
        return;
    }
    node->slot = static_cast<int16_t>(slot);
    node->handle = handle;
    SYS_AddTail(&base->startWaits, &node->link);
}

// Ends every interruptible wait on the object, in the order the waits were made, answering each with
// the milliseconds it still had to wait.
void interrupt(int32_t object)
{
    ProgramBase* base = gProgramBase;
    if (!base)
        return;
    // The nodes move to a list of their own first, so that an answer cannot disturb the walk.
    ListHead interrupted;
    SYS_InitList(&interrupted);
    ListNode* next = nullptr;
    for (ListNode* link = SYS_FirstNode(&base->timedWaits); link; link = next) {
        next = SYS_NextNode(link);
        const auto* node = reinterpret_cast<const WaitNode*>(link);
        if ((node->flags & WAITF_INTERRUPTIBLE) && node->object == object) {
            SYS_Remove(link);
            SYS_AddTail(&interrupted, link);
        }
    }
    const int32_t now = copied_now();
    while (ListNode* link = SYS_FirstNode(&interrupted)) {
        auto* node = reinterpret_cast<WaitNode*>(link);
        SYS_AnswerWaitNode(node, P_CmpTime(node->dueTime, now));
    }
}

// Values near 0 are the likeliest: twice the distance of the mean of k draws below n from n / 2.
int32_t random_low_norm(int32_t n, int32_t k)
{
    int64_t sum = 0; // k draws of up to n - 1 each may pass 32 bits
    for (int32_t i = 0; i < k; ++i)
        sum += P_RandomBelow(n);
    const int64_t mean = k > 0 ? sum / k : 0;
    const int64_t distance = mean - n / 2;
    return wrap(2 * (distance < 0 ? -distance : distance));
}

void set_time_warp(int16_t factor)
{
    SystemBase* system = gSystemBase;
    if (!system)
        return;
    system->timeWarp = factor;
    // A factor below 1 would make the frame delay divide; scripts may only speed time up.
    if (system->timeWarp <= 1) {
        system->timeWarp = 1;
        system->timeWarpDisplay = 1;
    }
}

int32_t set_abs_time(int16_t seconds, int16_t ms)
{
    const int32_t gameTime = seconds * 1000 + ms;
    if (SystemBase* system = gSystemBase) {
        system->frameDelay = 0;
        system->clockSeconds = seconds;
        system->clockMilliseconds = ms;
        system->gameTime = static_cast<uint32_t>(gameTime);
    }
    return gameTime;
}

int16_t low16(int32_t value)
{
    return static_cast<int16_t>(value);
}
} // namespace

int32_t P_RandomBelow(int32_t n)
{
    if (n < 1)
        return 0;
    const auto range = static_cast<uint32_t>(n);
    const bool small = n <= kRandMax + 1;
    const uint32_t limit = small ? range * ((kRandMax + 1) / range) : range * (0x80000000u / range);
    for (int draw = 0; draw < kRandomDraws; ++draw) {
        const auto r = static_cast<uint32_t>(SYS_Rand());
        const uint32_t value = small ? r : r << 16;
        if (value < limit)
            return static_cast<int32_t>(value % range);
    }
    return 0;
}

int16_t P_CmpSec(int16_t a, int16_t b)
{
    if (a == b)
        return 0;
    int32_t d = a - b;
    if (a < b && -d > kHalfCircleSeconds)
        d += kClockCircleSeconds;
    else if (a > b && d > kHalfCircleSeconds)
        d -= kClockCircleSeconds;
    return low16(d);
}

int16_t P_AddSec(int16_t t, int16_t d)
{
    int32_t sum = t + d;
    if (d < 0) {
        if (t < -d)
            sum += kClockCircleSeconds;
    } else if (d >= kClockCircleSeconds - t) {
        sum -= kClockCircleSeconds;
    }
    return low16(sum);
}

int32_t P_TimeDispatch(int32_t callerSlot, int32_t callerHandle, int32_t index, int32_t count, int32_t* args)
{
    auto arg = [args](int32_t k) { return SE_Arg(args, k); };
    const ProgramBase* base = gProgramBase;
    const SystemBase* system = gSystemBase;
    int32_t answer = 0;
    switch (index) {
    case PT_DELAY:
        // Two arguments are seconds and milliseconds; any other count gives milliseconds only.
        if (count == 2)
            start_delay(callerSlot, callerHandle, arg(1), arg(2), false, 0);
        else
            start_delay(callerSlot, callerHandle, 0, arg(1), false, 0);
        return 1;
    case PT_WAIT_FOR_START:
        wait_for_start(callerSlot, callerHandle);
        return 1;
    case PT_WAIT_FOR_INTERRUPT:
        start_delay(callerSlot, callerHandle, 0, arg(1), true, arg(2));
        return 1;
    case PT_INTERRUPT:
        interrupt(arg(1));
        break;
    case PT_RANDOM:
        answer = P_RandomBelow(arg(1));
        break;
    case PT_RANDOM_LOW_NORM:
        answer = random_low_norm(arg(1), arg(2));
        break;
    case PT_GET_ABS_SEC:
        answer = base ? base->clockSeconds : 0;
        break;
    case PT_GET_ABS_MILLISEC:
        answer = base ? base->clockMilliseconds : 0;
        break;
    case PT_GET_ABS_TIME:
        answer = copied_now();
        break;
    case PT_GET_LAST_FRAME_DELAY:
        answer = base ? static_cast<int32_t>(base->frameDelay) : 0;
        break;
    case PT_SET_TIME_WARP_FACTOR:
        set_time_warp(low16(arg(1)));
        answer = 1;
        break;
    case PT_GET_TIME_WARP_FACTOR:
        answer = system ? system->timeWarp : 0;
        break;
    case PT_CMP_SEC:
        answer = P_CmpSec(low16(arg(1)), low16(arg(2)));
        break;
    case PT_ADD_SEC:
        answer = P_AddSec(low16(arg(1)), low16(arg(2)));
        break;
    case PT_CMP_TIME:
        answer = P_CmpTime(arg(1), arg(2));
        break;
    case PT_ADD_TIME:
        answer = SYS_ClockAdd(arg(1), arg(2));
        break;
    case PT_SET_ABS_TIME:
        answer = set_abs_time(low16(arg(1)), low16(arg(2)));
        break;
    case PT_SET_TIME_WARP_FACTOR_DISPLAY:
        if (SystemBase* writable = gSystemBase)
            writable->timeWarpDisplay = low16(arg(1));
        answer = 1;
        break;
    case PT_GET_TIME_WARP_FACTOR_DISPLAY:
        answer = system ? system->timeWarpDisplay : 0;
        break;
    default:
        SE_ReportScriptError();
        break;
    }
    SE_ReplyToCaller(callerSlot, callerHandle, answer);
    return 1;
}
