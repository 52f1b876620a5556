#pragma once
// The P_ time library of registry slot 9: delays and waits, the game clock, random numbers and the
// time warp.

#include <cstdint>

int32_t P_TimeDispatch(int32_t callerSlot, int32_t callerHandle, int32_t index, int32_t count, int32_t* args);
