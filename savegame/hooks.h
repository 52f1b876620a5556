#pragma once
// What the P_ library and the save reader call in the flight layer above it. The program's composition
// fills these in; a hook left null answers 0 or does nothing.

#include <cstdint>

struct SaveGameHooks {
    // Shows a picture over the whole screen for the seconds; 1 when shown.
    int32_t (*viewPictureFullscreen)(const char* name, int32_t seconds);
    // Gives the cockpit state and the instruments their flight-start values.
    void (*resetFlightState)();
};

extern SaveGameHooks gSaveGameHooks;
