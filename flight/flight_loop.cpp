#include "flight/flight_loop.h"

// First form: the flight ends at once; the loop comes with the flight code.
void FLY_RunFlight(int32_t) { }

int32_t gLeaveFlight = 0;
