#pragma once
// The D_ library of registry slot 7: memory statistics, the debug mask, screenshots and a few private
// values.

#include <cstdint>

int32_t D_Dispatch(int32_t callerSlot, int32_t callerHandle, int32_t index, int32_t count, int32_t* args);
