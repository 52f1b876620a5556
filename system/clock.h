#pragma once
// The millisecond clock, the frame delay and the game clock. The game clock runs on a nine-hour circle:
// milliseconds 0..32,399,999 (the game time) and, beside it, seconds 0..32,399 with their milliseconds,
// all kept in the SystemBase. Differences on the circle fold into -16,200,000..16,200,000.

#include <cstdint>

constexpr int32_t kClockCircleMs = 32400000;
constexpr int32_t kClockHalfCircleMs = kClockCircleMs / 2;
constexpr int32_t kClockCircleSeconds = 32400;
constexpr uint32_t kMaxFrameDelay = 1000; // the game time advances by at most this per step
constexpr int32_t kMaxFrameGap = 32767; // a longer gap between two readings counts as 1 ms

// Starts the clock and takes the first frame-timer reading; answers 1.
int32_t SYS_InitMilliClock();
// Monotonic milliseconds in 31 bits; 1 while the clock has not been started.
uint32_t SYS_GetMilliSec();
// Milliseconds since the previous reading, scaled by the time-warp factor (w > 0 multiplies, w < 0
// divides by -w); at least 1. A backward jump, a gap above 32.767 s or a missing SystemBase give 1.
uint32_t SYS_GetFrameDelay();
// Takes a new frame-timer reading without measuring, so a long load does not count as a frame delay.
// Closing a file calls it.
void SYS_StampFrameTimer();
// Advances the SystemBase's clock by one frame delay: the seconds and milliseconds follow the whole
// delay, the game time at most 1000 ms of it; the stored frame delay is capped at 1000.
void SYS_ClockAdvance();
// t + d on the circle.
int32_t SYS_ClockAdd(int32_t t, int32_t d);
// The difference a - b on the circle, folded into -16,200,000..16,200,000.
int32_t P_CmpTime(int32_t a, int32_t b);
