#pragma once
// The cockpit displays that scripts switch and fill and the cockpit shows: the grid and the bay-door
// indicator of the status bars.

#include <cstdint>

// The cockpit grid is shown while set.
extern int32_t gGridOn;
// The bay-door status shown by the status bars.
extern int32_t gBayDoorStatus;
// The bay-door indicator's two values and its count, which the status bars read.
extern int16_t gBayDoorContent[2];
extern int32_t gBayDoorCount;
