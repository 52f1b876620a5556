#pragma once
// Screen resources (loading picture, border, fonts, buffer bitmaps), the device re-open and the close.

#include <cstdint>

struct RBM;

// The pair of off-screen buffer bitmaps handed to the 3-D engine.
extern RBM* gScreenBuffers[2];
// Pending device re-open bits: 1 video, 2 sound, 4 input.
extern uint32_t gReopenRequest;
// Set by a device re-open; the next input poll clears the screen once.
extern int32_t gDevicesReopened;

int32_t GUI_InitScreenResources();
void GUI_FreeScreenResources();
void GUI_ReopenDevices(uint32_t which);
// Closes the screen; with `all` the window goes too.
void GUI_CloseScreen(int32_t all);
