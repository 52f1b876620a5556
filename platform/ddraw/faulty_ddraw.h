#pragma once
// The fault-injecting display back end: the memory back end, except that the calls below first answer
// what the test queued for them. A queued surface-lost also loses the surface until it is restored.

#include <cstdint>
#include <deque>

#include "platform/ddraw/ddraw.h"

struct FaultyDDrawScript {
    std::deque<DDResult> lock, colorFill, bltFast, blt, flip, restore, restoreAll, surfaceDesc;
    // Restores that answer success but leave the surface lost.
    int32_t restoresThatStayLost = 0;
    // Calls made, also those answered from the queues.
    int32_t lockCalls = 0, colorFillCalls = 0, bltFastCalls = 0, bltCalls = 0, flipCalls = 0,
            restoreCalls = 0, restoreAllCalls = 0, showCalls = 0, surfaceDescCalls = 0;
};

FaultyDDrawScript& faulty_ddraw();
void faulty_ddraw_reset();
