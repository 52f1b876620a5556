#include "system/clock.h"

#include "platform/os/os.h"
#include "system/system_base.h"

namespace {
struct MilliClock {
    int16_t running;
    uint32_t previousReading; // the frame timer's last reading
};

MilliClock milli_clock = {};

// Reduces any sum onto the circle 0..32,399,999.
int32_t on_circle(int64_t ms)
{
    int64_t r = ms % kClockCircleMs;
    return static_cast<int32_t>(r < 0 ? r + kClockCircleMs : r);
}
} // namespace

int32_t SYS_InitMilliClock()
{
    milli_clock.running = 1;
    milli_clock.previousReading = SYS_GetMilliSec();
    return 1;
}

uint32_t SYS_GetMilliSec()
{
    if (!milli_clock.running)
        return 1;
    return gOs->milliseconds() & 0x7fffffffu;
}

void SYS_StampFrameTimer()
{
    milli_clock.previousReading = SYS_GetMilliSec();
}

uint32_t SYS_GetFrameDelay()
{
    if (!milli_clock.running)
        return 1;
    const uint32_t now = SYS_GetMilliSec();
    // Both readings are 31-bit, so the difference fits a signed 32-bit number.
    const int32_t d = static_cast<int32_t>(now - milli_clock.previousReading);
    milli_clock.previousReading = now;
    if (d > kMaxFrameGap || d <= 0 || !gSystemBase)
        return 1;
    const int32_t warp = gSystemBase->timeWarp;
    int64_t delay = d;
    if (warp > 0)
        delay = static_cast<int64_t>(d) * warp;
    else if (warp < 0)
        delay = d / -warp;
    return delay < 1 ? 1u : static_cast<uint32_t>(delay);
}

void SYS_ClockAdvance()
{
    const uint32_t delay = SYS_GetFrameDelay();
    SystemBase* base = gSystemBase;
    if (!base)
        return;
    const int64_t s = static_cast<int64_t>(base->clockMilliseconds) + delay;
    base->frameDelay = delay > kMaxFrameDelay ? kMaxFrameDelay : delay;
    base->clockMilliseconds = static_cast<int16_t>(s % 1000);
    // A warped frame can carry the seconds round the circle more than once.
    const int64_t seconds = (static_cast<int64_t>(base->clockSeconds) + s / 1000) % kClockCircleSeconds;
    base->clockSeconds = static_cast<int16_t>(seconds < 0 ? seconds + kClockCircleSeconds : seconds);
    base->gameTime = static_cast<uint32_t>(
        SYS_ClockAdd(static_cast<int32_t>(base->gameTime), static_cast<int32_t>(base->frameDelay)));
}

int32_t SYS_ClockAdd(int32_t t, int32_t d)
{
    return on_circle(static_cast<int64_t>(t) + d);
}

int32_t P_CmpTime(int32_t a, int32_t b)
{
    // Times from scripts may lie off the circle; reducing first keeps the fold below within range.
    int64_t d = (static_cast<int64_t>(a) - b) % kClockCircleMs;
    if (d > kClockHalfCircleMs)
        d -= kClockCircleMs;
    else if (d < -kClockHalfCircleMs)
        d += kClockCircleMs;
    return static_cast<int32_t>(d);
}
