#pragma once
// The flight loop.

#include <cstdint>

// Flies from the start argument -1 (new game), 0..9 (a save slot) or -2 until the player leaves.
void FLY_RunFlight(int32_t start);

// Set to leave the flight at the end of its frame (the options menu's "End game to mainmenu").
extern int32_t gLeaveFlight;
