#pragma once
// The P_ library of registry slot 10: locations, leaving the program, saved games, engine flags.

#include <cstdint>

int32_t P_Dispatch(int32_t callerSlot, int32_t callerHandle, int32_t index, int32_t count, int32_t* args);
